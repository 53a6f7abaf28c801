/*
 * Builds USB Audio Class 1.0 and 2.0 descriptors as little-endian byte vectors for a virtual
 * device's configuration. Every class-specific descriptor goes through Cs, which prefixes the body
 * with its length, the descriptor type and the subtype, so each builder writes only the fields
 * after the subtype. String-index fields are written as zero. AppendStreamingInterface combines
 * the 1.0 builders into a streaming interface on a DescriptorBuilder: a zero-bandwidth alternate
 * 0, then one numbered alternate per format. The byte offsets written here are the ones
 * UacFunction::Parse and its request handlers read back.
 */
#include "qyx/usb/UacDescriptors.h"

#include <algorithm>

#include <usb100.h>

namespace qyx::usb {
namespace {
Bytes Cs(uint8_t type, uint8_t subtype, const Bytes& body)
{
    // The length byte counts the three header bytes plus the body, so a 6-byte body gives a 9-byte
    // descriptor.
    Bytes d{uint8_t(body.size() + 3), type, subtype};
    d.insert(d.end(), body.begin(), body.end());
    return d;
}
}  // namespace

namespace uac1 {
Bytes AcHeader(std::vector<uint8_t> streamingInterfaces, uint16_t totalLength)
{
    Bytes b;
    // bcdADC 0x0100 marks release 1.0. The caller computes totalLength as the whole class-specific
    // control block, this header included.
    PutU16(b, 0x0100);
    PutU16(b, totalLength);
    // bInCollection is followed by one interface number per streaming interface.
    b.push_back(uint8_t(streamingInterfaces.size()));
    b.insert(b.end(), streamingInterfaces.begin(), streamingInterfaces.end());
    return Cs(CS_INTERFACE, AC_HEADER, b);
}
Bytes InputTerminal(uint8_t id, uint16_t type, uint8_t nrChannels, uint16_t channelConfig, uint8_t assoc)
{
    Bytes b{id};
    PutU16(b, type);
    b.push_back(assoc);
    b.push_back(nrChannels);
    PutU16(b, channelConfig);
    // The trailing zeros are iChannelNames and iTerminal.
    b.insert(b.end(), {0, 0});
    return Cs(CS_INTERFACE, AC_INPUT_TERMINAL, b);
}
Bytes OutputTerminal(uint8_t id, uint16_t type, uint8_t sourceId, uint8_t assoc)
{
    Bytes b{id};
    PutU16(b, type);
    // bAssocTerminal, bSourceID, then a zero iTerminal.
    b.insert(b.end(), {assoc, sourceId, 0});
    return Cs(CS_INTERFACE, AC_OUTPUT_TERMINAL, b);
}
Bytes MixerUnit(uint8_t id, std::vector<uint8_t> sources, uint8_t nrChannels, uint16_t channelConfig,
                std::vector<uint8_t> controls)
{
    Bytes b{id, uint8_t(sources.size())};
    b.insert(b.end(), sources.begin(), sources.end());
    b.push_back(nrChannels);
    PutU16(b, channelConfig);
    // Zero iChannelNames; the controls bytes follow raw as bmControls, then a zero iMixer.
    b.push_back(0);
    b.insert(b.end(), controls.begin(), controls.end());
    b.push_back(0);
    return Cs(CS_INTERFACE, AC_MIXER_UNIT, b);
}
Bytes SelectorUnit(uint8_t id, std::vector<uint8_t> sources)
{
    Bytes b{id, uint8_t(sources.size())};
    b.insert(b.end(), sources.begin(), sources.end());
    b.push_back(0);
    return Cs(CS_INTERFACE, AC_SELECTOR_UNIT, b);
}
Bytes FeatureUnit(uint8_t id, uint8_t sourceId, uint8_t controlSize, std::vector<uint32_t> controls)
{
    Bytes b{id, sourceId, controlSize};
    // Each entry is written as controlSize little-endian bytes, master channel first. For example,
    // controlSize 1 with {0x01, 0x03} writes 01 03. FeatureHasControl reads entries back from byte
    // 6 using the controlSize at byte 5.
    for (uint32_t c : controls)
        for (uint8_t i = 0; i < controlSize; ++i)
            b.push_back(uint8_t(c >> (8 * i)));
    b.push_back(0);
    return Cs(CS_INTERFACE, AC_FEATURE_UNIT, b);
}
Bytes AsGeneral(uint8_t terminalLink, uint16_t formatTag, uint8_t delay)
{
    Bytes b{terminalLink, delay};
    PutU16(b, formatTag);
    return Cs(CS_INTERFACE, AS_GENERAL, b);
}
Bytes FormatTypeI(uint8_t nrChannels, uint8_t subframeSize, uint8_t bitResolution, std::vector<uint32_t> rates,
                  bool continuous, uint8_t formatType)
{
    // A continuous format writes a count of 0, but still writes its rates. Parse reads two of them
    // back as the lower and upper bound.
    Bytes b{formatType, nrChannels, subframeSize, bitResolution, uint8_t(continuous ? 0 : rates.size())};
    for (uint32_t r : rates)
        PutU24(b, r);
    return Cs(CS_INTERFACE, AS_FORMAT_TYPE, b);
}
Bytes IsoEndpoint(uint8_t address, uint8_t attributes, uint16_t maxPacketSize, uint8_t interval, uint8_t refresh,
                  uint8_t synchAddress)
{
    // The 9-byte endpoint form carries bRefresh and bSynchAddress after bInterval.
    Bytes d{9, USB_ENDPOINT_DESCRIPTOR_TYPE, address, attributes};
    PutU16(d, maxPacketSize);
    d.insert(d.end(), {interval, refresh, synchAddress});
    return d;
}
// The bmAttributes byte is followed by zero bLockDelayUnits and a zero 2-byte wLockDelay, giving 7
// bytes.
Bytes CsIsoEndpoint(uint8_t attributes) { return Cs(CS_ENDPOINT, 1, Bytes{attributes, 0, 0, 0}); }

void AppendStreamingInterface(DescriptorBuilder& b, uint8_t interfaceNumber, uint8_t terminal,
                              const std::vector<StreamingAlternate>& alternates)
{
    b.Interface(interfaceNumber, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, 0);
    // Alternate 0 has no endpoints, so the numbered alternates start at 1 in the order given.
    uint8_t alternate = 1;
    for (const StreamingAlternate& a : alternates) {
        // a.rates must not be empty, since the max_element result is dereferenced.
        const uint32_t top = *std::max_element(a.rates.begin(), a.rates.end());
        // Room for one extra frame per 1 ms packet. For example, 48000 Hz stereo with 2-byte
        // subframes gives (48 + 1) * 2 * 2 = 196 bytes.
        const uint16_t maxPacket = uint16_t((top / 1000 + 1) * a.channels * a.subframe);
        b.Interface(interfaceNumber, alternate++, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, 0)
            .Append(AsGeneral(terminal))
            .Append(FormatTypeI(a.channels, a.subframe, a.bits, a.rates))
            .Append(IsoEndpoint(a.endpoint, a.attributes, maxPacket, 1, 0, a.feedback))
            .Append(CsIsoEndpoint());
        if (a.feedback) {
            // The feedback endpoint sends 3-byte packets every frame with refresh 1. The data
            // endpoint names it in bSynchAddress; when there is no feedback, that field is 0.
            b.Append(IsoEndpoint(a.feedback, EP_ISO_FEEDBACK, 3, 1, 1, 0));
        }
    }
}
}  // namespace uac1

namespace uac2 {
Bytes AcHeader(uint16_t totalLength, uint8_t category)
{
    Bytes b;
    // bcdADC 0x0200 marks release 2.0, followed by bCategory, wTotalLength and a zero bmControls.
    PutU16(b, 0x0200);
    b.push_back(category);
    PutU16(b, totalLength);
    b.push_back(0);
    return Cs(CS_INTERFACE, AC_HEADER, b);
}
Bytes ClockSource(uint8_t id, uint8_t attributes, uint8_t controls, uint8_t assocTerminal)
{
    // bClockID, bmAttributes, bmControls, bAssocTerminal, then a zero iClockSource.
    return Cs(CS_INTERFACE, AC2_CLOCK_SOURCE, Bytes{id, attributes, controls, assocTerminal, 0});
}
Bytes InputTerminal(uint8_t id, uint16_t type, uint8_t clockId, uint8_t nrChannels, uint32_t channelConfig,
                    uint16_t controls, uint8_t assoc)
{
    // The full descriptor has 17 bytes. The clock id is at byte 7, which ApplyFormats reads, and
    // bmControls is at bytes 14-15, which Terminal reads.
    Bytes b{id};
    PutU16(b, type);
    b.insert(b.end(), {assoc, clockId, nrChannels});
    PutU32(b, channelConfig);
    b.push_back(0);
    PutU16(b, controls);
    b.push_back(0);
    return Cs(CS_INTERFACE, AC_INPUT_TERMINAL, b);
}
Bytes OutputTerminal(uint8_t id, uint16_t type, uint8_t sourceId, uint8_t clockId, uint16_t controls, uint8_t assoc)
{
    // The clock id is at byte 8 and bmControls is at bytes 9-10.
    Bytes b{id};
    PutU16(b, type);
    b.insert(b.end(), {assoc, sourceId, clockId});
    PutU16(b, controls);
    b.push_back(0);
    return Cs(CS_INTERFACE, AC_OUTPUT_TERMINAL, b);
}
Bytes FeatureUnit(uint8_t id, uint8_t sourceId, std::vector<uint32_t> controls)
{
    Bytes b{id, sourceId};
    // One 32-bit bitmap per channel, master first, with two bits per control. FeatureHasControl
    // reads them from byte 5.
    for (uint32_t c : controls)
        PutU32(b, c);
    b.push_back(0);
    return Cs(CS_INTERFACE, AC_FEATURE_UNIT, b);
}
Bytes SelectorUnit(uint8_t id, std::vector<uint8_t> sources, uint8_t controls)
{
    Bytes b{id, uint8_t(sources.size())};
    b.insert(b.end(), sources.begin(), sources.end());
    b.insert(b.end(), {controls, 0});
    return Cs(CS_INTERFACE, AC_SELECTOR_UNIT, b);
}
Bytes MixerUnit(uint8_t id, std::vector<uint8_t> sources, uint8_t nrChannels, uint32_t channelConfig)
{
    Bytes b{id, uint8_t(sources.size())};
    b.insert(b.end(), sources.begin(), sources.end());
    b.push_back(nrChannels);
    PutU32(b, channelConfig);
    b.insert(b.end(), {0, 0, 0, 0});  // iChannelNames, one bmMixerControls byte, bmControls, iMixer
    return Cs(CS_INTERFACE, AC_MIXER_UNIT, b);
}
Bytes ExtensionUnit(uint8_t id, uint16_t code, std::vector<uint8_t> sources, uint8_t nrChannels, uint32_t channelConfig)
{
    Bytes b{id};
    PutU16(b, code);
    b.push_back(uint8_t(sources.size()));
    b.insert(b.end(), sources.begin(), sources.end());
    b.push_back(nrChannels);
    PutU32(b, channelConfig);
    // Zero iChannelNames, bmControls and iExtension.
    b.insert(b.end(), {0, 0, 0});
    return Cs(CS_INTERFACE, AC2_EXTENSION_UNIT, b);
}
Bytes AsGeneral(uint8_t terminalLink, uint8_t nrChannels, uint32_t channelConfig, uint32_t formats, uint8_t formatType)
{
    // A zero bmControls sits between the terminal link and the format type. The channel count
    // lands at byte 10, where Parse reads it.
    Bytes b{terminalLink, 0, formatType};
    PutU32(b, formats);
    b.push_back(nrChannels);
    PutU32(b, channelConfig);
    b.push_back(0);
    return Cs(CS_INTERFACE, AS_GENERAL, b);
}
Bytes FormatTypeI(uint8_t subslotSize, uint8_t bitResolution, uint8_t formatType)
{
    // Parse reads the subslot size at byte 4 and the bit resolution at byte 5.
    return Cs(CS_INTERFACE, AS_FORMAT_TYPE, Bytes{formatType, subslotSize, bitResolution});
}
// bmAttributes, bmControls, bLockDelayUnits and a 2-byte wLockDelay, all zero, giving 8 bytes.
Bytes CsIsoEndpoint() { return Cs(CS_ENDPOINT, 1, Bytes{0, 0, 0, 0, 0}); }
}  // namespace uac2

}  // namespace qyx::usb
