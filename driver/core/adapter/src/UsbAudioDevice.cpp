/*
 * Adapts a USB audio device to the hardware-abstraction interfaces. It talks to the device through
 * synchronous URBs, internal port IOCTLs and the USBDI bus interface, picks a variant from the
 * audio-control interface, and forwards the IHalAdapter calls to that variant. ProbHW builds the
 * device state in a fixed order, each step needing the one before: descriptors, configuration, bus
 * interface, variant, variant Init, name strings, ASIO engine table and ASIO settings. The
 * presence flag is shared by every USB path: once a disconnect marks the device gone, later URBs
 * fail at once. The destructor stops selective suspend before it frees anything.
 */
#include "UsbAudioDevice.h"

#include <ntstrsafe.h>
#include <usbdlib.h>

#include "AsioRules.h"
#include "DeviceIdentities.h"
#include "IniFile.h"
#include "UsbAudioClass.h"
#include "SettingsStore.h"

namespace {

constexpr ULONG kDeviceTag = PoolTag("PcCr");
constexpr ULONG kUsbTag = PoolTag("USBd");
constexpr ULONG kIdStringTag = PoolTag("pmet");
constexpr ULONG kMfgStringTag = PoolTag("str ");
constexpr LONGLONG kUrbTimeout100ns = -500LL * 10000;  // 500 ms, relative
// String reads ask for 256 bytes into a 260-byte buffer, so the buffer holds more than any string
// descriptor, whose one-byte bLength caps it at 255 bytes.
constexpr USHORT kNameStringBytes = 256;
constexpr ULONG kNameBufferBytes = 260;
constexpr ULONG kFriendlyNameMaxCharacters = 50;
// Interface numbers are a byte, so searching 0 through 255 covers every number a device can use.
constexpr ULONG kMaxInterfaceNumber = 255;

// ASIO sample type written for devices that have no "ASIOMLDataBitDepth" yet; 0 writes none.
ULONG DefaultAsioSampleType(USHORT vendorId, USHORT productId)
{
    // A product missing from the identity table gets 0, which LoadAsioDefaults takes as "store
    // nothing, use 16-bit".
    const ProductIdentity* identity = FindProductIdentity(vendorId, productId);
    return identity ? identity->AsioSampleType : 0;
}

}  // namespace

// The caller receives the IHalAdapter interface together with the reference taken here; on
// allocation failure *unknown stays null.
NTSTATUS CUsbAudioDevice::Create(PUNKNOWN* unknown)
{
    *unknown = nullptr;
    auto* device = new (NonPagedPoolNx, kDeviceTag) CUsbAudioDevice;
    if (!device) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    *unknown = static_cast<IHalAdapter*>(device);
    device->NonDelegatingAddRef();
    return STATUS_SUCCESS;
}

// Starts with one activity count and 16-bit ASIO at 48000 Hz with latency index 4, which
// LoadAsioDefaults later replaces from settings. m_bTimerResolutionHeld starts TRUE because the
// body always raises the timer resolution, and the destructor releases it only under that flag.
CUsbAudioDevice::CUsbAudioDevice()
    : CHalBase(nullptr),
      m_ConfigurationDescriptor(nullptr),
      m_ConfigurationHandle(nullptr),
      m_InterfaceCopies(nullptr),
      m_VariantUnknown(nullptr),
      m_VariantHal(nullptr),
      m_VariantPower(nullptr),
      m_VariantAudioHal(nullptr),
      m_VendorId(0),
      m_ProductId(0),
      m_ManufacturerIndex(0),
      m_ProductIndex(0),
      m_InterfaceCount(0),
      m_DevicePresent(0),
      m_ControlInterfaceNumber(0),
      m_bHighSpeed(FALSE),
      m_BusInterface{},
      m_IrpStackSize(0),
      m_AsioActiveSampleType(kAsioSample16),
      m_AsioPendingSampleType(kAsioSample16),
      m_AsioLatencyIndex(4),
      m_AsioSampleRate(48000),
      m_CycleRequested(0),
      m_ActivityCount(1),
      m_BusyCount(0),
      m_SelectiveSuspendEnabled(0),
      m_AsioLock(0),
      m_AsioContexts{},
      m_AsioActiveContext(nullptr),
      m_AsioBuffersActive(0),
      m_AsioBytesPerSample(0),
      m_AsioBufferFrames(0),
      m_AsioEngineCount(0),
      m_AsioEngines(nullptr),
      m_AsioEngineEntries(0),
      m_bAsioRunning(FALSE),
      m_bAsioSuspended(FALSE),
      m_DeferredAsioIrp(nullptr),
      m_IdleCallbackInfo(nullptr),
      m_IdleIrp(nullptr),
      m_IdlePending(0),
      m_IdleIrpReferences(0),
      m_IdleLock(0),
      m_bIdleInitialised(FALSE),
      m_bIdleStopping(FALSE),
      m_IdleWorkItems(0),
      m_bTimerResolutionHeld(TRUE)
{
    // The lock and the list must be ready before any ASIO open context is queued; the destructor
    // drains this list.
    KeInitializeSpinLock(&m_AsioLock);
    InitializeListHead(&m_AsioContexts);
    // 1 ms timer resolution while the device object exists; released at destruction.
    ExSetTimerResolution(10000, TRUE);
}

