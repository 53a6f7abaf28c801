// Terminals of the MOLK and TIRP chips (and the RAVX input terminal): Class 1.0 terminals without
// jack records or vendor terminal-type selection. Each holds the one endpoint type its
// descriptor names, and allocates its nodes with the family's pool tag.
#pragma once
#include "Uac10InputTerminal.h"
#include "Uac10OutputTerminal.h"

class CChipInputTerminal : public CUAC10InputTerminal {
public:
    CChipInputTerminal(PUNKNOWN outerUnknown, ULONG id, ULONG poolTag) : CUAC10InputTerminal(outerUnknown, id, poolTag)
    {}

protected:
    NTSTATUS ReadJackDescriptions() override { return STATUS_SUCCESS; }
};

class CChipOutputTerminal : public CUAC10OutputTerminal {
public:
    CChipOutputTerminal(PUNKNOWN outerUnknown, ULONG id, ULONG poolTag)
        : CUAC10OutputTerminal(outerUnknown, id, poolTag)
    {}

    NTSTATUS CreateControls(PUNKNOWN hal) override;
    NTSTATUS GetJackCount(PULONG count, ULONG typeIndex) override;
    NTSTATUS GetJacks(ULONG size, PVOID jacks, ULONG typeIndex) override;
};
