// C417RJackOutputTerminal: a speaker or headphone output terminal of the 417R chips. It has one
// endpoint kind taken from its descriptor and one fixed green jack, and carries the family's
// effect unit behind its output-terminal node. Its current kind is its own: the Class 1.0
// status-interrupt rule it inherits moves only the Class 1.0 terminal's current type.
#pragma once
#include "Uac10OutputTerminal.h"

class C417RJackOutputTerminal : public CUAC10OutputTerminal {
public:
    C417RJackOutputTerminal(PUNKNOWN outerUnknown, ULONG id);

    // headphones: the descriptor's type is 0x0302.
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal, BOOLEAN headphones);
    NTSTATUS CreateControls(PUNKNOWN hal) override;

    // ITerminalNode: the kinds stand in the type list.
    NTSTATUS GetType(PULONG type) override;
    NTSTATUS SetType(ULONG type) override;
    NTSTATUS GetJackCount(PULONG count, ULONG typeIndex) override;
    NTSTATUS GetJacks(ULONG size, PVOID jacks, ULONG typeIndex) override;

private:
    // The kind operations fail as the device object's HAL interface fails.
    NTSTATUS QueryAdapter();

    ULONG m_CurrentKind;
};
