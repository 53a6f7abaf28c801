// CUAC20MixerUnit: a Class 2.0 mixer unit or extension unit, shown as one sum node over its
// input pins.
#pragma once
#include "MixerUnitBase.h"
#include "Uac20Unit.h"

class CUAC20MixerUnit : public CMixerUnitBase {
public:
    CUAC20MixerUnit(PUNKNOWN outerUnknown, ULONG id) : CMixerUnitBase(outerUnknown, id, UacClass20) {}

    // Extension unit (subtype 9): bNrInPins at byte 6, the sources from byte 7.
    NTSTATUS InitExtension(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal);
};
