/*
 * Implements the engine's setup and teardown, the offering and matching of formats, endpoint
 * typing and presence from the path units' terminals, installing and removing the WaveRT
 * subdevice, client and sink bookkeeping, and the per-block processing passes. Init must succeed
 * before the list-based calls can add anything. SetMiniportCreator and SetTopology must come
 * before UpdateWaveSubdevice, which installs the port only while some terminal of the engine's
 * direction reports a connection. Processing converts integer PCM in kEngineBlockFrames chunks
 * through the work buffer and planes, while other tags reach the processors raw. The destructor
 * waits for every client list to drain before it releases sinks and deletes the lists.
 */
#include "StreamEngine.h"

#include <ntstrsafe.h>
#include <xmmintrin.h>

#include "CallbackBus.h"
#include "ControlInterfaces.h"
#include "LockGuards.h"

namespace {

constexpr ULONG kEngineTag = PoolTag("Stre");
constexpr ULONG kListTag = PoolTag("Lis\0");
constexpr SIZE_T kNameChars = 51;
// The longest name SetName accepts; the 51-character buffer keeps one slot for the terminator.
constexpr SIZE_T kMaxNameChars = 50;
constexpr SIZE_T kPlaneBytes = kEngineBlockFrames * sizeof(FLOAT);
// The wave-side pin used for the physical connection in both directions.
constexpr ULONG kWaveConnectionPin = 1;
// Extensible formats carry at most 22 bytes after their WAVEFORMATEX.
constexpr USHORT kMaxExtensibleCbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
// Covers the WAVEFORMATEX fields from wFormatTag through wBitsPerSample (2+2+4+4+2+2 bytes),
// stopping before cbSize; MatchFormat copies this head from the matched record.
constexpr SIZE_T kFormatHeadBytes = 16;
// KeDelayExecutionThread reads this in 100 ns units, where a negative value is relative: 50 x
// 10000 = 500000 units.
constexpr LONGLONG kClientPollInterval = -50 * 10000LL;  // 50 ms, relative

// Flush-to-zero with nearest rounding while a processing pass runs; the caller's setting is
// restored when the pass ends.
class CProcessingFpMode {
public:
    // Saving MXCSR in the initializer lets the destructor restore the caller's rounding and flush
    // modes exactly, whatever the processors change in between.
    CProcessingFpMode() : m_Saved(_mm_getcsr())
    {
        // Only the rounding bits are cleared before nearest is set; flush-to-zero is ORed in, and
        // every other control and status bit is kept.
        _mm_setcsr((m_Saved & ~_MM_ROUND_MASK) | _MM_ROUND_NEAREST | _MM_FLUSH_ZERO_ON);
    }
    ~CProcessingFpMode() { _mm_setcsr(m_Saved); }

private:
    unsigned int m_Saved;
};

// Frees each item with FreePool and leaves the list empty but still allocated; a null list is
// skipped.
VOID FreeAll(CObjectList* list)
{
    PVOID item;
    while (list && list->RemoveHead(&item)) {
        FreePool(item);
    }
}

template <typename T>
T* QueryUnit(PUNKNOWN object, REFIID iid)
{
    T* result = nullptr;
    // A failed query returns null, whatever QueryInterface left in result.
    if (!NT_SUCCESS(object->QueryInterface(iid, reinterpret_cast<PVOID*>(&result)))) {
        return nullptr;
    }
    return result;
}

// The unit as a terminal of the engine's direction (output for render, input for capture),
// referenced; null when it is none.
ITerminalNode* DirectionTerminal(PAUDIOUNIT unit, ULONG direction)
{
    // Direction 0 is render, whose endpoint side is an output terminal; any other direction looks
    // for input terminals.
    const ULONG terminalKind = direction == 0 ? UnitKindOutputTerminal : UnitKindInputTerminal;
    return unit->GetKind() == terminalKind ? QueryUnit<ITerminalNode>(unit, IID_ITerminalNode) : nullptr;
}

// Whether a terminal's jack records say something is plugged in. A terminal without jack
// records counts as present.
BOOLEAN TerminalHasConnection(ITerminalNode* terminal)
{
    ULONG jackCount = 0;
    // A failed count reads as not connected, unlike a zero count, which reads as present.
    if (!NT_SUCCESS(terminal->GetJackCount(&jackCount, 0))) {
        return FALSE;
    }
    if (jackCount == 0) {
        return TRUE;
    }
    ULONG bytes = jackCount * sizeof(JackRecord);
    // Guards the ULONG multiply: if jackCount x sizeof(JackRecord) wrapped, dividing back would
    // not return jackCount.
    if (bytes / sizeof(JackRecord) != jackCount) {
        return FALSE;
    }
    auto* jacks = static_cast<JackRecord*>(AllocateZeroedPool(PagedPool, bytes, kEngineTag));
    if (!jacks) {
        return FALSE;
    }
    BOOLEAN connected = FALSE;
    if (NT_SUCCESS(terminal->GetJacks(bytes, jacks, 0))) {
        for (ULONG i = 0; i < jackCount && !connected; ++i) {
            // Only the low byte of Connected is tested, and the loop stops at the first connected
            // jack.
            connected = (jacks[i].Connected & 0xFF) != 0;
        }
    }
    FreePool(jacks);
    return connected;
}

}  // namespace

