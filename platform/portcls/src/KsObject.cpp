// KS objects: property dispatch through the automation tables, event enable and disable.
#include <kmodel.h>

#include "pc_internal.h"

// Compares two UTF-16 strings ignoring case for ASCII letters only. Each of a to z is folded to A
// to Z before the compare, so u"Wave" equals u"WAVE", but any other character must match exactly.
// Strings of different lengths fail at once.
bool PcEqualNoCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = char16_t(x - u'a' + u'A');
        if (y >= u'a' && y <= u'z') y = char16_t(y - u'a' + u'A');
        if (x != y) return false;
    }
    return true;
}

// Does a linear search of the table's property items for a (set, id) pair and returns the first
// match. It returns null for a null table, a null item list or no match. Items whose Set is null
// never match.
const PCPROPERTY_ITEM* PcFindPropertyItem(const PCAUTOMATION_TABLE* table, const GUID& set, ULONG id)
{
    if (!table || !table->Properties) return nullptr;
    auto bytes = reinterpret_cast<const UCHAR*>(table->Properties);
    // Items are walked by PropertyItemSize bytes instead of by array index, so larger item structs
    // still line up. For example, a stride of 48 puts item 2 at byte 96. A size of 0 falls back to
    // sizeof(PCPROPERTY_ITEM).
    ULONG stride = table->PropertyItemSize ? table->PropertyItemSize : sizeof(PCPROPERTY_ITEM);
    for (ULONG i = 0; i < table->PropertyCount; ++i) {
        auto item = reinterpret_cast<const PCPROPERTY_ITEM*>(bytes + size_t(i) * stride);
        if (item->Set && IsEqualGUID(*item->Set, set) && item->Id == id) return item;
    }
    return nullptr;
}

// Does the same strided search over the event items, using EventItemSize as the stride.
const PCEVENT_ITEM* PcFindEventItem(const PCAUTOMATION_TABLE* table, const GUID& set, ULONG id)
{
    if (!table || !table->Events) return nullptr;
    auto bytes = reinterpret_cast<const UCHAR*>(table->Events);
    ULONG stride = table->EventItemSize ? table->EventItemSize : sizeof(PCEVENT_ITEM);
    for (ULONG i = 0; i < table->EventCount; ++i) {
        auto item = reinterpret_cast<const PCEVENT_ITEM*>(bytes + size_t(i) * stride);
        if (item->Set && IsEqualGUID(*item->Set, set) && item->Id == id) return item;
    }
    return nullptr;
}

// *returned always gets the full reply size, so a caller can probe with a zero-length buffer and
// get STATUS_BUFFER_OVERFLOW together with the size it needs. A nonzero buffer that is too short
// gets STATUS_BUFFER_TOO_SMALL, and nothing is copied.
NTSTATUS PcReplyBytes(const void* data, ULONG size, PVOID value, ULONG valueSize, ULONG* returned)
{
    *returned = size;
    if (valueSize == 0) return STATUS_BUFFER_OVERFLOW;
    if (valueSize < size) return STATUS_BUFFER_TOO_SMALL;
    if (size) std::memcpy(value, data, size);
    return STATUS_SUCCESS;
}

// Node descriptors are addressed by the NodeSize stride. The caller must already have checked that
// node < NodeCount.
static const PCNODE_DESCRIPTOR* NodeAt(const PCFILTER_DESCRIPTOR* d, ULONG node)
{
    return reinterpret_cast<const PCNODE_DESCRIPTOR*>(reinterpret_cast<const UCHAR*>(d->Nodes) +
                                                      size_t(node) * d->NodeSize);
}

