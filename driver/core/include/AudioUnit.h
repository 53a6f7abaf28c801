// IAudioUnit: every topology unit, terminal and control node of the device.
#pragma once
#include <wdm.h>

// {6B1D2F40-3C5E-4A71-9E08-2D4C6F1A0B31}
DEFINE_GUID(IID_IAudioUnit, 0x6b1d2f40, 0x3c5e, 0x4a71, 0x9e, 0x08, 0x2d, 0x4c, 0x6f, 0x1a, 0x0b, 0x31);

// Node kind codes reported by GetKind.
enum AudioUnitKind : ULONG {
    // Kinds 0 to 13 are the shared ones; ControlInterfaces.h continues the numbering from 18 for
    // vendor nodes, so 14 to 17 belong to neither list.
    UnitKindInputTerminal = 0,
    UnitKindOutputTerminal = 1,
    UnitKindMute = 2,
    UnitKindVolume = 3,
    UnitKindSelector = 4,
    UnitKindSum = 5,
    UnitKindAgc = 6,
    UnitKindLoudness = 7,
    UnitKindVendorLevel = 8,
    UnitKindBass = 9,
    UnitKindMid = 10,
    UnitKindTreble = 11,
    UnitKindClock = 12,
    UnitKindEndpointType = 13,
};

// Every unit takes the same index-and-context pair in ApplyValues, StoreValues, OnStart and
// OnStop, and its source ids are the ids other units report through GetId.
struct IAudioUnit : public IUnknown {
    virtual ULONG GetId() = 0;
    virtual ULONG GetKind() = 0;
    virtual ULONG GetSourceCount() = 0;
    virtual NTSTATUS GetSourceIds(PULONG count, PULONG ids) = 0;
    virtual NTSTATUS ApplyValues(ULONG unitIndex, PVOID context) = 0;
    virtual NTSTATUS StoreValues(ULONG unitIndex, PVOID context) = 0;
    virtual NTSTATUS OnStart(ULONG unitIndex, PVOID context) = 0;
    virtual NTSTATUS OnStop(ULONG unitIndex, PVOID context) = 0;
    virtual NTSTATUS SetSourceIds(ULONG count, const ULONG* ids) = 0;
};
typedef IAudioUnit* PAUDIOUNIT;