CStreamEngine::CStreamEngine(PUNKNOWN outerUnknown, ULONG id)
    : CUnknown(outerUnknown),
      m_Id(id),
      m_Direction(0),
      m_Name(nullptr),
      m_WavePort(nullptr),
      m_PortClassId(CLSID_PortWaveRT),
      m_MiniportCreator(nullptr),
      m_TopologyPort(nullptr),
      m_TopologyName(nullptr),
      m_TopologyPin(0),
      m_ProcessorList(nullptr),
      m_PathUnitList(nullptr),
      m_FormatList(nullptr),
      m_OpenClients(nullptr),
      m_AcquiredClients(nullptr),
      m_RunningClients(nullptr),
      m_SinksA(nullptr),
      m_SinksB(nullptr),
      m_TwoChannelFormats(nullptr),
      m_WorkBuffer(nullptr),
      m_ChannelBuffers{},
      m_ListLock(0),
      m_CallbackObject(nullptr),
      m_CurrentFormat{}
{
    // The spin lock must be initialized before any guard acquires it.
    KeInitializeSpinLock(&m_ListLock);
}

CStreamEngine::~CStreamEngine()
{
    // Processors, buffers, units and both format lists are released before the client wait; only
    // the sink release and list deletion depend on the clients being gone.
    ReleaseAll<IAudioProcessor>(m_ProcessorList);
    FreePool(m_WorkBuffer);
    m_WorkBuffer = nullptr;
    for (FLOAT*& plane : m_ChannelBuffers) {
        FreePool(plane);
        plane = nullptr;
    }
    ReleaseAll<IAudioUnit>(m_PathUnitList);
    FreeAll(m_FormatList);
    FreeAll(m_TwoChannelFormats);
    // Clients leave before the engine goes; wait for the last of them.
    for (;;) {
        // Polls every 50 ms under the list lock until the running, acquired and open lists are all
        // empty or absent; there is no time limit.
        BOOLEAN empty;
        {
            CSpinLockGuard guard(&m_ListLock);
            empty = (!m_RunningClients || m_RunningClients->IsEmpty()) &&
                    (!m_AcquiredClients || m_AcquiredClients->IsEmpty()) &&
                    (!m_OpenClients || m_OpenClients->IsEmpty());
        }
        if (empty) {
            break;
        }
        LARGE_INTEGER interval;
        interval.QuadPart = kClientPollInterval;
        KeDelayExecutionThread(KernelMode, FALSE, &interval);
    }
    {
        // Sinks are released only after the clients have left, under the lock that guards the sink
        // lists.
        CSpinLockGuard guard(&m_ListLock);
        ReleaseAll<IStreamSink>(m_SinksA);
        ReleaseAll<IStreamSink>(m_SinksB);
    }
    FreePool(m_Name);
    m_Name = nullptr;
    DeleteCallbackBus(&m_CallbackObject);
    if (m_WavePort) {
        m_WavePort->Release();
        m_WavePort = nullptr;
    }
    // Cleared without Release because SetTopology kept no reference.
    m_TopologyName = nullptr;
    if (m_TopologyPort) {
        m_TopologyPort->Release();
        m_TopologyPort = nullptr;
    }
    // The list objects go last, since the client wait and the sink release above still read them.
    FreeLists();
}

VOID CStreamEngine::FreeLists()
{
    // The same nine lists Init creates; deleting a null entry does nothing, so this also undoes a
    // partly failed Init.
    CObjectList** lists[] = {&m_ProcessorList,     &m_PathUnitList, &m_FormatList,
                             &m_TwoChannelFormats, &m_OpenClients,  &m_AcquiredClients,
                             &m_RunningClients,    &m_SinksA,       &m_SinksB};
    for (CObjectList** list : lists) {
        delete *list;
        *list = nullptr;
    }
}

NTSTATUS CStreamEngine::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (!object) {
        return STATUS_INVALID_PARAMETER;
    }
    // Only IUnknown and IStreamEngine are exposed; any other IID clears *object and fails.
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IStreamEngine)) {
        return ReturnInterface(static_cast<IStreamEngine*>(this), object);
    }
    *object = nullptr;
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS CStreamEngine::Init(ULONG direction)
{
    m_Direction = direction;
    NTSTATUS status = STATUS_SUCCESS;
    CObjectList** lists[] = {&m_ProcessorList,     &m_PathUnitList, &m_FormatList,
                             &m_TwoChannelFormats, &m_OpenClients,  &m_AcquiredClients,
                             &m_RunningClients,    &m_SinksA,       &m_SinksB};
    // Every list is attempted even after a failure, because the cleanup below runs over the whole
    // set.
    for (CObjectList** list : lists) {
        *list = new (NonPagedPoolNx, kListTag) CObjectList;
        if (!*list) {
            status = STATUS_INSUFFICIENT_RESOURCES;
        }
    }
    if (NT_SUCCESS(status)) {
        // Zeroed so GetName returns an empty string before SetName is called.
        m_Name = static_cast<PWSTR>(AllocateZeroedPool(PagedPool, kNameChars * sizeof(WCHAR), kEngineTag));
        if (!m_Name) {
            status = STATUS_INSUFFICIENT_RESOURCES;
        }
    }
    if (NT_SUCCESS(status)) {
        // The callback object's name includes this engine's address, so each engine gets its own.
        status = CreateCallbackBus(&m_CallbackObject, u"\\Callback\\StreamEngineAddr%p", this);
    }
    // On any failure the name and every list are freed and nulled, so later calls take their
    // null-list paths.
    if (!NT_SUCCESS(status)) {
        FreePool(m_Name);
        m_Name = nullptr;
        FreeLists();
    }
    return status;
}

// ---- Name, formats, path ----

