/*
 * Builds three ready-made virtual audio devices: a Class 1.0 headset, a Class 1.0 5.1 card and a
 * Class 2.0 DAC. Each assembles its descriptors with DescriptorBuilder, wraps the built set in a
 * VirtualAudioDevice and then sets up the audio function's jacks, terminal types or clock rates.
 * The flag passed to VirtualAudioDevice is true only for the DAC, the one device with bcdUSB
 * 0x0200.
 */
#include <usb100.h>

#include "qyx/usb/UacDescriptors.h"
#include "qyx/usb/VirtualAudioDevice.h"

namespace qyx::usb {
namespace {
// Same values as the constants of ModelDeviceParts.h.
constexpr uint8_t kIsoAdaptive = 0x09, kIsoAsync = 0x05, kIsoFeedback = 0x11, kBulk = 0x02, kInterrupt = 0x03;

// Jack configuration word: colour (bits 12-15), connection type (16-23), geometric (24-27) and
// general location (28-31); bits 8-11 non-zero means the jack is connected without detection.
constexpr uint32_t JackConfig(uint8_t colour, uint8_t connection, uint8_t geometric, uint8_t general, bool hardwired)
{
    // JackConfig(2, 1, 1, 0, false) gives 0x01012000. Colour and geometric keep 4 bits each, and
    // bits of general above 4 fall off the 32-bit word.
    return (uint32_t(general) << 28) | (uint32_t(geometric & 0xF) << 24) | (uint32_t(connection) << 16) |
           (uint32_t(colour & 0xF) << 12) | (hardwired ? 0x100u : 0u);
}

DescriptorBuilder& Strings(DescriptorBuilder& b, const std::u16string& product, const std::u16string& id)
{
    // The same strings ModelDevice sets, without the device and configuration.
    b.String(1, u"Qyx Audio").String(2, product);
    return id.empty() ? b : b.String(kIdentificationStringIndex, id);
}
}  // namespace

DescriptorSet Uac1HeadsetDescriptors(uint16_t vendorId, uint16_t productId, const std::u16string& identification)
{
    using namespace uac1;
    DescriptorBuilder b;
    b.Device(vendorId, productId, 0x0110).Configuration();
    Strings(b, u"Qyx USB Headset", identification);
    // Streaming IT 1 (2 channels) feeds FU 2 and the headphones OT 3; microphone IT 4 feeds FU 5
    // and streaming OT 6, whose ID the capture interface links to.
    b.Interface(0, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_CONTROL, AUDIO_PROTOCOL_UAC1)
        .Append(AcHeader({1, 2}))
        .Append(InputTerminal(1, 0x0101, 2, 0x0003))
        .Append(FeatureUnit(2, 1, 1, {Bit(FU_MUTE), Bit(FU_VOLUME), Bit(FU_VOLUME)}))
        .Append(OutputTerminal(3, 0x0302, 2))
        .Append(InputTerminal(4, 0x0201, 1, 0x0000))
        .Append(FeatureUnit(5, 4, 1, {Bit(FU_MUTE) | Bit(FU_VOLUME) | Bit(FU_AGC)}))
        .Append(OutputTerminal(6, 0x0101, 5))
        .Endpoint(0x83, kInterrupt, 2, 16);
    // Alternate 0 of each streaming interface carries no endpoints.
    b.Interface(1, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, 0);
    b.Interface(1, 1, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, 0)
        .Append(AsGeneral(1))
        .Append(FormatTypeI(2, 2, 16, {48000, 44100}))
        .Append(IsoEndpoint(0x01, kIsoAdaptive, 196, 1))
        .Append(CsIsoEndpoint());
    b.Interface(2, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, 0);
    b.Interface(2, 1, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, 0)
        .Append(AsGeneral(6))
        .Append(FormatTypeI(1, 2, 16, {48000, 44100}))
        .Append(IsoEndpoint(0x82, kIsoAsync, 98, 1))
        .Append(CsIsoEndpoint());
    return b.Build();
}

std::unique_ptr<VirtualAudioDevice> MakeUac1Headset()
{
    auto device =
        std::make_unique<VirtualAudioDevice>(Uac1HeadsetDescriptors(kModelVendorId, 0x0101, u"QYX-HS100"), false);
    UacFunction& a = device->Audio();
    a.SetJacks(3, {{0x3, JackConfig(2, 1, 1, 0, false)}}, 2, 0x3);
    // The current type 0x0302 matches OT 3's type in the descriptors.
    a.SetTerminalTypes(3, {0x0301, 0x0302}, 0x0302);
    a.SetJacks(4, {{0x4, JackConfig(5, 1, 1, 0, false)}}, 1, 0x4);
    // Someone speaks into the microphone: a recording shows a signal, not silence.
    device->EndpointAs<AudioSource>(0x82)->SetSine(kHeadsetMicrophoneHz, kHeadsetMicrophoneAmplitude);
    return device;
}

std::unique_ptr<VirtualAudioDevice> MakeUac1SoundCard51()
{
    using namespace uac1;
    DescriptorBuilder b;
    b.Device(kModelVendorId, 0x0102, 0x0110).Configuration();
    Strings(b, u"Qyx USB Sound Card 5.1", u"QYX-SC510");
    // Master controls on the first entry; the six channel entries follow in the feature unit.
    const uint32_t master = Bit(FU_MUTE) | Bit(FU_VOLUME) | Bit(FU_BASS) | Bit(FU_TREBLE);
    b.Interface(0, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_CONTROL, AUDIO_PROTOCOL_UAC1)
        .Append(AcHeader({1, 2}))
        .Append(InputTerminal(1, 0x0101, 6, 0x003F))
        .Append(FeatureUnit(2, 1, 1, {master, 2, 2, 2, 2, 2, 2}))
        .Append(MixerUnit(10, {2, 4}, 6, 0x003F, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}))
        .Append(OutputTerminal(3, 0x0301, 10))
        .Append(InputTerminal(4, 0x0603, 2, 0x0003))
        .Append(InputTerminal(5, 0x0201, 1, 0x0000))
        .Append(SelectorUnit(7, {4, 5}))
        .Append(FeatureUnit(8, 7, 1, {Bit(FU_MUTE) | Bit(FU_VOLUME) | Bit(FU_AGC) | Bit(FU_LOUDNESS), 0, 0}))
        .Append(OutputTerminal(9, 0x0101, 8))
        .Endpoint(0x83, kInterrupt, 2, 16);
    b.Interface(1, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, 0);
    b.Interface(1, 1, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, 0)
        .Append(AsGeneral(1))
        .Append(FormatTypeI(6, 2, 16, {48000, 44100}))
        .Append(IsoEndpoint(0x01, kIsoAsync, 49 * 12, 1, 0, 0x81))
        .Append(CsIsoEndpoint())
        .Append(IsoEndpoint(0x81, kIsoFeedback, 3, 1, 1, 0));
    b.Interface(1, 2, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, 0)
        .Append(AsGeneral(1))
        .Append(FormatTypeI(2, 3, 24, {48000, 96000}))
        .Append(IsoEndpoint(0x01, kIsoAsync, 97 * 6, 1, 0, 0x81))
        .Append(CsIsoEndpoint())
        .Append(IsoEndpoint(0x81, kIsoFeedback, 3, 1, 1, 0));
    b.Interface(2, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, 0);
    b.Interface(2, 1, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, 0)
        .Append(AsGeneral(9))
        .Append(FormatTypeI(2, 2, 16, {48000, 44100}))
        .Append(IsoEndpoint(0x82, kIsoAsync, 196, 1))
        .Append(CsIsoEndpoint());
    auto device = std::make_unique<VirtualAudioDevice>(b.Build(), false);
    UacFunction& a = device->Audio();
    a.SetJacks(3,
               {{0x3, JackConfig(4, 1, 1, 0, false)},
                {0x30, JackConfig(10, 1, 2, 0, false)},
                {0xC, JackConfig(6, 1, 1, 0, false)}},
               6, 0x3F);
    a.SetJacks(4, {{0x3, JackConfig(3, 1, 1, 0, false)}}, 2, 0x0);
    a.SetJacks(5, {{0x4, JackConfig(5, 1, 1, 0, false)}}, 1, 0x4);
    return device;
}

