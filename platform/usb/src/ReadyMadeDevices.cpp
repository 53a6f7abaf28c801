#include <usb100.h>

#include "ModelDeviceParts.h"
#include "qyx/usb/UacDescriptors.h"
#include "qyx/usb/VirtualAudioDevice.h"

namespace qyx::usb {
using namespace model;

namespace {
// Jack configuration word: colour (bits 12-15), connection type (16-23), geometric (24-27) and
// general location (28-31); bits 8-11 non-zero means the jack is connected without detection.
constexpr uint32_t JackConfig(uint8_t colour, uint8_t connection, uint8_t geometric, uint8_t general, bool hardwired)
{
    return (uint32_t(general) << 28) | (uint32_t(geometric & 0xF) << 24) | (uint32_t(connection) << 16) |
           (uint32_t(colour & 0xF) << 12) | (hardwired ? 0x100u : 0u);
}
}  // namespace

DescriptorSet Uac1HeadsetDescriptors(uint16_t vendorId, uint16_t productId, const std::u16string& identification)
{
    using namespace uac1;
    DescriptorBuilder b;
    ModelDevice(b, kFullSpeedUsb, vendorId, productId, u"Qyx USB Headset", identification);
    Uac1TwoWayControlInterface(b, {kHeadphonesTerminal,
                                   1,
                                   {Bit(FU_MUTE), Bit(FU_VOLUME), Bit(FU_VOLUME)},
                                   {Bit(FU_MUTE) | Bit(FU_VOLUME) | Bit(FU_AGC)},
                                   true});
    Uac1Streaming(b, 1, 1, {{2, 2, 16, {48000, 44100}, 0x01, kIsoAdaptive}});
    Uac1Streaming(b, 2, 6, {{1, 2, 16, {48000, 44100}, 0x82, kIsoAsync}});
    return b.Build();
}

std::unique_ptr<VirtualAudioDevice> MakeUac1Headset()
{
    auto device =
        std::make_unique<VirtualAudioDevice>(Uac1HeadsetDescriptors(kModelVendorId, 0x0101, u"QYX-HS100"), false);
    UacFunction& a = device->Audio();
    a.SetJacks(3, {{0x3, JackConfig(2, 1, 1, 0, false)}}, 2, 0x3);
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
    ModelDevice(b, kFullSpeedUsb, kModelVendorId, 0x0102, u"Qyx USB Sound Card 5.1", u"QYX-SC510");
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
    Uac1Streaming(
        b, 1, 1,
        {{6, 2, 16, {48000, 44100}, 0x01, kIsoAsync, 0x81}, {2, 3, 24, {48000, 96000}, 0x01, kIsoAsync, 0x81}});
    Uac1Streaming(b, 2, 9, {{2, 2, 16, {48000, 44100}, 0x82, kIsoAsync}});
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
    // The OUT interface's alternates: stereo 24 and 16 bit, then 7.1 in 24 bit.
    struct DacAlternate {
        uint8_t channels;
        uint32_t channelConfig;
        uint8_t subslotSize, bitResolution;
    };
    constexpr DacAlternate kDacAlternates[] = {{2, 0x3, 4, 24}, {2, 0x3, 2, 16}, {8, 0x63F, 4, 24}};
    using namespace uac2;
    DescriptorBuilder b;
    ModelDevice(b, kHighSpeedUsb, kModelVendorId, 0x0201, u"Qyx USB DAC", u"QYX-DAC200");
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
    uint8_t alternate = 1;
    for (const DacAlternate& d : kDacAlternates) {
        b.Interface(1, alternate++, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, AUDIO_PROTOCOL_UAC2)
            .Append(AsGeneral(1, d.channels, d.channelConfig))
            .Append(FormatTypeI(d.subslotSize, d.bitResolution))
            .Endpoint(0x01, kIsoAsync, kDacPacketBytes, 1)
            .Append(CsIsoEndpoint())
            .Endpoint(0x81, kIsoFeedback, 4, 4);
    }
    b.Interface(2, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, AUDIO_PROTOCOL_UAC2);
    b.Interface(2, 1, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, AUDIO_PROTOCOL_UAC2)
        .Append(AsGeneral(6, 2, 0x3))
        .Append(FormatTypeI(4, 24))
        .Endpoint(0x82, kIsoAsync, 2 * 4 * 25, 1)
        .Append(CsIsoEndpoint());
    auto device = std::make_unique<VirtualAudioDevice>(b.Build(), true);
    UacFunction& a = device->Audio();
    a.SetClockRates(10, {44100, 48000, 88200, 96000, 176400, 192000});
    a.SetJacks(3, {{0x3, JackConfig(2, 1, 1, 0, false)}}, 2, 0x3);
    a.SetTerminalTypes(3, {0x0301, 0x0302}, 0x0301);
    return device;
}

}  // namespace qyx::usb
