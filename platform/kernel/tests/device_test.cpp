// The PnP manager with a small function driver: AddDevice and start, device interfaces and
// opens, buffered device controls with copy-back, the 32-bit flag, user event handles, user
// mappings, set-power requests and device properties.
#include <algorithm>
#include <cstring>
#include <vector>

#include <kmodel_test.h>
#include <ntstrsafe.h>
#include <wdm.h>

namespace {

// The interface class that AddDevice registers and that every OpenInterface call in the tests
// names.
DEFINE_GUID(kAsioClass, 0x5A2E9C47, 0x1D3B, 0x4F86, 0xA0, 0xC5, 0x2E, 0x8B, 0x7D, 0x4A, 0x1F, 0x63);
// All three controls use METHOD_BUFFERED, so input and output share the one SystemBuffer that
// Control reads and writes. Only the access bits differ between the codes.
constexpr ULONG kEcho = CTL_CODE(FILE_DEVICE_SOUND, 0x800, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
constexpr ULONG kMap = CTL_CODE(FILE_DEVICE_SOUND, 0x801, METHOD_BUFFERED, FILE_READ_ACCESS);
constexpr ULONG kSetEvent = CTL_CODE(FILE_DEVICE_SOUND, 0x802, METHOD_BUFFERED, FILE_WRITE_ACCESS);

// Lives in the FDO's DeviceExtension, which AddDevice sizes for it. lower, link, buffer and mdl
// are set in AddDevice and released on removal. Tests set echoStatus and echoInformation to choose
// how kEcho completes.
struct Extension {
    PDEVICE_OBJECT lower;
    PDEVICE_OBJECT pdo;
    UNICODE_STRING link;
    WCHAR openedName[64];       // FileName of the last open
    ULONG_PTR echoInformation;  // what the echo control reports back
    NTSTATUS echoStatus;
    bool last32bit;
    PMDL mdl;
    PVOID buffer;
    // Non-null only while a user view of mdl exists.
    PVOID userAddress;
    PKEVENT userEvent;
    PFILE_OBJECT cleanedUpFile;  // the file of the last cleanup and close requests
    PFILE_OBJECT closedFile;
};

Extension* Ext(PDEVICE_OBJECT device) { return static_cast<Extension*>(device->DeviceExtension); }

// Completes irp and hands its status back, so a dispatch routine can return Finish(...) and never
// touch irp afterwards.
NTSTATUS Finish(PIRP irp, NTSTATUS status, ULONG_PTR information = 0)
{
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

NTSTATUS Create(PDEVICE_OBJECT device, PIRP irp)
{
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    const UNICODE_STRING& name = stack->FileObject->FileName;
    // FileName.Length is in bytes. The copy is cut to 63 characters so the terminator always fits,
    // and an open of "\DVASIOPrivateInterface" keeps all 23.
    const size_t n = std::min<size_t>(name.Length / 2, RTL_NUMBER_OF(Ext(device)->openedName) - 1);
    std::memcpy(Ext(device)->openedName, name.Buffer, n * 2);
    Ext(device)->openedName[n] = 0;
    return Finish(irp, STATUS_SUCCESS);
}

NTSTATUS Cleanup(PDEVICE_OBJECT device, PIRP irp)
{
    Extension* ext = Ext(device);
    ext->cleanedUpFile = IoGetCurrentIrpStackLocation(irp)->FileObject;
    // Only an existing view is unmapped. userAddress is cleared so the cleanup of a later file
    // does not unmap the same view again.
    if (ext->userAddress) {
        MmUnmapLockedPages(ext->userAddress, ext->mdl);
        ext->userAddress = nullptr;
    }
    return Finish(irp, STATUS_SUCCESS);
}

NTSTATUS Close(PDEVICE_OBJECT device, PIRP irp)
{
    Ext(device)->closedFile = IoGetCurrentIrpStackLocation(irp)->FileObject;
    return Finish(irp, STATUS_SUCCESS);
}

NTSTATUS Control(PDEVICE_OBJECT device, PIRP irp)
{
    Extension* ext = Ext(device);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    auto* buffer = static_cast<UCHAR*>(irp->AssociatedIrp.SystemBuffer);
    const ULONG in = stack->Parameters.DeviceIoControl.InputBufferLength;
    const ULONG out = stack->Parameters.DeviceIoControl.OutputBufferLength;
    // Recorded on every control, whatever the code, so the bitness test can read it back.
    ext->last32bit = IoIs32bitProcess(irp) != 0;
    switch (stack->Parameters.DeviceIoControl.IoControlCode) {
        case kEcho:
            // Turns the input round in place: what comes back is the system buffer.
            for (ULONG i = 0; i < in / 2; ++i)
                std::swap(buffer[i], buffer[in - 1 - i]);
            // Completes with the status and Information the test chose, so the copy-back rules
            // under test decide how many reversed bytes reach the caller.
            return Finish(irp, ext->echoStatus, ext->echoInformation);
        case kMap: {
            // The reply is one pointer, so an output shorter than sizeof(PVOID) is refused before
            // any mapping is made.
            if (out < sizeof(PVOID)) return Finish(irp, STATUS_BUFFER_TOO_SMALL);
            // Maps the 256-byte pool buffer described by mdl into the current process. The address
            // is kept so Cleanup can unmap it later.
            ext->userAddress = MmMapLockedPagesSpecifyCache(ext->mdl, UserMode, MmCached, nullptr, FALSE,
                                                            HighPagePriority | MdlMappingNoExecute);
            if (!ext->userAddress) return Finish(irp, STATUS_INSUFFICIENT_RESOURCES);
            std::memcpy(buffer, &ext->userAddress, sizeof(PVOID));
            // Information of sizeof(PVOID) makes the address bytes just written into the system
            // buffer come back to the caller.
            return Finish(irp, STATUS_SUCCESS, sizeof(PVOID));
        }
        case kSetEvent: {
            // The first bytes of the input are taken as the caller's event handle.
            HANDLE handle = *reinterpret_cast<HANDLE*>(buffer);
            PVOID object;
            NTSTATUS status =
                ObReferenceObjectByHandle(handle, EVENT_MODIFY_STATE, *ExEventObjectType, UserMode, &object, nullptr);
            if (NT_SUCCESS(status)) {
                KeSetEvent(static_cast<PKEVENT>(object), IO_SOUND_INCREMENT, FALSE);
                ObDereferenceObject(object);
            }
            return Finish(irp, status);
        }
        default:
            return Finish(irp, STATUS_INVALID_DEVICE_REQUEST);
    }
}

// Declared ahead because the start path in Pnp uses it.
NTSTATUS ForwardAndWait(PDEVICE_OBJECT device, PIRP irp);

NTSTATUS Pnp(PDEVICE_OBJECT device, PIRP irp)
{
    Extension* ext = Ext(device);
    const UCHAR minor = IoGetCurrentIrpStackLocation(irp)->MinorFunction;
    // Start is sent down first and waited on. The interface is enabled only if the lower drivers
    // succeeded, and the IRP is then completed here.
    if (minor == IRP_MN_START_DEVICE) {
        NTSTATUS status = ForwardAndWait(device, irp);
        if (NT_SUCCESS(status)) status = IoSetDeviceInterfaceState(&ext->link, TRUE);
        return Finish(irp, status);
    }
    // Removal is passed down before this device lets go of anything. Then the interface is
    // disabled, the buffers and timer resolution are released, and the device is detached before
    // IoDeleteDevice, after which ext is not touched.
    if (minor == IRP_MN_REMOVE_DEVICE) {
        IoSkipCurrentIrpStackLocation(irp);
        NTSTATUS status = IoCallDriver(ext->lower, irp);
        IoSetDeviceInterfaceState(&ext->link, FALSE);
        RtlFreeUnicodeString(&ext->link);
        IoFreeMdl(ext->mdl);
        ExFreePool(ext->buffer);
        IoDetachDevice(ext->lower);
        ExSetTimerResolution(0, FALSE);
        IoDeleteDevice(device);
        return status;
    }
    // Every other minor function goes down unchanged.
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(ext->lower, irp);
}

NTSTATUS Power(PDEVICE_OBJECT device, PIRP irp)
{
    // PoStartNextPowerIrp is called while this driver still owns the IRP, before it is passed down
    // with PoCallDriver.
    PoStartNextPowerIrp(irp);
    IoSkipCurrentIrpStackLocation(irp);
    return PoCallDriver(Ext(device)->lower, irp);
}

NTSTATUS SignalDone(PDEVICE_OBJECT, PIRP, PVOID context)
{
    KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
    // STATUS_MORE_PROCESSING_REQUIRED stops completion here, so the IRP comes back usable to
    // ForwardAndWait and Pnp can complete it a second time with Finish.
    return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS ForwardAndWait(PDEVICE_OBJECT device, PIRP irp)
{
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IoCopyCurrentIrpStackLocationToNext(irp);
    IoSetCompletionRoutine(irp, SignalDone, &done, TRUE, TRUE, TRUE);
    // Waits only on STATUS_PENDING; any other result means the completion routine has already
    // signalled done.
    if (IoCallDriver(Ext(device)->lower, irp) == STATUS_PENDING)
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    return irp->IoStatus.Status;
}

NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo)
{
    PDEVICE_OBJECT fdo;
    // No device name is given, so opens reach the device only through the registered interface.
    NTSTATUS status = IoCreateDevice(driver, sizeof(Extension), nullptr, FILE_DEVICE_SOUND, 0, FALSE, &fdo);
    if (!NT_SUCCESS(status)) return status;
    Extension* ext = Ext(fdo);
    ext->pdo = pdo;
    ext->echoStatus = STATUS_SUCCESS;
    ext->lower = IoAttachDeviceToDeviceStack(fdo, pdo);
    UNICODE_STRING reference;
    RtlInitUnicodeString(&reference, u"DVASIOPrivateInterface");
    // This status is the one AddDevice finally returns.
    status = IoRegisterDeviceInterface(pdo, &kAsioClass, &reference, &ext->link);
    ext->buffer = ExAllocatePoolWithTag(NonPagedPoolNx, 256, kmodel::TagFromText("adap"));
    ext->mdl = IoAllocateMdl(ext->buffer, 256, FALSE, FALSE, nullptr);
    MmBuildMdlForNonPagedPool(ext->mdl);
    // Cleared only after the extension and buffers are set up.
    fdo->Flags &= ~DO_DEVICE_INITIALIZING;
    // 10000 units of 100 ns ask for a 1 ms resolution; the matching release is in the removal path
    // of Pnp.
    ExSetTimerResolution(10000, TRUE);  // held while the device exists
    return status;
}

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING)
{
    driver->MajorFunction[IRP_MJ_CREATE] = Create;
    driver->MajorFunction[IRP_MJ_CLEANUP] = Cleanup;
    driver->MajorFunction[IRP_MJ_CLOSE] = Close;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = Control;
    driver->MajorFunction[IRP_MJ_PNP] = Pnp;
    driver->MajorFunction[IRP_MJ_POWER] = Power;
    driver->DriverExtension->AddDevice = AddDevice;
    return STATUS_SUCCESS;
}

class DeviceTest : public KernelModelTest {
protected:
    void SetUp() override
    {
        KernelModelTest::SetUp();
        driver_ = kmodel::LoadDriver(u"TestAudio", DriverEntry);
        kmodel::DeviceDescription description;
        description.hardwareIds = {u"USB\\VID_0D8C&PID_0014&REV_0100", u"USB\\VID_0D8C&PID_0014"};
        description.instanceId = u"5&1a2b3c4d&0&2";
        // Each test gets a fresh PDO with two hardware IDs and one instance id. PlugDevice must
        // succeed, and fdo_ is whatever object ends up on top of the stack.
        pdo_ = kmodel::CreatePdo(nullptr, description);
        ASSERT_EQ(kmodel::PlugDevice(pdo_, driver_), STATUS_SUCCESS);
        fdo_ = kmodel::TopOfStack(pdo_);
    }

    void TearDown() override
    {
        // Removal runs the driver's remove path, which frees what AddDevice allocated, before the
        // driver is unloaded.
        EXPECT_EQ(kmodel::RemoveDevice(pdo_), STATUS_SUCCESS);
        kmodel::UnloadDriver(driver_);
        KernelModelTest::TearDown();
    }

    PDRIVER_OBJECT driver_ = nullptr;
    PDEVICE_OBJECT pdo_ = nullptr;
    PDEVICE_OBJECT fdo_ = nullptr;
};

TEST_F(DeviceTest, OpenArrivesAtTheTopWithTheReferenceString)
{
    // Starting the device enabled its one registered interface.
    ASSERT_EQ(kmodel::DeviceInterfaces().size(), 1u);
    EXPECT_TRUE(kmodel::DeviceInterfaces()[0].enabled);
    NTSTATUS status;
    PFILE_OBJECT file = kmodel::OpenInterface(kAsioClass, u"", &status);
    ASSERT_NE(file, nullptr) << QyxStatusName(status);
    // The open passes an empty extra name, so the FileName that reaches Create is a backslash
    // followed by the reference string.
    EXPECT_EQ(std::u16string(Ext(fdo_)->openedName), u"\\DVASIOPrivateInterface");
    EXPECT_EQ(kmodel::CloseFile(file), STATUS_SUCCESS);
    // Cleanup and close name the file they end.
    EXPECT_EQ(Ext(fdo_)->cleanedUpFile, file);
    EXPECT_EQ(Ext(fdo_)->closedFile, file);
}

TEST_F(DeviceTest, BufferedControlCopiesBackInformationBytesOnNonErrorStatus)
{
    // Each case fixes how the driver completes kEcho and how many bytes must come back.
    // STATUS_BUFFER_OVERFLOW is a warning, not an error, so its 3 bytes are still copied.
    struct Case {
        const char* name;
        NTSTATUS status;
        ULONG_PTR information;
        ULONG outputLength;
        size_t expectCopied;
        bool expectFailure;
    } cases[] = {
        {"success, all", STATUS_SUCCESS, 4, 4, 4, false},
        {"success, part", STATUS_SUCCESS, 2, 4, 2, false},
        {"warning copies too", STATUS_BUFFER_OVERFLOW, 3, 4, 3, false},
        {"error copies nothing", STATUS_INVALID_PARAMETER, 4, 4, 0, false},
        {"more than the output length is refused", STATUS_SUCCESS, 6, 4, 4, true},
    };
    PFILE_OBJECT file = kmodel::OpenInterface(kAsioClass);
    ASSERT_NE(file, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ext(fdo_)->echoStatus = c.status;
        Ext(fdo_)->echoInformation = c.information;
        // Six input bytes are reversed in the system buffer. output is pre-filled with 0xEE and
        // copied starts at 99, so untouched bytes and an unset count both show.
        const UCHAR input[6] = {1, 2, 3, 4, 5, 6};
        UCHAR output[8];
        std::memset(output, 0xEE, sizeof(output));
        ULONG_PTR copied = 99;
        kmodel::ScopedFailureCapture capture;
        EXPECT_EQ(kmodel::DeviceIoControl(file, kEcho, input, 6, output, c.outputLength, &copied), c.status);
        // Only the last case, where information 6 exceeds the output length of 4, is reported, and
        // its copy is held to 4.
        EXPECT_EQ(capture.Saw("above the output length"), c.expectFailure);
        EXPECT_EQ(copied, c.expectCopied);
        const UCHAR reversed[6] = {6, 5, 4, 3, 2, 1};
        EXPECT_EQ(std::memcmp(output, reversed, c.expectCopied), 0);
        // The index is at most 4, within the eight bytes of output, and no case copies that far.
        EXPECT_EQ(output[c.expectCopied], 0xEE);  // nothing beyond
    }
    kmodel::CloseFile(file);
}

TEST_F(DeviceTest, RequestsCarryTheCallersBitnessAndUserHandles)
{
    for (bool is32bit : {false, true}) {
        // Each pass makes a process of one bitness current, so the request carries that bitness
        // and handles resolve in that process's table.
        PEPROCESS process = kmodel::CreateProcess(is32bit);
        kmodel::ScopedProcess scope(process);
        PFILE_OBJECT file = kmodel::OpenInterface(kAsioClass);
        HANDLE event = kmodel::CreateUserEvent(process);
        // The handle value itself is the input, and Control signals the event through it.
        EXPECT_EQ(kmodel::DeviceIoControl(file, kSetEvent, &event, sizeof(event), nullptr, 0), STATUS_SUCCESS);
        EXPECT_EQ(Ext(fdo_)->last32bit, is32bit);
        EXPECT_TRUE(kmodel::IsUserEventSignalled(process, event));
        // A handle of another process means nothing here.
        HANDLE bogus = reinterpret_cast<HANDLE>(ULONG_PTR{0x400});
        EXPECT_EQ(kmodel::DeviceIoControl(file, kSetEvent, &bogus, sizeof(bogus), nullptr, 0), STATUS_INVALID_HANDLE);
        // Handle, file and process are released on each pass, so teardown finds nothing left.
        kmodel::CloseUserHandle(process, event);
        kmodel::CloseFile(file);
        kmodel::DestroyProcess(process);
    }
}

TEST_F(DeviceTest, UserMappingBelongsToTheCallingProcess)
{
    PEPROCESS app = kmodel::CreateProcess(false);
    PEPROCESS other = kmodel::CreateProcess(false);
    PFILE_OBJECT file;
    PVOID address = nullptr;
    {
        kmodel::ScopedProcess scope(app);
        file = kmodel::OpenInterface(kAsioClass);
        // The mapping is made while app is current, so the view belongs to app.
        ASSERT_EQ(kmodel::DeviceIoControl(file, kMap, nullptr, 0, &address, sizeof(address)), STATUS_SUCCESS);
    }
    EXPECT_EQ(kmodel::UserMappings(app), 1u);
    {
        kmodel::ScopedProcess scope(other);
        kmodel::ScopedFailureCapture capture;
        // Unmapping while other is current is reported and leaves app's view in place, as the
        // count afterwards shows.
        MmUnmapLockedPages(address, Ext(fdo_)->mdl);
        EXPECT_TRUE(capture.Saw("belongs to process"));
    }
    EXPECT_EQ(kmodel::UserMappings(app), 1u);
    kmodel::CloseFile(file);  // cleanup runs in the owner's process and unmaps
    EXPECT_EQ(kmodel::UserMappings(app), 0u);
}

TEST_F(DeviceTest, DyingProcessClosesItsFilesInItsOwnContext)
{
    // Two hosts, each with its own handle table: the one that dies takes only its own files.
    PEPROCESS host = kmodel::CreateProcess(false);
    PEPROCESS survivor = kmodel::CreateProcess(false);
    PFILE_OBJECT kept;
    {
        kmodel::ScopedProcess scope(survivor);
        kept = kmodel::OpenInterface(kAsioClass);
        ASSERT_NE(kept, nullptr);
    }
    {
        kmodel::ScopedProcess scope(host);
        PFILE_OBJECT file = kmodel::OpenInterface(kAsioClass);
        ASSERT_NE(file, nullptr);
        PVOID address = nullptr;
        ASSERT_EQ(kmodel::DeviceIoControl(file, kMap, nullptr, 0, &address, sizeof(address)), STATUS_SUCCESS);
        HANDLE event = kmodel::CreateUserEvent(host);
        EXPECT_EQ(kmodel::DeviceIoControl(file, kSetEvent, &event, sizeof(event), nullptr, 0), STATUS_SUCCESS);
    }
    EXPECT_EQ(kmodel::UserMappings(host), 1u);
    kmodel::DestroyProcess(host);  // never closed its file, its event or its view
    // Destroying the process closed its file, and the cleanup of that file unmapped the view and
    // cleared userAddress.
    EXPECT_EQ(kmodel::UserMappings(host), 0u);
    EXPECT_EQ(Ext(fdo_)->userAddress, nullptr);
    // The other host's open is untouched and closes as usual.
    EXPECT_EQ(kmodel::CloseFile(kept), STATUS_SUCCESS);
}

TEST_F(DeviceTest, FailedUserMappingReturnsNull)
{
    PFILE_OBJECT file = kmodel::OpenInterface(kAsioClass);
    // Makes user mappings return null, so kMap takes the STATUS_INSUFFICIENT_RESOURCES path. It is
    // switched back before the file closes.
    kmodel::FailUserMappings(true);
    PVOID address = nullptr;
    EXPECT_EQ(kmodel::DeviceIoControl(file, kMap, nullptr, 0, &address, sizeof(address)),
              STATUS_INSUFFICIENT_RESOURCES);
    kmodel::FailUserMappings(false);
    kmodel::CloseFile(file);
}

struct PowerDone {
    int calls = 0;
    DEVICE_POWER_STATE state = PowerDeviceUnspecified;
    // Starts at zero calls and STATUS_PENDING, so a completion callback that never runs shows in
    // the checks.
    NTSTATUS status = STATUS_PENDING;
};

VOID OnPowerDone(PDEVICE_OBJECT, UCHAR, POWER_STATE state, PVOID context, PIO_STATUS_BLOCK ioStatus)
{
    auto* done = static_cast<PowerDone*>(context);
    done->calls++;
    done->state = state.DeviceState;
    done->status = ioStatus->Status;
}

TEST_F(DeviceTest, PowerRequestGoesToTheTopOfTheStackAndCompletes)
{
    PowerDone done;
    POWER_STATE state;
    state.DeviceState = PowerDeviceD2;
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);  // the idle callback asks from DISPATCH_LEVEL
    // Only STATUS_PENDING comes back at first; the callback runs during Settle.
    EXPECT_EQ(PoRequestPowerIrp(pdo_, IRP_MN_SET_POWER, state, OnPowerDone, &done, nullptr), STATUS_PENDING);
    KeLowerIrql(old);
    kmodel::Settle();
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.state, PowerDeviceD2);
    EXPECT_EQ(done.status, STATUS_SUCCESS);
    // The stack saw exactly one set-power request, for D2.
    EXPECT_EQ(kmodel::PowerRequests(pdo_), std::vector<DEVICE_POWER_STATE>{PowerDeviceD2});
}

