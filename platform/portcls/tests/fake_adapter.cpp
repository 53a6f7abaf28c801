// The fake adapter driver: miniports as small as the model's contract allows.
#include "fake_adapter.h"

#include <cstdio>

namespace fake {

// The log lives in a function-local static, so it exists from first use and collects power, stream
// and buffer messages from all the fakes in call order.
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

// Holds the most recent property request seen by a fake handler. Each call to Remember overwrites
// it.
SeenRequest& LastRequest()
{
    static SeenRequest seen;
    return seen;
}

// Counts the fake COM objects currently alive. The Unknown constructor and destructor adjust it,
// so a nonzero value after teardown means some reference was never released.
std::atomic<int>& LiveObjects()
{
    static std::atomic<int> live{0};
    return live;
}

namespace {

// DEVICE_POWER_STATE numbers PowerDeviceD0 as 1, so one is subtracted. For example, PowerDeviceD3
// (4) with "wave" gives "wave D3".
std::string PowerText(const char* who, POWER_STATE state)
{
    return std::string(who) + " D" + std::to_string(int(state.DeviceState) - 1);
}

// Reference counting shared by the fakes.
template <class... Interfaces>
class Unknown : public Interfaces... {
public:
    // The count starts at 1, so whoever calls new owns the first reference and must Release it.
    Unknown() { ++LiveObjects(); }
    virtual ~Unknown() { --LiveObjects(); }
    ULONG AddRef() override { return ULONG(++refs_); }
    ULONG Release() override
    {
        LONG refs = --refs_;
        if (refs == 0) delete this;
        return ULONG(refs);
    }

private:
    std::atomic<LONG> refs_{1};
};

// Copies only sizes, the verb, the node and the first instance word. The request buffers belong to
// the caller and are not kept.
void Remember(PPCPROPERTY_REQUEST request)
{
    SeenRequest& seen = LastRequest();
    seen.node = request->Node;
    seen.verb = request->Verb;
    seen.instanceSize = request->InstanceSize;
    // An instance shorter than four bytes has no word to read, so the all-ones sentinel is
    // recorded instead.
    seen.firstInstanceWord = request->InstanceSize >= 4 ? *static_cast<PULONG>(request->Instance) : 0xFFFFFFFF;
    seen.valueSize = request->ValueSize;
}

// --- Topology ------------------------------------------------------------------------------

bool g_failTopologyInit = false;

class Topology;
// Points at the first topology miniport that finished Init. The destructor clears it, so
// RaiseControlChange can only target a live one.
Topology* g_topology = nullptr;

NTSTATUS VolumeHandler(PPCPROPERTY_REQUEST request);
NTSTATUS JackHandler(PPCPROPERTY_REQUEST request);
NTSTATUS ChangeEventHandler(PPCEVENT_REQUEST request);

// Both nodes of the topology filter share this table, so one handler serves volume and mute on
// either node.
const PCPROPERTY_ITEM kVolumeProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL,
     KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_BASICSUPPORT, VolumeHandler},
    // Mute without basic support of its own: PortCls answers basic support for it.
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET, VolumeHandler},
};
// Only enable and basic support are declared. The handler below acts only on the add verb.
const PCEVENT_ITEM kChangeEvents[] = {
    {&KSEVENTSETID_AudioControlChange, KSEVENT_CONTROL_CHANGE, KSEVENT_TYPE_ENABLE | KSEVENT_TYPE_BASICSUPPORT,
     ChangeEventHandler},
};
DEFINE_PCAUTOMATION_TABLE_PROP_EVENT(kVolumeTable, kVolumeProperties, kChangeEvents);

const PCPROPERTY_ITEM kTopologyFilterProperties[] = {
    {&KSPROPSETID_Jack, KSPROPERTY_JACK_DESCRIPTION, KSPROPERTY_TYPE_GET, JackHandler},
};
DEFINE_PCAUTOMATION_TABLE_PROP(kTopologyFilterTable, kTopologyFilterProperties);

// A single analog audio range shared by every bridge pin in both filters.
KSDATARANGE kAnalogRange = {{{sizeof(KSDATARANGE), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_ANALOG,
                              KSDATAFORMAT_SPECIFIER_NONE}}};