// PortCls's answer for an item whose handler does not do basic support: the access flags, or
// a description without members.
static NTSTATUS DefaultBasicSupport(const PCPROPERTY_ITEM* item, PVOID value, ULONG valueLength, ULONG* returned)
{
    // Only the GET and SET bits of the item's flags are reported as access.
    ULONG access = item->Flags & (KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET);
    // A buffer large enough for a whole description gets one with no members and a VT_EMPTY
    // general type. A buffer of at least a ULONG but smaller than a description gets only the
    // access flags.
    if (valueLength >= sizeof(KSPROPERTY_DESCRIPTION)) {
        auto d = static_cast<PKSPROPERTY_DESCRIPTION>(value);
        std::memset(d, 0, sizeof(*d));
        d->AccessFlags = access;
        d->DescriptionSize = sizeof(KSPROPERTY_DESCRIPTION);
        d->PropTypeSet.Set = KSPROPTYPESETID_General;
        d->PropTypeSet.Id = VT_EMPTY;
        *returned = sizeof(KSPROPERTY_DESCRIPTION);
        return STATUS_SUCCESS;
    }
    if (valueLength >= sizeof(ULONG)) {
        *static_cast<PULONG>(value) = access;
        *returned = sizeof(ULONG);
        return STATUS_SUCCESS;
    }
    *returned = sizeof(KSPROPERTY_DESCRIPTION);
    return valueLength == 0 ? STATUS_BUFFER_OVERFLOW : STATUS_BUFFER_TOO_SMALL;
}

// The object holds a port reference for its whole lifetime, and the destructor drops it.
CKsObject::CKsObject(CPortBase* port) : port_(port) { port_->AddRefPort(); }

CKsObject::~CKsObject() { port_->ReleasePort(); }

// Without the topology flag, the property is looked up in ownTable. With the flag, the request is
// read as a KSNODEPROPERTY and the node's own table is searched instead. The handler receives the
// instance bytes that follow the header and the caller's value buffer.
NTSTATUS CKsObject::DispatchToTables(PKSPROPERTY property, ULONG inLength, PVOID value, ULONG valueLength,
                                     ULONG* returned, PIRP irp, const PCAUTOMATION_TABLE* ownTable)
{
    *returned = 0;
    // Once the topology bit is stripped, exactly one of GET, SET or BASICSUPPORT must remain, so
    // combined verbs are rejected.
    ULONG verb = property->Flags & ~KSPROPERTY_TYPE_TOPOLOGY;
    if (verb != KSPROPERTY_TYPE_GET && verb != KSPROPERTY_TYPE_SET && verb != KSPROPERTY_TYPE_BASICSUPPORT)
        return STATUS_INVALID_PARAMETER;

    const PCFILTER_DESCRIPTOR* descriptor = port_->Descriptor();
    const PCAUTOMATION_TABLE* table = ownTable;
    ULONG node = KSFILTER_NODE;
    ULONG header = sizeof(KSPROPERTY);
    if (property->Flags & KSPROPERTY_TYPE_TOPOLOGY) {
        // inLength must cover NodeId before NodeId is read.
        if (inLength < sizeof(KSNODEPROPERTY)) return STATUS_INVALID_PARAMETER;
        node = reinterpret_cast<PKSNODEPROPERTY>(property)->NodeId;
        if (node >= descriptor->NodeCount) return STATUS_INVALID_PARAMETER;
        table = NodeAt(descriptor, node)->AutomationTable;
        header = sizeof(KSNODEPROPERTY);
    }

    const PCPROPERTY_ITEM* item = PcFindPropertyItem(table, property->Set, property->Id);
    if (!item) return STATUS_NOT_FOUND;
    // An item that does not list the verb, or that has no handler, still answers basic support
    // through DefaultBasicSupport. GET or SET on such an item is refused.
    if (!(item->Flags & verb) || !item->Handler) {
        if (verb == KSPROPERTY_TYPE_BASICSUPPORT) return DefaultBasicSupport(item, value, valueLength, returned);
        return STATUS_INVALID_DEVICE_REQUEST;
    }

    PCPROPERTY_REQUEST request = {};
    request.MajorTarget = port_->MajorTarget();
    request.MinorTarget = MinorTarget();
    request.Node = node;
    request.PropertyItem = item;
    request.Verb = verb;
    // The instance is whatever follows the header. For example, inLength 32 on a request without
    // the topology flag gives an 8-byte instance right after the 24-byte KSPROPERTY.
    request.InstanceSize = inLength - header;
    // Zero sizes are passed as null pointers, so handlers can test the pointer alone.
    request.Instance = request.InstanceSize ? reinterpret_cast<PUCHAR>(property) + header : nullptr;
    request.ValueSize = valueLength;
    request.Value = valueLength ? value : nullptr;
    request.Irp = irp;
    NTSTATUS status = item->Handler(&request);
    *returned = request.ValueSize;
    if (NT_SUCCESS(status) && verb != KSPROPERTY_TYPE_SET && request.ValueSize > valueLength) {
        kmodel::Fail("PortCls: property handler reported %u bytes for a %u-byte value buffer",
                     unsigned(request.ValueSize), unsigned(valueLength));
        *returned = valueLength;
    }
    return status;
}