CUsbAudioDevice::~CUsbAudioDevice()
{
    // Nothing of selective suspend may run once the object is gone: the timer and a DPC already
    // running, the work item it queued and an idle request that is out.
    StopSelectiveSuspend();
    // Each queued open context may hold references to two event objects; both are dropped before
    // its memory is freed.
    while (!IsListEmpty(&m_AsioContexts)) {
        PLIST_ENTRY link = RemoveHeadList(&m_AsioContexts);
        auto* context = CONTAINING_RECORD(link, AsioOpenContext, Links);
        if (context->ResetEvent) {
            ObDereferenceObject(context->ResetEvent);
        }
        if (context->BufferSwitchEvent) {
            ObDereferenceObject(context->BufferSwitchEvent);
        }
        FreePool(context);
    }
    // This releases the one reference CreateHalVariant returned. The cached variant interface
    // pointers gave back their extra references in CreateHal, so they are not released separately.
    if (m_VariantUnknown) {
        m_VariantUnknown->Release();
    }
    // m_InterfaceCount counts only the copies that were made, so an array left partly filled by a
    // failed SelectConfiguration is freed without touching its empty slots.
    if (m_InterfaceCopies) {
        for (ULONG i = 0; i < m_InterfaceCount; ++i) {
            FreePool(m_InterfaceCopies[i]);
        }
        FreePool(m_InterfaceCopies);
    }
    FreePool(m_ConfigurationDescriptor);
    FreePool(m_AsioEngines);
    // The bus interface holds a reference only after QueryBusInterface succeeded; on failure it
    // clears InterfaceDereference, so nothing is dereferenced here.
    if (m_BusInterface.InterfaceDereference) {
        m_BusInterface.InterfaceDereference(m_BusInterface.BusContext);
    }
    if (m_bTimerResolutionHeld) {
        ExSetTimerResolution(0, FALSE);
    }
}

NTSTATUS CUsbAudioDevice::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (!object) {
        return STATUS_INVALID_PARAMETER;
    }
    *object = nullptr;
    // IAudioHal exists only when the variant exposes it, and the pointer handed out is the
    // variant's, not this object's.
    if (IsEqualGUID(iid, IID_IAudioHal)) {
        return m_VariantAudioHal ? ReturnInterface(m_VariantAudioHal, object) : STATUS_INVALID_PARAMETER;
    }
    if (IsEqualGUID(iid, IID_IUsbDeviceIo)) {
        return ReturnInterface(static_cast<IUsbDeviceIo*>(this), object);
    }
    if (IsEqualGUID(iid, IID_IAsioPrivate)) {
        return ReturnInterface(static_cast<IAsioPrivate*>(this), object);
    }
    // IUnknown, IHalAdapter and IAdapterPowerManagement as every hardware-abstraction object.
    return CHalBase::NonDelegatingQueryInterface(iid, object);
}

// ---- IHalAdapter, forwarded to the variant ---------------------------------------------------

NTSTATUS CUsbAudioDevice::GetEngineInfo(ULONG engineIndex, EngineInfo* info)
{
    // Until CreateHal sets m_VariantHal, the base class answers these queries, and the counts
    // below report zero.
    return m_VariantHal ? m_VariantHal->GetEngineInfo(engineIndex, info) : CHalBase::GetEngineInfo(engineIndex, info);
}

ULONG CUsbAudioDevice::GetEngineCount() { return m_VariantHal ? m_VariantHal->GetEngineCount() : 0; }

NTSTATUS CUsbAudioDevice::GetEngine(ULONG index, PSTREAMENGINE* engine)
{
    return m_VariantHal ? m_VariantHal->GetEngine(index, engine) : CHalBase::GetEngine(index, engine);
}

ULONG CUsbAudioDevice::GetUnitCount() { return m_VariantHal ? m_VariantHal->GetUnitCount() : 0; }

NTSTATUS CUsbAudioDevice::GetUnit(ULONG index, PAUDIOUNIT* unit)
{
    return m_VariantHal ? m_VariantHal->GetUnit(index, unit) : CHalBase::GetUnit(index, unit);
}

NTSTATUS CUsbAudioDevice::Start()
{
    NTSTATUS status = m_VariantHal ? m_VariantHal->Start() : STATUS_SUCCESS;
    // A device started again after a stop suspends when idle again.
    if (NT_SUCCESS(status) && m_bIdleStopping) {
        m_bIdleStopping = FALSE;
        StartSuspendTimer();
    }
    return status;
}

NTSTATUS CUsbAudioDevice::Stop()
{
    // A stopped or removed device is not suspended behind PortCls's back.
    StopSelectiveSuspend();
    return m_VariantHal ? m_VariantHal->Stop() : STATUS_SUCCESS;
}

NTSTATUS CUsbAudioDevice::RegisterCallback(PCALLBACK_FUNCTION function, PVOID context, PVOID* handle)
{
    // Without a variant there is nothing to call back, so registration fails while unregistration
    // succeeds.
    return m_VariantHal ? m_VariantHal->RegisterCallback(function, context, handle) : STATUS_UNSUCCESSFUL;
}

NTSTATUS CUsbAudioDevice::UnregisterCallback(PVOID handle)
{
    return m_VariantHal ? m_VariantHal->UnregisterCallback(handle) : STATUS_SUCCESS;
}

NTSTATUS CUsbAudioDevice::GetComponentId(PKSCOMPONENTID componentId)
{
    if (!componentId) {
        return STATUS_INVALID_PARAMETER;
    }
    // The fields not set below stay zero.
    RtlZeroMemory(componentId, sizeof(*componentId));
    // The GUIDs are derived from the vendor and product ids that ReadDescriptors stores, so they
    // are meaningful only after ProbHW.
    INIT_USBAUDIO_MID(&componentId->Manufacturer, m_VendorId);
    INIT_USBAUDIO_PID(&componentId->Product, m_ProductId);
    componentId->Component = KSCOMPONENTID_USBAUDIO;
    return STATUS_SUCCESS;
}

// ---- Start ------------------------------------------------------------------------------------

