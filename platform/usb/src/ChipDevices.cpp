/*
 * Builds ready-made virtual audio chips for tests: each Make function assembles UAC1 descriptors
 * with DescriptorBuilder, with a control interface of terminals and units followed by streaming
 * interfaces from Uac1Streaming, then seeds registers or audio values. Finish wraps the
 * descriptors in a VirtualAudioDevice and adds a VendorRegisterFile as its first handler. The
 * register file answers vendor requests addressed to "other" from a map keyed by request, value
 * and index. RavxCodec answers HID class requests on its own interface and reports rate changes
 * through a listener. Because handlers are asked in the order added, the register file sees every
 * request before the codec does.
 */
#include "qyx/usb/ChipDevices.h"

#include <algorithm>

#include <usb100.h>

#include "qyx/usb/UacDescriptors.h"

namespace qyx::usb {
namespace {
// bmAttributes per USB 2.0: 0x09 is isochronous (1) with adaptive sync (2 << 2), 0x05 isochronous
// with asynchronous sync (1 << 2), and 0x11 isochronous with usage feedback (1 << 4).
constexpr uint8_t kIsoAdaptive = 0x09, kIsoAsync = 0x05, kIsoFeedback = 0x11, kInterrupt = 0x03;
// bmRequestType 0xC3 is device-to-host (bit 7), vendor type (2 << 5) and recipient other (3); 0x43
// is the same request sent host-to-device.
constexpr uint8_t kVendorOtherIn = 0xC3, kVendorOtherOut = 0x43;

// Every caller here passes false, so every chip is full speed; the register file is added before
// any other handler, so the codec never sees the 0xC3 and 0x43 requests it claims.
ChipDevice Finish(DescriptorSet set, bool highSpeed)
{
    ChipDevice chip;
    chip.device = std::make_unique<VirtualAudioDevice>(std::move(set), highSpeed);
    chip.registers = std::make_shared<VendorRegisterFile>();
    chip.device->AddHandler(chip.registers);
    return chip;
}

// A UAC1 streaming interface: alternate 0, then one alternate per entry.
struct AsAlt {
    // subframe is the byte count of one sample, bits the valid bits within it.
    uint8_t channels, subframe, bits;
    std::vector<uint32_t> rates;
    uint8_t endpoint, attributes;
    // Address of a feedback endpoint for this alternate, or 0 for none.
    uint8_t feedback = 0;
};
// Alternate 0 carries no endpoints, and the entries become alternates 1, 2, ... in list order, so
// reordering the list renumbers the alternates the driver selects.
void Uac1Streaming(DescriptorBuilder& b, uint8_t iface, uint8_t terminal, const std::vector<AsAlt>& alts)
{
    using namespace uac1;
    b.Interface(iface, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, 0);
    uint8_t alt = 1;
    for (const AsAlt& a : alts) {
        // Room for the highest rate, wherever the list names it.
        const uint32_t top = *std::max_element(a.rates.begin(), a.rates.end());
        // The extra sample covers frames that carry one more sample when the rate is not a
        // multiple of 1000, as with 44100. For example 48000 in stereo at 2 bytes gives (48 + 1) *
        // 2 * 2 = 196, and 8 channels give 49 * 8 * 2 = 784.
        const uint16_t maxPacket = uint16_t((top / 1000 + 1) * a.channels * a.subframe);
        b.Interface(iface, alt++, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, 0)
            .Append(AsGeneral(terminal))
            .Append(FormatTypeI(a.channels, a.subframe, a.bits, a.rates))
            .Append(IsoEndpoint(a.endpoint, a.attributes, maxPacket, 1, 0, a.feedback))
            .Append(CsIsoEndpoint());
        // The feedback endpoint is appended after the class-specific endpoint, inside the same
        // alternate, with a 3-byte packet for the rate value.
        if (a.feedback) b.Append(IsoEndpoint(a.feedback, kIsoFeedback, 3, 1, 1, 0));
    }
}

// Returns the builder so callers can chain further strings such as the identification string.
DescriptorBuilder& Ids(DescriptorBuilder& b, uint16_t vendor, uint16_t product, const std::u16string& name)
{
    return b.Device(vendor, product, 0x0110).Configuration().String(1, u"Qyx Audio").String(2, name);
}
}  // namespace

// ---- register files

void VendorRegisterFile::Set(uint8_t bRequest, uint16_t wValue, uint16_t wIndex, uint8_t value)
{
    // A duplicate key overwrites the earlier value.
    values_[{bRequest, wValue, wIndex}] = value;
}

std::optional<uint8_t> VendorRegisterFile::Get(uint8_t bRequest, uint16_t wValue, uint16_t wIndex) const
{
    auto it = values_.find({bRequest, wValue, wIndex});
    return it == values_.end() ? std::nullopt : std::optional<uint8_t>(it->second);
}

RequestOutcome VendorRegisterFile::Handle(const SetupPacket& s, Bytes& data)
{
    // An IN read answers one byte and stalls for a key that was never set; the device cuts the
    // answer to wLength.
    if (s.bmRequestType == kVendorOtherIn) {
        auto v = Get(s.bRequest, s.wValue, s.wIndex);
        if (!v) return RequestOutcome::Stall;
        data = {*v};
        return RequestOutcome::Handled;
    }
    if (s.bmRequestType == kVendorOtherOut) {
        // An OUT write with no payload stalls; bytes after the first are ignored.
        if (data.empty()) return RequestOutcome::Stall;
        Set(s.bRequest, s.wValue, s.wIndex, data[0]);
        return RequestOutcome::Handled;
    }
    // Any other request type falls through to the handlers added later.
    return RequestOutcome::NotMine;
}

RequestOutcome RavxCodec::Handle(const SetupPacket& s, Bytes& data)
{
    // Type 1 is class and recipient 1 is interface; a class request to this interface that matches
    // neither report below stalls.
    if (s.Type() != 1 || s.Recipient() != 1 || s.InterfaceNumber() != kHidInterface) return RequestOutcome::NotMine;
    // The output report is {0x20, value low, value high, register}. For example {0x20, 0x00, 0x20,
    // 0} writes 0x2000 to register 0, which reports 48000. A register index at or beyond the
    // file's size stalls.
    if (!s.IsIn() && s.bRequest == 0x09 && s.wValue == 0x0200) {  // SET_REPORT, output report
        if (data.size() < 4 || data[0] != 0x20 || data[3] >= registers_.size()) return RequestOutcome::Stall;
        const uint16_t value = uint16_t(data[1] | (data[2] << 8));
        registers_[data[3]] = value;
        // Each accepted write is logged in order, even when it repeats the stored value.
        writes_.push_back({data[3], value});
        if (data[3] == 0 && rateListener_) {
            // Rate field of register 0: 44100 = 0x0000, 48000 = 0x2000, 96000 = 0x6000.
            const uint16_t field = value & 0x7000;
            // The field is bits 12 to 14, so value 0x6123 gives 0x6000 and 96000; any other field,
            // such as 0x1000, gives 0 and the listener is not called.
            const uint32_t rate = field == 0x6000 ? 96000 : field == 0x2000 ? 48000 : field == 0 ? 44100 : 0;
            if (rate) rateListener_(rate);
        }
        return RequestOutcome::Handled;
    }
    // The input report is three bytes, with the jack byte first.
    if (s.IsIn() && s.bRequest == 0x01 && s.wValue == 0x0100) {  // GET_REPORT, input report
        data = {jackByte_, 0, 0};
        return RequestOutcome::Handled;
    }
    return RequestOutcome::Stall;
}

// ---- RAVX

ChipDevice MakeRavxDevice(uint16_t productId)
{
    using namespace uac1;
    DescriptorBuilder b;
    // Only the product id varies between RAVX devices; the vendor id is fixed.
    Ids(b, 0x62D1, productId, u"Qyx RAVX 7.1");
    // Offsets the driver patches (bNrChannels at 35, wChannelConfig at 36, the alternate settings)
    // are fixed by this order; see the layout test.
    b.Interface(0, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_CONTROL, AUDIO_PROTOCOL_UAC1)        // 9
        .Append(AcHeader({1, 2}))                                                                 // 18
        .Append(InputTerminal(1, 0x0101, 8, 0x063F))                                              // 28
        .Append(InputTerminal(4, 0x0201, 2, 0x0003))                                              // 40 mic
        .Append(FeatureUnit(8, 4, 1, {Bit(FU_MUTE) | Bit(FU_VOLUME), 0, 0}))                      // 52
        .Append(FeatureUnit(9, 4, 1, {Bit(FU_MUTE) | Bit(FU_VOLUME), 0, 0}))                      // 62
        .Append(MixerUnit(12, {1, 9, 11}, 8, 0x063F, Bytes(12, 0)))                               // 72
        .Append(FeatureUnit(13, 12, 1, {Bit(FU_MUTE) | Bit(FU_VOLUME), 2, 2, 2, 2, 2, 2, 2, 2}))  // 97
        .Append(OutputTerminal(3, 0x0301, 13))                                                    // 113
        .Append(MixerUnit(14, {13}, 2, 0x0003, Bytes(2, 0)))                                      // 122 stereo mix
        .Append(OutputTerminal(17, 0x0101, 18))                                                   // 135 record
        .Append(SelectorUnit(18, {8, 15, 16, 2}))                                                 // 144
        .Append(InputTerminal(5, 0x0603, 2, 0x0003))                                              // 154 line
        .Append(FeatureUnit(15, 5, 1, {Bit(FU_MUTE) | Bit(FU_VOLUME), 0, 0}))                     // 166
        .Append(FeatureUnit(11, 5, 1, {Bit(FU_MUTE) | Bit(FU_VOLUME), 0, 0}))                     // 176
        .Append(InputTerminal(6, 0x0605, 2, 0x0003))                                              // 186 S/PDIF
        .Append(FeatureUnit(2, 14, 1, {Bit(FU_MUTE) | Bit(FU_VOLUME), 0, 0}))                     // 198 stereo mix rec
        .Append(FeatureUnit(16, 6, 1, {Bit(FU_MUTE) | Bit(FU_VOLUME), 0, 0}));                    // 208 S/PDIF rec
    // Five alternates of interface 1, all on OUT endpoint 0x01 with adaptive sync: 8, 2, 4 and 6
    // channels, then a stereo alternate 5 limited to 48000.
    Uac1Streaming(b, 1, 1,                                                                        // 218
                  {{8, 2, 16, {44100, 48000}, 0x01, kIsoAdaptive},
                   {2, 2, 16, {44100, 48000}, 0x01, kIsoAdaptive},
                   {4, 2, 16, {44100, 48000}, 0x01, kIsoAdaptive},
                   {6, 2, 16, {44100, 48000}, 0x01, kIsoAdaptive},
                   {2, 2, 16, {48000}, 0x01, kIsoAdaptive}});                         // 411
    // Capture has one alternate on IN endpoint 0x82 with asynchronous sync, linked to terminal 17.
    Uac1Streaming(b, 2, 17, {{2, 2, 16, {44100, 48000}, 0x82, kIsoAsync}});           // 454
    // HID interface with an interrupt IN endpoint 0x84 of 4-byte packets.
    b.Interface(RavxCodec::kHidInterface, 0, USB_DEVICE_CLASS_HUMAN_INTERFACE, 0, 0)  // 509
        .Raw(0x21, {0x11, 0x01, 0x00, 0x01, 0x22, 0x20, 0x00})
        .Endpoint(0x84, kInterrupt, 4, 10);
    // The identification string is stored as ready descriptor bytes rather than encoded from text.
    DescriptorSet set = b.Build();
    set.SetStringBytes(kIdentificationStringIndex,
                       Bytes{10, USB_STRING_DESCRIPTOR_TYPE, 0x0B, 0, 0x05, 0, 0x50, 0, 0x01, 0});
    ChipDevice chip = Finish(std::move(set), false);
    chip.registers->Set(0x81, 0, 9, 0x9F);
    chip.registers->Set(0x81, 0, 8, 0x03);
    // The codec is added after the register file, so it is asked later.
    chip.codec = std::make_shared<RavxCodec>();
    chip.device->AddHandler(chip.codec);
    // The codec clocks the render endpoint: the driver sets 96 kHz through register 0 even where
    // the descriptor (alternate 5) lists 48 kHz only.
    UacFunction* audio = &chip.device->Audio();
    chip.codec->OnRateChange([audio](uint32_t rate) { audio->ForceEndpointRate(0x01, rate); });
    return chip;
}

// ---- MOLK, TIRP

ChipDevice MakeMolkDevice(uint16_t vendorId, uint16_t productId)
{
    using namespace uac1;
    DescriptorBuilder b;
    Ids(b, vendorId, productId, u"Qyx MOLK Audio").String(kIdentificationStringIndex, u"MOLK-2100");
    // The master channel gets mute and volume; the trailing zeros give the per-channel entries no
    // controls.
    const uint32_t mv = Bit(FU_MUTE) | Bit(FU_VOLUME);
    b.Interface(0, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_CONTROL, AUDIO_PROTOCOL_UAC1)
        .Append(AcHeader({1, 2}))
        .Append(InputTerminal(1, 0x0101, 2, 0x0003))
        .Append(FeatureUnit(9, 1, 1, {mv, 0, 0}))
        .Append(InputTerminal(4, 0x0201, 1, 0x0000))
        .Append(FeatureUnit(10, 4, 1, {mv}))
        .Append(FeatureUnit(14, 4, 1, {mv}))
        .Append(InputTerminal(5, 0x0603, 2, 0x0003))
        .Append(FeatureUnit(11, 5, 1, {mv, 0, 0}))
        .Append(MixerUnit(16, {9, 14}, 2, 0x0003, Bytes(1, 0xFF)))
        .Append(FeatureUnit(13, 16, 1, {mv, 0, 0}))
        .Append(OutputTerminal(3, 0x0301, 13))
        .Append(SelectorUnit(15, {10, 11}))
        .Append(FeatureUnit(12, 15, 1, {mv, 0, 0}))
        .Append(OutputTerminal(6, 0x0101, 12))
        .Endpoint(0x83, kInterrupt, 2, 16);
    // The rates list 48000 first; max_element still picks it, giving packets of 196 bytes.
    Uac1Streaming(b, 1, 1, {{2, 2, 16, {48000, 44100}, 0x01, kIsoAdaptive}});
    Uac1Streaming(b, 2, 6, {{2, 2, 16, {48000, 44100}, 0x82, kIsoAsync}});
    ChipDevice chip = Finish(b.Build(), false);
    // Volume of unit 13 on the master channel, little-endian bytes, so 0x0500.
    chip.device->Audio().SetValue(13, FU_VOLUME, 0, {0x00, 0x05});
    return chip;
}

ChipDevice MakeTirpDevice(uint16_t vendorId, uint16_t productId)
{
    using namespace uac1;
    DescriptorBuilder b;
    Ids(b, vendorId, productId, u"Qyx TIRP Audio").String(kIdentificationStringIndex, u"TIRP-3300");
    const uint32_t mv = Bit(FU_MUTE) | Bit(FU_VOLUME);
    b.Interface(0, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_CONTROL, AUDIO_PROTOCOL_UAC1)
        .Append(AcHeader({1, 2}))
        .Append(InputTerminal(1, 0x0101, 2, 0x0003))
        .Append(FeatureUnit(9, 1, 1, {mv, 0, 0}))
        .Append(FeatureUnit(13, 9, 1, {mv, 0, 0}))
        .Append(OutputTerminal(6, 0x0301, 13))
        .Append(InputTerminal(4, 0x0201, 1, 0x0000))
        .Append(FeatureUnit(10, 4, 1, {mv}))
        .Append(OutputTerminal(7, 0x0101, 10))
        .Endpoint(0x83, kInterrupt, 2, 16);
    Uac1Streaming(b, 1, 1, {{2, 2, 16, {48000, 44100}, 0x01, kIsoAdaptive}});
    // Mono capture: (48 + 1) * 1 * 2 = 98-byte packets.
    Uac1Streaming(b, 2, 7, {{1, 2, 16, {48000, 44100}, 0x82, kIsoAsync}});
    ChipDevice chip = Finish(b.Build(), false);
    // The bytes read little-endian as 0x0D80.
    chip.device->Audio().SetValue(13, FU_VOLUME, 0, {0x80, 0x0D});  // 3456: 0 dB for this chip
    return chip;
}

// ---- 417R, GADE

ChipDevice Make417rDevice(bool dvq773, uint16_t vendorId, uint16_t productId)
{
    using namespace uac1;
    DescriptorBuilder b;
    // dvq773 selects both the identification string and the value of register 0x1A below.
    Ids(b, vendorId, productId, u"Qyx 417R Headset")
        .String(kIdentificationStringIndex, dvq773 ? u"DVQ773-417R" : u"DVQ758K-417R");
    b.Interface(0, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_CONTROL, AUDIO_PROTOCOL_UAC1)
        .Append(AcHeader({1, 2}))
        .Append(InputTerminal(1, 0x0101, 2, 0x0003))
        .Append(FeatureUnit(2, 1, 1, {Bit(FU_MUTE) | Bit(FU_VOLUME), 0, 0}))
        .Append(OutputTerminal(3, 0x0302, 2))
        .Append(InputTerminal(4, 0x0201, 1, 0x0000))
        .Append(FeatureUnit(5, 4, 1, {Bit(FU_MUTE) | Bit(FU_VOLUME)}))
        .Append(OutputTerminal(6, 0x0101, 5));
    // The device receives stereo whatever the driver offers its clients.
    Uac1Streaming(b, 1, 1, {{2, 2, 16, {48000}, 0x01, kIsoAdaptive}});
    // Capture is mono, giving 98-byte packets at 48000.
    Uac1Streaming(b, 2, 6, {{1, 2, 16, {48000}, 0x82, kIsoAsync}});
    ChipDevice chip = Finish(b.Build(), false);
    // "DVQ758K": ((0x20 & 2) << 2) | ((0x1A >> 1) & 7) = 4; "DVQ773": (0x1A & 0xC1) = 0x40.
    chip.registers->SetRegister(0x20, 0x00);
    chip.registers->SetRegister(0x1A, dvq773 ? 0x40 : 0x08);
    chip.registers->SetRegister(0x0001, 0x00);  // button, bit 0 pressed
    return chip;
}

ChipDevice MakeGadeDevice(uint16_t vendorId, uint16_t productId)
{
    using namespace uac1;
    DescriptorBuilder b;
    Ids(b, vendorId, productId, u"Qyx GADE Sound").String(kIdentificationStringIndex, u"DVQ746-GADE");
    b.Interface(0, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_CONTROL, AUDIO_PROTOCOL_UAC1)
        .Append(AcHeader({1, 2}))
        .Append(InputTerminal(1, 0x0101, 2, 0x0003))
        .Append(FeatureUnit(2, 1, 2, {Bit(FU_MUTE) | Bit(FU_VOLUME), 0, 0}))
        .Append(OutputTerminal(3, 0x0301, 2))
        .Append(InputTerminal(4, 0x0201, 1, 0x0000))
        .Append(FeatureUnit(5, 4, 1, {Bit(FU_MUTE) | Bit(FU_VOLUME)}))
        .Append(OutputTerminal(6, 0x0101, 5))
        .Endpoint(0x83, kInterrupt, 2, 16);
    // Render is asynchronous, so its alternate also carries feedback endpoint 0x81, which the data
    // endpoint names as its feedback partner.
    Uac1Streaming(b, 1, 1, {{2, 2, 16, {48000, 44100}, 0x01, kIsoAsync, 0x81}});
    Uac1Streaming(b, 2, 6, {{1, 2, 16, {48000, 44100}, 0x82, kIsoAsync}});
    ChipDevice chip = Finish(b.Build(), false);
    chip.device->Audio().SetExtensionBlock(2, {1u << 11, 0, 0});  // 0x8C on the master: the effect unit
    return chip;
}

ChipDevice MakeUac1Variant(const std::u16string& identification, uint16_t vendorId, uint16_t productId)
{
    // Reuses the shared headset descriptors; the checks below are independent prefix tests.
    ChipDevice chip = Finish(Uac1HeadsetDescriptors(vendorId, productId, identification), false);
    // rfind(prefix, 0) == 0 tests for a leading match: "BEZU-1" matches, "XBEZU" does not. An
    // identification matching neither prefix gets no seeded registers.
    if (identification.rfind(u"BEZU", 0) == 0) chip.registers->Set(0x02, 0x0051, 0, 0x1F);
    if (identification.rfind(u"DVQ758", 0) == 0) {
        chip.registers->SetRegister(0x1A, 0x08);
        chip.registers->SetRegister(0x20, 0x00);
    }
    return chip;
}

}  // namespace qyx::usb
