// CUAC20OutputTerminal: a Class 2.0 output terminal. A device may let it take one of several
// terminal types (the terminal-type control); it then has one output-terminal node per type and
// an endpoint-type node, and keeps the chosen type in the setting "UACUnit" + id.
#pragma once
#include "Uac20Unit.h"
#include "UnitControlInterfaces.h"

class CUAC20OutputTerminal : public ITerminalNode, public ITerminalClock, public CUac20Unit {
public:
    CUAC20OutputTerminal(PUNKNOWN outerUnknown, ULONG id);
    ~CUAC20OutputTerminal() override;

    DECLARE_STD_UNKNOWN();

    using CUsbUnitBase::Init;
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal);
    // Connector (2) and terminal-type (8) changes made on the device.
    NTSTATUS OnStatusInterrupt(ULONG selector, ULONG channel, PULONG nodeId) override;
    virtual NTSTATUS CreateControls(PUNKNOWN hal);

    // ITerminalNode
    NTSTATUS GetType(PULONG type) override;
    NTSTATUS GetTypeCount(PULONG count) override;
    NTSTATUS GetTypes(PULONG types) override;
    NTSTATUS SetType(ULONG type) override;
    NTSTATUS GetJackCount(PULONG count, ULONG typeIndex) override;
    NTSTATUS GetJacks(ULONG size, PVOID jacks, ULONG typeIndex) override;
    NTSTATUS GetEngineInfo(EngineInfo*) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS SetEngineInfo(const EngineInfo*) override { return STATUS_NOT_IMPLEMENTED; }

    // ITerminalClock
    NTSTATUS GetClockSourceId(PULONG id) override;

protected:
    USHORT TerminalType() const { return View().U16At(4); }
    BOOLEAN HasConnector() const { return (View().U16At(kOutputTerminalControlsOffset) & kConnectorReadableBit) != 0; }
    NTSTATUS SetCommonFields();
    VOID RefreshTypeNodes();

    ULONG m_CurrentType;

private:
    NTSTATUS ProbeTypes();
    NTSTATUS ReadCurrentType(PUSHORT type);
    VOID SelectOnDevice(USHORT type);

    ULONG m_TypeCount;
    ULONG m_Codes[kMaxTerminalTypes];
    USHORT m_Types[kMaxTerminalTypes];
    ULONG m_JackCounts[kMaxTerminalTypes];
    JackRecord* m_Jacks[kMaxTerminalTypes];
};
