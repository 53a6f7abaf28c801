// PortCls's adapter services: the adapter device (FDO), its IRP dispatcher, subdevice and
// physical-connection registration, adapter power management.
#include <kmodel.h>

#include <algorithm>
#include <set>

#include "pc_internal.h"
#include "pcmodel.h"

namespace {

// What PortCls keeps at the start of the FDO's extension.
struct PcExtensionHeader {
    // Checked against kExtensionMagic by FromDeviceObject, so a device object from another driver,
    // or one already passed through DeleteDevice, never resolves to a CPcDevice.
    ULONG64 magic;
    // The owning CPcDevice. PcAddAdapterDevice sets it together with magic, and DeleteDevice
    // clears it.
    CPcDevice* device;
};
// PcAddAdapterDevice writes this value and DeleteDevice zeroes it, so an FDO stops resolving once
// its CPcDevice is freed.
constexpr ULONG64 kExtensionMagic = 0x5043444556494345ull;  // "PCDEVICE"
// PcAddAdapterDevice rejects extension sizes below PORT_CLASS_DEVICE_EXTENSION_SIZE, so this
// assert guarantees the header fits in every FDO extension it creates.
static_assert(sizeof(PcExtensionHeader) <= PORT_CLASS_DEVICE_EXTENSION_SIZE, "fits the reserved part");

// A single mutex guards both Devices() and KsObjects(). As a function-local static it is built on
// first use, whatever the static initialisation order is.
std::mutex& DevicesLock()
{
    static std::mutex lock;
    return lock;
}

// Each CPcDevice made by PcAddAdapterDevice and not yet passed to DeleteDevice. PcForgetDevices
// and pcmodel::Subdevices walk it after copying it under DevicesLock.
std::set<CPcDevice*>& Devices()
{
    static std::set<CPcDevice*> devices;
    return devices;
}

// KS objects alive behind file objects; FsContext values are checked against it.
std::set<CKsObject*>& KsObjects()
{
    static std::set<CKsObject*> objects;
    return objects;
}

// Returns null for a null file, and for an FsContext not in KsObjects(), such as a file this
// driver never created an object for or one whose close already erased it. The test runs under the
// same lock DispatchCreate and DispatchClose hold while inserting and erasing.
CKsObject* KsObjectOf(PFILE_OBJECT file)
{
    if (!file) return nullptr;
    std::lock_guard<std::mutex> guard(DevicesLock());
    auto object = static_cast<CKsObject*>(file->FsContext);
    return KsObjects().count(object) ? object : nullptr;
}

// The status is returned from the argument, because the IRP must not be touched once
// IoCompleteRequest has run.
NTSTATUS CompleteIrp(PIRP irp, NTSTATUS status, ULONG_PTR information = 0)
{
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

// Returning STATUS_MORE_PROCESSING_REQUIRED halts completion, so the IRP is still valid and still
// owned by the waiter, who must complete (or free) it afterward.
NTSTATUS SignalOnCompletion(PDEVICE_OBJECT, PIRP, PVOID context)
{
    KeSetEvent(static_cast<PRKEVENT>(context), IO_NO_INCREMENT, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

// Sends the IRP down the stack and waits for the lower drivers; the IRP stays ours.
NTSTATUS ForwardAndWait(CPcDevice* device, PIRP irp)
{
    // The event is on this stack frame. The wait below keeps the frame alive until the completion
    // routine has signalled it, when the lower driver pends.
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    // The lower driver gets the same parameters. The completion routine is then attached to that
    // copied location.
    IoCopyCurrentIrpStackLocationToNext(irp);
    // The three TRUEs run the routine on success, error and cancel, so a pended IRP signals the
    // event in every case.
    IoSetCompletionRoutine(irp, SignalOnCompletion, &done, TRUE, TRUE, TRUE);
    // Power IRPs must go through PoCallDriver; anything else goes through IoCallDriver.
    bool power = IoGetCurrentIrpStackLocation(irp)->MajorFunction == IRP_MJ_POWER;
    NTSTATUS status = power ? PoCallDriver(device->lower, irp) : IoCallDriver(device->lower, irp);
    // When the IRP pended, the returned status says nothing about the outcome, so the final status
    // is read from the IRP after the wait.
    if (status == STATUS_PENDING) {
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
        status = irp->IoStatus.Status;
    }
    return status;
}

// Reuses the current stack location and sets no completion routine, so after this call the IRP
// belongs to the lower drivers and must not be touched.
NTSTATUS PassDown(CPcDevice* device, PIRP irp)
{
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(device->lower, irp);
}

// Ports get their NotifyPower call in every transition, between the two adapter-order cases. A
// repeated request for the current state returns at once, before any port is notified.
void ChangeDevicePower(CPcDevice* device, DEVICE_POWER_STATE state)
{
    if (state == device->powerState) return;
    POWER_STATE power;
    power.DeviceState = state;
    // Each returned port carries a reference from Subdevices(). The second loop drops them once
    // notification is done.
    std::vector<CPortBase*> ports = device->Subdevices();
    // Entering D0 the adapter wakes first; leaving D0 the miniports go first.
    if (state == PowerDeviceD0 && device->power) device->power->PowerChangeState(power);
    for (CPortBase* port : ports)
        port->NotifyPower(power);
    if (state != PowerDeviceD0 && device->power) device->power->PowerChangeState(power);
    for (CPortBase* port : ports)
        port->ReleasePort();
    // Recorded even when no IAdapterPowerManagement is registered. PoSetPowerState then tells the
    // power manager about the new device state.
    device->powerState = state;
    PoSetPowerState(device->fdo, DevicePowerState, power);
}

// Only device-state IRPs are handled here: the adapter may veto a query, and a set is ordered
// against the lower drivers. System-state IRPs and every other minor code go straight down.
NTSTATUS DispatchPower(CPcDevice* device, PIRP irp)
{
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    bool deviceState = stack->Parameters.Power.Type == DevicePowerState;
    // A refusal from the adapter fails the query at this level, and the lower drivers never see
    // it. An accepted query falls through to the pass-down at the end.
    if (deviceState && stack->MinorFunction == IRP_MN_QUERY_POWER && device->power) {
        NTSTATUS status = device->power->QueryPowerChangeState(stack->Parameters.Power.State);
        if (!NT_SUCCESS(status)) {
            PoStartNextPowerIrp(irp);
            return CompleteIrp(irp, status);
        }
    }
    // A failed power-up forward leaves ports and adapter in their old state. A power-down changes
    // them first and then reports whatever the lower drivers return.
    if (deviceState && stack->MinorFunction == IRP_MN_SET_POWER) {
        DEVICE_POWER_STATE state = stack->Parameters.Power.State.DeviceState;
        NTSTATUS status = STATUS_SUCCESS;
        if (state == PowerDeviceD0) {
            status = ForwardAndWait(device, irp);  // the bus powers up before the adapter
            if (NT_SUCCESS(status)) ChangeDevicePower(device, state);
        } else {
            ChangeDevicePower(device, state);
            status = ForwardAndWait(device, irp);
        }
        // PoStartNextPowerIrp is called before completion, on every exit path, so the power
        // manager may send the next power IRP.
        PoStartNextPowerIrp(irp);
        // Information is kept as the lower drivers set it, because ForwardAndWait left the IRP
        // uncompleted.
        return CompleteIrp(irp, status, irp->IoStatus.Information);
    }
    // This path covers system-power IRPs, other minor codes and device queries the adapter
    // accepted or never saw.
    PoStartNextPowerIrp(irp);
    IoSkipCurrentIrpStackLocation(irp);
    return PoCallDriver(device->lower, irp);
}

// Erases the device from the global set and clears the extension header, so FromDeviceObject
// returns null for this FDO from now on. The FDO itself is not deleted here.
void DeleteDevice(CPcDevice* device)
{
    {
        std::lock_guard<std::mutex> guard(DevicesLock());
        Devices().erase(device);
    }
    auto header = static_cast<PcExtensionHeader*>(device->fdo->DeviceExtension);
    header->magic = 0;
    header->device = nullptr;
    delete device;
}

// Start and capability queries are forwarded and waited for, then finished here. Surprise removal,
// removal, and the query and cancel requests are passed down without waiting.
NTSTATUS DispatchPnp(CPcDevice* device, PIRP irp)
{
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    switch (stack->MinorFunction) {
        case IRP_MN_START_DEVICE: {
            NTSTATUS status = ForwardAndWait(device, irp);
            // The adapter's StartDevice callback runs only after the lower stack has started. Its
            // third argument is passed as null.
            if (NT_SUCCESS(status)) status = device->startDevice(device->fdo, irp, nullptr);
            // Mirrors the final outcome, so a failed start leaves started false even after an
            // earlier success.
            device->started = NT_SUCCESS(status);
            return CompleteIrp(irp, status);
        }
        case IRP_MN_QUERY_CAPABILITIES: {
            NTSTATUS status = ForwardAndWait(device, irp);
            // The lower drivers fill the capabilities first, and the adapter may then adjust that
            // same structure.
            if (NT_SUCCESS(status) && device->power)
                status = device->power->QueryDeviceCapabilities(stack->Parameters.DeviceCapabilities.Capabilities);
            return CompleteIrp(irp, status, irp->IoStatus.Information);
        }
        case IRP_MN_SURPRISE_REMOVAL:
            // Setting success before passing down marks the request as accepted by this driver.
            device->surpriseRemoved = true;
            irp->IoStatus.Status = STATUS_SUCCESS;
            return PassDown(device, irp);
        case IRP_MN_REMOVE_DEVICE: {
            // Windows sends removal only once every handle to the device is closed.
            size_t open = 0;
            {
                std::lock_guard<std::mutex> guard(DevicesLock());
                for (CKsObject* object : KsObjects())
                    open += object->Port()->Device() == device;
            }
            // A nonzero count is reported through kmodel::Fail with that count; teardown then
            // continues.
            if (open) kmodel::Fail("PortCls: device removed with %zu filter or pin handles still open", open);
            // Subdevices are unregistered before the power interface is released, so no port is
            // left registered against a device without power handling.
            device->UnregisterAll();
            if (device->power) {
                device->power->Release();
                device->power = nullptr;
            }
            irp->IoStatus.Status = STATUS_SUCCESS;
            // Read before DeleteDevice frees the CPcDevice. Passing down comes before detaching
            // and deleting, which is the removal order the PnP stack expects.
            PDEVICE_OBJECT fdo = device->fdo;
            PDEVICE_OBJECT lower = device->lower;
            NTSTATUS status = PassDown(device, irp);
            IoDetachDevice(lower);
            DeleteDevice(device);
            // The FDO is deleted last, because DeleteDevice still writes to its extension.
            IoDeleteDevice(fdo);
            return status;
        }
        // These are accepted without any check of open handles or subdevices.
        case IRP_MN_QUERY_REMOVE_DEVICE:
        case IRP_MN_CANCEL_REMOVE_DEVICE:
        case IRP_MN_QUERY_STOP_DEVICE:
        case IRP_MN_CANCEL_STOP_DEVICE:
            irp->IoStatus.Status = STATUS_SUCCESS;
            return PassDown(device, irp);
        default:
            return PassDown(device, irp);
    }
}

// File name of a pin create: "\" followed by KSNAME_Pin in registry form.
const std::u16string& PinCreateName()
{
    // DispatchCreate compares a file name against this case-insensitively. Filter::CreatePin in
    // the client builds the same string.
    static const std::u16string name = u"\\{146F1A80-4791-11D0-A5D6-28DB04C10000}";
    return name;
}

// A create whose related file object is a KS filter is a pin create. Any other create opens a
// filter by subdevice name. A created object is recorded in KsObjects() and in the file's
// FsContext.
NTSTATUS DispatchCreate(CPcDevice* device, PIRP irp)
{
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    PFILE_OBJECT file = stack->FileObject;
    if (!file) return CompleteIrp(irp, STATUS_INVALID_PARAMETER);
    // FileName.Length counts bytes, so it is divided by sizeof(WCHAR). A null buffer gives an
    // empty name, which no subdevice matches unless one was registered empty, and
    // PcRegisterSubdevice refuses that.
    std::u16string fileName(file->FileName.Buffer ? file->FileName.Buffer : u"", file->FileName.Length / sizeof(WCHAR));
    CKsObject* parent = KsObjectOf(file->RelatedFileObject);
    CKsObject* created = nullptr;
    NTSTATUS status;
    if (parent) {
        // Pin create: the KSPIN_CONNECT and the data format travel in the create's EA buffer.
        ULONG length = stack->Parameters.Create.EaLength;
        auto buffer = static_cast<const UCHAR*>(irp->AssociatedIrp.SystemBuffer);
        // Only a filter accepts a pin create, and only under the pin name. Creating a pin relative
        // to a pin is refused.
        if (parent->IsPin() || !PcEqualNoCase(fileName, PinCreateName()))
            status = STATUS_INVALID_DEVICE_REQUEST;
        else if (!buffer || length < sizeof(KSPIN_CONNECT) + sizeof(KSDATAFORMAT))
            status = STATUS_INVALID_PARAMETER;
        else {
            CKsPin* pin = nullptr;
            auto filter = static_cast<CKsFilter*>(parent);
            // The data format starts right after KSPIN_CONNECT and gets the remaining EA bytes.
            // For example, an EA buffer of sizeof(KSPIN_CONNECT) + 64 bytes hands CreatePin a
            // 64-byte format.
            status = filter->Port()->CreatePin(filter, reinterpret_cast<const KSPIN_CONNECT*>(buffer),
                                               reinterpret_cast<const KSDATAFORMAT*>(buffer + sizeof(KSPIN_CONNECT)),
                                               length - ULONG(sizeof(KSPIN_CONNECT)), &pin);
            if (NT_SUCCESS(status)) {
                // openPins keeps the filter alive while its pins exist; DispatchClose deletes the
                // filter only when this reaches zero after the filter's own close.
                ++filter->openPins;
                created = pin;
            }
        }
    } else {
        // Strips one leading backslash, so "\Wave" looks up "Wave". FindSubdevice then compares
        // names case-insensitively.
        std::u16string name = !fileName.empty() && fileName[0] == u'\\' ? fileName.substr(1) : fileName;
        CPortBase* port = device->FindSubdevice(name);
        if (!port)
            status = STATUS_OBJECT_NAME_NOT_FOUND;
        else {
            // The reference FindSubdevice added is released right after the filter is constructed.
            created = new CKsFilter(port);
            port->ReleasePort();
            status = STATUS_SUCCESS;
        }
    }
    // Only successful creates are registered. A failed create leaves FsContext untouched, so
    // KsObjectOf on that file returns null.
    if (created) {
        std::lock_guard<std::mutex> guard(DevicesLock());
        KsObjects().insert(created);
        file->FsContext = created;
    }
    return CompleteIrp(irp, status);
}

// Close erases the object first, so later requests on the file miss it. A pin is deleted at once.
// A filter closed before its pins is only marked: with two pins open it stays, and the second
// pin's close deletes it.
NTSTATUS DispatchClose(PIRP irp)
{
    PFILE_OBJECT file = IoGetCurrentIrpStackLocation(irp)->FileObject;
    CKsObject* object = KsObjectOf(file);
    if (object) {
        {
            std::lock_guard<std::mutex> guard(DevicesLock());
            KsObjects().erase(object);
        }
        // Cleared so a reused or stale file object cannot reach the object deleted below.
        file->FsContext = nullptr;
        // A filter lives until its last pin is closed.
        CKsFilter* filter = object->IsPin() ? static_cast<CKsPin*>(object)->Filter() : static_cast<CKsFilter*>(object);
        if (object->IsPin()) {
            delete object;
            --filter->openPins;
        } else {
            filter->closed = true;
        }
        if (filter->closed && filter->openPins == 0) delete filter;
    }
    // A close on a file with no registered object still succeeds.
    return CompleteIrp(irp, STATUS_SUCCESS);
}

// A copy of a caller's buffer of exactly its stated size (operator new[] aligns it for any
// KS structure), so a handler that reads or writes past it is caught.
std::unique_ptr<UCHAR[]> Capture(const void* buffer, ULONG length)
{
    // A zero length yields null, so a handler sees a null output buffer when outLength is zero.
    if (length == 0) return nullptr;
    std::unique_ptr<UCHAR[]> copy(new UCHAR[length]);
    std::memcpy(copy.get(), buffer, length);
    return copy;
}

// Input comes through Type3InputBuffer and output through UserBuffer. Property requests are
// captured into exact-size heap copies, so the handler works on the copies rather than caller
// memory.
NTSTATUS DispatchDeviceControl(PIRP irp)
{
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    CKsObject* object = KsObjectOf(stack->FileObject);
    if (!object) return CompleteIrp(irp, STATUS_INVALID_DEVICE_REQUEST);
    ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
    ULONG inLength = stack->Parameters.DeviceIoControl.InputBufferLength;
    ULONG outLength = stack->Parameters.DeviceIoControl.OutputBufferLength;
    PVOID input = stack->Parameters.DeviceIoControl.Type3InputBuffer;
    PVOID output = irp->UserBuffer;
    // A nonzero length with a null pointer is rejected; a zero length with a null pointer is
    // allowed.
    if ((inLength && !input) || (outLength && !output)) return CompleteIrp(irp, STATUS_INVALID_PARAMETER);

    switch (code) {
        case IOCTL_KS_PROPERTY: {
            if (inLength < sizeof(KSPROPERTY)) return CompleteIrp(irp, STATUS_INVALID_PARAMETER);
            std::unique_ptr<UCHAR[]> in = Capture(input, inLength);
            std::unique_ptr<UCHAR[]> out = Capture(output, outLength);
            auto property = reinterpret_cast<PKSPROPERTY>(in.get());
            // The topology bit is masked out, so a node set still counts as a set. SET|TOPOLOGY
            // becomes SET and counts; GET|TOPOLOGY does not.
            bool set = (property->Flags & ~KSPROPERTY_TYPE_TOPOLOGY) == KSPROPERTY_TYPE_SET;
            ULONG returned = 0;
            NTSTATUS status = object->Property(property, inLength, out.get(), outLength, &returned, irp);
            if (set)
                returned = 0;  // a set sends its value and gets nothing back
            else if (NT_SUCCESS(status) && outLength)
                std::memcpy(output, out.get(), std::min(returned, outLength));
            return CompleteIrp(irp, status, returned);
        }
        case IOCTL_KS_ENABLE_EVENT: {
            if (inLength < sizeof(KSEVENT)) return CompleteIrp(irp, STATUS_INVALID_PARAMETER);
            std::unique_ptr<UCHAR[]> in = Capture(input, inLength);
            // The KSEVENTDATA is passed in place, not captured, so the handler sees the caller's
            // structure. ControlEvent later sends that same address to disable the event.
            NTSTATUS status = object->EnableEvent(reinterpret_cast<PKSEVENT>(in.get()), inLength,
                                                  static_cast<PKSEVENTDATA>(output), outLength, irp);
            return CompleteIrp(irp, status);
        }
        case IOCTL_KS_DISABLE_EVENT:
            // Disable reads the KSEVENTDATA straight from the caller's input pointer, with no
            // capture.
            if (inLength < sizeof(KSEVENTDATA)) return CompleteIrp(irp, STATUS_INVALID_PARAMETER);
            return CompleteIrp(irp, object->DisableEvent(static_cast<const KSEVENTDATA*>(input)));
        case IOCTL_KS_METHOD:
            return CompleteIrp(irp, STATUS_NOT_FOUND);  // no methods in this system
        default:
            return CompleteIrp(irp, STATUS_INVALID_DEVICE_REQUEST);
    }
}

}  // namespace

// --- CPcDevice ---------------------------------------------------------------------------

CPcDevice* CPcDevice::FromDeviceObject(PVOID deviceObject)
{
    // Returns null for a null object, a device with no extension, or an extension without the
    // magic, such as another driver's device or one already through DeleteDevice.
    auto fdo = static_cast<PDEVICE_OBJECT>(deviceObject);
    if (!fdo || !fdo->DeviceExtension) return nullptr;
    auto header = static_cast<PcExtensionHeader*>(fdo->DeviceExtension);
    return header->magic == kExtensionMagic ? header->device : nullptr;
}

// Registration enables one device interface per descriptor category, with the subdevice name as
// reference string, and keeps one port reference until UnregisterSubdevice. A failure at any
// category disables and frees the links made so far and adds no reference.
NTSTATUS CPcDevice::RegisterSubdevice(const std::u16string& name, CPortBase* port)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (const Subdevice& s : subdevices_) {
        // Names clash case-insensitively, so "Wave" and "WAVE" collide. The same port under a
        // second name is refused.
        if (PcEqualNoCase(s.name, name)) return STATUS_OBJECT_NAME_COLLISION;
        if (s.port == port) return STATUS_INVALID_DEVICE_REQUEST;
    }
    // maxObjects comes from PcAddAdapterDevice; with MaxObjects 2 the third registration fails.
    if (subdevices_.size() >= maxObjects) return STATUS_INSUFFICIENT_RESOURCES;
    Subdevice subdevice{name, port, {}};
    const PCFILTER_DESCRIPTOR* d = port->Descriptor();
    UNICODE_STRING reference;
    // Points into the local name, which stays in place for the whole loop. The strings the calls
    // return are separately allocated and are freed with RtlFreeUnicodeString.
    reference.Buffer = subdevice.name.data();
    reference.Length = USHORT(subdevice.name.size() * sizeof(WCHAR));
    reference.MaximumLength = reference.Length;
    NTSTATUS status = STATUS_SUCCESS;
    // Stops at the first failing category. A descriptor with CategoryCount 0 registers the
    // subdevice with no interface links.
    for (ULONG i = 0; i < d->CategoryCount && NT_SUCCESS(status); ++i) {
        UNICODE_STRING link = {};
        status = IoRegisterDeviceInterface(pdo, &d->Categories[i], &reference, &link);
        if (NT_SUCCESS(status)) {
            // The link is stored before it is enabled, so a failed enable still has it disabled
            // and freed in the cleanup below.
            subdevice.links.push_back(link);
            status = IoSetDeviceInterfaceState(&link, TRUE);
        }
    }
    if (!NT_SUCCESS(status)) {
        for (UNICODE_STRING& link : subdevice.links) {
            IoSetDeviceInterfaceState(&link, FALSE);
            RtlFreeUnicodeString(&link);
        }
        return status;
    }
    // This reference belongs to the subdevices_ entry and is dropped by UnregisterSubdevice.
    port->AddRefPort();
    port->SetRegistration(this, name);
    subdevices_.push_back(std::move(subdevice));
    return STATUS_SUCCESS;
}

// The entry and its connections are removed under lock_. Interface teardown and the port's
// Unregister and ReleasePort calls then run after the lock is dropped. A port that is not
// registered gets STATUS_NOT_FOUND.
NTSTATUS CPcDevice::UnregisterSubdevice(CPortBase* port)
{
    Subdevice removed;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        auto it =
            std::find_if(subdevices_.begin(), subdevices_.end(), [port](const Subdevice& s) { return s.port == port; });
        if (it == subdevices_.end()) return STATUS_NOT_FOUND;
        removed = std::move(*it);
        subdevices_.erase(it);
        // Called with lock_ held, which DropConnectionsOf relies on.
        DropConnectionsOf(port);
    }
    for (UNICODE_STRING& link : removed.links) {
        IoSetDeviceInterfaceState(&link, FALSE);
        RtlFreeUnicodeString(&link);
    }
    port->Unregister();
    port->ReleasePort();
    return STATUS_SUCCESS;
}

// Unregisters the last entry each round and releases the lock in between, so each
// UnregisterSubdevice runs its port callbacks unlocked. The remaining connections are then
// cleared, including any that named ports never registered here.
void CPcDevice::UnregisterAll()
{
    for (;;) {
        CPortBase* port = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(lock_);
            if (subdevices_.empty()) break;
            port = subdevices_.back().port;
        }
        UnregisterSubdevice(port);
    }
    std::lock_guard<std::recursive_mutex> guard(lock_);
    connections_.clear();
}

