// The I/O manager: driver and device objects, device stacks, IRPs with completion, cancel and
// buffered copy-back, and memory descriptors with their mappings.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "internal.h"

namespace kmodel::detail {

// Another thread may cancel an IRP while its sender completes or frees it: the model's own checks
// read the cancel fields as the cancel path writes them, atomically.
PDRIVER_CANCEL CancelRoutineOf(PIRP irp) { return __atomic_load_n(&irp->CancelRoutine, __ATOMIC_SEQ_CST); }

bool IsCancelled(PIRP irp) { return __atomic_load_n(&irp->Cancel, __ATOMIC_SEQ_CST) != FALSE; }

namespace {

constexpr std::align_val_t kDeviceAlignment{16};

// Bookkeeping for one IRP, kept in Io::irps and keyed by the IRP pointer. The state moves from
// Idle to InDriver in IofCallDriver and to Completing in IofCompleteRequest. From there it becomes
// Held when a completion routine returns STATUS_MORE_PROCESSING_REQUIRED, or Done just before
// FinishIrp. IoReuseIrp puts it back to Idle.
struct IrpRecord {
    // IofCallDriver accepts both Idle and Held IRPs. IofCompleteRequest accepts Held only while a
    // level is left.
    enum State { Idle, InDriver, Completing, Held, Done } state = Idle;
    bool built = false;  // by IoBuildDeviceIoControlRequest or a harness request: freed at completion
    // Cached from the requestor process by SetIrpRequestor and returned by IoIs32bitProcess. It
    // stays false for IRPs that have no requestor.
    bool is32bit = false;
    PEPROCESS requestor = nullptr;
    // Transfer method taken from the control code. It only matters when deviceControl is set, and
    // FinishIrp copies back only for METHOD_BUFFERED.
    ULONG method = METHOD_BUFFERED;
    bool deviceControl = false;
    // The caller's output buffer. FinishIrp copies at most outputLength bytes into it from
    // systemBuffer.
    PVOID userOutput = nullptr;
    ULONG outputLength = 0;
    // Owned by this record. It is released by FreeIrpMemory or ForgetIo.
    PVOID systemBuffer = nullptr;
    // Either may be null. FinishIrp fills iosb and sets event after any copy-back.
    PKEVENT event = nullptr;
    PIO_STATUS_BLOCK iosb = nullptr;
    int pins = 0;  // a harness cancel in progress keeps the memory
    // Set when FinishIrp ran while the IRP was pinned. The UnpinIrp that drops the last pin then
    // frees the IRP.
    bool freePending = false;
};

// The single shared state of the I/O manager, and lock guards every member. The mutex is recursive
// so that RecordOf, IoGetAttachedDevice and PinIrp can be called by code that already holds it.
struct Io {
    std::recursive_mutex lock;
    // Every IRP from NewIrp that has not been freed. A pointer missing here is treated as freed or
    // as not an IRP.
    std::map<PIRP, IrpRecord> irps;
    std::vector<PDRIVER_OBJECT> drivers;
    // Owns each DeviceRecord. An entry is erased by the release callback given to RegisterObject
    // in IoCreateDevice, not by IoDeleteDevice, so a deleted device can still be listed.
    std::map<PDEVICE_OBJECT, std::unique_ptr<DeviceRecord>> devices;
    std::map<PMDL, void*> pages;  // MDLs from MmAllocatePagesForMdl and their memory
    // Backs IoAcquireCancelSpinLock and IoReleaseCancelSpinLock. ForgetIo resets it to 0.
    KSPIN_LOCK cancelLock = 0;
    // Set by FailUserMappings. While it is true, user-mode MmMapLockedPagesSpecifyCache returns
    // null.
    bool failUserMappings = false;
};

// A function-local static built on first use, so every caller shares one Io.
Io& IO()
{
    static Io io;
    return io;
}

// Supplies the text for failure and leak messages. The "?" covers values outside the enum.
const char* StateName(IrpRecord::State state)
{
    switch (state) {
        case IrpRecord::Idle:
            return "not sent";
        case IrpRecord::InDriver:
            return "in a driver";
        case IrpRecord::Completing:
            return "being completed";
        case IrpRecord::Held:
            return "held by its sender after completion";
        case IrpRecord::Done:
            return "completed";
    }
    return "?";
}

// Releases what an IRP owns: the system buffer, then the whole MDL chain, then the malloc'd IRP
// block. Next is read before each IoFreeMdl because the MDL is gone afterwards. The caller must
// erase the record itself.
void FreeIrpMemory(PIRP irp, IrpRecord& record)
{
    if (record.systemBuffer) SystemFree(record.systemBuffer);
    PMDL mdl = irp->MdlAddress;
    while (mdl) {
        PMDL next = mdl->Next;
        IoFreeMdl(mdl);
        mdl = next;
    }
    std::free(irp);
}

// Every dispatch slot of a new driver starts here. An IRP sent to a major function the driver
// never set is completed at once with STATUS_INVALID_DEVICE_REQUEST and zero Information.
NTSTATUS InvalidDeviceRequest(PDEVICE_OBJECT, PIRP irp)
{
    irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
    irp->IoStatus.Information = 0;
    IofCompleteRequest(irp, IO_NO_INCREMENT);
    return STATUS_INVALID_DEVICE_REQUEST;
}

// The I/O manager's part at the end of completion: copy back, status block, event, free.
void FinishIrp(PIRP irp)
{
    Io& io = IO();
    std::unique_lock<std::recursive_mutex> lock(io.lock);
    // operator[] inserts a default record, with built false, for an IRP not in irps. Such an IRP
    // therefore takes the Fail path below.
    IrpRecord& record = io.irps[irp];
    // An IRP from IoAllocateIrp belongs to its sender, so completion must never run past its top
    // level. When it does, the record is left in irps and nothing is freed.
    if (!record.built) {
        // The lock is released first, so Fail runs without the I/O lock held.
        lock.unlock();
        Fail(
            "IRP %p from IoAllocateIrp was completed to the top: the sender's completion routine must return "
            "STATUS_MORE_PROCESSING_REQUIRED",
            static_cast<void*>(irp));
        return;
    }
    const NTSTATUS status = irp->IoStatus.Status;
    // Copy-back happens only for buffered device controls whose status is not an error. Warning
    // statuses such as STATUS_BUFFER_OVERFLOW still copy.
    if (record.deviceControl && record.method == METHOD_BUFFERED && !NT_ERROR(status) && record.userOutput) {
        ULONG_PTR count = irp->IoStatus.Information;
        // With outputLength 16 and Information 20, the overrun is reported and only 16 bytes are
        // copied.
        if (count > record.outputLength) {
            Fail("IRP %p completed with Information %llu above the output length %u", static_cast<void*>(irp),
                 static_cast<unsigned long long>(count), record.outputLength);
            count = record.outputLength;
        }
        std::memcpy(record.userOutput, record.systemBuffer, count);
    }
    // The caller's status block gets the IoStatus exactly as completed, including the unclamped
    // Information.
    if (record.iosb) *record.iosb = irp->IoStatus;
    // The event pointer is saved while locked because the record may be erased just below.
    PKEVENT event = record.event;
    // A pinned IRP keeps its memory for the cancel in progress, and UnpinIrp frees it later.
    if (record.pins > 0) {
        record.freePending = true;
    } else {
        FreeIrpMemory(irp, record);
        io.irps.erase(irp);
    }
    lock.unlock();
    // The event is set after unlocking and possibly after the IRP is freed, so only the saved
    // pointer is used.
    if (event) KeSetEvent(event, IO_NO_INCREMENT, FALSE);
}

// Allocates an IRP with stackSize stack locations, initialises it and registers a fresh Idle
// record. It returns null without registering anything when malloc fails.
PIRP NewIrp(CCHAR stackSize)
{
    // For stackSize 3 this is sizeof(IRP) plus three IO_STACK_LOCATIONs, truncated to USHORT.
    const size_t size = IoSizeOfIrp(stackSize);
    PIRP irp = static_cast<PIRP>(std::malloc(size));
    if (!irp) return nullptr;
    IoInitializeIrp(irp, static_cast<USHORT>(size), stackSize);
    Io& io = IO();
    std::lock_guard<std::recursive_mutex> guard(io.lock);
    // Assignment replaces any stale record left at a reused address.
    io.irps[irp] = IrpRecord();
    return irp;
}

}  // namespace

// Returns null for pointers IoCreateDevice never made, or whose record the release callback has
// erased. A deleted but still referenced device still has its record.
DeviceRecord* RecordOf(PDEVICE_OBJECT device)
{
    Io& io = IO();
    std::lock_guard<std::recursive_mutex> guard(io.lock);
    auto it = io.devices.find(device);
    return it == io.devices.end() ? nullptr : it->second.get();
}

// Follows each record's lower link downward until it reaches a record marked isPdo. For a filter
// over an FDO over a PDO, it returns the PDO. It returns null if the chain leaves known devices or
// ends with no PDO.
PDEVICE_OBJECT PdoOf(PDEVICE_OBJECT device)
{
    Io& io = IO();
    std::lock_guard<std::recursive_mutex> guard(io.lock);
    // The lock is held for the whole walk so that attach and detach cannot change the chain
    // midway.
    for (;;) {
        DeviceRecord* record = RecordOf(device);
        if (!record) return nullptr;
        if (record->isPdo) return device;
        if (!record->lower) return nullptr;
        device = record->lower;
    }
}

// Records the process that CancelIrpsOf matches against and caches its bitness for
// IoIs32bitProcess.
void SetIrpRequestor(PIRP irp, PEPROCESS process)
{
    Io& io = IO();
    std::lock_guard<std::recursive_mutex> guard(io.lock);
    IrpRecord& record = io.irps[irp];
    record.requestor = process;
    record.is32bit = ProcessIs32bit(process);
}

// Creates a zeroed driver object and extension that point to each other, and names the driver
// "\Driver\" plus the service name in a new NUL-terminated buffer. Length counts bytes without the
// terminator, and MaximumLength counts it. For service "Foo", the 11 characters give Length 22 and
// MaximumLength 24.
PDRIVER_OBJECT CreateDriverObject(const std::u16string& serviceName)
{
    auto* driver = new DRIVER_OBJECT;
    std::memset(static_cast<void*>(driver), 0, sizeof(*driver));
    auto* extension = new DRIVER_EXTENSION;
    std::memset(static_cast<void*>(extension), 0, sizeof(*extension));
    extension->DriverObject = driver;
    driver->Type = IO_TYPE_DRIVER;
    driver->Size = sizeof(DRIVER_OBJECT);
    driver->DriverExtension = extension;
    const std::u16string name = u"\\Driver\\" + serviceName;
    auto* buffer = new char16_t[name.size() + 1];
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    driver->DriverName.Buffer = buffer;
    driver->DriverName.Length = static_cast<USHORT>(name.size() * 2);
    driver->DriverName.MaximumLength = static_cast<USHORT>(name.size() * 2 + 2);
    // A slot the driver leaves untouched still completes the IRP rather than calling a null
    // pointer.
    for (auto& dispatch : driver->MajorFunction)
        dispatch = InvalidDeviceRequest;
    Io& io = IO();
    std::lock_guard<std::recursive_mutex> guard(io.lock);
    io.drivers.push_back(driver);
    return driver;
}

// Frees only the three allocations made by CreateDriverObject. Devices and the drivers list are
// left as they are.
static void DeleteDriverObject(PDRIVER_OBJECT driver)
{
    delete[] driver->DriverName.Buffer;
    delete driver->DriverExtension;
    delete driver;
}

// Reports one Leak per remaining IRP, device record and page allocation, without changing any
// state.
std::vector<Leak> IoOutstanding()
{
    Io& io = IO();
    std::lock_guard<std::recursive_mutex> guard(io.lock);
    std::vector<Leak> leaks;
    for (auto& entry : io.irps) {
        char text[128];
        std::snprintf(text, sizeof(text), "IRP %p %s", static_cast<void*>(entry.first), StateName(entry.second.state));
        leaks.push_back({"irp", text});
    }
    for (auto& entry : io.devices) {
        char text[160];
        std::snprintf(
            text, sizeof(text), "device %p of driver %s%s", static_cast<void*>(entry.first),
            entry.first->DriverObject ? Narrow(FromUnicodeString(&entry.first->DriverObject->DriverName)).c_str() : "?",
            entry.second->deleted ? " (deleted, still referenced)" : "");
        leaks.push_back({"device", text});
    }
    for (auto& entry : io.pages) {
        char text[96];
        std::snprintf(text, sizeof(text), "pages of MDL %p not freed", static_cast<void*>(entry.first));
        leaks.push_back({"pages", text});
    }
    return leaks;
}

// Drops all I/O state at once. It frees IRP blocks and their system buffers directly and frees
// page allocations. It clears device records without freeing device memory, deletes driver
// objects, and resets the cancel lock and the mapping failure flag.
void ForgetIo()
{
    Io& io = IO();
    std::lock_guard<std::recursive_mutex> guard(io.lock);
    for (auto& entry : io.irps) {
        if (entry.second.systemBuffer) SystemFree(entry.second.systemBuffer);
        std::free(entry.first);
    }
    io.irps.clear();
    for (auto& entry : io.pages)
        std::free(entry.second);
    io.pages.clear();
    // Device memory goes with the object records; only the bookkeeping is dropped here.
    io.devices.clear();
    for (PDRIVER_OBJECT driver : io.drivers)
        DeleteDriverObject(driver);
    io.drivers.clear();
    io.cancelLock = 0;
    io.failUserMappings = false;
}

// Keeps an IRP's memory alive across a cancel. It refuses IRPs that are unknown or already Done,
// and each successful pin needs exactly one UnpinIrp.
bool PinIrp(PIRP irp)
{
    Io& io = IO();
    std::lock_guard<std::recursive_mutex> guard(io.lock);
    auto it = io.irps.find(irp);
    if (it == io.irps.end() || it->second.state == IrpRecord::Done) return false;
    it->second.pins++;
    return true;
}

// When the last pin goes and FinishIrp has already run, the deferred free happens here.
void UnpinIrp(PIRP irp)
{
    Io& io = IO();
    std::lock_guard<std::recursive_mutex> guard(io.lock);
    auto it = io.irps.find(irp);
    if (it == io.irps.end()) return;
    if (--it->second.pins == 0 && it->second.freePending) {
        FreeIrpMemory(irp, it->second);
        io.irps.erase(it);
    }
}

// Reads the flag without taking the lock.
bool UserMappingsFail() { return IO().failUserMappings; }

// Collects, under the lock, the IRPs from the process that are currently in a driver. It then
// cancels each one outside the lock. The pin skips IRPs completed or freed in the meantime and
// keeps the memory valid while the cancel routine completes the IRP.
void CancelIrpsOf(PEPROCESS process)
{
    std::vector<PIRP> pending;
    {
        Io& io = IO();
        std::lock_guard<std::recursive_mutex> guard(io.lock);
        for (auto& entry : io.irps)
            if (entry.second.requestor == process && entry.second.state == IrpRecord::InDriver)
                pending.push_back(entry.first);
    }
    for (PIRP irp : pending) {
        if (!PinIrp(irp)) continue;
        IoCancelIrp(irp);
        UnpinIrp(irp);
    }
}

}  // namespace kmodel::detail

