/*
 * Puts the driver's own entry and dispatch hooks in front of PortCls. DriverEntry installs the
 * driver parts, lets PortCls initialise the driver and then replaces its PnP, create, close and
 * device-control handlers with the ones here, which pass on to PcDispatchIrp whatever they don't
 * handle. AddDevice creates the FDO through PortCls and registers the enum and ASIO device
 * interfaces. StartDevice creates the USB audio adapter, installs the topology subdevice and one
 * WaveRT subdevice per engine, starts the adapter, and only then stores it in the extension and
 * enables the interfaces. Opens, closes and device controls on the ASIO file go to the adapter's
 * IAsioPrivate. The extension's Adapter pointer is the state every hook tests: it stays null until
 * a start has fully succeeded.
 */
#include "Adapter.h"

#include <ntstrsafe.h>

#include "AsioIoControlTable.h"
#include "AsioPrivate.h"
#include "DriverAlloc.h"
#include "DriverParts.h"
#include "effects/DspMemory.h"
#include "UsbAudioDevice.h"

namespace {

// Debug lines carry the routine, this file and a fixed step number.
const char kSourcePath[] = "driver\\core\\adapter\\adapter.cpp";
// PortCls's limit on the subdevices of this device. The topology subdevice and each engine's
// WaveRT subdevice count against it.
constexpr ULONG kMaxSubdevices = 20;
// 102 bytes hold 51 wide characters. That leaves room for the 49-character limit below: 48
// characters plus the terminator take 98 bytes.
constexpr SIZE_T kNameBufferBytes = 102;
// A count of characters that includes the terminator, as RtlStringCchPrintfW takes it.
constexpr SIZE_T kNameLimitCharacters = 49;

// Marks entry into a routine. PimBreak below marks the step at which the routine gave up.
VOID PimEntry(const char* routine, int line) { DbgPrint("pim %s, %s, %d\n", routine, kSourcePath, line); }
VOID PimBreak(const char* routine, int line) { DbgPrint("pim break, %s, %s, %d\n", routine, kSourcePath, line); }

// The reference strings the two interfaces are registered with in AddDevice. DriverEntry fills
// them in.
UNICODE_STRING g_AsioReference;
UNICODE_STRING g_EnumReference;
// The same names with a leading backslash, as they stand in a file object's FileName when a client
// opens the interface. IsAsioFile compares against the ASIO one.
UNICODE_STRING g_AsioFileName;
UNICODE_STRING g_EnumFileName;

// Set through SetMiniportCreators and read by StartDevice without a lock.
PMINIPORT_CREATOR g_CreateTopologyMiniport;
PMINIPORT_CREATOR g_CreateWaveRTMiniport;

// Returns the interface with the reference QueryInterface took, or null when the query fails. The
// caller releases it.
template <typename T>
T* QueryAs(PUNKNOWN unknown, REFIID iid)
{
    PVOID object = nullptr;
    return NT_SUCCESS(unknown->QueryInterface(iid, &object)) ? static_cast<T*>(object) : nullptr;
}

// Calls the system only when the state would change, and records the new state only when
// IoSetDeviceInterfaceState succeeds. Disabling an interface twice therefore calls the system
// once.
VOID SetInterface(PUNICODE_STRING link, PBOOLEAN enabled, BOOLEAN enable)
{
    if (*enabled != enable && NT_SUCCESS(IoSetDeviceInterfaceState(link, enable))) {
        *enabled = enable;
    }
}

// Frees the link name IoRegisterDeviceInterface allocated. Clearing the flag keeps a second call
// from freeing it again.
VOID FreeInterfaceLink(PUNICODE_STRING link, PBOOLEAN registered)
{
    if (*registered) {
        RtlFreeUnicodeString(link);
        *registered = FALSE;
    }
}

// Removes the WaveRT subdevices of the first `count` engines; stops at the first failure.
VOID RemoveWaveSubdevices(PDEVICE_OBJECT fdo, PHALADAPTER adapter, ULONG count, bool report)
{
    // The adapter's own IUnknown is what each engine's RemoveWaveSubdevice gets. It is released
    // after the loop.
    PUNKNOWN unknown = QueryAs<IUnknown>(adapter, IID_IUnknown);
    if (!unknown) {
        return;
    }
    // Engines are visited from 0 up. StartDevice's rollback passes only the number it installed;
    // removal passes the adapter's full engine count.
    for (ULONG i = 0; i < count; ++i) {
        PSTREAMENGINE engine = nullptr;
        NTSTATUS status = adapter->GetEngine(i, &engine);
        if (NT_SUCCESS(status)) {
            status = engine->RemoveWaveSubdevice(fdo, nullptr, unknown);
        }
        if (!NT_SUCCESS(status)) {
            // Only DispatchPnp's IRP_MN_REMOVE_DEVICE path asks for the debug line.
            if (report) {
                DbgPrint("Remove Miniport Failed StreamEngine ulIdx = %d\n", i);
            }
            break;
        }
    }
    unknown->Release();
}

bool IsAsioFile(PIO_STACK_LOCATION stack)
{
    // The comparison ignores case. An IRP with no file object is never the ASIO file's.
    return stack->FileObject && RtlEqualUnicodeString(&stack->FileObject->FileName, &g_AsioFileName, TRUE);
}

// Only Status is set here. Information stays as the caller left it.
NTSTATUS CompleteWith(PIRP irp, NTSTATUS status)
{
    irp->IoStatus.Status = status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

// Shows the IRP to the adapter, then answers the device extension when the IRP is for the
// ASIO interface; null when PortCls takes it.
DeviceExtension* AsioIrpExtension(PDEVICE_OBJECT deviceObject, PIRP irp)
{
    DeviceExtension* extension = GetDeviceExtension(deviceObject);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    if (!extension || !stack) {
        return nullptr;
    }
    // Every IRP that comes through here is shown to a started adapter first, including the ones
    // then passed to PortCls.
    if (extension->Adapter) {
        extension->Adapter->OnIrp(irp);
    }
    return IsAsioFile(stack) ? extension : nullptr;
}

NTSTATUS DispatchOpenOrClose(PDEVICE_OBJECT deviceObject, PIRP irp, bool open)
{
    // Only the ASIO file's opens and closes are handled here. All others, the enum interface's
    // included, go to PortCls.
    DeviceExtension* extension = AsioIrpExtension(deviceObject, irp);
    if (!extension) {
        return PcDispatchIrp(deviceObject, irp);
    }
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    // The ASIO interface has nothing to talk to before the device has started.
    if (!extension->Adapter) {
        return CompleteWith(irp, STATUS_DEVICE_NOT_READY);
    }
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    // A failing open or close reaches the caller as STATUS_UNSUCCESSFUL, whatever the adapter
    // reported. An adapter without IAsioPrivate gives the same status.
    if (auto* asio = QueryAs<IAsioPrivate>(extension->Adapter, IID_IAsioPrivate)) {
        status = open ? asio->AsioOpen(stack->FileObject) : asio->AsioClose(stack->FileObject);
        if (!NT_SUCCESS(status)) {
            status = STATUS_UNSUCCESSFUL;
        }
        asio->Release();
    }
    return CompleteWith(irp, status);
}

}  // namespace

// StartDevice uses these for every device, so they have to be set before the first start.
VOID SetMiniportCreators(PMINIPORT_CREATOR topology, PMINIPORT_CREATOR waveRT)
{
    g_CreateTopologyMiniport = topology;
    g_CreateWaveRTMiniport = waveRT;
}

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath)
{
    PAGED_CODE();
    PimEntry("DriverEntry", 201);
    // Refuses to load where the Windows XP DDI is not available.
    if (!RtlIsNtDdiVersionAvailable(NTDDI_WINXP)) {
        return STATUS_UNSUCCESSFUL;
    }
    // The signal-processing kit allocates through the driver's pool from its first object on.
    DspInstallMemoryHooks();
    InstallDriverParts();
    // PortCls fills the dispatch table here. Only when it succeeds are four of its entries
    // replaced.
    NTSTATUS status = PcInitializeAdapterDriver(driverObject, registryPath, AddDevice);
    if (NT_SUCCESS(status)) {
        driverObject->MajorFunction[IRP_MJ_PNP] = DispatchPnp;
        driverObject->MajorFunction[IRP_MJ_CREATE] = DispatchCreate;
        driverObject->MajorFunction[IRP_MJ_CLOSE] = DispatchClose;
        driverObject->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchDeviceControl;
    }
    // The PnP manager calls AddDevice only after DriverEntry returns, so these names are set
    // before AddDevice and the hooks can use them.
    RtlInitUnicodeString(&g_AsioReference, u"DVASIOPrivateInterface");
    RtlInitUnicodeString(&g_EnumReference, u"DVEnumPrivateInterface");
    RtlInitUnicodeString(&g_AsioFileName, u"\\DVASIOPrivateInterface");
    RtlInitUnicodeString(&g_EnumFileName, u"\\DVEnumPrivateInterface");
    return status;
}

