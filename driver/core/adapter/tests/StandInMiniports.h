// Stand-in topology and WaveRT miniports for starting a device in the kernel model: they do
// what PortCls asks of a miniport and describe an empty filter. A mixin adds the driver's private
// interface: the subdevice name and the terminal-pin query with which an engine joins its WaveRT
// filter to the topology filter.
#pragma once
#include <portcls.h>
#include <ntstrsafe.h>

#include <atomic>

#include "HalInterfaces.h"

namespace standin {

inline const GUID kTopologyCategories[] = {KSCATEGORY_AUDIO, KSCATEGORY_TOPOLOGY};
inline const GUID kWaveCategories[] = {KSCATEGORY_AUDIO, KSCATEGORY_REALTIME};
// Pins carry nothing: they only have to exist for the physical connections.
inline PCPIN_DESCRIPTOR kPins[4] = {};

// A filter of no nodes in two categories, with `pinCount` of the pins above.
inline PCFILTER_DESCRIPTOR Filter(ULONG pinCount, const GUID* categories)
{
    PCFILTER_DESCRIPTOR filter = {};
    filter.PinSize = sizeof(PCPIN_DESCRIPTOR);
    filter.PinCount = pinCount;
    filter.Pins = pinCount ? kPins : nullptr;
    filter.NodeSize = sizeof(PCNODE_DESCRIPTOR);
    filter.CategoryCount = 2;
    filter.Categories = categories;
    return filter;
}
inline PCFILTER_DESCRIPTOR kTopologyFilter = Filter(0, kTopologyCategories);
inline PCFILTER_DESCRIPTOR kWaveFilter = Filter(0, kWaveCategories);
inline PCFILTER_DESCRIPTOR kTopologyFilterWithPins = Filter(RTL_NUMBER_OF(kPins), kTopologyCategories);
inline PCFILTER_DESCRIPTOR kWaveFilterWithPins = Filter(RTL_NUMBER_OF(kPins), kWaveCategories);

struct TopologyKind {
    using Interface = IMiniportTopology;
    using Port = PPORTTOPOLOGY;
    static REFIID Iid() { return IID_IMiniportTopology; }
};
struct WaveKind {
    using Interface = IMiniportWaveRT;
    using Port = PPORTWAVERT;
    static REFIID Iid() { return IID_IMiniportWaveRT; }
};

// Reference counting, the adapter reference a real miniport keeps, its filter and the interfaces
// it answers (IMiniport and its kind's; a mixin adds its own in Answer).
template <class Kind>
class Miniport : public Kind::Interface {
public:
    explicit Miniport(PPCFILTER_DESCRIPTOR filter) : filter_(filter) {}
    virtual ~Miniport()
    {
        if (adapter_) {
            adapter_->Release();
        }
    }
    NTSTATUS QueryInterface(REFIID iid, PVOID* object) override
    {
        *object = Answer(iid);
        if (!*object) {
            return STATUS_INVALID_PARAMETER;
        }
        AddRef();
        return STATUS_SUCCESS;
    }
    ULONG AddRef() override { return ULONG(++refs_); }
    ULONG Release() override
    {
        LONG refs = --refs_;
        if (refs == 0) {
            delete this;
        }
        return ULONG(refs);
    }
    NTSTATUS DataRangeIntersection(ULONG, PKSDATARANGE, PKSDATARANGE, ULONG, PVOID, PULONG) override
    {
        return STATUS_NOT_IMPLEMENTED;
    }
    NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR* description) override
    {
        *description = filter_;
        return STATUS_SUCCESS;
    }
    NTSTATUS Init(PUNKNOWN adapter, PRESOURCELIST, typename Kind::Port) override
    {
        adapter_ = adapter;
        adapter_->AddRef();
        return STATUS_SUCCESS;
    }

protected:
    virtual PVOID Answer(REFIID iid)
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IMiniport) || IsEqualGUID(iid, Kind::Iid())) {
            return static_cast<typename Kind::Interface*>(this);
        }
        return nullptr;
    }

private:
    PPCFILTER_DESCRIPTOR filter_;
    std::atomic<LONG> refs_{1};
    PUNKNOWN adapter_ = nullptr;
};

using Topology = Miniport<TopologyKind>;

// A WaveRT miniport that opens no streams.
class Wave : public Miniport<WaveKind> {
public:
    using Miniport::Miniport;
    NTSTATUS NewStream(PMINIPORTWAVERTSTREAM*, PPORTWAVERTSTREAM, ULONG, BOOLEAN, PKSDATAFORMAT) override
    {
        return STATUS_NOT_SUPPORTED;
    }
    NTSTATUS GetDeviceDescription(PDEVICE_DESCRIPTION description) override
    {
        RtlZeroMemory(description, sizeof(*description));
        return STATUS_SUCCESS;
    }
};

// Adds an interface to a stand-in: the mixin answers it and forwards IUnknown to the stand-in.
template <class Base, class Extra>
class With : public Base, public Extra {
public:
    using Base::Base;
    NTSTATUS QueryInterface(REFIID iid, PVOID* object) override { return Base::QueryInterface(iid, object); }
    ULONG AddRef() override { return Base::AddRef(); }
    ULONG Release() override { return Base::Release(); }

protected:
    PVOID Answer(REFIID iid) override
    {
        return IsEqualGUID(iid, Extra::Iid()) ? static_cast<Extra*>(this) : Base::Answer(iid);
    }
};

// The subdevice name a miniport gives the port; every terminal joins the topology filter's pin 0.
struct SubdeviceName : ISubdeviceName {
    static REFIID Iid() { return IID_ISubdeviceName; }
    NTSTATUS GetTerminalPin(PULONG value) override
    {
        *value = 0;
        return STATUS_SUCCESS;
    }
    NTSTATUS GetName(PCWSTR* name) override
    {
        *name = subdevice;
        return STATUS_SUCCESS;
    }
    WCHAR subdevice[32] = {};
};

// Miniports for real stream engines: filters with pins, subdevices named "<kind><n>" (numbered
// across the process) and the terminal-pin query answered.
inline std::atomic<int> g_SubdeviceCount{0};

template <class Base>
class Joined : public With<Base, SubdeviceName> {
public:
    Joined(PPCFILTER_DESCRIPTOR filter, const char16_t* kind) : With<Base, SubdeviceName>(filter)
    {
        RtlStringCchPrintfW(this->subdevice, RTL_NUMBER_OF(this->subdevice), u"%s%d", kind, g_SubdeviceCount++);
    }
};

class JoinedTopology : public Joined<Topology> {
public:
    JoinedTopology() : Joined(&kTopologyFilterWithPins, u"Topology") {}
};

class JoinedWave : public Joined<Wave> {
public:
    JoinedWave() : Joined(&kWaveFilterWithPins, u"Wave") {}
};

template <class T>
NTSTATUS Create(PUNKNOWN* unknown, REFCLSID, PUNKNOWN, POOL_TYPE, ULONG)
{
    *unknown = static_cast<IMiniport*>(new T);
    return STATUS_SUCCESS;
}

}  // namespace standin
