// CUAC20SelectorUnit: a Class 2.0 selector unit, shown as one selector node whose input the
// device keeps.
#pragma once
#include "Uac20Unit.h"
#include "UnitControlInterfaces.h"

class CUAC20SelectorUnit : public ISelectorNode, public CUac20Unit {
public:
    CUAC20SelectorUnit(PUNKNOWN outerUnknown, ULONG id) : CUac20Unit(outerUnknown, id) {}

    DECLARE_STD_UNKNOWN();

    using CUsbUnitBase::Init;
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal);
    NTSTATUS CreateControls(PUNKNOWN hal);

    // ISelectorNode: input pins count from 1.
    NTSTATUS GetSelected(PULONG input) override;
    NTSTATUS SetSelected(ULONG input) override;
    NTSTATUS GetInputCount(PULONG count) override;
    NTSTATUS AddInput(ISelectorInputListener*) override { return STATUS_NOT_IMPLEMENTED; }
};