NTSTATUS AddDevice(PDRIVER_OBJECT driverObject, PDEVICE_OBJECT physicalDeviceObject)
{
    PAGED_CODE();
    // Takes a reference to the top of the stack before PortCls attaches the FDO, so this is the
    // device the FDO will sit on. The reference is dropped here if PcAddAdapterDevice fails,
    // otherwise in DispatchPnp once a removal succeeds.
    PDEVICE_OBJECT lower = IoGetAttachedDeviceReference(physicalDeviceObject);
    PimEntry("AddDevice", 1056);
    // The extension size reserves PortCls's part and then the driver's DeviceExtension after it.
    NTSTATUS status = PcAddAdapterDevice(driverObject, physicalDeviceObject, StartDevice, kMaxSubdevices,
                                         PORT_CLASS_DEVICE_EXTENSION_SIZE + sizeof(DeviceExtension));
    if (!NT_SUCCESS(status)) {
        PimBreak("AddDevice", 1088);
        ObDereferenceObject(lower);
        return status;
    }
    // After PcAddAdapterDevice the top of the stack is the new FDO. The reference is dropped at
    // once, since the attached FDO stays in place until removal.
    PDEVICE_OBJECT fdo = IoGetAttachedDeviceReference(physicalDeviceObject);
    ObDereferenceObject(fdo);
    DeviceExtension* extension = GetDeviceExtension(fdo);
    // Zeroing leaves no adapter, no interface registered or enabled, and every instance counter at
    // 0, which is the state StartDevice and DispatchPnp test.
    RtlZeroMemory(extension, sizeof(*extension));
    KeInitializeMutex(&extension->MiniportMutex, 0);
    extension->FunctionalDevice = fdo;
    extension->LowerDevice = lower;
    extension->PhysicalDevice = physicalDeviceObject;

    // A failed enum registration leaves only its flag FALSE. A failed ASIO registration becomes
    // AddDevice's result.
    if (NT_SUCCESS(IoRegisterDeviceInterface(physicalDeviceObject, &GUID_DEVINTERFACE_QYX_ENUM, &g_EnumReference,
                                             &extension->EnumLink))) {
        extension->EnumRegistered = TRUE;
    }
    status = IoRegisterDeviceInterface(physicalDeviceObject, &GUID_DEVINTERFACE_QYX_ASIO, &g_AsioReference,
                                       &extension->AsioLink);
    if (NT_SUCCESS(status)) {
        extension->AsioRegistered = TRUE;
    }
    return status;
}

