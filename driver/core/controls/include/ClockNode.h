// CClockNode: the list of clock sources an endpoint can run from (never a KS pin or node).
#pragma once
#include "InterfaceNode.h"

class CClockNode : public TInterfaceNode<IClockNode, IID_IClockNode> {
public:
    CClockNode(PUNKNOWN outerUnknown, ULONG id);
    ~CClockNode() override;

    NTSTATUS GetClockIds(PULONG count, PULONG ids) override;
    NTSTATUS GetClockCount(PULONG count) override;
    NTSTATUS SelectClock(ULONG clockId) override;
    NTSTATUS GetSelectedClock(PULONG clockId) override;
    NTSTATUS IsClockValid(PUCHAR valid) override;
    NTSTATUS SetClockList(ULONG count, const ULONG* ids) override;

protected:
    ULONG m_ClockCount;
    PULONG m_ClockIds;
    ULONG m_SelectedClock;
};
