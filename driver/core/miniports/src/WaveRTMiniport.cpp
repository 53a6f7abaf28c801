/*
 * Implements the WaveRT miniport for one engine of the adapter, chosen by the index given at
 * creation. Init takes a reference on the port, gets the adapter's IHalAdapter and that adapter's
 * engine, and builds three things: audio data ranges from the engine's format list, a filter
 * descriptor with two pins and one node, and a name made of the engine name followed by "Wave".
 * The port then reads the descriptor, intersects client ranges with these ranges, and calls
 * NewStream. NewStream checks the format against the engine and creates a CWaveRTMiniportStream.
 * Each stream reports its opening and closing, and the destructor waits until the count of open
 * streams is zero before freeing anything.
 */
#include "WaveRTMiniport.h"

#include <ntstrsafe.h>
#include <string.h>

#include "DeviceExtension.h"
#include "DeviceInterfaces.h"
#include "MiniportCreators.h"
#include "MiniportGuids.h"
#include "WaveRTStream.h"

namespace {

// Capacity of m_Name in wide characters. Init formats into only the first 98 bytes of it, which is
// 49 characters counting the terminator.
constexpr ULONG kNameChars = 51;
// Buffer handed to the engine's GetName. Init then forces its last element to zero, so the name
// used is terminated even if the engine wrote the whole buffer.
constexpr ULONG kEngineNameChars = 51;
// Every successful intersection writes exactly this many bytes. A size query made with
// outputLength 0 is also answered with this value.
constexpr ULONG kIntersectionSize = sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE);  // 104

// The attribute list that follows every streaming data range: the signal-processing mode.
struct ModeAttributeList {
    // Size covers the whole list, header and attribute together. Count is one.
    KSMULTIPLE_ITEM Header;
    KSATTRIBUTE Attribute;
};
// BuildDataRanges puts a pointer to this list after every range. Each range carries
// KSDATARANGE_ATTRIBUTES, which tells KS that the next DataRanges entry is an attribute list and
// not another range.
const ModeAttributeList kModeAttributes = {
    {sizeof(ModeAttributeList), 1},
    {sizeof(KSATTRIBUTE), 0, KSATTRIBUTEID_AUDIOSIGNALPROCESSING_MODE},
};