PKSDATARANGE kAnalogRanges[] = {&kAnalogRange};

// Builds a bridge pin with no communication and no instance limits, carrying only the analog
// range, a direction and a category.
PCPIN_DESCRIPTOR BridgePin(KSPIN_DATAFLOW flow, const GUID* category)
{
    PCPIN_DESCRIPTOR pin = {};
    pin.KsPinDescriptor.DataRangesCount = 1;
    pin.KsPinDescriptor.DataRanges = kAnalogRanges;
    pin.KsPinDescriptor.DataFlow = flow;
    pin.KsPinDescriptor.Communication = KSPIN_COMMUNICATION_NONE;
    pin.KsPinDescriptor.Category = category;
    return pin;
}

const PCPIN_DESCRIPTOR kTopologyPins[] = {BridgePin(KSPIN_DATAFLOW_IN, &KSCATEGORY_AUDIO),
                                          BridgePin(KSPIN_DATAFLOW_OUT, &KSNODETYPE_SPEAKER)};
const PCNODE_DESCRIPTOR kTopologyNodes[] = {{0, &kVolumeTable, &KSNODETYPE_VOLUME, nullptr},
                                            {0, &kVolumeTable, &KSNODETYPE_MUTE, nullptr}};
// Connections go from node pin 0 to node pin 1. Data runs from filter pin 0 through node 0
// (volume) and node 1 (mute) to filter pin 1.
const PCCONNECTION_DESCRIPTOR kTopologyConnections[] = {
    {PCFILTER_NODE, 0, 0, 1}, {0, 0, 1, 1}, {1, 0, PCFILTER_NODE, 1}};
const GUID kTopologyCategories[] = {KSCATEGORY_AUDIO, KSCATEGORY_TOPOLOGY};
// The counts here must match the arrays: 2 pins, 2 nodes, 3 connections and 2 categories. The port
// reads the arrays only up to these counts.
PCFILTER_DESCRIPTOR kTopologyFilter = {0,
                                       &kTopologyFilterTable,
                                       sizeof(PCPIN_DESCRIPTOR),
                                       2,
                                       kTopologyPins,
                                       sizeof(PCNODE_DESCRIPTOR),
                                       2,
                                       kTopologyNodes,
                                       3,
                                       kTopologyConnections,
                                       2,
                                       kTopologyCategories};

// The fake topology miniport also answers IPowerNotify, so the port can forward device power
// changes to it.
class Topology : public Unknown<IMiniportTopology, IPowerNotify> {
public:
    LONG volume[2] = {0, 0};
    PPORTTOPOLOGY port = nullptr;
    IPortEvents* events = nullptr;

    // Releases the event interface and port reference taken in Init. A miniport whose Init failed
    // or never ran holds neither, and releases nothing.
    ~Topology() override
    {
        if (g_topology == this) g_topology = nullptr;
        if (events) events->Release();
        if (port) port->Release();
    }
    // IID_IMiniport returns the IMiniportTopology subobject. The property and event handlers rely
    // on MajorTarget pointing there.
    NTSTATUS QueryInterface(REFIID iid, PVOID* object) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IMiniport) ||
            IsEqualGUID(iid, IID_IMiniportTopology))
            *object = static_cast<IMiniportTopology*>(this);
        else if (IsEqualGUID(iid, IID_IPowerNotify))
            *object = static_cast<IPowerNotify*>(this);
        else {
            *object = nullptr;
            return STATUS_INVALID_PARAMETER;
        }
        AddRef();
        return STATUS_SUCCESS;
    }
    NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR* description) override
    {
        *description = &kTopologyFilter;
        return STATUS_SUCCESS;
    }
    NTSTATUS DataRangeIntersection(ULONG, PKSDATARANGE, PKSDATARANGE, ULONG, PVOID, PULONG) override
    {
        return STATUS_NOT_IMPLEMENTED;
    }
    // With g_failTopologyInit set, Init fails before taking any reference. This lets a test drive
    // the port's failed-Init path.
    NTSTATUS Init(PUNKNOWN, PRESOURCELIST, PPORTTOPOLOGY Port) override
    {
        if (g_failTopologyInit) return STATUS_DEVICE_CONFIGURATION_ERROR;
        port = Port;
        port->AddRef();
        PVOID portEvents = nullptr;
        // The IPortEvents pointer comes with its own reference, released in the destructor. If the
        // query fails, events stays null and event enables are refused.
        port->QueryInterface(IID_IPortEvents, &portEvents);
        events = static_cast<IPortEvents*>(portEvents);
        if (!g_topology) g_topology = this;
        return STATUS_SUCCESS;
    }
    VOID PowerChangeNotify(POWER_STATE state) override { Log().push_back(PowerText("topology", state)); }
};

