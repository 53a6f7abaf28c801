// The AudioStreaming interfaces of a Class 1.0 device become stream engines with their formats
// and the nodes on their signal paths.
#include "DspSwitchControl.h"
#include "HalUac10.h"
#include "StreamDescriptors.h"
#include "StreamInterfaceBuilder.h"
#include "Uac10Formats.h"
#include "Uac10Unit.h"
#include "UsbStream10Capture.h"
#include "UsbStream10Render.h"

namespace {
// Capacity of CNodeRing. A walk with more ids pending than this fails.
constexpr ULONG kRingSize = 20;
// At most this many source ids are read from one node.
constexpr ULONG kMaxSourcesRead = 12;
// Only this many output terminals are considered when connecting a render stream.
constexpr ULONG kMaxOutputTerminals = 10;

// The queue of node ids a breadth-first walk upstream has still to visit.
class CNodeRing {
public:
    CNodeRing() : m_Ids{}, m_Head(0), m_Count(0) {}
    BOOLEAN IsEmpty() const { return m_Count == 0; }
    // Callers must check IsEmpty first, because Pop itself does not.
    ULONG Pop()
    {
        ULONG id = m_Ids[m_Head];
        m_Head = (m_Head + 1) % kRingSize;
        --m_Count;
        return id;
    }
    NTSTATUS Push(ULONG count, const ULONG* ids)
    {
        // Room is checked before any id is written, so a failed push leaves the ring unchanged.
        // For example, pushing 3 ids while 18 are held fails.
        if (count > kRingSize - m_Count) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        for (ULONG i = 0; i < count; ++i) {
            // The write position wraps around. With head 18 and 1 id held, the ids go to slots 19,
            // 0, 1.
            m_Ids[(m_Head + m_Count++) % kRingSize] = ids[i];
        }
        return STATUS_SUCCESS;
    }

private:
    ULONG m_Ids[kRingSize];
    ULONG m_Head;
    ULONG m_Count;
};

// Node ids already expanded by one walk. The ids come from the device's descriptors, so a walk
// must not rely on them forming a tree.
class CVisitedSet {
public:
    // The set has room for one id more than the capacity asked for. Callers must check IsValid,
    // since allocation can fail.
    explicit CVisitedSet(ULONG capacity)
        : m_Ids(static_cast<PULONG>(AllocateZeroedPool(NonPagedPoolNx, (capacity + 1) * sizeof(ULONG), kHalUac10Tag))),
          m_Capacity(capacity + 1),
          m_Count(0)
    {}
    ~CVisitedSet()
    {
        if (m_Ids) {
            FreePool(m_Ids);
        }
    }
    BOOLEAN IsValid() const { return m_Ids != nullptr; }
    // FALSE when the id was seen before or the set is full.
    BOOLEAN Add(ULONG id)
    {
        for (ULONG i = 0; i < m_Count; ++i) {
            if (m_Ids[i] == id) {
                return FALSE;
            }
        }
        // A full set refuses a new id just as it refuses a repeated one, so the walk skips it.
        if (m_Count == m_Capacity) {
            return FALSE;
        }
        m_Ids[m_Count++] = id;
        return TRUE;
    }

private:
    PULONG m_Ids;
    ULONG m_Capacity;
    ULONG m_Count;
};

// Lets a walk skip ids already on the stream's path.
BOOLEAN PathHolds(CStreamEngine* stream, ULONG id)
{
    PAUDIOUNIT unit;
    for (ULONG i = 0; NT_SUCCESS(stream->GetPathUnit(i, &unit)); ++i) {
        if (unit->GetId() == id) {
            return TRUE;
        }
    }
    return FALSE;
}

// Channel count forced onto render formats when the HAL offers eight-channel render.
constexpr UCHAR kSurroundRenderChannels = 8;
}  // namespace

CStreamInterfaceBuilder::CStreamInterfaceBuilder(PUSB_CONFIGURATION_DESCRIPTOR configuration)
    : Configuration(configuration),
      InterfaceNumber(0),
      AlternateSetting(0),
      Stream(nullptr),
      TerminalNodeId(0),
      Formats(0)
{}

// Releases the reference taken when CreateStream made the stream, whether or not the stream became
// an engine.
CStreamInterfaceBuilder::~CStreamInterfaceBuilder()
{
    if (Stream) {
        Stream->Release();
    }
}

