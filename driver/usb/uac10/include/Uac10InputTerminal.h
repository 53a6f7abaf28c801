// CUAC10InputTerminal: a Class 1.0 input terminal with its jack records (vendor requests) and
// one input-terminal node.
#pragma once
#include "UacTerminal.h"

class CUAC10InputTerminal : public TUacInputTerminal<CUac10Unit> {
public:
    CUAC10InputTerminal(PUNKNOWN outerUnknown, ULONG id)
        : TUacInputTerminal(outerUnknown, id, kInputTerminalLength, kUac10UnitTag)
    {}

    // Refreshes the terminal's node from the device.
    NTSTATUS OnStatusInterrupt(ULONG selector, ULONG channel, PULONG nodeId) override;
    NTSTATUS GetJacks(ULONG size, PVOID jacks, ULONG typeIndex) override;

protected:
    // The chip families' terminals, which read no jack descriptions, allocate with their own tag.
    CUAC10InputTerminal(PUNKNOWN outerUnknown, ULONG id, ULONG nodeTag)
        : TUacInputTerminal(outerUnknown, id, kInputTerminalLength, nodeTag)
    {}

    ULONG ReportedCode() const override { return Uac10InputReportedCode(TerminalType()); }
    // A device without jack descriptions, or with a broken answer, leaves the terminal without
    // jacks; only a lack of memory fails.
    NTSTATUS ReadJackDescriptions() override;
};
