// A control request as the device sees it, the log record kept of it, and the matcher used to
// inject faults.
#pragma once
#include <cstdint>
#include <optional>

#include <usb.h>

#include "qyx/usb/DescriptorBuilder.h"

namespace qyx::usb {

struct SetupPacket {
    uint8_t bmRequestType = 0;
    uint8_t bRequest = 0;
    uint16_t wValue = 0;
    uint16_t wIndex = 0;
    uint16_t wLength = 0;

    bool IsIn() const { return bmRequestType & 0x80; }
    uint8_t Type() const { return (bmRequestType >> 5) & 3; }   // 0 standard, 1 class, 2 vendor
    uint8_t Recipient() const { return bmRequestType & 0x1F; }  // 0 device, 1 interface, 2 endpoint, 3 other
    uint8_t Entity() const { return uint8_t(wIndex >> 8); }
    uint8_t InterfaceNumber() const { return uint8_t(wIndex); }
    uint8_t Selector() const { return uint8_t(wValue >> 8); }
    uint8_t Channel() const { return uint8_t(wValue); }
};

enum RequestTypeBits : uint8_t {
    kTypeStandard = 0x00,
    kTypeClass = 0x20,
    kTypeVendor = 0x40,
    kRecipientDevice = 0x00,
    kRecipientInterface = 0x01,
    kRecipientEndpoint = 0x02,
    kRecipientOther = 0x03,
    kDirectionIn = 0x80,
};

// One logged request: the setup fields, the URB function that carried it (0 when the request came
// from the stack itself), the OUT data or the IN answer, and the outcome.
struct ControlRecord {
    uint64_t timeUs = 0;
    uint16_t urbFunction = 0;
    SetupPacket setup;
    Bytes data;
    USBD_STATUS status = USBD_STATUS_SUCCESS;
};

struct RequestMatch {
    std::optional<uint8_t> bmRequestType;
    std::optional<uint8_t> bRequest;
    std::optional<uint16_t> wValue;
    std::optional<uint16_t> wIndex;

    bool Matches(const SetupPacket& s) const
    {
        return (!bmRequestType || *bmRequestType == s.bmRequestType) && (!bRequest || *bRequest == s.bRequest) &&
               (!wValue || *wValue == s.wValue) && (!wIndex || *wIndex == s.wIndex);
    }
    static RequestMatch Any() { return {}; }
};

enum class RequestOutcome { Handled, Stall, NotMine };

}  // namespace qyx::usb
