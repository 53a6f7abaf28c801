// PortCls: the port class driver that hosts audio miniports. Adapter services, the port and
// miniport interfaces, filter descriptors and automation tables (x64 layout).
//
// Interfaces list their operations in slot order after IUnknown's three; that order is part
// of their definition.
#pragma once
#include <wdm.h>

#include "drmk.h"
#include "ks.h"
#include "ksguids.h"
#include "ksmedia.h"

// Bytes at the start of an adapter device's extension that belong to PortCls.
#define PORT_CLASS_DEVICE_EXTENSION_SIZE (64 * sizeof(ULONG_PTR))

// Resources are never handed to miniports in this system: the list is always null.
struct IResourceList;
typedef IResourceList* PRESOURCELIST;

struct IPort;
struct IPortTopology;
struct IPortWaveRT;
struct IPortWaveRTStream;
struct IRegistryKey;
typedef IPort* PPORT;
typedef IPortTopology* PPORTTOPOLOGY;
typedef IPortWaveRT* PPORTWAVERT;
typedef IPortWaveRTStream* PPORTWAVERTSTREAM;
typedef IRegistryKey* PREGISTRYKEY;

// DMA description a WaveRT miniport reports (the system's layout; the model only reads it).
enum INTERFACE_TYPE {
    // Undefined is -1, so Internal starts the numbered kinds at 0.
    InterfaceTypeUndefined = -1,
    Internal,
    Isa,
    Eisa,
    MicroChannel,
    TurboChannel,
    PCIBus,
};
enum DMA_WIDTH { Width8Bits, Width16Bits, Width32Bits, Width64Bits, WidthNoWrap, MaximumDmaWidth };
enum DMA_SPEED { Compatible, TypeA, TypeB, TypeC, TypeF, MaximumDmaSpeed };

// Asserted at 64 bytes. After Version the eight BOOLEANs fill bytes 4 to 11, and the ten 4-byte
// fields run to byte 52. Then 4 bytes of padding put the 8-byte DeviceAddress at 56.
struct DEVICE_DESCRIPTION {
    ULONG Version;
    BOOLEAN Master;
    BOOLEAN ScatterGather;
    BOOLEAN DemandMode;
    BOOLEAN AutoInitialize;
    BOOLEAN Dma32BitAddresses;
    BOOLEAN IgnoreCount;
    BOOLEAN Reserved1;
    BOOLEAN Dma64BitAddresses;
    ULONG BusNumber;
    ULONG DmaChannel;
    INTERFACE_TYPE InterfaceType;
    DMA_WIDTH DmaWidth;
    DMA_SPEED DmaSpeed;
    ULONG MaximumLength;
    ULONG DmaPort;
    ULONG DmaAddressWidth;
    ULONG DmaControllerInstance;
    ULONG DmaRequestLine;
    PHYSICAL_ADDRESS DeviceAddress;
};
typedef DEVICE_DESCRIPTION* PDEVICE_DESCRIPTION;

// --- Automation tables --------------------------------------------------------------------

struct PCPROPERTY_REQUEST;
struct PCEVENT_REQUEST;
struct PCMETHOD_REQUEST;
typedef PCPROPERTY_REQUEST* PPCPROPERTY_REQUEST;
typedef PCEVENT_REQUEST* PPCEVENT_REQUEST;
typedef PCMETHOD_REQUEST* PPCMETHOD_REQUEST;

// Each handler receives its own request structure and returns a status; the three request kinds
// share no base type.
typedef NTSTATUS (*PCPFNPROPERTY_HANDLER)(PPCPROPERTY_REQUEST PropertyRequest);
typedef NTSTATUS (*PCPFNEVENT_HANDLER)(PPCEVENT_REQUEST EventRequest);
typedef NTSTATUS (*PCPFNMETHOD_HANDLER)(PPCMETHOD_REQUEST MethodRequest);

