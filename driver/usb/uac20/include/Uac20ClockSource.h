// CUAC20ClockSource: a Class 2.0 clock source entity. Its clock ids are the discrete sampling
// frequencies its RANGE answer lists; one clock node (kind 12) carries them to the topology.
#pragma once
#include "ControlInterfaces.h"
#include "Uac20Unit.h"

class CUAC20ClockSource : public IClockNode, public CUac20Unit {
public:
    CUAC20ClockSource(PUNKNOWN outerUnknown, ULONG id) : CUac20Unit(outerUnknown, id) {}

    DECLARE_STD_UNKNOWN();

    using CUsbUnitBase::Init;
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal);
    NTSTATUS CreateControls(PUNKNOWN hal);

    // IClockNode: the clock ids are rates in Hz.
    NTSTATUS GetClockIds(PULONG count, PULONG ids) override;
    NTSTATUS GetClockCount(PULONG count) override;
    NTSTATUS SelectClock(ULONG rate) override;
    NTSTATUS GetSelectedClock(PULONG rate) override;
    NTSTATUS IsClockValid(PUCHAR valid) override;
    NTSTATUS SetClockList(ULONG, const ULONG*) override { return STATUS_NOT_IMPLEMENTED; }
};