// A returned port carries an added reference that the caller must release; an unknown name returns
// null without one.
CPortBase* CPcDevice::FindSubdevice(const std::u16string& name)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (const Subdevice& s : subdevices_) {
        if (PcEqualNoCase(s.name, name)) {
            s.port->AddRefPort();
            return s.port;
        }
    }
    return nullptr;
}

// Each returned port carries one reference; ChangeDevicePower and pcmodel::Subdevices release each
// after use.
std::vector<CPortBase*> CPcDevice::Subdevices()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    std::vector<CPortBase*> ports;
    for (const Subdevice& s : subdevices_) {
        s.port->AddRefPort();
        ports.push_back(s.port);
    }
    return ports;
}

// Links are stored in descriptor category order by RegisterSubdevice, so index i is the link for
// Categories[i]. An unknown port or an index past the links gives an empty string.
std::u16string CPcDevice::LinkOf(CPortBase* port, ULONG category)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (const Subdevice& s : subdevices_)
        if (s.port == port && category < s.links.size())
            return std::u16string(s.links[category].Buffer, s.links[category].Length / sizeof(WCHAR));
    return std::u16string();
}

// Direction matters: port A pin 0 to port B pin 1 does not equal B pin 1 to A pin 0.
static bool SameConnection(const PcPhysicalConnection& a, const PcPhysicalConnection& b)
{
    return a.from == b.from && a.fromPin == b.fromPin && a.to == b.to && a.toPin == b.toPin;
}