NTSTATUS VolumeHandler(PPCPROPERTY_REQUEST request)
{
    Remember(request);
    // MajorTarget is the IMiniportTopology subobject, so the first cast recovers that interface
    // and the second moves to the Topology holding the volume array.
    auto that = static_cast<Topology*>(static_cast<IMiniportTopology*>(request->MajorTarget));
    // Only volume declares basic support, so this branch answers it alone. Mute's basic support is
    // left to PortCls.
    if (request->Verb == KSPROPERTY_TYPE_BASICSUPPORT) {
        if (request->ValueSize < sizeof(ULONG)) return STATUS_BUFFER_TOO_SMALL;
        *static_cast<PULONG>(request->Value) = 0x203;
        request->ValueSize = sizeof(ULONG);
        return STATUS_SUCCESS;
    }
    // Both the instance (the channel) and the value must hold a LONG, and only channels 0 and 1
    // exist. For example, channel 2 fails with STATUS_INVALID_PARAMETER.
    if (request->InstanceSize < sizeof(LONG) || request->ValueSize < sizeof(LONG)) return STATUS_INVALID_PARAMETER;
    LONG channel = *static_cast<PLONG>(request->Instance);
    if (channel < 0 || channel > 1) return STATUS_INVALID_PARAMETER;
    // Volume and mute requests read and write the same per-channel array.
    if (request->Verb == KSPROPERTY_TYPE_GET)
        *static_cast<PLONG>(request->Value) = that->volume[channel];
    else
        that->volume[channel] = *static_cast<PLONG>(request->Value);
    // The reply length is reported as exactly one LONG, whatever buffer size was offered.
    request->ValueSize = sizeof(LONG);
    return STATUS_SUCCESS;
}

// Answers a KSMULTIPLE_ITEM header followed by one jack description.
NTSTATUS JackHandler(PPCPROPERTY_REQUEST request)
{
    Remember(request);
    const ULONG needed = sizeof(KSMULTIPLE_ITEM) + sizeof(KSJACK_DESCRIPTION);
    // A zero-length value is a size query. The needed size is returned with
    // STATUS_BUFFER_OVERFLOW; any nonzero buffer shorter than that gets STATUS_BUFFER_TOO_SMALL.
    if (request->ValueSize == 0) {
        request->ValueSize = needed;
        return STATUS_BUFFER_OVERFLOW;
    }
    if (request->ValueSize < needed) return STATUS_BUFFER_TOO_SMALL;
    auto header = static_cast<PKSMULTIPLE_ITEM>(request->Value);
    header->Size = needed;
    header->Count = 1;
    // The jack description starts right after the header, which is why needed counts both
    // structures.
    auto jack = reinterpret_cast<PKSJACK_DESCRIPTION>(header + 1);
    *jack = {};
    jack->ChannelMapping = KSAUDIO_SPEAKER_STEREO;
    jack->Color = 0x00FF00;
    jack->IsConnected = TRUE;
    request->ValueSize = needed;
    return STATUS_SUCCESS;
}

// On the add verb, the entry goes onto the port's event list, where GenerateEventList can find it.
// Any other verb succeeds without action.
NTSTATUS ChangeEventHandler(PPCEVENT_REQUEST request)
{
    auto that = static_cast<Topology*>(static_cast<IMiniportTopology*>(request->MajorTarget));
    if (request->Verb == PCEVENT_VERB_ADD) {
        // A null entry, or a miniport whose Init did not obtain IPortEvents, makes the enable
        // fail.
        if (!request->EventEntry || !that->events) return STATUS_UNSUCCESSFUL;
        that->events->AddEventToEventList(request->EventEntry);
    }
    return STATUS_SUCCESS;
}

}  // namespace

