/*
 * Terminal nodes that keep a list of endpoint types with a current one, plus a pool copy of jack
 * records. SetTypesAndJacks replaces the type list, makes its first entry current and then
 * replaces the jacks. Input terminals use it as their Init, and output terminals also set one
 * source id. The jack pointer and count change only under m_JackMutex, which the jack readers also
 * hold.
 */
#include "TerminalNode.h"

#include "AnswerValue.h"
#include "LockGuards.h"

#include "TerminalTypes.h"

CTerminalNode::CTerminalNode(PUNKNOWN outerUnknown, ULONG id, ULONG kind)
    : TInterfaceNode(outerUnknown, id, kind),
      m_TypeCount(0),
      m_Types(nullptr),
      m_CurrentType(0),
      m_JackCount(0),
      m_EngineInfo{},
      m_Jacks(nullptr)
{}

CTerminalNode::~CTerminalNode()
{
    FreePool(m_Types);
    FreePool(m_Jacks);
}

NTSTATUS CTerminalNode::GetType(PULONG type) { return AnswerValue(type, m_CurrentType); }

NTSTATUS CTerminalNode::GetTypeCount(PULONG count) { return AnswerValue(count, m_TypeCount); }

NTSTATUS CTerminalNode::GetTypes(PULONG types) { return ReadTerminalTypes(m_Types, m_TypeCount, types); }

NTSTATUS CTerminalNode::SetType(ULONG type)
{
    if (!HasTerminalType(m_Types, m_TypeCount, type)) {
        return STATUS_INVALID_PARAMETER;
    }
    m_CurrentType = type;
    return STATUS_SUCCESS;
}

NTSTATUS CTerminalNode::GetJackCount(PULONG count, ULONG)
{
    CMutexGuard guard(m_JackMutex);
    return AnswerValue(count, m_JackCount);
}

NTSTATUS CTerminalNode::GetJacks(ULONG size, PVOID jacks, ULONG)
{
    CMutexGuard guard(m_JackMutex);
    // With no jacks stored the query fails rather than copying nothing.
    if (!jacks || size == 0 || !m_Jacks || m_JackCount == 0) {
        return STATUS_INVALID_PARAMETER;
    }
    SIZE_T stored = SIZE_T{m_JackCount} * sizeof(JackRecord);
    // Copies whichever is smaller, the caller's size or the stored records: a size of one record
    // with two stored copies only the first.
    RtlCopyMemory(jacks, m_Jacks, size < stored ? size : stored);
    return STATUS_SUCCESS;
}

NTSTATUS CTerminalNode::GetEngineInfo(EngineInfo* info) { return AnswerValue(info, m_EngineInfo); }

NTSTATUS CTerminalNode::SetEngineInfo(const EngineInfo* info)
{
    if (!info) {
        return STATUS_INVALID_PARAMETER;
    }
    m_EngineInfo = *info;
    return STATUS_SUCCESS;
}

NTSTATUS CTerminalNode::ReplaceJacks(ULONG jackCount, const JackRecord* jacks)
{
    // A zero count, a null array and a failed allocation all leave the node with no jacks; only
    // success installs a new list.
    if (jackCount == 0) {
        SwapJacks(nullptr, 0);
        return STATUS_SUCCESS;
    }
    if (!jacks) {
        SwapJacks(nullptr, 0);
        return STATUS_INVALID_PARAMETER;
    }
    auto* copy = static_cast<JackRecord*>(
        AllocateZeroedPool(NonPagedPoolNx, SIZE_T{jackCount} * sizeof(JackRecord), kTerminalTag));
    if (!copy) {
        SwapJacks(nullptr, 0);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    RtlCopyMemory(copy, jacks, SIZE_T{jackCount} * sizeof(JackRecord));
    SwapJacks(copy, jackCount);
    return STATUS_SUCCESS;
}

VOID CTerminalNode::SwapJacks(JackRecord* jacks, ULONG jackCount)
{
    // Readers hold the same mutex, so none can still be copying from the old block when it is
    // freed.
    JackRecord* old = nullptr;
    {
        CMutexGuard guard(m_JackMutex);
        old = m_Jacks;
        m_Jacks = jacks;
        m_JackCount = jackCount;
    }
    FreePool(old);
}

NTSTATUS CTerminalNode::SetTypesAndJacks(ULONG typeCount, const ULONG* types, ULONG jackCount, const JackRecord* jacks)
{
    PULONG copy = nullptr;
    NTSTATUS status = CopyTerminalTypes(typeCount, types, &copy);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    FreePool(m_Types);
    m_Types = copy;
    m_TypeCount = typeCount;
    // CopyTerminalTypes refuses empty lists, so copy[0] exists; a failed jack copy after this
    // still leaves the new types in place.
    m_CurrentType = copy[0];
    return ReplaceJacks(jackCount, jacks);
}

NTSTATUS CInputTerminalNode::Init(ULONG typeCount, const ULONG* types, ULONG jackCount, const JackRecord* jacks)
{
    return SetTypesAndJacks(typeCount, types, jackCount, jacks);
}

NTSTATUS COutputTerminalNode::Init(ULONG sourceId, ULONG typeCount, const ULONG* types, ULONG jackCount,
                                   const JackRecord* jacks)
{
    NTSTATUS status = SetTypesAndJacks(typeCount, types, jackCount, jacks);
    return NT_SUCCESS(status) ? SetSourceIds(1, &sourceId) : status;
}