// Adding an existing connection succeeds without storing a second copy.
NTSTATUS CPcDevice::AddConnection(const PcPhysicalConnection& connection)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (const PcPhysicalConnection& c : connections_)
        if (SameConnection(c, connection)) return STATUS_SUCCESS;
    connections_.push_back(connection);
    return STATUS_SUCCESS;
}

// Removes the first exact match, comparing direction too; a missing connection gives
// STATUS_NOT_FOUND.
NTSTATUS CPcDevice::RemoveConnection(const PcPhysicalConnection& connection)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        if (SameConnection(*it, connection)) {
            connections_.erase(it);
            return STATUS_SUCCESS;
        }
    }
    return STATUS_NOT_FOUND;
}

// Returns the first connection touching this port and pin at either end. On false, *found is left
// unchanged.
bool CPcDevice::FindConnection(CPortBase* port, ULONG pin, PcPhysicalConnection* found)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (const PcPhysicalConnection& c : connections_) {
        if ((c.from == port && c.fromPin == pin) || (c.to == port && c.toPin == pin)) {
            *found = c;
            return true;
        }
    }
    return false;
}

// Takes no lock itself; callers must hold lock_, as UnregisterSubdevice does.
void CPcDevice::DropConnectionsOf(CPortBase* port)
{
    connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                      [port](const PcPhysicalConnection& c) { return c.from == port || c.to == port; }),
                       connections_.end());
}

