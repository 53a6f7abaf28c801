/*
 * Rewrites descriptors of a virtual device's configuration in place by walking its bytes one
 * descriptor at a time by bLength. PatchAlternate tracks which alternate setting the walk is in
 * and hands each descriptor after the chosen interface descriptor to a patch that MaxPacketSize or
 * Field builds. SetTerminalType walks the same way on its own.
 */
#include "DescriptorPatches.h"

#include <usb100.h>

#include "qyx/usb/UacDescriptors.h"

namespace harness {

namespace {

constexpr uint8_t kEndpointIn = 0x80;
constexpr uint8_t kEndpointUsageMask = 0x30;

}  // namespace

void PatchAlternate(qyx::usb::DescriptorSet& set, uint8_t number, uint8_t alternate, const DescriptorPatch& patch)
{
    std::vector<uint8_t>& config = set.configuration;
    bool inside = false;
    // The walk begins past the configuration descriptor, whose bLength is config[0]. It stops when
    // fewer than two bytes remain, or on a bLength under 2, which would stall the walk.
    for (size_t at = config[0]; at + 2 <= config.size() && config[at] >= 2; at += config[at]) {
        uint8_t* d = &config[at];
        if (d[1] == USB_INTERFACE_DESCRIPTOR_TYPE) {
            // Every interface descriptor resets the flag, so the next interface or alternate
            // setting ends the patching.
            inside = d[2] == number && d[3] == alternate;
        } else if (inside) {
            patch(d);
        }
    }
}

bool IsOutEndpoint(const uint8_t* descriptor) { return !(descriptor[2] & kEndpointIn); }

bool IsDataEndpoint(const uint8_t* descriptor) { return (descriptor[3] & kEndpointUsageMask) == 0; }

DescriptorPatch MaxPacketSize(uint16_t size, bool (*which)(const uint8_t* descriptor))
{
    return [size, which](uint8_t* d) {
        if (d[1] == USB_ENDPOINT_DESCRIPTOR_TYPE && which(d)) {
            // The value is stored little-endian: 576 (0x0240) gives d[4] = 0x40 and d[5] = 0x02.
            d[4] = static_cast<uint8_t>(size);
            d[5] = static_cast<uint8_t>(size >> 8);
        }
    };
}

DescriptorPatch Field(uint8_t subtype, size_t offset, uint8_t value)
{
    return [subtype, offset, value](uint8_t* d) {
        if (d[1] == qyx::usb::CS_INTERFACE && d[2] == subtype) {
            d[offset] = value;
        }
    };
}

void SetTerminalType(qyx::usb::DescriptorSet& set, uint8_t subtype, uint8_t id, uint16_t type)
{
    std::vector<uint8_t>& config = set.configuration;
    // Six bytes must remain so that wTerminalType at d[4..5] lies inside the vector.
    for (size_t at = config[0]; at + 6 <= config.size() && config[at] >= 3; at += config[at]) {
        uint8_t* d = &config[at];
        if (d[1] == qyx::usb::CS_INTERFACE && d[2] == subtype && d[3] == id) {
            d[4] = static_cast<uint8_t>(type);
            d[5] = static_cast<uint8_t>(type >> 8);
        }
    }
}

}  // namespace harness