NTSTATUS CUsbAudioDevice::Init(PRESOURCELIST resources, PDEVICE_OBJECT fdo, PDEVICE_OBJECT lowerDevice,
                               PDEVICE_OBJECT pdo)
{
    PAGED_CODE();
    // The device is marked present first because SubmitUrbSync refuses every request while it is
    // marked absent.
    MarkDevicePresent(TRUE);
    m_FunctionalDevice = fdo;
    m_LowerDevice = lowerDevice;
    m_PhysicalDevice = pdo;

    // The INI reader lives only for this call and is deleted before returning, whatever the import
    // did.
    auto* ini = new (NonPagedPoolNx, PoolTag("PINI")) CIniFile(fdo);
    if (!ini) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    if (NT_SUCCESS(ini->Prepare())) {
        ULONG fileVersion = ini->ReadVersion();
        ULONG storedVersion = 0;
        // A missing stored version leaves 0, so any file version above 0 is imported. Example:
        // stored 3 and file 4 imports and then records 4; stored 4 and file 4 skips the import.
        AccessSetting(fdo, SettingsRead, &storedVersion, sizeof(storedVersion), u"IniVersion");
        // The version is recorded only after every value was written, so an import that
        // failed part-way is tried again at the next start.
        if (storedVersion < fileVersion && NT_SUCCESS(ini->OpenDeviceSection()) && NT_SUCCESS(ini->ImportAll())) {
            AccessSetting(fdo, SettingsWrite, &fileVersion, sizeof(fileVersion), u"IniVersion");
        }
    }

    InitializeIdle();
    NTSTATUS status = CHalBase::Init(resources, fdo, lowerDevice, pdo);

    ULONG enabled = 0;
    // Selective suspend stays off unless Device Parameters holds a nonzero
    // SelectiveSuspendEnabled; a failed read keeps the current value.
    if (NT_SUCCESS(ReadDeviceParameter(DeviceParameterSuspendEnabled, sizeof(enabled), &enabled))) {
        m_SelectiveSuspendEnabled = enabled != 0;
    }
    // Resets the activity count and the idle request references before the suspend timer starts.
    // The timer starts only after a successful base Init.
    InterlockedExchange(&m_ActivityCount, 1);
    m_IdleIrpReferences = 0;
    if (NT_SUCCESS(status)) {
        StartSuspendTimer();
    }
    delete ini;
    return status;
}

NTSTATUS CUsbAudioDevice::ProbHW()
{
    PAGED_CODE();
    // AllocateIrp uses this size, so it must be set before the first URB that ReadDescriptors
    // sends.
    m_IrpStackSize = static_cast<CCHAR>(m_FunctionalDevice->StackSize + 1);
    // Each step needs the one before: the configuration descriptor for selection and for finding
    // the control interface, and the variant before its Init. The first failure skips all later
    // steps.
    NTSTATUS status = ReadDescriptors();
    if (NT_SUCCESS(status)) {
        status = SelectConfiguration();
    }
    if (NT_SUCCESS(status)) {
        status = QueryBusInterface();
    }
    if (NT_SUCCESS(status)) {
        status = CreateHal();
    }
    if (NT_SUCCESS(status)) {
        status = m_VariantHal->Init(nullptr, m_FunctionalDevice, m_LowerDevice, m_PhysicalDevice);
    }
    if (NT_SUCCESS(status)) {
        status = PublishStrings();
    }
    if (NT_SUCCESS(status)) {
        // There is one entry per engine the variant reports. At least one entry is allocated, so a
        // variant with no engines still gets a zeroed, non-null table.
        m_AsioEngineEntries = GetEngineCount();
        m_AsioEngines = static_cast<AsioEngineEntry*>(AllocateZeroedPool(
            NonPagedPoolNx, sizeof(AsioEngineEntry) * (m_AsioEngineEntries ? m_AsioEngineEntries : 1), kUsbTag));
        if (!m_AsioEngines) {
            m_AsioEngineEntries = 0;
            status = STATUS_INSUFFICIENT_RESOURCES;
        }
    }
    if (NT_SUCCESS(status)) {
        // This comes last because it asks the variant's engines for their options.
        status = LoadAsioDefaults();
    }
    return status;
}

NTSTATUS CUsbAudioDevice::ReadDescriptors()
{
    PAGED_CODE();
    // The same URB is rebuilt for each of the three requests.
    URB urb;
    USB_DEVICE_DESCRIPTOR device = {};
    RtlZeroMemory(&urb, sizeof(urb));
    // The device descriptor comes first: its ids and string indexes feed the variant choice, the
    // component id and the published names.
    UsbBuildGetDescriptorRequest(&urb, sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), USB_DEVICE_DESCRIPTOR_TYPE, 0, 0,
                                 &device, nullptr, sizeof(device), nullptr);
    NTSTATUS status = SubmitUrbSync(&urb);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    m_VendorId = device.idVendor;
    m_ProductId = device.idProduct;
    m_ManufacturerIndex = device.iManufacturer;
    m_ProductIndex = device.iProduct;

    // Only the 9-byte header is read at first, to learn wTotalLength, the size of the whole
    // configuration including every interface and endpoint descriptor.
    USB_CONFIGURATION_DESCRIPTOR header = {};
    UsbBuildGetDescriptorRequest(&urb, sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 0,
                                 &header, nullptr, sizeof(header), nullptr);
    status = SubmitUrbSync(&urb);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // A total shorter than the header itself cannot hold it. Example: wTotalLength 4 is refused
    // before any buffer is sized by it.
    if (header.wTotalLength < sizeof(USB_CONFIGURATION_DESCRIPTOR)) {
        return STATUS_DEVICE_CONFIGURATION_ERROR;
    }
    // This object owns the buffer and the destructor frees it, also when the second read fails.
    m_ConfigurationDescriptor =
        static_cast<PUSB_CONFIGURATION_DESCRIPTOR>(AllocateZeroedPool(NonPagedPoolNx, header.wTotalLength, kUsbTag));
    if (!m_ConfigurationDescriptor) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    UsbBuildGetDescriptorRequest(&urb, sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 0,
                                 m_ConfigurationDescriptor, nullptr, header.wTotalLength, nullptr);
    status = SubmitUrbSync(&urb);
    // The rest of the driver walks the descriptor by its own length fields: hold the device to
    // the length it announced, and to the same length both times (the buffer was sized by the
    // first answer).
    if (NT_SUCCESS(status) && (urb.UrbControlDescriptorRequest.TransferBufferLength < header.wTotalLength ||
                               m_ConfigurationDescriptor->wTotalLength != header.wTotalLength)) {
        status = STATUS_DEVICE_CONFIGURATION_ERROR;
    }
    return status;
}