// 24 bytes: the set GUID pointer, two ULONGs, then the handler pointer. One handler can serve
// several items and tell them apart through its request's PropertyItem.
struct PCPROPERTY_ITEM {
    const GUID* Set;
    ULONG Id;
    ULONG Flags;  // PCPROPERTY_ITEM_FLAG_*: the verbs the handler answers
    PCPFNPROPERTY_HANDLER Handler;
};
typedef PCPROPERTY_ITEM* PPCPROPERTY_ITEM;

// Each flag equals the KSPROPERTY_TYPE_* bit of the same name, so an item's Flags and a request's
// Verb use one set of values.
#define PCPROPERTY_ITEM_FLAG_GET KSPROPERTY_TYPE_GET
#define PCPROPERTY_ITEM_FLAG_SET KSPROPERTY_TYPE_SET
#define PCPROPERTY_ITEM_FLAG_BASICSUPPORT KSPROPERTY_TYPE_BASICSUPPORT
#define PCPROPERTY_ITEM_FLAG_DEFAULTVALUES KSPROPERTY_TYPE_DEFAULTVALUES
#define PCPROPERTY_ITEM_FLAG_SERIALIZERAW KSPROPERTY_TYPE_SERIALIZERAW
#define PCPROPERTY_ITEM_FLAG_UNSERIALIZERAW KSPROPERTY_TYPE_UNSERIALIZERAW
#define PCPROPERTY_ITEM_FLAG_SERIALIZESIZE KSPROPERTY_TYPE_SERIALIZESIZE

struct PCEVENT_ITEM {
    const GUID* Set;
    ULONG Id;
    ULONG Flags;  // PCEVENT_ITEM_FLAG_*
    PCPFNEVENT_HANDLER Handler;
};
typedef PCEVENT_ITEM* PPCEVENT_ITEM;

// These alias KSEVENT_TYPE_* bits, while a PCEVENT_REQUEST's Verb uses PCEVENT_VERB_*. The two
// come from different definitions, so do not assume a flag equals a verb.
#define PCEVENT_ITEM_FLAG_ENABLE KSEVENT_TYPE_ENABLE
#define PCEVENT_ITEM_FLAG_ONESHOT KSEVENT_TYPE_ONESHOT
#define PCEVENT_ITEM_FLAG_BASICSUPPORT KSEVENT_TYPE_BASICSUPPORT

struct PCMETHOD_ITEM {
    const GUID* Set;
    ULONG Id;
    ULONG Flags;
    PCPFNMETHOD_HANDLER Handler;
};
typedef PCMETHOD_ITEM* PPCMETHOD_ITEM;

// Each list is given by element size, count and pointer. The size records the element type of the
// array supplied, so a table can point at structures that begin with the item and carry more.
// Three 16-byte triples plus Reserved and padding give the asserted 56 bytes.
struct PCAUTOMATION_TABLE {
    ULONG PropertyItemSize;
    ULONG PropertyCount;
    const PCPROPERTY_ITEM* Properties;
    ULONG EventItemSize;
    ULONG EventCount;
    const PCEVENT_ITEM* Events;
    ULONG MethodItemSize;
    ULONG MethodCount;
    const PCMETHOD_ITEM* Methods;
    ULONG Reserved;
};
typedef PCAUTOMATION_TABLE* PPCAUTOMATION_TABLE;

// RTL_NUMBER_OF counts array elements, so PropertyTable must be a real array, not a pointer.
// Events and methods are left empty with count 0 and null pointers.
#define DEFINE_PCAUTOMATION_TABLE_PROP(AutomationTable, PropertyTable)                   \
    const PCAUTOMATION_TABLE AutomationTable = {sizeof((PropertyTable)[0]),              \
                                                ULONG(RTL_NUMBER_OF(PropertyTable)),     \
                                                (const PCPROPERTY_ITEM*)(PropertyTable), \
                                                0,                                       \
                                                0,                                       \
                                                nullptr,                                 \
                                                0,                                       \
                                                0,                                       \
                                                nullptr,                                 \
                                                0}

