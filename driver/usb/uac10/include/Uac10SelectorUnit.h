// CUAC10SelectorUnit: a Class 1.0 selector unit, shown as one selector node whose input the
// device keeps.
#pragma once
#include "SelectorUnitBase.h"

class CUAC10SelectorUnit : public CSelectorUnitBase {
public:
    CUAC10SelectorUnit(PUNKNOWN outerUnknown, ULONG id) : CSelectorUnitBase(outerUnknown, id, UacClass10) {}
};
