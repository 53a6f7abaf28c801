// CUAC20InputTerminal: a Class 2.0 input terminal with its jack records (behind the connector
// control), one input-terminal node and the clock entity that clocks it.
#pragma once
#include "Uac20Unit.h"
#include "UnitControlInterfaces.h"

// The endpoint-type code a Class 2.0 input terminal reports for its terminal type.
ULONG Uac20InputReportedCode(USHORT terminalType);

class CUAC20InputTerminal : public ITerminalNode, public ITerminalClock, public CUac20Unit {
public:
    CUAC20InputTerminal(PUNKNOWN outerUnknown, ULONG id)
        : CUac20Unit(outerUnknown, id), m_JackCount(0), m_Jacks(nullptr)
    {}
    ~CUAC20InputTerminal() override;

    DECLARE_STD_UNKNOWN();

    using CUsbUnitBase::Init;
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal);
    // The connector control (selector 2, channel 0) refreshes the terminal's node.
    NTSTATUS OnStatusInterrupt(ULONG selector, ULONG channel, PULONG nodeId) override;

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

private:
    NTSTATUS Build();
    USHORT TerminalType() const { return View().U16At(4); }
    BOOLEAN HasConnector() const { return (View().U16At(kInputTerminalControlsOffset) & kConnectorReadableBit) != 0; }

    ULONG m_JackCount;
    JackRecord* m_Jacks;
};