using namespace kmodel::detail;
using kmodel::Fail;

namespace kmodel {

// Writes the flag without taking the lock.
void FailUserMappings(bool fail) { IO().failUserMappings = fail; }

// Reports devices the driver left behind, then calls DriverUnload if one is set. It then removes
// the driver object from drivers and deletes it. An object not found in drivers is not deleted.
void UnloadDriver(PDRIVER_OBJECT driver)
{
    RequireIrqlAtMost(PASSIVE_LEVEL, "UnloadDriver");
    if (driver->DeviceObject)
        Fail("driver %s unloaded with devices left", Narrow(FromUnicodeString(&driver->DriverName)).c_str());
    if (driver->DriverUnload) driver->DriverUnload(driver);
    Io& io = IO();
    std::lock_guard<std::recursive_mutex> guard(io.lock);
    auto it = std::find(io.drivers.begin(), io.drivers.end(), driver);
    if (it != io.drivers.end()) {
        io.drivers.erase(it);
        DeleteDriverObject(driver);
    }
}

}  // namespace kmodel

// ---------------------------------------------------------------------------------------------
// Devices

NTSTATUS IoCreateDevice(PDRIVER_OBJECT driverObject, ULONG deviceExtensionSize, PUNICODE_STRING deviceName,
                        DEVICE_TYPE deviceType, ULONG deviceCharacteristics, BOOLEAN, PDEVICE_OBJECT* deviceObject)
{
    // The object and its extension share one allocation, with the extension placed at the next
    // 16-byte boundary. For example, an object size of 200 puts the extension at offset 208.
    RequireIrqlAtMost(PASSIVE_LEVEL, "IoCreateDevice");
    *deviceObject = nullptr;
    const size_t extensionOffset = ALIGN_UP_BY(sizeof(DEVICE_OBJECT), 16);
    const size_t size = extensionOffset + deviceExtensionSize;
    void* memory = ::operator new(size, kDeviceAlignment, std::nothrow);
    if (!memory) return STATUS_INSUFFICIENT_RESOURCES;
    std::memset(memory, 0, size);
    auto* device = static_cast<PDEVICE_OBJECT>(memory);
    device->Type = IO_TYPE_DEVICE;
    // Size counts the object and the extension, but not the alignment padding between them.
    device->Size = static_cast<USHORT>(sizeof(DEVICE_OBJECT) + deviceExtensionSize);
    device->ReferenceCount = 0;
    device->DriverObject = driverObject;
    device->Flags = DO_DEVICE_INITIALIZING;
    device->Characteristics = deviceCharacteristics;
    device->DeviceExtension = deviceExtensionSize ? static_cast<char*>(memory) + extensionOffset : nullptr;
    device->DeviceType = deviceType;
    // One stack location for this device alone. IoAttachDeviceToDeviceStack raises it when the
    // device is attached over others.
    device->StackSize = 1;
    // DeviceLock starts signalled.
    KeInitializeEvent(&device->DeviceLock, SynchronizationEvent, TRUE);
    auto record = std::make_unique<DeviceRecord>();
    record->device = device;
    record->name = FromUnicodeString(deviceName);
    // Points at the record that io.devices owns, so it stays valid until the release callback
    // erases that entry.
    device->DeviceObjectExtension = record.get();
    {
        Io& io = IO();
        std::lock_guard<std::recursive_mutex> guard(io.lock);
        io.devices[device] = std::move(record);
        // New devices go on the front of the driver's device list.
        device->NextDevice = driverObject->DeviceObject;
        driverObject->DeviceObject = device;
    }
    // The callback erases the device's record and frees its aligned memory. IoDeleteDevice hands
    // the device to ReleaseObject.
    RegisterObject(
        device, ObjectKind::Device,
        [device] {
            Io& io = IO();
            {
                std::lock_guard<std::recursive_mutex> guard(io.lock);
                io.devices.erase(device);
            }
            ::operator delete(static_cast<void*>(device), kDeviceAlignment);
        },
        "device", 1);
    *deviceObject = device;
    return STATUS_SUCCESS;
}

