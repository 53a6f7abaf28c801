// Interfaces between the device object, the hardware-abstraction variants, the stream engines
// and the miniports.
#pragma once
#include <portcls.h>
// after portcls.h, which brings the GUID it uses
#include <mmreg.h>

#include "AudioUnit.h"

// Capability record of a stream engine (32 bytes).
struct EngineInfo {
    ULONG CapabilityMask;
    ULONG Reserved1[3];
    ULONG CapabilityMask2;
    ULONG Reserved2;
    ULONG Options;
    ULONG Reserved3;
};
static_assert(sizeof(EngineInfo) == 32, "EngineInfo is a 32-byte record");
constexpr ULONG kEngineOptionAsio = 2;

// Format record of an engine's format lists: a WAVEFORMATEXTENSIBLE (40 bytes).
typedef WAVEFORMATEXTENSIBLE EngineFormat;
static_assert(sizeof(EngineFormat) == 40, "EngineFormat is a 40-byte record");

// Creates a miniport for a subdevice; a WaveRT miniport is told the index of its engine in the
// adapter's engine list (0 for the topology miniport).
typedef NTSTATUS (*PMINIPORT_CREATOR)(PUNKNOWN* unknown, REFCLSID classId, PUNKNOWN outerUnknown, POOL_TYPE poolType,
                                      ULONG engineIndex);

// The driver's private interface of its topology and WaveRT miniports: how StartDevice and the
// stream engines learn a subdevice's name and the pins by which its filters are joined.
// {F14A8C60-7E3B-4A95-9D2F-C85B0E6A1D37}
DEFINE_GUID(IID_ISubdeviceName, 0xf14a8c60, 0x7e3b, 0x4a95, 0x9d, 0x2f, 0xc8, 0x5b, 0x0e, 0x6a, 0x1d, 0x37);
struct ISubdeviceName : public IUnknown {
    // In/out. The WaveRT miniport writes the unit id of its engine's host-side terminal; the
    // topology miniport takes a terminal unit id and answers the number of that unit's pin.
    virtual NTSTATUS GetTerminalPin(PULONG value) = 0;
    // The miniport's own name buffer: valid while the miniport lives, so a caller that keeps the
    // name longer copies it.
    virtual NTSTATUS GetName(PCWSTR* name) = 0;
};

// {8D4E2B61-9A0C-4E57-B3F2-1C6D7E8F9A02}
DEFINE_GUID(IID_IStreamEngine, 0x8d4e2b61, 0x9a0c, 0x4e57, 0xb3, 0xf2, 0x1c, 0x6d, 0x7e, 0x8f, 0x9a, 0x02);
struct IStreamEngine : public IUnknown {
    virtual ULONG IsCapture() = 0;
    virtual ULONG GetEndpointType() = 0;
    virtual NTSTATUS SetName(PCWSTR name) = 0;
    virtual NTSTATUS GetName(PWSTR name) = 0;
    virtual ULONG GetFormatCount() = 0;
    virtual NTSTATUS GetFormat(ULONG index, EngineFormat* format) = 0;
    virtual ULONG GetPathUnitCount() = 0;
    virtual NTSTATUS GetPathUnit(ULONG index, PAUDIOUNIT* unit) = 0;
    virtual NTSTATUS SetMiniportCreator(PMINIPORT_CREATOR creator, REFCLSID portClassId) = 0;
    virtual NTSTATUS SetTopology(PUNKNOWN topologyPort, PUNKNOWN topologyMiniport) = 0;
    virtual NTSTATUS UpdateWaveSubdevice(PDEVICE_OBJECT fdo, PIRP irp, PUNKNOWN adapter) = 0;
    virtual NTSTATUS RemoveWaveSubdevice(PDEVICE_OBJECT fdo, PIRP irp, PUNKNOWN adapter) = 0;
    virtual NTSTATUS MatchFormat(PWAVEFORMATEX format) = 0;
    virtual NTSTATUS RegisterCallback(PCALLBACK_FUNCTION function, PVOID context, PVOID* handle) = 0;
    virtual NTSTATUS UnregisterCallback(PVOID handle) = 0;
    virtual NTSTATUS SetPowerState(DEVICE_POWER_STATE state) = 0;
    virtual NTSTATUS ProcessAll(PVOID buffer, ULONG bytes) = 0;
    virtual NTSTATUS ProcessDspChain(PVOID buffer, ULONG bytes) = 0;
    virtual NTSTATUS ProcessDspChainRaw(PVOID buffer, ULONG frames, USHORT formatTag) = 0;
    virtual NTSTATUS ProcessSinksA(PVOID buffer, ULONG bytes) = 0;
    virtual NTSTATUS ProcessSinksAFloat(ULONG frames) = 0;
    virtual NTSTATUS ProcessSinksB(PVOID buffer, ULONG bytes) = 0;
    virtual NTSTATUS ProcessSinksBFloat(ULONG frames) = 0;
    virtual NTSTATUS Init(ULONG direction) = 0;
};
typedef IStreamEngine* PSTREAMENGINE;

