// The driver's outer shell towards Windows and PortCls: entry, AddDevice, StartDevice and the
// dispatch hooks in front of PortCls's own dispatcher.
#pragma once
#include <portcls.h>

#include "HalInterfaces.h"

constexpr ULONG kEndpointTypeCount = 23;

// The driver's part of the FDO's extension, after the part PortCls reserves.
struct DeviceExtension {
    PHALADAPTER Adapter;
    PDEVICE_OBJECT FunctionalDevice;
    PDEVICE_OBJECT LowerDevice;
    PDEVICE_OBJECT PhysicalDevice;
    UCHAR RenderInstances[kEndpointTypeCount];
    UCHAR CaptureInstances[kEndpointTypeCount];
    BOOLEAN AsioRegistered;
    UNICODE_STRING AsioLink;
    BOOLEAN AsioEnabled;
    BOOLEAN EnumRegistered;
    UNICODE_STRING EnumLink;
    BOOLEAN EnumEnabled;
    // Serialises the WaveRT miniports' teardown with their other work on this device.
    KMUTEX MiniportMutex;
};

// {5A2E9C47-1D3B-4F86-A0C5-2E8B7D4A1F63}
DEFINE_GUID(GUID_DEVINTERFACE_QYX_ASIO, 0x5a2e9c47, 0x1d3b, 0x4f86, 0xa0, 0xc5, 0x2e, 0x8b, 0x7d, 0x4a, 0x1f, 0x63);
// {3F6C2A1E-8B47-4D05-9E12-6A7C0B5D4F21}
DEFINE_GUID(GUID_DEVINTERFACE_QYX_ENUM, 0x3f6c2a1e, 0x8b47, 0x4d05, 0x9e, 0x12, 0x6a, 0x7c, 0x0b, 0x5d, 0x4f, 0x21);

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath);
NTSTATUS AddDevice(PDRIVER_OBJECT driverObject, PDEVICE_OBJECT physicalDeviceObject);
NTSTATUS StartDevice(PDEVICE_OBJECT deviceObject, PIRP irp, PRESOURCELIST resourceList);
NTSTATUS DispatchPnp(PDEVICE_OBJECT deviceObject, PIRP irp);
NTSTATUS DispatchCreate(PDEVICE_OBJECT deviceObject, PIRP irp);
NTSTATUS DispatchClose(PDEVICE_OBJECT deviceObject, PIRP irp);
NTSTATUS DispatchDeviceControl(PDEVICE_OBJECT deviceObject, PIRP irp);
NTSTATUS InstallSubdevice(PDEVICE_OBJECT deviceObject, PIRP irp, REFCLSID portClassId, REFCLSID miniportClassId,
                          PMINIPORT_CREATOR miniportCreator, PUNKNOWN unknownAdapter, PUNKNOWN* outPortUnknown,
                          PUNKNOWN* outMiniport);

DeviceExtension* GetDeviceExtension(PDEVICE_OBJECT functionalDevice);
// The subdevice name of an engine: "%sOut%02d" or "%sIn%02d" of its endpoint type's name.
PCWSTR EndpointTypeName(ULONG endpointType);

// The miniports StartDevice installs: the topology miniport and each engine's WaveRT miniport.
VOID SetMiniportCreators(PMINIPORT_CREATOR topology, PMINIPORT_CREATOR waveRT);
