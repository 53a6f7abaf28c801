// What the selector units of both class versions share: one selector node whose input the
// device keeps, read and written with the layout's current-value request.
#pragma once
#include "Uac10Unit.h"
#include "UnitControlInterfaces.h"

class CSelectorUnitBase : public ISelectorNode, public CUac10Unit {
public:
    DECLARE_STD_UNKNOWN();

    using CUsbUnitBase::Init;
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal);
    NTSTATUS CreateControls(PUNKNOWN hal);

    // ISelectorNode: input pins count from 1.
    NTSTATUS GetSelected(PULONG input) override;
    NTSTATUS SetSelected(ULONG input) override;
    // bNrInPins of the descriptor.
    NTSTATUS GetInputCount(PULONG count) override;
    NTSTATUS AddInput(ISelectorInputListener*) override { return STATUS_NOT_IMPLEMENTED; }

protected:
    CSelectorUnitBase(PUNKNOWN outerUnknown, ULONG id, UacClassVersion version) : CUac10Unit(outerUnknown, id, version)
    {}
};