// --- WaveRT --------------------------------------------------------------------------------

static WaveStream* g_stream = nullptr;

// The fake WaveRT output stream is published through g_stream for the test helpers. It keeps a
// reference on its port stream for as long as it lives.
class WaveStream : public Unknown<IMiniportWaveRTStreamNotification, IMiniportWaveRTOutputStream> {
public:
    WaveStream(PPORTWAVERTSTREAM port) : port_(port) { port_->AddRef(); }
    // The port-stream reference is released last, after the stream has logged its release, because
    // buffer calls above go through port_.
    ~WaveStream() override
    {
        if (g_stream == this) g_stream = nullptr;
        Log().push_back("stream released");
        port_->Release();
    }
    NTSTATUS QueryInterface(REFIID iid, PVOID* object) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IMiniportWaveRTStream) ||
            IsEqualGUID(iid, IID_IMiniportWaveRTStreamNotification))
            *object = static_cast<IMiniportWaveRTStreamNotification*>(this);
        else if (IsEqualGUID(iid, IID_IMiniportWaveRTOutputStream))
            *object = static_cast<IMiniportWaveRTOutputStream*>(this);
        else {
            *object = nullptr;
            return STATUS_INVALID_PARAMETER;
        }
        AddRef();
        return STATUS_SUCCESS;
    }
    NTSTATUS SetFormat(PKSDATAFORMAT) override { return STATUS_SUCCESS; }
    NTSTATUS SetState(KSSTATE state) override
    {
        Log().push_back("stream state " + std::to_string(int(state)));
        return STATUS_SUCCESS;
    }
    // Play and write offsets both report playOffset, which only CompletePacket changes.
    NTSTATUS GetPosition(PKSAUDIO_POSITION position) override
    {
        position->PlayOffset = position->WriteOffset = playOffset;
        return STATUS_SUCCESS;
    }
    NTSTATUS AllocateAudioBuffer(ULONG size, PMDL* mdl, ULONG* actual, ULONG* offset,
                                 MEMORY_CACHING_TYPE* cache) override
    {
        PHYSICAL_ADDRESS high;
        // The highest physical address the allocated pages may lie at, passed to the port stream's
        // page allocator.
        high.QuadPart = 0xFFFFFFFF;
        mdl_ = port_->AllocatePagesForMdl(high, size);
        if (!mdl_) return STATUS_INSUFFICIENT_RESOURCES;
        // The pages are mapped cached to match the caching type reported to the port. The whole
        // request is reported as allocated, starting at offset 0.
        buffer = static_cast<PUCHAR>(port_->MapAllocatedPages(mdl_, MmCached));
        *mdl = mdl_;
        *actual = size;
        *offset = 0;
        *cache = MmCached;
        return STATUS_SUCCESS;
    }
    VOID FreeAudioBuffer(PMDL mdl, ULONG) override
    {
        Log().push_back("buffer freed");
        // Unmaps before freeing, since the mapping refers to the pages that FreePagesFromMdl gives
        // back.
        port_->UnmapAllocatedPages(buffer, mdl);
        port_->FreePagesFromMdl(mdl);
        buffer = nullptr;
    }
    VOID GetHWLatency(PKSRTAUDIO_HWLATENCY latency) override { *latency = {32, 0, 4}; }
    NTSTATUS GetPositionRegister(PKSRTAUDIO_HWREGISTER) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS GetClockRegister(PKSRTAUDIO_HWREGISTER) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS AllocateBufferWithNotification(ULONG count, ULONG size, PMDL* mdl, ULONG* actual, ULONG* offset,
                                            MEMORY_CACHING_TYPE* cache) override
    {
        // Records the requested notification count, which StreamNotifications exposes, then
        // allocates as in the plain case.
        notifications = count;
        return AllocateAudioBuffer(size, mdl, actual, offset, cache);
    }
    VOID FreeBufferWithNotification(PMDL mdl, ULONG size) override { FreeAudioBuffer(mdl, size); }
    // Every registered event is signalled by CompletePacket. Registering the same event twice
    // keeps it twice.
    NTSTATUS RegisterNotificationEvent(PKEVENT event) override
    {
        events.push_back(event);
        return STATUS_SUCCESS;
    }
    NTSTATUS UnregisterNotificationEvent(PKEVENT event) override
    {
        // Removes only the first matching registration, returning after the erase because it
        // invalidates the iterator. An unknown event gives STATUS_NOT_FOUND.
        for (auto it = events.begin(); it != events.end(); ++it) {
            if (*it == event) {
                events.erase(it);
                return STATUS_SUCCESS;
            }
        }
        return STATUS_NOT_FOUND;
    }
    NTSTATUS SetWritePacket(ULONG packet, DWORD, ULONG) override
    {
        Log().push_back("write packet " + std::to_string(packet));
        return STATUS_SUCCESS;
    }
    NTSTATUS GetOutputStreamPresentationPosition(KSAUDIO_PRESENTATION_POSITION* position) override
    {
        // One block is one 4-byte stereo 16-bit frame. For example, a playOffset of 4800 gives
        // 1200 blocks.
        position->u64PositionInBlocks = playOffset / 4;
        position->u64QPCPosition = 0;
        return STATUS_SUCCESS;
    }
    NTSTATUS GetPacketCount(ULONG* count) override
    {
        *count = packets;
        return STATUS_SUCCESS;
    }

    PUCHAR buffer = nullptr;
    ULONG notifications = 0;
    ULONG playOffset = 0;
    ULONG packets = 0;
    std::vector<PKEVENT> events;

