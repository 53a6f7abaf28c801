// What every port does: Init, events, unregistration and the filter properties of KS.
#include <kmodel.h>

#include "pc_internal.h"
#include "pcmodel.h"

namespace {

// Pin descriptors are addressed by the PinSize stride. ValidateDescriptor ensures PinSize is at
// least sizeof(PCPIN_DESCRIPTOR), and callers check pin < PinCount.
const PCPIN_DESCRIPTOR* PinAt(const PCFILTER_DESCRIPTOR* d, ULONG pin)
{
    return reinterpret_cast<const PCPIN_DESCRIPTOR*>(reinterpret_cast<const UCHAR*>(d->Pins) +
                                                     size_t(pin) * d->PinSize);
}

const PCNODE_DESCRIPTOR* NodeAt(const PCFILTER_DESCRIPTOR* d, ULONG node)
{
    return reinterpret_cast<const PCNODE_DESCRIPTOR*>(reinterpret_cast<const UCHAR*>(d->Nodes) +
                                                      size_t(node) * d->NodeSize);
}

bool GuidMatches(const GUID& mine, const GUID& theirs)
{
    // A value-initialized GUID on either side matches anything. Otherwise the two GUIDs must be
    // equal.
    return IsEqualGUID(mine, GUID{}) || IsEqualGUID(theirs, GUID{}) || IsEqualGUID(mine, theirs);
}

bool RangeMatches(const KSDATARANGE& range, const KSDATAFORMAT& format)
{
    // A range matches a format only when major format, subformat and specifier all match under
    // GuidMatches.
    return GuidMatches(range.MajorFormat, format.MajorFormat) && GuidMatches(range.SubFormat, format.SubFormat) &&
           GuidMatches(range.Specifier, format.Specifier);
}

// A KSMULTIPLE_ITEM answer built from count items of itemSize bytes each.
NTSTATUS ReplyMultiple(const void* items, ULONG count, ULONG itemSize, PVOID value, ULONG valueSize, ULONG* returned)
{
    // The answer is the 8-byte header followed by the items packed back to back, and Size includes
    // the header. For example, 3 GUIDs give 8 + 48 = 56 bytes. A count of 0 yields just the
    // header.
    std::vector<UCHAR> answer(sizeof(KSMULTIPLE_ITEM) + size_t(count) * itemSize);
    auto header = reinterpret_cast<PKSMULTIPLE_ITEM>(answer.data());
    header->Size = ULONG(answer.size());
    header->Count = count;
    if (count) std::memcpy(answer.data() + sizeof(KSMULTIPLE_ITEM), items, size_t(count) * itemSize);
    // The reply goes through PcReplyBytes, so either the whole answer is copied or nothing is, and
    // size probing works.
    return PcReplyBytes(answer.data(), ULONG(answer.size()), value, valueSize, returned);
}

}  // namespace

CPortBase::CPortBase() = default;

// The destructor releases the miniport only if the port took its own reference at registration
// (see ReleaseMiniport).
CPortBase::~CPortBase() { ReleaseMiniport(); }

