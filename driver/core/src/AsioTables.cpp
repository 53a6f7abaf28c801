// Static tables of the ASIO interface.
#include "AsioRules.h"

const ULONG kAsioLatencyMs[kAsioLatencyCount] = {4, 6, 8, 10, 20, 30, 40, 50};

const ULONG kAsioSampleTypeOrder[kAsioMaxSampleTypes] = {AsioInt16LSB, AsioInt24LSB, AsioInt32LSB16, AsioInt32LSB24,
                                                         AsioInt32LSB};

namespace {

struct UsbId {
    USHORT vendor;
    USHORT product;
};

// Devices whose firmware switches its ASIO path with vendor request 0x07.
const UsbId kStreamingSwitchDevices[] = {
    {0x5E37, 0x5683}, {0x5E37, 0x56A2}, {0x5E37, 0x5631}, {0x6B9D, 0x5F32}, {0x6B9D, 0x5F33},
};

}  // namespace

BOOLEAN AsioNeedsStreamingSwitch(USHORT vendorId, USHORT productId)
{
    for (const UsbId& id : kStreamingSwitchDevices) {
        if (id.vendor == vendorId && id.product == productId) {
            return TRUE;
        }
    }
    return FALSE;
}
