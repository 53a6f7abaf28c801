// Class-specific descriptors of the USB Audio Class 1.0 and 2.0 standards, returned whole
// (bLength first) for DescriptorBuilder::Append.
#pragma once
#include <cstdint>
#include <vector>

#include "qyx/usb/DescriptorBuilder.h"

namespace qyx::usb {

constexpr uint8_t CS_INTERFACE = 0x24;
constexpr uint8_t CS_ENDPOINT = 0x25;
constexpr uint8_t AUDIO_SUBCLASS_CONTROL = 1;
constexpr uint8_t AUDIO_SUBCLASS_STREAMING = 2;
constexpr uint8_t AUDIO_PROTOCOL_UAC1 = 0x00;
constexpr uint8_t AUDIO_PROTOCOL_UAC2 = 0x20;

// bmAttributes of the endpoints the audio devices use.
constexpr uint8_t EP_BULK = 0x02;
constexpr uint8_t EP_INTERRUPT = 0x03;
constexpr uint8_t EP_ISO_ASYNC = 0x05;
constexpr uint8_t EP_ISO_ADAPTIVE = 0x09;
constexpr uint8_t EP_ISO_FEEDBACK = 0x11;

// AudioControl descriptor subtypes.
enum : uint8_t {
    AC_HEADER = 1,
    AC_INPUT_TERMINAL = 2,
    AC_OUTPUT_TERMINAL = 3,
    AC_MIXER_UNIT = 4,
    AC_SELECTOR_UNIT = 5,
    AC_FEATURE_UNIT = 6,
    AC1_PROCESSING_UNIT = 7,
    AC1_EXTENSION_UNIT = 8,
    AC2_EFFECT_UNIT = 7,
    AC2_PROCESSING_UNIT = 8,
    AC2_EXTENSION_UNIT = 9,
    AC2_CLOCK_SOURCE = 0x0A,
    AC2_CLOCK_SELECTOR = 0x0B,
    AC2_CLOCK_MULTIPLIER = 0x0C,
};
// AudioStreaming descriptor subtypes.
enum : uint8_t { AS_GENERAL = 1, AS_FORMAT_TYPE = 2 };

// Feature unit control selectors (both releases).
enum : uint8_t {
    FU_MUTE = 1,
    FU_VOLUME = 2,
    FU_BASS = 3,
    FU_MID = 4,
    FU_TREBLE = 5,
    FU_GRAPHIC_EQ = 6,
    FU_AGC = 7,
    FU_DELAY = 8,
    FU_BASS_BOOST = 9,
    FU_LOUDNESS = 0x0A,
    FU2_INPUT_GAIN = 0x0B,
    FU2_INPUT_GAIN_PAD = 0x0C,
};

// Class-specific request codes.
enum : uint8_t {
    UAC1_SET_CUR = 0x01,
    UAC1_SET_MIN = 0x02,
    UAC1_SET_MAX = 0x03,
    UAC1_SET_RES = 0x04,
    UAC1_SET_MEM = 0x05,
    UAC1_GET_CUR = 0x81,
    UAC1_GET_MIN = 0x82,
    UAC1_GET_MAX = 0x83,
    UAC1_GET_RES = 0x84,
    UAC1_GET_MEM = 0x85,
    UAC2_CUR = 0x01,
    UAC2_RANGE = 0x02,
    UAC2_MEM = 0x03,
};

namespace uac1 {
// controls: bmaControls per entry, master first; each entry controlSize bytes (little-endian).
Bytes AcHeader(std::vector<uint8_t> streamingInterfaces, uint16_t totalLength = 0);
Bytes InputTerminal(uint8_t id, uint16_t type, uint8_t nrChannels, uint16_t channelConfig, uint8_t assoc = 0);
Bytes OutputTerminal(uint8_t id, uint16_t type, uint8_t sourceId, uint8_t assoc = 0);
Bytes MixerUnit(uint8_t id, std::vector<uint8_t> sources, uint8_t nrChannels, uint16_t channelConfig,
                std::vector<uint8_t> controls);
Bytes SelectorUnit(uint8_t id, std::vector<uint8_t> sources);
Bytes FeatureUnit(uint8_t id, uint8_t sourceId, uint8_t controlSize, std::vector<uint32_t> controls);
Bytes AsGeneral(uint8_t terminalLink, uint16_t formatTag = 0x0001, uint8_t delay = 1);
// Discrete rates; a continuous range is {lower, upper} with continuous = true.
Bytes FormatTypeI(uint8_t nrChannels, uint8_t subframeSize, uint8_t bitResolution, std::vector<uint32_t> rates,
                  bool continuous = false, uint8_t formatType = 1);
// Standard audio iso endpoint (9 bytes: bRefresh, bSynchAddress).
Bytes IsoEndpoint(uint8_t address, uint8_t attributes, uint16_t maxPacketSize, uint8_t interval, uint8_t refresh = 0,
                  uint8_t synchAddress = 0);
Bytes CsIsoEndpoint(uint8_t attributes = 0x01);
// bmControls bit (selector - 1) helpers.
constexpr uint32_t Bit(uint8_t selector) { return 1u << (selector - 1); }

// One alternate setting of a streaming interface: one Type I format on one isochronous data
// endpoint, followed by its feedback endpoint when `feedback` names one. The data packet has
// room for the highest rate listed.
struct StreamingAlternate {
    uint8_t channels, subframe, bits;
    std::vector<uint32_t> rates;
    uint8_t endpoint, attributes;
    uint8_t feedback = 0;
};
// A streaming interface: the zero-bandwidth alternate 0, then one alternate per entry.
void AppendStreamingInterface(DescriptorBuilder& b, uint8_t interfaceNumber, uint8_t terminal,
                              const std::vector<StreamingAlternate>& alternates);
}  // namespace uac1

namespace uac2 {
Bytes AcHeader(uint16_t totalLength = 0, uint8_t category = 0x01);
Bytes ClockSource(uint8_t id, uint8_t attributes = 0x01, uint8_t controls = 0x07, uint8_t assocTerminal = 0);
Bytes InputTerminal(uint8_t id, uint16_t type, uint8_t clockId, uint8_t nrChannels, uint32_t channelConfig,
                    uint16_t controls = 0, uint8_t assoc = 0);
Bytes OutputTerminal(uint8_t id, uint16_t type, uint8_t sourceId, uint8_t clockId, uint16_t controls = 0,
                     uint8_t assoc = 0);
Bytes FeatureUnit(uint8_t id, uint8_t sourceId, std::vector<uint32_t> controls);
Bytes SelectorUnit(uint8_t id, std::vector<uint8_t> sources, uint8_t controls = 0x03);
Bytes MixerUnit(uint8_t id, std::vector<uint8_t> sources, uint8_t nrChannels, uint32_t channelConfig);
Bytes ExtensionUnit(uint8_t id, uint16_t code, std::vector<uint8_t> sources, uint8_t nrChannels,
                    uint32_t channelConfig);
Bytes AsGeneral(uint8_t terminalLink, uint8_t nrChannels, uint32_t channelConfig, uint32_t formats = 0x00000001,
                uint8_t formatType = 1);
Bytes FormatTypeI(uint8_t subslotSize, uint8_t bitResolution, uint8_t formatType = 1);
Bytes CsIsoEndpoint();
// 2-bit pair of a selector: readable (lower) and writable (upper) bits.
constexpr uint32_t ReadWrite(uint8_t selector) { return 3u << (2 * (selector - 1)); }
constexpr uint32_t ReadOnly(uint8_t selector) { return 1u << (2 * (selector - 1)); }
}  // namespace uac2

}  // namespace qyx::usb