BOOLEAN CStreamInterfaceBuilder::DataEndpointCarriesBytes() const
{
    // A zero packet size for the current interface and alternate setting is logged, and the
    // alternate setting is rejected.
    if (StreamDescriptors::DataEndpointBytes(Configuration, InterfaceNumber, AlternateSetting) != 0) {
        return TRUE;
    }
    DbgPrint("USB audio: interface %u alternate setting %u: data endpoint without packet size skipped\n",
             InterfaceNumber, AlternateSetting);
    return FALSE;
}

NTSTATUS CStreamInterfaceBuilder::AddToStream(PVOID context, const EngineFormat* format, UCHAR alternateSetting)
{
    // Callback for EnumerateUac10Formats with the builder as context. Formats counts the formats
    // actually added, so PublishStream can tell whether any were.
    auto* builder = static_cast<CStreamInterfaceBuilder*>(context);
    NTSTATUS status = builder->Stream->AddFormat(format, alternateSetting);
    if (NT_SUCCESS(status)) {
        ++builder->Formats;
    }
    return status;
}

// The Class 1.0 form: the stream comes with the first AS_GENERAL, whose wFormatTag every
// FORMAT_TYPE after it uses.
class CHalUAC10::CInterfaceBuilder10 : public CStreamInterfaceBuilder {
public:
    CInterfaceBuilder10(CHalUAC10* hal, PUSB_CONFIGURATION_DESCRIPTOR configuration)
        : CStreamInterfaceBuilder(configuration), m_Hal(hal), m_FormatTag(0)
    {}

    NTSTATUS OnGeneral(const CDescriptorView& descriptor) override
    {
        // Every AS_GENERAL updates the format tag at byte 5, but only the first one, through byte
        // 3, links a terminal and creates the stream.
        if (descriptor.Length() < kAsGeneralLength) {
            return STATUS_INVALID_PARAMETER;
        }
        m_FormatTag = descriptor.U16At(5);
        if (Stream) {
            return STATUS_SUCCESS;
        }
        CUac10Unit* terminal = nullptr;
        NTSTATUS status = m_Hal->FindStreamTerminal(descriptor.U8At(3), &terminal, &TerminalNodeId);
        if (NT_SUCCESS(status)) {
            status =
                m_Hal->CreateStream(terminal->GetKind() == AcOutputTerminal, InterfaceNumber, TerminalNodeId, &Stream);
        }
        return status;
    }

    // A descriptor that names no audio, or an alternate setting whose data endpoint carries no
    // bytes, adds no formats.
    NTSTATUS OnFormatType(const CDescriptorView& descriptor) override
    {
        if (!Stream) {
            // A FORMAT_TYPE seen before any AS_GENERAL fails the walk.
            return STATUS_INVALID_PARAMETER;
        }
        Uac10FormatType type;
        NTSTATUS status = ParseUac10FormatType(descriptor, &type);
        if (!NT_SUCCESS(status)) {
            return status;
        }
        if (!IsUsableUac10FormatType(type)) {
            DbgPrint(
                "USB audio: interface %u alternate setting %u: format type I with %u channels, %u-byte "
                "subframes and %u bits skipped\n",
                InterfaceNumber, AlternateSetting, type.Channels, type.SubframeSize, type.BitResolution);
            // Success lets the walk go on to the next descriptor.
            return STATUS_SUCCESS;
        }
        if (!DataEndpointCarriesBytes()) {
            return STATUS_SUCCESS;
        }
        BOOLEAN capture = Stream->IsCapture() != 0;
        // Families that offer their render endpoint as 7.1 whatever the descriptor says.
        if (m_Hal->OffersEightChannelRender() && !capture) {
            type.Channels = kSurroundRenderChannels;
        }
        EngineFormat base;
        MakeUac10Format(type, Uac10ChannelMask(type.Channels, capture), &base);
        status = EnumerateUac10Formats(type, base, m_FormatTag, AlternateSetting, AddToStream, this);
        // Capture formats with at most three channels are offered a second time with a zero
        // channel mask. A two-channel capture format therefore appears twice, once with its mask
        // and once without.
        if (NT_SUCCESS(status) && capture && type.Channels <= 3) {
            base.dwChannelMask = 0;
            status = EnumerateUac10Formats(type, base, m_FormatTag, AlternateSetting, AddToStream, this);
        }
        return status;
    }

private:
    CHalUAC10* m_Hal;
    USHORT m_FormatTag;
};