// The table is chosen in steps, and the last step that applies wins. It starts as the filter's
// table, becomes the pin descriptor's table when this object is a pin, and becomes the node's
// table when the topology flag is set.
NTSTATUS CKsObject::EnableEvent(PKSEVENT event, ULONG inLength, PKSEVENTDATA data, ULONG dataLength, PIRP irp)
{
    if (inLength < sizeof(KSEVENT)) return STATUS_INVALID_PARAMETER;
    ULONG verb = event->Flags & ~KSEVENT_TYPE_TOPOLOGY;
    const PCFILTER_DESCRIPTOR* descriptor = port_->Descriptor();
    const PCAUTOMATION_TABLE* table = descriptor->AutomationTable;
    if (IsPin()) {
        // Pin descriptors are addressed by the PinSize stride, indexed by PinId().
        auto pins = reinterpret_cast<const UCHAR*>(descriptor->Pins);
        table =
            reinterpret_cast<const PCPIN_DESCRIPTOR*>(pins + size_t(PinId()) * descriptor->PinSize)->AutomationTable;
    }
    bool nodeEvent = (event->Flags & KSEVENT_TYPE_TOPOLOGY) != 0;
    ULONG node = KSFILTER_NODE;
    if (nodeEvent) {
        if (inLength < sizeof(KSE_NODE)) return STATUS_INVALID_PARAMETER;
        node = reinterpret_cast<PKSE_NODE>(event)->NodeId;
        if (node >= descriptor->NodeCount) return STATUS_INVALID_PARAMETER;
        table = NodeAt(descriptor, node)->AutomationTable;
    }
    const PCEVENT_ITEM* item = PcFindEventItem(table, event->Set, event->Id);
    if (!item) return STATUS_NOT_FOUND;

    PCEVENT_REQUEST request = {};
    request.MajorTarget = port_->MajorTarget();
    request.MinorTarget = MinorTarget();
    request.Node = node;
    request.EventItem = item;
    request.Irp = irp;

    if (verb == KSEVENT_TYPE_BASICSUPPORT) {
        // Items that lack the basic-support flag or a handler answer STATUS_NOT_FOUND. Otherwise
        // the handler answers with PCEVENT_VERB_SUPPORT.
        if (!(item->Flags & KSEVENT_TYPE_BASICSUPPORT) || !item->Handler) return STATUS_NOT_FOUND;
        request.Verb = PCEVENT_VERB_SUPPORT;
        return item->Handler(&request);
    }
    // Apart from basic support, only ENABLE is accepted, with or without ONESHOT.
    if ((verb & ~KSEVENT_TYPE_ONESHOT) != KSEVENT_TYPE_ENABLE) return STATUS_INVALID_PARAMETER;
    if (!(item->Flags & KSEVENT_TYPE_ENABLE) || !item->Handler) return STATUS_INVALID_DEVICE_REQUEST;
    if (!data || dataLength < sizeof(KSEVENTDATA)) return STATUS_BUFFER_TOO_SMALL;

    // The entry copies the caller's KSEVENTDATA but also keeps the caller's pointer in ClientData.
    // DisableEvent matches on that pointer, so the same data pointer later names this event.
    auto entry = std::make_unique<KSEVENT_ENTRY>();
    entry->EventData = *data;
    entry->ClientData = data;
    entry->EventItem = item;
    entry->Set = event->Set;
    entry->EventId = event->Id;
    entry->PinEvent = IsPin();
    entry->PinId = PinId();
    entry->NodeEvent = nodeEvent;
    entry->NodeId = node;
    request.EventEntry = entry.get();
    request.Verb = PCEVENT_VERB_ADD;
    NTSTATUS status = item->Handler(&request);
    // The handler may have put the entry on the port list with AddEventToEventList. The entry is
    // taken off that list before the unique_ptr frees it, so GenerateEventList never walks a freed
    // entry.
    if (!NT_SUCCESS(status)) {
        port_->RemoveEvent(entry.get());
        return status;
    }
    // The object takes ownership of the entry only after the handler accepts the ADD.
    std::lock_guard<std::mutex> guard(eventsLock_);
    events_.push_back(std::move(entry));
    return STATUS_SUCCESS;
}