NTSTATUS CStreamEngine::SetName(PCWSTR name)
{
    if (!name || !m_Name) {
        return STATUS_INVALID_PARAMETER;
    }
    SIZE_T length = 0;
    // With a limit of 51, a string of up to 50 characters succeeds and one of 51 or more fails, so
    // at most 50 characters plus the terminator reach the buffer.
    if (!NT_SUCCESS(RtlStringCchLengthW(name, kMaxNameChars + 1, &length)) || length > kMaxNameChars) {
        return STATUS_INVALID_PARAMETER;
    }
    RtlCopyMemory(m_Name, name, length * sizeof(WCHAR));
    m_Name[length] = 0;
    return STATUS_SUCCESS;
}

NTSTATUS CStreamEngine::GetName(PWSTR name)
{
    if (!name) {
        return STATUS_INVALID_PARAMETER;
    }
    if (!m_Name) {
        name[0] = 0;
        return STATUS_SUCCESS;
    }
    return RtlStringCchCopyW(name, 2 * (kNameChars - 1), m_Name);
}

// A render engine on a two-channel endpoint offers only its stereo formats; headphones and
// headsets fall back to all formats when there are none, S/PDIF and front headphones offer none.
CObjectList* CStreamEngine::OfferedFormats()
{
    // Capture engines offer every format.
    if (m_Direction != 0) {
        return m_FormatList;
    }
    ULONG type = GetEndpointType();
    BOOLEAN stereoOnly = type == EndpointHeadphones || type == EndpointSpdif || type == EndpointHeadSet ||
                         type == EndpointFrontHeadphones;
    // Example: a headphone endpoint with two stereo formats returns m_TwoChannelFormats. With none
    // it falls through and gets m_FormatList, while S/PDIF with none gets null and reports zero
    // formats.
    if (!stereoOnly || (m_TwoChannelFormats && !m_TwoChannelFormats->IsEmpty())) {
        return stereoOnly ? m_TwoChannelFormats : m_FormatList;
    }
    return (type == EndpointHeadphones || type == EndpointHeadSet) ? m_FormatList : nullptr;
}

ULONG CStreamEngine::GetFormatCount()
{
    CObjectList* list = OfferedFormats();
    return list ? static_cast<ULONG>(list->GetCount()) : 0;
}

NTSTATUS CStreamEngine::GetFormat(ULONG index, EngineFormat* format)
{
    if (!format) {
        return STATUS_INVALID_PARAMETER;
    }
    EngineFormat* record = nullptr;
    CObjectList* list = OfferedFormats();
    // A null offer fails with STATUS_INVALID_PARAMETER once Init has created the lists, and with
    // STATUS_UNSUCCESSFUL before.
    NTSTATUS status =
        list ? GetListItem(list, index, &record) : (m_FormatList ? STATUS_INVALID_PARAMETER : STATUS_UNSUCCESSFUL);
    if (NT_SUCCESS(status)) {
        *format = *record;
    }
    return status;
}

NTSTATUS CStreamEngine::AddFormat(const EngineFormat* format)
{
    if (!format) {
        return STATUS_INVALID_PARAMETER;
    }
    if (!m_FormatList || !m_TwoChannelFormats) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    CObjectList* lists[] = {m_FormatList, m_TwoChannelFormats};
    // A two-channel format is stored twice, as a separate pool copy in each list; other channel
    // counts go only to m_FormatList.
    ULONG copies = format->Format.nChannels == 2 ? 2 : 1;
    for (ULONG i = 0; i < copies; ++i) {
        CObjectList* list = lists[i];
        auto* copy = static_cast<EngineFormat*>(AllocateZeroedPool(NonPagedPoolNx, sizeof(EngineFormat), kEngineTag));
        if (!copy) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        *copy = *format;
        if (!list->AddTail(copy)) {
            FreePool(copy);
            return STATUS_INSUFFICIENT_RESOURCES;
        }
    }
    return STATUS_SUCCESS;
}

// Extensible formats match a record on their first 18 + cbSize bytes. Other formats match on
// channels, rate and width against the record's sub-format tag and take the record's head.
// The caller's format is read only within its 18 + cbSize bytes, at most the 40 of a record.
NTSTATUS CStreamEngine::MatchFormat(PWAVEFORMATEX format)
{
    if (!m_FormatList || !format) {
        return STATUS_NO_MATCH;
    }
    BOOLEAN extensible = format->wFormatTag == WAVE_FORMAT_EXTENSIBLE;
    // A cbSize above 22 would compare past the end of a record, so such a format never matches.
    if (extensible && format->cbSize > kMaxExtensibleCbSize) {
        return STATUS_NO_MATCH;
    }
    for (ObjectListNode* node = m_FormatList->GetHeadPosition(); node; node = node->Next) {
        auto* record = static_cast<EngineFormat*>(node->Item);
        if (extensible) {
            // Compares the record's WAVEFORMATEX and extension byte for byte, so every field,
            // including nAvgBytesPerSec and the sub-format, must be equal.
            if (RtlCompareMemory(record, format, sizeof(WAVEFORMATEX) + format->cbSize) ==
                sizeof(WAVEFORMATEX) + format->cbSize) {
                return STATUS_SUCCESS;
            }
            continue;
        }
        // The low 16 bits of the record's SubFormat.Data1 stand in for a plain tag. Example: a
        // WAVE_FORMAT_PCM request for 2 channels at 48000 Hz and 16 bits matches an extensible PCM
        // record with the same three values, since KSDATAFORMAT_SUBTYPE_PCM has Data1 = 1.
        if (record->Format.nChannels == format->nChannels && record->Format.nSamplesPerSec == format->nSamplesPerSec &&
            record->Format.wBitsPerSample == format->wBitsPerSample &&
            static_cast<USHORT>(record->SubFormat.Data1 & 0xFFFF) == format->wFormatTag) {
            USHORT tag = format->wFormatTag;
            // The caller receives the record's nAvgBytesPerSec and nBlockAlign; its own tag is put
            // back and cbSize zeroed, leaving a plain format with no extension.
            RtlCopyMemory(format, record, kFormatHeadBytes);
            format->wFormatTag = tag;
            format->cbSize = 0;
            return STATUS_SUCCESS;
        }
    }
    return STATUS_NO_MATCH;
}