NTSTATUS CHalUAC10::CreateStream(BOOLEAN capture, ULONG interfaceNumber, ULONG terminalNodeId, CUSBStreamBase** stream)
{
    // The caller receives the reference taken by AddRef. If Init fails, that reference stays in
    // *stream for the caller to release.
    if (capture) {
        *stream = new (NonPagedPoolNx, kHalUac10Tag) CUSBStream10Capture(nullptr, interfaceNumber, terminalNodeId);
    } else {
        *stream = new (NonPagedPoolNx, kHalUac10Tag) CUSBStream10Render(nullptr, interfaceNumber, terminalNodeId);
    }
    if (!*stream) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    (*stream)->AddRef();
    return (*stream)->Init(capture ? 1 : 0, static_cast<IHalAdapter*>(this));
}

// The first AudioControl or AudioStreaming interface of the device's configuration is built;
// a configuration without one builds nothing.
NTSTATUS CHalUAC10::BuildFromConfiguration(UCHAR subclass)
{
    PAGED_CODE();
    CInterfaceRef<IUsbDeviceIo> io;
    NTSTATUS status = io.Query(OuterUnknown(), IID_IUsbDeviceIo);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    PUSB_CONFIGURATION_DESCRIPTOR config = io->GetConfigurationDescriptor();
    if (!config) {
        return STATUS_UNSUCCESSFUL;
    }
    const UCHAR* bytes = reinterpret_cast<const UCHAR*>(config);
    ULONG total = config->wTotalLength;
    PUSB_INTERFACE_DESCRIPTOR found = FindAudioInterface(bytes, total, 0, subclass);
    if (!found) {
        return STATUS_SUCCESS;
    }
    // Bytes from the found interface to the end of the configuration. A total of 200 with the
    // interface at offset 18 gives 182.
    ULONG remaining = total - static_cast<ULONG>(reinterpret_cast<const UCHAR*>(found) - bytes);
    if (subclass == kAudioControlSubclass) {
        // Remembered so OpenStatusInterface later finds the same control interface.
        m_ControlInterface = found->bInterfaceNumber;
        return BuildTopology(found, remaining);
    }
    return BuildStreams(config, found, remaining);
}

NTSTATUS CHalUAC10::BuildStreamsFromConfiguration()
{
    PAGED_CODE();
    return BuildFromConfiguration(kAudioStreamingSubclass);
}

NTSTATUS CHalUAC10::BuildStreams(PUSB_CONFIGURATION_DESCRIPTOR configuration,
                                 PUSB_INTERFACE_DESCRIPTOR firstStreamingInterface, ULONG length)
{
    PAGED_CODE();
    // The first interface must be a whole audio-streaming interface descriptor within length, and
    // its protocol must match InterfaceProtocol.
    if (!configuration || !firstStreamingInterface || length <= 8 ||
        firstStreamingInterface->bLength < kInterfaceLength || firstStreamingInterface->bLength > length ||
        firstStreamingInterface->bInterfaceClass != kAudioClass ||
        firstStreamingInterface->bInterfaceSubClass != kAudioStreamingSubclass ||
        firstStreamingInterface->bInterfaceProtocol != InterfaceProtocol()) {
        return STATUS_INVALID_PARAMETER;
    }
    const UCHAR* area = reinterpret_cast<const UCHAR*>(firstStreamingInterface);
    ULONG offset = 0;
    // Each pass builds one interface. The next search starts where that walk stopped, and when no
    // further interface is found, offset is set to length, which ends the loop.
    while (offset < length) {
        ULONG consumed = offset;
        NTSTATUS status = BuildStreamInterface(configuration, area, length, offset, &consumed);
        if (!NT_SUCCESS(status)) {
            return status;
        }
        PUSB_INTERFACE_DESCRIPTOR next = FindAudioInterface(area, length, consumed, kAudioStreamingSubclass);
        offset = next ? static_cast<ULONG>(reinterpret_cast<const UCHAR*>(next) - area) : length;
    }
    if (GetEngineCount() == 0) {
        DbgPrint("USB audio: no streaming interface can carry audio\n");
        return STATUS_DEVICE_CONFIGURATION_ERROR;
    }
    // Listeners are wired only once every engine and its path exist.
    return WireEndpointTypeListeners();
}