// Rejects unknown or already deleted devices. An attachment still in place in either direction is
// reported, but deletion goes on. The device is then marked deleted and unlinked from its driver's
// list, and the object is released outside the lock.
VOID IoDeleteDevice(PDEVICE_OBJECT deviceObject)
{
    RequireIrqlAtMost(PASSIVE_LEVEL, "IoDeleteDevice");
    Io& io = IO();
    {
        std::lock_guard<std::recursive_mutex> guard(io.lock);
        DeviceRecord* record = RecordOf(deviceObject);
        if (!record || record->deleted) {
            Fail("IoDeleteDevice(%p): not a live device", static_cast<void*>(deviceObject));
            return;
        }
        if (record->lower)
            Fail("IoDeleteDevice(%p) while still attached to device %p (IoDetachDevice first)",
                 static_cast<void*>(deviceObject), static_cast<void*>(record->lower));
        if (deviceObject->AttachedDevice)
            Fail("IoDeleteDevice(%p) while device %p is attached above it", static_cast<void*>(deviceObject),
                 static_cast<void*>(deviceObject->AttachedDevice));
        record->deleted = true;
        // Walking the links by pointer lets removing the head and removing a middle entry use the
        // same assignment. A device not found in the list is left alone.
        PDEVICE_OBJECT* link = &deviceObject->DriverObject->DeviceObject;
        while (*link && *link != deviceObject)
            link = &(*link)->NextDevice;
        if (*link) *link = deviceObject->NextDevice;
    }
    ReleaseObject(deviceObject);
}