// Answers a get request on the filter's private property with the engine's EngineInfo. Every
// rejection returns STATUS_INVALID_DEVICE_REQUEST: wrong target, wrong set or id, missing value,
// or a buffer shorter than EngineInfo. So a size query with no value buffer gets this error too,
// not a size. On an engine failure, ValueSize is left as the caller set it.
NTSTATUS PropertyHandlerEngineInfo(PPCPROPERTY_REQUEST request)
{
    CWaveRTMiniport* miniport = CWaveRTMiniport::FromTarget(request->MajorTarget);
    if (!miniport || !IsEqualGUID(*request->PropertyItem->Set, KSPROPSETID_QyxPrivate) ||
        request->PropertyItem->Id != kQyxPropertyEngineInfo || !request->Value ||
        request->ValueSize < sizeof(EngineInfo)) {
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    EngineInfo info = {};
    NTSTATUS status = miniport->Adapter()->GetEngineInfo(miniport->EngineIndex(), &info);
    if (NT_SUCCESS(status)) {
        memcpy(request->Value, &info, sizeof(info));
        request->ValueSize = sizeof(info);
    }
    return status;
}

// The filter's only automation property, and it supports get only. BuildDescriptor installs this
// table on the filter.
const PCPROPERTY_ITEM kFilterProperties[] = {
    {&KSPROPSETID_QyxPrivate, kQyxPropertyEngineInfo, PCPROPERTY_ITEM_FLAG_GET, PropertyHandlerEngineInfo},
};
DEFINE_PCAUTOMATION_TABLE_PROP(kFilterAutomation, kFilterProperties);

// Allocates zero-filled paged pool. A count of 0 still allocates one element, so an engine with no
// formats produces a valid, empty array and not a failed zero-size request. The multiplication is
// done in SIZE_T, not ULONG.
template <typename T>
T* AllocateArray(ULONG count)
{
    return static_cast<T*>(AllocateZeroedPool(PagedPool, SIZE_T{count ? count : 1} * sizeof(T), kWaveRTTag));
}

ULONG Min(ULONG a, ULONG b) { return a < b ? a : b; }

// The device's miniport mutex in the device extension.
PKMUTEX MiniportMutexOf(DeviceExtension* extension) { return extension ? &extension->MiniportMutex : nullptr; }

// The attribute list after a format with KSDATAFORMAT_ATTRIBUTES: only signal-processing-mode
// attributes of exactly 40 bytes. Its bounds were checked by the port when the pin was created.
NTSTATUS ValidateModeAttributes(const KSDATAFORMAT* format)
{
    // Without the attributes flag no list follows the format, so every format passes.
    if (!(format->Flags & KSDATAFORMAT_ATTRIBUTES)) {
        return STATUS_SUCCESS;
    }
    // The list starts at FormatSize rounded up to a multiple of 8. For example, FormatSize 104
    // stays at 104, and 82 becomes 88.
    const UCHAR* list = reinterpret_cast<const UCHAR*>(format) + ((ULONG64{format->FormatSize} + 7) & ~ULONG64{7});
    KSMULTIPLE_ITEM header;
    // Copying out the header and each attribute avoids unaligned reads from the caller's buffer.
    memcpy(&header, list, sizeof(header));
    if (header.Size < sizeof(KSMULTIPLE_ITEM)) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG offset = sizeof(KSMULTIPLE_ITEM);
    // Each of the Count attributes must fit in the space left in Size before it is read. An
    // unknown attribute gives STATUS_NOT_SUPPORTED, while a wrong size gives
    // STATUS_INVALID_PARAMETER. Each attribute advances the offset by the full mode-attribute
    // size.
    for (ULONG i = 0; i < header.Count; ++i) {
        if (header.Size - offset < sizeof(KSATTRIBUTE)) {
            return STATUS_INVALID_PARAMETER;
        }
        KSATTRIBUTE attribute;
        memcpy(&attribute, list + offset, sizeof(attribute));
        if (attribute.Size < sizeof(KSATTRIBUTE) ||
            !IsEqualGUID(attribute.Attribute, KSATTRIBUTEID_AUDIOSIGNALPROCESSING_MODE)) {
            return STATUS_NOT_SUPPORTED;
        }
        if (attribute.Size != sizeof(KSATTRIBUTE_AUDIOSIGNALPROCESSING_MODE) ||
            header.Size - offset < sizeof(KSATTRIBUTE_AUDIOSIGNALPROCESSING_MODE)) {
            return STATUS_INVALID_PARAMETER;
        }
        offset += sizeof(KSATTRIBUTE_AUDIOSIGNALPROCESSING_MODE);
    }
    return STATUS_SUCCESS;
}
ULONG Max(ULONG a, ULONG b) { return a > b ? a : b; }

}  // namespace

// Finds the WAVEFORMATEX inside a KS audio format by the format's exact size. It copies that
// header plus cbSize extra bytes into a zeroed EngineFormat, capped at the EngineFormat size.
// Bytes the caller did not supply stay zero; for example, a plain format with cbSize 0 leaves
// SubFormat zero. Any other size, or a major format other than audio, is rejected.
NTSTATUS ExtractWaveFormat(const KSDATAFORMAT* format, EngineFormat* wave)
{
    // Sizes up to 81 are refused at once. After that, the switch admits only three exact sizes.
    if (!format || format->FormatSize <= 81 || !IsEqualGUID(format->MajorFormat, KSDATAFORMAT_TYPE_AUDIO)) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG offset;
    switch (format->FormatSize) {
        // Both the plain and the extensible layout put the wave header directly after
        // KSDATAFORMAT.
        case sizeof(KSDATAFORMAT_WAVEFORMATEX):
        case sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE):
            offset = sizeof(KSDATAFORMAT);
            break;
        // In a DirectSound format the wave header comes after the two ULONG fields of the buffer
        // description.
        case sizeof(KSDATAFORMAT_DSOUND):
            offset = sizeof(KSDATAFORMAT) + 8;
            break;
        default:
            return STATUS_INVALID_PARAMETER;
    }
    // The caller's cbSize decides how much follows the 18-byte header: it must stay inside the
    // format, and an extensible format has at most its 22 bytes.
    WAVEFORMATEX header;
    memcpy(&header, reinterpret_cast<const UCHAR*>(format) + offset, sizeof(header));
    ULONG extra = header.cbSize;
    if (header.wFormatTag == WAVE_FORMAT_EXTENSIBLE && extra > sizeof(EngineFormat) - sizeof(WAVEFORMATEX)) {
        return STATUS_INVALID_PARAMETER;
    }
    // For example, an extensible format of 104 bytes with cbSize 22 passes, because 64 + 18 + 22 =
    // 104. With cbSize 23 it would fail.
    if (ULONG64{offset} + sizeof(WAVEFORMATEX) + extra > format->FormatSize) {
        return STATUS_INVALID_PARAMETER;
    }
    // cbSize can be larger than EngineFormat holds for a non-extensible format. In that case only
    // the leading sizeof(EngineFormat) bytes are copied.
    ULONG copy = Min(sizeof(WAVEFORMATEX) + extra, sizeof(EngineFormat));
    RtlZeroMemory(wave, sizeof(*wave));
    memcpy(wave, reinterpret_cast<const UCHAR*>(format) + offset, copy);
    return STATUS_SUCCESS;
}