std::unique_ptr<VirtualAudioDevice> MakeUac2Dac()
{
    // Every alternate setting of the OUT endpoint has room for 8 channels of 4 bytes at 192 kHz
    // (24 frames per microframe, one more for the feedback's headroom).
    constexpr uint16_t kDacPacketBytes = 8 * 4 * 25;
    using namespace uac2;
    DescriptorBuilder b;
    b.Device(kModelVendorId, 0x0201, 0x0200).Configuration();
    Strings(b, u"Qyx USB DAC", u"QYX-DAC200");
    b.Interface(0, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_CONTROL, AUDIO_PROTOCOL_UAC2)
        .Append(AcHeader())
        .Append(ClockSource(10, 0x03, 0x07))
        .Append(InputTerminal(1, 0x0101, 10, 2, 0x3))
        .Append(
            FeatureUnit(2, 1, {ReadWrite(FU_MUTE) | ReadWrite(FU_VOLUME), ReadWrite(FU_VOLUME), ReadWrite(FU_VOLUME)}))
        .Append(OutputTerminal(3, 0x0301, 2, 10, 0x0004))
        .Append(InputTerminal(4, 0x0201, 10, 2, 0x3))
        .Append(FeatureUnit(5, 4, {ReadWrite(FU_MUTE) | ReadWrite(FU_VOLUME), 0, 0}))
        .Append(OutputTerminal(6, 0x0101, 5, 10))
        .Endpoint(0x83, kInterrupt, 6, 4)
        .Endpoint(0x84, kBulk, 512, 0);
    b.Interface(1, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, AUDIO_PROTOCOL_UAC2);
    // Alternates 1 to 3 share data endpoint 0x01 and its packet size and differ in channels,
    // format and channel mask.
    b.Interface(1, 1, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, AUDIO_PROTOCOL_UAC2)
        .Append(AsGeneral(1, 2, 0x3))
        .Append(FormatTypeI(4, 24))
        .Endpoint(0x01, kIsoAsync, kDacPacketBytes, 1)
        .Append(CsIsoEndpoint())
        .Endpoint(0x81, kIsoFeedback, 4, 4);
    b.Interface(1, 2, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, AUDIO_PROTOCOL_UAC2)
        .Append(AsGeneral(1, 2, 0x3))
        .Append(FormatTypeI(2, 16))
        .Endpoint(0x01, kIsoAsync, kDacPacketBytes, 1)
        .Append(CsIsoEndpoint())
        .Endpoint(0x81, kIsoFeedback, 4, 4);
    b.Interface(1, 3, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, AUDIO_PROTOCOL_UAC2)
        .Append(AsGeneral(1, 8, 0x63F))
        .Append(FormatTypeI(4, 24))
        .Endpoint(0x01, kIsoAsync, kDacPacketBytes, 1)
        .Append(CsIsoEndpoint())
        .Endpoint(0x81, kIsoFeedback, 4, 4);
    b.Interface(2, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, AUDIO_PROTOCOL_UAC2);
    b.Interface(2, 1, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, AUDIO_PROTOCOL_UAC2)
        .Append(AsGeneral(6, 2, 0x3))
        .Append(FormatTypeI(4, 24))
        .Endpoint(0x82, kIsoAsync, 2 * 4 * 25, 1)
        .Append(CsIsoEndpoint());
    auto device = std::make_unique<VirtualAudioDevice>(b.Build(), true);
    UacFunction& a = device->Audio();
    // Rates of clock source 10.
    a.SetClockRates(10, {44100, 48000, 88200, 96000, 176400, 192000});
    a.SetJacks(3, {{0x3, JackConfig(2, 1, 1, 0, false)}}, 2, 0x3);
    a.SetTerminalTypes(3, {0x0301, 0x0302}, 0x0301);
    return device;
}

}  // namespace qyx::usb
