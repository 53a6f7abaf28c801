// IAudioHal: the second interface of the hardware-abstraction variants, through which the
// unit-bound nodes and the device object reach the variant that built them.
#pragma once
#include <usbdi.h>

#include "HalInterfaces.h"

// {0A9F3B6D-52E7-4C1A-B894-E6C2D07F1A35}
DEFINE_GUID(IID_IAudioHal, 0x0a9f3b6d, 0x52e7, 0x4c1a, 0xb8, 0x94, 0xe6, 0xc2, 0xd0, 0x7f, 0x1a, 0x35);

// The second interface of the Class 1.0, Class 2.0 and RAVX hardware-abstraction objects.
struct IAudioHal : public IUnknown {
    // Re-creates the WaveRT subdevices whose endpoint type changed behind this unit.
    virtual NTSTATUS RefreshEndpoints(ULONG unitId) = 0;
    // The adapter's control-change bus, without a reference; null out: STATUS_UNSUCCESSFUL.
    virtual NTSTATUS GetCallbackObject(PCALLBACK_OBJECT* callback) = 0;
    virtual NTSTATUS BuildTopology(PUSB_INTERFACE_DESCRIPTOR controlInterface, ULONG length) = 0;
    virtual NTSTATUS BuildStreams(PUSB_CONFIGURATION_DESCRIPTOR configuration,
                                  PUSB_INTERFACE_DESCRIPTOR firstStreamingInterface, ULONG length) = 0;
    virtual NTSTATUS CollectStreamUnits(PSTREAMENGINE stream, ULONG startNodeId) = 0;
    virtual NTSTATUS InitCodecRegisters() = 0;
};
typedef IAudioHal* PAUDIOHAL;
