// CUsbAudioDevice: the adapter object of one USB audio device. Talks to the USB stack for
// everyone else, chooses and aggregates the hardware-abstraction variant, publishes the
// device's names and seeds the ASIO defaults.
#pragma once
#include <usbbusif.h>
#include <usbdi.h>

#include "HalBase.h"
#include "AudioHal.h"
#include "HalFactory.h"
#include "KernelMutex.h"
#include "UsbDeviceIo.h"

class CUsbAudioDevice : public IUsbDeviceIo, public CHalBase {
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

    // IAdapterPowerManagement
    VOID PowerChangeState(POWER_STATE newState) override;

    // Device registry access through the PDO.
    NTSTATUS ReadDeviceParameter(ULONG kind, ULONG size, PVOID data);
    NTSTATUS WriteDeviceProperty(ULONG kind, ULONG size, PVOID data);

    // ASIO defaults loaded at start.
    ULONG AsioSampleType() const { return m_AsioActiveSampleType; }
    ULONG AsioLatencyIndex() const { return m_AsioLatencyIndex; }
    ULONG AsioSampleRate() const { return m_AsioSampleRate; }

private:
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
    BOOLEAN m_bDevicePresent;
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
};

// Device registry value kinds.
enum DeviceParameterKind : ULONG { DeviceParameterSuspended = 0, DeviceParameterSuspendEnabled = 1 };
enum DeviceNameKind : ULONG { DeviceNameDesc = 0, DeviceNameMfg = 8, DeviceNameFriendly = 9 };
