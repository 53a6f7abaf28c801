/*
 * Keeps a clock node's list of clock ids in its own pool copy, plus the selected clock id.
 * SetClockList fills the list, and GetClockCount and GetClockIds read it back.
 */
#include "ClockNode.h"

#include "AnswerValue.h"

CClockNode::CClockNode(PUNKNOWN outerUnknown, ULONG id)
    : TInterfaceNode(outerUnknown, id, UnitKindClock), m_ClockCount(0), m_ClockIds(nullptr), m_SelectedClock(0)
{}

CClockNode::~CClockNode() { FreePool(m_ClockIds); }

NTSTATUS CClockNode::GetClockIds(PULONG count, PULONG ids)
{
    // The caller's room must hold the whole list: with two ids stored, *count of 1 fails and 2
    // succeeds; on success *count becomes the stored count.
    if (!count || !ids || *count < m_ClockCount) {
        return STATUS_INVALID_PARAMETER;
    }
    *count = m_ClockCount;
    for (ULONG i = 0; i < m_ClockCount; ++i) {
        ids[i] = m_ClockIds[i];
    }
    return STATUS_SUCCESS;
}

NTSTATUS CClockNode::GetClockCount(PULONG count) { return AnswerValue(count, m_ClockCount); }

NTSTATUS CClockNode::SelectClock(ULONG clockId)
{
    m_SelectedClock = clockId;
    return STATUS_SUCCESS;
}

NTSTATUS CClockNode::GetSelectedClock(PULONG clockId) { return AnswerValue(clockId, m_SelectedClock); }

// The node knows of no invalid clock; the bound node asks the device.
NTSTATUS CClockNode::IsClockValid(PUCHAR valid) { return AnswerValue(valid, UCHAR{1}); }

NTSTATUS CClockNode::SetClockList(ULONG count, const ULONG* ids)
{
    if (count > kMaxClockIds || !ids) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // A zero count still allocates one element, so the pool request is never empty.
    auto* copy = static_cast<PULONG>(
        AllocateZeroedPool(NonPagedPoolNx, SIZE_T{count ? count : 1} * sizeof(ULONG), PoolTag("cloc")));
    if (!copy) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    SetSourceIds(0, nullptr);
    RtlCopyMemory(copy, ids, SIZE_T{count} * sizeof(ULONG));
    FreePool(m_ClockIds);
    m_ClockIds = copy;
    m_ClockCount = count;
    return STATUS_SUCCESS;
}