// Creates a port and a miniport, binds them with port->Init, and registers the port under the
// miniport's own name. The first failure ends the chain, and every local reference is released on
// every path.
NTSTATUS InstallSubdevice(PDEVICE_OBJECT deviceObject, PIRP irp, REFCLSID portClassId, REFCLSID miniportClassId,
                          PMINIPORT_CREATOR miniportCreator, PUNKNOWN unknownAdapter, PUNKNOWN* outPortUnknown,
                          PUNKNOWN* outMiniport)
{
    PAGED_CODE();
    PVOID hal = nullptr;
    // The adapter must expose IHalAdapter. That reference is held only for the length of the call.
    NTSTATUS status = unknownAdapter->QueryInterface(IID_IHalAdapter, &hal);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    PPORT port = nullptr;
    PUNKNOWN miniport = nullptr;
    status = PcNewPort(&port, portClassId);
    if (NT_SUCCESS(status)) {
        // A null creator fails the call with STATUS_INVALID_PARAMETER before any miniport is made.
        status = miniportCreator ? miniportCreator(&miniport, miniportClassId, nullptr, NonPagedPoolNx, 0)
                                 : STATUS_INVALID_PARAMETER;
    }
    if (NT_SUCCESS(status)) {
        status = port->Init(deviceObject, irp, miniport, unknownAdapter, nullptr);
    }
    // The name is the miniport's own buffer: it is registered (and copied) before the local
    // miniport reference goes.
    PCWSTR name = nullptr;
    if (NT_SUCCESS(status)) {
        auto* subdeviceName = QueryAs<ISubdeviceName>(miniport, IID_ISubdeviceName);
        status = subdeviceName ? subdeviceName->GetName(&name) : STATUS_INVALID_PARAMETER;
        if (subdeviceName) {
            subdeviceName->Release();
        }
    }
    if (NT_SUCCESS(status)) {
        status = PcRegisterSubdevice(deviceObject, name, port);
    }
    if (NT_SUCCESS(status)) {
        // The port's IUnknown carries a reference of its own, which the caller releases;
        // StartDevice does so at Exit.
        if (outPortUnknown) {
            status = port->QueryInterface(IID_IUnknown, reinterpret_cast<PVOID*>(outPortUnknown));
        }
        if (outMiniport) {
            *outMiniport = miniport;  // no reference of its own: the port keeps the miniport
        }
    }
    if (miniport) {
        miniport->Release();
    }
    if (port) {
        port->Release();
    }
    static_cast<PHALADAPTER>(hal)->Release();
    return status;
}