NTSTATUS CUsbAudioDevice::SelectConfiguration()
{
    PAGED_CODE();
    // bNumInterfaces counts interfaces, not alternate settings. The list gets one extra zeroed
    // entry, which ends it for USBD_CreateConfigurationRequestEx.
    ULONG count = m_ConfigurationDescriptor->bNumInterfaces;
    auto* list = static_cast<PUSBD_INTERFACE_LIST_ENTRY>(
        AllocateZeroedPool(NonPagedPoolNx, sizeof(USBD_INTERFACE_LIST_ENTRY) * (count + 1), kUsbTag));
    if (!list) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // Search interface numbers 0, 1, 2... for that many interfaces; a device that announces more
    // interfaces than it describes fails here rather than being searched for ever.
    ULONG found = 0;
    for (ULONG number = 0; found < count && number <= kMaxInterfaceNumber; ++number) {
        // Looks for alternate setting 0 of interface `number`, with any class, subclass and
        // protocol.
        PUSB_INTERFACE_DESCRIPTOR descriptor = USBD_ParseConfigurationDescriptorEx(
            m_ConfigurationDescriptor, m_ConfigurationDescriptor, static_cast<LONG>(number), 0, -1, -1, -1);
        if (descriptor) {
            list[found++].InterfaceDescriptor = descriptor;
        }
    }
    // Example: bNumInterfaces is 3 but only interfaces 0 and 2 are described. The loop runs
    // through 255, finds 2 and fails here.
    if (found < count) {
        FreePool(list);
        return STATUS_DEVICE_CONFIGURATION_ERROR;
    }
    PURB urb = USBD_CreateConfigurationRequestEx(m_ConfigurationDescriptor, list);
    if (!urb) {
        FreePool(list);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // Only the first interface's pipes are changed: largest transfer size and no pipe flags. The
    // other interfaces keep what the request builder filled in.
    if (count > 0 && list[0].Interface) {
        PUSBD_INTERFACE_INFORMATION first = list[0].Interface;
        for (ULONG i = 0; i < first->NumberOfPipes; ++i) {
            first->Pipes[i].MaximumTransferSize = 0xFFFFFFFF;
            first->Pipes[i].PipeFlags = 0;
        }
    }
    NTSTATUS status = SubmitUrbSync(urb);
    if (NT_SUCCESS(status)) {
        m_ConfigurationHandle = urb->UrbSelectConfiguration.ConfigurationHandle;
        // The interface information lives inside the URB, which is freed below, so each entry is
        // copied by its own Length. At least one slot is allocated even for zero interfaces.
        m_InterfaceCopies = static_cast<PUSBD_INTERFACE_INFORMATION*>(
            AllocateZeroedPool(NonPagedPoolNx, sizeof(PUSBD_INTERFACE_INFORMATION) * (count ? count : 1), kUsbTag));
        if (!m_InterfaceCopies) {
            status = STATUS_INSUFFICIENT_RESOURCES;
        }
        for (ULONG i = 0; NT_SUCCESS(status) && i < count; ++i) {
            PUSBD_INTERFACE_INFORMATION info = list[i].Interface;
            auto* copy =
                static_cast<PUSBD_INTERFACE_INFORMATION>(AllocateZeroedPool(NonPagedPoolNx, info->Length, kUsbTag));
            if (!copy) {
                status = STATUS_INSUFFICIENT_RESOURCES;
                break;
            }
            RtlCopyMemory(copy, info, info->Length);
            m_InterfaceCopies[i] = copy;
            m_InterfaceCount = i + 1;
        }
    }
    // The URB came from USBD_CreateConfigurationRequestEx and goes back with ExFreePool; the list
    // goes back with FreePool.
    ExFreePool(urb);
    FreePool(list);
    return status;
}

NTSTATUS CUsbAudioDevice::QueryBusInterface()
{
    PAGED_CODE();
    PIRP irp = AllocateIrp();
    if (!irp) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    // A PnP IRP must start as STATUS_NOT_SUPPORTED, so a stack that ignores the query leaves a
    // failure status behind.
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    stack->MajorFunction = IRP_MJ_PNP;
    stack->MinorFunction = IRP_MN_QUERY_INTERFACE;
    stack->Parameters.QueryInterface.InterfaceType = &USB_BUS_INTERFACE_USBDI_GUID;
    stack->Parameters.QueryInterface.Size = sizeof(USB_BUS_INTERFACE_USBDI_V1);
    stack->Parameters.QueryInterface.Version = USB_BUSIF_USBDI_VERSION_1;
    // The bus driver fills m_BusInterface in place, including the InterfaceDereference that the
    // destructor later calls.
    stack->Parameters.QueryInterface.Interface = reinterpret_cast<PINTERFACE>(&m_BusInterface);
    stack->Parameters.QueryInterface.InterfaceSpecificData = nullptr;
    // The IRP is this driver's own and is freed below, so its status is read only after
    // completion, waiting on the event when the call pended.
    IoSetCompletionRoutine(irp, SignalEventCompletion, &done, TRUE, TRUE, TRUE);
    NTSTATUS status = CallLowerDriver(irp);
    if (status == STATUS_PENDING) {
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    }
    status = irp->IoStatus.Status;
    FreeIrp(irp);
    if (NT_SUCCESS(status) && m_BusInterface.BusContext) {
        // The speed is asked of the bus once, here, and kept.
        m_bHighSpeed = m_BusInterface.IsDeviceHighSpeed(m_BusInterface.BusContext);
        return STATUS_SUCCESS;
    }
    // Clearing these keeps the destructor from dereferencing an interface that was never
    // referenced; the failure also ends ProbHW.
    m_BusInterface.BusContext = nullptr;
    m_BusInterface.InterfaceDereference = nullptr;
    return STATUS_UNSUCCESSFUL;
}

NTSTATUS CUsbAudioDevice::ReadStringDescriptor(UCHAR index, PVOID buffer, USHORT length)
{
    URB urb;
    RtlZeroMemory(&urb, sizeof(urb));
    // The answer starts with bLength and the descriptor type, followed by UTF-16 text in the
    // kLanguageEnglishUs language.
    UsbBuildGetDescriptorRequest(&urb, sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), USB_STRING_DESCRIPTOR_TYPE, index,
                                 kLanguageEnglishUs, buffer, nullptr, length, nullptr);
    return SubmitUrbSync(&urb);
}

