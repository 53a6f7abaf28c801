// C417RJackOutputTerminal: a speaker or headphone output terminal of the 417R chips. It has one
// endpoint kind taken from its descriptor and one fixed green jack, and carries the family's
// effect unit behind its output-terminal node.
#pragma once
#include "Uac10OutputTerminal.h"

class C417RJackOutputTerminal : public CUAC10OutputTerminal {
public:
    static constexpr ULONG kMaxKinds = 4;

    C417RJackOutputTerminal(PUNKNOWN outerUnknown, ULONG id)
        : CUAC10OutputTerminal(outerUnknown, id), m_CurrentKind(0), m_KindCount(0), m_Kinds{}
    {}

    // headphones: the descriptor's type is 0x0302.
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal, BOOLEAN headphones);
    NTSTATUS CreateControls(PUNKNOWN hal);

    // ITerminalNode
    NTSTATUS GetType(PULONG type) override;
    NTSTATUS GetTypeCount(PULONG count) override;
    NTSTATUS GetTypes(PULONG types) override;
    NTSTATUS SetType(ULONG type) override;
    NTSTATUS GetJackCount(PULONG count, ULONG typeIndex) override;
    NTSTATUS GetJacks(ULONG size, PVOID jacks, ULONG typeIndex) override;

private:
    ULONG m_CurrentKind;
    ULONG m_KindCount;
    ULONG m_Kinds[kMaxKinds];
};
