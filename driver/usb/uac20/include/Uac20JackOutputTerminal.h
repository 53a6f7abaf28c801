// CUAC20JackOutputTerminal: a Class 2.0 speaker or headphone output whose endpoint kinds (SPK or
// HP, and S/PDIF) are fixed when it is made. Its kind is chosen by the driver alone: nothing is
// sent to the device when it changes.
#pragma once
#include "Uac20OutputTerminal.h"

class CUAC20JackOutputTerminal : public CUAC20OutputTerminal {
public:
    using CUAC20OutputTerminal::CUAC20OutputTerminal;

    using CUAC20OutputTerminal::Init;
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal, BOOLEAN spdif, BOOLEAN headphones);
    // One node per kind with the fixed engine information; the kind starts from the descriptor.
    NTSTATUS CreateControls(PUNKNOWN hal) override;

    // ITerminalNode: the kinds stand in the type list; S/PDIF has no jack.
    NTSTATUS SetType(ULONG type) override { return ChooseKind(type, &m_CurrentType); }
    NTSTATUS GetJackCount(PULONG count, ULONG typeIndex) override;
    NTSTATUS GetJacks(ULONG size, PVOID jacks, ULONG typeIndex) override;
};