ULONG CStreamEngine::GetPathUnitCount() { return m_PathUnitList ? static_cast<ULONG>(m_PathUnitList->GetCount()) : 0; }

NTSTATUS CStreamEngine::GetPathUnit(ULONG index, PAUDIOUNIT* unit)
{
    if (!unit) {
        return STATUS_INVALID_PARAMETER;
    }
    *unit = nullptr;
    return GetListItem(m_PathUnitList, index, unit);
}

NTSTATUS CStreamEngine::AddPathUnit(PAUDIOUNIT unit)
{
    if (!unit) {
        return STATUS_INVALID_PARAMETER;
    }
    if (!m_PathUnitList) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    for (ObjectListNode* node = m_PathUnitList->GetHeadPosition(); node; node = node->Next) {
        // A unit whose id is already listed is not added again, and the call still succeeds.
        if (static_cast<PAUDIOUNIT>(node->Item)->GetId() == unit->GetId()) {
            return STATUS_SUCCESS;
        }
    }
    // The list holds its own reference, dropped by ReleaseAll in the destructor.
    unit->AddRef();
    if (!m_PathUnitList->AddTail(unit)) {
        unit->Release();
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // A unit that is also a processor joins the processing chain in path order; the query
    // reference is dropped after AddDspObject takes its own.
    auto* processor = QueryUnit<IAudioProcessor>(unit, IID_IAudioProcessor);
    if (!processor) {
        return STATUS_SUCCESS;
    }
    NTSTATUS status = AddDspObject(processor);
    processor->Release();
    return status;
}

NTSTATUS CStreamEngine::AddDspObject(PAUDIOPROCESSOR processor)
{
    if (!processor) {
        return STATUS_INVALID_PARAMETER;
    }
    if (!m_ProcessorList) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    processor->AddRef();
    if (!m_ProcessorList->AddTail(processor)) {
        processor->Release();
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    return STATUS_SUCCESS;
}

NTSTATUS CStreamEngine::AllocateDspBuffers()
{
    // Existing buffers are kept, so a repeated call only fills the slots an earlier call could not
    // allocate.
    if (!m_WorkBuffer) {
        m_WorkBuffer =
            static_cast<FLOAT*>(AllocateZeroedPool(NonPagedPoolNx, kEngineWorkSamples * sizeof(FLOAT), kEngineTag));
    }
    BOOLEAN complete = m_WorkBuffer != nullptr;
    for (FLOAT*& plane : m_ChannelBuffers) {
        if (!plane) {
            plane = static_cast<FLOAT*>(AllocateZeroedPool(NonPagedPoolNx, kPlaneBytes, kEngineTag));
        }
        // Every plane is attempted even after a failure.
        complete = complete && plane != nullptr;
    }
    return complete ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

// ---- Endpoint type and presence ----

ULONG CStreamEngine::GetEndpointType()
{
    ULONG result = 0;
    ULONG typedTerminals = 0;
    for (ObjectListNode* node = m_PathUnitList ? m_PathUnitList->GetHeadPosition() : nullptr; node; node = node->Next) {
        auto* unit = static_cast<PAUDIOUNIT>(node->Item);
        ULONG kind = unit->GetKind();
        // On render an endpoint-type unit decides at once, ahead of any terminal that comes before
        // or after it.
        if (m_Direction == 0 && kind == UnitKindEndpointType) {
            if (auto* typeNode = QueryUnit<ITerminalTypeNode>(unit, IID_ITerminalTypeNode)) {
                typeNode->GetType(&result);
                typeNode->Release();
                return result;
            }
        }
        auto* terminal = DirectionTerminal(unit, m_Direction);
        if (!terminal) {
            continue;
        }
        ULONG type = 0;
        terminal->GetType(&type);
        terminal->Release();
        // On render each output terminal overwrites the result, so the last one listed wins, even
        // when its type is 0.
        if (m_Direction == 0) {
            result = type;
        } else if (type != 0) {
            // Capture: the first typed input decides, S/PDIF giving way to any other type.
            if (typedTerminals == 0 || (result == EndpointSpdif && type != EndpointSpdif)) {
                // Example: S/PDIF then microphone switches to microphone; microphone then S/PDIF
                // keeps microphone.
                result = type;
            }
            ++typedTerminals;
        }
    }
    // Two or more typed input terminals report EndpointRecord, whatever their types.
    return (m_Direction != 0 && typedTerminals >= 2) ? static_cast<ULONG>(EndpointRecord) : result;
}

BOOLEAN CStreamEngine::IsEndpointPresent(PDEVICE_OBJECT, PIRP, PUNKNOWN)
{
    BOOLEAN present = FALSE;
    for (ObjectListNode* node = m_PathUnitList ? m_PathUnitList->GetHeadPosition() : nullptr; node; node = node->Next) {
        auto* terminal = DirectionTerminal(static_cast<PAUDIOUNIT>(node->Item), m_Direction);
        if (!terminal) {
            continue;
        }
        ULONG type = 0;
        terminal->GetType(&type);
        // Only typed terminals count; one connected terminal makes the endpoint present, though
        // the loop still visits the rest.
        if (type != 0 && TerminalHasConnection(terminal)) {
            present = TRUE;
        }
        terminal->Release();
    }
    return present;
}

// ---- WaveRT subdevice ----

NTSTATUS CStreamEngine::SetMiniportCreator(PMINIPORT_CREATOR creator, REFCLSID portClassId)
{
    if (!creator) {
        // A null creator is rejected and leaves the previous creator and port class in place.
        return STATUS_NO_SUCH_DEVICE;
    }
    m_MiniportCreator = creator;
    m_PortClassId = portClassId;
    return STATUS_SUCCESS;
}

NTSTATUS CStreamEngine::SetTopology(PUNKNOWN topologyPort, PUNKNOWN topologyMiniport)
{
    if (!topologyPort || !topologyMiniport) {
        return STATUS_NO_SUCH_DEVICE;
    }
    // The topology miniport outlives its engines; keep its name interface without a reference.
    // Without one, installing the WaveRT subdevice fails later.
    ISubdeviceName* name = QueryUnit<ISubdeviceName>(topologyMiniport, IID_ISubdeviceName);
    if (name) {
        name->Release();
    }
    // AddRef comes before the old port is released, which keeps the count right when the same port
    // is passed again.
    topologyPort->AddRef();
    if (m_TopologyPort) {
        m_TopologyPort->Release();
    }
    m_TopologyPort = topologyPort;
    m_TopologyName = name;
    return STATUS_SUCCESS;
}

NTSTATUS CStreamEngine::InstallWaveSubdevice(PDEVICE_OBJECT fdo, PIRP irp, PUNKNOWN adapter)
{
    if (!m_TopologyName || !adapter) {
        return STATUS_UNSUCCESSFUL;
    }
    auto* hal = QueryUnit<IHalAdapter>(adapter, IID_IHalAdapter);
    if (!hal) {
        return STATUS_UNSUCCESSFUL;
    }
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    // The engine's position among the adapter's engines becomes the index passed to the miniport
    // creator; if this engine is not found, nothing is created.
    ULONG engineCount = hal->GetEngineCount();
    ULONG engineIndex = 0;
    for (ULONG i = 0; i < engineCount; ++i) {
        PSTREAMENGINE engine = nullptr;
        if (NT_SUCCESS(hal->GetEngine(i, &engine)) && engine == static_cast<IStreamEngine*>(this)) {
            engineIndex = i;
            status = STATUS_SUCCESS;
            break;
        }
    }
    hal->Release();
    if (!NT_SUCCESS(status)) {
        return status;
    }
    PPORT port = nullptr;
    // The port class is CLSID_PortWaveRT unless SetMiniportCreator set another one.
    status = PcNewPort(&port, m_PortClassId);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    PUNKNOWN miniport = nullptr;
    // m_MiniportCreator is set by this point, because UpdateWaveSubdevice checks it before calling
    // here.
    status = m_MiniportCreator(&miniport, m_PortClassId, nullptr, NonPagedPoolNx, engineIndex);
    if (NT_SUCCESS(status)) {
        status = port->Init(fdo, irp, miniport, adapter, nullptr);
    }
    // The name is the miniport's own buffer: it is registered (and copied) while this function
    // still holds its reference on the miniport.
    PCWSTR name = nullptr;
    ULONG pin = 0;  // the WaveRT terminal's unit id, then the topology pin of that unit
    if (NT_SUCCESS(status)) {
        auto* waveSubdevice = QueryUnit<ISubdeviceName>(miniport, IID_ISubdeviceName);
        status = waveSubdevice ? waveSubdevice->GetName(&name) : STATUS_UNSUCCESSFUL;
        if (NT_SUCCESS(status)) {
            status = waveSubdevice->GetTerminalPin(&pin);
        }
        if (NT_SUCCESS(status)) {
            status = m_TopologyName->GetTerminalPin(&pin);
        }
        if (waveSubdevice) {
            waveSubdevice->Release();
        }
    }
    if (NT_SUCCESS(status)) {
        status = PcRegisterSubdevice(fdo, name, port);
    }
    if (miniport) {
        miniport->Release();
    }
    // On any failure the new port is released and m_WavePort stays null, so a later
    // UpdateWaveSubdevice tries again.
    if (!NT_SUCCESS(status)) {
        port->Release();
        return status;
    }
    // The port's creation reference now belongs to the engine until RemoveWaveSubdevice or the
    // destructor releases it.
    m_WavePort = port;
    m_TopologyPin = pin;
    return STATUS_SUCCESS;
}

NTSTATUS CStreamEngine::UpdateWaveSubdevice(PDEVICE_OBJECT fdo, PIRP irp, PUNKNOWN adapter)
{
    if (!m_MiniportCreator) {
        return STATUS_UNSUCCESSFUL;
    }
    // Installation follows presence: the first connected terminal installs the port, and losing
    // every connection removes it.
    BOOLEAN present = IsEndpointPresent(fdo, irp, adapter);
    if (present && !m_WavePort) {
        NTSTATUS status = InstallWaveSubdevice(fdo, irp, adapter);
        if (!NT_SUCCESS(status)) {
            return status;
        }
        // Render connects kWaveConnectionPin out to the topology pin; capture connects the
        // topology pin out to kWaveConnectionPin. If this registration fails, the installed port
        // stays in place.
        return m_Direction == 0
                   ? PcRegisterPhysicalConnection(fdo, m_WavePort, kWaveConnectionPin, m_TopologyPort, m_TopologyPin)
                   : PcRegisterPhysicalConnection(fdo, m_TopologyPort, m_TopologyPin, m_WavePort, kWaveConnectionPin);
    }
    if (!present && m_WavePort) {
        return RemoveWaveSubdevice(fdo, irp, adapter);
    }
    return STATUS_SUCCESS;
}

NTSTATUS CStreamEngine::UnregisterConnection(PDEVICE_OBJECT fdo)
{
    // The unregister interface is queried on the connection's source side, in the same order as
    // the registration.
    PUNKNOWN from = m_Direction == 0 ? static_cast<PUNKNOWN>(m_WavePort) : m_TopologyPort;
    if (!from) {
        return STATUS_UNSUCCESSFUL;
    }
    auto* unregister = QueryUnit<IUnregisterPhysicalConnection>(from, IID_IUnregisterPhysicalConnection);
    if (!unregister) {
        return STATUS_UNSUCCESSFUL;
    }
    NTSTATUS status = m_Direction == 0 ? unregister->UnregisterPhysicalConnection(fdo, m_WavePort, kWaveConnectionPin,
                                                                                  m_TopologyPort, m_TopologyPin)
                                       : unregister->UnregisterPhysicalConnection(fdo, m_TopologyPort, m_TopologyPin,
                                                                                  m_WavePort, kWaveConnectionPin);
    unregister->Release();
    return status;
}

NTSTATUS CStreamEngine::RemoveWaveSubdevice(PDEVICE_OBJECT fdo, PIRP, PUNKNOWN)
{
    if (!m_WavePort) {
        return STATUS_SUCCESS;
    }
    // The connection status is replaced by the subdevice result whenever the port offers
    // IUnregisterSubdevice.
    NTSTATUS status = UnregisterConnection(fdo);
    auto* unregister = QueryUnit<IUnregisterSubdevice>(m_WavePort, IID_IUnregisterSubdevice);
    if (unregister) {
        status = unregister->UnregisterSubdevice(fdo, m_WavePort);
        unregister->Release();
        // The port is released only after a successful unregister; otherwise it stays, so a later
        // call can retry.
        if (NT_SUCCESS(status)) {
            m_WavePort->Release();
            m_WavePort = nullptr;
        }
    }
    return status;
}

NTSTATUS CStreamEngine::RegisterCallback(PCALLBACK_FUNCTION function, PVOID context, PVOID* handle)
{
    return RegisterOnBus(m_CallbackObject, function, context, handle);
}

NTSTATUS CStreamEngine::UnregisterCallback(PVOID handle) { return UnregisterFromBus(handle); }

// ---- Clients and sinks ----

NTSTATUS CStreamEngine::AddOpenClient(StreamClient* client)
{
    if (!client || !m_OpenClients) {
        return STATUS_INVALID_PARAMETER;
    }
    // Appended with no ordering; only the acquired and running lists are sorted by type.
    CSpinLockGuard guard(&m_ListLock);
    return m_OpenClients->AddTail(client) ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

StreamClient* CStreamEngine::FindClient(CObjectList* list, PVOID key, BOOLEAN remove)
{
    if (!list) {
        return nullptr;
    }
    // The lock covers only the search; the returned client is used after the lock is released.
    CSpinLockGuard guard(&m_ListLock);
    for (ObjectListNode* node = list->GetHeadPosition(); node; node = node->Next) {
        auto* client = static_cast<StreamClient*>(node->Item);
        if (client->RegistrationHandle == key) {
            if (remove) {
                list->RemoveAt(node);
            }
            return client;
        }
    }
    return nullptr;
}

StreamClient* CStreamEngine::FindOpenClient(PVOID key) { return FindClient(m_OpenClients, key, FALSE); }
StreamClient* CStreamEngine::FindAcquiredClient(PVOID key) { return FindClient(m_AcquiredClients, key, FALSE); }
StreamClient* CStreamEngine::RemoveOpenClient(PVOID key) { return FindClient(m_OpenClients, key, TRUE); }
StreamClient* CStreamEngine::RemoveAcquiredClient(PVOID key) { return FindClient(m_AcquiredClients, key, TRUE); }
StreamClient* CStreamEngine::RemoveRunningClient(PVOID key) { return FindClient(m_RunningClients, key, TRUE); }

// The new record goes before the first record whose type is lower than or equal to its own,
// so the head is always of the highest type and the most recent among equals. It is appended
// first (the only step that can fail) and then moved back to its place.
NTSTATUS CStreamEngine::InsertByType(CObjectList* list, StreamClient* client)
{
    if (!client || !list) {
        return STATUS_INVALID_PARAMETER;
    }
    CSpinLockGuard guard(&m_ListLock);
    ObjectListNode* node = list->AddTail(client);
    if (!node) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    ObjectListNode* place = list->GetHeadPosition();
    // Example: with types 5, 3, 3, 1 and a new 3, place stops at the first 3. The items from there
    // shift one node back and the new record lands second, giving 5, 3 (new), 3, 3, 1.
    while (place != node && static_cast<StreamClient*>(place->Item)->ClientType > client->ClientType) {
        place = place->Next;
    }
    // Walking back from the new tail, each node takes its predecessor's item, which opens the slot
    // at place without relinking any node.
    for (; node != place; node = node->Prev) {
        node->Item = node->Prev->Item;
    }
    place->Item = client;
    return STATUS_SUCCESS;
}

NTSTATUS CStreamEngine::InsertAcquiredClient(StreamClient* client) { return InsertByType(m_AcquiredClients, client); }
NTSTATUS CStreamEngine::InsertRunningClient(StreamClient* client) { return InsertByType(m_RunningClients, client); }

StreamClient* CStreamEngine::GetTopAcquiredClient()
{
    CSpinLockGuard guard(&m_ListLock);
    // Returns null when the list is absent or empty; the head is read under the lock, and no
    // reference is taken.
    ObjectListNode* head = m_AcquiredClients ? m_AcquiredClients->GetHeadPosition() : nullptr;
    return head ? static_cast<StreamClient*>(head->Item) : nullptr;
}

StreamClient* CStreamEngine::GetTopRunningClient()
{
    CSpinLockGuard guard(&m_ListLock);
    ObjectListNode* head = m_RunningClients ? m_RunningClients->GetHeadPosition() : nullptr;
    return head ? static_cast<StreamClient*>(head->Item) : nullptr;
}

NTSTATUS CStreamEngine::AddSink(CObjectList* list, PSTREAMSINK sink)
{
    if (!sink || !list) {
        return STATUS_INVALID_PARAMETER;
    }
    CSpinLockGuard guard(&m_ListLock);
    // The reference is taken before the add, so a failed AddTail only has to release it.
    sink->AddRef();
    if (!list->AddTail(sink)) {
        sink->Release();
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    return STATUS_SUCCESS;
}

NTSTATUS CStreamEngine::RemoveSink(CObjectList* list, PSTREAMSINK sink)
{
    if (!list) {
        return STATUS_UNSUCCESSFUL;
    }
    PSTREAMSINK found = nullptr;
    {
        CSpinLockGuard guard(&m_ListLock);
        for (ObjectListNode* node = list->GetHeadPosition(); node; node = node->Next) {
            // Matches by pointer and removes only the first occurrence.
            if (node->Item == sink) {
                found = sink;
                list->RemoveAt(node);
                break;
            }
        }
    }
    if (!found) {
        return STATUS_UNSUCCESSFUL;
    }
    // The list's reference is dropped after the lock is released.
    found->Release();
    return STATUS_SUCCESS;
}

NTSTATUS CStreamEngine::AddSinkA(PSTREAMSINK sink) { return AddSink(m_SinksA, sink); }
NTSTATUS CStreamEngine::AddSinkB(PSTREAMSINK sink) { return AddSink(m_SinksB, sink); }
NTSTATUS CStreamEngine::RemoveSinkA(PSTREAMSINK sink) { return RemoveSink(m_SinksA, sink); }
NTSTATUS CStreamEngine::RemoveSinkB(PSTREAMSINK sink) { return RemoveSink(m_SinksB, sink); }

// ---- Processing ----

BOOLEAN CStreamEngine::IsWholeFrames(ULONG bytes) const
{
    ULONG blockAlign = m_CurrentFormat.Format.nBlockAlign;
    // Rejecting a zero nBlockAlign here keeps the callers' divisions by nBlockAlign from dividing
    // by zero.
    if (blockAlign != 0 && bytes % blockAlign == 0) {
        return TRUE;
    }
    DbgPrint("0 != lBufSize(%d) Div m_CurrentWaveFormat.Format.nBlockAlign(%d) \n", bytes, blockAlign);
    return FALSE;
}

// Integer PCM is converted through the work buffer and the planes, which exist only after
// AllocateDspBuffers and hold at most 8 channels of 512 frames.
BOOLEAN CStreamEngine::CanProcessPcm() const
{
    if (!m_WorkBuffer) {
        return FALSE;
    }
    for (FLOAT* plane : m_ChannelBuffers) {
        if (!plane) {
            return FALSE;
        }
    }
    return CanConvertPcm(m_CurrentFormat);
}

NTSTATUS CStreamEngine::ProcessBlocks(PUCHAR buffer, ULONG frames, BOOLEAN withSinks)
{
    BOOLEAN haveProcessors = m_ProcessorList && !m_ProcessorList->IsEmpty();
    BOOLEAN haveSinksA = withSinks && m_SinksA && !m_SinksA->IsEmpty();
    BOOLEAN haveSinksB = withSinks && m_SinksB && !m_SinksB->IsEmpty();
    // With no processors and no sinks, or with an empty block, the buffer is left untouched.
    if ((!haveProcessors && !haveSinksA && !haveSinksB) || frames == 0) {
        return STATUS_SUCCESS;
    }
    USHORT tag = EffectiveFormatTag(m_CurrentFormat);
    BOOLEAN pcm = tag == WAVE_FORMAT_PCM;
    if (pcm && !CanProcessPcm()) {
        // Not convertible here: the block passes through unprocessed rather than overrunning
        // the work memory.
        return STATUS_SUCCESS;
    }
    ULONG blockAlign = m_CurrentFormat.Format.nBlockAlign;
    NTSTATUS status = STATUS_SUCCESS;
    while (frames > 0 && NT_SUCCESS(status)) {
        // Example with 512-frame blocks: 1200 frames run as 512, 512 and 176.
        ULONG block = frames < kEngineBlockFrames ? frames : kEngineBlockFrames;
        if (pcm) {
            // The planes are refilled from the integer samples of each block before any processor
            // or sink sees them.
            PcmToFloat(buffer, block, m_CurrentFormat, m_WorkBuffer, m_ChannelBuffers);
            if (haveProcessors) {
                status = ProcessDspChainRaw(buffer, block, WAVE_FORMAT_PCM);
            }
            if (NT_SUCCESS(status) && haveSinksA) {
                status = ProcessSinksAFloat(block);
            }
            if (NT_SUCCESS(status) && haveSinksB) {
                status = ProcessSinksBFloat(block);
            }
            // Conversion back happens only when every stage succeeded; on failure the integer
            // block keeps its original samples and the loop stops.
            if (NT_SUCCESS(status)) {
                FloatToPcm(buffer, block, m_CurrentFormat, m_WorkBuffer, m_ChannelBuffers);
            }
        } else if (haveProcessors) {
            // Non-PCM blocks reach only the processors, in their raw form; sinks are called here
            // only for PCM.
            status = ProcessDspChainRaw(buffer, block, tag);
        }
        // Advances by whole frames of nBlockAlign bytes; the SIZE_T product cannot wrap the way a
        // ULONG one could.
        buffer += SIZE_T{block} * blockAlign;
        frames -= block;
    }
    return status;
}

NTSTATUS CStreamEngine::ProcessAll(PVOID buffer, ULONG bytes)
{
    if (!IsWholeFrames(bytes)) {
        return STATUS_UNSUCCESSFUL;
    }
    // The FP mode is set before the lock is taken and restored after it is released, because
    // destructors run in reverse order.
    CProcessingFpMode fpMode;
    // The list lock is held across the whole pass, so sinks and clients cannot be added or removed
    // while processors and sinks run.
    CSpinLockGuard guard(&m_ListLock);
    return ProcessBlocks(static_cast<PUCHAR>(buffer), bytes / m_CurrentFormat.Format.nBlockAlign, TRUE);
}

NTSTATUS CStreamEngine::ProcessDspChain(PVOID buffer, ULONG bytes)
{
    if (!IsWholeFrames(bytes)) {
        return STATUS_UNSUCCESSFUL;
    }
    CProcessingFpMode fpMode;
    // Processors only, without taking the list lock.
    return ProcessBlocks(static_cast<PUCHAR>(buffer), bytes / m_CurrentFormat.Format.nBlockAlign, FALSE);
}

NTSTATUS CStreamEngine::ProcessDspChainRaw(PVOID buffer, ULONG frames, USHORT formatTag)
{
    if (!m_ProcessorList || m_ProcessorList->IsEmpty()) {
        return STATUS_SUCCESS;
    }
    // For PCM the processors receive the array of channel planes, not the caller's buffer.
    PVOID data = formatTag == WAVE_FORMAT_PCM ? static_cast<PVOID>(m_ChannelBuffers) : buffer;
    NTSTATUS status = STATUS_SUCCESS;
    // Processors run in list order, and the chain stops at the first failure and returns its
    // status.
    for (ObjectListNode* node = m_ProcessorList->GetHeadPosition(); node && NT_SUCCESS(status); node = node->Next) {
        status = static_cast<PAUDIOPROCESSOR>(node->Item)->Process(&m_CurrentFormat, data, frames);
    }
    return status;
}

NTSTATUS CStreamEngine::CallSinks(CObjectList* list, SinkList which, PVOID data, ULONG frames)
{
    NTSTATUS status = STATUS_SUCCESS;
    for (ObjectListNode* node = list ? list->GetHeadPosition() : nullptr; node && NT_SUCCESS(status);
         node = node->Next) {
        auto* sink = static_cast<PSTREAMSINK>(node->Item);
        // Sinks in list A get ProcessA and sinks in list B get ProcessB; the first failing sink
        // ends the walk.
        status = which == SinkList::A ? sink->ProcessA(&m_CurrentFormat, data, frames)
                                      : sink->ProcessB(&m_CurrentFormat, data, frames);
    }
    return status;
}

NTSTATUS CStreamEngine::ProcessSinksPcm(CObjectList* list, SinkList which, PVOID buffer, ULONG bytes)
{
    if (!IsWholeFrames(bytes)) {
        return STATUS_UNSUCCESSFUL;
    }
    // Non-PCM formats succeed without calling any sink.
    if (EffectiveFormatTag(m_CurrentFormat) != WAVE_FORMAT_PCM) {
        return STATUS_SUCCESS;
    }
    CProcessingFpMode fpMode;
    // Sinks receive the caller's integer buffer directly, along with its frame count.
    return CallSinks(list, which, buffer, bytes / m_CurrentFormat.Format.nBlockAlign);
}

NTSTATUS CStreamEngine::ProcessSinksA(PVOID buffer, ULONG bytes)
{
    return ProcessSinksPcm(m_SinksA, SinkList::A, buffer, bytes);
}
NTSTATUS CStreamEngine::ProcessSinksB(PVOID buffer, ULONG bytes)
{
    return ProcessSinksPcm(m_SinksB, SinkList::B, buffer, bytes);
}
NTSTATUS CStreamEngine::ProcessSinksAFloat(ULONG frames)
{
    // Passes the planes filled by the current block's PcmToFloat; frames must fit within one
    // block.
    return CallSinks(m_SinksA, SinkList::A, m_ChannelBuffers, frames);
}
NTSTATUS CStreamEngine::ProcessSinksBFloat(ULONG frames)
{
    return CallSinks(m_SinksB, SinkList::B, m_ChannelBuffers, frames);
}
