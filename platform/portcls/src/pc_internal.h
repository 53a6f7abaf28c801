// Internal classes of the PortCls model: the per-device record, the ports, the KS objects
// (filters and pins opened by a client) and the enabled-event records.
#pragma once
#include <portcls.h>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CPortBase;
class CKsObject;

// Private id through which the model finds its own port behind an IUnknown.
DEFINE_GUID(IID_IQyxPortModel, 0x6a0c5a51, 0x1f0e, 0x4d3a, 0x9b, 0x27, 0x50, 0x8e, 0x41, 0x7c, 0x2d, 0x93);

// The kernel's record of one enabled event. PortCls keeps it on the enabling KS object and,
// once the miniport's handler adds it, on the port's event list.
struct KSEVENT_ENTRY {
    KSEVENTDATA EventData;          // copy of what the client sent
    const KSEVENTDATA* ClientData;  // the client's buffer: identifies the entry at disable
    const PCEVENT_ITEM* EventItem;
    GUID Set;
    ULONG EventId;
    BOOL PinEvent;
    ULONG PinId;
    BOOL NodeEvent;
    ULONG NodeId;
    bool OnPortList;
    ULONG SignalCount;  // times generated, whatever the notification kind
};

// Compares subdevice names as Windows compares object names: case-insensitively (ASCII).
bool PcEqualNoCase(const std::u16string& a, const std::u16string& b);

// Finds an automation-table item for a set and id; null when absent.
const PCPROPERTY_ITEM* PcFindPropertyItem(const PCAUTOMATION_TABLE* table, const GUID& set, ULONG id);
const PCEVENT_ITEM* PcFindEventItem(const PCAUTOMATION_TABLE* table, const GUID& set, ULONG id);

// The size protocol of variable-length answers: 0 asks for the size (STATUS_BUFFER_OVERFLOW),
// too small is STATUS_BUFFER_TOO_SMALL; otherwise the bytes are copied.
NTSTATUS PcReplyBytes(const void* data, ULONG size, PVOID value, ULONG valueSize, ULONG* returned);

// IUnknown for a model object with one interface of its own: Derived is deleted with the last
// reference (CRTP, so the interfaces need no virtual destructor).
template <class Derived, class Interface, const GUID& Iid>
class CUnknownImpl : public Interface {
public:
    NTSTATUS QueryInterface(REFIID iid, PVOID* object) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, Iid)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return STATUS_SUCCESS;
        }
        *object = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    ULONG AddRef() override { return ULONG(++refs_); }
    ULONG Release() override
    {
        LONG refs = --refs_;
        if (refs == 0) delete static_cast<Derived*>(this);
        return ULONG(refs);
    }

private:
    std::atomic<LONG> refs_{1};
};

// --- KS objects -------------------------------------------------------------------------

// A filter or pin instance, reached through a file object's FsContext.
class CKsObject {
public:
    virtual ~CKsObject();
    // Property request: property is the KSPROPERTY and its instance (inLength bytes), value
    // the caller's value buffer. *returned is the reply length (or the needed length).
    virtual NTSTATUS Property(PKSPROPERTY property, ULONG inLength, PVOID value, ULONG valueLength, ULONG* returned,
                              PIRP irp) = 0;
    NTSTATUS EnableEvent(PKSEVENT event, ULONG inLength, PKSEVENTDATA data, ULONG dataLength, PIRP irp);
    NTSTATUS DisableEvent(const KSEVENTDATA* data);
    CPortBase* Port() const { return port_; }
    virtual bool IsPin() const = 0;
    virtual ULONG PinId() const { return KSFILTER_NODE; }
    virtual PUNKNOWN MinorTarget() const { return nullptr; }

protected:
    explicit CKsObject(CPortBase* port);
    void DisableAllEvents();
    // Property dispatch through the node tables (topology flag) or the given table.
    NTSTATUS DispatchToTables(PKSPROPERTY property, ULONG inLength, PVOID value, ULONG valueLength, ULONG* returned,
                              PIRP irp, const PCAUTOMATION_TABLE* ownTable);

    CPortBase* port_;  // referenced

private:
    std::mutex eventsLock_;
    std::list<std::unique_ptr<KSEVENT_ENTRY>> events_;
};

class CKsFilter : public CKsObject {
public:
    explicit CKsFilter(CPortBase* port);
    ~CKsFilter() override;
    NTSTATUS Property(PKSPROPERTY property, ULONG inLength, PVOID value, ULONG valueLength, ULONG* returned,
                      PIRP irp) override;
    bool IsPin() const override { return false; }
    // Pin instances of this filter, per pin id (for KSPROPERTY_PIN_CINSTANCES).
    std::vector<ULONG> pinInstances;
    ULONG openPins = 0;
    bool closed = false;  // closed by its client; deleted with its last pin
};

class CKsPin : public CKsObject {
public:
    ~CKsPin() override;
    bool IsPin() const override { return true; }
    ULONG PinId() const override { return pinId_; }
    CKsFilter* Filter() const { return filter_; }

protected:
    CKsPin(CKsFilter* filter, ULONG pinId);
    CKsFilter* filter_;
    ULONG pinId_;
};

