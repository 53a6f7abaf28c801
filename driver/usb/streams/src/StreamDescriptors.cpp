/*
 * Looks up an audio streaming interface, its endpoints and their packet limits in a configuration
 * descriptor. Next is the bounded walker that every lookup uses. FindStreamingInterface picks the
 * interface and alternate setting, and FindEndpoint counts the endpoint descriptors that follow
 * it. DataEndpointBytes and PacketsPerMs read the first isochronous data endpoint, found through
 * FindDataEndpoint.
 */
#include "StreamDescriptors.h"

namespace StreamDescriptors {
namespace {

constexpr UCHAR kAudioClass = 1;
constexpr UCHAR kStreamingSubclass = 2;
constexpr UCHAR kTransferTypeMask = 0x03;
constexpr UCHAR kIsochronous = 0x01;
constexpr UCHAR kUsageMask = 0x30;
constexpr UCHAR kUsageData = 0x00;
constexpr USHORT kPacketSizeMask = 0x07FF;
constexpr ULONG kTransactionsShift = 11;
constexpr USHORT kTransactionsMask = 0x3;

// Walks the descriptors after `from` (or from the first one after the configuration
// descriptor) within the bytes the device returned. Null at the end or at a malformed length.
PUSB_COMMON_DESCRIPTOR Next(PUSB_CONFIGURATION_DESCRIPTOR config, PUSB_COMMON_DESCRIPTOR from)
{
    // A configuration whose total length is shorter than its own header yields no descriptors.
    if (!config || config->bLength < sizeof(USB_CONFIGURATION_DESCRIPTOR) || config->wTotalLength < config->bLength) {
        return nullptr;
    }
    const PUCHAR start = reinterpret_cast<PUCHAR>(config);
    const PUCHAR end = start + config->wTotalLength;
    // Steps past from by its own length; the first call starts right after the configuration
    // descriptor.
    PUCHAR position = from ? reinterpret_cast<PUCHAR>(from) + from->bLength : start + config->bLength;
    if (position + sizeof(USB_COMMON_DESCRIPTOR) > end) {
        return nullptr;
    }
    auto* descriptor = reinterpret_cast<PUSB_COMMON_DESCRIPTOR>(position);
    // A zero or short bLength would stall the walk on one descriptor, and an overlong one would
    // reach past wTotalLength, so both end the walk.
    if (descriptor->bLength < sizeof(USB_COMMON_DESCRIPTOR) || position + descriptor->bLength > end) {
        return nullptr;
    }
    return descriptor;
}

BOOLEAN IsInterface(PUSB_COMMON_DESCRIPTOR d)
{
    return d->bDescriptorType == USB_INTERFACE_DESCRIPTOR_TYPE && d->bLength >= sizeof(USB_INTERFACE_DESCRIPTOR);
}

BOOLEAN IsDataEndpoint(PUSB_ENDPOINT_DESCRIPTOR endpoint)
{
    // Nonzero usage bits mark an endpoint with another role, such as feedback, so it is not taken
    // as the data endpoint.
    return (endpoint->bmAttributes & kTransferTypeMask) == kIsochronous &&
           (endpoint->bmAttributes & kUsageMask) == kUsageData;
}

PUSB_ENDPOINT_DESCRIPTOR FindDataEndpoint(PUSB_CONFIGURATION_DESCRIPTOR config, UCHAR interfaceNumber,
                                          UCHAR alternateSetting)
{
    PUSB_INTERFACE_DESCRIPTOR iface = FindStreamingInterface(config, interfaceNumber, alternateSetting);
    // Ends at the first data endpoint or when FindEndpoint runs out, which includes the case where
    // the interface was not found.
    for (ULONG i = 0;; ++i) {
        PUSB_ENDPOINT_DESCRIPTOR endpoint = FindEndpoint(config, iface, i);
        if (!endpoint || IsDataEndpoint(endpoint)) {
            return endpoint;
        }
    }
}

}  // namespace

PUSB_INTERFACE_DESCRIPTOR FindStreamingInterface(PUSB_CONFIGURATION_DESCRIPTOR config, UCHAR interfaceNumber,
                                                 UCHAR alternateSetting)
{
    for (PUSB_COMMON_DESCRIPTOR d = Next(config, nullptr); d; d = Next(config, d)) {
        if (!IsInterface(d)) {
            continue;
        }
        auto* iface = reinterpret_cast<PUSB_INTERFACE_DESCRIPTOR>(d);
        // Class 1, subclass 2 is audio streaming; other interfaces with the same number and
        // setting are ignored.
        if (iface->bInterfaceNumber == interfaceNumber && iface->bAlternateSetting == alternateSetting &&
            iface->bInterfaceClass == kAudioClass && iface->bInterfaceSubClass == kStreamingSubclass) {
            return iface;
        }
    }
    return nullptr;
}

PUSB_ENDPOINT_DESCRIPTOR FindEndpoint(PUSB_CONFIGURATION_DESCRIPTOR config, PUSB_INTERFACE_DESCRIPTOR iface,
                                      ULONG index)
{
    if (!iface) {
        return nullptr;
    }
    for (PUSB_COMMON_DESCRIPTOR d = Next(config, reinterpret_cast<PUSB_COMMON_DESCRIPTOR>(iface)); d;
         d = Next(config, d)) {
        // The next interface descriptor ends this alternate setting's endpoints; class-specific
        // descriptors in between are skipped without counting.
        if (d->bDescriptorType == USB_INTERFACE_DESCRIPTOR_TYPE) {
            return nullptr;
        }
        if (d->bDescriptorType == USB_ENDPOINT_DESCRIPTOR_TYPE && d->bLength >= sizeof(USB_ENDPOINT_DESCRIPTOR)) {
            if (index == 0) {
                return reinterpret_cast<PUSB_ENDPOINT_DESCRIPTOR>(d);
            }
            --index;
        }
    }
    return nullptr;
}

ULONG DataEndpointBytes(PUSB_CONFIGURATION_DESCRIPTOR config, UCHAR interfaceNumber, UCHAR alternateSetting)
{
    PUSB_ENDPOINT_DESCRIPTOR endpoint = FindDataEndpoint(config, interfaceNumber, alternateSetting);
    if (!endpoint) {
        return 0;
    }
    // The low 11 bits give the packet size and bits 11 and 12 the extra transactions per
    // microframe: 0x1400 gives 1024 bytes times 3 = 3072.
    ULONG packet = endpoint->wMaxPacketSize & kPacketSizeMask;
    ULONG transactions = 1 + ((endpoint->wMaxPacketSize >> kTransactionsShift) & kTransactionsMask);
    return packet * transactions;
}

ULONG PacketsPerMs(PUSB_CONFIGURATION_DESCRIPTOR config, UCHAR interfaceNumber, UCHAR alternateSetting,
                   BOOLEAN highSpeed)
{
    PUSB_ENDPOINT_DESCRIPTOR endpoint = FindDataEndpoint(config, interfaceNumber, alternateSetting);
    // Full speed, or no data endpoint, means one packet per millisecond.
    if (!endpoint || !highSpeed) {
        return 1;
    }
    // At high speed, bInterval 1 to 4 gives 8, 4, 2 or 1 packets per millisecond, and any other
    // value returns 0.
    if (endpoint->bInterval < 1 || endpoint->bInterval > 4) {
        return 0;
    }
    return 8u >> (endpoint->bInterval - 1);
}

}  // namespace StreamDescriptors
