// CUAC10OutputTerminal: a Class 1.0 output terminal. A device may let the terminal take one of
// several terminal types (vendor requests); the terminal then has one output-terminal node per
// type and an endpoint-type node, and keeps the chosen type in the setting "UACUnit" + id.
#pragma once
#include "UacTerminal.h"

class CUAC10OutputTerminal : public TUacOutputTerminal<CUac10Unit> {
public:
    CUAC10OutputTerminal(PUNKNOWN outerUnknown, ULONG id) : CUAC10OutputTerminal(outerUnknown, id, kUac10UnitTag) {}

    // Follows a terminal-type change made on the device.
    NTSTATUS OnStatusInterrupt(ULONG selector, ULONG channel, PULONG nodeId) override;

protected:
    // The chip families' terminals allocate their nodes with their own tag.
    CUAC10OutputTerminal(PUNKNOWN outerUnknown, ULONG id, ULONG nodeTag);

    // A device without jack descriptions leaves the type without jacks.
    NTSTATUS ReadJackDescriptions(JackRecord** records, PULONG count) override { return ReadJacks(records, count); }
    NTSTATUS ReportCurrentJacks(JackRecord* records, ULONG count, ULONG size, PVOID out) override
    {
        return ReportJacks(records, count, size, out);
    }
};
