// The PnP manager of the harness: physical device objects, the PnP and power IRPs it sends,
// device interfaces and properties, device registry keys, and user-mode opens and device
// controls through an interface.
#include <algorithm>

#include "internal.h"

namespace kmodel::detail {
namespace {

// Root of the hardware keys; CreatePdo appends the device id and the instance id, separated by a
// backslash.
constexpr const char16_t* kEnumRoot = u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Enum\\";
// Root of the driver keys; CreatePdo appends a four-digit number taken from Pnp::nextDriverKey.
constexpr const char16_t* kMediaClassRoot =
    u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e96c-e325-11ce-bfc1-08002be10318}\\";
// Pool tag on the symbolic link buffers that IoRegisterDeviceInterface hands back to the caller.
const ULONG kInterfaceTag = kmodel::TagFromText("IoDi");

// What OpenInterface records for each open file: the process that was current at open, and the top
// of the stack on which it holds a reference until CloseFile drops it.
struct FileRecord {
    PEPROCESS owner;
    PDEVICE_OBJECT top;
};

// State shared by the PnP functions below, always touched under the lock. The mutex is recursive,
// so a function that holds it can call another that takes it again.
struct Pnp {
    std::recursive_mutex lock;
    // Created on first use by PlainBusDriver and cleared by ForgetPnp.
    PDRIVER_OBJECT plainBus = nullptr;
    // Registered device interfaces. An entry starts disabled, and only enabled entries can be
    // opened.
    std::vector<InterfaceInfo> interfaces;
    // Files opened by OpenInterface. An entry lives until CloseFile erases it.
    std::map<PFILE_OBJECT, FileRecord> files;
    // Next number for a new driver key: 0 gives "0000", 1 gives "0001".
    unsigned nextDriverKey = 0;
    // A device instance keeps its driver key across unplug and replug, as on Windows.
    std::map<std::u16string, std::u16string> driverKeys;
};

// A function-local static, so the state is built on first use, whatever the order of static
// initialisation.
Pnp& P()
{
    static Pnp pnp;
    return pnp;
}

// Formats a GUID in braces with lowercase hex and fixed widths; a Data1 of 0x1a comes out as
// "0000001a" in the first group. The 40-char buffer fits the 38 characters plus the terminator.
std::u16string GuidText(const GUID& g)
{
    char text[40];
    std::snprintf(text, sizeof(text), "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return Widen(text);
}

// Uses the explicit device id if one is set, else the last hardware id. With hardware ids A then
// B, the id is B. With neither, the id is ROOT\UNKNOWN.
std::u16string DeviceIdOf(const DeviceDescription& d)
{
    if (!d.deviceId.empty()) return d.deviceId;
    return d.hardwareIds.empty() ? u"ROOT\\UNKNOWN" : d.hardwareIds.back();
}

// Returns the harness record only for a device that CreatePdo made. Any other device is reported
// through Fail and gives null.
DeviceRecord* PdoRecord(PDEVICE_OBJECT pdo, const char* what)
{
    DeviceRecord* record = RecordOf(pdo);
    if (!record || !record->isPdo) {
        Fail("%s(%p): not a physical device object", what, static_cast<void*>(pdo));
        return nullptr;
    }
    return record;
}

// The plain bus driver answers PnP and power IRPs for PDOs no bus model owns.
NTSTATUS PlainBusPnp(PDEVICE_OBJECT device, PIRP irp)
{
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    NTSTATUS status = irp->IoStatus.Status;
    // The state-changing minors succeed. Any other minor keeps the status already in the IRP,
    // which SendAndWait presets to STATUS_NOT_SUPPORTED, so unhandled queries stay unsupported.
    switch (stack->MinorFunction) {
        case IRP_MN_START_DEVICE:
        case IRP_MN_REMOVE_DEVICE:
        case IRP_MN_SURPRISE_REMOVAL:
        case IRP_MN_QUERY_REMOVE_DEVICE:
        case IRP_MN_CANCEL_REMOVE_DEVICE:
        case IRP_MN_STOP_DEVICE:
        case IRP_MN_QUERY_STOP_DEVICE:
        case IRP_MN_CANCEL_STOP_DEVICE:
            status = STATUS_SUCCESS;
            break;
        case IRP_MN_QUERY_CAPABILITIES: {
            PDEVICE_CAPABILITIES caps = stack->Parameters.DeviceCapabilities.Capabilities;
            DeviceRecord* record = RecordOf(device);
            // The PDO reports D2 support and removability. It maps working to D0 and every
            // sleeping, hibernate and shutdown state to D3, and it reports no wake.
            caps->DeviceD2 = 1;
            caps->Removable = 1;
            // Comes from the device description; a missing record gives 0.
            caps->SurpriseRemovalOK = record && record->description.surpriseRemovalOK ? 1 : 0;
            caps->DeviceState[PowerSystemWorking] = PowerDeviceD0;
            // Runs from Sleeping1 up to PowerSystemMaximum, exclusive, so the loop covers every
            // state after Working.
            for (int s = PowerSystemSleeping1; s < PowerSystemMaximum; ++s)
                caps->DeviceState[s] = PowerDeviceD3;
            caps->SystemWake = PowerSystemUnspecified;
            caps->DeviceWake = PowerDeviceUnspecified;
            status = STATUS_SUCCESS;
            break;
        }
        default:
            break;
    }
    // The plain bus sits at the bottom of the stack, so it completes the IRP itself rather than
    // passing it down.
    irp->IoStatus.Status = status;
    IofCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

// Any power IRP to a plain-bus PDO succeeds at once.
NTSTATUS PlainBusPower(PDEVICE_OBJECT, PIRP irp)
{
    irp->IoStatus.Status = STATUS_SUCCESS;
    IofCompleteRequest(irp, IO_NO_INCREMENT);
    return STATUS_SUCCESS;
}

// Creates the plain bus driver under the lock the first time, so concurrent callers get the same
// object.
PDRIVER_OBJECT PlainBusDriver()
{
    Pnp& p = P();
    std::lock_guard<std::recursive_mutex> guard(p.lock);
    if (!p.plainBus) {
        p.plainBus = CreateDriverObject(u"PlainBus");
        p.plainBus->MajorFunction[IRP_MJ_PNP] = PlainBusPnp;
        p.plainBus->MajorFunction[IRP_MJ_POWER] = PlainBusPower;
    }
    return p.plainBus;
}

// Returning STATUS_MORE_PROCESSING_REQUIRED stops completion at this routine, so the IRP stays
// alive for SendAndWait to read its status and free it.
NTSTATUS SignalCompletion(PDEVICE_OBJECT, PIRP, PVOID context)
{
    KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

// Sends an IRP the harness allocated to the top of the PDO's stack and waits for it.
NTSTATUS SendAndWait(PDEVICE_OBJECT pdo, UCHAR major, UCHAR minor, NTSTATUS initialStatus,
                     const std::function<void(PIO_STACK_LOCATION)>& fill)
{
    // Only at PASSIVE_LEVEL, since the function may block waiting for the IRP.
    RequireIrqlAtMost(PASSIVE_LEVEL, "the PnP manager");
    // Takes a reference on the top device; it is dropped after the IRP is freed.
    PDEVICE_OBJECT top = IoGetAttachedDeviceReference(pdo);
    // The top device's StackSize covers every device below it, down to the PDO.
    PIRP irp = IoAllocateIrp(top->StackSize, FALSE);
    irp->IoStatus.Status = initialStatus;
    // The harness acts as the caller, so it fills the next location, not the current one.
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    stack->MajorFunction = major;
    stack->MinorFunction = minor;
    if (fill) fill(stack);
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    // Invoked on success, error and cancel alike, so the event is signalled whatever the outcome.
    IoSetCompletionRoutine(irp, SignalCompletion, &done, TRUE, TRUE, TRUE);
    // Waits only on STATUS_PENDING. Otherwise the completion routine has already run before
    // IofCallDriver returned.
    if (IofCallDriver(top, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    // The status must be read before IoFreeIrp releases the IRP.
    const NTSTATUS status = irp->IoStatus.Status;
    IoFreeIrp(irp);
    ObfDereferenceObject(top);
    return status;
}

// Sends a device power IRP (set or query, by the minor) with no shutdown action. The status starts
// as STATUS_NOT_SUPPORTED for drivers that pass it down untouched.
NTSTATUS SendSetPower(PDEVICE_OBJECT pdo, DEVICE_POWER_STATE state, UCHAR minor)
{
    return SendAndWait(pdo, IRP_MJ_POWER, minor, STATUS_NOT_SUPPORTED, [state](PIO_STACK_LOCATION stack) {
        stack->Parameters.Power.Type = DevicePowerState;
        stack->Parameters.Power.State.DeviceState = state;
        stack->Parameters.Power.ShutdownType = PowerActionNone;
    });
}

// Heap-allocated by PoRequestPowerIrp and owned by PowerRequestWorker, which frees it.
struct PowerRequest {
    PDEVICE_OBJECT pdo;
    UCHAR minor;
    POWER_STATE state;
    PREQUEST_POWER_COMPLETE completion;
    PVOID context;
    PIO_WORKITEM item;
};

// Runs from the work queue, sends the power IRP synchronously, then reports its status to the
// requester's callback with Information set to 0.
VOID PowerRequestWorker(PDEVICE_OBJECT, PVOID context)
{
    auto* request = static_cast<PowerRequest*>(context);
    IO_STATUS_BLOCK iosb;
    iosb.Status = SendSetPower(request->pdo, request->state.DeviceState, request->minor);
    iosb.Information = 0;
    if (request->completion) request->completion(request->pdo, request->minor, request->state, request->context, &iosb);
    // The work item and the request are freed only after the callback returns, so the callback may
    // still use the PDO it was given.
    IoFreeWorkItem(request->item);
    delete request;
}

}  // namespace

// Gives an empty path for a device without a harness record.
std::u16string HardwareKeyPath(PDEVICE_OBJECT pdo)
{
    DeviceRecord* record = RecordOf(pdo);
    return record ? record->hardwareKey : std::u16string();
}

std::u16string DriverKeyPath(PDEVICE_OBJECT pdo)
{
    DeviceRecord* record = RecordOf(pdo);
    return record ? record->driverKey : std::u16string();
}

}  // namespace kmodel::detail

using namespace kmodel::detail;
using kmodel::Fail;

namespace kmodel {

// Creates the driver object and its service key under Services, then runs DriverEntry with that
// key's path. A failing DriverEntry unloads the driver and gives null, while entryStatus still
// carries the failure.
PDRIVER_OBJECT LoadDriver(const std::u16string& serviceName, PDRIVER_INITIALIZE driverEntry, NTSTATUS* entryStatus)
{
    RequireIrqlAtMost(PASSIVE_LEVEL, "LoadDriver");
    PDRIVER_OBJECT driver = CreateDriverObject(serviceName);
    driver->DriverInit = driverEntry;
    std::u16string path = u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\" + serviceName;
    CreateRegistryKey(path);
    UNICODE_STRING registryPath;
    registryPath.Buffer = path.data();
    // Length is in bytes, two per char16_t: a key path of 60 characters gives Length 120.
    registryPath.Length = static_cast<USHORT>(path.size() * 2);
    registryPath.MaximumLength = registryPath.Length;
    driver->DriverExtension->ServiceKeyName.Buffer = nullptr;
    const NTSTATUS status = driverEntry ? driverEntry(driver, &registryPath) : STATUS_SUCCESS;
    // Checks that DriverEntry returned at the IRQL it was called at.
    if (KeGetCurrentIrql() != PASSIVE_LEVEL) Fail("DriverEntry returned at IRQL %u", KeGetCurrentIrql());
    if (entryStatus) *entryStatus = status;
    if (!NT_SUCCESS(status)) {
        UnloadDriver(driver);
        return nullptr;
    }
    return driver;
}

// Makes a PDO for the given bus driver, or the plain bus if none is given, and gives it a hardware
// key and a driver key with their registry keys and values.
PDEVICE_OBJECT CreatePdo(PDRIVER_OBJECT busDriver, const DeviceDescription& description, ULONG pdoExtensionSize)
{
    if (!busDriver) busDriver = PlainBusDriver();
    PDEVICE_OBJECT pdo = nullptr;
    if (!NT_SUCCESS(IoCreateDevice(busDriver, pdoExtensionSize, nullptr, FILE_DEVICE_UNKNOWN,
                                   FILE_AUTOGENERATED_DEVICE_NAME, FALSE, &pdo)))
        return nullptr;
    // The PDO is usable at once, so the initialising flag is cleared here rather than by a driver.
    pdo->Flags &= ~DO_DEVICE_INITIALIZING;
    pdo->Flags |= DO_POWER_PAGABLE;
    DeviceRecord* record = RecordOf(pdo);
    record->isPdo = true;
    record->description = description;
    // An empty instance id becomes "0000", both in the key path and in the stored description,
    // which IoRegisterDeviceInterface later reads.
    const std::u16string instance = description.instanceId.empty() ? u"0000" : description.instanceId;
    record->description.instanceId = instance;
    // For device id ROOT\UNKNOWN and instance 0000 this gives ...\Enum\ROOT\UNKNOWN\0000.
    record->hardwareKey = std::u16string(kEnumRoot) + DeviceIdOf(description) + u"\\" + instance;
    {
        Pnp& p = P();
        std::lock_guard<std::recursive_mutex> guard(p.lock);
        // operator[] inserts an empty string for a hardware key not seen before. A non-empty entry
        // means the same instance was created earlier, so its old driver key is reused.
        std::u16string& key = p.driverKeys[record->hardwareKey];
        if (key.empty()) {
            char number[8];
            // "%04u" pads to four digits: counter 7 gives "0007" and 12345 gives "12345". The
            // 8-byte buffer holds up to seven digits.
            std::snprintf(number, sizeof(number), "%04u", p.nextDriverKey++);
            key = std::u16string(kMediaClassRoot) + Widen(number);
        }
        record->driverKey = key;
    }
    // Creates the instance key together with its Device Parameters subkey.
    CreateRegistryKey(record->hardwareKey + u"\\Device Parameters");
    CreateRegistryKey(record->driverKey);
    // The FriendlyName and Mfg values are written only when the description has them.
    if (!description.friendlyName.empty())
        SetRegistryString(record->hardwareKey, u"FriendlyName", description.friendlyName);
    if (!description.manufacturer.empty()) SetRegistryString(record->hardwareKey, u"Mfg", description.manufacturer);
    return pdo;
}

// Runs the function driver's AddDevice on the PDO. It checks that a device was attached, then
// starts the stack with StartDevice.
NTSTATUS PlugDevice(PDEVICE_OBJECT pdo, PDRIVER_OBJECT functionDriver)
{
    if (!PdoRecord(pdo, "PlugDevice")) return STATUS_INVALID_PARAMETER;
    PDRIVER_ADD_DEVICE addDevice = functionDriver->DriverExtension->AddDevice;
    if (!addDevice) {
        Fail("PlugDevice: the function driver has no AddDevice");
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    NTSTATUS status;
    {
        // The scope guard is held only across the AddDevice call.
        ScopedServingDevice serving(pdo);
        status = addDevice(functionDriver, pdo);
    }
    if (!NT_SUCCESS(status)) return status;
    // If the top of the stack is still the PDO, AddDevice attached nothing, even though it
    // reported success.
    PDEVICE_OBJECT top = IoGetAttachedDevice(pdo);
    if (top == pdo) {
        Fail("AddDevice succeeded without attaching a device to the PDO");
        return STATUS_UNSUCCESSFUL;
    }
    // Reported through Fail, but the start still goes ahead.
    if (top->Flags & DO_DEVICE_INITIALIZING)
        Fail("AddDevice left DO_DEVICE_INITIALIZING set on device %p", static_cast<void*>(top));
    return StartDevice(pdo);
}

// Sends IRP_MN_START_DEVICE with empty resource lists, then queries capabilities. Its result is
// that of the capability query once the start succeeds.
NTSTATUS StartDevice(PDEVICE_OBJECT pdo)
{
    // Zero-initialised lists hold no resources.
    CM_RESOURCE_LIST raw{0};
    CM_RESOURCE_LIST translated{0};
    NTSTATUS status =
        SendAndWait(pdo, IRP_MJ_PNP, IRP_MN_START_DEVICE, STATUS_NOT_SUPPORTED, [&](PIO_STACK_LOCATION stack) {
            stack->Parameters.StartDevice.AllocatedResources = &raw;
            stack->Parameters.StartDevice.AllocatedResourcesTranslated = &translated;
        });
    if (!NT_SUCCESS(status)) return status;
    DEVICE_CAPABILITIES caps;
    return QueryCapabilities(pdo, &caps);
}

NTSTATUS QueryCapabilities(PDEVICE_OBJECT pdo, DEVICE_CAPABILITIES* capabilities)
{
    // The structure is zeroed, then Size and Version are set. Address and UINumber start at
    // MAXULONG rather than zero before any driver sees the IRP.
    std::memset(static_cast<void*>(capabilities), 0, sizeof(*capabilities));
    capabilities->Size = sizeof(DEVICE_CAPABILITIES);
    capabilities->Version = 1;
    capabilities->Address = MAXULONG;
    capabilities->UINumber = MAXULONG;
    return SendAndWait(pdo, IRP_MJ_PNP, IRP_MN_QUERY_CAPABILITIES, STATUS_NOT_SUPPORTED, [&](PIO_STACK_LOCATION stack) {
        stack->Parameters.DeviceCapabilities.Capabilities = capabilities;
    });
}

NTSTATUS SetDevicePower(PDEVICE_OBJECT pdo, DEVICE_POWER_STATE state)
{
    return SendSetPower(pdo, state, IRP_MN_SET_POWER);
}

// Sends a PnP IRP with no parameters; a minor that no driver handles yields STATUS_NOT_SUPPORTED.
NTSTATUS SendPnp(PDEVICE_OBJECT pdo, UCHAR minorFunction)
{
    return SendAndWait(pdo, IRP_MJ_PNP, minorFunction, STATUS_NOT_SUPPORTED, nullptr);
}

NTSTATUS SurpriseRemove(PDEVICE_OBJECT pdo)
{
    DeviceRecord* record = PdoRecord(pdo, "SurpriseRemove");
    if (!record) return STATUS_INVALID_PARAMETER;
    // Interfaces go away first: new opens fail from here on.
    {
        Pnp& p = P();
        std::lock_guard<std::recursive_mutex> guard(p.lock);
        // Done under the lock before the IRP is sent, so an OpenInterface that runs meanwhile can
        // no longer match this PDO's interfaces.
        for (auto& i : p.interfaces)
            if (i.pdo == pdo) i.enabled = false;
    }
    return SendPnp(pdo, IRP_MN_SURPRISE_REMOVAL);
}

// Sends IRP_MN_REMOVE_DEVICE and checks that the stack detached. It drops the PDO's interfaces and
// deletes the PDO only if the plain bus owns it. It returns the removal IRP's status.
NTSTATUS RemoveDevice(PDEVICE_OBJECT pdo)
{
    DeviceRecord* record = PdoRecord(pdo, "RemoveDevice");
    if (!record) return STATUS_INVALID_PARAMETER;
    {
        Pnp& p = P();
        std::lock_guard<std::recursive_mutex> guard(p.lock);
        // Any file still open on this PDO's stack is reported through Fail, but the removal still
        // proceeds.
        for (auto& f : p.files)
            if (PdoOf(f.second.top) == pdo)
                Fail("RemoveDevice while file object %p is still open on the device", static_cast<void*>(f.first));
    }
    const NTSTATUS status = SendPnp(pdo, IRP_MN_REMOVE_DEVICE);
    // A function driver must detach from the PDO while handling removal; a device still attached
    // is reported.
    if (pdo->AttachedDevice)
        Fail("after IRP_MN_REMOVE_DEVICE device %p is still attached to the PDO",
             static_cast<void*>(pdo->AttachedDevice));
    {
        Pnp& p = P();
        std::lock_guard<std::recursive_mutex> guard(p.lock);
        // Erase-remove drops every interface of this PDO, enabled or not.
        p.interfaces.erase(std::remove_if(p.interfaces.begin(), p.interfaces.end(),
                                          [pdo](const InterfaceInfo& i) { return i.pdo == pdo; }),
                           p.interfaces.end());
    }
    // Comparing against PlainBusDriver() creates the plain bus driver if it does not exist yet.
    if (pdo->DriverObject == PlainBusDriver()) IoDeleteDevice(pdo);
    return status;
}

// Gives the top device without taking a reference, unlike OpenInterface and SendAndWait.
PDEVICE_OBJECT TopOfStack(PDEVICE_OBJECT pdo) { return IoGetAttachedDevice(pdo); }
std::u16string DeviceHardwareKeyPath(PDEVICE_OBJECT pdo) { return HardwareKeyPath(pdo); }
std::u16string DeviceDriverKeyPath(PDEVICE_OBJECT pdo) { return DriverKeyPath(pdo); }

// Returns a copy of the device states that PoRequestPowerIrp recorded for this PDO, in the order
// of the calls.
std::vector<DEVICE_POWER_STATE> PowerRequests(PDEVICE_OBJECT pdo)
{
    Pnp& p = P();
    std::lock_guard<std::recursive_mutex> guard(p.lock);
    DeviceRecord* record = RecordOf(pdo);
    return record ? record->powerRequests : std::vector<DEVICE_POWER_STATE>();
}

// Returns a copy made under the lock, so the caller can walk it while drivers register more
// interfaces.
std::vector<InterfaceInfo> DeviceInterfaces()
{
    Pnp& p = P();
    std::lock_guard<std::recursive_mutex> guard(p.lock);
    return p.interfaces;
}

// Opens the first enabled interface of the class, sending IRP_MJ_CREATE down the stack as a
// user-mode request. The result is recorded in files only on success.
PFILE_OBJECT OpenInterface(const GUID& classGuid, const std::u16string& referenceString, NTSTATUS* status)
{
    NTSTATUS ignored;
    // Binds to the caller's status when one is given, else to a local, so the code below always
    // writes one place.
    NTSTATUS& result = status ? *status : ignored;
    PDEVICE_OBJECT pdo = nullptr;
    std::u16string reference;
    {
        Pnp& p = P();
        std::lock_guard<std::recursive_mutex> guard(p.lock);
        for (auto& i : p.interfaces) {
            if (i.enabled && IsEqualGUID(i.classGuid, classGuid) &&
                (referenceString.empty() || EqualNoCase(i.referenceString, referenceString))) {
                pdo = i.pdo;
                reference = i.referenceString;
                break;
            }
        }
    }
    if (!pdo) {
        result = STATUS_OBJECT_NAME_NOT_FOUND;
        return nullptr;
    }
    // This reference on the top device is dropped on failure, or later by CloseFile.
    PDEVICE_OBJECT top = IoGetAttachedDeviceReference(pdo);
    auto* file = new FILE_OBJECT;
    std::memset(static_cast<void*>(file), 0, sizeof(*file));
    file->Type = IO_TYPE_FILE;
    file->Size = sizeof(FILE_OBJECT);
    // DeviceObject names the PDO, while the IRP goes to the top of the stack.
    file->DeviceObject = pdo;
    // A reference string of "pipe" gives the name "\pipe" with Length 10 and MaximumLength 12. No
    // reference string gives an empty name with just the terminator.
    const std::u16string name = reference.empty() ? std::u16string() : u"\\" + reference;
    auto* buffer = new char16_t[name.size() + 1];
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    file->FileName.Buffer = buffer;
    file->FileName.Length = static_cast<USHORT>(name.size() * 2);
    file->FileName.MaximumLength = static_cast<USHORT>(name.size() * 2 + 2);
    KeInitializeEvent(&file->Lock, SynchronizationEvent, FALSE);
    KeInitializeEvent(&file->Event, NotificationEvent, FALSE);
    // Registered with one reference. The deleter frees the name buffer and the object once
    // ReleaseObject drops that reference.
    RegisterObject(
        file, ObjectKind::File,
        [file] {
            delete[] file->FileName.Buffer;
            delete file;
        },
        "file " + Narrow(name), 1);
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IO_STATUS_BLOCK iosb{};
    // The builder supplies an IRP that completes into done and iosb; its major code is then
    // rewritten to IRP_MJ_CREATE.
    PIRP irp = IoBuildDeviceIoControlRequest(0, top, nullptr, 0, nullptr, 0, FALSE, &done, &iosb);
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    // Clears the I/O control parameters the builder wrote, so Create parameters start from zero.
    std::memset(static_cast<void*>(&stack->Parameters), 0, sizeof(stack->Parameters));
    stack->MajorFunction = IRP_MJ_CREATE;
    stack->FileObject = file;
    // The create disposition lives in the top byte of Options.
    stack->Parameters.Create.Options = FILE_OPEN << 24;
    stack->Parameters.Create.ShareAccess = FILE_SHARE_READ | FILE_SHARE_WRITE;
    irp->RequestorMode = UserMode;
    irp->Tail.Overlay.OriginalFileObject = file;
    irp->IoStatus.Status = STATUS_SUCCESS;
    SetIrpRequestor(irp, CurrentProcess());
    NTSTATUS s = IofCallDriver(top, irp);
    // A pending create reports its result in iosb; otherwise the dispatch return value is the
    // result.
    if (s == STATUS_PENDING) {
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
        s = iosb.Status;
    }
    result = s;
    if (!NT_SUCCESS(s)) {
        ReleaseObject(file);
        ObfDereferenceObject(top);
        return nullptr;
    }
    Pnp& p = P();
    std::lock_guard<std::recursive_mutex> guard(p.lock);
    // The current process is recorded as the owner, which CloseFile and CloseFilesOf later use.
    p.files[file] = {CurrentProcess(), top};
    return file;
}

// Heap-allocated so the event and status block the IRP completes into stay at a fixed address. It
// lives until WaitIoControl deletes it.
struct PendingIoControl {
    KEVENT done;
    IO_STATUS_BLOCK iosb{};
    PIRP irp = nullptr;
    // Holds STATUS_PENDING until IofCallDriver returns its value.
    NTSTATUS dispatchStatus = STATUS_PENDING;
    ULONG method = METHOD_BUFFERED;
    ULONG outputLength = 0;
};

// Looks up an open file. An unknown file is reported through Fail and gives false, leaving top and
// owner unset.
static bool FileTop(PFILE_OBJECT file, PDEVICE_OBJECT* top, PEPROCESS* owner = nullptr)
{
    Pnp& p = P();
    std::lock_guard<std::recursive_mutex> guard(p.lock);
    auto it = p.files.find(file);
    if (it == p.files.end()) {
        Fail("file object %p is not open", static_cast<void*>(file));
        return false;
    }
    *top = it->second.top;
    if (owner) *owner = it->second.owner;
    return true;
}

// Builds and dispatches a user-mode I/O control IRP on the file's stack and returns without
// waiting. The caller must finish it with WaitIoControl.
PendingIoControl* BeginDeviceIoControl(PFILE_OBJECT file, ULONG ioControlCode, const void* input, ULONG inputLength,
                                       void* output, ULONG outputLength)
{
    PDEVICE_OBJECT top;
    if (!FileTop(file, &top)) return nullptr;
    auto* request = new PendingIoControl;
    KeInitializeEvent(&request->done, NotificationEvent, FALSE);
    // The transfer method is held in the low two bits of the control code.
    request->method = METHOD_FROM_CTL_CODE(ioControlCode);
    request->outputLength = outputLength;
    PIRP irp = IoBuildDeviceIoControlRequest(ioControlCode, top, const_cast<void*>(input), inputLength, output,
                                             outputLength, FALSE, &request->done, &request->iosb);
    IoGetNextIrpStackLocation(irp)->FileObject = file;
    irp->RequestorMode = UserMode;
    irp->Tail.Overlay.OriginalFileObject = file;
    SetIrpRequestor(irp, CurrentProcess());
    request->irp = irp;
    request->dispatchStatus = IofCallDriver(top, irp);
    return request;
}

// Complete once the IRP's completion has signalled the event.
bool IsIoControlComplete(PendingIoControl* request) { return KeReadStateEvent(&request->done) != 0; }

// Hands out the IRP only while the request is still outstanding.
PIRP IoControlIrp(PendingIoControl* request) { return IsIoControlComplete(request) ? nullptr : request->irp; }

void CancelIoControl(PendingIoControl* request)
{
    // If PinIrp fails, nothing is done. Otherwise the IRP is cancelled only when not yet complete,
    // and UnpinIrp follows in both cases.
    if (!PinIrp(request->irp)) return;
    if (!IsIoControlComplete(request)) IoCancelIrp(request->irp);
    UnpinIrp(request->irp);
}

// Waits for completion and gives the IRP's final status, read from iosb when dispatch pended, else
// the dispatch return value.
NTSTATUS WaitIoControl(PendingIoControl* request, ULONG_PTR* information)
{
    KeWaitForSingleObject(&request->done, Executive, KernelMode, FALSE, nullptr);
    NTSTATUS status = request->dispatchStatus == STATUS_PENDING ? request->iosb.Status : request->dispatchStatus;
    if (information) {
        ULONG_PTR count = request->iosb.Information;
        // For buffered I/O the count is zero on an error status and never exceeds the output
        // buffer. A driver reporting 64 bytes into a 16-byte buffer yields 16. Warnings keep their
        // count.
        if (request->method == METHOD_BUFFERED) {
            if (NT_ERROR(request->iosb.Status)) count = 0;
            count = std::min<ULONG_PTR>(count, request->outputLength);
        }
        *information = count;
    }
    // The request is freed here; the caller must not use it again.
    delete request;
    return status;
}

// The synchronous form: begin, then wait. A file that is not open gives STATUS_INVALID_HANDLE.
NTSTATUS DeviceIoControl(PFILE_OBJECT file, ULONG ioControlCode, const void* input, ULONG inputLength, void* output,
                         ULONG outputLength, ULONG_PTR* information)
{
    PendingIoControl* request = BeginDeviceIoControl(file, ioControlCode, input, inputLength, output, outputLength);
    if (!request) return STATUS_INVALID_HANDLE;
    return WaitIoControl(request, information);
}

// Sends IRP_MJ_CLEANUP and then IRP_MJ_CLOSE in the owner's process context, then forgets the file
// and drops its references. It returns the close IRP's status.
NTSTATUS CloseFile(PFILE_OBJECT file)
{
    PDEVICE_OBJECT top;
    PEPROCESS owner;
    if (!FileTop(file, &top, &owner)) return STATUS_INVALID_HANDLE;
    ScopedProcess process(owner);
    NTSTATUS status = STATUS_SUCCESS;
    // Cleanup always precedes close, matching the order in which drivers see a handle go away.
    for (UCHAR major : {UCHAR(IRP_MJ_CLEANUP), UCHAR(IRP_MJ_CLOSE)}) {
        KEVENT done;
        KeInitializeEvent(&done, NotificationEvent, FALSE);
        IO_STATUS_BLOCK iosb{};
        PIRP irp = IoBuildDeviceIoControlRequest(0, top, nullptr, 0, nullptr, 0, FALSE, &done, &iosb);
        PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
        std::memset(static_cast<void*>(&stack->Parameters), 0, sizeof(stack->Parameters));
        stack->MajorFunction = major;
        stack->FileObject = file;
        irp->RequestorMode = UserMode;
        irp->Tail.Overlay.OriginalFileObject = file;
        irp->IoStatus.Status = STATUS_SUCCESS;
        SetIrpRequestor(irp, owner);
        // Each pass overwrites status, so a failing cleanup is not reported if close succeeds.
        status = IofCallDriver(top, irp);
        if (status == STATUS_PENDING) {
            KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
            status = iosb.Status;
        }
    }
    {
        Pnp& p = P();
        std::lock_guard<std::recursive_mutex> guard(p.lock);
        // The file leaves the map before its object is released, so FileTop no longer finds it.
        p.files.erase(file);
    }
    ReleaseObject(file);
    ObfDereferenceObject(top);
    return status;
}

}  // namespace kmodel

namespace kmodel::detail {

// Collects the process's files first and closes them afterwards, because CloseFile erases entries
// from the map being scanned.
void CloseFilesOf(PEPROCESS process)
{
    std::vector<PFILE_OBJECT> open;
    {
        Pnp& p = P();
        std::lock_guard<std::recursive_mutex> guard(p.lock);
        for (auto& f : p.files)
            if (f.second.owner == process) open.push_back(f.first);
    }
    for (PFILE_OBJECT file : open)
        kmodel::CloseFile(file);
}

// Resets all PnP state. Driver key numbering starts again at "0000", and earlier instances lose
// their remembered driver keys.
void ForgetPnp()
{
    Pnp& p = P();
    std::lock_guard<std::recursive_mutex> guard(p.lock);
    p.plainBus = nullptr;  // the driver object goes with the I/O manager's list
    p.interfaces.clear();
    p.files.clear();
    p.nextDriverKey = 0;
    p.driverKeys.clear();
}

}  // namespace kmodel::detail

NTSTATUS IoRegisterDeviceInterface(PDEVICE_OBJECT physicalDeviceObject, const GUID* interfaceClassGuid,
                                   PUNICODE_STRING referenceString, PUNICODE_STRING symbolicLinkName)
{
    RequireIrqlAtMost(PASSIVE_LEVEL, "IoRegisterDeviceInterface");
    DeviceRecord* record = PdoRecord(physicalDeviceObject, "IoRegisterDeviceInterface");
    if (!record) return STATUS_INVALID_DEVICE_REQUEST;
    const std::u16string reference = FromUnicodeString(referenceString);
    std::u16string instancePath = DeviceIdOf(record->description) + u"\\" + record->description.instanceId;
    std::replace(instancePath.begin(), instancePath.end(), u'\\', u'#');
    std::u16string link = u"\\??\\" + instancePath + u"#" + GuidText(*interfaceClassGuid);
    if (!reference.empty()) link += u"\\" + reference;
    // Counts the terminator, so MaximumLength exceeds Length by two bytes.
    const size_t bytes = (link.size() + 1) * sizeof(WCHAR);
    // The caller owns this buffer; it is allocated with kInterfaceTag even when the link is a
    // duplicate.
    auto* buffer = static_cast<PWCH>(ExAllocatePoolWithTag(PagedPool, bytes, kInterfaceTag));
    if (!buffer) return STATUS_INSUFFICIENT_RESOURCES;
    std::memcpy(buffer, link.c_str(), bytes);
    symbolicLinkName->Buffer = buffer;
    symbolicLinkName->Length = static_cast<USHORT>(link.size() * sizeof(WCHAR));
    symbolicLinkName->MaximumLength = static_cast<USHORT>(bytes);
    Pnp& p = P();
    std::lock_guard<std::recursive_mutex> guard(p.lock);
    for (auto& i : p.interfaces)
        if (EqualNoCase(i.symbolicLink, link)) return STATUS_SUCCESS;
    p.interfaces.push_back({*interfaceClassGuid, reference, link, physicalDeviceObject, false});
    return STATUS_SUCCESS;
}

// Enables or disables the first interface whose link matches, ignoring case. Enabling an enabled
// interface gives STATUS_OBJECT_NAME_EXISTS, disabling twice succeeds, and an unknown link is not
// found.
NTSTATUS IoSetDeviceInterfaceState(PUNICODE_STRING symbolicLinkName, BOOLEAN enable)
{
    RequireIrqlAtMost(PASSIVE_LEVEL, "IoSetDeviceInterfaceState");
    const std::u16string link = FromUnicodeString(symbolicLinkName);
    Pnp& p = P();
    std::lock_guard<std::recursive_mutex> guard(p.lock);
    for (auto& i : p.interfaces) {
        if (EqualNoCase(i.symbolicLink, link)) {
            if (enable && i.enabled) return STATUS_OBJECT_NAME_EXISTS;
            i.enabled = enable != 0;
            return STATUS_SUCCESS;
        }
    }
    return STATUS_OBJECT_NAME_NOT_FOUND;
}

NTSTATUS IoGetDeviceProperty(PDEVICE_OBJECT deviceObject, DEVICE_REGISTRY_PROPERTY deviceProperty, ULONG bufferLength,
                             PVOID propertyBuffer, PULONG resultLength)
{
    RequireIrqlAtMost(PASSIVE_LEVEL, "IoGetDeviceProperty");
    DeviceRecord* record = PdoRecord(deviceObject, "IoGetDeviceProperty");
    if (!record) return STATUS_INVALID_DEVICE_REQUEST;
    std::u16string value;  // with its terminators
    // Builds a multi-string: each id is terminated, with one more terminator at the end. Ids A and
    // BC give A\0BC\0\0, six characters or 12 bytes. An empty list gives a single terminator.
    auto multi = [&](const std::vector<std::u16string>& ids) {
        for (const auto& id : ids) {
            value += id;
            value.push_back(0);
        }
        value.push_back(0);
    };
    auto single = [&](const std::u16string& text) {
        value = text;
        value.push_back(0);
    };
    const kmodel::DeviceDescription& d = record->description;
    switch (deviceProperty) {
        case DevicePropertyHardwareID:
            multi(d.hardwareIds);
            break;
        case DevicePropertyCompatibleIDs:
            if (d.compatibleIds.empty()) return STATUS_OBJECT_NAME_NOT_FOUND;
            multi(d.compatibleIds);
            break;
        case DevicePropertyFriendlyName:
        // The device description is answered from the friendly name as well.
        case DevicePropertyDeviceDescription:
            if (d.friendlyName.empty()) return STATUS_OBJECT_NAME_NOT_FOUND;
            single(d.friendlyName);
            break;
        case DevicePropertyManufacturer:
            if (d.manufacturer.empty()) return STATUS_OBJECT_NAME_NOT_FOUND;
            single(d.manufacturer);
            break;
        case DevicePropertyDriverKeyName:
            // Returns the driver key from its first '{' on: the class GUID in braces, a backslash
            // and the four-digit number.
            single(record->driverKey.substr(record->driverKey.find(u'{')));
            break;
        default:
            Fail("IoGetDeviceProperty: property %d is not modelled", deviceProperty);
            return STATUS_INVALID_PARAMETER;
    }
    const ULONG needed = static_cast<ULONG>(value.size() * sizeof(WCHAR));
    // The needed size is reported even when the buffer is too small, so callers can query the
    // size, then allocate and retry.
    if (resultLength) *resultLength = needed;
    if (bufferLength < needed) return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(propertyBuffer, value.data(), needed);
    return STATUS_SUCCESS;
}

NTSTATUS IoOpenDeviceRegistryKey(PDEVICE_OBJECT deviceObject, ULONG devInstKeyType, ACCESS_MASK, PHANDLE devInstRegKey)
{
    RequireIrqlAtMost(PASSIVE_LEVEL, "IoOpenDeviceRegistryKey");
    *devInstRegKey = nullptr;
    DeviceRecord* record = PdoRecord(deviceObject, "IoOpenDeviceRegistryKey");
    if (!record) return STATUS_INVALID_DEVICE_REQUEST;
    // The device key is the instance key itself (its name is the instance name); hardware
    // profiles are not modelled, so the current-profile key is the same key.
    if (devInstKeyType & PLUGPLAY_REGKEY_DEVICE)
        return OpenRegistryKeyByPath(record->hardwareKey, true, devInstRegKey, nullptr);
    if (devInstKeyType & PLUGPLAY_REGKEY_DRIVER)
        return OpenRegistryKeyByPath(record->driverKey, true, devInstRegKey, nullptr);
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS PoRequestPowerIrp(PDEVICE_OBJECT deviceObject, UCHAR minorFunction, POWER_STATE powerState,
                           PREQUEST_POWER_COMPLETE completionFunction, PVOID context, PIRP* irp)
{
    // Callable up to DISPATCH_LEVEL, because the IRP itself is sent later from a worker.
    RequireIrqlAtMost(DISPATCH_LEVEL, "PoRequestPowerIrp");
    // The IRP is never handed back; *irp stays null.
    if (irp) *irp = nullptr;
    DeviceRecord* record = PdoRecord(deviceObject, "PoRequestPowerIrp");
    if (!record) return STATUS_INVALID_PARAMETER;
    if (minorFunction != IRP_MN_SET_POWER && minorFunction != IRP_MN_QUERY_POWER) {
        Fail("PoRequestPowerIrp: minor function %u is not modelled", minorFunction);
        return STATUS_NOT_SUPPORTED;
    }
    {
        Pnp& p = P();
        std::lock_guard<std::recursive_mutex> guard(p.lock);
        // Both set and query requests are recorded, under the Pnp lock that PowerRequests also
        // takes.
        record->powerRequests.push_back(powerState.DeviceState);
    }
    // The power manager sends the IRP from a worker at PASSIVE_LEVEL.
    PIO_WORKITEM item = IoAllocateWorkItem(deviceObject);
    auto* request = new PowerRequest{deviceObject, minorFunction, powerState, completionFunction, context, item};
    IoQueueWorkItem(item, PowerRequestWorker, DelayedWorkQueue, request);
    // The request always reports STATUS_PENDING; its result reaches the caller only through the
    // completion callback.
    return STATUS_PENDING;
}

// Does nothing; power IRPs here are not serialised per device.
VOID PoStartNextPowerIrp(PIRP) {}

// Power IRPs follow the same path as any other IRP.
NTSTATUS PoCallDriver(PDEVICE_OBJECT deviceObject, PIRP irp) { return IofCallDriver(deviceObject, irp); }

// Records nothing and returns the state it was given.
POWER_STATE PoSetPowerState(PDEVICE_OBJECT, POWER_STATE_TYPE, POWER_STATE state) { return state; }