NTSTATUS CUsbAudioDevice::ReadVendorRegister(USHORT reg, PUCHAR value)
{
    URB urb;
    RtlZeroMemory(&urb, sizeof(urb));
    // A one-byte IN vendor request to the "other" recipient, with request code 0 and the register
    // number as wValue. A short transfer is accepted, so *value may keep the caller's value.
    UsbBuildVendorRequest(&urb, URB_FUNCTION_VENDOR_OTHER, sizeof(_URB_CONTROL_VENDOR_OR_CLASS_REQUEST),
                          USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK, 0, 0, reg, 0, value, nullptr, 1,
                          nullptr);
    return SubmitUrbSync(&urb);
}

NTSTATUS CUsbAudioDevice::CreateHal()
{
    PAGED_CODE();
    // Finds the first interface of audio class and control subclass, with any number and alternate
    // setting; its protocol tells Class 1.0 from 2.0.
    PUSB_INTERFACE_DESCRIPTOR control =
        USBD_ParseConfigurationDescriptorEx(m_ConfigurationDescriptor, m_ConfigurationDescriptor, -1, -1,
                                            USB_DEVICE_CLASS_AUDIO, kAudioControlSubclass, -1);
    if (!control) {
        return STATUS_UNSUCCESSFUL;
    }
    m_ControlInterfaceNumber = control->bInterfaceNumber;

    HalVariant variant = HalVariantUac10;
    NTSTATUS status = STATUS_SUCCESS;
    // Protocol 2.0 goes straight to its variant, only 1.0 devices are examined further, and any
    // other protocol fails ProbHW.
    if (control->bInterfaceProtocol == kAudioProtocolVersion2) {
        variant = HalVariantUac20;
    } else if (control->bInterfaceProtocol != kAudioProtocolVersion1) {
        return STATUS_UNSUCCESSFUL;
    } else {
        status = ChooseUac10Variant(&variant);
        if (!NT_SUCCESS(status)) {
            return status;
        }
    }

    // This object is passed in as the variant's outer object. m_VariantUnknown holds the reference
    // that the destructor releases.
    status = CreateHalVariant(variant, static_cast<IHalAdapter*>(this), m_VendorId, m_ProductId, &m_VariantUnknown);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // Each query below adds a reference to this (outer) object; drop it again so that the cached
    // pointers do not keep the device object alive.
    status = m_VariantUnknown->QueryInterface(IID_IHalAdapter, reinterpret_cast<PVOID*>(&m_VariantHal));
    if (!NT_SUCCESS(status)) {
        m_VariantHal = nullptr;
        return status;
    }
    NonDelegatingRelease();
    if (NT_SUCCESS(m_VariantUnknown->QueryInterface(IID_IAudioHal, reinterpret_cast<PVOID*>(&m_VariantAudioHal)))) {
        NonDelegatingRelease();
    } else {
        m_VariantAudioHal = nullptr;
    }
    // Power management is required, so its failure fails ProbHW, while a missing IAudioHal does
    // not.
    status = m_VariantUnknown->QueryInterface(IID_IAdapterPowerManagement, reinterpret_cast<PVOID*>(&m_VariantPower));
    if (NT_SUCCESS(status)) {
        NonDelegatingRelease();
    } else {
        m_VariantPower = nullptr;
    }
    return status;
}