// Allocates the miniport from the requested pool and aggregates it under outerUnknown. It returns
// the non-delegating IUnknown with one reference, which belongs to the caller.
NTSTATUS CreateMiniportWaveRT(PUNKNOWN* unknown, REFCLSID, PUNKNOWN outerUnknown, POOL_TYPE poolType, ULONG engineIndex)
{
    PAGED_CODE();
    if (!unknown) {
        return STATUS_INVALID_PARAMETER;
    }
    auto* miniport = new (poolType, kWaveRTTag) CWaveRTMiniport(outerUnknown, engineIndex);
    if (!miniport) {
        *unknown = nullptr;
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    *unknown = miniport->NonDelegatingUnknown();
    (*unknown)->AddRef();
    return STATUS_SUCCESS;
}

CWaveRTMiniport::CWaveRTMiniport(PUNKNOWN outerUnknown, ULONG engineIndex)
    : CMiniportBase(outerUnknown), m_EngineIndex(engineIndex)
{
    // A notification event that starts signalled, because no stream exists yet. The destructor's
    // wait on it returns at once unless a stream cleared it.
    KeInitializeEvent(&m_NoStreamEvent, NotificationEvent, TRUE);
}

CWaveRTMiniport::~CWaveRTMiniport()
{
    // Teardown is serialised with the device's other miniport work by the device's mutex.
    PKMUTEX mutex = m_Adapter ? MiniportMutexOf(GetDeviceExtension(m_Adapter->GetDeviceObject())) : nullptr;
    if (mutex) {
        KeWaitForSingleObject(mutex, Executive, KernelMode, FALSE, nullptr);
    }
    // Streams hold the miniport, so none can be left; the wait only guards the rule.
    KeWaitForSingleObject(&m_NoStreamEvent, Executive, KernelMode, FALSE, nullptr);
    // The event wait comes before freeing, because streams use the descriptor, the engine and the
    // buffers that FreeAll releases.
    FreeAll();
    if (mutex) {
        KeReleaseMutex(mutex, FALSE);
    }
}

// Shared by a failed Init and the destructor. Each member is cleared as it is released, so a
// second call does nothing. The port is released first, then the allocations, then the engine and
// the adapter. The range counts are zeroed so they never describe freed arrays.
VOID CWaveRTMiniport::FreeAll()
{
    ReleaseAndClear(m_Port);
    FreeAndClear(m_Descriptor, m_Pins, m_Node, m_Connections, m_Name, m_DataRanges, m_DataRangeList);
    m_DataRangeCount = m_DataRangeListCount = 0;
    ReleaseAndClear(m_Engine, m_Adapter);
}

// Three interface IDs resolve to the IMiniportWaveRT view. Signal-processing mode queries get
// their own view. Any other interface ID goes to QuerySharedInterface.
NTSTATUS CWaveRTMiniport::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (!object) {
        return STATUS_INVALID_PARAMETER;
    }
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IMiniport) || IsEqualGUID(iid, IID_IMiniportWaveRT)) {
        return ReturnInterface(static_cast<IMiniportWaveRT*>(this), object);
    }
    if (IsEqualGUID(iid, IID_IMiniportAudioSignalProcessing)) {
        return ReturnInterface(static_cast<IMiniportAudioSignalProcessing*>(this), object);
    }
    return QuerySharedInterface(iid, object);
}

CWaveRTMiniport* CWaveRTMiniport::FromTarget(PUNKNOWN majorTarget)
{
    // Treats the property request's major target as this object's IMiniportWaveRT pointer and
    // converts it back to the class. A null target stays null.
    return majorTarget ? static_cast<CWaveRTMiniport*>(static_cast<IMiniportWaveRT*>(majorTarget)) : nullptr;
}

