/*
 * Base for aggregatable audio units that exposes IAudioUnit through PortCls's CUnknown and owns a
 * pool copy of the ids of its source units. SetSourceIds replaces that list and GetSourceIds
 * copies out as many ids as the caller has room for.
 */
#include "UnitBase.h"

NTSTATUS NoOperation() { return STATUS_SUCCESS; }
NTSTATUS NotImplemented() { return STATUS_NOT_IMPLEMENTED; }
ULONG ReturnZero() { return 0; }

CUnitBase::CUnitBase(PUNKNOWN outerUnknown, ULONG id, ULONG kind)
    : CUnknown(outerUnknown), m_Id(id), m_Kind(kind), m_SourceCount(0), m_SourceIds(nullptr)
{}

// m_SourceIds is null when no sources are set.
CUnitBase::~CUnitBase() { FreePool(m_SourceIds); }

NTSTATUS CUnitBase::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (!object) {
        return STATUS_INVALID_PARAMETER;
    }
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IAudioUnit)) {
        return ReturnInterface(static_cast<IAudioUnit*>(this), object);
    }
    *object = nullptr;
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS CUnitBase::GetSourceIds(PULONG count, PULONG ids)
{
    if (!count || !ids) {
        return STATUS_INVALID_PARAMETER;
    }
    // *count is in/out: room on entry, ids copied on return, e.g. room 8 with 3 stored returns 3.
    if (*count > m_SourceCount) {
        *count = m_SourceCount;
    }
    for (ULONG i = 0; i < *count; ++i) {
        ids[i] = m_SourceIds[i];
    }
    return STATUS_SUCCESS;
}

NTSTATUS CUnitBase::SetSourceIds(ULONG count, const ULONG* ids)
{
    if (!ids && count > 0) {
        return STATUS_INVALID_PARAMETER;
    }
    // The old list is dropped first, so a failed allocation leaves the unit with no sources.
    FreePool(m_SourceIds);
    m_SourceIds = nullptr;
    m_SourceCount = 0;
    if (!ids || count == 0) {
        return STATUS_SUCCESS;
    }
    auto* copy = static_cast<PULONG>(AllocateZeroedPool(PagedPool, sizeof(ULONG) * SIZE_T{count}, PoolTag("Topo")));
    if (!copy) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    RtlCopyMemory(copy, ids, sizeof(ULONG) * SIZE_T{count});
    m_SourceIds = copy;
    m_SourceCount = count;
    return STATUS_SUCCESS;
}