NTSTATUS CHalUAC10::BuildStreamInterface(PUSB_CONFIGURATION_DESCRIPTOR configuration, const UCHAR* area, ULONG length,
                                         ULONG offset, PULONG consumed)
{
    CInterfaceBuilder10 builder(this, configuration);
    return PublishStream(WalkStreamInterface(area, length, offset, consumed, &builder), &builder);
}

NTSTATUS CHalUAC10::WalkStreamInterface(const UCHAR* area, ULONG length, ULONG offset, PULONG consumed,
                                        CStreamInterfaceBuilder* builder)
{
    // offset points at an interface descriptor. consumed starts just past it, so it is valid even
    // when nothing follows.
    auto* iface = reinterpret_cast<PUSB_INTERFACE_DESCRIPTOR>(const_cast<UCHAR*>(area + offset));
    builder->InterfaceNumber = iface->bInterfaceNumber;
    builder->AlternateSetting = iface->bAlternateSetting;
    ULONG after = offset + iface->bLength;
    *consumed = after;
    CDescriptorWalker walker(area + after, length - after);
    CDescriptorView view;
    NTSTATUS status = STATUS_SUCCESS;
    while (NT_SUCCESS(status) && walker.Next(&view)) {
        // An interface descriptor with the same number starts a further alternate setting, so
        // later formats are tagged with its setting. A different number falls through to the
        // break.
        if (view.Type() == USB_INTERFACE_DESCRIPTOR_TYPE && view.Length() >= kInterfaceLength &&
            view.U8At(2) == builder->InterfaceNumber) {
            builder->AlternateSetting = view.U8At(3);
        } else if (view.Type() == USB_ENDPOINT_DESCRIPTOR_TYPE || view.Type() == kCsEndpoint) {
            // part of the alternate setting, nothing to build
        } else if (view.Type() == kCsInterface && view.Subtype() == AsGeneral) {
            status = builder->OnGeneral(view);
        } else if (view.Type() == kCsInterface && view.Subtype() == AsFormatType) {
            status = builder->OnFormatType(view);
        } else {
            // Any other descriptor ends this interface. The outer loop then searches for the next
            // one from consumed.
            break;
        }
        *consumed = static_cast<ULONG>(view.Bytes() + view.Length() - area);
    }
    if (NT_SUCCESS(status) && walker.Malformed()) {
        status = STATUS_UNSUCCESSFUL;
    }
    return status;
}

NTSTATUS CHalUAC10::PublishStream(NTSTATUS walked, CStreamInterfaceBuilder* builder)
{
    CUSBStreamBase* stream = builder->Stream;
    if (!stream) {
        return walked;
    }
    NTSTATUS status = walked;
    // A stream whose walk succeeded is published only if it gained formats. After a failed walk it
    // is published only when KeepsEngineOfFailedWalk allows it, and the walk's failure is still
    // returned.
    if (NT_SUCCESS(walked) ? builder->Formats != 0 : KeepsEngineOfFailedWalk()) {
        NTSTATUS published = AddEngine(stream);
        if (NT_SUCCESS(published)) {
            published = ConnectStreamPath(stream, builder->TerminalNodeId);
        }
        status = NT_SUCCESS(walked) ? published : walked;
    } else if (NT_SUCCESS(walked)) {
        DbgPrint("USB audio: interface %u has no usable alternate setting\n", builder->InterfaceNumber);
    }
    // The DSP switch and buffers are added only for a published stream that has formats.
    if (NT_SUCCESS(status) && builder->Formats != 0) {
        status = AddStreamDspSwitch(stream);
        if (NT_SUCCESS(status)) {
            status = stream->AllocateDspBuffers();
        }
    }
    return status;
}

