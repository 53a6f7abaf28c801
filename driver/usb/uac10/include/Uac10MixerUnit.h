// CUAC10MixerUnit: a Class 1.0 mixer unit, shown as one sum node over its input pins.
#pragma once
#include "MixerUnitBase.h"

class CUAC10MixerUnit : public CMixerUnitBase {
public:
    CUAC10MixerUnit(PUNKNOWN outerUnknown, ULONG id) : CMixerUnitBase(outerUnknown, id, UacClass10) {}
};
