// A virtual USB audio device: a VirtualUsbDevice with its audio function attached.
#pragma once
#include <memory>

#include "qyx/usb/UacFunction.h"
#include "qyx/usb/VirtualUsbDevice.h"

namespace qyx::usb {

class VirtualAudioDevice : public VirtualUsbDevice {
public:
    VirtualAudioDevice(DescriptorSet descriptors, bool highSpeed)
        : VirtualUsbDevice(std::move(descriptors), highSpeed), audio_(UacFunction::Attach(*this))
    {}
    UacFunction& Audio() { return *audio_; }
    const UacFunction& Audio() const { return *audio_; }

private:
    std::shared_ptr<UacFunction> audio_;
};

// Ready-made devices. Each carries an identification string at index 0x50 so that a Class 1.0
// driver start finds one.
constexpr uint8_t kIdentificationStringIndex = 0x50;
constexpr uint16_t kModelVendorId = 0x6A10;

// UAC1 stereo headset, full speed: adaptive 48/44.1 kHz stereo OUT (endpoint 0x01), mono mic IN
// (0x82) that hears a 440 Hz tone at a quarter of full scale, 2-byte status endpoint (0x83).
// Entities: IT 1 -> FU 2 -> OT 3 (headphones), IT 4 (microphone) -> FU 5 -> OT 6.
constexpr double kHeadsetMicrophoneHz = 440.0;
constexpr double kHeadsetMicrophoneAmplitude = 0.25;
std::unique_ptr<VirtualAudioDevice> MakeUac1Headset();
// The headset's descriptors under other ids and identification text (the per-device tables of
// the driver are keyed by vendor:product; an empty text leaves no string at 0x50).
DescriptorSet Uac1HeadsetDescriptors(uint16_t vendorId, uint16_t productId, const std::u16string& identification);
// UAC1 5.1 sound card, full speed: asynchronous OUT 0x01 with 3-byte feedback 0x81 (6 ch 16 bit,
// 2 ch 24 bit), stereo capture 0x82, status 0x83. Entities: IT 1 -> FU 2 -> mixer 10 -> OT 3;
// IT 4 (line) and IT 5 (mic) -> selector 7 -> FU 8 -> OT 9; IT 4 also feeds mixer 10.
std::unique_ptr<VirtualAudioDevice> MakeUac1SoundCard51();
// UAC2 DAC, high speed: clock source 10, IT 1 -> FU 2 -> OT 3 (speaker jack) and IT 4 (microphone)
// -> FU 5 -> OT 6; asynchronous OUT 0x01 (8 packets per ms; stereo 24 or 16 bit, 8 channels
// 24 bit) with 4-byte feedback 0x81, stereo 24-bit capture IN 0x82, 6-byte status endpoint 0x83
// and a bulk IN endpoint 0x84 (512 bytes) on the AudioControl interface.
std::unique_ptr<VirtualAudioDevice> MakeUac2Dac();

}  // namespace qyx::usb
