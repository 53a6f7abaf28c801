// CUsbAudioDevice: the adapter object of one USB audio device. Talks to the USB stack for
// everyone else, chooses and aggregates the hardware-abstraction variant, publishes the
// device's names, serves the ASIO interface with its transfer routines, and suspends the idle
// device (USB selective suspend) and carries it through power changes.
#pragma once
#include <usbbusif.h>
#include <usbdi.h>

#include <usbioctl.h>

#include "AsioPrivate.h"
#include "AudioHal.h"
#include "HalBase.h"
#include "HalFactory.h"
#include "KernelMutex.h"
#include "UsbDeviceIo.h"

class CUsbAudioDevice : public IUsbDeviceIo, public IAsioPrivate, public CHalBase {
public:
    static NTSTATUS Create(PUNKNOWN* unknown);

    CUsbAudioDevice();
    ~CUsbAudioDevice() override;

    DECLARE_STD_UNKNOWN();

    // IUsbDeviceIo
    PUSB_CONFIGURATION_DESCRIPTOR GetConfigurationDescriptor() override { return m_ConfigurationDescriptor; }
    USBD_CONFIGURATION_HANDLE GetConfigurationHandle() override { return m_ConfigurationHandle; }
    UCHAR GetControlInterfaceNumber() override { return m_ControlInterfaceNumber; }
    NTSTATUS SetDevicePresent(BOOLEAN present) override;
    NTSTATUS CallLowerDriver(PIRP irp) override;
    NTSTATUS SubmitUrbSync(PURB urb) override;
    VOID GetCurrentFrameNumber(PULONG frameNumber) override;
    PIRP AllocateIrp() override;
    NTSTATUS FreeIrp(PIRP irp) override;
    BOOLEAN IsHighSpeed() override { return m_bHighSpeed; }
    BOOLEAN CheckPortStatus() override;
    BOOLEAN CyclePort() override;
    PDEVICE_OBJECT GetLowerDevice() override { return m_LowerDevice; }
    LONG AddBusyReference() override { return InterlockedIncrement(&m_BusyCount); }
    LONG ReleaseBusyReference() override { return InterlockedDecrement(&m_BusyCount); }
    NTSTATUS CreateHal() override;

    // IHalAdapter: most operations go to the variant.
    NTSTATUS GetEngineInfo(ULONG engineIndex, EngineInfo* info) override;
    NTSTATUS GetComponentId(PKSCOMPONENTID componentId) override;
    ULONG GetEngineCount() override;
    NTSTATUS GetEngine(ULONG index, PSTREAMENGINE* engine) override;
    ULONG GetUnitCount() override;
    NTSTATUS GetUnit(ULONG index, PAUDIOUNIT* unit) override;
    NTSTATUS Init(PRESOURCELIST resources, PDEVICE_OBJECT fdo, PDEVICE_OBJECT lowerDevice, PDEVICE_OBJECT pdo) override;
    NTSTATUS Start() override;
    NTSTATUS Stop() override;
    NTSTATUS RegisterCallback(PCALLBACK_FUNCTION function, PVOID context, PVOID* handle) override;
    NTSTATUS UnregisterCallback(PVOID handle) override;
    NTSTATUS ProbHW() override;
    NTSTATUS FinishTopology() override { return NoOperation(); }
    NTSTATUS OnIrp(PIRP irp) override;

    // IAsioPrivate (UsbAudioDeviceAsio.cpp)
    NTSTATUS AsioOpen(PFILE_OBJECT file) override;
    NTSTATUS AsioReserved(PFILE_OBJECT) override { return STATUS_UNSUCCESSFUL; }
    NTSTATUS AsioClose(PFILE_OBJECT file) override;
    NTSTATUS AsioGetDeviceName(PFILE_OBJECT file, PCHAR buffer, PULONG length) override;
    NTSTATUS AsioGetChannelCounts(PFILE_OBJECT file, PVOID record, ULONG length) override;
    NTSTATUS AsioGetChannelInfo(PFILE_OBJECT file, PVOID record, ULONG length) override;
    NTSTATUS AsioSetResetEvent(PFILE_OBJECT file, PHANDLE handle) override;
    NTSTATUS AsioReleaseResetEvent(PFILE_OBJECT file) override;
    NTSTATUS AsioGetActiveState(PFILE_OBJECT file, PULONG active) override;
    NTSTATUS AsioGetSampleTypes(PFILE_OBJECT file, PVOID record, PULONG length) override;
    NTSTATUS AsioGetBufferSizes(PFILE_OBJECT file, PVOID record, PULONG length) override;
    NTSTATUS AsioSetSampleType(PFILE_OBJECT file, ULONG sampleType) override;
    NTSTATUS AsioSetLatency(PFILE_OBJECT file, ULONG latencyIndex) override;
    NTSTATUS AsioGetBufferSize(PFILE_OBJECT file, PVOID record) override;
    NTSTATUS AsioGetSampleRate(PFILE_OBJECT file, PULONG rate) override;
    NTSTATUS AsioCanSampleRate(PFILE_OBJECT file, PULONG rate) override;
    NTSTATUS AsioSetSampleRate(PFILE_OBJECT file, PULONG rate) override;
    NTSTATUS AsioGetLatencies(PFILE_OBJECT file, PVOID record) override;
    NTSTATUS AsioCreateBuffers(PFILE_OBJECT file, PVOID input, PVOID output, PULONG outputLength) override;
    NTSTATUS AsioDisposeBuffers(PFILE_OBJECT file) override;
    NTSTATUS AsioStart(PFILE_OBJECT file, PHANDLE handle) override;
    NTSTATUS AsioStop(PFILE_OBJECT file, PIRP irp) override;
    NTSTATUS AsioCanPlaybackMode(PFILE_OBJECT file, PULONG mode) override;
    NTSTATUS AsioSetPlaybackMode(PFILE_OBJECT file, PULONG mode) override;
    NTSTATUS AsioGetPlaybackMode(PFILE_OBJECT file, PULONG mode) override;

