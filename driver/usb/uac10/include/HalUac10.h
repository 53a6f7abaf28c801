// CHalUAC10: the hardware-abstraction object of USB Audio Class 1.0 devices of no known chip
// family, and the base of the chip-family variants. It probes the device, builds its units and
// stream engines from the configuration descriptor, follows its status interrupts and renames
// the wave subdevices whose endpoint type changed.
#pragma once
#include "HalBase.h"
#include "ObjectList.h"
#include "UnitControlInterfaces.h"
#include "UsbDeviceIo.h"

class CUac10Unit;
class CUSBStreamBase;
class CStreamInterfaceBuilder;

constexpr ULONG kHalUac10Tag = PoolTag("UAC1");
constexpr UCHAR kNoStatusPipe = 0xFF;
// An engine name buffer, and the characters a name may take in it.
constexpr ULONG kEngineNameBufferBytes = 102;
constexpr SIZE_T kEngineNameChars = 49;

class CHalUAC10 : public IAudioHal, public CHalBase {
public:
    CHalUAC10(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId);
    ~CHalUAC10() override;

    DECLARE_STD_UNKNOWN();

    // IHalAdapter
    NTSTATUS GetEngineInfo(ULONG engineIndex, EngineInfo* info) override;
    NTSTATUS Init(PRESOURCELIST resources, PDEVICE_OBJECT fdo, PDEVICE_OBJECT lowerDevice, PDEVICE_OBJECT pdo) override;
    NTSTATUS Start() override;
    NTSTATUS Stop() override;
    NTSTATUS ProbHW() override;
    NTSTATUS GetEndpointInfo(ULONG direction, ULONG endpointType, EngineInfo* info) override;

    // IAdapterPowerManagement
    VOID PowerChangeState(POWER_STATE newState) override;

    // IAudioHal
    NTSTATUS RefreshEndpoints(ULONG unitId) override;
    NTSTATUS GetCallbackObject(PCALLBACK_OBJECT* callback) override;
    NTSTATUS BuildTopology(PUSB_INTERFACE_DESCRIPTOR controlInterface, ULONG length) override;
    NTSTATUS BuildStreams(PUSB_CONFIGURATION_DESCRIPTOR configuration,
                          PUSB_INTERFACE_DESCRIPTOR firstStreamingInterface, ULONG length) override;
    NTSTATUS CollectStreamUnits(PSTREAMENGINE stream, ULONG startNodeId) override;
    NTSTATUS InitCodecRegisters() override { return STATUS_SUCCESS; }

    // Builders of the probe: the AudioControl and the AudioStreaming interfaces of the device's
    // configuration. No such interface: nothing is built.
    NTSTATUS BuildTopologyFromConfiguration();
    NTSTATUS BuildStreamsFromConfiguration();

    // The unit object with this descriptor id (no reference), or null.
    CUac10Unit* FindUnitObject(ULONG id);
    ULONG GetUnitObjectCount() const { return m_UnitObjects ? static_cast<ULONG>(m_UnitObjects->GetCount()) : 0; }
    // Status interrupt of one AudioControl entity.
    NTSTATUS RefreshUnit(ULONG id);
    UCHAR ControlInterfaceNumber() const { return m_ControlInterface; }

protected:
    // The unit object for one AudioControl descriptor subtype; chip-family variants replace
    // single classes. Null with STATUS_UNSUCCESSFUL for a subtype the variant does not know.
    virtual NTSTATUS CreateUnitObject(const UCHAR* descriptor, CUac10Unit** unit);
    // The stream engine of one AudioStreaming interface.
    virtual NTSTATUS CreateStream(BOOLEAN capture, ULONG interfaceNumber, ULONG terminalNodeId,
                                  CUSBStreamBase** stream);
    // One AudioStreaming interface from its descriptor at `offset` of `area`; `consumed` ends up
    // behind the last descriptor that belonged to it.
    virtual NTSTATUS BuildStreamInterface(PUSB_CONFIGURATION_DESCRIPTOR configuration, const UCHAR* area, ULONG length,
                                          ULONG offset, PULONG consumed);
    // A stream whose path holds only its two terminals gets a DSP switch between them.
    virtual NTSTATUS AddStreamDspSwitch(CUSBStreamBase* stream);
    // Whether the engine of an interface whose walk failed is still published.
    virtual BOOLEAN KeepsEngineOfFailedWalk() const { return FALSE; }
    // A device rule applied to an AudioControl descriptor before its unit is made.
    virtual VOID AdjustControlDescriptor(PUCHAR descriptor);
    // After RefreshEndpoints renamed an engine: its wave subdevice is registered again.
    virtual NTSTATUS PublishRenamedEngine(PSTREAMENGINE engine, ULONG unitId);
    // RefreshEndpoints: the new name of engine `index` (of `engines`) into `name`; `scratch`
    // holds the other engines' names while they are compared. Both hold kEngineNameBufferBytes.
    virtual NTSTATUS NameRenamedEngine(ULONG index, ULONG engines, PSTREAMENGINE engine, PWCHAR name, PWCHAR scratch);
    // Pool tag of the unit-object list.
    virtual ULONG UnitListTag() const { return kHalUac10Tag; }
    // Pool tag of RefreshEndpoints' name buffers.
    virtual ULONG RenameBufferTag() const;
    // Whether two engine names of kEngineNameBufferBytes are equal.
    static BOOLEAN SameEngineName(PCWSTR a, PCWSTR b);
    // The AudioControl interface descriptor with this number and alternate setting 0, or null.
    static PUSB_INTERFACE_DESCRIPTOR FindControlInterface(PUSB_CONFIGURATION_DESCRIPTOR config, UCHAR number);
    // Families whose render endpoint is offered as 7.1 whatever the descriptor says.
    virtual BOOLEAN OffersEightChannelRender() const { return FALSE; }
    // bInterfaceProtocol of the audio interfaces this variant builds from.
    virtual UCHAR InterfaceProtocol() const { return 0; }