// Returns the topmost device stacked above the given one, or the device itself when nothing is
// attached.
PDEVICE_OBJECT IoGetAttachedDevice(PDEVICE_OBJECT deviceObject)
{
    Io& io = IO();
    std::lock_guard<std::recursive_mutex> guard(io.lock);
    while (deviceObject->AttachedDevice)
        deviceObject = deviceObject->AttachedDevice;
    return deviceObject;
}

// The lock covers both the lookup and the reference, so the top cannot change in between.
PDEVICE_OBJECT IoGetAttachedDeviceReference(PDEVICE_OBJECT deviceObject)
{
    Io& io = IO();
    std::lock_guard<std::recursive_mutex> guard(io.lock);
    PDEVICE_OBJECT top = IoGetAttachedDevice(deviceObject);
    ObfReferenceObject(top);
    return top;
}

// Attaches over the current top of the target's stack, not over the target itself, and returns
// that top. It returns null when either device is unknown or the top is deleted. When the top has
// StackSize 2, the source gets StackSize 3.
PDEVICE_OBJECT IoAttachDeviceToDeviceStack(PDEVICE_OBJECT sourceDevice, PDEVICE_OBJECT targetDevice)
{
    RequireIrqlAtMost(PASSIVE_LEVEL, "IoAttachDeviceToDeviceStack");
    Io& io = IO();
    std::lock_guard<std::recursive_mutex> guard(io.lock);
    PDEVICE_OBJECT top = IoGetAttachedDevice(targetDevice);
    DeviceRecord* topRecord = RecordOf(top);
    DeviceRecord* sourceRecord = RecordOf(sourceDevice);
    if (!topRecord || !sourceRecord || topRecord->deleted) return nullptr;
    top->AttachedDevice = sourceDevice;
    sourceDevice->StackSize = static_cast<CCHAR>(top->StackSize + 1);
    sourceDevice->AlignmentRequirement = std::max(sourceDevice->AlignmentRequirement, top->AlignmentRequirement);
    sourceRecord->lower = top;
    // stackPdo is the top itself when the top is a PDO; otherwise the source takes the top's
    // stackPdo.
    sourceRecord->stackPdo = topRecord->isPdo ? top : topRecord->stackPdo;
    return top;
}

// targetDevice is the lower device. Both its link upward and the upper device's lower pointer are
// cleared.
VOID IoDetachDevice(PDEVICE_OBJECT targetDevice)
{
    RequireIrqlAtMost(PASSIVE_LEVEL, "IoDetachDevice");
    Io& io = IO();
    std::lock_guard<std::recursive_mutex> guard(io.lock);
    PDEVICE_OBJECT above = targetDevice->AttachedDevice;
    if (!above) {
        Fail("IoDetachDevice(%p): nothing is attached to it", static_cast<void*>(targetDevice));
        return;
    }
    if (DeviceRecord* record = RecordOf(above)) record->lower = nullptr;
    targetDevice->AttachedDevice = nullptr;
}

PDRIVER_EXTENSION IoGetDriverExtension(PDRIVER_OBJECT driverObject) { return driverObject->DriverExtension; }

// ---------------------------------------------------------------------------------------------
// IRPs

USHORT IoSizeOfIrp(CCHAR stackSize)
{
    return static_cast<USHORT>(sizeof(IRP) + static_cast<size_t>(stackSize) * sizeof(IO_STACK_LOCATION));
}

// Zeroes the packet and places CurrentLocation at stackSize+1, with CurrentStackLocation one past
// the last location. For stackSize 2, the next location is index 1. Each IofCallDriver steps down
// one location, so two calls fit before a third fails.
VOID IoInitializeIrp(PIRP irp, USHORT packetSize, CCHAR stackSize)
{
    std::memset(static_cast<void*>(irp), 0, packetSize);
    irp->Type = IO_TYPE_IRP;
    irp->Size = packetSize;
    irp->StackCount = stackSize;
    irp->CurrentLocation = static_cast<CHAR>(stackSize + 1);
    InitializeListHead(&irp->ThreadListEntry);
    irp->Tail.Overlay.CurrentStackLocation =
        reinterpret_cast<PIO_STACK_LOCATION>(reinterpret_cast<char*>(irp) + sizeof(IRP)) + stackSize;
}