private:
    PPORTWAVERTSTREAM port_;
    PMDL mdl_ = nullptr;
};

namespace {

// Accepts 2 channels, 16 bits only, and rates from 44100 to 48000. The attributes flag says an
// attribute list follows this range in the range array.
KSDATARANGE_AUDIO kPcmRange = {{{{sizeof(KSDATARANGE_AUDIO), KSDATARANGE_ATTRIBUTES, 0, 0, KSDATAFORMAT_TYPE_AUDIO,
                                  KSDATAFORMAT_SUBTYPE_PCM, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX}}},
                               2,
                               16,
                               16,
                               44100,
                               48000};
// The attribute list offers exactly one signal-processing mode, raw. Its header size covers the
// header plus that one attribute.
struct {
    KSMULTIPLE_ITEM header;
    KSATTRIBUTE_AUDIOSIGNALPROCESSING_MODE mode;
} kPcmAttributes = {{sizeof(KSMULTIPLE_ITEM) + sizeof(KSATTRIBUTE_AUDIOSIGNALPROCESSING_MODE), 1},
                    {{sizeof(KSATTRIBUTE_AUDIOSIGNALPROCESSING_MODE), 0, KSATTRIBUTEID_AUDIOSIGNALPROCESSING_MODE},
                     AUDIO_SIGNALPROCESSINGMODE_RAW}};
// By the KS attributes convention, the list sits right after its range, which is why the streaming
// pin counts two ranges.
PKSDATARANGE kPcmRanges[] = {&kPcmRange.DataRange, reinterpret_cast<PKSDATARANGE>(&kPcmAttributes)};

// Allows one instance per filter and one across the port, so a second pin create on pin 0 is
// refused while the first is open.
PCPIN_DESCRIPTOR StreamingPin()
{
    PCPIN_DESCRIPTOR pin = {};
    pin.MaxGlobalInstanceCount = 1;
    pin.MaxFilterInstanceCount = 1;
    pin.KsPinDescriptor.DataRangesCount = 2;
    pin.KsPinDescriptor.DataRanges = kPcmRanges;
    pin.KsPinDescriptor.DataFlow = KSPIN_DATAFLOW_IN;
    pin.KsPinDescriptor.Communication = KSPIN_COMMUNICATION_SINK;
    pin.KsPinDescriptor.Category = &KSCATEGORY_AUDIO;
    return pin;
}

const PCPIN_DESCRIPTOR kWavePins[] = {StreamingPin(), BridgePin(KSPIN_DATAFLOW_OUT, &KSCATEGORY_AUDIO)};
const PCNODE_DESCRIPTOR kWaveNodes[] = {{0, nullptr, &KSNODETYPE_DAC, nullptr}};
// Data runs from streaming pin 0 through the DAC node to bridge pin 1, and StartDevice connects
// that pin to the topology filter.
const PCCONNECTION_DESCRIPTOR kWaveConnections[] = {{PCFILTER_NODE, 0, 0, 1}, {0, 0, PCFILTER_NODE, 1}};
const GUID kWaveCategories[] = {KSCATEGORY_AUDIO, KSCATEGORY_RENDER, KSCATEGORY_REALTIME};
PCFILTER_DESCRIPTOR kWaveFilter = {
    0,          nullptr, sizeof(PCPIN_DESCRIPTOR), 2, kWavePins,      sizeof(PCNODE_DESCRIPTOR), 1,
    kWaveNodes, 2,       kWaveConnections,         3, kWaveCategories};

// The fake WaveRT miniport answers signal-processing modes and power notifications besides
// IMiniportWaveRT.
class Wave : public Unknown<IMiniportWaveRT, IMiniportAudioSignalProcessing, IPowerNotify> {
public:
    ~Wave() override
    {
        if (port_) port_->Release();
    }
    NTSTATUS QueryInterface(REFIID iid, PVOID* object) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IMiniport) || IsEqualGUID(iid, IID_IMiniportWaveRT))
            *object = static_cast<IMiniportWaveRT*>(this);
        else if (IsEqualGUID(iid, IID_IMiniportAudioSignalProcessing))
            *object = static_cast<IMiniportAudioSignalProcessing*>(this);
        else if (IsEqualGUID(iid, IID_IPowerNotify))
            *object = static_cast<IPowerNotify*>(this);
        else {
            *object = nullptr;
            return STATUS_INVALID_PARAMETER;
        }
        AddRef();
        return STATUS_SUCCESS;
    }
    NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR* description) override
    {
        *description = &kWaveFilter;
        return STATUS_SUCCESS;
    }
    // Answers 2-channel 16-bit PCM at the highest rate both sides allow.
    NTSTATUS DataRangeIntersection(ULONG, PKSDATARANGE client, PKSDATARANGE, ULONG outputLength, PVOID result,
                                   PULONG resultLength) override
    {
        *resultLength = sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE);
        if (outputLength == 0) return STATUS_BUFFER_OVERFLOW;
        if (outputLength < sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE)) return STATUS_BUFFER_TOO_SMALL;
        // Only client ranges at least as large as an audio range carry a maximum frequency to
        // compare.
        if (client->FormatSize < sizeof(KSDATARANGE_AUDIO)) return STATUS_NO_MATCH;
        auto audio = reinterpret_cast<PKSDATARANGE_AUDIO>(client);
        // Only the client's maximum is compared. For example, 96000 clamps to 48000, 44100 stays
        // 44100, and 32000 is below 44100 and gives STATUS_NO_MATCH.
        ULONG rate = std::min<ULONG>(audio->MaximumSampleFrequency, 48000);
        if (rate < 44100) return STATUS_NO_MATCH;
        KSDATAFORMAT_WAVEFORMATEXTENSIBLE format = {};
        // The client's range header supplies the major format and subformat. Size, flags and
        // specifier are then overwritten for a WAVEFORMATEXTENSIBLE format.
        format.DataFormat = *client;
        format.DataFormat.FormatSize = sizeof(format);
        format.DataFormat.Flags = 0;
        format.DataFormat.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
        WAVEFORMATEXTENSIBLE& w = format.WaveFormatExt;
        // Block align 4 is 2 channels × 2 bytes, and the average byte rate is rate × 4. For
        // example, 48000 gives 192000.
        w.Format = {WAVE_FORMAT_EXTENSIBLE, 2, rate, rate * 4, 4, 16, WORD(WAVEFORMATEXTENSIBLE_EXTRA)};
        w.Samples.wValidBitsPerSample = 16;
        w.dwChannelMask = KSAUDIO_SPEAKER_STEREO;
        w.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
        format.DataFormat.SampleSize = 4;
        std::memcpy(result, &format, sizeof(format));
        return STATUS_SUCCESS;
    }
    NTSTATUS Init(PUNKNOWN, PRESOURCELIST, PPORTWAVERT Port) override
    {
        port_ = Port;
        port_->AddRef();
        return STATUS_SUCCESS;
    }
    NTSTATUS NewStream(PMINIPORTWAVERTSTREAM* stream, PPORTWAVERTSTREAM portStream, ULONG pin, BOOLEAN capture,
                       PKSDATAFORMAT format) override
    {
        Log().push_back("new stream pin " + std::to_string(pin) + (capture ? " capture" : " render") + " size " +
                        std::to_string(format->FormatSize));
        // Each new stream replaces g_stream, so the helpers see the most recent stream. The stream
        // takes its own port-stream reference and hands its creation reference to the caller.
        g_stream = new WaveStream(portStream);
        *stream = g_stream;
        return STATUS_SUCCESS;
    }
    NTSTATUS GetDeviceDescription(PDEVICE_DESCRIPTION description) override
    {
        description->Master = TRUE;
        description->InterfaceType = PCIBus;
        return STATUS_SUCCESS;
    }
    // A null modes array asks for the count, which is 1. A non-null array needs room for one GUID,
    // or the answer is BUFFER_TOO_SMALL with the count. Only streaming pin 0 has modes.
    NTSTATUS GetModes(ULONG pin, GUID* modes, ULONG* count) override
    {
        if (!count) return STATUS_INVALID_PARAMETER;
        if (pin != 0) return STATUS_NOT_SUPPORTED;
        if (modes && *count >= 1)
            modes[0] = AUDIO_SIGNALPROCESSINGMODE_RAW;
        else if (modes) {
            *count = 1;
            return STATUS_BUFFER_TOO_SMALL;
        }
        *count = 1;
        return STATUS_SUCCESS;
    }
    VOID PowerChangeNotify(POWER_STATE state) override { Log().push_back(PowerText("wave", state)); }