// terminalLink comes from the AS_GENERAL descriptor. Only input or output terminals are accepted,
// and their output node id is reported.
NTSTATUS CHalUAC10::FindStreamTerminal(ULONG terminalLink, CUac10Unit** terminal, PULONG nodeId)
{
    *terminal = FindUnitObject(terminalLink);
    if (!*terminal) {
        return STATUS_UNSUCCESSFUL;
    }
    if ((*terminal)->GetKind() != AcInputTerminal && (*terminal)->GetKind() != AcOutputTerminal) {
        return STATUS_INVALID_PARAMETER;
    }
    return (*terminal)->GetOutputNodeId(nodeId);
}

// A capture stream collects units starting from its terminal node. A render stream searches
// upstream from each output terminal with a nonzero type, breadth-first, for the stream's terminal
// node. Every output that reaches it collects its path. If none reaches it, the result is
// STATUS_INVALID_PARAMETER.
NTSTATUS CHalUAC10::ConnectStreamPath(CUSBStreamBase* stream, ULONG terminalNodeId)
{
    PAGED_CODE();
    if (stream->IsCapture()) {
        return CollectStreamUnits(stream, terminalNodeId);
    }
    ULONG outputs[kMaxOutputTerminals];
    ULONG outputCount = 0;
    PAUDIOUNIT unit;
    for (ULONG i = 0; outputCount < kMaxOutputTerminals && NT_SUCCESS(GetUnit(i, &unit)); ++i) {
        CInterfaceRef<ITerminalNode> terminal;
        ULONG type = 0;
        if (unit->GetKind() == UnitKindOutputTerminal && NT_SUCCESS(terminal.Query(unit, IID_ITerminalNode)) &&
            NT_SUCCESS(terminal->GetType(&type)) && type != 0) {
            outputs[outputCount++] = unit->GetId();
        }
    }
    if (outputCount == 0) {
        return STATUS_INVALID_PARAMETER;
    }
    BOOLEAN reached = FALSE;
    for (ULONG o = 0; o < outputCount; ++o) {
        CNodeRing ring;
        // Each output gets a fresh visited set, so each search is independent.
        CVisitedSet visited(GetUnitCount());
        if (!visited.IsValid()) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        NTSTATUS status = ring.Push(1, &outputs[o]);
        BOOLEAN found = FALSE;
        while (NT_SUCCESS(status) && !found && !ring.IsEmpty()) {
            ULONG id = ring.Pop();
            if (id == terminalNodeId) {
                found = TRUE;
                break;
            }
            PAUDIOUNIT node = nullptr;
            // Already-visited and unknown ids are skipped, so a cycle in the descriptors cannot
            // loop forever.
            if (!visited.Add(id) || !NT_SUCCESS(FindUnitById(id, &node))) {
                continue;
            }
            ULONG sources[kMaxSourcesRead];
            ULONG count = kMaxSourcesRead;
            if (node->GetSourceCount() && NT_SUCCESS(node->GetSourceIds(&count, sources))) {
                // A push that overflows the ring fails the whole connect.
                status = ring.Push(count, sources);
            }
        }
        if (!NT_SUCCESS(status)) {
            return status;
        }
        if (found) {
            reached = TRUE;
            status = CollectStreamUnits(stream, outputs[o]);
            if (!NT_SUCCESS(status)) {
                return status;
            }
        }
    }
    return reached ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

// Units are added breadth-first from the start node, skipping ids already on the path. An unknown
// id or a ring overflow fails the walk. A Sum unit is added, but its sources are not followed, so
// each branch stops there.
NTSTATUS CHalUAC10::CollectStreamUnits(PSTREAMENGINE engine, ULONG startNodeId)
{
    PAGED_CODE();
    if (!engine) {
        return STATUS_INVALID_PARAMETER;
    }
    auto* stream = static_cast<CStreamEngine*>(engine);
    CNodeRing ring;
    NTSTATUS status = ring.Push(1, &startNodeId);
    while (NT_SUCCESS(status) && !ring.IsEmpty()) {
        ULONG id = ring.Pop();
        if (PathHolds(stream, id)) {
            continue;
        }
        PAUDIOUNIT node = nullptr;
        status = FindUnitById(id, &node);
        if (NT_SUCCESS(status)) {
            status = stream->AddPathUnit(node);
        }
        if (NT_SUCCESS(status) && node->GetSourceCount() && node->GetKind() != UnitKindSum) {
            ULONG sources[kMaxSourcesRead];
            ULONG count = kMaxSourcesRead;
            status = node->GetSourceIds(&count, sources);
            if (NT_SUCCESS(status)) {
                status = ring.Push(count, sources);
            }
        }
    }
    return status;
}

NTSTATUS CHalUAC10::AddStreamDspSwitch(CUSBStreamBase* stream)
{
    // Only a path of exactly two units gets a switch.
    if (stream->GetPathUnitCount() != 2) {
        return STATUS_SUCCESS;
    }
    PAUDIOUNIT first = nullptr;
    PAUDIOUNIT second = nullptr;
    stream->GetPathUnit(0, &first);
    stream->GetPathUnit(1, &second);
    // If the first unit is not an input terminal, the second unit's id is used.
    ULONG inputId = first->GetKind() == UnitKindInputTerminal ? first->GetId() : second->GetId();
    // The switch takes the current unit count as its id, which makes it the next id in the unit
    // list.
    ULONG switchId = GetUnitCount();
    auto* dspSwitch = new (NonPagedPoolNx, kHalUac10Tag) CDspSwitchControl(nullptr, switchId);
    if (!dspSwitch) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    dspSwitch->AddRef();
    NTSTATUS status = dspSwitch->Init(inputId, 1);
    if (NT_SUCCESS(status)) {
        status = AddUnit(dspSwitch);
    }
    if (NT_SUCCESS(status)) {
        status = stream->AddPathUnit(dspSwitch);
    }
    if (NT_SUCCESS(status)) {
        status = stream->AddDspObject(dspSwitch);
    }
    if (NT_SUCCESS(status)) {
        PVOID item = nullptr;
        // Each output terminal whose output node is the path's first unit is connected to the
        // switch. GetAt returning FALSE ends the scan.
        for (LONG i = 0; m_UnitObjects->GetAt(i, &item); ++i) {
            auto* unit = static_cast<CUac10Unit*>(item);
            ULONG output = 0;
            if (unit->GetKind() == AcOutputTerminal && NT_SUCCESS(unit->GetOutputNodeId(&output)) &&
                output == first->GetId()) {
                unit->ConnectFirstNode(1, &switchId);
            }
        }
    }
    // Drops the reference held since construction, on success and failure alike.
    static_cast<IAudioUnit*>(dspSwitch)->Release();
    return status;
}

// Every control on the single-source chain in front of an endpoint-type node reloads its
// values when the endpoint type changes.
NTSTATUS CHalUAC10::WireEndpointTypeListeners()
{
    PAUDIOUNIT unit;
    for (ULONG i = 0; NT_SUCCESS(GetUnit(i, &unit)); ++i) {
        CInterfaceRef<ITerminalTypeNode> typeNode;
        ULONG id = 0;
        ULONG count = 1;
        ULONG type = 0;
        // Only endpoint-type nodes with ITerminalTypeNode, exactly one source and a readable type
        // are wired. For a node fed by unit 4, unit 4 gets the type and a listener, then unit 4's
        // single source follows. The walk stops at a node with zero or several sources, or an
        // unknown id.
        if (unit->GetKind() != UnitKindEndpointType || !NT_SUCCESS(typeNode.Query(unit, IID_ITerminalTypeNode)) ||
            !NT_SUCCESS(unit->GetSourceIds(&count, &id)) || count != 1 || !NT_SUCCESS(typeNode->GetType(&type))) {
            continue;
        }
        // A chain cannot hold more nodes than there are: a longer walk is going round a cycle.
        for (ULONG steps = 0; steps < GetUnitCount(); ++steps) {
            PAUDIOUNIT node = nullptr;
            if (!NT_SUCCESS(FindUnitById(id, &node))) {
                break;
            }
            CInterfaceRef<IControlValue> control;
            if (NT_SUCCESS(control.Query(node, IID_IControlValue))) {
                control->SetEndpointType(type, nullptr);
                typeNode->AddListener(control.Get());
            }
            // count goes in as the buffer capacity, so it is reset before each read.
            count = 1;
            if (node->GetSourceCount() != 1 || !NT_SUCCESS(node->GetSourceIds(&count, &id))) {
                break;
            }
        }
    }
    // Nodes that fail a check are skipped, so this always reports success.
    return STATUS_SUCCESS;
}
