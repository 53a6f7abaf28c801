// CUAC20MixerUnit: a Class 2.0 mixer unit or extension unit, shown as one sum node over its
// input pins.
#pragma once
#include "Uac20Unit.h"

class CUAC20MixerUnit : public CUac20Unit {
public:
    CUAC20MixerUnit(PUNKNOWN outerUnknown, ULONG id) : CUac20Unit(outerUnknown, id), m_PinOffset(0) {}

    using CUsbUnitBase::Init;
    // Mixer unit (subtype 4): bNrInPins at byte 4, the sources from byte 5.
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal);
    // Extension unit (subtype 9): bNrInPins at byte 6, the sources from byte 7.
    NTSTATUS InitExtension(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal);
    NTSTATUS CreateControls(PUNKNOWN hal);

private:
    NTSTATUS Build(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal, UCHAR subtype, ULONG pinOffset);

    ULONG m_PinOffset;
};

// The source ids of a mixer, extension or selector descriptor: bNrInPins at `countOffset`, the
// ids right after it. STATUS_INVALID_PARAMETER when the list does not fit the descriptor.
NTSTATUS SetPinSources20(CUnitBase* unit, const CDescriptorView& descriptor, ULONG countOffset);
