// Descriptor lookups of the streaming interfaces. The configuration descriptor comes from the
// device: every walk is bounded by wTotalLength and by each descriptor's own bLength, and a
// descriptor too short for the fields read is skipped.
#pragma once
#include <usb100.h>

namespace StreamDescriptors {

// The AudioStreaming interface descriptor (class 1, subclass 2) with this number and
// alternate setting, or null.
PUSB_INTERFACE_DESCRIPTOR FindStreamingInterface(PUSB_CONFIGURATION_DESCRIPTOR config, UCHAR interfaceNumber,
                                                 UCHAR alternateSetting);

// The n-th endpoint descriptor (0 first) that follows the interface descriptor, before the
// next interface descriptor; null when there is none.
PUSB_ENDPOINT_DESCRIPTOR FindEndpoint(PUSB_CONFIGURATION_DESCRIPTOR config, PUSB_INTERFACE_DESCRIPTOR iface,
                                      ULONG index);

// Bytes one (micro)frame of the alternate setting's data endpoint (the first isochronous
// endpoint with usage "data") can carry: wMaxPacketSize's low 11 bits times its transactions
// per (micro)frame. 0 without such an endpoint: the setting cannot move audio.
ULONG DataEndpointBytes(PUSB_CONFIGURATION_DESCRIPTOR config, UCHAR interfaceNumber, UCHAR alternateSetting);

// Isochronous packets per millisecond of the interface's data endpoint (the first isochronous
// endpoint with usage "data"): 8 >> (bInterval - 1) at high speed, else 1; 1 without such an
// endpoint. A high-speed bInterval outside 1..4 gives no whole packet per millisecond: 0.
ULONG PacketsPerMs(PUSB_CONFIGURATION_DESCRIPTOR config, UCHAR interfaceNumber, UCHAR alternateSetting,
                   BOOLEAN highSpeed);

}  // namespace StreamDescriptors