// The chip family of a Class 1.0 device is told by the identification string.
NTSTATUS CUsbAudioDevice::ChooseUac10Variant(HalVariant* variant)
{
    PAGED_CODE();
    *variant = HalVariantUac10;
    // One WCHAR more than is read, already zeroed.
    auto* text = static_cast<PUCHAR>(
        AllocateZeroedPool(NonPagedPoolNx, kIdentificationStringBytes + sizeof(WCHAR), kIdStringTag));
    if (!text) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // Tries the main index first, then the fallback index.
    NTSTATUS status = ReadStringDescriptor(kIdentificationStringIndex, text, kIdentificationStringBytes);
    if (!NT_SUCCESS(status)) {
        status = ReadStringDescriptor(kIdentificationStringFallbackIndex, text, kIdentificationStringBytes);
    }
    if (!NT_SUCCESS(status)) {
        FreePool(text);
        return STATUS_SUCCESS;  // no identification string: plain Class 1.0
    }
    // bLength bounds what the device sent; never read past the buffer either way.
    ULONG length = text[0] < kIdentificationStringBytes ? text[0] : kIdentificationStringBytes;
    // Example: bLength 18 gives (18 - 2) / 2 = 8 characters; a bLength of 1 or 2 gives none.
    ULONG characters = length > 2 ? (length - 2) / sizeof(WCHAR) : 0;
    // characters * 2 is at most kIdentificationStringBytes - 2, so the copy always fits this
    // array.
    WCHAR units[kIdentificationStringBytes / sizeof(WCHAR)];
    RtlCopyMemory(units, text + 2, characters * sizeof(WCHAR));
    FreePool(text);

    // An identification string that matches no family leaves plain Class 1.0.
    const ChipFamilyIdentity* family = FindChipFamily(units, characters);
    if (!family) {
        return STATUS_SUCCESS;
    }
    BOOLEAN confirmed = TRUE;
    // Every listed register is read even after a mismatch, and a read failure ends the choice with
    // its error.
    for (ULONG r = 0; r < family->RegisterCount; ++r) {
        UCHAR value = 0;
        status = ReadVendorRegister(family->Registers[r], &value);
        if (!NT_SUCCESS(status)) {
            return status;
        }
        confirmed = confirmed && (value & family->Tests[r].Mask) == family->Tests[r].Expected;
    }
    *variant = family->Variant;
    return confirmed ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

NTSTATUS CUsbAudioDevice::PublishStrings()
{
    PAGED_CODE();
    if (m_ProductIndex) {
        // The friendly name allows at most 49 characters. The maker-name limit, 256 / 2 = 128, is
        // above the 126 characters a descriptor can hold, so a maker name is never refused for
        // length.
        PublishString(m_ProductIndex, DeviceNameFriendly, kUsbTag, kFriendlyNameMaxCharacters - 1);
    }
    if (m_ManufacturerIndex && ShowsMakerName(m_VendorId, m_ProductId)) {
        PublishString(m_ManufacturerIndex, DeviceNameMfg, kMfgStringTag, kNameStringBytes / sizeof(WCHAR));
    }
    // Names are optional, so their failures are not passed on.
    return STATUS_SUCCESS;
}

VOID CUsbAudioDevice::PublishString(UCHAR index, ULONG kind, ULONG tag, ULONG maxCharacters)
{
    auto* buffer = static_cast<PUCHAR>(AllocateZeroedPool(NonPagedPoolNx, kNameBufferBytes, tag));
    if (!buffer) {
        return;
    }
    if (NT_SUCCESS(ReadStringDescriptor(index, buffer, kNameStringBytes))) {
        // bLength is a byte, so the text always fits the 256 bytes read.
        ULONG length = buffer[0];
        auto* text = reinterpret_cast<PWCHAR>(buffer + 2);
        ULONG characters = length > 2 ? (length - 2) / sizeof(WCHAR) : 0;
        // Terminates after the last whole character. For bLength 255, characters is 126 and the 0
        // lands at bytes 254 and 255.
        text[characters] = 0;
        // Trailing spaces are trimmed before the length test, so padding does not count toward the
        // limit.
        while (characters > 0 && text[characters - 1] == u' ') {
            text[--characters] = 0;
        }
        // A product name of 50 characters or more is not published at all.
        if (characters <= maxCharacters) {
            // The size includes the terminator: 10 characters write 22 bytes.
            WriteDeviceProperty(kind, (characters + 1) * sizeof(WCHAR), text);
        }
    }
    FreePool(buffer);
}

NTSTATUS CUsbAudioDevice::LoadAsioDefaults()
{
    PAGED_CODE();
    PDEVICE_OBJECT fdo = m_FunctionalDevice;
    // Defaults go in first, so a value missing from settings keeps them.
    m_AsioActiveSampleType = m_AsioPendingSampleType = kAsioSample16;
    m_AsioLatencyIndex = 4;
    m_AsioSampleRate = 48000;
    // Only this read's status is kept, because it tells whether a bit depth was ever stored. The
    // pending and active types both start from the same stored value.
    NTSTATUS bitDepth = AccessSetting(fdo, SettingsRead, &m_AsioActiveSampleType, sizeof(ULONG), u"ASIOMLDataBitDepth");
    AccessSetting(fdo, SettingsRead, &m_AsioPendingSampleType, sizeof(ULONG), u"ASIOMLDataBitDepth");
    AccessSetting(fdo, SettingsRead, &m_AsioLatencyIndex, sizeof(ULONG), u"ASIOMLDataLatency");
    AccessSetting(fdo, SettingsRead, &m_AsioSampleRate, sizeof(ULONG), u"ASIOMLSampleRate");
    // Stored values index tables and size buffers: one outside them reads as the default.
    if (!AsioIsValidLatencyIndex(m_AsioLatencyIndex)) {
        m_AsioLatencyIndex = kAsioDefaultLatencyIndex;
    }
    if (!AsioIsPcmSampleType(m_AsioActiveSampleType)) {
        m_AsioActiveSampleType = kAsioDefaultSampleType;
    }
    if (!AsioIsPcmSampleType(m_AsioPendingSampleType)) {
        m_AsioPendingSampleType = kAsioDefaultSampleType;
    }
    // Any status other than "not found", a read failure included, keeps the values above and
    // stores nothing.
    if (bitDepth != STATUS_OBJECT_NAME_NOT_FOUND) {
        return STATUS_SUCCESS;
    }
    // Only the first engine with the ASIO option decides. With no such engine nothing is stored
    // and 16-bit stays; once a type is stored, later starts take the branch above.
    for (ULONG i = 0; i < GetEngineCount(); ++i) {
        EngineInfo info = {};
        if (NT_SUCCESS(GetEngineInfo(i, &info)) && (info.Options & kEngineOptionAsio)) {
            ULONG type = DefaultAsioSampleType(m_VendorId, m_ProductId);
            if (type) {
                m_AsioActiveSampleType = m_AsioPendingSampleType = type;
                AccessSetting(fdo, SettingsWrite, &type, sizeof(type), u"ASIOMLDataBitDepth");
            } else {
                m_AsioActiveSampleType = m_AsioPendingSampleType = kAsioSample16;
            }
            break;
        }
    }
    return STATUS_SUCCESS;
}

// ---- USB I/O ----------------------------------------------------------------------------------

NTSTATUS CUsbAudioDevice::SetDevicePresent(BOOLEAN present)
{
    MarkDevicePresent(present);
    return STATUS_SUCCESS;
}

NTSTATUS CUsbAudioDevice::CallLowerDriver(PIRP irp) { return IoCallDriver(m_LowerDevice, irp); }

PIRP CUsbAudioDevice::AllocateIrp() { return IoAllocateIrp(m_IrpStackSize, FALSE); }

NTSTATUS CUsbAudioDevice::FreeIrp(PIRP irp)
{
    IoFreeIrp(irp);
    return STATUS_SUCCESS;
}

NTSTATUS CUsbAudioDevice::SubmitUrbSync(PURB urb)
{
    // A device marked gone gets no more requests.
    if (!IsDevicePresent()) {
        return STATUS_UNSUCCESSFUL;
    }
    PIRP irp = AllocateIrp();
    if (!irp) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    PrepareUrbSubmit(irp, urb, SignalEventCompletion, &done);

    // m_ActivityCount stays raised for as long as the request is out.
    InterlockedIncrement(&m_ActivityCount);
    NTSTATUS status = CallLowerDriver(irp);
    if (status == STATUS_PENDING) {
        LARGE_INTEGER timeout;
        timeout.QuadPart = kUrbTimeout100ns;
        // After 500 ms the IRP is cancelled and then waited for without limit, because the IRP
        // must not be freed and the event on this stack must not vanish before completion.
        if (KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, &timeout) == STATUS_TIMEOUT) {
            DbgPrint("STATUS_TIMEOUT\n");
            IoCancelIrp(irp);
            KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
        }
    }
    // The status comes from the IRP rather than from IoCallDriver, so a pended request reports its
    // final result.
    status = irp->IoStatus.Status;
    // A disconnected answer marks the device gone, so later calls fail at once.
    if (status == STATUS_DEVICE_NOT_CONNECTED) {
        MarkDevicePresent(FALSE);
    }
    FreeIrp(irp);
    InterlockedDecrement(&m_ActivityCount);
    return status;
}