// Same as the property-only form but also fills the event triple from EventTable; methods stay
// empty.
#define DEFINE_PCAUTOMATION_TABLE_PROP_EVENT(AutomationTable, PropertyTable, EventTable) \
    const PCAUTOMATION_TABLE AutomationTable = {sizeof((PropertyTable)[0]),              \
                                                ULONG(RTL_NUMBER_OF(PropertyTable)),     \
                                                (const PCPROPERTY_ITEM*)(PropertyTable), \
                                                sizeof((EventTable)[0]),                 \
                                                ULONG(RTL_NUMBER_OF(EventTable)),        \
                                                (const PCEVENT_ITEM*)(EventTable),       \
                                                0,                                       \
                                                0,                                       \
                                                nullptr,                                 \
                                                0}

// --- Requests handed to the handlers ------------------------------------------------------

// Node requests: Node is the node id, Instance the bytes after KSNODEPROPERTY (the first
// word is the channel of KSNODEPROPERTY_AUDIO_CHANNEL). Filter and pin requests: Node is
// ULONG(-1), Instance the bytes after KSPROPERTY (the first word is the pin id of KSP_PIN).
// A handler sets ValueSize to the bytes it wrote (or needs); that becomes the reply length.
struct PCPROPERTY_REQUEST {
    PUNKNOWN MajorTarget;  // the miniport
    PUNKNOWN MinorTarget;  // the miniport's stream for pin requests, else null
    ULONG Node;
    const PCPROPERTY_ITEM* PropertyItem;
    ULONG Verb;  // KSPROPERTY_TYPE_GET, _SET or _BASICSUPPORT
    // Instance holds only InstanceSize bytes, so read the leading channel or pin id only when
    // InstanceSize is at least 4.
    ULONG InstanceSize;
    PVOID Instance;
    ULONG ValueSize;
    PVOID Value;
    PIRP Irp;
};

// Values 1, 2 and 4 are separate bits; NONE is 0.
#define PCEVENT_VERB_NONE 0
#define PCEVENT_VERB_ADD 1
#define PCEVENT_VERB_REMOVE 2
#define PCEVENT_VERB_SUPPORT 4

// Carries no value buffer. EventEntry has the same type that IPortEvents::AddEventToEventList
// takes.
struct PCEVENT_REQUEST {
    PUNKNOWN MajorTarget;
    PUNKNOWN MinorTarget;
    ULONG Node;
    const PCEVENT_ITEM* EventItem;
    PKSEVENT_ENTRY EventEntry;
    ULONG Verb;  // PCEVENT_VERB_*
    PIRP Irp;
};

// Unlike the property and event requests, it has no Irp field.
struct PCMETHOD_REQUEST {
    PUNKNOWN MajorTarget;
    PUNKNOWN MinorTarget;
    ULONG Node;
    const PCMETHOD_ITEM* MethodItem;
    ULONG Verb;
};

// --- Filter descriptors -------------------------------------------------------------------

struct PCPIN_DESCRIPTOR {
    // Asserted at 112 bytes. The three ULONGs take 12, and 4 bytes of padding align the table
    // pointer at 16, so KsPinDescriptor starts at 24 and takes 88.
    ULONG MaxGlobalInstanceCount;
    ULONG MaxFilterInstanceCount;
    ULONG MinFilterInstanceCount;
    const PCAUTOMATION_TABLE* AutomationTable;
    KSPIN_DESCRIPTOR KsPinDescriptor;
};
typedef PCPIN_DESCRIPTOR* PPCPIN_DESCRIPTOR;

#define PCNODE_DESCRIPTOR_FLAG_NONE 0

