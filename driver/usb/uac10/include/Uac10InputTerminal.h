// CUAC10InputTerminal: a Class 1.0 input terminal with its jack records and one input-terminal
// node.
#pragma once
#include "Uac10Unit.h"
#include "UnitControlInterfaces.h"

class CUAC10InputTerminal : public ITerminalNode, public CUac10Unit {
public:
    CUAC10InputTerminal(PUNKNOWN outerUnknown, ULONG id)
        : CUac10Unit(outerUnknown, id), m_JackCount(0), m_Jacks(nullptr)
    {}
    ~CUAC10InputTerminal() override;

    DECLARE_STD_UNKNOWN();

    using CUsbUnitBase::Init;
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal);
    // Refreshes the terminal's node from the device.
    NTSTATUS OnStatusInterrupt(ULONG selector, ULONG channel, PULONG nodeId) override;
    NTSTATUS CreateControls(PUNKNOWN hal);

    // ITerminalNode
    NTSTATUS GetType(PULONG type) override;
    NTSTATUS GetTypeCount(PULONG count) override;
    NTSTATUS GetTypes(PULONG types) override;
    NTSTATUS SetType(ULONG type) override;
    NTSTATUS GetJackCount(PULONG count, ULONG typeIndex) override;
    NTSTATUS GetJacks(ULONG size, PVOID jacks, ULONG typeIndex) override;
    NTSTATUS GetEngineInfo(EngineInfo*) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS SetEngineInfo(const EngineInfo*) override { return STATUS_NOT_IMPLEMENTED; }

protected:
    USHORT TerminalType() const { return View().U16At(4); }

    ULONG m_JackCount;
    JackRecord* m_Jacks;
};