VOID CUsbAudioDevice::GetCurrentFrameNumber(PULONG frameNumber)
{
    ULONG frame = 0;
    // Reports frame 0 when QueryBusTime is absent or fails.
    if (!m_BusInterface.QueryBusTime || !NT_SUCCESS(m_BusInterface.QueryBusTime(m_BusInterface.BusContext, &frame))) {
        frame = 0;
    }
    *frameNumber = frame;
}

NTSTATUS CUsbAudioDevice::SendPortRequest(ULONG ioControlCode, PULONG portStatus)
{
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IO_STATUS_BLOCK ioStatus = {};
    PIRP irp =
        IoBuildDeviceIoControlRequest(ioControlCode, m_LowerDevice, nullptr, 0, nullptr, 0, TRUE, &done, &ioStatus);
    if (!irp) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1 = portStatus;
    NTSTATUS status = IoCallDriver(m_LowerDevice, irp);
    if (status == STATUS_PENDING) {
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
        // The I/O status block is read only when the call pended; otherwise IoCallDriver's return
        // value is the result.
        status = ioStatus.Status;
    }
    return status;
}

BOOLEAN CUsbAudioDevice::CheckPortStatus()
{
    // A device already marked gone is reported gone without asking the port.
    if (!IsDevicePresent()) {
        return TRUE;
    }
    // Only one port check runs at a time, since a check may reset or cycle the port.
    m_PortLock.Lock();
    ULONG port = 0;
    NTSTATUS status = SendPortRequest(IOCTL_INTERNAL_USB_GET_PORT_STATUS, &port);
    if (NT_SUCCESS(status)) {
        if (!(port & USBD_PORT_CONNECTED)) {
            MarkDevicePresent(FALSE);
        }
    } else if (status == STATUS_NO_SUCH_DEVICE) {
        LARGE_INTEGER wait;
        wait.QuadPart = -100LL * 10000;
        KeDelayExecutionThread(KernelMode, FALSE, &wait);
        port = 0;
        status = SendPortRequest(IOCTL_INTERNAL_USB_GET_PORT_STATUS, &port);
        if (!NT_SUCCESS(status)) {
            CyclePort();
        } else if (port & USBD_PORT_CONNECTED) {
            SendPortRequest(IOCTL_INTERNAL_USB_RESET_PORT, nullptr);
            POWER_STATE state;
            state.DeviceState = PowerDeviceD3;
            if (m_VariantPower) {
                m_VariantPower->PowerChangeState(state);
                state.DeviceState = PowerDeviceD0;
                m_VariantPower->PowerChangeState(state);
            }
        } else {
            MarkDevicePresent(FALSE);
        }
    } else {
        MarkDevicePresent(FALSE);
    }
    // TRUE means the device is gone after the check.
    BOOLEAN gone = !IsDevicePresent();
    m_PortLock.Unlock();
    return gone;
}

BOOLEAN CUsbAudioDevice::CyclePort()
{
    // Only a call that finds m_CycleRequested at 0 sends the cycle request and marks the device
    // gone; other calls only report presence.
    if (InterlockedExchange(&m_CycleRequested, 1) == 0) {
        SendPortRequest(IOCTL_INTERNAL_USB_CYCLE_PORT, nullptr);
        MarkDevicePresent(FALSE);
    }
    return !IsDevicePresent();
}

// ---- Device registry --------------------------------------------------------------------------

namespace {

// One value of an existing key: read (copied when it fits) or written.
NTSTATUS AccessExistingKeyValue(PCWSTR keyPath, PCWSTR valueName, ULONG operation, ULONG type, ULONG size, PVOID data)
{
    UNICODE_STRING path;
    RtlInitUnicodeString(&path, keyPath);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &path, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    HANDLE key = nullptr;
    // Opens and never creates, so a missing key fails and the caller moves on to the next path.
    NTSTATUS status = ZwOpenKey(&key, KEY_ALL_ACCESS, &attributes);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    UNICODE_STRING value;
    RtlInitUnicodeString(&value, valueName);
    if (operation == SettingsRead) {
        status = ReadKeyValue(key, &value, data, size, kUsbTag);
    } else {
        status = ZwSetValueKey(key, &value, 0, type, data, size);
    }
    ZwClose(key);
    return status;
}

// Maps a setting kind to its registry value name.
struct ValueNameRow {
    ULONG Kind;
    PCWSTR Name;
};

// The values of the hardware key's Device Parameters the device reads.
const ValueNameRow kDeviceParameterNames[] = {
    {DeviceParameterSuspendEnabled, u"SelectiveSuspendEnabled"},
    {DeviceParameterSuspended, u"DeviceSelectiveSuspended"},
};

// The names of the hardware key the device writes.
const ValueNameRow kDevicePropertyNames[] = {
    {DeviceNameDesc, u"DeviceDesc"},
    {DeviceNameMfg, u"Mfg"},
    {DeviceNameFriendly, u"FriendlyName"},
};

// A linear lookup that returns null for a kind the table lacks.
template <size_t N>
PCWSTR ValueNameOf(const ValueNameRow (&rows)[N], ULONG kind)
{
    for (const ValueNameRow& row : rows) {
        if (row.Kind == kind) {
            return row.Name;
        }
    }
    return nullptr;
}

}  // namespace