// The matching entry is removed from events_ under the lock. It is then taken off the port list,
// and the handler is called with the lock released. The entry is freed when the function returns,
// after the REMOVE call.
NTSTATUS CKsObject::DisableEvent(const KSEVENTDATA* data)
{
    std::unique_ptr<KSEVENT_ENTRY> entry;
    {
        std::lock_guard<std::mutex> guard(eventsLock_);
        for (auto it = events_.begin(); it != events_.end(); ++it) {
            if ((*it)->ClientData == data) {
                entry = std::move(*it);
                events_.erase(it);
                break;
            }
        }
    }
    // The result is STATUS_UNSUCCESSFUL when no enabled event has this ClientData, for example if
    // the event was already disabled.
    if (!entry) return STATUS_UNSUCCESSFUL;
    port_->RemoveEvent(entry.get());
    PCEVENT_REQUEST request = {};
    request.MajorTarget = port_->MajorTarget();
    request.MinorTarget = MinorTarget();
    request.Node = entry->NodeId;
    request.EventItem = entry->EventItem;
    request.EventEntry = entry.get();
    request.Verb = PCEVENT_VERB_REMOVE;
    // The handler's status is not returned. Once an entry is found, the result is STATUS_SUCCESS.
    entry->EventItem->Handler(&request);
    return STATUS_SUCCESS;
}

void CKsObject::DisableAllEvents()
{
    // The loop reads the front entry's ClientData under the lock, then disables it with the lock
    // released, because DisableEvent takes eventsLock_ itself and std::mutex is not recursive.
    // Each pass removes one entry, and the loop returns when the list is empty.
    for (;;) {
        const KSEVENTDATA* data = nullptr;
        {
            std::lock_guard<std::mutex> guard(eventsLock_);
            if (events_.empty()) return;
            data = events_.front()->ClientData;
        }
        DisableEvent(data);
    }
}

// --- Filters and pins --------------------------------------------------------------------

CKsFilter::CKsFilter(CPortBase* port) : CKsObject(port), pinInstances(port->Descriptor()->PinCount, 0)
{
    // While any filter is open, an unregistered port keeps its miniport (see
    // CPortBase::FilterClosed).
    port_->FilterOpened();
}

CKsFilter::~CKsFilter()
{
    // Events are disabled before FilterClosed, so their REMOVE handlers run while the port still
    // holds its miniport and descriptor.
    DisableAllEvents();
    port_->FilterClosed();
}

NTSTATUS CKsFilter::Property(PKSPROPERTY property, ULONG inLength, PVOID value, ULONG valueLength, ULONG* returned,
                             PIRP irp)
{
    // The header must be present before Flags is read.
    if (inLength < sizeof(KSPROPERTY)) return STATUS_INVALID_PARAMETER;
    // A request without the topology flag first tries the port's built-in filter properties and
    // reaches the filter's automation table only when they leave it unhandled. Node requests go
    // straight to the tables.
    if (!(property->Flags & KSPROPERTY_TYPE_TOPOLOGY)) {
        bool handled = false;
        NTSTATUS status = port_->FilterProperty(this, property, inLength, value, valueLength, returned, &handled);
        if (handled) return status;
    }
    return DispatchToTables(property, inLength, value, valueLength, returned, irp,
                            port_->Descriptor()->AutomationTable);
}

CKsPin::CKsPin(CKsFilter* filter, ULONG pinId) : CKsObject(filter->Port()), filter_(filter), pinId_(pinId)
{
    // This instance is counted both per filter and per port. CheckPinCreate compares these counts
    // with the descriptor maxima, and the CINSTANCES properties report them.
    ++filter_->pinInstances[pinId_];
    ++port_->globalInstances[pinId_];
}

CKsPin::~CKsPin()
{
    // The destructor undoes both counts.
    --filter_->pinInstances[pinId_];
    --port_->globalInstances[pinId_];
}
