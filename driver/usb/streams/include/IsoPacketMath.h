// The integer arithmetic of isochronous streaming: cutting each millisecond of audio into
// packets with a fractional carry, and reading the rate feedback of asynchronous endpoints.
// Runs per packet at DISPATCH_LEVEL; no allocation, no floating point.
#pragma once
#include <usb.h>

namespace IsoPacketMath {

// Frames that one transfer of `msPerUrb` milliseconds can carry at `rateHz`, rounded up:
// the packet carry never lets a transfer exceed this.
ULONG MaxFramesPerUrb(ULONG rateHz, ULONG msPerUrb);

// Render packet sizing. With K = packets per ms x 1000, f = frames per packet and R the measured
// rate, each packet carries f frames plus what the carry (in units of 1/K frame) accumulates from
// R - K x f, with signed division so a rate below K x f yields f - 1 frames in some packets.
// Lengths (whole frames of blockAlign bytes) and consecutive offsets are written to the packets.
// A packet that would pass `capacity` bytes is cut to the whole frames that still fit.
// Returns the total byte count.
ULONG SizeRenderPackets(ULONG measuredRate, ULONG packetsPerMs, ULONG framesPerPacket, LONG* carry, ULONG blockAlign,
                        PUSBD_ISO_PACKET_DESCRIPTOR packets, ULONG packetCount, ULONG capacity);

// One feedback value in Hz. Three bytes hold 10.14 samples per frame (taken x 4 as 16.16),
// four bytes 16.16 samples per (micro)frame; K = data packets per ms x 1000. Values a device
// reports a little low at the common rates are read as those rates.
ULONG FeedbackToHz(const UCHAR* value, ULONG width, ULONG packetsPerMs);

// Mean of the feedback packets that arrived whole and successfully and lie within
// nominal +-1000 Hz. Returns FALSE (and leaves *measured) when none counted.
BOOLEAN AverageFeedback(const UCHAR* buffer, const USBD_ISO_PACKET_DESCRIPTOR* packets, ULONG packetCount, ULONG width,
                        ULONG bufferLength, ULONG packetsPerMs, ULONG nominalRate, ULONG* measured);

// Frames of silence that stand for an empty but good capture packet: one more than a packet's
// share of the nominal rate, but never more than the packet's room.
ULONG SilenceFrames(ULONG nominalRate, ULONG packetsPerMs, ULONG framesPerPacket);

}  // namespace IsoPacketMath