NTSTATUS CWaveRTMiniport::GetDescription(PPCFILTER_DESCRIPTOR* description) { return DescribeFilter(description); }

NTSTATUS CWaveRTMiniport::GetDeviceDescription(PDEVICE_DESCRIPTION description)
{
    PAGED_CODE();
    if (!description) {
        return STATUS_INVALID_PARAMETER;
    }
    // Describes bus-master scatter/gather DMA on PCI with 32-bit addresses and a maximum length of
    // 0xFFFFFE. Every other field stays zero.
    RtlZeroMemory(description, sizeof(*description));
    description->Master = TRUE;
    description->ScatterGather = TRUE;
    description->Dma32BitAddresses = TRUE;
    description->InterfaceType = PCIBus;
    description->MaximumLength = 0xFFFFFE;
    return STATUS_SUCCESS;
}

// Only pin 0, the streaming pin, has modes, and it reports exactly one: RAW. A call with a null
// array learns the count (1) and succeeds. A non-null array with *count 0 gets
// STATUS_BUFFER_TOO_SMALL, with *count set to 1.
NTSTATUS CWaveRTMiniport::GetModes(ULONG pin, GUID* modes, ULONG* count)
{
    if (!count) {
        return STATUS_INVALID_PARAMETER;
    }
    if (pin != 0) {
        return STATUS_NOT_SUPPORTED;
    }
    if (modes && *count >= 1) {
        modes[0] = AUDIO_SIGNALPROCESSINGMODE_RAW;
        *count = 1;
        return STATUS_SUCCESS;
    }
    BOOLEAN tooSmall = modes && *count == 0;
    *count = 1;
    return tooSmall ? STATUS_BUFFER_TOO_SMALL : STATUS_SUCCESS;
}

// Looks for the host terminal among the engine's path units. That is the output-terminal kind for
// capture and the input-terminal kind for render. Each such unit reports its ITerminalNode type,
// and the id of the last one with type 0 is written. If no unit matches, *terminalId is left
// untouched and the call still succeeds.
NTSTATUS CWaveRTMiniport::GetTerminalPin(PULONG terminalId)
{
    if (!terminalId) {
        return STATUS_INVALID_PARAMETER;
    }
    if (!m_Engine) {
        return STATUS_SUCCESS;  // before Init there are no path units, so nothing to write
    }
    const ULONG hostKind = m_Engine->IsCapture() ? UnitKindOutputTerminal : UnitKindInputTerminal;
    ULONG count = m_Engine->GetPathUnitCount();
    for (ULONG i = 0; i < count; ++i) {
        PAUDIOUNIT unit = nullptr;
        if (!NT_SUCCESS(m_Engine->GetPathUnit(i, &unit)) || !unit || unit->GetKind() != hostKind) {
            continue;
        }
        PVOID object = nullptr;
        if (!NT_SUCCESS(unit->QueryInterface(IID_ITerminalNode, &object))) {
            continue;
        }
        auto* terminal = static_cast<ITerminalNode*>(object);
        // MAXULONG as the starting value means a GetType that writes nothing can never count as
        // type 0.
        ULONG type = MAXULONG;
        terminal->GetType(&type);
        terminal->Release();
        if (type == 0) {
            *terminalId = unit->GetId();
        }
    }
    return STATUS_SUCCESS;
}

VOID CWaveRTMiniport::StreamOpened()
{
    // Only the first stream clears the event, which makes the destructor wait. m_StreamOpen is the
    // flag NewStream checks to allow one stream at a time.
    if (InterlockedIncrement(&m_StreamCount) == 1) {
        KeClearEvent(&m_NoStreamEvent);
    }
    InterlockedExchange(&m_StreamOpen, 1);
}

VOID CWaveRTMiniport::StreamClosed()
{
    // The flag is cleared before the count drops, and only the last stream to close signals the
    // event again.
    InterlockedExchange(&m_StreamOpen, 0);
    if (InterlockedDecrement(&m_StreamCount) == 0) {
        KeSetEvent(&m_NoStreamEvent, IO_NO_INCREMENT, FALSE);
    }
}