    // IAdapterPowerManagement
    VOID PowerChangeState(POWER_STATE newState) override;

    // Device registry access through the PDO.
    NTSTATUS ReadDeviceParameter(ULONG kind, ULONG size, PVOID data);
    NTSTATUS WriteDeviceProperty(ULONG kind, ULONG size, PVOID data);

    // ASIO defaults loaded at start.
    ULONG AsioSampleType() const { return m_AsioActiveSampleType; }
    ULONG AsioLatencyIndex() const { return m_AsioLatencyIndex; }
    ULONG AsioSampleRate() const { return m_AsioSampleRate; }

    // Selective suspend state, for tests and the simulator.
    BOOLEAN IdleRequestPending() const { return m_IdlePending != 0; }
    DEVICE_POWER_STATE DevicePowerState() const { return m_DevicePowerState; }

private:
    // ASIO (UsbAudioDeviceAsio.cpp)
    AsioOpenContext* FindAsioContext(PFILE_OBJECT file);
    NTSTATUS ReferenceUserEvent(HANDLE handle, PKEVENT* event);
    VOID SignalResetEvents();
    ULONG AsioChannelCount(PSTREAMENGINE engine, ULONG mode);
    BOOLEAN IsAsioEngine(ULONG index);
    // The next ASIO engine at or after *index (which it moves there), below limit; nullptr when
    // none is left.
    PSTREAMENGINE NextAsioEngine(PULONG index, ULONG limit);
    template <typename Matches>
    NTSTATUS EveryAsioEngineOffers(Matches matches);
    template <typename Body>
    NTSTATUS WithAsioOpen(PFILE_OBJECT file, BOOLEAN refused, Body body);
    NTSTATUS BuildAsioFormat(AsioOpenContext* context, ULONG index, EngineFormat* format);
    NTSTATUS AsioOpenStreams(AsioOpenContext* context);
    VOID AsioCloseStreams();
    NTSTATUS AsioResume(AsioOpenContext* context);
    VOID AsioSuspend();
    VOID AsioResetPositions(PKEVENT bufferSwitchEvent);
    VOID AsioStreamingSwitch(USHORT value);
    VOID ReleaseAsioBuffers();
    NTSTATUS AllocateAsioBuffer(AsioOpenContext* context, ULONG index, PSTREAMENGINE engine);
    static VOID AsioEngineCallback(PVOID context, PVOID argument1, PVOID argument2);
    static DRIVER_CANCEL CancelDeferredAsioIrp;
    // The parked stop (of that file; any when null), unless a cancel already owns it.
    PIRP TakeDeferredAsioIrp(PFILE_OBJECT file);

    // Selective suspend and power (UsbAudioDevicePower.cpp)
    // The counts and the present flag change under no lock (URBs, IRP hooks, streams, other
    // streams' port recovery): every access is interlocked.
    static LONG ReadInterlocked(volatile LONG* value) { return InterlockedCompareExchange(value, 0, 0); }
    BOOLEAN IsIdle() { return ReadInterlocked(&m_ActivityCount) == 1 && ReadInterlocked(&m_BusyCount) == 0; }
    BOOLEAN IsDevicePresent() { return ReadInterlocked(&m_DevicePresent) != 0; }
    VOID MarkDevicePresent(BOOLEAN present) { InterlockedExchange(&m_DevicePresent, present ? 1 : 0); }
    VOID InitializeIdle();
    VOID StartSuspendTimer();
    VOID StopSelectiveSuspend();
    VOID IdleWorkDone();
    NTSTATUS RequestIdle();
    VOID CancelIdle();
    // A canceller that took the idle request off the device cancels it and drops the reference
    // it holds; whoever drops the last reference frees the request and signals its end.
    VOID CancelTakenIdleIrp(PIRP irp);
    VOID FreeIdleIrp(PIRP irp);
    VOID ReplayDeferredAsioRequest();
    static KDEFERRED_ROUTINE IdleTimerDpc;
    static IO_WORKITEM_ROUTINE IdleWorkItem;
    static VOID IdleCallback(PVOID context);
    static IO_COMPLETION_ROUTINE IdleIrpCompletion;
    static REQUEST_POWER_COMPLETE IdlePowerCompletion;
    static REQUEST_POWER_COMPLETE WakePowerCompletion;