NTSTATUS StartDevice(PDEVICE_OBJECT deviceObject, PIRP irp, PRESOURCELIST resourceList)
{
    PAGED_CODE();
    static const char kRoutine[] = "StartDevice";
    PimEntry(kRoutine, 1147);
    DeviceExtension* extension = GetDeviceExtension(deviceObject);
    // Started already (a stop the PnP manager forced is followed by a start): the device, its
    // subdevices and interfaces are all there; the adapter only runs again.
    if (extension->Adapter) {
        return extension->Adapter->Start();
    }

    // This wave cyclic port exists only so PortCls can be asked its version. A version below 11
    // refuses the start, and the port is released either way.
    PPORT versionPort = nullptr;
    NTSTATUS status = PcNewPort(&versionPort, CLSID_PortWaveCyclic);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    auto* version = QueryAs<IPortClsVersion>(versionPort, IID_IPortClsVersion);
    if (!version) {
        PimBreak(kRoutine, 1161);
        status = STATUS_UNSUCCESSFUL;
    } else if (version->GetVersion() < 11) {
        PimBreak(kRoutine, 1172);
        status = STATUS_UNSUCCESSFUL;
    }
    if (version) {
        version->Release();
    }
    versionPort->Release();
    if (!NT_SUCCESS(status)) {
        return status;
    }

    // Exit releases each of these that is not null, whichever step failed.
    PUNKNOWN device = nullptr;
    PHALADAPTER adapter = nullptr;
    PWSTR name = nullptr;
    PUNKNOWN topologyPort = nullptr;
    PUNKNOWN topologyMiniport = nullptr;
    ULONG installedEngines = 0;
    bool started = false;
    bool asio = false;

    // Exit drops the reference Create returns and the IHalAdapter one. After success the adapter
    // lives on through the reference the extension adds.
    status = CUsbAudioDevice::Create(&device);
    if (!NT_SUCCESS(status)) {
        PimBreak(kRoutine, 1190);
        goto Exit;
    }
    adapter = QueryAs<IHalAdapter>(device, IID_IHalAdapter);
    if (!adapter) {
        status = STATUS_INVALID_PARAMETER;
        PimBreak(kRoutine, 1198);
        goto Exit;
    }
    status = adapter->Init(resourceList, deviceObject, extension->LowerDevice, extension->PhysicalDevice);
    if (!NT_SUCCESS(status)) {
        PimBreak(kRoutine, 1208);
        goto Exit;
    }
    status = PcRegisterAdapterPowerManagement(adapter, deviceObject);
    if (!NT_SUCCESS(status)) {
        PimBreak(kRoutine, 1216);
        goto Exit;
    }
    // One buffer serves every engine's name. It is rewritten for each engine and freed at Exit.
    name = static_cast<PWSTR>(AllocateZeroedPool(PagedPool, kNameBufferBytes, PoolTag("Temp")));
    if (!name) {
        status = STATUS_INSUFFICIENT_RESOURCES;
        PimBreak(kRoutine, 1230);
        goto Exit;
    }
    // The topology subdevice comes first, because each engine gets its port and miniport before
    // its own WaveRT subdevice is made.
    status = InstallSubdevice(deviceObject, irp, CLSID_PortTopology, CLSID_PortTopology, g_CreateTopologyMiniport,
                              adapter, &topologyPort, &topologyMiniport);
    if (!NT_SUCCESS(status)) {
        PimBreak(kRoutine, 1308);
        goto Exit;
    }
    for (ULONG i = 0; i < adapter->GetEngineCount(); ++i) {
        int failedLine = 0;
        PSTREAMENGINE engine = nullptr;
        status = adapter->GetEngine(i, &engine);
        if (!NT_SUCCESS(status)) {
            failedLine = 1243;
        }
        if (!failedLine) {
            ULONG type = engine->GetEndpointType();
            // A type outside the name table is named, and numbered, as a plain stream: never an
            // index past the tables, never two subdevices of the same name.
            if (type >= kEndpointTypeNameCount) {
                type = 0;
            }
            bool capture = engine->IsCapture() != 0;
            // The counters number engines per direction and type. Two capture engines of one type
            // get that type's name plus In00 and In01, and a render engine of that type gets
            // Out00. The counters live in the extension and are not reset, so a start retried
            // after a failure numbers on from where the last attempt stopped.
            UCHAR& counter = capture ? extension->CaptureInstances[type] : extension->RenderInstances[type];
            // A name longer than 48 characters makes RtlStringCchPrintfW return
            // STATUS_BUFFER_OVERFLOW, and with it the start fails.
            status = RtlStringCchPrintfW(name, kNameLimitCharacters, capture ? u"%sIn%02d" : u"%sOut%02d",
                                         EndpointTypeName(type), counter++);
            if (NT_SUCCESS(status)) {
                status = engine->SetName(name);
            }
            if (!NT_SUCCESS(status)) {
                failedLine = 1261;
            }
        }
        if (!failedLine) {
            status = engine->SetMiniportCreator(g_CreateWaveRTMiniport, CLSID_PortWaveRT);
            if (!NT_SUCCESS(status)) {
                failedLine = 1269;
            }
        }
        if (!failedLine) {
            status = engine->SetTopology(topologyPort, topologyMiniport);
            if (!NT_SUCCESS(status)) {
                failedLine = 1289;
            }
        }
        if (!failedLine) {
            status = engine->UpdateWaveSubdevice(deviceObject, irp, adapter);
            if (!NT_SUCCESS(status)) {
                failedLine = 1296;
            }
        }
        // Both the step's own number and the shared 1308 are printed before giving up.
        if (failedLine) {
            PimBreak(kRoutine, failedLine);
            PimBreak(kRoutine, 1308);
            goto Exit;
        }
        // This is the count a rollback passes to RemoveWaveSubdevices.
        installedEngines = i + 1;
        EngineInfo info = {};
        adapter->GetEngineInfo(i, &info);
        // The ASIO interface is enabled only when at least one engine carries the ASIO option.
        if (info.Options & kEngineOptionAsio) {
            asio = true;
        }
    }
    status = adapter->Start();
    if (!NT_SUCCESS(status)) {
        PimBreak(kRoutine, 1316);
        goto Exit;
    }
    started = true;
    // Opens can arrive as soon as an interface is enabled: the adapter must be there first.
    extension->Adapter = adapter;
    // The extension's own reference. The local one is still dropped at Exit, so after success the
    // extension's is the reference that keeps the adapter alive.
    adapter->AddRef();
    if (asio) {
        SetInterface(&extension->AsioLink, &extension->AsioEnabled, TRUE);
    }
    // A failure to enable the enum interface becomes StartDevice's status, so Exit rolls the whole
    // start back.
    status = IoSetDeviceInterfaceState(&extension->EnumLink, TRUE);
    if (NT_SUCCESS(status)) {
        extension->EnumEnabled = TRUE;
    }

Exit:
    if (!NT_SUCCESS(status) && started) {
        // Undo a start that got past the adapter: nothing of it may stay reachable.
        SetInterface(&extension->AsioLink, &extension->AsioEnabled, FALSE);
        // Adapter is cleared before the adapter stops, so dispatch routines that test it no longer
        // reach the adapter.
        extension->Adapter = nullptr;
        adapter->Stop();
        RemoveWaveSubdevices(deviceObject, adapter, installedEngines, false);
        adapter->Release();  // the extension's reference
    }
    if (adapter) {
        adapter->Release();
    }
    if (device) {
        device->Release();
    }
    if (topologyPort) {
        topologyPort->Release();
    }
    FreePool(name);
    return status;
}