NTSTATUS CWaveRTMiniport::Init(PUNKNOWN unknownAdapter, PRESOURCELIST, PPORTWAVERT port)
{
    PAGED_CODE();
    if (!port) {
        return STATUS_INVALID_PARAMETER;
    }
    // The port reference is taken first, so FreeAll's release balances it on every failure path
    // below.
    port->AddRef();
    m_Port = port;
    m_PowerState = 1;
    PVOID object = nullptr;
    // A successful QueryInterface leaves a referenced adapter in m_Adapter. The engine from
    // GetEngine gets its own AddRef here. On failure m_Engine is cleared so FreeAll releases
    // nothing that was never referenced.
    NTSTATUS status =
        unknownAdapter ? unknownAdapter->QueryInterface(IID_IHalAdapter, &object) : STATUS_INVALID_PARAMETER;
    if (NT_SUCCESS(status)) {
        m_Adapter = static_cast<PHALADAPTER>(object);
        status = m_Adapter->GetEngine(m_EngineIndex, &m_Engine);
        if (NT_SUCCESS(status) && !m_Engine) {
            status = STATUS_UNSUCCESSFUL;
        }
        if (NT_SUCCESS(status)) {
            m_Engine->AddRef();
        } else {
            m_Engine = nullptr;
        }
    }
    if (NT_SUCCESS(status)) {
        // Data ranges must come before the descriptor, because the streaming pin points at
        // m_DataRangeList and uses its count.
        status = BuildDataRanges();
    }
    if (NT_SUCCESS(status)) {
        status = BuildDescriptor();
    }
    if (NT_SUCCESS(status)) {
        WCHAR engineName[kEngineNameChars] = {};
        m_Name = AllocateArray<WCHAR>(kNameChars);
        status = m_Name ? m_Engine->GetName(engineName) : STATUS_INSUFFICIENT_RESOURCES;
        if (NT_SUCCESS(status)) {
            engineName[kEngineNameChars - 1] = 0;
            // The 98-byte limit leaves room for 48 characters plus the terminator.
            status = RtlStringCbPrintfW(m_Name, 98, u"%s%s", engineName, u"Wave");
        }
    }
    // Any failure frees everything built so far, so a later Init starts from empty members.
    if (!NT_SUCCESS(status)) {
        FreeAll();
    }
    return status;
}

// Builds one KSDATARANGE_AUDIO for each distinct SubFormat. Each range is widened to cover every
// engine format with that SubFormat, while DSD formats and formats whose GetFormat fails are
// skipped. For example, PCM 2 channels/16 bits/48000 Hz and PCM 8 channels/24 bits/44100 Hz merge
// into one range: 8 channels, 16–24 bits, 44100–48000 Hz.
NTSTATUS CWaveRTMiniport::BuildDataRanges()
{
    PAGED_CODE();
    ULONG formats = m_Engine->GetFormatCount();
    // Sized for the worst case, where every format has its own SubFormat. m_DataRangeCount then
    // counts only the ranges actually used.
    m_DataRanges = AllocateArray<KSDATARANGE_AUDIO>(formats);
    if (!m_DataRanges) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    for (ULONG i = 0; i < formats; ++i) {
        EngineFormat format = {};
        if (!NT_SUCCESS(m_Engine->GetFormat(i, &format))) {
            continue;
        }
        GUID subFormat = format.SubFormat;
        if (IsEqualGUID(subFormat, KSDATAFORMAT_SUBTYPE_DSD)) {
            continue;
        }
        ULONG bits = format.Samples.wValidBitsPerSample;
        KSDATARANGE_AUDIO* range = nullptr;
        // At most one range can match, because a new range is created only when none does.
        for (ULONG r = 0; r < m_DataRangeCount; ++r) {
            if (IsEqualGUID(m_DataRanges[r].DataRange.SubFormat, subFormat)) {
                range = &m_DataRanges[r];
            }
        }
        if (range) {
            range->MaximumChannels = Max(range->MaximumChannels, format.Format.nChannels);
            range->MinimumBitsPerSample = Min(range->MinimumBitsPerSample, bits);
            range->MaximumBitsPerSample = Max(range->MaximumBitsPerSample, bits);
            range->MinimumSampleFrequency = Min(range->MinimumSampleFrequency, format.Format.nSamplesPerSec);
            range->MaximumSampleFrequency = Max(range->MaximumSampleFrequency, format.Format.nSamplesPerSec);
            continue;
        }
        range = &m_DataRanges[m_DataRangeCount++];
        range->DataRange.FormatSize = sizeof(KSDATARANGE_AUDIO);
        range->DataRange.Flags = KSDATARANGE_ATTRIBUTES;
        range->DataRange.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
        range->DataRange.SubFormat = subFormat;
        range->DataRange.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
        range->MaximumChannels = format.Format.nChannels;
        range->MinimumBitsPerSample = range->MaximumBitsPerSample = bits;
        range->MinimumSampleFrequency = range->MaximumSampleFrequency = format.Format.nSamplesPerSec;
    }
    // Each range is followed by the shared mode-attribute list, so the pin's list has two entries
    // per range.
    m_DataRangeListCount = 2 * m_DataRangeCount;
    m_DataRangeList = AllocateArray<PKSDATARANGE>(m_DataRangeListCount);
    if (!m_DataRangeList) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    for (ULONG r = 0; r < m_DataRangeCount; ++r) {
        m_DataRangeList[2 * r] = &m_DataRanges[r].DataRange;
        m_DataRangeList[2 * r + 1] = reinterpret_cast<PKSDATARANGE>(const_cast<ModeAttributeList*>(&kModeAttributes));
    }
    return STATUS_SUCCESS;
}

