// Rate feedback of Class 2.0 asynchronous render endpoints: 4-byte 16.16 values in samples per
// (micro)frame, and the rule that turns the mean of one feedback transfer into the rate the
// packet sizing follows. Runs at DISPATCH_LEVEL; no allocation, no floating point.
#pragma once
#include <wdm.h>

#include <usb.h>

namespace Uac20Feedback {

// Bytes of one feedback value.
constexpr ULONG kValueBytes = 4;

// One 4-byte value in Hz with K = packets per ms x 1000. Values a device reports a little off
// the common rates are read as those rates.
ULONG ToHz(ULONG value, ULONG packetsPerMs);

// Mean of the 4-byte packets that arrived whole and successfully and lie within nominal
// +-1000 Hz; FALSE (and *mean untouched) when none counted.
BOOLEAN Average(const UCHAR* buffer, const USBD_ISO_PACKET_DESCRIPTOR* packets, ULONG packetCount, ULONG bufferLength,
                ULONG packetsPerMs, ULONG nominalRate, ULONG* mean);

// The measured rate from a mean: a mean exactly s = 500 / ms-per-URB Hz off the nominal rate
// counts twice as far off; any other mean stands as it is.
ULONG MeasuredRate(ULONG mean, ULONG nominalRate, ULONG msPerUrb);

}  // namespace Uac20Feedback