TEST_F(DeviceTest, TimerResolutionIsCountedForTheDeviceStack)
{
    // Requested in AddDevice, released while handling removal: one caller, the stack.
    EXPECT_EQ(kmodel::TimerResolutionRequests(pdo_), 1);
    // Both objects of the stack report the single request that AddDevice made.
    EXPECT_EQ(kmodel::TimerResolutionRequests(fdo_), 1);
    EXPECT_EQ(kmodel::CurrentTimerResolution(), 10000u);
}

TEST_F(DeviceTest, HardwareIdsAndInstanceKey)
{
    ULONG length = 0;
    // A zero-length query fails with STATUS_BUFFER_TOO_SMALL and sets length to the size needed,
    // which sizes the second call.
    EXPECT_EQ(IoGetDeviceProperty(pdo_, DevicePropertyHardwareID, 0, nullptr, &length), STATUS_BUFFER_TOO_SMALL);
    std::vector<WCHAR> ids(length / 2);
    ASSERT_EQ(IoGetDeviceProperty(pdo_, DevicePropertyHardwareID, length, ids.data(), &length), STATUS_SUCCESS);
    std::u16string all(ids.begin(), ids.end());
    // A multi-string: each ID ends in a null, and the literal's own terminator adds the closing
    // one. sizeof(expected) / 2 keeps that last null.
    const char16_t expected[] = u"USB\\VID_0D8C&PID_0014&REV_0100\0USB\\VID_0D8C&PID_0014\0";
    EXPECT_EQ(all, std::u16string(expected, sizeof(expected) / 2));

    HANDLE key;
    ASSERT_EQ(IoOpenDeviceRegistryKey(pdo_, PLUGPLAY_REGKEY_DEVICE, KEY_ALL_ACCESS, &key), STATUS_SUCCESS);
    UCHAR buffer[128];
    ULONG result;
    ASSERT_EQ(ZwQueryKey(key, KeyBasicInformation, buffer, sizeof(buffer), &result), STATUS_SUCCESS);
    auto* info = reinterpret_cast<PKEY_BASIC_INFORMATION>(buffer);
    // NameLength counts bytes, so it is halved to get characters.
    EXPECT_EQ(std::u16string(info->Name, info->NameLength / 2), u"5&1a2b3c4d&0&2");
    ZwClose(key);

    // The driver finds "Device Parameters" under the hardware id without the revision.
    WCHAR path[256];
    // The path is built from the hardware ID without its revision part and the instance id.
    RtlStringCbPrintfW(path, sizeof(path), u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Enum\\%s\\%s\\%s",
                       u"USB\\VID_0D8C&PID_0014", u"5&1a2b3c4d&0&2", u"Device Parameters");
    EXPECT_TRUE(kmodel::RegistryKeyExists(path));
}

}  // namespace