// --- Adapter services ----------------------------------------------------------------------

NTSTATUS PcInitializeAdapterDriver(PDRIVER_OBJECT DriverObject, PUNICODE_STRING, PDRIVER_ADD_DEVICE AddDevice)
{
    if (!DriverObject || !AddDevice) return STATUS_INVALID_PARAMETER;
    // Every major function goes to PcDispatchIrp, which passes the majors it does not handle down
    // the stack.
    for (PDRIVER_DISPATCH& dispatch : DriverObject->MajorFunction)
        dispatch = PcDispatchIrp;
    if (DriverObject->DriverExtension) DriverObject->DriverExtension->AddDevice = AddDevice;
    return STATUS_SUCCESS;
}

// A zero DeviceExtensionSize means the minimum. The CPcDevice is reachable only through the FDO
// extension header and the global set, both filled once the attach has succeeded.
NTSTATUS PcAddAdapterDevice(PDRIVER_OBJECT DriverObject, PDEVICE_OBJECT PhysicalDeviceObject,
                            PCPFNSTARTDEVICE StartDevice, ULONG MaxObjects, ULONG DeviceExtensionSize)
{
    if (DeviceExtensionSize == 0) DeviceExtensionSize = PORT_CLASS_DEVICE_EXTENSION_SIZE;
    if (!DriverObject || !PhysicalDeviceObject || !StartDevice || MaxObjects == 0 ||
        DeviceExtensionSize < PORT_CLASS_DEVICE_EXTENSION_SIZE)
        return STATUS_INVALID_PARAMETER;
    PDEVICE_OBJECT fdo = nullptr;
    NTSTATUS status = IoCreateDevice(DriverObject, DeviceExtensionSize, nullptr, FILE_DEVICE_KS,
                                     FILE_AUTOGENERATED_DEVICE_NAME | FILE_DEVICE_SECURE_OPEN, FALSE, &fdo);
    if (!NT_SUCCESS(status)) return status;
    // If the attach fails, the FDO is deleted before any CPcDevice is created, so nothing is left
    // to clean up.
    PDEVICE_OBJECT lower = IoAttachDeviceToDeviceStack(fdo, PhysicalDeviceObject);
    if (!lower) {
        IoDeleteDevice(fdo);
        return STATUS_DEVICE_REMOVED;
    }
    auto device = new CPcDevice;
    device->driver = DriverObject;
    device->fdo = fdo;
    device->pdo = PhysicalDeviceObject;
    device->lower = lower;
    device->startDevice = StartDevice;
    device->maxObjects = MaxObjects;
    auto header = static_cast<PcExtensionHeader*>(fdo->DeviceExtension);
    header->magic = kExtensionMagic;
    header->device = device;
    // One more location than the lower stack, so ForwardAndWait and PassDown always have a next
    // location to use.
    fdo->StackSize = CCHAR(lower->StackSize + 1);
    fdo->Flags |= DO_DIRECT_IO | DO_POWER_PAGABLE;
    // Clearing the flag lets the I/O manager send requests, opens included, to the new FDO.
    fdo->Flags &= ~DO_DEVICE_INITIALIZING;
    std::lock_guard<std::mutex> guard(DevicesLock());
    Devices().insert(device);
    return STATUS_SUCCESS;
}