// Flags, then 4 bytes of padding and three pointers, 32 bytes.
struct PCNODE_DESCRIPTOR {
    ULONG Flags;
    const PCAUTOMATION_TABLE* AutomationTable;
    const GUID* Type;
    const GUID* Name;
};
typedef PCNODE_DESCRIPTOR* PPCNODE_DESCRIPTOR;

// Connection entries use this in place of a node number to name a pin of the filter itself.
#define PCFILTER_NODE KSFILTER_NODE

// Four ULONGs, 16 bytes.
struct PCCONNECTION_DESCRIPTOR {
    ULONG FromNode;
    ULONG FromNodePin;
    ULONG ToNode;
    ULONG ToNodePin;
};
typedef PCCONNECTION_DESCRIPTOR* PPCCONNECTION_DESCRIPTOR;

// Asserted at 80 bytes. Version, ConnectionCount and CategoryCount are each followed by 4 bytes of
// padding before a pointer, while PinSize/PinCount and NodeSize/NodeCount share 8 bytes each.
struct PCFILTER_DESCRIPTOR {
    ULONG Version;
    const PCAUTOMATION_TABLE* AutomationTable;
    ULONG PinSize;  // bytes per pin descriptor; at least sizeof(PCPIN_DESCRIPTOR)
    ULONG PinCount;
    const PCPIN_DESCRIPTOR* Pins;
    ULONG NodeSize;
    ULONG NodeCount;
    const PCNODE_DESCRIPTOR* Nodes;
    ULONG ConnectionCount;
    const PCCONNECTION_DESCRIPTOR* Connections;
    ULONG CategoryCount;
    const GUID* Categories;
};
typedef PCFILTER_DESCRIPTOR* PPCFILTER_DESCRIPTOR;

// --- Ports --------------------------------------------------------------------------------

// Registry key kinds for PcNewRegistryKey / IPort::NewRegistryKey.
enum PORTCLS_REGISTRY_KEY_TYPE {
    // Values 0 to 4 in listing order; the RegistryKeyType parameters take them as ULONG.
    GeneralRegistryKey,
    DeviceRegistryKey,
    DriverRegistryKey,
    HwProfileRegistryKey,
    DeviceInterfaceRegistryKey,
};

// QueryKey is slot 3 and DeleteKey slot 10, eight operations in all.
struct IRegistryKey : public IUnknown {
    virtual NTSTATUS QueryKey(KEY_INFORMATION_CLASS KeyInformationClass, PVOID KeyInformation, ULONG Length,
                              PULONG ResultLength) = 0;
    virtual NTSTATUS EnumerateKey(ULONG Index, KEY_INFORMATION_CLASS KeyInformationClass, PVOID KeyInformation,
                                  ULONG Length, PULONG ResultLength) = 0;
    virtual NTSTATUS QueryValueKey(PUNICODE_STRING ValueName, KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass,
                                   PVOID KeyValueInformation, ULONG Length, PULONG ResultLength) = 0;
    virtual NTSTATUS EnumerateValueKey(ULONG Index, KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass,
                                       PVOID KeyValueInformation, ULONG Length, PULONG ResultLength) = 0;
    virtual NTSTATUS SetValueKey(PUNICODE_STRING ValueName, ULONG Type, PVOID Data, ULONG DataSize) = 0;
    virtual NTSTATUS QueryRegistryValues(PVOID QueryTable, PVOID Context) = 0;
    virtual NTSTATUS NewSubKey(IRegistryKey** SubKey, PUNKNOWN OuterUnknown, ACCESS_MASK DesiredAccess,
                               PUNICODE_STRING SubKeyName, ULONG CreateOptions, PULONG Disposition) = 0;
    virtual NTSTATUS DeleteKey() = 0;
};