// {5C7A3D82-1B4F-4F68-9D21-3E7F8A9B0C03}
DEFINE_GUID(IID_IHalAdapter, 0x5c7a3d82, 0x1b4f, 0x4f68, 0x9d, 0x21, 0x3e, 0x7f, 0x8a, 0x9b, 0x0c, 0x03);
struct IHalAdapter : public IUnknown {
    virtual NTSTATUS GetEngineInfo(ULONG engineIndex, EngineInfo* info) = 0;
    virtual NTSTATUS GetComponentId(PKSCOMPONENTID componentId) = 0;
    virtual ULONG GetEngineCount() = 0;
    virtual NTSTATUS GetEngine(ULONG index, PSTREAMENGINE* engine) = 0;
    virtual ULONG GetUnitCount() = 0;
    virtual NTSTATUS GetUnit(ULONG index, PAUDIOUNIT* unit) = 0;
    virtual PDEVICE_OBJECT GetDeviceObject() = 0;
    virtual NTSTATUS Init(PRESOURCELIST resources, PDEVICE_OBJECT fdo, PDEVICE_OBJECT lowerDevice,
                          PDEVICE_OBJECT pdo) = 0;
    virtual NTSTATUS Start() = 0;
    virtual NTSTATUS Stop() = 0;
    virtual NTSTATUS RegisterCallback(PCALLBACK_FUNCTION function, PVOID context, PVOID* handle) = 0;
    virtual NTSTATUS UnregisterCallback(PVOID handle) = 0;
    virtual NTSTATUS OnIrp(PIRP irp) = 0;
    virtual NTSTATUS ProbHW() = 0;
    virtual NTSTATUS FinishTopology() = 0;
    virtual NTSTATUS GetEndpointInfo(ULONG direction, ULONG endpointType, EngineInfo* info) = 0;
};
typedef IHalAdapter* PHALADAPTER;

// {3A9B4E93-2C5D-4A79-8E32-4F809BAC1D04}
DEFINE_GUID(IID_ISelectorInputListener, 0x3a9b4e93, 0x2c5d, 0x4a79, 0x8e, 0x32, 0x4f, 0x80, 0x9b, 0xac, 0x1d, 0x04);
struct ISelectorInputListener : public IUnknown {
    virtual NTSTATUS SelectorChanged(ULONG newSelection, ULONG oldSelection) = 0;
    virtual NTSTATUS SetSelectedInput(ULONG value) = 0;
    virtual NTSTATUS SetInputIndex(ULONG value) = 0;
};

// {6E0C5FA4-3D6E-4B8A-9F43-50918CBD2E05}
DEFINE_GUID(IID_ISelectorNode, 0x6e0c5fa4, 0x3d6e, 0x4b8a, 0x9f, 0x43, 0x50, 0x91, 0x8c, 0xbd, 0x2e, 0x05);
struct ISelectorNode : public IUnknown {
    virtual NTSTATUS GetSelected(PULONG input) = 0;
    virtual NTSTATUS SetSelected(ULONG input) = 0;
    virtual NTSTATUS GetInputCount(PULONG count) = 0;
    virtual NTSTATUS AddInput(ISelectorInputListener* listener) = 0;
};