private:
    PPORTWAVERT port_ = nullptr;
};

// --- Adapter -------------------------------------------------------------------------------

class Adapter : public Unknown<IAdapterPowerManagement> {
public:
    NTSTATUS QueryInterface(REFIID iid, PVOID* object) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IAdapterPowerManagement)) {
            *object = static_cast<IAdapterPowerManagement*>(this);
            AddRef();
            return STATUS_SUCCESS;
        }
        *object = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    VOID PowerChangeState(POWER_STATE state) override { Log().push_back(PowerText("adapter", state)); }
    NTSTATUS QueryPowerChangeState(POWER_STATE) override { return STATUS_SUCCESS; }
    NTSTATUS QueryDeviceCapabilities(PDEVICE_CAPABILITIES capabilities) override
    {
        // Adds D2 support to whatever capabilities the caller filled in, and logs that the query
        // happened.
        capabilities->DeviceD2 = 1;
        Log().push_back("capabilities");
        return STATUS_SUCCESS;
    }
};

PUNKNOWN g_topologyPort = nullptr;
PUNKNOWN g_wavePort = nullptr;
PDEVICE_OBJECT g_fdo = nullptr;

// Creates a port, initializes it with a fresh miniport and registers it under the given name. The
// reference is handed out only when everything succeeded.
template <class Miniport>
NTSTATUS Install(PDEVICE_OBJECT fdo, PIRP irp, REFCLSID portClass, PCWSTR name, PUNKNOWN adapter, PUNKNOWN* out)
{
    PPORT port = nullptr;
    NTSTATUS status = PcNewPort(&port, portClass);
    if (!NT_SUCCESS(status)) return status;
    auto miniport = new Miniport;
    status = port->Init(fdo, irp, static_cast<IMiniport*>(miniport), adapter, nullptr);
    if (NT_SUCCESS(status)) status = PcRegisterSubdevice(fdo, name, port);
    // Drops the creation reference. After a successful Init, the port's own query of the miniport
    // keeps it alive.
    miniport->Release();
    // On any failure, or when the caller does not want the port, the local reference is released.
    // A registered port stays held by its registration.
    if (NT_SUCCESS(status) && out)
        *out = port;
    else
        port->Release();
    return status;
}