NTSTATUS PcDispatchIrp(PDEVICE_OBJECT DeviceObject, PIRP Irp)
{
    CPcDevice* device = CPcDevice::FromDeviceObject(DeviceObject);
    // A device object whose extension fails the magic check gets STATUS_INVALID_DEVICE_REQUEST
    // instead of being passed down.
    if (!device) return CompleteIrp(Irp, STATUS_INVALID_DEVICE_REQUEST);
    switch (IoGetCurrentIrpStackLocation(Irp)->MajorFunction) {
        case IRP_MJ_PNP:
            return DispatchPnp(device, Irp);
        case IRP_MJ_POWER:
            return DispatchPower(device, Irp);
        case IRP_MJ_CREATE:
            return DispatchCreate(device, Irp);
        case IRP_MJ_CLOSE:
            return DispatchClose(Irp);
        case IRP_MJ_CLEANUP:
            // Cleanup has no work of its own; teardown of KS objects happens on close.
            return CompleteIrp(Irp, STATUS_SUCCESS);
        case IRP_MJ_DEVICE_CONTROL:
            return DispatchDeviceControl(Irp);
        default:
            return PassDown(device, Irp);
    }
}

NTSTATUS PcCompleteIrp(PDEVICE_OBJECT, PIRP Irp, NTSTATUS Status)
{
    // Keeps whatever Information the caller already set on the IRP.
    return CompleteIrp(Irp, Status, Irp->IoStatus.Information);
}

