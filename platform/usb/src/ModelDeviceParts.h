// What the model's ready-made and chip-family devices are built from: endpoint attributes, the
// identity strings, the two-way Class 1.0 control interface and the Class 1.0 streaming
// interfaces.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qyx/usb/DescriptorBuilder.h"

namespace qyx::usb::model {

// bmAttributes of the endpoints the devices declare.
constexpr uint8_t kIsoAsync = 0x05;
constexpr uint8_t kIsoAdaptive = 0x09;
constexpr uint8_t kIsoFeedback = 0x11;
constexpr uint8_t kBulk = 0x02;
constexpr uint8_t kInterrupt = 0x03;

// bcdUSB of a full-speed and of a high-speed device.
constexpr uint16_t kFullSpeedUsb = 0x0110;
constexpr uint16_t kHighSpeedUsb = 0x0200;

// A device with its configuration, the maker's string (1), the product's (2) and, unless empty,
// the identification string the driver reads.
DescriptorBuilder& ModelDevice(DescriptorBuilder& b, uint16_t bcdUsb, uint16_t vendorId, uint16_t productId,
                               const std::u16string& product, const std::u16string& identification);

// One alternate setting of a Class 1.0 streaming interface; feedback names the endpoint that
// carries the explicit feedback of an asynchronous OUT endpoint (0: none).
struct Uac1Alternate {
    uint8_t channels, subframe, bits;
    std::vector<uint32_t> rates;
    uint8_t endpoint, attributes;
    uint8_t feedback = 0;
};
// A Class 1.0 streaming interface: alternate 0 without bandwidth, then one alternate per row,
// its data endpoint sized for the highest rate the row lists.
void Uac1Streaming(DescriptorBuilder& b, uint8_t iface, uint8_t terminalLink, const std::vector<Uac1Alternate>& alts);

// Output terminal types of the playback side.
constexpr uint16_t kSpeakerTerminal = 0x0301;
constexpr uint16_t kHeadphonesTerminal = 0x0302;

// The control interface of a two-way Class 1.0 device: IT 1 (USB streaming) -> FU 2 -> OT 3
// (the playback terminal), IT 4 (microphone) -> FU 5 -> OT 6 (USB streaming), and the 2-byte
// status interrupt endpoint 0x83 where the device has one. The rows are what the devices differ in.
struct Uac1TwoWayControl {
    uint16_t playbackTerminalType;
    uint8_t playbackControlSize;
    std::vector<uint32_t> playbackControls;  // master, left, right
    std::vector<uint32_t> microphoneControls;
    bool statusEndpoint;
};
void Uac1TwoWayControlInterface(DescriptorBuilder& b, const Uac1TwoWayControl& control);

}  // namespace qyx::usb::model