// Records from here have built false, so FinishIrp refuses to finish them. The sender must stop
// completion and free the IRP with IoFreeIrp.
PIRP IoAllocateIrp(CCHAR stackSize, BOOLEAN)
{
    RequireIrqlAtMost(DISPATCH_LEVEL, "IoAllocateIrp");
    if (stackSize < 1) {
        Fail("IoAllocateIrp with stack size %d", stackSize);
        return nullptr;
    }
    return NewIrp(stackSize);
}

// Frees only IRPs the sender owns that are not in a driver. A Completing IRP may be freed from its
// sender's own completion routine.
VOID IoFreeIrp(PIRP irp)
{
    Io& io = IO();
    std::lock_guard<std::recursive_mutex> guard(io.lock);
    auto it = io.irps.find(irp);
    if (it == io.irps.end()) {
        Fail("IoFreeIrp(%p): not an IRP (freed twice?)", static_cast<void*>(irp));
        return;
    }
    if (it->second.built) {
        Fail("IoFreeIrp(%p): the I/O manager frees IRPs from IoBuildDeviceIoControlRequest", static_cast<void*>(irp));
        return;
    }
    // Completing: freed by its sender's completion routine, which then returns
    // STATUS_MORE_PROCESSING_REQUIRED.
    if (it->second.state == IrpRecord::InDriver) {
        Fail("IoFreeIrp(%p) while it is %s", static_cast<void*>(irp), StateName(it->second.state));
        return;
    }
    // A cancel routine still set is reported, but the IRP is freed anyway.
    if (CancelRoutineOf(irp)) Fail("IoFreeIrp(%p) with a cancel routine still set", static_cast<void*>(irp));
    FreeIrpMemory(irp, it->second);
    io.irps.erase(it);
}

// Re-initialises the IRP with the same size and stack count, keeps AllocationFlags, stores the
// given status and returns the record to Idle, so the IRP can be sent again.
VOID IoReuseIrp(PIRP irp, NTSTATUS status)
{
    Io& io = IO();
    std::lock_guard<std::recursive_mutex> guard(io.lock);
    auto it = io.irps.find(irp);
    if (it == io.irps.end()) {
        Fail("IoReuseIrp(%p): not an IRP", static_cast<void*>(irp));
        return;
    }
    if (it->second.state == IrpRecord::InDriver) {
        Fail("IoReuseIrp(%p) while it is %s", static_cast<void*>(irp), StateName(it->second.state));
        return;
    }
    const UCHAR allocationFlags = irp->AllocationFlags;
    IoInitializeIrp(irp, irp->Size, irp->StackCount);
    irp->AllocationFlags = allocationFlags;
    irp->IoStatus.Status = status;
    it->second.state = IrpRecord::Idle;
}

// Checks the IRP and device under the lock and marks the IRP InDriver. It then steps to the stack
// location the caller filled through IoGetNextIrpStackLocation, stamps the device on it and calls
// the driver's dispatch routine for that major function.
NTSTATUS IofCallDriver(PDEVICE_OBJECT deviceObject, PIRP irp)
{
    RequireIrqlAtMost(DISPATCH_LEVEL, "IoCallDriver");
    Io& io = IO();
    {
        std::lock_guard<std::recursive_mutex> guard(io.lock);
        auto it = io.irps.find(irp);
        if (it == io.irps.end()) {
            Fail("IoCallDriver(%p): not a live IRP", static_cast<void*>(irp));
            return STATUS_INVALID_PARAMETER;
        }
        // Idle and Held IRPs may be sent, including an IRP its sender reclaimed through a
        // completion routine.
        if (it->second.state == IrpRecord::Done || it->second.state == IrpRecord::Completing) {
            Fail("IoCallDriver(%p): the IRP is %s", static_cast<void*>(irp), StateName(it->second.state));
            return STATUS_INVALID_PARAMETER;
        }
        // CurrentLocation 1 means the last stack location is already in use.
        if (irp->CurrentLocation <= 1) {
            Fail("IoCallDriver(%p) to device %p: no more IRP stack locations", static_cast<void*>(irp),
                 static_cast<void*>(deviceObject));
            return STATUS_INVALID_PARAMETER;
        }
        DeviceRecord* record = RecordOf(deviceObject);
        if (!record) {
            Fail("IoCallDriver(%p): %p is not a device object", static_cast<void*>(irp),
                 static_cast<void*>(deviceObject));
            return STATUS_INVALID_PARAMETER;
        }
        it->second.state = IrpRecord::InDriver;
    }
    irp->CurrentLocation--;
    irp->Tail.Overlay.CurrentStackLocation--;
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    stack->DeviceObject = deviceObject;
    const UCHAR major = stack->MajorFunction;
    if (major > IRP_MJ_MAXIMUM_FUNCTION) {
        Fail("IoCallDriver(%p): major function %u", static_cast<void*>(irp), major);
        return STATUS_INVALID_PARAMETER;
    }
    PDRIVER_DISPATCH dispatch = deviceObject->DriverObject->MajorFunction[major];
    const KIRQL irql = KeGetCurrentIrql();
    NTSTATUS status;
    {
        ScopedServingDevice serving(deviceObject);
        status = dispatch(deviceObject, irp);
    }
    // A changed IRQL is reported and then restored, so the caller continues at the IRQL it called
    // from.
    if (KeGetCurrentIrql() != irql) {
        Fail("dispatch routine of major function %u returned at IRQL %u (called at %u)", major, KeGetCurrentIrql(),
             irql);
        SetCurrentIrql(irql);
    }
    return status;
}