NTSTATUS PcNewPort(PPORT* OutPort, REFCLSID ClassId)
{
    if (!OutPort) return STATUS_INVALID_PARAMETER;
    *OutPort = nullptr;
    if (IsEqualGUID(ClassId, CLSID_PortTopology)) return PcCreatePortTopology(OutPort);
    if (IsEqualGUID(ClassId, CLSID_PortWaveRT)) return PcCreatePortWaveRT(OutPort);
    if (IsEqualGUID(ClassId, CLSID_PortWaveCyclic)) return PcCreatePortWaveCyclic(OutPort);
    return STATUS_NOT_SUPPORTED;
}

NTSTATUS PcRegisterSubdevice(PDEVICE_OBJECT DeviceObject, PCWSTR Name, PUNKNOWN Unknown)
{
    CPcDevice* device = CPcDevice::FromDeviceObject(DeviceObject);
    if (!device || !Name || !*Name) return STATUS_INVALID_PARAMETER;
    // The port reference obtained here is dropped on every path below. RegisterSubdevice takes its
    // own reference when it succeeds.
    CPortBase* port = PcPortFromUnknown(Unknown);
    if (!port) return STATUS_INVALID_PARAMETER;
    // A port that was never initialised cannot be registered.
    NTSTATUS status = port->Initialized() ? device->RegisterSubdevice(Name, port) : STATUS_INVALID_DEVICE_REQUEST;
    port->ReleasePort();
    return status;
}