// Init is slot 3, GetDeviceProperty slot 4 and NewRegistryKey slot 5.
struct IPort : public IUnknown {
    // Irp is null when a subdevice is installed at run time (not from start-device).
    virtual NTSTATUS Init(PDEVICE_OBJECT DeviceObject, PIRP Irp, PUNKNOWN UnknownMiniport, PUNKNOWN UnknownAdapter,
                          PRESOURCELIST ResourceList) = 0;
    virtual NTSTATUS GetDeviceProperty(DEVICE_REGISTRY_PROPERTY DeviceProperty, ULONG BufferLength,
                                       PVOID PropertyBuffer, PULONG ResultLength) = 0;
    virtual NTSTATUS NewRegistryKey(PREGISTRYKEY* OutRegistryKey, PUNKNOWN OuterUnknown, ULONG RegistryKeyType,
                                    ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes, ULONG CreateOptions,
                                    PULONG Disposition) = 0;
};

// Both add no operations, so their vtables are IPort's six slots and only the type differs.
struct IPortTopology : public IPort {};
struct IPortWaveRT : public IPort {};

// What a WaveRT stream uses to get its cyclic buffer.
struct IPortWaveRTStream : public IUnknown {
    // Slots 3 to 9. AllocatePagesForMdl takes only an upper physical bound, while the contiguous
    // form takes both bounds. The other five operations each take an MDL.
    virtual PMDL AllocatePagesForMdl(PHYSICAL_ADDRESS HighAddress, SIZE_T TotalBytes) = 0;
    virtual PMDL AllocateContiguousPagesForMdl(PHYSICAL_ADDRESS LowAddress, PHYSICAL_ADDRESS HighAddress,
                                               SIZE_T TotalBytes) = 0;
    virtual PVOID MapAllocatedPages(PMDL MemoryDescriptorList, MEMORY_CACHING_TYPE CacheType) = 0;
    virtual VOID UnmapAllocatedPages(PVOID BaseAddress, PMDL MemoryDescriptorList) = 0;
    virtual VOID FreePagesFromMdl(PMDL MemoryDescriptorList) = 0;
    virtual ULONG GetPhysicalPagesCount(PMDL MemoryDescriptorList) = 0;
    virtual PHYSICAL_ADDRESS GetPhysicalPageAddress(PMDL MemoryDescriptorList, ULONG Index) = 0;
};

struct IPortEvents : public IUnknown {
    // AddEventToEventList is slot 3 and GenerateEventList slot 4.
    virtual VOID AddEventToEventList(PKSEVENT_ENTRY EventEntry) = 0;
    // Signals every enabled event of that set (any set when Set is null) and id whose
    // pin or node matches, as the flags say.
    virtual VOID GenerateEventList(GUID* Set, ULONG EventId, BOOL PinEvent, ULONG PinId, BOOL NodeEvent,
                                   ULONG NodeId) = 0;
};
typedef IPortEvents* PPORTEVENTS;

struct IPortClsVersion : public IUnknown {
    virtual DWORD GetVersion() = 0;
};
typedef IPortClsVersion* PPORTCLSVERSION;

// Version numbers IPortClsVersion answers.
enum {
    // Values count up by one from 1 in listing order, so kVersionWinXP is 9.
    // kVersionWinServer2003_UAAQFE, the default that pcmodel::PortClsVersion returns, is 14. A
    // size comparison mixes release lines: kVersionWin2K_UAAQFE (12) is above
    // kVersionWinServer2003 (11).
    kVersionInvalid = -1,
    kVersionWin98 = 1,
    kVersionWin98SE,
    kVersionWin2K,
    kVersionWin98SE_QFE2,
    kVersionWin2K_SP2,
    kVersionWinME,
    kVersionWin98SE_QFE3,
    kVersionWinME_QFE1,
    kVersionWinXP,
    kVersionWinXPSP1,
    kVersionWinServer2003,
    kVersionWin2K_UAAQFE,
    kVersionWinXP_UAAQFE,
    kVersionWinServer2003_UAAQFE,
};

