// Stand-in topology and WaveRT miniports for starting a device with real stream engines: besides
// what PortCls asks of a miniport they answer the subdevice name and the terminal-pin queries
// with which an engine joins its WaveRT filter to the topology filter.
#pragma once
#include <portcls.h>
#include <ntstrsafe.h>

#include <atomic>

#include "AudioProcessor.h"
#include "HalInterfaces.h"

namespace pinminiports {

// These classes give PortCls fixed filter descriptors, and they give a stream engine a subdevice
// name and terminal-pin answers. The Miniport template supplies reference counting, interface
// lookup for the miniport interface, ISubdeviceName and ISubdevicePin, and a numbered name.
// Topology and Wave each add their descriptor and an Init that keeps the adapter until the object
// is destroyed. Create<T> builds one and hands over its first reference; Wave refuses every
// stream.
inline const GUID kTopologyCategories[] = {KSCATEGORY_AUDIO, KSCATEGORY_TOPOLOGY};
inline const GUID kWaveCategories[] = {KSCATEGORY_AUDIO, KSCATEGORY_REALTIME};
// Pins carry nothing: they only have to exist for the physical connections.
inline PCPIN_DESCRIPTOR kPins[4] = {};
// Four shared pins, no nodes or connections, and the two categories above; the wave filter differs
// only in its category list.
inline PCFILTER_DESCRIPTOR kTopologyFilter = {
    0,       nullptr, sizeof(PCPIN_DESCRIPTOR), 4, kPins, sizeof(PCNODE_DESCRIPTOR), 0, nullptr, 0,
    nullptr, 2,       kTopologyCategories};
inline PCFILTER_DESCRIPTOR kWaveFilter = {
    0,       nullptr, sizeof(PCPIN_DESCRIPTOR), 4, kPins, sizeof(PCNODE_DESCRIPTOR), 0, nullptr, 0,
    nullptr, 2,       kWaveCategories};
// Shared by both classes, so suffixes rise across them: a Topology built first is "Topology0" and
// a Wave built next is "Wave1".
inline std::atomic<int> g_WaveCount{0};

template <class Base>
class Miniport : public Base, public ISubdeviceName, public ISubdevicePin {
public:
    // A name longer than the 32-character buffer is cut short, and the print status is not
    // checked.
    explicit Miniport(const char16_t* name) { RtlStringCchPrintfW(name_, 32, u"%s%d", name, g_WaveCount++); }
    virtual ~Miniport()
    {
        if (adapter_) {
            adapter_->Release();
        }
    }
    NTSTATUS QueryInterface(REFIID iid, PVOID* object) override
    {
        // IUnknown and IMiniport both resolve through Base, so every IUnknown request returns the
        // same pointer.
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IMiniport) || IsEqualGUID(iid, Base::Iid())) {
            *object = static_cast<Base*>(this);
        } else if (IsEqualGUID(iid, IID_ISubdeviceName)) {
            *object = static_cast<ISubdeviceName*>(this);
        } else if (IsEqualGUID(iid, IID_ISubdevicePin)) {
            *object = static_cast<ISubdevicePin*>(this);
        } else {
            *object = nullptr;
            // Nothing is added to the count when the interface is not found.
            return STATUS_INVALID_PARAMETER;
        }
        // Each successful query hands the caller one reference to release.
        AddRef();
        return STATUS_SUCCESS;
    }
    ULONG AddRef() override { return ULONG(++refs_); }
    ULONG Release() override
    {
        // Only the value this decrement returns is tested, so only the thread that reaches zero
        // deletes.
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
    NTSTATUS GetName(PWSTR name, ULONG characters) override { return RtlStringCchCopyW(name, characters, name_); }
    // Every pin reports terminal pin 0, whichever pin is asked.
    NTSTATUS GetTerminalPin(ULONG, PULONG terminalPin) override
    {
        *terminalPin = 0;
        return STATUS_SUCCESS;
    }

protected:
    // Called from Init; the destructor drops this reference.
    void HoldAdapter(PUNKNOWN adapter)
    {
        adapter_ = adapter;
        adapter_->AddRef();
    }

private:
    // Starts at 1 so the object from Create already belongs to its caller.
    std::atomic<LONG> refs_{1};
    PUNKNOWN adapter_ = nullptr;
    WCHAR name_[32];
};

struct TopologyBase : IMiniportTopology {
    static REFIID Iid() { return IID_IMiniportTopology; }
};
struct WaveBase : IMiniportWaveRT {
    static REFIID Iid() { return IID_IMiniportWaveRT; }
};

class Topology : public Miniport<TopologyBase> {
public:
    Topology() : Miniport(u"Topology") {}
    NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR* description) override
    {
        *description = &kTopologyFilter;
        return STATUS_SUCCESS;
    }
    NTSTATUS Init(PUNKNOWN adapter, PRESOURCELIST, PPORTTOPOLOGY) override
    {
        HoldAdapter(adapter);
        return STATUS_SUCCESS;
    }
};

class Wave : public Miniport<WaveBase> {
public:
    Wave() : Miniport(u"Wave") {}
    NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR* description) override
    {
        *description = &kWaveFilter;
        return STATUS_SUCCESS;
    }
    NTSTATUS Init(PUNKNOWN adapter, PRESOURCELIST, PPORTWAVERT) override
    {
        HoldAdapter(adapter);
        return STATUS_SUCCESS;
    }
    NTSTATUS NewStream(PMINIPORTWAVERTSTREAM*, PPORTWAVERTSTREAM, ULONG, BOOLEAN, PKSDATAFORMAT) override
    {
        return STATUS_NOT_SUPPORTED;
    }
    NTSTATUS GetDeviceDescription(PDEVICE_DESCRIPTION description) override
    {
        // An all-zero description is reported as success.
        RtlZeroMemory(description, sizeof(*description));
        return STATUS_SUCCESS;
    }
};

template <class T>
NTSTATUS Create(PUNKNOWN* unknown, REFCLSID, PUNKNOWN, POOL_TYPE, ULONG)
{
    // The caller frees the object by releasing the reference it receives.
    T* miniport = new T;
    *unknown = static_cast<IMiniport*>(miniport);
    return STATUS_SUCCESS;
}

}  // namespace pinminiports