// Power management is registered first, then the topology port, then the wave port. The physical
// connection comes last because it needs both ports.
NTSTATUS StartDevice(PDEVICE_OBJECT fdo, PIRP irp, PRESOURCELIST)
{
    g_fdo = fdo;
    auto adapter = new Adapter;
    NTSTATUS status = PcRegisterAdapterPowerManagement(static_cast<IAdapterPowerManagement*>(adapter), fdo);
    if (NT_SUCCESS(status)) status = Install<Topology>(fdo, irp, CLSID_PortTopology, u"Topo", adapter, &g_topologyPort);
    if (NT_SUCCESS(status)) status = Install<Wave>(fdo, irp, CLSID_PortWaveRT, u"SPKOut00Wave", adapter, &g_wavePort);
    // Wave pin 1 (the bridge out of the DAC) feeds topology pin 0 (the volume input).
    if (NT_SUCCESS(status)) status = PcRegisterPhysicalConnection(fdo, g_wavePort, 1, g_topologyPort, 0);
    adapter->Release();
    return status;
}

NTSTATUS DispatchPnp(PDEVICE_OBJECT fdo, PIRP irp)
{
    if (IoGetCurrentIrpStackLocation(irp)->MinorFunction == IRP_MN_REMOVE_DEVICE) {
        // Drops the references kept for the accessors before PortCls handles removal, so
        // TopologyPort, WavePort and Fdo return null afterwards.
        for (PUNKNOWN* port : {&g_topologyPort, &g_wavePort}) {
            if (*port) {
                (*port)->Release();
                *port = nullptr;
            }
        }
        g_fdo = nullptr;
    }
    return PcDispatchIrp(fdo, irp);
}

NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo)
{
    // Allows up to 20 objects and reserves 64 driver bytes beyond the part of the extension that
    // PortCls keeps for itself.
    return PcAddAdapterDevice(driver, pdo, StartDevice, 20, PORT_CLASS_DEVICE_EXTENSION_SIZE + 64);
}

}  // namespace

WaveStream* CurrentStream() { return g_stream; }

// Simulates a finished packet on the current stream, which must exist: it moves the position,
// counts the packet and signals every registered notification event.
void CompletePacket(ULONG playOffset)
{
    g_stream->playOffset = playOffset;
    ++g_stream->packets;
    for (PKEVENT event : g_stream->events)
        KeSetEvent(event, IO_NO_INCREMENT, FALSE);
}

PUCHAR StreamBuffer() { return g_stream->buffer; }

ULONG StreamNotifications() { return g_stream->notifications; }

void FailTopologyInit(bool fail) { g_failTopologyInit = fail; }

// Raises a node event with no pin (PinEvent FALSE, so PinId is unused). It needs a topology that
// obtained IPortEvents in Init.
void RaiseControlChange(ULONG node)
{
    GUID set = KSEVENTSETID_AudioControlChange;
    g_topology->events->GenerateEventList(&set, KSEVENT_CONTROL_CHANGE, FALSE, ULONG(-1), TRUE, node);
}

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath)
{
    NTSTATUS status = PcInitializeAdapterDriver(driver, registryPath, AddDevice);
    // The PnP entry is replaced only after PcInitializeAdapterDriver fills the dispatch table, so
    // it is not overwritten. DispatchPnp still forwards every IRP to PcDispatchIrp.
    if (NT_SUCCESS(status)) driver->MajorFunction[IRP_MJ_PNP] = DispatchPnp;
    return status;
}

PUNKNOWN TopologyPort() { return g_topologyPort; }

PUNKNOWN WavePort() { return g_wavePort; }

PDEVICE_OBJECT Fdo() { return g_fdo; }

// Installs a miniport outside of start device, so there is no IRP. A fresh adapter object stands
// in as the adapter unknown, and its local reference is released afterwards.
template <class Miniport>
static NTSTATUS InstallAtRunTime(PDEVICE_OBJECT fdo, REFCLSID portClass, PCWSTR name, PUNKNOWN* port)
{
    auto adapter = new Adapter;
    NTSTATUS status = Install<Miniport>(fdo, nullptr, portClass, name, adapter, port);
    adapter->Release();
    return status;
}

NTSTATUS InstallWave(PDEVICE_OBJECT fdo, PCWSTR name, PUNKNOWN* port)
{
    return InstallAtRunTime<Wave>(fdo, CLSID_PortWaveRT, name, port);
}

NTSTATUS InstallTopology(PDEVICE_OBJECT fdo, PCWSTR name, PUNKNOWN* port)
{
    return InstallAtRunTime<Topology>(fdo, CLSID_PortTopology, name, port);
}

}  // namespace fake