// Counterpart of PcRegisterSubdevice, taking its device object and subdevice unknown but no name.
struct IUnregisterSubdevice : public IUnknown {
    virtual NTSTATUS UnregisterSubdevice(PDEVICE_OBJECT DeviceObject, PUNKNOWN Unknown) = 0;
};
typedef IUnregisterSubdevice* PUNREGISTERSUBDEVICE;

// Counterparts of physical-connection registration. The External forms name one end by a string
// instead of an object.
struct IUnregisterPhysicalConnection : public IUnknown {
    virtual NTSTATUS UnregisterPhysicalConnection(PDEVICE_OBJECT DeviceObject, PUNKNOWN FromUnknown, ULONG FromPin,
                                                  PUNKNOWN ToUnknown, ULONG ToPin) = 0;
    virtual NTSTATUS UnregisterPhysicalConnectionToExternal(PDEVICE_OBJECT DeviceObject, PUNKNOWN FromUnknown,
                                                            ULONG FromPin, PUNICODE_STRING ToString, ULONG ToPin) = 0;
    virtual NTSTATUS UnregisterPhysicalConnectionFromExternal(PDEVICE_OBJECT DeviceObject, PUNICODE_STRING FromString,
                                                              ULONG FromPin, PUNKNOWN ToUnknown, ULONG ToPin) = 0;
};
typedef IUnregisterPhysicalConnection* PUNREGISTERPHYSICALCONNECTION;

// --- Miniports ----------------------------------------------------------------------------

struct IMiniport : public IUnknown {
    // GetDescription is slot 3 and DataRangeIntersection slot 4; the Init operations of the
    // miniports derived below are slot 5.
    virtual NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR* Description) = 0;
    // STATUS_NOT_IMPLEMENTED lets the port use its own intersection.
    virtual NTSTATUS DataRangeIntersection(ULONG PinId, PKSDATARANGE DataRange, PKSDATARANGE MatchingDataRange,
                                           ULONG OutputBufferLength, PVOID ResultantFormat,
                                           PULONG ResultantFormatLength) = 0;
};
typedef IMiniport* PMINIPORT;

struct IMiniportTopology : public IMiniport {
    virtual NTSTATUS Init(PUNKNOWN UnknownAdapter, PRESOURCELIST ResourceList, PPORTTOPOLOGY Port) = 0;
};
typedef IMiniportTopology* PMINIPORTTOPOLOGY;

// Eight operations in slots 3 to 10.
struct IMiniportWaveRTStream : public IUnknown {
    virtual NTSTATUS SetFormat(PKSDATAFORMAT DataFormat) = 0;
    virtual NTSTATUS SetState(KSSTATE State) = 0;
    virtual NTSTATUS GetPosition(PKSAUDIO_POSITION Position) = 0;
    // Out parameters are the MDL, the size actually allocated, the buffer's start offset within
    // its first page and the caching type. ActualSize need not equal RequestedSize.
    virtual NTSTATUS AllocateAudioBuffer(ULONG RequestedSize, PMDL* AudioBufferMdl, ULONG* ActualSize,
                                         ULONG* OffsetFromFirstPage, MEMORY_CACHING_TYPE* CacheType) = 0;
    virtual VOID FreeAudioBuffer(PMDL AudioBufferMdl, ULONG BufferSize) = 0;
    virtual VOID GetHWLatency(PKSRTAUDIO_HWLATENCY HwLatency) = 0;
    virtual NTSTATUS GetPositionRegister(PKSRTAUDIO_HWREGISTER Register) = 0;
    virtual NTSTATUS GetClockRegister(PKSRTAUDIO_HWREGISTER Register) = 0;
};
typedef IMiniportWaveRTStream* PMINIPORTWAVERTSTREAM;

