// Chip-family personalities of the virtual devices: identification strings, vendor register
// files, the RAVX codec behind its HID interface, and ready-made devices of each family.
#pragma once
#include <array>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "qyx/usb/VirtualAudioDevice.h"

namespace qyx::usb {

// Vendor requests to the "other" recipient: reads (0xC3) answer one byte per (bRequest, wValue,
// wIndex); writes (0x43) store their data byte there. Unknown reads stall.
class VendorRegisterFile : public ControlHandler {
public:
    void Set(uint8_t bRequest, uint16_t wValue, uint16_t wIndex, uint8_t value);
    std::optional<uint8_t> Get(uint8_t bRequest, uint16_t wValue, uint16_t wIndex) const;
    // Register reads of the chip identification: bRequest 0, wIndex 0.
    void SetRegister(uint16_t number, uint8_t value) { Set(0x00, number, 0, value); }
    RequestOutcome Handle(const SetupPacket& setup, Bytes& data) override;

private:
    std::map<std::tuple<uint8_t, uint16_t, uint16_t>, uint8_t> values_;
};

// The RAVX codec: registers 0-5 written through HID SET_REPORT {0x20, low, high, index} on
// interface 3, and the 3-byte jack report read with GET_REPORT.
class RavxCodec : public ControlHandler {
public:
    static constexpr uint8_t kHidInterface = 3;
    uint16_t Register(uint8_t index) const { return index < registers_.size() ? registers_[index] : 0; }
    const std::vector<std::pair<uint8_t, uint16_t>>& Writes() const { return writes_; }
    // Bit 4 of the report's first byte: playback passes.
    void SetPlaybackPasses(bool passes) { jackByte_ = passes ? 0x10 : 0x00; }
    // Called with the render rate whenever register 0 changes it (mask 0x7000).
    void OnRateChange(std::function<void(uint32_t rate)> listener) { rateListener_ = std::move(listener); }
    RequestOutcome Handle(const SetupPacket& setup, Bytes& data) override;

private:
    std::array<uint16_t, 6> registers_{0x2004, 0x3002, 0xF800, 0x143F, 0x0000, 0x3000};
    std::vector<std::pair<uint8_t, uint16_t>> writes_;
    uint8_t jackByte_ = 0x10;
    std::function<void(uint32_t)> rateListener_;
};

struct ChipDevice {
    std::unique_ptr<VirtualAudioDevice> device;
    std::shared_ptr<VendorRegisterFile> registers;
    std::shared_ptr<RavxCodec> codec;  // RAVX only
};

// RAVX (vendor 0x62D1, product 0x5E4D by default): the fixed configuration layout the driver
// patches by offset, a HID interface 3, identification units 0x000B 0x0005 0x0050 and the probe
// registers (wIndex 9 = 0x9F, wIndex 8 = 0x03, so condition R holds).
ChipDevice MakeRavxDevice(uint16_t productId = 0x5E4D);
// Each family's device takes other vendor and product ids for the driver's per-product rules.
// MOLK: feature units 9-14 with raw chip values (unit 13 volume 0x0500).
ChipDevice MakeMolkDevice(uint16_t vendorId = kModelVendorId, uint16_t productId = 0x0301);
// TIRP: feature units 9, 10, 13 (unit 13 volume 3456, 0 dB); output terminal 6 of type 0x0301.
ChipDevice MakeTirpDevice(uint16_t vendorId = kModelVendorId, uint16_t productId = 0x0302);
// 417R (0x4A9C:0x54F3): "DVQ758K" with registers 0x20 = 0x00 and 0x1A = 0x08, or "DVQ773" with
// register 0x1A = 0x40, which select the family; the button register 0x0001 (bit 0 pressed) and
// the LED writes (bRequest 0x08).
ChipDevice Make417rDevice(bool dvq773 = false, uint16_t vendorId = 0x4A9C, uint16_t productId = 0x54F3);
// A Class 1.0 headset with this identification text and ids, and the probe answers the text
// implies: "BEZU" answers vendor request 0x02 / 0x0051 with 0x1F; "DVQ758" answers registers
// 0x1A = 0x08 and 0x20 = 0x00. Tests change the registers to reach the other outcomes.
ChipDevice MakeUac1Variant(const std::u16string& identification, uint16_t vendorId, uint16_t productId);
// GADE: "DVQ746", a feature unit whose extension block offers vendor selector 0x8C (bit 11),
// asynchronous render with feedback.
ChipDevice MakeGadeDevice(uint16_t vendorId = kModelVendorId, uint16_t productId = 0x0303);

}  // namespace qyx::usb
