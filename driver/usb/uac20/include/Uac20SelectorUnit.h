// CUAC20SelectorUnit: a Class 2.0 selector unit, shown as one selector node whose input the
// device keeps.
#pragma once
#include "SelectorUnitBase.h"
#include "Uac20Unit.h"

class CUAC20SelectorUnit : public CSelectorUnitBase {
public:
    CUAC20SelectorUnit(PUNKNOWN outerUnknown, ULONG id) : CSelectorUnitBase(outerUnknown, id, UacClass20) {}
};