// --- Ports ------------------------------------------------------------------------------

class CPcDevice;

// Everything the topology and WaveRT ports share: Init, the miniport and its descriptor, the
// event list, registration bookkeeping and the filter-level KS properties.
class CPortBase : public IPortEvents,
                  public IUnregisterSubdevice,
                  public IUnregisterPhysicalConnection,
                  public IPortClsVersion {
public:
    // IPortEvents
    VOID AddEventToEventList(PKSEVENT_ENTRY EventEntry) override;
    VOID GenerateEventList(GUID* Set, ULONG EventId, BOOL PinEvent, ULONG PinId, BOOL NodeEvent, ULONG NodeId) override;
    // IUnregisterSubdevice
    NTSTATUS UnregisterSubdevice(PDEVICE_OBJECT DeviceObject, PUNKNOWN Unknown) override;
    // IUnregisterPhysicalConnection
    NTSTATUS UnregisterPhysicalConnection(PDEVICE_OBJECT DeviceObject, PUNKNOWN FromUnknown, ULONG FromPin,
                                          PUNKNOWN ToUnknown, ULONG ToPin) override;
    NTSTATUS UnregisterPhysicalConnectionToExternal(PDEVICE_OBJECT DeviceObject, PUNKNOWN FromUnknown, ULONG FromPin,
                                                    PUNICODE_STRING ToString, ULONG ToPin) override;
    NTSTATUS UnregisterPhysicalConnectionFromExternal(PDEVICE_OBJECT DeviceObject, PUNICODE_STRING FromString,
                                                      ULONG FromPin, PUNKNOWN ToUnknown, ULONG ToPin) override;
    // IPortClsVersion
    DWORD GetVersion() override;

    virtual PUNKNOWN Unknown() = 0;  // the port's IUnknown (no reference)
    ULONG AddRefPort() { return Unknown()->AddRef(); }
    ULONG ReleasePort() { return Unknown()->Release(); }

    bool Initialized() const { return miniport_ != nullptr; }
    const PCFILTER_DESCRIPTOR* Descriptor() const { return descriptor_; }
    PUNKNOWN MajorTarget() const { return miniport_; }
    CPcDevice* Device() const { return device_; }
    const std::u16string& Name() const { return name_; }
    void SetRegistration(CPcDevice* device, const std::u16string& name);
    // The registration is gone: the miniport goes now, or with the last open filter.
    void Unregister();
    // Open filters keep the miniport alive after unregistration; the last close drops it.
    void FilterOpened();
    void FilterClosed();
    // Pin instances of the port across all its filters, per pin id.
    std::vector<ULONG> globalInstances;
    // Drops the miniport and its reference (the miniport holds the port: a cycle until now).
    void ReleaseMiniport();
    // Tells the miniport about a device power change when it answers IPowerNotify.
    void NotifyPower(POWER_STATE state);
    // Takes an entry off the event list (disabled, or its enable failed).
    void RemoveEvent(KSEVENT_ENTRY* entry);

    // The filter-level properties PortCls answers itself (pins, topology, processing modes).
    NTSTATUS FilterProperty(CKsFilter* filter, PKSPROPERTY property, ULONG inLength, PVOID value, ULONG valueLength,
                            ULONG* returned, bool* handled);
    // Creates a pin instance; ports without streaming pins refuse.
    virtual NTSTATUS CreatePin(CKsFilter* filter, const KSPIN_CONNECT* connect, const KSDATAFORMAT* format,
                               ULONG formatLength, CKsPin** pin);
    // Validates a pin-create request against the descriptor (pin id, instances, format).
    NTSTATUS CheckPinCreate(CKsFilter* filter, const KSPIN_CONNECT* connect, const KSDATAFORMAT* format,
                            ULONG formatLength);

protected:
    CPortBase();
    virtual ~CPortBase();
    NTSTATUS QueryCommon(REFIID iid, PVOID* object);
    // IPort::Init in two halves around the miniport's own Init: InitCommon queries the
    // miniport's interface (miniport_), FinishInit takes the description or undoes it all.
    NTSTATUS InitCommon(PDEVICE_OBJECT DeviceObject, PUNKNOWN UnknownMiniport, const GUID& miniportIid);
    NTSTATUS FinishInit(NTSTATUS miniportInitStatus);
    NTSTATUS GetDevicePropertyCommon(DEVICE_REGISTRY_PROPERTY DeviceProperty, ULONG BufferLength, PVOID PropertyBuffer,
                                     PULONG ResultLength);
    NTSTATUS NewRegistryKeyCommon(PREGISTRYKEY* OutRegistryKey, PUNKNOWN OuterUnknown, ULONG RegistryKeyType,
                                  ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes, ULONG CreateOptions,
                                  PULONG Disposition);
    // Default intersection for miniports that answer STATUS_NOT_IMPLEMENTED.
    static NTSTATUS DefaultIntersection(const KSDATARANGE* client, const KSDATARANGE* mine, ULONG outLength,
                                        PVOID result, ULONG* resultLength);
    NTSTATUS Intersect(ULONG pinId, PVOID value, ULONG valueLength, const KSMULTIPLE_ITEM* clientRanges,
                       ULONG clientBytes, ULONG* returned);

    std::atomic<LONG> refs_{1};
    PDEVICE_OBJECT deviceObject_ = nullptr;
    CPcDevice* device_ = nullptr;
    IMiniport* miniport_ = nullptr;  // the specific miniport interface
    bool holdsMiniport_ = false;     // miniport_ referenced (from registration on)
    IPowerNotify* powerNotify_ = nullptr;
    PPCFILTER_DESCRIPTOR descriptor_ = nullptr;
    std::u16string name_;
    ULONG openFilters_ = 0;
    bool unregistered_ = false;

private:
    NTSTATUS ValidateDescriptor() const;
    std::mutex eventLock_;
    std::list<KSEVENT_ENTRY*> eventList_;
};

