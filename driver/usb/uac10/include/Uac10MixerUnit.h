// CUAC10MixerUnit: a Class 1.0 mixer unit, shown as one sum node over its input pins.
#pragma once
#include "Uac10Unit.h"

class CUAC10MixerUnit : public CUac10Unit {
public:
    CUAC10MixerUnit(PUNKNOWN outerUnknown, ULONG id) : CUac10Unit(outerUnknown, id) {}

    using CUsbUnitBase::Init;
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal);
    NTSTATUS CreateControls(PUNKNOWN hal);
};

// The source ids baSourceID[0 .. bNrInPins - 1] of a mixer or selector descriptor, which both
// start with bUnitID, bNrInPins and the source list; STATUS_INVALID_PARAMETER when the list does
// not fit the descriptor.
NTSTATUS SetPinSources(CUnitBase* unit, const CDescriptorView& descriptor);
