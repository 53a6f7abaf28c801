/*
 * Helpers that append the descriptor pieces shared by model devices to a DescriptorBuilder.
 * ModelDevice sets the device, the configuration and the identity strings. Uac1Streaming adds a
 * Class 1.0 streaming interface with one alternate per row, and Uac1TwoWayControlInterface adds
 * the fixed two-way control topology.
 */
#include "ModelDeviceParts.h"

#include <algorithm>

#include <usb100.h>

#include "qyx/usb/UacDescriptors.h"
#include "qyx/usb/VirtualAudioDevice.h"

namespace qyx::usb::model {
namespace {
// Matches the 3 bytes FeedbackEndpoint sends when not at high speed.
constexpr uint8_t kFeedbackBytes = 3;  // 10.14 format of a full-speed feedback endpoint
}

DescriptorBuilder& ModelDevice(DescriptorBuilder& b, uint16_t bcdUsb, uint16_t vendorId, uint16_t productId,
                               const std::u16string& product, const std::u16string& identification)
{
    b.Device(vendorId, productId, bcdUsb).Configuration().String(1, u"Qyx Audio").String(2, product);
    // An empty identification adds no string at that index.
    return identification.empty() ? b : b.String(kIdentificationStringIndex, identification);
}

void Uac1Streaming(DescriptorBuilder& b, uint8_t iface, uint8_t terminalLink, const std::vector<Uac1Alternate>& alts)
{
    using namespace uac1;
    b.Interface(iface, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, 0);
    // Alternate 0 carries no endpoints; each row becomes the next alternate in list order.
    uint8_t alt = 1;
    for (const Uac1Alternate& a : alts) {
        // Room for one frame more than the highest rate gives in a millisecond.
        const uint32_t top = *std::max_element(a.rates.begin(), a.rates.end());
        // Each row needs at least one rate. For 48000 Hz, 2 channels and 2-byte subframes: (48 +
        // 1) × 2 × 2 = 196 bytes.
        const uint16_t maxPacket = uint16_t((top / 1000 + 1) * a.channels * a.subframe);
        b.Interface(iface, alt++, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, 0)
            .Append(AsGeneral(terminalLink))
            .Append(FormatTypeI(a.channels, a.subframe, a.bits, a.rates))
            .Append(IsoEndpoint(a.endpoint, a.attributes, maxPacket, 1, 0, a.feedback))
            .Append(CsIsoEndpoint());
        // The feedback endpoint joins the same alternate, after the data endpoint's class-specific
        // descriptor.
        if (a.feedback) b.Append(IsoEndpoint(a.feedback, kIsoFeedback, kFeedbackBytes, 1, 1, 0));
    }
}

void Uac1TwoWayControlInterface(DescriptorBuilder& b, const Uac1TwoWayControl& control)
{
    using namespace uac1;
    b.Interface(0, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_CONTROL, AUDIO_PROTOCOL_UAC1)
        .Append(AcHeader({1, 2}))
        .Append(InputTerminal(1, 0x0101, 2, 0x0003))
        .Append(FeatureUnit(2, 1, control.playbackControlSize, control.playbackControls))
        .Append(OutputTerminal(3, control.playbackTerminalType, 2))
        .Append(InputTerminal(4, 0x0201, 1, 0x0000))
        .Append(FeatureUnit(5, 4, 1, control.microphoneControls))
        .Append(OutputTerminal(6, 0x0101, 5));
    // Declared with Endpoint, so Build counts it under interface 0.
    if (control.statusEndpoint) b.Endpoint(0x83, kInterrupt, 2, 16);
}

}  // namespace qyx::usb::model