// The IUnknown and IPort parts of a concrete port.
template <class PortInterface>
class CPortImpl : public CPortBase, public PortInterface {
public:
    NTSTATUS QueryInterface(REFIID iid, PVOID* object) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IPort) || IsEqualGUID(iid, PortIid())) {
            *object = static_cast<PortInterface*>(this);
            AddRef();
            return STATUS_SUCCESS;
        }
        return QueryCommon(iid, object);
    }
    ULONG AddRef() override { return ULONG(++refs_); }
    ULONG Release() override
    {
        LONG refs = --refs_;
        if (refs == 0) delete this;
        return ULONG(refs);
    }
    PUNKNOWN Unknown() override { return static_cast<PortInterface*>(this); }
    NTSTATUS GetDeviceProperty(DEVICE_REGISTRY_PROPERTY DeviceProperty, ULONG BufferLength, PVOID PropertyBuffer,
                               PULONG ResultLength) override
    {
        return GetDevicePropertyCommon(DeviceProperty, BufferLength, PropertyBuffer, ResultLength);
    }
    NTSTATUS NewRegistryKey(PREGISTRYKEY* OutRegistryKey, PUNKNOWN OuterUnknown, ULONG RegistryKeyType,
                            ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes, ULONG CreateOptions,
                            PULONG Disposition) override
    {
        return NewRegistryKeyCommon(OutRegistryKey, OuterUnknown, RegistryKeyType, DesiredAccess, ObjectAttributes,
                                    CreateOptions, Disposition);
    }

protected:
    virtual const GUID& PortIid() const = 0;
};

// Creates the ports PcNewPort hands out.
NTSTATUS PcCreatePortTopology(PPORT* port);
NTSTATUS PcCreatePortWaveRT(PPORT* port);
NTSTATUS PcCreatePortWaveCyclic(PPORT* port);

// The port behind an IUnknown, referenced; null when it is not one of ours.
CPortBase* PcPortFromUnknown(PUNKNOWN unknown);

// --- Adapter devices ---------------------------------------------------------------------

struct PcPhysicalConnection {
    CPortBase* from;
    ULONG fromPin;
    CPortBase* to;
    ULONG toPin;
};

// PortCls's record of one adapter device, kept in the reserved part of the FDO's extension.
class CPcDevice {
public:
    static CPcDevice* FromDeviceObject(PVOID deviceObject);

    PDRIVER_OBJECT driver = nullptr;
    PDEVICE_OBJECT fdo = nullptr;
    PDEVICE_OBJECT pdo = nullptr;
    PDEVICE_OBJECT lower = nullptr;
    PCPFNSTARTDEVICE startDevice = nullptr;
    ULONG maxObjects = 0;
    IAdapterPowerManagement* power = nullptr;
    DEVICE_POWER_STATE powerState = PowerDeviceD0;
    bool started = false;
    bool surpriseRemoved = false;

    NTSTATUS RegisterSubdevice(const std::u16string& name, CPortBase* port);
    NTSTATUS UnregisterSubdevice(CPortBase* port);
    void UnregisterAll();
    CPortBase* FindSubdevice(const std::u16string& name);
    std::vector<CPortBase*> Subdevices();
    NTSTATUS AddConnection(const PcPhysicalConnection& connection);
    NTSTATUS RemoveConnection(const PcPhysicalConnection& connection);
    // The connection leaving or entering (port, pin), if any.
    bool FindConnection(CPortBase* port, ULONG pin, PcPhysicalConnection* found);
    // Symbolic link of a registered subdevice under one of its categories.
    std::u16string LinkOf(CPortBase* port, ULONG category = 0);

private:
    struct Subdevice {
        std::u16string name;
        CPortBase* port;  // referenced
        std::vector<UNICODE_STRING> links;
    };
    std::recursive_mutex lock_;
    std::vector<Subdevice> subdevices_;
    std::vector<PcPhysicalConnection> connections_;
    void DropConnectionsOf(CPortBase* port);
};