// Pin 0 is the streaming sink: it carries the data ranges and allows one instance per filter and
// globally. Pin 1 is the bridge pin, with the opposite data flow. The single node is an ADC for
// capture, an S/PDIF interface for an S/PDIF render endpoint, and otherwise a DAC. The connections
// chain the input pin to node input 1 and node output 0 to the output pin. Anything allocated
// before a failure is freed by FreeAll through Init.
NTSTATUS CWaveRTMiniport::BuildDescriptor()
{
    PAGED_CODE();
    m_Descriptor = AllocateArray<PCFILTER_DESCRIPTOR>(1);
    m_Pins = AllocateArray<PCPIN_DESCRIPTOR>(2);
    m_Node = AllocateArray<PCNODE_DESCRIPTOR>(1);
    m_Connections = AllocateArray<PCCONNECTION_DESCRIPTOR>(2);
    if (!m_Descriptor || !m_Pins || !m_Node || !m_Connections) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    const bool capture = m_Engine->IsCapture() != 0;
    PCPIN_DESCRIPTOR& streaming = m_Pins[0];
    streaming.MaxGlobalInstanceCount = 1;
    streaming.MaxFilterInstanceCount = 1;
    streaming.KsPinDescriptor.DataRangesCount = m_DataRangeListCount;
    streaming.KsPinDescriptor.DataRanges = m_DataRangeList;
    streaming.KsPinDescriptor.DataFlow = capture ? KSPIN_DATAFLOW_OUT : KSPIN_DATAFLOW_IN;
    streaming.KsPinDescriptor.Communication = KSPIN_COMMUNICATION_SINK;
    streaming.KsPinDescriptor.Category = &KSCATEGORY_AUDIO;
    PCPIN_DESCRIPTOR& bridge = m_Pins[1];
    bridge.KsPinDescriptor.DataRangesCount = 1;
    bridge.KsPinDescriptor.DataRanges = m_BridgeRanges;
    bridge.KsPinDescriptor.DataFlow = capture ? KSPIN_DATAFLOW_IN : KSPIN_DATAFLOW_OUT;
    bridge.KsPinDescriptor.Communication = KSPIN_COMMUNICATION_NONE;
    bridge.KsPinDescriptor.Category = &KSCATEGORY_AUDIO;

    m_Node->Type = capture
                       ? &KSNODETYPE_ADC
                       : (m_Engine->GetEndpointType() == EndpointSpdif ? &KSNODETYPE_SPDIF_INTERFACE : &KSNODETYPE_DAC);
    if (capture) {
        // Capture: filter pin 1 feeds node pin 1, and node pin 0 feeds filter pin 0.
        m_Connections[0] = {PCFILTER_NODE, 1, 0, 1};
        m_Connections[1] = {0, 0, PCFILTER_NODE, 0};
    } else {
        // Render: filter pin 0 feeds node pin 1, and node pin 0 feeds filter pin 1.
        m_Connections[0] = {PCFILTER_NODE, 0, 0, 1};
        m_Connections[1] = {0, 0, PCFILTER_NODE, 1};
    }
    // The category arrays are static so the descriptor can keep pointing at them. CategoryCount 4
    // matches both arrays.
    static const GUID kRenderCategories[] = {KSCATEGORY_AUDIO, KSCATEGORY_RENDER, KSCATEGORY_REALTIME,
                                             GUID_DEVINTERFACE_QYX_ENUM};
    static const GUID kCaptureCategories[] = {KSCATEGORY_AUDIO, KSCATEGORY_CAPTURE, KSCATEGORY_REALTIME,
                                              GUID_DEVINTERFACE_QYX_ENUM};
    m_Descriptor->AutomationTable = &kFilterAutomation;
    m_Descriptor->PinSize = sizeof(PCPIN_DESCRIPTOR);
    m_Descriptor->PinCount = 2;
    m_Descriptor->Pins = m_Pins;
    m_Descriptor->NodeSize = sizeof(PCNODE_DESCRIPTOR);
    m_Descriptor->NodeCount = 1;
    m_Descriptor->Nodes = m_Node;
    m_Descriptor->ConnectionCount = 2;
    m_Descriptor->Connections = m_Connections;
    m_Descriptor->CategoryCount = 4;
    m_Descriptor->Categories = capture ? kCaptureCategories : kRenderCategories;
    return STATUS_SUCCESS;
}

