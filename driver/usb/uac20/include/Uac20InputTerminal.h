// CUAC20InputTerminal: a Class 2.0 input terminal with its jack records (behind the connector
// control), one input-terminal node and the clock entity that clocks it.
#pragma once
#include "Uac20Unit.h"
#include "UacTerminal.h"

// The endpoint-type code a Class 2.0 input terminal reports for its terminal type.
ULONG Uac20InputReportedCode(USHORT terminalType);

// The clock entity of a Class 2.0 terminal: the descriptor byte at clockOffset, for a descriptor
// of the given subtype.
NTSTATUS TerminalClockSourceId(const CDescriptorView& view, UCHAR subtype, ULONG clockOffset, PULONG id);

class CUAC20InputTerminal : public TUacInputTerminal<CUac20Unit>, public ITerminalClock {
public:
    CUAC20InputTerminal(PUNKNOWN outerUnknown, ULONG id)
        : TUacInputTerminal(outerUnknown, id, kInputTerminal20Length, kUac20UnitTag)
    {}

    DECLARE_STD_UNKNOWN();

    // The connector control (selector 2, channel 0) refreshes the terminal's node.
    NTSTATUS OnStatusInterrupt(ULONG selector, ULONG channel, PULONG nodeId) override;
    NTSTATUS GetJacks(ULONG size, PVOID jacks, ULONG typeIndex) override;

    // ITerminalClock
    NTSTATUS GetClockSourceId(PULONG id) override
    {
        return TerminalClockSourceId(View(), AcInputTerminal, kInputTerminalClockOffset, id);
    }

protected:
    ULONG ReportedCode() const override { return Uac20InputReportedCode(TerminalType()); }
    // Behind the connector control only; a device that refuses them fails the build.
    NTSTATUS ReadJackDescriptions() override;

private:
    BOOLEAN HasConnector() const { return (View().U16At(kInputTerminalControlsOffset) & kConnectorReadableBit) != 0; }
};