// Walks upward from the current stack location. Each level's routine, context and control are
// cleared before moving up, so no level runs twice. The routine is called with the device of the
// level above, which set it, or null past the top. Completion stops at the first routine returning
// STATUS_MORE_PROCESSING_REQUIRED.
VOID IofCompleteRequest(PIRP irp, KPRIORITY)
{
    RequireIrqlAtMost(DISPATCH_LEVEL, "IoCompleteRequest");
    Io& io = IO();
    {
        std::lock_guard<std::recursive_mutex> guard(io.lock);
        auto it = io.irps.find(irp);
        if (it == io.irps.end()) {
            Fail("IoCompleteRequest(%p): not a live IRP (completed twice?)", static_cast<void*>(irp));
            return;
        }
        // A held IRP may be completed again only by a driver that still has a level in it.
        const bool heldByOriginator = it->second.state == IrpRecord::Held && irp->CurrentLocation > irp->StackCount;
        // Only an IRP in a driver, or a Held IRP with a level still left, may be completed.
        if ((it->second.state != IrpRecord::InDriver && it->second.state != IrpRecord::Held) || heldByOriginator) {
            Fail("IoCompleteRequest(%p): the IRP is %s (completed twice?)", static_cast<void*>(irp),
                 StateName(it->second.state));
            return;
        }
        it->second.state = IrpRecord::Completing;
    }
    // Both problems are reported, and completion still goes on.
    if (irp->IoStatus.Status == STATUS_PENDING)
        Fail("IoCompleteRequest(%p) with STATUS_PENDING", static_cast<void*>(irp));
    if (CancelRoutineOf(irp)) Fail("IoCompleteRequest(%p) with a cancel routine still set", static_cast<void*>(irp));
    while (irp->CurrentLocation <= irp->StackCount) {
        PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
        // Whether the driver of the level being left marked the IRP pending.
        irp->PendingReturned = (stack->Control & SL_PENDING_RETURNED) != 0;
        const PIO_COMPLETION_ROUTINE routine = stack->CompletionRoutine;
        PVOID context = stack->Context;
        const UCHAR control = stack->Control;
        stack->CompletionRoutine = nullptr;
        stack->Context = nullptr;
        stack->Control = 0;
        irp->CurrentLocation++;
        irp->Tail.Overlay.CurrentStackLocation++;
        PDEVICE_OBJECT upper =
            irp->CurrentLocation <= irp->StackCount ? IoGetCurrentIrpStackLocation(irp)->DeviceObject : nullptr;
        const NTSTATUS status = irp->IoStatus.Status;
        // A success status needs SL_INVOKE_ON_SUCCESS and an error status needs
        // SL_INVOKE_ON_ERROR. A cancelled IRP with SL_INVOKE_ON_CANCEL calls the routine whatever
        // its status. Informational and warning statuses count as success here.
        const bool invoke = routine && ((NT_SUCCESS(status) && (control & SL_INVOKE_ON_SUCCESS)) ||
                                        (!NT_SUCCESS(status) && (control & SL_INVOKE_ON_ERROR)) ||
                                        (IsCancelled(irp) && (control & SL_INVOKE_ON_CANCEL)));
        if (invoke) {
            NTSTATUS result;
            {
                ScopedServingDevice serving(upper);
                result = routine(upper, irp, context);
            }
            if (result == STATUS_MORE_PROCESSING_REQUIRED) {
                // The IRP is back with the sender of that level; it may complete it again or free
                // it (also inside the routine, so the IRP is not touched here).
                std::lock_guard<std::recursive_mutex> guard(io.lock);
                // The record is looked up again. If the routine freed the IRP, the record is gone;
                // if it sent or completed the IRP again, the state is no longer Completing. Only
                // an untouched IRP becomes Held.
                auto it = io.irps.find(irp);
                if (it != io.irps.end() && it->second.state == IrpRecord::Completing)
                    it->second.state = IrpRecord::Held;
                return;
            }
        } else if (irp->PendingReturned && irp->CurrentLocation <= irp->StackCount) {
            // With no routine at this level, a pending mark from below is carried up to the level
            // now current.
            IoMarkIrpPending(irp);
        }
    }
    {
        std::lock_guard<std::recursive_mutex> guard(io.lock);
        // Done is reached only after every level has run without being stopped.
        io.irps[irp].state = IrpRecord::Done;
    }
    FinishIrp(irp);
}

VOID IoAcquireCancelSpinLock(PKIRQL irql) { KeAcquireSpinLock(&IO().cancelLock, irql); }
VOID IoReleaseCancelSpinLock(KIRQL irql) { KeReleaseSpinLock(&IO().cancelLock, irql); }

// The atomic exchange returns the previous routine. Whoever gets a non-null value back owns that
// routine, so IoCancelIrp and a driver clearing it cannot both call it.
PDRIVER_CANCEL IoSetCancelRoutine(PIRP irp, PDRIVER_CANCEL cancelRoutine)
{
    return reinterpret_cast<PDRIVER_CANCEL>(InterlockedExchangePointer(
        reinterpret_cast<PVOID volatile*>(&irp->CancelRoutine), reinterpret_cast<PVOID>(cancelRoutine)));
}

// Under the cancel spin lock, this sets Cancel before taking the routine. An IRP without a routine
// stays marked cancelled and returns FALSE. The routine runs with the lock held and CancelIrql
// saved, and must release the lock itself.
BOOLEAN IoCancelIrp(PIRP irp)
{
    RequireIrqlAtMost(DISPATCH_LEVEL, "IoCancelIrp");
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    __atomic_store_n(&irp->Cancel, TRUE, __ATOMIC_SEQ_CST);
    PDRIVER_CANCEL routine = IoSetCancelRoutine(irp, nullptr);
    if (!routine) {
        IoReleaseCancelSpinLock(irql);
        return FALSE;
    }
    irp->CancelIrql = irql;
    // The device is that of the current level, or null when the IRP sits above every level.
    PDEVICE_OBJECT device =
        irp->CurrentLocation <= irp->StackCount ? IoGetCurrentIrpStackLocation(irp)->DeviceObject : nullptr;
    routine(device, irp);
    if (SpinLockHeldByCurrentThread(&IO().cancelLock)) {
        Fail("cancel routine %p returned without releasing the cancel spin lock", reinterpret_cast<void*>(routine));
        IoReleaseCancelSpinLock(irql);
    }
    return TRUE;
}

BOOLEAN IoIs32bitProcess(PIRP irp)
{
    // A null IRP asks about the current process. An unknown IRP answers FALSE.
    if (!irp) return ProcessIs32bit(kmodel::CurrentProcess());
    Io& io = IO();
    std::lock_guard<std::recursive_mutex> guard(io.lock);
    auto it = io.irps.find(irp);
    return it != io.irps.end() && it->second.is32bit;
}

