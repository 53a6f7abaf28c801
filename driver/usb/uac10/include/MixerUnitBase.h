// What the mixer units of both class versions share (and the Class 2.0 extension unit, built
// the same way): one sum node over the unit's input pins.
#pragma once
#include "Uac10Unit.h"

class CMixerUnitBase : public CUac10Unit {
public:
    using CUsbUnitBase::Init;
    // A mixer unit descriptor (subtype 4): bNrInPins at byte 4, the sources from byte 5.
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal);
    NTSTATUS CreateControls(PUNKNOWN hal);

protected:
    CMixerUnitBase(PUNKNOWN outerUnknown, ULONG id, UacClassVersion version)
        : CUac10Unit(outerUnknown, id, version), m_PinCountOffset(0)
    {}

    // Checks and copies a descriptor of this subtype (bNrInPins at pinCountOffset), then creates
    // and chains the node.
    NTSTATUS Build(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal, UCHAR subtype, ULONG pinCountOffset);

private:
    ULONG m_PinCountOffset;
};
