/*
 * Test doubles for the topology miniport: an adapter that owns references to the units and engines
 * added to it and serves them by index, a port that answers the port interfaces, and a parameter
 * node backed by a fixed array. Tests fill the adapter with AddUnit and AddEngine before handing
 * it out, and its destructor drops those references.
 */
#include "TopologyTestBed.h"

#include "StreamClient.h"

namespace topotest {

FakeHal::~FakeHal()
{
    // Releases the one reference each AddUnit and AddEngine call took, so an object added twice is
    // released twice.
    for (PAUDIOUNIT unit : m_Units) {
        unit->Release();
    }
    for (PSTREAMENGINE engine : m_Engines) {
        engine->Release();
    }
}

NTSTATUS FakeHal::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    // IUnknown resolves to the non-delegating unknown, not the adapter interface; any other
    // identifier clears the output and fails with STATUS_INVALID_PARAMETER.
    if (IsEqualGUID(iid, IID_IUnknown)) {
        return ReturnInterface(NonDelegatingUnknown(), object);
    }
    if (IsEqualGUID(iid, IID_IHalAdapter)) {
        return ReturnInterface(static_cast<IHalAdapter*>(this), object);
    }
    *object = nullptr;
    return STATUS_INVALID_PARAMETER;
}

void FakeHal::AddUnit(PAUDIOUNIT unit)
{
    unit->AddRef();
    m_Units.push_back(unit);
}

void FakeHal::AddEngine(PSTREAMENGINE engine)
{
    engine->AddRef();
    m_Engines.push_back(engine);
}

NTSTATUS FakeHal::GetEngine(ULONG index, PSTREAMENGINE* engine)
{
    // Hands out the stored pointer without adding a reference, so the adapter keeps ownership; an
    // index at or past the count fails and leaves the output untouched.
    if (index >= m_Engines.size()) {
        return STATUS_INVALID_PARAMETER;
    }
    *engine = m_Engines[index];
    return STATUS_SUCCESS;
}

NTSTATUS FakeHal::GetUnit(ULONG index, PAUDIOUNIT* unit)
{
    if (index >= m_Units.size()) {
        return STATUS_INVALID_PARAMETER;
    }
    *unit = m_Units[index];
    return STATUS_SUCCESS;
}

NTSTATUS FakeHal::RegisterCallback(PCALLBACK_FUNCTION function, PVOID context, PVOID* handle)
{
    // Only one callback is held: a second registration overwrites the first, and the returned
    // handle is the adapter itself.
    callback = function;
    callbackContext = context;
    *handle = this;
    return STATUS_SUCCESS;
}

NTSTATUS FakeHal::UnregisterCallback(PVOID)
{
    // The handle is ignored; whatever callback is held is cleared.
    callback = nullptr;
    callbackContext = nullptr;
    return STATUS_SUCCESS;
}

NTSTATUS FakePort::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    // IUnknown, IPort and IPortTopology all map to the same topology interface pointer.
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IPort) || IsEqualGUID(iid, IID_IPortTopology)) {
        return ReturnInterface(static_cast<IPortTopology*>(this), object);
    }
    if (IsEqualGUID(iid, IID_IPortWaveRT)) {
        return ReturnInterface(static_cast<IPortWaveRT*>(this), object);
    }
    if (IsEqualGUID(iid, IID_IPortEvents)) {
        return ReturnInterface(static_cast<IPortEvents*>(this), object);
    }
    *object = nullptr;
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS FakeNode20::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (IsEqualGUID(iid, IID_IVendorNode20)) {
        return ReturnInterface(static_cast<IVendorNode20*>(this), object);
    }
    return CUnitBase::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS FakeNode20::GetIdentity(GUID* identity)
{
    *identity = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    return STATUS_SUCCESS;
}

NTSTATUS FakeNode20::ReadParameters(ULONG offset, ULONG count, PLONG out)
{
    for (ULONG i = 0; i < count; ++i) {
        // Copies entries offset through offset+count-1; for example offset 2 and count 3 read
        // values[2], values[3] and values[4].
        out[i] = values[offset + i];
    }
    return STATUS_SUCCESS;
}

NTSTATUS FakeNode20::WriteParameters(ULONG offset, ULONG count, const LONG* in)
{
    for (ULONG i = 0; i < count; ++i) {
        values[offset + i] = in[i];
    }
    // Counts calls, not parameters, so a write with count 0 still increments writes.
    ++writes;
    return STATUS_SUCCESS;
}

NTSTATUS FakeNode20::GetParameterInfo(ULONG index, PLONG a, PLONG b, PLONG c)
{
    *a = static_cast<LONG>(index);
    *b = -1;
    *c = 7;
    return STATUS_SUCCESS;
}

}  // namespace topotest