// Replaces the computed wave format with the first engine format whose channels, rate, valid bits
// and SubFormat all match. Block alignment and every other field then come from the engine.
// Returns STATUS_NO_MATCH when no engine format matches.
NTSTATUS CWaveRTMiniport::CompleteFromEngine(WAVEFORMATEXTENSIBLE* wave, const GUID& subFormat)
{
    ULONG count = m_Engine->GetFormatCount();
    for (ULONG i = 0; i < count; ++i) {
        EngineFormat format = {};
        if (NT_SUCCESS(m_Engine->GetFormat(i, &format)) && format.Format.nChannels == wave->Format.nChannels &&
            format.Format.nSamplesPerSec == wave->Format.nSamplesPerSec &&
            format.Samples.wValidBitsPerSample == wave->Samples.wValidBitsPerSample &&
            IsEqualGUID(format.SubFormat, subFormat)) {
            *wave = format;
            return STATUS_SUCCESS;
        }
    }
    return STATUS_NO_MATCH;
}

// The checks run in order. First the major format must be audio. Next the client's SubFormat must
// be one the engine offers, and DirectSound specifiers are refused. Only then is a size query
// answered. Finally my range must be a full audio range.
NTSTATUS CWaveRTMiniport::DataRangeIntersection(ULONG, PKSDATARANGE clientRange, PKSDATARANGE myRange,
                                                ULONG outputLength, PVOID resultFormat, PULONG resultLength)
{
    PAGED_CODE();
    if (!clientRange || !myRange || !resultLength || !m_Engine) {
        return STATUS_INVALID_PARAMETER;
    }
    if (!IsEqualGUID(clientRange->MajorFormat, KSDATAFORMAT_TYPE_AUDIO)) {
        return STATUS_NO_MATCH;
    }
    BOOLEAN known = FALSE;
    ULONG count = m_Engine->GetFormatCount();
    for (ULONG i = 0; i < count && !known; ++i) {
        EngineFormat format = {};
        known = NT_SUCCESS(m_Engine->GetFormat(i, &format)) && IsEqualGUID(format.SubFormat, clientRange->SubFormat);
    }
    if (!known) {
        return STATUS_NO_MATCH;
    }
    if (IsEqualGUID(clientRange->Specifier, KSDATAFORMAT_SPECIFIER_DSOUND)) {
        return STATUS_NOT_SUPPORTED;
    }
    // A size query gets the fixed result size together with STATUS_BUFFER_OVERFLOW, which is how
    // KS expects a size query to be answered.
    if (outputLength == 0) {
        *resultLength = kIntersectionSize;
        return STATUS_BUFFER_OVERFLOW;
    }
    if (outputLength < kIntersectionSize) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    if (myRange->FormatSize < sizeof(KSDATARANGE_AUDIO)) {
        return STATUS_NO_MATCH;
    }
    const auto* mine = reinterpret_cast<const KSDATARANGE_AUDIO*>(myRange);
    KSDATAFORMAT_WAVEFORMATEXTENSIBLE result = {};
    WAVEFORMATEXTENSIBLE& wave = result.WaveFormatExt;
    const bool wildcard = IsEqualGUID(clientRange->Specifier, KSDATAFORMAT_SPECIFIER_WILDCARD);
    if (!wildcard) {
        if (clientRange->FormatSize < sizeof(KSDATARANGE_AUDIO)) {
            return STATUS_INVALID_PARAMETER;
        }
        const auto* client = reinterpret_cast<const KSDATARANGE_AUDIO*>(clientRange);
        // The ranges must overlap in rate and in bits. The result then takes the lower of the two
        // maxima for channels, rate and bits. For example, a client range of 8000–96000 Hz and
        // 16–32 bits against 44100–48000 Hz and 16–24 bits gives 48000 Hz and 24 bits.
        if (mine->MaximumSampleFrequency < client->MinimumSampleFrequency ||
            client->MaximumSampleFrequency < mine->MinimumSampleFrequency ||
            mine->MaximumBitsPerSample < client->MinimumBitsPerSample ||
            client->MaximumBitsPerSample < mine->MinimumBitsPerSample) {
            return STATUS_NO_MATCH;
        }
        if (!resultFormat) {
            return STATUS_INVALID_PARAMETER;
        }
        result.DataFormat = *clientRange;
        wave.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        wave.Format.nChannels = static_cast<WORD>(Min(client->MaximumChannels, mine->MaximumChannels));
        wave.Format.nSamplesPerSec = Min(client->MaximumSampleFrequency, mine->MaximumSampleFrequency);
        wave.Samples.wValidBitsPerSample =
            static_cast<WORD>(Min(client->MaximumBitsPerSample, mine->MaximumBitsPerSample));
        wave.SubFormat = clientRange->SubFormat;
    } else {
        if (!resultFormat) {
            return STATUS_INVALID_PARAMETER;
        }
        // A wildcard client gets this range's maxima as PCM. The computed alignment and byte rate
        // still pass through CompleteFromEngine.
        result.DataFormat = *myRange;
        wave.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        wave.Format.nChannels = static_cast<WORD>(mine->MaximumChannels);
        wave.Format.nSamplesPerSec = mine->MaximumSampleFrequency;
        wave.Format.wBitsPerSample = static_cast<WORD>(mine->MaximumBitsPerSample);
        wave.Samples.wValidBitsPerSample = static_cast<WORD>(mine->MaximumBitsPerSample);
        wave.Format.nBlockAlign = static_cast<WORD>(wave.Format.nChannels * wave.Format.wBitsPerSample / 8);
        wave.Format.nAvgBytesPerSec = wave.Format.nSamplesPerSec * wave.Format.nBlockAlign;
        wave.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
        wave.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    }
    result.DataFormat.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
    // The result must equal an engine format exactly, or the intersection fails with
    // STATUS_NO_MATCH.
    NTSTATUS status = CompleteFromEngine(&wave, wave.SubFormat);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // Flags are cleared so no attribute list follows the result. SampleSize is the block
    // alignment, except for wildcard results.
    result.DataFormat.Flags = 0;
    result.DataFormat.SampleSize = wildcard ? 0 : wave.Format.nBlockAlign;
    result.DataFormat.FormatSize = kIntersectionSize;
    memcpy(resultFormat, &result, sizeof(result));
    *resultLength = kIntersectionSize;
    return STATUS_SUCCESS;
}

