// CUnitBase: the IAudioUnit behaviour every unit, terminal and control node starts from.
#pragma once
#include "AudioUnit.h"
#include "Unknown.h"

// Holds a unit's id, kind and source unit ids and answers the IAudioUnit queries from them, while
// the IUnknown calls forward to the outer IUnknown through CUnknown. A derived unit overrides only
// the hooks it needs.
class CUnitBase : public IAudioUnit, public CUnknown {
public:
    CUnitBase(PUNKNOWN outerUnknown, ULONG id, ULONG kind);
    ~CUnitBase() override;

    DECLARE_STD_UNKNOWN();

    ULONG GetId() override { return m_Id; }
    ULONG GetKind() override { return m_Kind; }
    ULONG GetSourceCount() override { return m_SourceCount; }
    NTSTATUS GetSourceIds(PULONG count, PULONG ids) override;
    // The value and start/stop hooks do nothing here and return NoOperation's status.
    NTSTATUS ApplyValues(ULONG, PVOID) override { return NoOperation(); }
    NTSTATUS StoreValues(ULONG, PVOID) override { return NoOperation(); }
    NTSTATUS OnStart(ULONG, PVOID) override { return NoOperation(); }
    NTSTATUS OnStop(ULONG, PVOID) override { return NoOperation(); }
    NTSTATUS SetSourceIds(ULONG count, const ULONG* ids) override;

protected:
    ULONG m_Id;
    ULONG m_Kind;
    ULONG m_SourceCount;
    PULONG m_SourceIds;  // paged, 'Topo'
};