// Builds a device control IRP sized to the device's StackSize and fills the next stack location.
// It marks the record built, so that FinishIrp later copies back, fills the status block, sets the
// event and frees the IRP. The IRP is not sent here.
PIRP IoBuildDeviceIoControlRequest(ULONG ioControlCode, PDEVICE_OBJECT deviceObject, PVOID inputBuffer,
                                   ULONG inputBufferLength, PVOID outputBuffer, ULONG outputBufferLength,
                                   BOOLEAN internalDeviceIoControl, PKEVENT event, PIO_STATUS_BLOCK ioStatusBlock)
{
    RequireIrqlAtMost(PASSIVE_LEVEL, "IoBuildDeviceIoControlRequest");
    PIRP irp = NewIrp(deviceObject->StackSize);
    if (!irp) return nullptr;
    irp->RequestorMode = KernelMode;
    irp->UserIosb = ioStatusBlock;
    irp->UserEvent = event;
    irp->Tail.Overlay.Thread = PsGetCurrentThread();
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    stack->MajorFunction = internalDeviceIoControl ? IRP_MJ_INTERNAL_DEVICE_CONTROL : IRP_MJ_DEVICE_CONTROL;
    stack->Parameters.DeviceIoControl.IoControlCode = ioControlCode;
    stack->Parameters.DeviceIoControl.InputBufferLength = inputBufferLength;
    stack->Parameters.DeviceIoControl.OutputBufferLength = outputBufferLength;
    const ULONG method = METHOD_FROM_CTL_CODE(ioControlCode);
    Io& io = IO();
    std::lock_guard<std::recursive_mutex> guard(io.lock);
    IrpRecord& record = io.irps[irp];
    record.built = true;
    record.deviceControl = true;
    record.method = method;
    record.event = event;
    record.iosb = ioStatusBlock;
    record.userOutput = outputBuffer;
    record.outputLength = outputBufferLength;
    switch (method) {
        case METHOD_BUFFERED: {
            // One shared buffer of the larger length holds the input and receives the output. With
            // input 8 and output 32, 32 bytes are allocated and the first 8 are copied in. When
            // both lengths are 0, no buffer and no flags are set.
            const ULONG length = std::max(inputBufferLength, outputBufferLength);
            if (length) {
                record.systemBuffer = SystemAllocate(length);
                if (inputBuffer && inputBufferLength) std::memcpy(record.systemBuffer, inputBuffer, inputBufferLength);
                irp->AssociatedIrp.SystemBuffer = record.systemBuffer;
                // IRP_INPUT_OPERATION is set only when there is output to copy back.
                irp->Flags = IRP_BUFFERED_IO | IRP_DEALLOCATE_BUFFER | (outputBufferLength ? IRP_INPUT_OPERATION : 0);
            }
            break;
        }
        case METHOD_IN_DIRECT:
        case METHOD_OUT_DIRECT:
            // For the direct methods, input is buffered and output is described by an MDL that
            // becomes the IRP's MdlAddress. FreeIrpMemory frees that MDL. If the MDL allocation
            // fails, the IRP simply has none.
            if (inputBufferLength) {
                record.systemBuffer = SystemAllocate(inputBufferLength);
                if (inputBuffer) std::memcpy(record.systemBuffer, inputBuffer, inputBufferLength);
                irp->AssociatedIrp.SystemBuffer = record.systemBuffer;
            }
            if (outputBufferLength) {
                PMDL mdl = IoAllocateMdl(outputBuffer, outputBufferLength, FALSE, FALSE, irp);
                if (mdl) mdl->MdlFlags |= MDL_PAGES_LOCKED;
            }
            break;
        // METHOD_FROM_CTL_CODE yields only two bits, so this branch is METHOD_NEITHER: both caller
        // pointers are passed through unchanged.
        default:
            stack->Parameters.DeviceIoControl.Type3InputBuffer = inputBuffer;
            irp->UserBuffer = outputBuffer;
            break;
    }
    return irp;
}

// ---------------------------------------------------------------------------------------------
// Memory descriptors

static const ULONG kMdlTag = kmodel::TagFromText("Mdl ");

// Allocates an MDL from pool that records start page, offset, length and the current process, with
// no page array. With an IRP, a primary MDL becomes MdlAddress and a secondary one is appended at
// the end of the chain.
PMDL IoAllocateMdl(PVOID virtualAddress, ULONG length, BOOLEAN secondaryBuffer, BOOLEAN, PIRP irp)
{
    RequireIrqlAtMost(DISPATCH_LEVEL, "IoAllocateMdl");
    auto* mdl = static_cast<PMDL>(ExAllocatePoolWithTag(NonPagedPoolNx, sizeof(MDL), kMdlTag));
    if (!mdl) return nullptr;
    std::memset(static_cast<void*>(mdl), 0, sizeof(*mdl));
    mdl->Size = sizeof(MDL);
    // With 4096-byte pages, address 0x12345 gives StartVa 0x12000 and ByteOffset 0x345.
    mdl->StartVa = PAGE_ALIGN(virtualAddress);
    mdl->ByteOffset = BYTE_OFFSET(virtualAddress);
    mdl->ByteCount = length;
    mdl->Process = kmodel::CurrentProcess();
    if (irp) {
        if (!secondaryBuffer) {
            irp->MdlAddress = mdl;
        } else {
            PMDL last = irp->MdlAddress;
            while (last && last->Next)
                last = last->Next;
            if (last)
                last->Next = mdl;
            else
                irp->MdlAddress = mdl;
        }
    }
    return mdl;
}

VOID IoFreeMdl(PMDL mdl)
{
    RequireIrqlAtMost(DISPATCH_LEVEL, "IoFreeMdl");
    // A user mapping still recorded is reported, and the MDL is freed anyway.
    if (MdlHasUserMapping(mdl)) Fail("IoFreeMdl(%p) while it is still mapped into a process", static_cast<void*>(mdl));
    ExFreePool(mdl);
}