    // A unit object of class T with the next provisional id; *unit holds the creation reference.
    template <typename T>
    NTSTATUS NewUnit(ULONG tag, CUac10Unit** unit, T** object)
    {
        *object = new (NonPagedPoolNx, tag) T(nullptr, GetUnitObjectCount());
        if (!*object) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        (*object)->AddRef();
        *unit = *object;
        return STATUS_SUCCESS;
    }
    // The same, initialised from the descriptor; *unit holds the reference even when Init fails.
    template <typename T>
    NTSTATUS MakeUnit(const UCHAR* descriptor, ULONG tag, CUac10Unit** unit)
    {
        T* object = nullptr;
        NTSTATUS status = NewUnit(tag, unit, &object);
        return NT_SUCCESS(status) ? object->Init(descriptor, OuterUnknown(), this) : status;
    }

    // Builds from the first audio interface of this subclass (AudioControl: the topology,
    // AudioStreaming: the streams) of the device's configuration.
    NTSTATUS BuildFromConfiguration(UCHAR subclass);
    // Walks one AudioStreaming interface's descriptors and hands its AS_GENERAL and FORMAT_TYPE
    // descriptors to the builder.
    NTSTATUS WalkStreamInterface(const UCHAR* area, ULONG length, ULONG offset, PULONG consumed,
                                 CStreamInterfaceBuilder* builder);
    // After the walk: the builder's stream becomes an engine with its path, DSP switch and
    // buffers; an interface without one usable alternate setting yields no engine.
    NTSTATUS PublishStream(NTSTATUS walked, CStreamInterfaceBuilder* builder);
    // The terminal an AS_GENERAL descriptor links to, and its output node id.
    NTSTATUS FindStreamTerminal(ULONG terminalLink, CUac10Unit** terminal, PULONG nodeId);
    NTSTATUS LinkUnitObjects();
    NTSTATUS CheckUnitGraph();
    NTSTATUS ConnectStreamPath(CUSBStreamBase* stream, ULONG terminalNodeId);
    NTSTATUS WireEndpointTypeListeners();
    NTSTATUS ReadIdentification(IUsbDeviceIo* io, PWCHAR text, PULONG characters);
    NTSTATUS ReadVendorOther(IUsbDeviceIo* io, UCHAR request, USHORT value, PUCHAR byte);
    NTSTATUS ApplyIdentification(IUsbDeviceIo* io, const WCHAR* text, ULONG characters);
    VOID ReleaseUnitObjects();
    VOID StopStatusThread();
    VOID FreeInterfaceInfo();
    // Selects alternate setting 0 of the AudioControl interface and keeps its pipe information
    // in m_InterfaceInfo ("URB ").
    NTSTATUS SelectControlInterface(IUsbDeviceIo* io, PUSB_INTERFACE_DESCRIPTOR control);
    // Start's first step: selects the AudioControl interface when it has endpoints and no status
    // thread runs yet (`running`). *pipes: the pipes to search for the status endpoint; 0 with
    // *selected FALSE when nothing was selected.
    NTSTATUS OpenStatusInterface(BOOLEAN running, BOOLEAN* selected, PULONG pipes);
    // Starts the status thread at this priority over the selected status pipe; when it cannot
    // start, the pipe and the interface information are given up.
    NTSTATUS StartStatusThread(KPRIORITY priority);

    static VOID ThreadProc(PVOID context);
    // The status thread's body, until m_StopEvent.
    virtual VOID RunStatusThread();

private:
    class CInterfaceBuilder10;

protected:
    USHORT m_VendorId;
    USHORT m_ProductId;
    UCHAR m_ControlInterface;
    CObjectList* m_UnitObjects;                   // CUac10Unit, one reference each
    PUSBD_INTERFACE_INFORMATION m_InterfaceInfo;  // "URB "
    UCHAR m_StatusPipe;
    PKTHREAD m_Thread;
    KEVENT m_StopEvent;
    KEVENT m_ThreadEnded;
};

// The factory of the Class 1.0 variant.
NTSTATUS CreateHalUAC10(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, PUNKNOWN* variant);
// Installs the factories of the variants built here; the driver calls it from DriverEntry.
VOID RegisterUsbHalFactories();