    NTSTATUS ReadDescriptors();
    NTSTATUS SelectConfiguration();
    NTSTATUS QueryBusInterface();
    NTSTATUS ReadStringDescriptor(UCHAR index, PVOID buffer, USHORT length);
    NTSTATUS ReadVendorRegister(USHORT reg, PUCHAR value);
    NTSTATUS ChooseUac10Variant(HalVariant* variant);
    NTSTATUS PublishStrings();
    VOID PublishString(UCHAR index, ULONG kind, ULONG tag, ULONG maxCharacters);
    NTSTATUS LoadAsioDefaults();
    NTSTATUS SendPortRequest(ULONG ioControlCode, PULONG portStatus);
    NTSTATUS ForEachHardwareId(PCWSTR const* pathFormats, ULONG formatCount, PCWSTR valueName, ULONG operation,
                               ULONG type, ULONG size, PVOID data);

    PUSB_CONFIGURATION_DESCRIPTOR m_ConfigurationDescriptor;
    USBD_CONFIGURATION_HANDLE m_ConfigurationHandle;
    PUSBD_INTERFACE_INFORMATION* m_InterfaceCopies;
    PUNKNOWN m_VariantUnknown;
    IHalAdapter* m_VariantHal;
    IAdapterPowerManagement* m_VariantPower;
    PUNKNOWN m_VariantAudioHal;
    USHORT m_VendorId;
    USHORT m_ProductId;
    UCHAR m_ManufacturerIndex;
    UCHAR m_ProductIndex;
    ULONG m_InterfaceCount;
    volatile LONG m_DevicePresent;
    UCHAR m_ControlInterfaceNumber;
    BOOLEAN m_bHighSpeed;
    USB_BUS_INTERFACE_USBDI_V1 m_BusInterface;
    CCHAR m_IrpStackSize;
    CKernelMutex m_DeviceLock;
    ULONG m_AsioActiveSampleType;
    ULONG m_AsioPendingSampleType;
    ULONG m_AsioLatencyIndex;
    ULONG m_AsioSampleRate;
    volatile LONG m_CycleRequested;
    CKernelMutex m_PortLock;
    volatile LONG m_ActivityCount;
    volatile LONG m_BusyCount;
    ULONG m_SelectiveSuspendEnabled;

    // ASIO: the opens, the one that owns the buffers, and the per-engine buffers.
    KSPIN_LOCK m_AsioLock;
    LIST_ENTRY m_AsioContexts;
    AsioOpenContext* m_AsioActiveContext;
    ULONG m_AsioBuffersActive;
    ULONG m_AsioBytesPerSample;
    ULONG m_AsioBufferFrames;
    ULONG m_AsioEngineCount;
    AsioEngineEntry* m_AsioEngines;
    ULONG m_AsioEngineEntries;  // entries allocated, one per engine
    BOOLEAN m_bAsioRunning;
    BOOLEAN m_bAsioSuspended;
    PIRP volatile m_DeferredAsioIrp;

    // Selective suspend.
    PUSB_IDLE_CALLBACK_INFO m_IdleCallbackInfo;
    PIRP m_IdleIrp;
    ULONG m_IdlePending;
    volatile LONG m_IdleIrpReferences;
    KSPIN_LOCK m_IdleLock;
    KEVENT m_IdleDoneEvent;
    KEVENT m_D0RequestEvent;
    KTIMER m_SuspendTimer;
    KDPC m_SuspendDpc;
    KEVENT m_WorkItemDoneEvent;
    BOOLEAN m_bIdleInitialised;
    BOOLEAN m_bIdleStopping;         // the device is stopping: no timer, work item or idle request
    LONG m_IdleWorkItems;            // queued idle work items, under the idle lock
    BOOLEAN m_bTimerResolutionHeld;  // the 1 ms request of D0 is out
    BOOLEAN m_bSuspendTimerUsed;     // the suspend timer was set at least once
};

// Device registry value kinds.
enum DeviceParameterKind : ULONG { DeviceParameterSuspended = 0, DeviceParameterSuspendEnabled = 1 };
enum DeviceNameKind : ULONG { DeviceNameDesc = 0, DeviceNameMfg = 8, DeviceNameFriendly = 9 };
