// Small stand-ins for the topology miniport's surroundings: an adapter that hands out a fixed
// unit list and a port that records the control-change events it is asked to raise.
#pragma once
#include <portcls.h>

#include <vector>

#include "ControlInterfaces.h"
#include "UnitBase.h"
#include "Unknown.h"

namespace topotest {

// Adapter double that serves the units and engines added to it by index, keeps a single registered
// callback in public fields for tests to invoke, and returns engineInfo for every engine.
class FakeHal : public IHalAdapter, public CUnknown {
public:
    // No outer unknown is passed, so the object is not aggregated; the device object is only
    // handed back by GetDeviceObject.
    explicit FakeHal(PDEVICE_OBJECT device) : CUnknown(nullptr), m_Device(device) {}
    ~FakeHal() override;
    DECLARE_STD_UNKNOWN();

    // Takes one reference of the unit.
    void AddUnit(PAUDIOUNIT unit);
    // Takes one reference of the engine, released in the destructor.
    void AddEngine(PSTREAMENGINE engine);
    PCALLBACK_FUNCTION callback = nullptr;
    PVOID callbackContext = nullptr;
    // Copied out by GetEngineInfo whatever engine index is asked for.
    EngineInfo engineInfo = {};

    NTSTATUS GetEngineInfo(ULONG, EngineInfo* info) override
    {
        *info = engineInfo;
        return STATUS_SUCCESS;
    }
    // Component and endpoint queries report STATUS_NOT_IMPLEMENTED, while Init, Start, Stop,
    // OnIrp, ProbHW and FinishTopology succeed without doing anything.
    NTSTATUS GetComponentId(PKSCOMPONENTID) override { return STATUS_NOT_IMPLEMENTED; }
    ULONG GetEngineCount() override { return static_cast<ULONG>(m_Engines.size()); }
    NTSTATUS GetEngine(ULONG index, PSTREAMENGINE* engine) override;
    ULONG GetUnitCount() override { return static_cast<ULONG>(m_Units.size()); }
    NTSTATUS GetUnit(ULONG index, PAUDIOUNIT* unit) override;
    PDEVICE_OBJECT GetDeviceObject() override { return m_Device; }
    NTSTATUS Init(PRESOURCELIST, PDEVICE_OBJECT, PDEVICE_OBJECT, PDEVICE_OBJECT) override { return STATUS_SUCCESS; }
    NTSTATUS Start() override { return STATUS_SUCCESS; }
    NTSTATUS Stop() override { return STATUS_SUCCESS; }
    NTSTATUS RegisterCallback(PCALLBACK_FUNCTION function, PVOID context, PVOID* handle) override;
    NTSTATUS UnregisterCallback(PVOID handle) override;
    NTSTATUS OnIrp(PIRP) override { return STATUS_SUCCESS; }
    NTSTATUS ProbHW() override { return STATUS_SUCCESS; }
    NTSTATUS FinishTopology() override { return STATUS_SUCCESS; }
    NTSTATUS GetEndpointInfo(ULONG, ULONG, EngineInfo*) override { return STATUS_NOT_IMPLEMENTED; }

private:
    PDEVICE_OBJECT m_Device;
    std::vector<PAUDIOUNIT> m_Units;
    std::vector<PSTREAMENGINE> m_Engines;
};

// One GenerateEventList call as FakePort saw it, with the BOOL flags narrowed to bool.
struct RaisedEvent {
    GUID set;
    ULONG id;
    ULONG node;
    bool pinEvent;
    ULONG pinId;
    bool nodeEvent;
};

// Port double that serves the topology, WaveRT and event interfaces from one object and records
// events instead of signalling them.
class FakePort : public IPortTopology, public IPortWaveRT, public IPortEvents, public CUnknown {
public:
    FakePort() : CUnknown(nullptr) {}
    DECLARE_STD_UNKNOWN();
    NTSTATUS Init(PDEVICE_OBJECT, PIRP, PUNKNOWN, PUNKNOWN, PRESOURCELIST) override { return STATUS_SUCCESS; }
    NTSTATUS GetDeviceProperty(DEVICE_REGISTRY_PROPERTY, ULONG, PVOID, PULONG) override
    {
        return STATUS_NOT_IMPLEMENTED;
    }
    NTSTATUS NewRegistryKey(PREGISTRYKEY*, PUNKNOWN, ULONG, ACCESS_MASK, POBJECT_ATTRIBUTES, ULONG, PULONG) override
    {
        return STATUS_NOT_IMPLEMENTED;
    }
    // The entry itself is not kept; only the number of additions is counted.
    VOID AddEventToEventList(PKSEVENT_ENTRY) override { ++added; }
    VOID GenerateEventList(GUID* set, ULONG id, BOOL pinEvent, ULONG pinId, BOOL nodeEvent, ULONG node) override
    {
        // The event set GUID is copied, so the record stays valid after the caller's GUID goes
        // away.
        raised.push_back({*set, id, node, pinEvent != FALSE, pinId, nodeEvent != FALSE});
    }
    // Events in the order they were raised.
    std::vector<RaisedEvent> raised;
    int added = 0;
};

// A unit of any kind with the given sources, for the kinds the tests need no control of.
class PlainUnit : public CUnitBase {
public:
    PlainUnit(ULONG id, ULONG kind) : CUnitBase(nullptr, id, kind) {}
};

// A parameter-block node (kind 20) with `count` parameters that remembers the last write.
class FakeNode20 : public IVendorNode20, public CUnitBase {
public:
    // The unit kind is fixed to UnitKindVendorNode20, and count is the value GetParameterCount
    // reports.
    FakeNode20(ULONG id, ULONG count) : CUnitBase(nullptr, id, UnitKindVendorNode20), m_Count(count) {}
    DECLARE_STD_UNKNOWN();
    NTSTATUS GetIdentity(GUID* identity) override;
    NTSTATUS GetParameterCount(PULONG count) override
    {
        *count = m_Count;
        return STATUS_SUCCESS;
    }
    NTSTATUS ReadParameters(ULONG offset, ULONG count, PLONG values) override;
    NTSTATUS WriteParameters(ULONG offset, ULONG count, const LONG* values) override;
    NTSTATUS GetParameterInfo(ULONG index, PLONG a, PLONG b, PLONG c) override;
    // Source selection is accepted and ignored.
    NTSTATUS SetSource(ULONG) override { return STATUS_SUCCESS; }
    // Parameter storage, zeroed at construction, that ReadParameters and WriteParameters index
    // from their offset.
    LONG values[16] = {};
    // Number of WriteParameters calls made.
    int writes = 0;

private:
    ULONG m_Count;
};

template <typename T, typename... Args>
T* Make(Args... args)
{
    // Allocates from non-paged pool with the test tag and adds one reference, which the caller
    // owns and must release.
    T* object = new (NonPagedPoolNx, PoolTag("test")) T(args...);
    object->AddRef();
    return object;
}

}  // namespace topotest
