// What the mixer units of both class versions share (and the Class 2.0 extension unit, built
// the same way): one sum node over the unit's input pins.
#pragma once
#include "Uac10Unit.h"

class CMixerUnitBase : public CUac10Unit {
public:
    using CUsbUnitBase::Init;
    NTSTATUS CreateControls(PUNKNOWN hal);

protected:
    CMixerUnitBase(PUNKNOWN outerUnknown, ULONG id, const UacUnitLayout& layout)
        : CUac10Unit(outerUnknown, id, layout), m_PinCountOffset(0)
    {}

    // Checks and copies a descriptor of this subtype (at least minimumLength bytes, bNrInPins at
    // pinCountOffset), then creates and chains the node.
    NTSTATUS Build(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal, UCHAR subtype, ULONG minimumLength,
                   ULONG pinCountOffset);

private:
    ULONG m_PinCountOffset;
};