// The system address is the buffer's own address. Addresses found in pool whose type is odd, which
// are the paged pool types, are reported. Addresses not found in pool pass unchecked.
VOID MmBuildMdlForNonPagedPool(PMDL mdl)
{
    RequireIrqlAtMost(DISPATCH_LEVEL, "MmBuildMdlForNonPagedPool");
    PVOID va = MmGetMdlVirtualAddress(mdl);
    POOL_TYPE type;
    if (FindPoolBlock(va, nullptr, nullptr, &type) && (static_cast<int>(type) & 1))
        Fail("MmBuildMdlForNonPagedPool(%p) on paged pool", static_cast<void*>(mdl));
    mdl->MappedSystemVa = va;
    mdl->MdlFlags |= MDL_SOURCE_IS_NONPAGED_POOL;
}

// A user mapping is the same memory seen at the same address; the model records which process
// owns it, so unmapping from another process and leaked mappings are caught.
PVOID MmMapLockedPagesSpecifyCache(PMDL mdl, KPROCESSOR_MODE accessMode, MEMORY_CACHING_TYPE, PVOID requestedAddress,
                                   ULONG, ULONG)
{
    // An existing system mapping is reused; otherwise the described address serves for both kernel
    // and user mappings. Kernel mode records the address and sets MDL_MAPPED_TO_SYSTEM_VA. User
    // mode records the current process as owner, and returns null while failure injection is on.
    PVOID va = mdl->MappedSystemVa ? mdl->MappedSystemVa : MmGetMdlVirtualAddress(mdl);
    if (accessMode == KernelMode) {
        RequireIrqlAtMost(DISPATCH_LEVEL, "MmMapLockedPagesSpecifyCache(KernelMode)");
        mdl->MappedSystemVa = va;
        mdl->MdlFlags |= MDL_MAPPED_TO_SYSTEM_VA;
        return va;
    }
    RequireIrqlAtMost(APC_LEVEL, "MmMapLockedPagesSpecifyCache(UserMode)");
    if (requestedAddress) Fail("MmMapLockedPagesSpecifyCache with a requested address is not modelled");
    if (!(mdl->MdlFlags & (MDL_SOURCE_IS_NONPAGED_POOL | MDL_PAGES_LOCKED)))
        Fail("MmMapLockedPagesSpecifyCache(UserMode) of MDL %p that describes no locked pages",
             static_cast<void*>(mdl));
    if (UserMappingsFail()) return nullptr;
    AddUserMapping(kmodel::CurrentProcess(), mdl, va);
    return va;
}

VOID MmUnmapLockedPages(PVOID baseAddress, PMDL mdl)
{
    // A recorded user mapping is removed first. Otherwise the address must match a live system
    // mapping. Anything else is reported.
    if (RemoveUserMapping(mdl, baseAddress)) return;
    if (baseAddress == mdl->MappedSystemVa && (mdl->MdlFlags & MDL_MAPPED_TO_SYSTEM_VA)) {
        mdl->MdlFlags &= ~MDL_MAPPED_TO_SYSTEM_VA;
        return;
    }
    Fail("MmUnmapLockedPages(%p, %p): no such mapping", baseAddress, static_cast<void*>(mdl));
}

// Returns the existing system mapping, or makes a kernel-mode one. The priority argument is
// ignored.
PVOID MmGetSystemAddressForMdlSafe(PMDL mdl, ULONG)
{
    if (mdl->MappedSystemVa) return mdl->MappedSystemVa;
    return MmMapLockedPagesSpecifyCache(mdl, KernelMode, MmCached, nullptr, FALSE, NormalPagePriority);
}

// The address bounds are ignored. Sizes of 0 or above the ULONG ByteCount range return null. The
// allocation is rounded to whole pages as aligned_alloc requires, and zeroed. For 5000 bytes, 8192
// are allocated and ByteCount is 5000. The pages stay listed in io.pages until MmFreePagesFromMdl.
PMDL MmAllocatePagesForMdl(PHYSICAL_ADDRESS, PHYSICAL_ADDRESS, PHYSICAL_ADDRESS, SIZE_T totalBytes)
{
    RequireIrqlAtMost(DISPATCH_LEVEL, "MmAllocatePagesForMdl");
    if (totalBytes == 0 || totalBytes > 0xFFFFFFFFull) return nullptr;
    const size_t size = ALIGN_UP_BY(totalBytes, PAGE_SIZE);
    void* pages = std::aligned_alloc(PAGE_SIZE, size);
    if (!pages) return nullptr;
    std::memset(pages, 0, size);
    PMDL mdl = IoAllocateMdl(pages, static_cast<ULONG>(totalBytes), FALSE, FALSE, nullptr);
    if (!mdl) {
        std::free(pages);
        return nullptr;
    }
    mdl->MdlFlags |= MDL_PAGES_LOCKED;
    Io& io = IO();
    std::lock_guard<std::recursive_mutex> guard(io.lock);
    io.pages[mdl] = pages;
    return mdl;
}

// Frees the pages and forgets them. The MDL itself stays allocated, with ByteCount and
// MappedSystemVa cleared, until IoFreeMdl. An MDL not from MmAllocatePagesForMdl is reported and
// left unchanged.
VOID MmFreePagesFromMdl(PMDL mdl)
{
    RequireIrqlAtMost(DISPATCH_LEVEL, "MmFreePagesFromMdl");
    if (MdlHasUserMapping(mdl))
        Fail("MmFreePagesFromMdl(%p) while the pages are mapped into a process", static_cast<void*>(mdl));
    void* pages = nullptr;
    {
        Io& io = IO();
        std::lock_guard<std::recursive_mutex> guard(io.lock);
        auto it = io.pages.find(mdl);
        if (it == io.pages.end()) {
            Fail("MmFreePagesFromMdl(%p): not an MDL from MmAllocatePagesForMdl", static_cast<void*>(mdl));
            return;
        }
        pages = it->second;
        io.pages.erase(it);
    }
    std::free(pages);
    mdl->ByteCount = 0;
    mdl->MappedSystemVa = nullptr;
}

// The physical address is the virtual address, taken as an integer.
PHYSICAL_ADDRESS MmGetPhysicalAddress(PVOID baseAddress)
{
    PHYSICAL_ADDRESS address;
    address.QuadPart = static_cast<LONGLONG>(reinterpret_cast<ULONG_PTR>(baseAddress));
    return address;
}
