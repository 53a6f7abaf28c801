// The driver's outer shell towards Windows and PortCls: entry, AddDevice, StartDevice and the
// dispatch hooks in front of PortCls's own dispatcher.
#pragma once
#include <portcls.h>

#include "DeviceExtension.h"
#include "DeviceInterfaces.h"
#include "HalInterfaces.h"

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

// The miniports StartDevice installs: the topology miniport and each engine's WaveRT miniport.
VOID SetMiniportCreators(PMINIPORT_CREATOR topology, PMINIPORT_CREATOR waveRT);