// Its slots continue after the base stream's eight, so AllocateBufferWithNotification is slot 11
// and UnregisterNotificationEvent slot 14.
struct IMiniportWaveRTStreamNotification : public IMiniportWaveRTStream {
    virtual NTSTATUS AllocateBufferWithNotification(ULONG NotificationCount, ULONG RequestedSize, PMDL* AudioBufferMdl,
                                                    ULONG* ActualSize, ULONG* OffsetFromFirstPage,
                                                    MEMORY_CACHING_TYPE* CacheType) = 0;
    virtual VOID FreeBufferWithNotification(PMDL AudioBufferMdl, ULONG BufferSize) = 0;
    virtual NTSTATUS RegisterNotificationEvent(PKEVENT NotificationEvent) = 0;
    virtual NTSTATUS UnregisterNotificationEvent(PKEVENT NotificationEvent) = 0;
};
typedef IMiniportWaveRTStreamNotification* PMINIPORTWAVERTSTREAMNOTIFICATION;

// GetReadPacket's out parameters appear in the same order as the fields of
// KSRTAUDIO_GETREADPACKET_INFO.
struct IMiniportWaveRTInputStream : public IUnknown {
    virtual NTSTATUS GetReadPacket(ULONG* PacketNumber, DWORD* Flags, ULONG64* PerformanceCounterValue,
                                   BOOL* MoreData) = 0;
};
typedef IMiniportWaveRTInputStream* PMINIPORTWAVERTINPUTSTREAM;

// SetWritePacket takes the fields of KSRTAUDIO_SETWRITEPACKET_INFO in order. The
// presentation-position call fills a KSAUDIO_PRESENTATION_POSITION.
struct IMiniportWaveRTOutputStream : public IUnknown {
    virtual NTSTATUS SetWritePacket(ULONG PacketNumber, DWORD Flags, ULONG EosPacketLength) = 0;
    virtual NTSTATUS GetOutputStreamPresentationPosition(KSAUDIO_PRESENTATION_POSITION* PresentationPosition) = 0;
    virtual NTSTATUS GetPacketCount(ULONG* PacketCount) = 0;
};
typedef IMiniportWaveRTOutputStream* PMINIPORTWAVERTOUTPUTSTREAM;

// Init is slot 5, NewStream slot 6 and GetDeviceDescription slot 7. NewStream receives the port's
// IPortWaveRTStream, through which the stream's buffer pages can be allocated.
struct IMiniportWaveRT : public IMiniport {
    virtual NTSTATUS Init(PUNKNOWN UnknownAdapter, PRESOURCELIST ResourceList, PPORTWAVERT Port) = 0;
    virtual NTSTATUS NewStream(PMINIPORTWAVERTSTREAM* Stream, PPORTWAVERTSTREAM PortStream, ULONG Pin, BOOLEAN Capture,
                               PKSDATAFORMAT DataFormat) = 0;
    virtual NTSTATUS GetDeviceDescription(PDEVICE_DESCRIPTION DeviceDescription) = 0;
};
typedef IMiniportWaveRT* PMINIPORTWAVERT;

struct IMiniportAudioSignalProcessing : public IUnknown {
    // Two-call size query: a null array (or *count 0) asks for the count.
    virtual NTSTATUS GetModes(ULONG Pin, GUID* SignalProcessingMode, ULONG* NumSignalProcessingModes) = 0;
};
typedef IMiniportAudioSignalProcessing* PMINIPORTAUDIOSIGNALPROCESSING;

// --- Power --------------------------------------------------------------------------------

struct IPowerNotify : public IUnknown {
    virtual VOID PowerChangeNotify(POWER_STATE PowerState) = 0;
};
typedef IPowerNotify* PPOWERNOTIFY;

// Slots 3 to 5. PowerChangeState returns nothing, while the query form returns a status.
struct IAdapterPowerManagement : public IUnknown {
    virtual VOID PowerChangeState(POWER_STATE NewState) = 0;
    virtual NTSTATUS QueryPowerChangeState(POWER_STATE NewStateQuery) = 0;
    virtual NTSTATUS QueryDeviceCapabilities(PDEVICE_CAPABILITIES PowerDeviceCaps) = 0;
};
typedef IAdapterPowerManagement* PADAPTERPOWERMANAGEMENT;

