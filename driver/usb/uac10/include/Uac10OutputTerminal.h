// CUAC10OutputTerminal: a Class 1.0 output terminal. A device may let the terminal take one of
// several terminal types (vendor requests); the terminal then has one output-terminal node per
// type and an endpoint-type node, and keeps the chosen type in the setting "UACUnit" + id.
#pragma once
#include "Uac10Unit.h"
#include "UnitControlInterfaces.h"

class CUAC10OutputTerminal : public ITerminalNode, public CUac10Unit {
public:
    CUAC10OutputTerminal(PUNKNOWN outerUnknown, ULONG id);
    ~CUAC10OutputTerminal() override;

    DECLARE_STD_UNKNOWN();

    using CUsbUnitBase::Init;
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal);
    // Follows a terminal-type change made on the device.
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

private:
    NTSTATUS ProbeTypes();
    NTSTATUS ReadCurrentType(PUSHORT type);
    VOID SelectOnDevice(USHORT type);

protected:
    ULONG m_CurrentType;
    ULONG m_TypeCount;
    ULONG m_Codes[kMaxTerminalTypes];
    USHORT m_Types[kMaxTerminalTypes];
    ULONG m_JackCounts[kMaxTerminalTypes];
    JackRecord* m_Jacks[kMaxTerminalTypes];
};
