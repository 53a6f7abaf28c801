// CUAC20OutputTerminal: a Class 2.0 output terminal. A device may let it take one of several
// terminal types (the terminal-type control); it then has one output-terminal node per type and
// an endpoint-type node, and keeps the chosen type in the setting "UACUnit" + id.
#pragma once
#include "Uac20InputTerminal.h"

class CUAC20OutputTerminal : public TUacOutputTerminal<CUac20Unit>, public ITerminalClock {
public:
    CUAC20OutputTerminal(PUNKNOWN outerUnknown, ULONG id);

    DECLARE_STD_UNKNOWN();

    // Connector (2) and terminal-type (8) changes made on the device.
    NTSTATUS OnStatusInterrupt(ULONG selector, ULONG channel, PULONG nodeId) override;

    // ITerminalClock
    NTSTATUS GetClockSourceId(PULONG id) override
    {
        return TerminalClockSourceId(View(), AcOutputTerminal, kOutputTerminalClockOffset, id);
    }

protected:
    BOOLEAN HasConnector() const override
    {
        return (View().U16At(kOutputTerminalControlsOffset) & kConnectorReadableBit) != 0;
    }
    // A device that refuses them fails the build: the connector bit says they exist.
    NTSTATUS ReadJackDescriptions(JackRecord** records, PULONG count) override { return ReadJacks20(records, count); }
    NTSTATUS ReportCurrentJacks(JackRecord* records, ULONG count, ULONG size, PVOID out) override
    {
        return ReportJacks20(records, count, size, out);
    }
};
