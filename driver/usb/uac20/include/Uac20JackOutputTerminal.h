// CUAC20JackOutputTerminal: a Class 2.0 speaker or headphone output whose endpoint kinds (SPK or
// HP, and S/PDIF) are fixed when it is made. Its kind is chosen by the driver alone: nothing is
// sent to the device when it changes.
#pragma once
#include "Uac20OutputTerminal.h"

class CUAC20JackOutputTerminal : public CUAC20OutputTerminal {
public:
    CUAC20JackOutputTerminal(PUNKNOWN outerUnknown, ULONG id)
        : CUAC20OutputTerminal(outerUnknown, id), m_KindCount(0), m_Kinds{}
    {}

    using CUAC20OutputTerminal::Init;
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal, BOOLEAN spdif, BOOLEAN headphones);
    NTSTATUS OnStatusInterrupt(ULONG selector, ULONG channel, PULONG nodeId) override
    {
        return CUAC20OutputTerminal::OnStatusInterrupt(selector, channel, nodeId);
    }
    NTSTATUS CreateControls(PUNKNOWN hal) override;

    // ITerminalNode
    NTSTATUS GetType(PULONG type) override;
    NTSTATUS GetTypeCount(PULONG count) override;
    NTSTATUS GetTypes(PULONG types) override;
    NTSTATUS SetType(ULONG type) override;
    NTSTATUS GetJackCount(PULONG count, ULONG typeIndex) override;
    NTSTATUS GetJacks(ULONG size, PVOID jacks, ULONG typeIndex) override;

private:
    static constexpr ULONG kMaxKinds = 2;
    ULONG m_KindCount;
    ULONG m_Kinds[kMaxKinds];
};