// --- Adapter services ---------------------------------------------------------------------

typedef NTSTATUS (*PCPFNSTARTDEVICE)(PDEVICE_OBJECT DeviceObject, PIRP Irp, PRESOURCELIST ResourceList);

NTSTATUS PcInitializeAdapterDriver(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPathName,
                                   PDRIVER_ADD_DEVICE AddDevice);
// The first PORT_CLASS_DEVICE_EXTENSION_SIZE bytes of the adapter device's extension belong to
// PortCls (64 × 8 = 512 on x64), so adapter data goes after them.
NTSTATUS PcAddAdapterDevice(PDRIVER_OBJECT DriverObject, PDEVICE_OBJECT PhysicalDeviceObject,
                            PCPFNSTARTDEVICE StartDevice, ULONG MaxObjects, ULONG DeviceExtensionSize);
NTSTATUS PcDispatchIrp(PDEVICE_OBJECT DeviceObject, PIRP Irp);
NTSTATUS PcCompleteIrp(PDEVICE_OBJECT DeviceObject, PIRP Irp, NTSTATUS Status);
NTSTATUS PcNewPort(PPORT* OutPort, REFCLSID ClassId);
// Name becomes the reference string of the subdevice's interfaces; pcmodel::Subdevices lists one
// entry for each category of its filter descriptor.
NTSTATUS PcRegisterSubdevice(PDEVICE_OBJECT DeviceObject, PCWSTR Name, PUNKNOWN Unknown);
NTSTATUS PcRegisterPhysicalConnection(PDEVICE_OBJECT DeviceObject, PUNKNOWN FromUnknown, ULONG FromPin,
                                      PUNKNOWN ToUnknown, ULONG ToPin);
NTSTATUS PcRegisterAdapterPowerManagement(PUNKNOWN Unknown, PVOID pvContext1);
NTSTATUS PcUnregisterAdapterPowerManagement(PDEVICE_OBJECT DeviceObject);
NTSTATUS PcGetDeviceProperty(PVOID DeviceObject, DEVICE_REGISTRY_PROPERTY DeviceProperty, ULONG BufferLength,
                             PVOID PropertyBuffer, PULONG ResultLength);
// RegistryKeyType takes a PORTCLS_REGISTRY_KEY_TYPE value; the device object and subdevice are
// untyped pointers here.
NTSTATUS PcNewRegistryKey(PREGISTRYKEY* OutRegistryKey, PUNKNOWN OuterUnknown, ULONG RegistryKeyType,
                          ACCESS_MASK DesiredAccess, PVOID DeviceObject, PVOID SubDevice,
                          POBJECT_ATTRIBUTES ObjectAttributes, ULONG CreateOptions, PULONG Disposition);
// pcmodel::ForwardedContents lists the calls so far, each with its content id, device object and
// file object.
NTSTATUS PcForwardContentToDeviceObject(ULONG ContentId, PVOID Reserved, PCDRMFORWARD DrmForward);

// These descriptors and tables are read as raw memory, so a size change fails the build instead of
// shifting fields.
static_assert(sizeof(DEVICE_DESCRIPTION) == 64, "x64 layout");
static_assert(sizeof(PCPIN_DESCRIPTOR) == 112, "x64 layout");
static_assert(sizeof(PCNODE_DESCRIPTOR) == 32, "x64 layout");
static_assert(sizeof(PCCONNECTION_DESCRIPTOR) == 16, "x64 layout");
static_assert(sizeof(PCPROPERTY_ITEM) == 24, "x64 layout");
static_assert(sizeof(PCEVENT_ITEM) == 24, "x64 layout");
static_assert(sizeof(PCFILTER_DESCRIPTOR) == 80, "x64 layout");
static_assert(sizeof(PCAUTOMATION_TABLE) == 56, "x64 layout");