NTSTATUS PcRegisterPhysicalConnection(PDEVICE_OBJECT DeviceObject, PUNKNOWN FromUnknown, ULONG FromPin,
                                      PUNKNOWN ToUnknown, ULONG ToPin)
{
    CPcDevice* device = CPcDevice::FromDeviceObject(DeviceObject);
    CPortBase* from = PcPortFromUnknown(FromUnknown);
    CPortBase* to = PcPortFromUnknown(ToUnknown);
    NTSTATUS status = STATUS_INVALID_PARAMETER;
    // Pin indices are checked against each descriptor: with PinCount 3, pins 0 to 2 pass and pin 3
    // fails.
    if (device && from && to && from->Initialized() && to->Initialized() && FromPin < from->Descriptor()->PinCount &&
        ToPin < to->Descriptor()->PinCount)
        status = device->AddConnection({from, FromPin, to, ToPin});
    if (from) from->ReleasePort();
    if (to) to->ReleasePort();
    return status;
}

NTSTATUS PcRegisterAdapterPowerManagement(PUNKNOWN Unknown, PVOID pvContext1)
{
    // The second argument is treated as the adapter's device object.
    CPcDevice* device = CPcDevice::FromDeviceObject(pvContext1);
    if (!device || !Unknown) return STATUS_INVALID_PARAMETER;
    PVOID power = nullptr;
    NTSTATUS status = Unknown->QueryInterface(IID_IAdapterPowerManagement, &power);
    if (!NT_SUCCESS(status)) return status;
    // Replacing an interface releases the previous one. The reference from QueryInterface is kept
    // until unregistration or removal.
    if (device->power) device->power->Release();
    device->power = static_cast<IAdapterPowerManagement*>(power);
    return STATUS_SUCCESS;
}

