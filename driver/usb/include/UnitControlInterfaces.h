// Interfaces between the USB descriptor units and the topology nodes bound to them: the
// feature unit's control interfaces that the unit-bound controls call.
#pragma once
#include <usbdi.h>

#include "ControlInterfaces.h"
#include "AudioHal.h"
#include "InterfaceRef.h"

// {C41D7A62-3E85-4F09-B2A6-71D8E9F0A314}
DEFINE_GUID(IID_IUnitSwitchControl, 0xc41d7a62, 0x3e85, 0x4f09, 0xb2, 0xa6, 0x71, 0xd8, 0xe9, 0xf0, 0xa3, 0x14);
// Switch controls of a feature unit; channel indexes count from 0 as the control nodes do.
struct IUnitSwitchControl : public IUnknown {
    virtual NTSTATUS GetCur(ULONG selector, ULONG channel, PUCHAR value) = 0;
    virtual NTSTATUS SetCur(ULONG selector, ULONG channel, UCHAR value) = 0;
    virtual NTSTATUS GetChannelCount(ULONG selector, PULONG count) = 0;
    // hal: the hardware-abstraction object the unit adds its controls to.
    virtual NTSTATUS CreateControls(PUNKNOWN hal) = 0;
};

// {D52E8B73-4F96-4A1A-83B7-82E9FA01B425}
DEFINE_GUID(IID_IUnitLevelControl, 0xd52e8b73, 0x4f96, 0x4a1a, 0x83, 0xb7, 0x82, 0xe9, 0xfa, 0x01, 0xb4, 0x25);
// Level controls of a feature unit in 16.16 dB; GetRange answers maximum, minimum, resolution.
struct IUnitLevelControl : public IUnknown {
    virtual NTSTATUS GetCur(ULONG selector, ULONG channel, PLONG value) = 0;
    virtual NTSTATUS SetCur(ULONG selector, ULONG channel, LONG value) = 0;
    virtual NTSTATUS GetRange(ULONG selector, PLONG maximum, PLONG minimum, PLONG resolution) = 0;
    virtual NTSTATUS GetChannelCount(ULONG selector, PULONG count) = 0;
};
