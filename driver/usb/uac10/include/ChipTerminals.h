// Terminals of the MOLK and TIRP chips: Class 1.0 terminals without jack records or vendor
// terminal-type selection. Each holds the one endpoint type its descriptor names.
#pragma once
#include "Uac10InputTerminal.h"
#include "Uac10OutputTerminal.h"

class CChipInputTerminal : public CUAC10InputTerminal {
public:
    CChipInputTerminal(PUNKNOWN outerUnknown, ULONG id, ULONG poolTag)
        : CUAC10InputTerminal(outerUnknown, id), m_PoolTag(poolTag)
    {}

    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal);
    NTSTATUS CreateControls(PUNKNOWN hal);

private:
    ULONG m_PoolTag;
};

class CChipOutputTerminal : public CUAC10OutputTerminal {
public:
    CChipOutputTerminal(PUNKNOWN outerUnknown, ULONG id, ULONG poolTag)
        : CUAC10OutputTerminal(outerUnknown, id), m_PoolTag(poolTag)
    {}

    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal);
    NTSTATUS CreateControls(PUNKNOWN hal);
    NTSTATUS GetJackCount(PULONG count, ULONG typeIndex) override;
    NTSTATUS GetJacks(ULONG size, PVOID jacks, ULONG typeIndex) override;

private:
    ULONG m_PoolTag;
};