// Allows only one stream at a time. The format must pass extraction, the engine's MatchFormat and
// the mode-attribute check before anything is allocated. The stream object lives in non-paged pool
// because its notification code runs at DISPATCH_LEVEL.
NTSTATUS CWaveRTMiniport::NewStream(PMINIPORTWAVERTSTREAM* stream, PPORTWAVERTSTREAM portStream, ULONG pin,
                                    BOOLEAN capture, PKSDATAFORMAT format)
{
    PAGED_CODE();
    if (!stream) {
        return STATUS_INVALID_PARAMETER;
    }
    *stream = nullptr;
    if (m_StreamOpen) {
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    EngineFormat wave = {};
    NTSTATUS status = ExtractWaveFormat(format, &wave);
    if (NT_SUCCESS(status) && !NT_SUCCESS(m_Engine->MatchFormat(&wave.Format))) {
        status = STATUS_INVALID_PARAMETER;
    }
    if (NT_SUCCESS(status)) {
        status = ValidateModeAttributes(format);
    }
    if (!NT_SUCCESS(status)) {
        return status;
    }
    auto* created = new (NonPagedPoolNx, kWaveRTTag) CWaveRTMiniportStream();
    if (!created) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // The reference taken here goes to the caller on success. On failure it is released, which
    // destroys the stream.
    created->AddRef();
    status = created->Init(this, portStream, pin, capture, wave);
    if (!NT_SUCCESS(status)) {
        created->Release();
        return status;
    }
    *stream = created;
    return STATUS_SUCCESS;
}