// For each hardware id, tries each path format, filled with the id and then the instance name, and
// reads or writes the value at the first path whose key opens and answers.
NTSTATUS CUsbAudioDevice::ForEachHardwareId(PCWSTR const* pathFormats, ULONG formatCount, PCWSTR valueName,
                                            ULONG operation, ULONG type, ULONG size, PVOID data)
{
    constexpr ULONG kIdsBytes = 1024;
    constexpr ULONG kPathChars = 400;
    constexpr ULONG kKeyInfoBytes = 512;
    constexpr ULONG kIdChars = 200;
    auto* ids = static_cast<PWCHAR>(AllocateZeroedPool(PagedPool, kIdsBytes, kUsbTag));
    auto* path = static_cast<PWCHAR>(AllocateZeroedPool(PagedPool, kPathChars * sizeof(WCHAR), kUsbTag));
    auto* keyInfo = static_cast<PKEY_BASIC_INFORMATION>(AllocateZeroedPool(PagedPool, kKeyInfoBytes, kUsbTag));
    auto* instance = static_cast<PWCHAR>(AllocateZeroedPool(PagedPool, kKeyInfoBytes, kUsbTag));
    // If any one allocation fails, the whole call fails; FreePool is called on all four at the end
    // either way.
    NTSTATUS status = (ids && path && keyInfo && instance) ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
    ULONG result = 0;
    if (NT_SUCCESS(status)) {
        // Keep two terminators after the multi-string whatever the property returns.
        status = IoGetDeviceProperty(m_PhysicalDevice, DevicePropertyHardwareID, kIdsBytes - 2 * sizeof(WCHAR), ids,
                                     &result);
    }
    if (NT_SUCCESS(status)) {
        HANDLE key = nullptr;
        // The device key is opened only to learn its own name, which ZwQueryKey's basic
        // information gives and which becomes the second %s of each path.
        status = IoOpenDeviceRegistryKey(m_PhysicalDevice, PLUGPLAY_REGKEY_DEVICE, KEY_ALL_ACCESS, &key);
        if (!NT_SUCCESS(status)) {
            status = IoOpenDeviceRegistryKey(m_PhysicalDevice, PLUGPLAY_REGKEY_CURRENT_HWPROFILE, KEY_ALL_ACCESS, &key);
        }
        if (NT_SUCCESS(status)) {
            status = ZwQueryKey(key, KeyBasicInformation, keyInfo, kKeyInfoBytes, &result);
            ZwClose(key);
        }
        if (NT_SUCCESS(status)) {
            ULONG characters = keyInfo->NameLength / sizeof(WCHAR);
            // ZwQueryKey does not terminate the name, so one zeroed WCHAR is kept at the end: 512
            // bytes give 255 characters plus the terminator.
            ULONG room = kKeyInfoBytes / sizeof(WCHAR) - 1;
            RtlCopyMemory(instance, keyInfo->Name, (characters < room ? characters : room) * sizeof(WCHAR));
        }
    }
    if (NT_SUCCESS(status)) {
        status = STATUS_OBJECT_NAME_NOT_FOUND;
        // Stops two WCHARs before the end, where the reserved terminators lie.
        PWCHAR end = ids + kIdsBytes / sizeof(WCHAR) - 2;
        for (PWCHAR id = ids; id < end && *id;) {
            WCHAR hardwareId[kIdChars] = {};
            ULONG n = 0;
            // Each id is cut at its first comma and at 199 characters.
            for (; id[n] && id[n] != u',' && n + 1 < kIdChars; ++n) {
                hardwareId[n] = id[n];
            }
            for (ULONG f = 0; f < formatCount; ++f) {
                if (NT_SUCCESS(RtlStringCchPrintfW(path, kPathChars, pathFormats[f], hardwareId, instance))) {
                    // The status of the last attempt is kept: if no id answers, the caller sees
                    // the last failure, or not-found when there are no ids.
                    status = AccessExistingKeyValue(path, valueName, operation, type, size, data);
                    if (NT_SUCCESS(status)) {
                        break;
                    }
                }
            }
            // The first hardware id whose key answers is the device's.
            if (NT_SUCCESS(status)) {
                break;
            }
            // Skips the rest of this id, including any part after a comma, and then its
            // terminator.
            while (id < end && *id) {
                ++id;
            }
            ++id;
        }
    }
    FreePool(ids);
    FreePool(path);
    FreePool(keyInfo);
    FreePool(instance);
    return status;
}

NTSTATUS CUsbAudioDevice::ReadDeviceParameter(ULONG kind, ULONG size, PVOID data)
{
    PAGED_CODE();
    // An unknown kind fails before any registry access.
    PCWSTR name = ValueNameOf(kDeviceParameterNames, kind);
    if (!name) {
        return STATUS_INVALID_PARAMETER;
    }
    // For each id, the current control set is tried first and then the root Enum key.
    static PCWSTR const formats[] = {
        u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Enum\\%s\\%s\\Device Parameters",
        u"\\Registry\\Machine\\Enum\\%s\\%s\\Device Parameters",
    };
    return ForEachHardwareId(formats, 2, name, SettingsRead, REG_DWORD, size, data);
}

NTSTATUS CUsbAudioDevice::WriteDeviceProperty(ULONG kind, ULONG size, PVOID data)
{
    PAGED_CODE();
    PCWSTR name = ValueNameOf(kDevicePropertyNames, kind);
    if (!name) {
        return STATUS_INVALID_PARAMETER;
    }
    static PCWSTR const formats[] = {
        u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Enum\\%s\\%s",
        u"\\Registry\\Machine\\Enum\\%s\\%s",
    };
    // Written as REG_SZ to the instance key itself rather than to Device Parameters; the key must
    // already exist.
    return ForEachHardwareId(formats, 2, name, SettingsWrite, REG_SZ, size, data);
}