NTSTATUS CPortBase::QueryCommon(REFIID iid, PVOID* object)
{
    // Each recognized IID returns the matching interface and adds a port reference.
    // IID_IQyxPortModel returns the CPortBase itself, which PcPortFromUnknown relies on. Any other
    // IID yields null and STATUS_INVALID_PARAMETER.
    if (IsEqualGUID(iid, IID_IPortEvents))
        *object = static_cast<IPortEvents*>(this);
    else if (IsEqualGUID(iid, IID_IUnregisterSubdevice))
        *object = static_cast<IUnregisterSubdevice*>(this);
    else if (IsEqualGUID(iid, IID_IUnregisterPhysicalConnection))
        *object = static_cast<IUnregisterPhysicalConnection*>(this);
    else if (IsEqualGUID(iid, IID_IPortClsVersion))
        *object = static_cast<IPortClsVersion*>(this);
    else if (IsEqualGUID(iid, IID_IQyxPortModel))
        *object = this;
    else {
        *object = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    AddRefPort();
    return STATUS_SUCCESS;
}

CPortBase* PcPortFromUnknown(PUNKNOWN unknown)
{
    PVOID port = nullptr;
    // The CPortBase behind an IUnknown is found by asking for IID_IQyxPortModel. The result
    // carries a reference that the caller must drop with ReleasePort, as the unregister methods
    // do. Null and foreign objects give nullptr.
    if (!unknown || !NT_SUCCESS(unknown->QueryInterface(IID_IQyxPortModel, &port))) return nullptr;
    return static_cast<CPortBase*>(port);
}

DWORD CPortBase::GetVersion() { return pcmodel::PortClsVersion(); }

NTSTATUS CPortBase::InitCommon(PDEVICE_OBJECT DeviceObject, PUNKNOWN UnknownMiniport, const GUID& miniportIid)
{
    // A port that already has a miniport refuses a second Init.
    if (miniport_) return STATUS_INVALID_DEVICE_REQUEST;
    CPcDevice* device = CPcDevice::FromDeviceObject(DeviceObject);
    if (!device || !UnknownMiniport) return STATUS_INVALID_PARAMETER;
    PVOID queried = nullptr;
    NTSTATUS status = UnknownMiniport->QueryInterface(miniportIid, &queried);
    if (!NT_SUCCESS(status)) return status;
    // Until the subdevice is registered the driver's own reference keeps the miniport alive;
    // holding one here too would make a cycle (the miniport holds the port) that an
    // install failing after Init could never break.
    auto miniport = static_cast<IMiniport*>(queried);
    miniport->Release();
    deviceObject_ = DeviceObject;
    device_ = device;
    miniport_ = miniport;  // published before Init: the miniport may call back into the port
    return STATUS_SUCCESS;
}

// Checks run in order. Every nonzero count needs its array, and pin and node element sizes must be
// at least the base descriptor size because lookups stride by them. Each connection end must name
// an existing pin when it is PCFILTER_NODE, or an existing node otherwise. For example, FromNode
// PCFILTER_NODE with FromNodePin 5 on a 4-pin filter fails.
NTSTATUS CPortBase::ValidateDescriptor() const
{
    const PCFILTER_DESCRIPTOR* d = descriptor_;
    if (!d) return STATUS_DEVICE_CONFIGURATION_ERROR;
    if ((d->PinCount && (!d->Pins || d->PinSize < sizeof(PCPIN_DESCRIPTOR))) ||
        (d->NodeCount && (!d->Nodes || d->NodeSize < sizeof(PCNODE_DESCRIPTOR))) ||
        (d->ConnectionCount && !d->Connections) || (d->CategoryCount && !d->Categories))
        return STATUS_INVALID_PARAMETER;
    for (ULONG i = 0; i < d->ConnectionCount; ++i) {
        const PCCONNECTION_DESCRIPTOR& c = d->Connections[i];
        bool fromOk = c.FromNode == PCFILTER_NODE ? c.FromNodePin < d->PinCount : c.FromNode < d->NodeCount;
        bool toOk = c.ToNode == PCFILTER_NODE ? c.ToNodePin < d->PinCount : c.ToNode < d->NodeCount;
        if (!fromOk || !toOk) {
            kmodel::Fail("PortCls: connection %u of the filter descriptor names a missing pin or node", unsigned(i));
            return STATUS_INVALID_PARAMETER;
        }
    }
    return STATUS_SUCCESS;
}

NTSTATUS CPortBase::FinishInit(NTSTATUS miniportInitStatus)
{
    // The miniport's own Init status comes first, and the description is fetched and validated
    // only if that status succeeded.
    NTSTATUS status = miniportInitStatus;
    if (NT_SUCCESS(status)) status = miniport_->GetDescription(&descriptor_);
    if (NT_SUCCESS(status)) status = ValidateDescriptor();
    // On any failure, device, miniport and descriptor are cleared. The port is then back to its
    // state before Init, and a later Init passes the miniport_ check.
    if (!NT_SUCCESS(status)) {
        descriptor_ = nullptr;
        miniport_ = nullptr;
        device_ = nullptr;
        deviceObject_ = nullptr;
        return status;
    }
    // Global instance counts start at zero for each pin.
    globalInstances.assign(descriptor_->PinCount, 0);
    return STATUS_SUCCESS;
}

void CPortBase::ReleaseMiniport()
{
    // Before registration the port holds no miniport reference (see InitCommon), so the miniport
    // is released only when holdsMiniport_ is set. All fields are cleared before either Release
    // call runs.
    IPowerNotify* notify = powerNotify_;
    IMiniport* miniport = holdsMiniport_ ? miniport_ : nullptr;
    powerNotify_ = nullptr;
    miniport_ = nullptr;
    descriptor_ = nullptr;
    holdsMiniport_ = false;
    if (notify) notify->Release();
    if (miniport) miniport->Release();
}

void CPortBase::SetRegistration(CPcDevice* device, const std::u16string& name)
{
    device_ = device;
    name_ = name;
    unregistered_ = false;
    // Registered, the port keeps its miniport until unregistration.
    if (!holdsMiniport_) {
        miniport_->AddRef();
        holdsMiniport_ = true;
        PVOID notify = nullptr;
        if (NT_SUCCESS(miniport_->QueryInterface(IID_IPowerNotify, &notify)))
            powerNotify_ = static_cast<IPowerNotify*>(notify);
    }
}

void CPortBase::Unregister()
{
    name_.clear();
    unregistered_ = true;
    // With filters still open, the release is deferred to the last FilterClosed.
    if (openFilters_ == 0) ReleaseMiniport();
}

void CPortBase::FilterOpened() { ++openFilters_; }

void CPortBase::FilterClosed()
{
    // The miniport is released only when the count reaches zero on a port that is already
    // unregistered.
    if (--openFilters_ == 0 && unregistered_) ReleaseMiniport();
}

void CPortBase::NotifyPower(POWER_STATE state)
{
    // Power changes reach the miniport only if it exposed IPowerNotify at registration.
    if (powerNotify_) powerNotify_->PowerChangeNotify(state);
}

NTSTATUS CPortBase::UnregisterSubdevice(PDEVICE_OBJECT DeviceObject, PUNKNOWN Unknown)
{
    CPcDevice* device = CPcDevice::FromDeviceObject(DeviceObject);
    CPortBase* port = PcPortFromUnknown(Unknown);
    if (!device || !port) return STATUS_INVALID_PARAMETER;
    NTSTATUS status = device->UnregisterSubdevice(port);
    // This drops the reference taken by PcPortFromUnknown, after the device has finished with the
    // port.
    port->ReleasePort();
    return status;
}

NTSTATUS CPortBase::UnregisterPhysicalConnection(PDEVICE_OBJECT DeviceObject, PUNKNOWN FromUnknown, ULONG FromPin,
                                                 PUNKNOWN ToUnknown, ULONG ToPin)
{
    CPcDevice* device = CPcDevice::FromDeviceObject(DeviceObject);
    CPortBase* from = PcPortFromUnknown(FromUnknown);
    CPortBase* to = PcPortFromUnknown(ToUnknown);
    NTSTATUS status = STATUS_INVALID_PARAMETER;
    // Both ports must resolve. The references taken for any port that did resolve are dropped
    // either way.
    if (device && from && to) status = device->RemoveConnection({from, FromPin, to, ToPin});
    if (from) from->ReleasePort();
    if (to) to->ReleasePort();
    return status;
}

NTSTATUS CPortBase::UnregisterPhysicalConnectionToExternal(PDEVICE_OBJECT, PUNKNOWN, ULONG, PUNICODE_STRING, ULONG)
{
    return STATUS_NOT_IMPLEMENTED;  // connections to other devices are not modelled
}

NTSTATUS CPortBase::UnregisterPhysicalConnectionFromExternal(PDEVICE_OBJECT, PUNICODE_STRING, ULONG, PUNKNOWN, ULONG)
{
    return STATUS_NOT_IMPLEMENTED;
}

NTSTATUS CPortBase::GetDevicePropertyCommon(DEVICE_REGISTRY_PROPERTY DeviceProperty, ULONG BufferLength,
                                            PVOID PropertyBuffer, PULONG ResultLength)
{
    // These calls fail until InitCommon records a device object, and again after FinishInit fails.
    if (!deviceObject_) return STATUS_INVALID_DEVICE_REQUEST;
    return PcGetDeviceProperty(deviceObject_, DeviceProperty, BufferLength, PropertyBuffer, ResultLength);
}

NTSTATUS CPortBase::NewRegistryKeyCommon(PREGISTRYKEY* OutRegistryKey, PUNKNOWN OuterUnknown, ULONG RegistryKeyType,
                                         ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                                         ULONG CreateOptions, PULONG Disposition)
{
    if (!deviceObject_) return STATUS_INVALID_DEVICE_REQUEST;
    return PcNewRegistryKey(OutRegistryKey, OuterUnknown, RegistryKeyType, DesiredAccess, deviceObject_, nullptr,
                            ObjectAttributes, CreateOptions, Disposition);
}

// --- Events --------------------------------------------------------------------------------

VOID CPortBase::AddEventToEventList(PKSEVENT_ENTRY EventEntry)
{
    if (!EventEntry) return;
    std::lock_guard<std::mutex> guard(eventLock_);
    // OnPortList makes adding idempotent: a second add of the same entry leaves a single list
    // item.
    if (!EventEntry->OnPortList) {
        eventList_.push_back(EventEntry);
        EventEntry->OnPortList = true;
    }
}

// An entry is signalled when its id matches, and its set matches unless Set is null. When PinEvent
// is set, the entry must also be a pin event on PinId, and NodeEvent likewise requires NodeId. For
// example, EventId 3 with PinEvent TRUE and PinId 1 skips filter-level entries and pin-0 entries.
VOID CPortBase::GenerateEventList(GUID* Set, ULONG EventId, BOOL PinEvent, ULONG PinId, BOOL NodeEvent, ULONG NodeId)
{
    std::lock_guard<std::mutex> guard(eventLock_);
    for (KSEVENT_ENTRY* entry : eventList_) {
        if ((Set && !IsEqualGUID(*Set, entry->Set)) || entry->EventId != EventId) continue;
        if (PinEvent && (!entry->PinEvent || entry->PinId != PinId)) continue;
        if (NodeEvent && (!entry->NodeEvent || entry->NodeId != NodeId)) continue;
        ++entry->SignalCount;
        // Every match gets SignalCount raised. Only event-object notifications with a non-null
        // event also set the kernel event.
        if (entry->EventData.NotificationType == KSEVENTF_EVENT_OBJECT && entry->EventData.EventObject.Event)
            KeSetEvent(static_cast<PRKEVENT>(entry->EventData.EventObject.Event),
                       entry->EventData.EventObject.Increment, FALSE);
    }
}

void CPortBase::RemoveEvent(KSEVENT_ENTRY* entry)
{
    std::lock_guard<std::mutex> guard(eventLock_);
    // An entry that is not on the list is left alone, so EnableEvent can call this unconditionally
    // after a handler failure.
    if (entry->OnPortList) {
        eventList_.remove(entry);
        entry->OnPortList = false;
    }
}

// --- Filter properties -------------------------------------------------------------------

NTSTATUS CPortBase::DefaultIntersection(const KSDATARANGE* client, const KSDATARANGE* mine, ULONG outLength,
                                        PVOID result, ULONG* resultLength)
{
    // The port's GUID is used unless it is the value-initialized wildcard, in which case the
    // client's GUID is used.
    auto resolve = [](const GUID& m, const GUID& c) { return IsEqualGUID(m, GUID{}) ? c : m; };
    // The audio path needs a port range of exactly KSDATARANGE_AUDIO size with the WAVEFORMATEX
    // specifier and a client range at least that large. Any other pair gets a plain KSDATAFORMAT.
    if (mine->FormatSize == sizeof(KSDATARANGE_AUDIO) && client->FormatSize >= sizeof(KSDATARANGE_AUDIO) &&
        IsEqualGUID(mine->Specifier, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX)) {
        auto m = reinterpret_cast<const KSDATARANGE_AUDIO*>(mine);
        auto c = reinterpret_cast<const KSDATARANGE_AUDIO*>(client);
        // Frequency ranges and bit ranges must both overlap. For example, port 8000 to 48000 Hz
        // and client 44100 to 96000 Hz overlap.
        if (m->MaximumSampleFrequency < c->MinimumSampleFrequency ||
            c->MaximumSampleFrequency < m->MinimumSampleFrequency ||
            m->MaximumBitsPerSample < c->MinimumBitsPerSample || c->MaximumBitsPerSample < m->MinimumBitsPerSample)
            return STATUS_NO_MATCH;
        *resultLength = sizeof(KSDATAFORMAT_WAVEFORMATEX);
        if (outLength == 0) return STATUS_BUFFER_OVERFLOW;
        if (outLength < sizeof(KSDATAFORMAT_WAVEFORMATEX)) return STATUS_BUFFER_TOO_SMALL;
        KSDATAFORMAT_WAVEFORMATEX format = {};
        format.DataFormat = *mine;
        format.DataFormat.SubFormat = resolve(mine->SubFormat, client->SubFormat);
        format.DataFormat.FormatSize = sizeof(KSDATAFORMAT_WAVEFORMATEX);
        format.DataFormat.Flags = 0;
        WAVEFORMATEX& w = format.WaveFormatEx;
        w.wFormatTag = WAVE_FORMAT_PCM;
        // The largest shared values are taken. For example, port 2 channels, 24 bits and 48000 Hz
        // against client 8 channels, 16 bits and 44100 Hz gives 2 channels, 16 bits and 44100 Hz.
        // Block align is then 2*16/8 = 4 and the average rate 176400 bytes per second.
        w.nChannels = WORD(std::min(m->MaximumChannels, c->MaximumChannels));
        w.nSamplesPerSec = std::min(m->MaximumSampleFrequency, c->MaximumSampleFrequency);
        w.wBitsPerSample = WORD(std::min(m->MaximumBitsPerSample, c->MaximumBitsPerSample));
        w.nBlockAlign = WORD(w.nChannels * w.wBitsPerSample / 8);
        w.nAvgBytesPerSec = w.nSamplesPerSec * w.nBlockAlign;
        format.DataFormat.SampleSize = w.nBlockAlign;
        std::memcpy(result, &format, sizeof(format));
        return STATUS_SUCCESS;
    }
    *resultLength = sizeof(KSDATAFORMAT);
    if (outLength == 0) return STATUS_BUFFER_OVERFLOW;
    if (outLength < sizeof(KSDATAFORMAT)) return STATUS_BUFFER_TOO_SMALL;
    KSDATAFORMAT format = *mine;
    format.FormatSize = sizeof(KSDATAFORMAT);
    format.Flags = 0;
    format.MajorFormat = resolve(mine->MajorFormat, client->MajorFormat);
    format.SubFormat = resolve(mine->SubFormat, client->SubFormat);
    format.Specifier = resolve(mine->Specifier, client->Specifier);
    std::memcpy(result, &format, sizeof(format));
    return STATUS_SUCCESS;
}

NTSTATUS CPortBase::Intersect(ULONG pinId, PVOID value, ULONG valueLength, const KSMULTIPLE_ITEM* clientRanges,
                              ULONG clientBytes, ULONG* returned)
{
    // Size must lie between the header size and the bytes actually received, so walking by Size
    // stays inside the input.
    if (clientBytes < sizeof(KSMULTIPLE_ITEM) || clientRanges->Size < sizeof(KSMULTIPLE_ITEM) ||
        clientRanges->Size > clientBytes)
        return STATUS_INVALID_PARAMETER;
    const KSPIN_DESCRIPTOR& pin = PinAt(descriptor_, pinId)->KsPinDescriptor;
    auto base = reinterpret_cast<const UCHAR*>(clientRanges);
    ULONG offset = sizeof(KSMULTIPLE_ITEM);
    for (ULONG i = 0; i < clientRanges->Count; ++i) {
        // Each client range must fit wholly within Size and be at least a KSDATARANGE long.
        if (offset + sizeof(KSDATARANGE) > clientRanges->Size) return STATUS_INVALID_PARAMETER;
        auto client = reinterpret_cast<const KSDATARANGE*>(base + offset);
        if (client->FormatSize < sizeof(KSDATARANGE) || client->FormatSize > clientRanges->Size - offset)
            return STATUS_INVALID_PARAMETER;
        for (ULONG j = 0; j < pin.DataRangesCount; ++j) {
            const KSDATARANGE* mine = pin.DataRanges[j];
            bool hasAttributes = (mine->Flags & KSDATARANGE_ATTRIBUTES) != 0;
            if (RangeMatches(*mine, *client)) {
                ULONG length = 0;
                // A zero-length buffer is passed as null, so the miniport can answer a size probe.
                NTSTATUS status = miniport_->DataRangeIntersection(pinId, const_cast<PKSDATARANGE>(client),
                                                                   const_cast<PKSDATARANGE>(mine), valueLength,
                                                                   valueLength ? value : nullptr, &length);
                // STATUS_NOT_IMPLEMENTED from the miniport selects DefaultIntersection.
                if (status == STATUS_NOT_IMPLEMENTED)
                    status = DefaultIntersection(client, mine, valueLength, value, &length);
                // The first matching pair whose intersection returns anything other than
                // STATUS_NO_MATCH decides the answer, including buffer-size errors. A pair that
                // returns STATUS_NO_MATCH lets the search go on.
                if (status != STATUS_NO_MATCH) {
                    *returned = length;
                    if (NT_SUCCESS(status) && length > valueLength) {
                        kmodel::Fail("PortCls: DataRangeIntersection reported %u bytes for a %u-byte buffer",
                                     unsigned(length), unsigned(valueLength));
                        *returned = valueLength;
                    }
                    return status;
                }
            }
            if (hasAttributes) ++j;  // the attribute list that follows the range is not a range
        }
        // Client ranges are 8-aligned, so a FormatSize of 44 advances the offset by 48.
        offset += ULONG(ALIGN_UP_BY(client->FormatSize, 8));
    }
    return STATUS_NO_MATCH;
}

// Serves the topology properties, the pin properties and the audio signal processing modes
// property. *handled tells CKsFilter::Property whether to stop. When it is false, the request goes
// on to the automation tables.
NTSTATUS CPortBase::FilterProperty(CKsFilter* filter, PKSPROPERTY property, ULONG inLength, PVOID value,
                                   ULONG valueLength, ULONG* returned, bool* handled)
{
    *handled = false;
    *returned = 0;
    const PCFILTER_DESCRIPTOR* d = descriptor_;
    bool pinSet = IsEqualGUID(property->Set, KSPROPSETID_Pin);
    bool topologySet = IsEqualGUID(property->Set, KSPROPSETID_Topology);
    bool modesSet = IsEqualGUID(property->Set, KSPROPSETID_AudioSignalProcessing) &&
                    property->Id == KSPROPERTY_AUDIOSIGNALPROCESSING_MODES;
    if (!pinSet && !topologySet && !modesSet) return STATUS_NOT_FOUND;
    *handled = true;
    // Flags are compared exactly, so GET combined with any other bit is refused while the request
    // still counts as handled.
    if (property->Flags == KSPROPERTY_TYPE_BASICSUPPORT) {
        ULONG access = KSPROPERTY_TYPE_GET;  // these properties are read-only
        return PcReplyBytes(&access, sizeof(access), value, valueLength, returned);
    }
    if (property->Flags != KSPROPERTY_TYPE_GET) return STATUS_INVALID_DEVICE_REQUEST;

    if (topologySet) {
        switch (property->Id) {
            case KSPROPERTY_TOPOLOGY_CATEGORIES:
                return ReplyMultiple(d->Categories, d->CategoryCount, sizeof(GUID), value, valueLength, returned);
            case KSPROPERTY_TOPOLOGY_NODES: {
                std::vector<GUID> types(d->NodeCount);
                for (ULONG i = 0; i < d->NodeCount; ++i)
                    types[i] = NodeAt(d, i)->Type ? *NodeAt(d, i)->Type : GUID{};
                return ReplyMultiple(types.data(), d->NodeCount, sizeof(GUID), value, valueLength, returned);
            }
            case KSPROPERTY_TOPOLOGY_CONNECTIONS:
                // Connection descriptors are copied directly as KSTOPOLOGY_CONNECTION entries,
                // which the static_assert ties to an equal size.
                static_assert(sizeof(KSTOPOLOGY_CONNECTION) == sizeof(PCCONNECTION_DESCRIPTOR), "same layout");
                return ReplyMultiple(d->Connections, d->ConnectionCount, sizeof(KSTOPOLOGY_CONNECTION), value,
                                     valueLength, returned);
            default:
                *handled = false;
                return STATUS_NOT_FOUND;
        }
    }

    // The pin count needs only a KSPROPERTY. The other pin properties and the modes property need
    // a KSP_PIN with a PinId below PinCount.
    if (pinSet && property->Id == KSPROPERTY_PIN_CTYPES) {
        ULONG count = d->PinCount;
        return PcReplyBytes(&count, sizeof(count), value, valueLength, returned);
    }
    if (inLength < sizeof(KSP_PIN)) return STATUS_INVALID_PARAMETER;
    const KSP_PIN* request = reinterpret_cast<const KSP_PIN*>(property);
    ULONG pinId = request->PinId;
    if (pinId >= d->PinCount) return STATUS_INVALID_PARAMETER;
    const PCPIN_DESCRIPTOR* pin = PinAt(d, pinId);
    const KSPIN_DESCRIPTOR& ks = pin->KsPinDescriptor;

    if (modesSet) {
        PVOID queried = nullptr;
        // A miniport without IMiniportAudioSignalProcessing leaves the modes property to the
        // tables.
        if (!NT_SUCCESS(miniport_->QueryInterface(IID_IMiniportAudioSignalProcessing, &queried))) {
            *handled = false;
            return STATUS_NOT_FOUND;
        }
        auto processing = static_cast<IMiniportAudioSignalProcessing*>(queried);
        ULONG count = 0;
        // The first call gets the count and the second fills the vector. The reply uses no more
        // than the vector holds, even if the second call reports a different count.
        NTSTATUS status = processing->GetModes(pinId, nullptr, &count);
        std::vector<GUID> modes(count);
        if (NT_SUCCESS(status) && count) status = processing->GetModes(pinId, modes.data(), &count);
        processing->Release();
        if (!NT_SUCCESS(status)) return status;
        return ReplyMultiple(modes.data(), ULONG(std::min<size_t>(count, modes.size())), sizeof(GUID), value,
                             valueLength, returned);
    }

    switch (property->Id) {
        case KSPROPERTY_PIN_CINSTANCES: {
            KSPIN_CINSTANCES c = {pin->MaxFilterInstanceCount, filter->pinInstances[pinId]};
            return PcReplyBytes(&c, sizeof(c), value, valueLength, returned);
        }
        case KSPROPERTY_PIN_GLOBALCINSTANCES: {
            KSPIN_CINSTANCES c = {pin->MaxGlobalInstanceCount, globalInstances[pinId]};
            return PcReplyBytes(&c, sizeof(c), value, valueLength, returned);
        }
        case KSPROPERTY_PIN_NECESSARYINSTANCES: {
            ULONG n = pin->MinFilterInstanceCount;
            return PcReplyBytes(&n, sizeof(n), value, valueLength, returned);
        }
        case KSPROPERTY_PIN_DATAFLOW: {
            ULONG flow = ks.DataFlow;
            return PcReplyBytes(&flow, sizeof(flow), value, valueLength, returned);
        }
        case KSPROPERTY_PIN_COMMUNICATION: {
            ULONG communication = ks.Communication;
            return PcReplyBytes(&communication, sizeof(communication), value, valueLength, returned);
        }
        case KSPROPERTY_PIN_CATEGORY:
            // A pin without a category answers STATUS_NOT_FOUND, but the request still counts as
            // handled.
            if (!ks.Category) return STATUS_NOT_FOUND;
            return PcReplyBytes(ks.Category, sizeof(GUID), value, valueLength, returned);
        case KSPROPERTY_PIN_INTERFACES:
            return ReplyMultiple(ks.Interfaces, ks.InterfacesCount, sizeof(KSPIN_INTERFACE), value, valueLength,
                                 returned);
        case KSPROPERTY_PIN_MEDIUMS:
            return ReplyMultiple(ks.Mediums, ks.MediumsCount, sizeof(KSPIN_MEDIUM), value, valueLength, returned);
        case KSPROPERTY_PIN_DATARANGES:
        case KSPROPERTY_PIN_CONSTRAINEDDATARANGES: {
            // Ranges and attribute lists in descriptor order, each 8-aligned.
            std::vector<UCHAR> answer(sizeof(KSMULTIPLE_ITEM));
            for (ULONG j = 0; j < ks.DataRangesCount; ++j) {
                const KSDATARANGE* range = ks.DataRanges[j];
                ULONG size = range->FormatSize;
                // An element that follows a range flagged KSDATARANGE_ATTRIBUTES is that range's
                // attribute list, sized by its own Size. For example, a 64-byte range with
                // attributes followed by a list of Size 40 gives 8 + 64 + 40 = 112 bytes. Count
                // equals DataRangesCount, so the lists are counted too.
                if (j > 0 && (ks.DataRanges[j - 1]->Flags & KSDATARANGE_ATTRIBUTES))
                    size = reinterpret_cast<const KSMULTIPLE_ITEM*>(range)->Size;
                size_t at = answer.size();
                answer.resize(at + ALIGN_UP_BY(size, 8));
                std::memcpy(answer.data() + at, range, size);
            }
            auto header = reinterpret_cast<PKSMULTIPLE_ITEM>(answer.data());
            header->Size = ULONG(answer.size());
            header->Count = ks.DataRangesCount;
            return PcReplyBytes(answer.data(), ULONG(answer.size()), value, valueLength, returned);
        }
        case KSPROPERTY_PIN_DATAINTERSECTION:
            // The client's ranges follow the KSP_PIN, and the input bytes left over bound them.
            return Intersect(
                pinId, value, valueLength,
                reinterpret_cast<const KSMULTIPLE_ITEM*>(reinterpret_cast<const UCHAR*>(property) + sizeof(KSP_PIN)),
                inLength - ULONG(sizeof(KSP_PIN)), returned);
        case KSPROPERTY_PIN_PHYSICALCONNECTION: {
            PcPhysicalConnection connection;
            if (!device_ || !device_->FindConnection(this, pinId, &connection)) return STATUS_NOT_FOUND;
            // When this pin is the from end, the other port is the to end and the reply carries
            // toPin. Otherwise the reply carries fromPin.
            bool outgoing = connection.from == this && connection.fromPin == pinId;
            CPortBase* other = outgoing ? connection.to : connection.from;
            std::u16string link = device_->LinkOf(other);
            // The size includes the terminating null. For example, a 10-character link needs the
            // field offset plus 22 bytes.
            ULONG size =
                ULONG(FIELD_OFFSET(KSPIN_PHYSICALCONNECTION, SymbolicLinkName) + (link.size() + 1) * sizeof(WCHAR));
            std::vector<UCHAR> answer(size);
            auto c = reinterpret_cast<PKSPIN_PHYSICALCONNECTION>(answer.data());
            c->Size = size;
            c->Pin = outgoing ? connection.toPin : connection.fromPin;
            std::memcpy(c->SymbolicLinkName, link.c_str(), (link.size() + 1) * sizeof(WCHAR));
            return PcReplyBytes(answer.data(), size, value, valueLength, returned);
        }
        default:
            *handled = false;
            return STATUS_NOT_FOUND;
    }
}

// --- Pins ----------------------------------------------------------------------------------

NTSTATUS CPortBase::CheckPinCreate(CKsFilter* filter, const KSPIN_CONNECT* connect, const KSDATAFORMAT* format,
                                   ULONG formatLength)
{
    // The checks run in order: unregistration, pin id, communication, instance limits, format
    // bounds, attribute list, then range match. Only pins whose communication is SINK or BOTH may
    // be created, and either a full per-filter count or a full global count refuses creation.
    if (unregistered_) return STATUS_DEVICE_REMOVED;
    const PCFILTER_DESCRIPTOR* d = descriptor_;
    if (connect->PinId >= d->PinCount) return STATUS_INVALID_PARAMETER;
    const PCPIN_DESCRIPTOR* pin = PinAt(d, connect->PinId);
    KSPIN_COMMUNICATION communication = pin->KsPinDescriptor.Communication;
    if (communication != KSPIN_COMMUNICATION_SINK && communication != KSPIN_COMMUNICATION_BOTH)
        return STATUS_INVALID_DEVICE_REQUEST;
    if (filter->pinInstances[connect->PinId] >= pin->MaxFilterInstanceCount ||
        globalInstances[connect->PinId] >= pin->MaxGlobalInstanceCount)
        return STATUS_INSUFFICIENT_RESOURCES;
    if (formatLength < sizeof(KSDATAFORMAT) || format->FormatSize < sizeof(KSDATAFORMAT) ||
        format->FormatSize > formatLength)
        return STATUS_INVALID_PARAMETER;
    if (format->Flags & KSDATAFORMAT_ATTRIBUTES) {
        // The attribute list starts at FormatSize rounded up to 8. For example, FormatSize 82 puts
        // it at 88, and it must fit within formatLength.
        ULONG at = ULONG(ALIGN_UP_BY(format->FormatSize, 8));
        if (at > formatLength || formatLength - at < sizeof(KSMULTIPLE_ITEM)) return STATUS_INVALID_PARAMETER;
        auto list = reinterpret_cast<const KSMULTIPLE_ITEM*>(reinterpret_cast<const UCHAR*>(format) + at);
        if (list->Size < sizeof(KSMULTIPLE_ITEM) || list->Size > formatLength - at) return STATUS_INVALID_PARAMETER;
    }
    const KSPIN_DESCRIPTOR& ks = pin->KsPinDescriptor;
    for (ULONG j = 0; j < ks.DataRangesCount; ++j) {
        if (RangeMatches(*ks.DataRanges[j], *format)) return STATUS_SUCCESS;
        // The attribute list that follows a flagged range is skipped, not matched.
        if (ks.DataRanges[j]->Flags & KSDATARANGE_ATTRIBUTES) ++j;
    }
    return STATUS_NO_MATCH;
}

NTSTATUS CPortBase::CreatePin(CKsFilter*, const KSPIN_CONNECT*, const KSDATAFORMAT*, ULONG, CKsPin** pin)
{
    *pin = nullptr;
    return STATUS_INVALID_DEVICE_REQUEST;  // this port has no streaming pins
}