NTSTATUS PcUnregisterAdapterPowerManagement(PDEVICE_OBJECT DeviceObject)
{
    CPcDevice* device = CPcDevice::FromDeviceObject(DeviceObject);
    if (!device) return STATUS_INVALID_PARAMETER;
    if (device->power) {
        device->power->Release();
        device->power = nullptr;
    }
    return STATUS_SUCCESS;
}

NTSTATUS PcGetDeviceProperty(PVOID DeviceObject, DEVICE_REGISTRY_PROPERTY DeviceProperty, ULONG BufferLength,
                             PVOID PropertyBuffer, PULONG ResultLength)
{
    CPcDevice* device = CPcDevice::FromDeviceObject(DeviceObject);
    if (!device) return STATUS_INVALID_PARAMETER;
    // Queries the PDO, not the FDO, so the property comes from the bus driver's device.
    return IoGetDeviceProperty(device->pdo, DeviceProperty, BufferLength, PropertyBuffer, ResultLength);
}

// --- Harness view ------------------------------------------------------------------------

void PcForgetDevices()
{
    // Tears everything down without sending any IRP. KS objects are freed first, then each device
    // is unregistered, its power interface released, and its CPcDevice deleted. The FDOs are
    // neither detached nor deleted.
    std::vector<CKsObject*> objects;
    std::set<CKsFilter*> filters;
    {
        std::lock_guard<std::mutex> guard(DevicesLock());
        objects.assign(KsObjects().begin(), KsObjects().end());
        KsObjects().clear();
    }
    // Collecting filters in a set deletes each one once, whether it was reached through its own
    // entry, through several pins, or both.
    for (CKsObject* object : objects) {  // pins first: each refers to its filter
        if (object->IsPin()) {
            filters.insert(static_cast<CKsPin*>(object)->Filter());
            delete object;
        } else {
            filters.insert(static_cast<CKsFilter*>(object));
        }
    }
    for (CKsFilter* filter : filters)
        delete filter;
    std::vector<CPcDevice*> devices;
    {
        std::lock_guard<std::mutex> guard(DevicesLock());
        devices.assign(Devices().begin(), Devices().end());
    }
    for (CPcDevice* device : devices) {
        device->UnregisterAll();
        if (device->power) {
            device->power->Release();
            device->power = nullptr;
        }
        DeleteDevice(device);
    }
}

namespace pcmodel {

// Produces one entry per device, port and category, with that category's link. The device list is
// copied under the global lock, then each device is read under its own lock.
std::vector<SubdeviceInfo> Subdevices()
{
    std::vector<CPcDevice*> devices;
    {
        std::lock_guard<std::mutex> guard(DevicesLock());
        devices.assign(Devices().begin(), Devices().end());
    }
    std::vector<SubdeviceInfo> result;
    for (CPcDevice* device : devices) {
        for (CPortBase* port : device->Subdevices()) {
            const PCFILTER_DESCRIPTOR* d = port->Descriptor();
            // A port with no descriptor contributes no entries.
            for (ULONG i = 0; d && i < d->CategoryCount; ++i)
                result.push_back({device->fdo, port->Name(), d->Categories[i], device->LinkOf(port, i)});
            port->ReleasePort();
        }
    }
    return result;
}

std::vector<SubdeviceInfo> SubdevicesOfCategory(const GUID& category)
{
    std::vector<SubdeviceInfo> result;
    for (const SubdeviceInfo& info : Subdevices())
        if (IsEqualGUID(info.category, category)) result.push_back(info);
    return result;
}

}  // namespace pcmodel