NTSTATUS DispatchPnp(PDEVICE_OBJECT deviceObject, PIRP irp)
{
    PAGED_CODE();
    // Without an extension the IRP goes to PortCls untouched.
    DeviceExtension* extension = GetDeviceExtension(deviceObject);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    if (!extension) {
        return PcDispatchIrp(deviceObject, irp);
    }
    UCHAR minor = stack->MinorFunction;
    // The adapter sees every PnP IRP except the start, which reaches StartDevice through PortCls.
    if (minor != IRP_MN_START_DEVICE && extension->Adapter) {
        extension->Adapter->OnIrp(irp);
    }
    // Interfaces are disabled and their links freed first, then the adapter stops and the
    // subdevices go, all before PortCls handles the removal.
    if (minor == IRP_MN_REMOVE_DEVICE) {
        if (extension->AsioEnabled) {
            SetInterface(&extension->AsioLink, &extension->AsioEnabled, FALSE);
        }
        FreeInterfaceLink(&extension->AsioLink, &extension->AsioRegistered);
        if (extension->EnumEnabled) {
            SetInterface(&extension->EnumLink, &extension->EnumEnabled, FALSE);
        }
        FreeInterfaceLink(&extension->EnumLink, &extension->EnumRegistered);
        PHALADAPTER adapter = extension->Adapter;
        if (adapter) {
            adapter->Stop();
            RemoveWaveSubdevices(deviceObject, adapter, adapter->GetEngineCount(), true);
        }
        // PortCls may delete the FDO, and the extension with it, while it handles the removal.
        PDEVICE_OBJECT lower = extension->LowerDevice;
        NTSTATUS status = PcDispatchIrp(deviceObject, irp);
        // The lower device reference and the extension's adapter reference are dropped only when
        // PortCls accepted the removal.
        if (NT_SUCCESS(status)) {
            if (lower) {
                ObDereferenceObject(lower);
            }
            if (adapter) {
                adapter->Release();
            }
        }
        return status;
    }
    if (minor == IRP_MN_QUERY_STOP_DEVICE && extension->Adapter) {
        // The device holds no hardware resources to rebalance; a started device is not stopped.
        irp->IoStatus.Status = STATUS_UNSUCCESSFUL;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
        return STATUS_UNSUCCESSFUL;
    }
    // The adapter stops before PortCls sees the stop. The start that follows finds Adapter set and
    // only restarts it.
    if (minor == IRP_MN_STOP_DEVICE && extension->Adapter) {
        extension->Adapter->Stop();
    }
    // Interfaces are disabled after PortCls has handled the IRP. Their links stay registered, and
    // the extension keeps its adapter reference, until IRP_MN_REMOVE_DEVICE.
    if (minor == IRP_MN_SURPRISE_REMOVAL) {
        if (PHALADAPTER adapter = extension->Adapter) {
            adapter->Stop();
            RemoveWaveSubdevices(deviceObject, adapter, adapter->GetEngineCount(), false);
        }
        NTSTATUS status = PcDispatchIrp(deviceObject, irp);
        SetInterface(&extension->AsioLink, &extension->AsioEnabled, FALSE);
        SetInterface(&extension->EnumLink, &extension->EnumEnabled, FALSE);
        return status;
    }
    return PcDispatchIrp(deviceObject, irp);
}

NTSTATUS DispatchCreate(PDEVICE_OBJECT deviceObject, PIRP irp) { return DispatchOpenOrClose(deviceObject, irp, true); }

NTSTATUS DispatchClose(PDEVICE_OBJECT deviceObject, PIRP irp) { return DispatchOpenOrClose(deviceObject, irp, false); }

NTSTATUS DispatchDeviceControl(PDEVICE_OBJECT deviceObject, PIRP irp)
{
    DeviceExtension* extension = AsioIrpExtension(deviceObject, irp);
    if (!extension) {
        return PcDispatchIrp(deviceObject, irp);
    }
    // Information starts at 0, so a failing operation returns no data.
    irp->IoStatus.Information = 0;
    if (!extension->Adapter) {
        return CompleteWith(irp, STATUS_DEVICE_NOT_READY);
    }
    auto* asio = QueryAs<IAsioPrivate>(extension->Adapter, IID_IAsioPrivate);
    if (!asio) {
        return CompleteWith(irp, STATUS_INVALID_PARAMETER);
    }
    NTSTATUS status = DispatchAsioIoControl(asio, irp);
    asio->Release();
    // A pending request belongs to the operation, which completes it later.
    return status == STATUS_PENDING ? status : CompleteWith(irp, status);
}
