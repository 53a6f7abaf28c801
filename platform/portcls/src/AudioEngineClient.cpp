// The audio-engine client: KS requests as IRPs to the top of the adapter's stack.
#include "AudioEngineClient.h"

#include <cstring>

namespace audioengine {

namespace {

// Returning STATUS_MORE_PROCESSING_REQUIRED halts completion, so SendIrp can still read and free
// the IRP.
NTSTATUS SignalOnCompletion(PDEVICE_OBJECT, PIRP, PVOID context)
{
    KeSetEvent(static_cast<PRKEVENT>(context), IO_NO_INCREMENT, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

// One request down the stack, waited for; the IRP is the client's and freed here.
template <class Setup>
NTSTATUS SendIrp(PDEVICE_OBJECT fdo, UCHAR major, PFILE_OBJECT file, Setup setup, ULONG_PTR* information = nullptr)
{
    // Sends to the top of the stack above the FDO, so filters attached above it see the request.
    // The reference taken here is dropped on every return path.
    PDEVICE_OBJECT top = IoGetAttachedDeviceReference(fdo);
    PIRP irp = IoAllocateIrp(top->StackSize, FALSE);
    if (!irp) {
        ObDereferenceObject(top);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // Preset, so an IRP completed by a driver that never sets a status reports
    // STATUS_NOT_SUPPORTED.
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    irp->RequestorMode = KernelMode;
    irp->Tail.Overlay.OriginalFileObject = file;
    // On a freshly allocated IRP, the next location is the one the top driver will read.
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    stack->MajorFunction = major;
    stack->FileObject = file;
    // setup fills the request parameters before the completion routine is attached.
    setup(irp, stack);
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IoSetCompletionRoutine(irp, SignalOnCompletion, &done, TRUE, TRUE, TRUE);
    NTSTATUS status = IoCallDriver(top, irp);
    // The IRP is freed below only after the completion routine has run, so the IRP stays valid
    // until it is freed.
    if (status == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    // The status is read from the IRP rather than the return value, which is STATUS_PENDING when
    // the IRP pended.
    status = irp->IoStatus.Status;
    if (information) *information = irp->IoStatus.Information;
    IoFreeIrp(irp);
    ObDereferenceObject(top);
    return status;
}

// Heap-allocated, and freed by ~KsObject. FileName points into *name, which the KsObject
// constructor moves into fileName_ and then repoints.
PFILE_OBJECT NewFileObject(PDEVICE_OBJECT fdo, std::u16string* name, PFILE_OBJECT related)
{
    auto file = new FILE_OBJECT();
    file->Type = IO_TYPE_FILE;
    file->Size = sizeof(FILE_OBJECT);
    file->DeviceObject = fdo;
    file->RelatedFileObject = related;
    file->FileName.Buffer = name->data();
    file->FileName.Length = USHORT(name->size() * sizeof(WCHAR));
    file->FileName.MaximumLength = file->FileName.Length;
    return file;
}

NTSTATUS Create(PDEVICE_OBJECT fdo, PFILE_OBJECT file, const std::vector<UCHAR>* ea)
{
    return SendIrp(fdo, IRP_MJ_CREATE, file, [ea](PIRP irp, PIO_STACK_LOCATION stack) {
        if (ea) {
            // The EA buffer travels as SystemBuffer with EaLength, the layout DispatchCreate reads
            // for a pin create.
            irp->AssociatedIrp.SystemBuffer = const_cast<UCHAR*>(ea->data());
            stack->Parameters.Create.EaLength = ULONG(ea->size());
        }
    });
}

// Input goes through Type3InputBuffer and output through UserBuffer. *returned gets Information
// even on failure, which GetVariable uses to size its buffer.
NTSTATUS DeviceControl(PDEVICE_OBJECT fdo, PFILE_OBJECT file, ULONG code, const void* in, ULONG inLength, void* out,
                       ULONG outLength, ULONG* returned)
{
    ULONG_PTR information = 0;
    NTSTATUS status = SendIrp(
        fdo, IRP_MJ_DEVICE_CONTROL, file,
        [&](PIRP irp, PIO_STACK_LOCATION stack) {
            stack->Parameters.DeviceIoControl.IoControlCode = code;
            stack->Parameters.DeviceIoControl.InputBufferLength = inLength;
            stack->Parameters.DeviceIoControl.OutputBufferLength = outLength;
            stack->Parameters.DeviceIoControl.Type3InputBuffer = const_cast<void*>(in);
            irp->UserBuffer = out;
        },
        &information);
    if (returned) *returned = ULONG(information);
    return status;
}

// A null tail is fine when tailLength is zero; the head must be valid for headLength bytes.
std::vector<UCHAR> Concat(const void* head, size_t headLength, const void* tail, size_t tailLength)
{
    std::vector<UCHAR> bytes(headLength + tailLength);
    std::memcpy(bytes.data(), head, headLength);
    if (tailLength) std::memcpy(bytes.data() + headLength, tail, tailLength);
    return bytes;
}

// Reads through GetVariable, then validates the KSMULTIPLE_ITEM header against the answer. For
// example, Count 3 of 16-byte GUIDs needs sizeof(KSMULTIPLE_ITEM) + 48 bytes, or the call fails.
template <class T>
NTSTATUS ReadMultiple(KsObject* object, const void* request, ULONG requestLength, std::vector<T>* items)
{
    std::vector<UCHAR> answer;
    NTSTATUS status = object->GetVariable(request, requestLength, &answer);
    if (!NT_SUCCESS(status)) return status;
    if (answer.size() < sizeof(KSMULTIPLE_ITEM)) return STATUS_INVALID_PARAMETER;
    KSMULTIPLE_ITEM header;
    std::memcpy(&header, answer.data(), sizeof(header));
    // The size_t product prevents a huge Count from wrapping a 32-bit total.
    if (sizeof(KSMULTIPLE_ITEM) + size_t(header.Count) * sizeof(T) > answer.size()) return STATUS_INVALID_PARAMETER;
    items->resize(header.Count);
    if (header.Count) std::memcpy(items->data(), answer.data() + sizeof(KSMULTIPLE_ITEM), header.Count * sizeof(T));
    return STATUS_SUCCESS;
}

// The head of a pin property request: the property and the pin.
KSP_PIN PinRequest(const GUID& set, ULONG id, ULONG pin, ULONG verb = KSPROPERTY_TYPE_GET)
{
    // Zeroed, so Reserved and any padding go out as zero.
    KSP_PIN request = {};
    request.Property.Set = set;
    request.Property.Id = id;
    request.Property.Flags = verb;
    request.PinId = pin;
    return request;
}

// A fixed-size pin value of the pin property set.
template <class T>
NTSTATUS GetPinValue(Filter& filter, ULONG pin, ULONG id, T* value)
{
    // Fixed-size value with no returned count; a value of the wrong size is up to the handler to
    // reject.
    return filter.PinProperty(KSPROPERTY_TYPE_GET, pin, KSPROPSETID_Pin, id, nullptr, 0, value, sizeof(*value));
}

// One of the filter's topology lists (categories, node types, connections).
template <class T>
NTSTATUS ReadTopologyList(KsObject* filter, ULONG id, std::vector<T>* items)
{
    KSPROPERTY request = {{{KSPROPSETID_Topology, id, KSPROPERTY_TYPE_GET}}};
    return ReadMultiple(filter, &request, sizeof(request), items);
}

}  // namespace

// --- KsObject --------------------------------------------------------------------------------

KsObject::KsObject(PDEVICE_OBJECT fdo, PFILE_OBJECT file, std::u16string fileName)
    : fdo_(fdo), file_(file), fileName_(std::move(fileName))
{
    // Moving a std::u16string may change its buffer (short-string storage), so the name is
    // repointed at the copy this object owns.
    file_->FileName.Buffer = fileName_.data();
}

KsObject::~KsObject()
{
    // A close is sent only if the create succeeded. The file object is deleted either way.
    if (open_) SendIrp(fdo_, IRP_MJ_CLOSE, file_, [](PIRP, PIO_STACK_LOCATION) {});
    delete file_;
}

NTSTATUS KsObject::Property(const void* request, ULONG requestLength, void* value, ULONG valueLength, ULONG* returned)
{
    return DeviceControl(fdo_, file_, IOCTL_KS_PROPERTY, request, requestLength, value, valueLength, returned);
}

NTSTATUS KsObject::Get(const GUID& set, ULONG id, void* value, ULONG valueLength, ULONG* returned)
{
    KSPROPERTY property = {};
    property.Set = set;
    property.Id = id;
    property.Flags = KSPROPERTY_TYPE_GET;
    return Property(&property, sizeof(property), value, valueLength, returned);
}

NTSTATUS KsObject::Set(const GUID& set, ULONG id, const void* value, ULONG valueLength)
{
    KSPROPERTY property = {};
    property.Set = set;
    property.Id = id;
    property.Flags = KSPROPERTY_TYPE_SET;
    // The value is only read by a set; the cast just fits Property's signature.
    return Property(&property, sizeof(property), const_cast<void*>(value), valueLength);
}

// First asks with no buffer. If the handler reports overflow or too small, the count it returned
// sizes a second call. Any other outcome, success included, yields an empty answer. A reported
// need of 40 allocates 40 bytes, then trims to the bytes actually returned.
NTSTATUS KsObject::GetVariable(const void* request, ULONG requestLength, std::vector<UCHAR>* answer)
{
    ULONG needed = 0;
    NTSTATUS status = Property(request, requestLength, nullptr, 0, &needed);
    if (status != STATUS_BUFFER_OVERFLOW && status != STATUS_BUFFER_TOO_SMALL) {
        answer->clear();
        return NT_SUCCESS(status) ? STATUS_SUCCESS : status;
    }
    answer->assign(needed, 0);
    ULONG returned = 0;
    status = Property(request, requestLength, answer->data(), needed, &returned);
    if (NT_SUCCESS(status)) answer->resize(returned);
    return status;
}

NTSTATUS KsObject::NodeProperty(ULONG verb, ULONG node, const GUID& set, ULONG id, const void* instance,
                                ULONG instanceLength, void* value, ULONG valueLength, ULONG* returned)
{
    // The topology flag and NodeId select the node. The instance bytes follow the header in the
    // same request.
    KSNODEPROPERTY header = {};
    header.Property.Set = set;
    header.Property.Id = id;
    header.Property.Flags = verb | KSPROPERTY_TYPE_TOPOLOGY;
    header.NodeId = node;
    std::vector<UCHAR> request = Concat(&header, sizeof(header), instance, instanceLength);
    return Property(request.data(), ULONG(request.size()), value, valueLength, returned);
}

// Reads one channel's value of a node property such as a level.
NTSTATUS KsObject::GetNodeChannelValue(ULONG node, const GUID& set, ULONG id, LONG channel, LONG* value)
{
    LONG instance[2] = {channel, 0};  // the rest of KSNODEPROPERTY_AUDIO_CHANNEL
    return NodeProperty(KSPROPERTY_TYPE_GET, node, set, id, instance, sizeof(instance), value, sizeof(*value));
}

NTSTATUS KsObject::SetNodeChannelValue(ULONG node, const GUID& set, ULONG id, LONG channel, LONG value)
{
    LONG instance[2] = {channel, 0};
    return NodeProperty(KSPROPERTY_TYPE_SET, node, set, id, instance, sizeof(instance), &value, sizeof(value));
}

NTSTATUS KsObject::EnableEvent(const GUID& set, ULONG id, ULONG node, std::unique_ptr<ControlEvent>* event)
{
    // Created before the request, so data_ already sits at its final address when it is passed as
    // the output buffer. On failure it is destroyed and *event is left unchanged.
    std::unique_ptr<ControlEvent> created(new ControlEvent(this));
    KSE_NODE request = {};
    request.Event.Set = set;
    request.Event.Id = id;
    request.Event.Flags = KSEVENT_TYPE_ENABLE;
    ULONG length = sizeof(KSEVENT);
    // KSFILTER_NODE sends a plain KSEVENT. Any other node adds the topology flag and sends the
    // larger KSE_NODE.
    if (node != KSFILTER_NODE) {
        request.Event.Flags |= KSEVENT_TYPE_TOPOLOGY;
        request.NodeId = node;
        length = sizeof(KSE_NODE);
    }
    NTSTATUS status = DeviceControl(fdo_, file_, IOCTL_KS_ENABLE_EVENT, &request, length, &created->data_,
                                    sizeof(KSEVENTDATA), nullptr);
    if (!NT_SUCCESS(status)) return status;
    // Only an enabled event is disabled by the destructor.
    created->enabled_ = true;
    *event = std::move(created);
    return STATUS_SUCCESS;
}

// --- ControlEvent ----------------------------------------------------------------------------

ControlEvent::ControlEvent(KsObject* owner) : owner_(owner), data_()
{
    // A notification event stays signalled until Reset is called, so Signalled keeps returning
    // true after a single firing.
    KeInitializeEvent(&event_, NotificationEvent, FALSE);
    data_.NotificationType = KSEVENTF_EVENT_OBJECT;
    data_.EventObject.Event = &event_;
}

ControlEvent::~ControlEvent()
{
    // Disables with the same data_ address the enable used. The owner's fdo_ and file_ are used
    // here, so a ControlEvent must be destroyed before its KsObject.
    if (enabled_)
        DeviceControl(owner_->fdo_, owner_->file_, IOCTL_KS_DISABLE_EVENT, &data_, sizeof(data_), nullptr, 0, nullptr);
}

bool ControlEvent::Signalled() { return KeReadStateEvent(&event_) != 0; }

void ControlEvent::Reset() { KeClearEvent(&event_); }

// --- Filter ----------------------------------------------------------------------------------

NTSTATUS Filter::Open(PDEVICE_OBJECT fdo, const std::u16string& name, std::unique_ptr<Filter>* filter)
{
    // DispatchCreate strips this leading backslash before the name lookup.
    std::u16string fileName = u"\\" + name;
    PFILE_OBJECT file = NewFileObject(fdo, &fileName, nullptr);
    // Built before the create, so a failed create still frees the file object in the destructor
    // without sending a close.
    std::unique_ptr<Filter> opened(new Filter(fdo, file, std::move(fileName)));
    NTSTATUS status = Create(fdo, file, nullptr);
    if (!NT_SUCCESS(status)) return status;
    opened->open_ = true;
    *filter = std::move(opened);
    return STATUS_SUCCESS;
}

NTSTATUS Filter::Open(const pcmodel::SubdeviceInfo& subdevice, std::unique_ptr<Filter>* filter)
{
    return Open(subdevice.fdo, subdevice.name, filter);
}

NTSTATUS Filter::PinCount(ULONG* count) { return Get(KSPROPSETID_Pin, KSPROPERTY_PIN_CTYPES, count, sizeof(*count)); }

NTSTATUS Filter::Categories(std::vector<GUID>* categories)
{
    return ReadTopologyList(this, KSPROPERTY_TOPOLOGY_CATEGORIES, categories);
}

NTSTATUS Filter::Nodes(std::vector<GUID>* nodeTypes)
{
    return ReadTopologyList(this, KSPROPERTY_TOPOLOGY_NODES, nodeTypes);
}

NTSTATUS Filter::Connections(std::vector<KSTOPOLOGY_CONNECTION>* connections)
{
    return ReadTopologyList(this, KSPROPERTY_TOPOLOGY_CONNECTIONS, connections);
}

NTSTATUS Filter::PinProperty(ULONG verb, ULONG pin, const GUID& set, ULONG id, const void* instance,
                             ULONG instanceLength, void* value, ULONG valueLength, ULONG* returned)
{
    const KSP_PIN header = PinRequest(set, id, pin, verb);
    std::vector<UCHAR> request = Concat(&header, sizeof(header), instance, instanceLength);
    return Property(request.data(), ULONG(request.size()), value, valueLength, returned);
}

NTSTATUS Filter::PinDataFlow(ULONG pin, KSPIN_DATAFLOW* flow)
{
    return GetPinValue(*this, pin, KSPROPERTY_PIN_DATAFLOW, flow);
}

NTSTATUS Filter::PinCommunication(ULONG pin, KSPIN_COMMUNICATION* communication)
{
    return GetPinValue(*this, pin, KSPROPERTY_PIN_COMMUNICATION, communication);
}

NTSTATUS Filter::PinCategory(ULONG pin, GUID* category)
{
    return GetPinValue(*this, pin, KSPROPERTY_PIN_CATEGORY, category);
}

NTSTATUS Filter::PinInstances(ULONG pin, KSPIN_CINSTANCES* instances)
{
    return GetPinValue(*this, pin, KSPROPERTY_PIN_CINSTANCES, instances);
}

// The raw answer is returned: a KSMULTIPLE_ITEM followed by the data ranges.
NTSTATUS Filter::PinDataRanges(ULONG pin, std::vector<UCHAR>* ranges)
{
    KSP_PIN request = PinRequest(KSPROPSETID_Pin, KSPROPERTY_PIN_DATARANGES, pin);
    return GetVariable(&request, sizeof(request), ranges);
}

NTSTATUS Filter::PinProcessingModes(ULONG pin, std::vector<GUID>* modes)
{
    KSP_PIN request = PinRequest(KSPROPSETID_AudioSignalProcessing, KSPROPERTY_AUDIOSIGNALPROCESSING_MODES, pin);
    return ReadMultiple(this, &request, sizeof(request), modes);
}

// The answer's Pin field becomes *otherPin. The symbolic link is read as UTF-16 from
// SymbolicLinkName to the end of the answer and cut at the first NUL. Fewer than one character
// after the name offset fails.
NTSTATUS Filter::PinPhysicalConnection(ULONG pin, std::u16string* link, ULONG* otherPin)
{
    KSP_PIN request = PinRequest(KSPROPSETID_Pin, KSPROPERTY_PIN_PHYSICALCONNECTION, pin);
    std::vector<UCHAR> answer;
    NTSTATUS status = GetVariable(&request, sizeof(request), &answer);
    if (!NT_SUCCESS(status)) return status;
    constexpr size_t nameOffset = FIELD_OFFSET(KSPIN_PHYSICALCONNECTION, SymbolicLinkName);
    if (answer.size() < nameOffset + sizeof(WCHAR)) return STATUS_INVALID_PARAMETER;
    std::memcpy(otherPin, answer.data() + FIELD_OFFSET(KSPIN_PHYSICALCONNECTION, Pin), sizeof(ULONG));
    std::u16string name((answer.size() - nameOffset) / sizeof(WCHAR), u'\0');
    std::memcpy(name.data(), answer.data() + nameOffset, name.size() * sizeof(WCHAR));
    name.resize(std::char_traits<char16_t>::length(name.c_str()));
    *link = name;
    return STATUS_SUCCESS;
}

NTSTATUS Filter::Intersect(ULONG pin, const KSDATARANGE* range, std::vector<UCHAR>* format)
{
    const KSP_PIN header = PinRequest(KSPROPSETID_Pin, KSPROPERTY_PIN_DATAINTERSECTION, pin);
    // For example, FormatSize 60 gives rangeSize 64, and the list Size covers its own header plus
    // those 64 bytes.
    ULONG rangeSize = ULONG(ALIGN_UP_BY(range->FormatSize, 8));
    KSMULTIPLE_ITEM list = {ULONG(sizeof(KSMULTIPLE_ITEM)) + rangeSize, 1};
    std::vector<UCHAR> request = Concat(&header, sizeof(header), &list, sizeof(list));
    // The padding bytes after the range are zero-filled by resize.
    request.resize(request.size() + rangeSize, 0);
    std::memcpy(request.data() + sizeof(header) + sizeof(list), range, range->FormatSize);
    return GetVariable(request.data(), ULONG(request.size()), format);
}

NTSTATUS Filter::CreatePin(ULONG pin, const std::vector<UCHAR>& format, std::unique_ptr<Pin>* created)
{
    // Zeroed, so fields not set below go out as zero.
    KSPIN_CONNECT connect = {};
    connect.Interface.Set = GUID{};
    connect.PinId = pin;
    connect.Priority.PriorityClass = KSPRIORITY_NORMAL;
    connect.Priority.PrioritySubClass = 1;
    // The KSPIN_CONNECT followed directly by the format, the layout DispatchCreate splits apart.
    std::vector<UCHAR> ea = Concat(&connect, sizeof(connect), format.data(), format.size());
    std::u16string fileName = u"\\{146F1A80-4791-11D0-A5D6-28DB04C10000}";
    // Related to the filter's file object, which is what makes DispatchCreate treat this as a pin
    // create on that filter.
    PFILE_OBJECT file = NewFileObject(fdo_, &fileName, file_);
    std::unique_ptr<Pin> opened(new Pin(fdo_, file, std::move(fileName)));
    NTSTATUS status = Create(fdo_, file, &ea);
    if (!NT_SUCCESS(status)) return status;
    opened->open_ = true;
    *created = std::move(opened);
    return STATUS_SUCCESS;
}

// --- Pin -------------------------------------------------------------------------------------

NTSTATUS Pin::GetState(KSSTATE* state)
{
    return Get(KSPROPSETID_Connection, KSPROPERTY_CONNECTION_STATE, state, sizeof(*state));
}

NTSTATUS Pin::SetState(KSSTATE state)
{
    return Set(KSPROPSETID_Connection, KSPROPERTY_CONNECTION_STATE, &state, sizeof(state));
}

NTSTATUS Pin::AllocateBuffer(ULONG requestedSize, ULONG notifications)
{
    KSRTAUDIO_BUFFER_PROPERTY_WITH_NOTIFICATION request = {};
    request.Property.Set = KSPROPSETID_RtAudio;
    // A nonzero notification count selects the property with notification and the longer request.
    request.Property.Id = notifications ? KSPROPERTY_RTAUDIO_BUFFER_WITH_NOTIFICATION : KSPROPERTY_RTAUDIO_BUFFER;
    request.Property.Flags = KSPROPERTY_TYPE_GET;
    request.RequestedBufferSize = requestedSize;
    request.NotificationCount = notifications;
    ULONG length =
        notifications ? sizeof(KSRTAUDIO_BUFFER_PROPERTY_WITH_NOTIFICATION) : sizeof(KSRTAUDIO_BUFFER_PROPERTY);
    KSRTAUDIO_BUFFER buffer = {};
    NTSTATUS status = Property(&request, length, &buffer, sizeof(buffer));
    if (!NT_SUCCESS(status)) return status;
    // Kept for Write and Read, which index into this buffer modulo bufferSize_.
    buffer_ = static_cast<PUCHAR>(buffer.BufferAddress);
    bufferSize_ = buffer.ActualBufferSize;
    return STATUS_SUCCESS;
}

void Pin::Write(ULONG offset, const void* data, ULONG length)
{
    auto bytes = static_cast<const UCHAR*>(data);
    // Wraps at the end of the buffer. With bufferSize_ 100, offset 90 and length 30, 10 bytes go
    // to 90 and 20 to 0. With no buffer allocated, nothing is written.
    for (ULONG done = 0; done < length && bufferSize_;) {
        ULONG at = (offset + done) % bufferSize_;
        ULONG piece = std::min(length - done, bufferSize_ - at);
        std::memcpy(buffer_ + at, bytes + done, piece);
        done += piece;
    }
}

void Pin::Read(ULONG offset, void* data, ULONG length) const
{
    auto bytes = static_cast<UCHAR*>(data);
    // Mirrors Write: with bufferSize_ 100, offset 90 and length 30, bytes come from 90..99 then
    // 0..19. With no buffer allocated, nothing is read.
    for (ULONG done = 0; done < length && bufferSize_;) {
        ULONG at = (offset + done) % bufferSize_;
        ULONG piece = std::min(length - done, bufferSize_ - at);
        std::memcpy(bytes + done, buffer_ + at, piece);
        done += piece;
    }
}

namespace {

// Registering and unregistering a notification event: a get with the event in the request.
NTSTATUS NotificationEventRequest(KsObject& pin, ULONG id, HANDLE event)
{
    // The event handle is carried in the request itself, and no output buffer is sent.
    KSRTAUDIO_NOTIFICATION_EVENT_PROPERTY request = {};
    request.Property.Set = KSPROPSETID_RtAudio;
    request.Property.Id = id;
    request.Property.Flags = KSPROPERTY_TYPE_GET;
    request.NotificationEvent = event;
    return pin.Property(&request, sizeof(request), nullptr, 0);
}

}  // namespace

NTSTATUS Pin::RegisterNotificationEvent(HANDLE event)
{
    return NotificationEventRequest(*this, KSPROPERTY_RTAUDIO_REGISTER_NOTIFICATION_EVENT, event);
}

NTSTATUS Pin::UnregisterNotificationEvent(HANDLE event)
{
    return NotificationEventRequest(*this, KSPROPERTY_RTAUDIO_UNREGISTER_NOTIFICATION_EVENT, event);
}

NTSTATUS Pin::QueryNotificationSupport(BOOL* supported)
{
    return Get(KSPROPSETID_RtAudio, KSPROPERTY_RTAUDIO_QUERY_NOTIFICATION_SUPPORT, supported, sizeof(*supported));
}

NTSTATUS Pin::Position(KSAUDIO_POSITION* position)
{
    return Get(KSPROPSETID_Audio, KSPROPERTY_AUDIO_POSITION, position, sizeof(*position));
}

NTSTATUS Pin::HwLatency(KSRTAUDIO_HWLATENCY* latency)
{
    return Get(KSPROPSETID_RtAudio, KSPROPERTY_RTAUDIO_HWLATENCY, latency, sizeof(*latency));
}

NTSTATUS Pin::PacketCount(ULONG* count)
{
    return Get(KSPROPSETID_RtAudio, KSPROPERTY_RTAUDIO_PACKETCOUNT, count, sizeof(*count));
}

NTSTATUS Pin::PresentationPosition(KSAUDIO_PRESENTATION_POSITION* position)
{
    return Get(KSPROPSETID_RtAudio, KSPROPERTY_RTAUDIO_PRESENTATION_POSITION, position, sizeof(*position));
}

NTSTATUS Pin::ReadPacket(KSRTAUDIO_GETREADPACKET_INFO* info)
{
    return Get(KSPROPSETID_RtAudio, KSPROPERTY_RTAUDIO_GETREADPACKET, info, sizeof(*info));
}

NTSTATUS Pin::SetWritePacket(ULONG packet, DWORD flags, ULONG eosLength)
{
    // Fields in declaration order: the packet number, the flags, then the end-of-stream length.
    KSRTAUDIO_SETWRITEPACKET_INFO info = {packet, flags, eosLength};
    return Set(KSPROPSETID_RtAudio, KSPROPERTY_RTAUDIO_SETWRITEPACKET, &info, sizeof(info));
}

NTSTATUS Pin::SetContentId(ULONG contentId, const DRMRIGHTS& rights)
{
    // The content id is followed directly by the DRMRIGHTS structure in one value.
    std::vector<UCHAR> value = Concat(&contentId, sizeof(contentId), &rights, sizeof(rights));
    return Set(KSPROPSETID_DrmAudioStream, KSPROPERTY_DRMAUDIOSTREAM_CONTENTID, value.data(), ULONG(value.size()));
}

NTSTATUS Pin::SetFormat(const std::vector<UCHAR>& format)
{
    return Set(KSPROPSETID_Connection, KSPROPERTY_CONNECTION_DATAFORMAT, format.data(), ULONG(format.size()));
}

// --- Helpers ---------------------------------------------------------------------------------

std::vector<pcmodel::SubdeviceInfo> Subdevices(const GUID& category) { return pcmodel::SubdevicesOfCategory(category); }

// Builds a KSDATAFORMAT header followed by WAVEFORMATEX or WAVEFORMATEXTENSIBLE, plus an attribute
// list carrying the processing mode when one is given.
std::vector<UCHAR> MakeWaveFormat(const WaveFormatSpec& formatSpec)
{
    WAVEFORMATEXTENSIBLE wave = {};
    wave.Format.wFormatTag = formatSpec.extensible ? WAVE_FORMAT_EXTENSIBLE : WAVE_FORMAT_PCM;
    wave.Format.nChannels = formatSpec.channels;
    wave.Format.nSamplesPerSec = formatSpec.sampleRate;
    wave.Format.wBitsPerSample = formatSpec.bitsPerSample;
    // Any channel count and width must not overflow: a test may ask for 65535 of each. The
    // fields keep their own widths, as a malformed request from an application would.
    wave.Format.nBlockAlign = WORD(ULONG64{formatSpec.channels} * formatSpec.bitsPerSample / 8);
    wave.Format.nAvgBytesPerSec = DWORD(ULONG64{formatSpec.sampleRate} * wave.Format.nBlockAlign);
    wave.Format.cbSize = formatSpec.extensible ? WORD(WAVEFORMATEXTENSIBLE_EXTRA) : 0;
    wave.Samples.wValidBitsPerSample = formatSpec.validBits;
    // Any channel count other than 1 gets the stereo mask.
    wave.dwChannelMask = formatSpec.channels == 1 ? KSAUDIO_SPEAKER_MONO : KSAUDIO_SPEAKER_STEREO;
    wave.SubFormat = formatSpec.subFormat;

    KSDATAFORMAT header = {};
    // FormatSize covers the header and wave format only. The attribute list appended below is not
    // included, and the attributes flag marks its presence.
    header.FormatSize =
        formatSpec.extensible ? sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE) : sizeof(KSDATAFORMAT_WAVEFORMATEX);
    header.SampleSize = wave.Format.nBlockAlign;
    header.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
    header.SubFormat = formatSpec.subFormat;
    header.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
    if (formatSpec.processingMode) header.Flags |= KSDATAFORMAT_ATTRIBUTES;
    std::vector<UCHAR> format = Concat(&header, sizeof(header), &wave,
                                       formatSpec.extensible ? sizeof(WAVEFORMATEXTENSIBLE) : sizeof(WAVEFORMATEX));
    if (formatSpec.processingMode) {
        // Padded so the attribute list starts on an 8-byte boundary.
        format.resize(ALIGN_UP_BY(format.size(), 8), 0);
        // One attribute, whose list Size covers the list header plus the mode attribute.
        KSMULTIPLE_ITEM list = {ULONG(sizeof(KSMULTIPLE_ITEM) + sizeof(KSATTRIBUTE_AUDIOSIGNALPROCESSING_MODE)), 1};
        KSATTRIBUTE_AUDIOSIGNALPROCESSING_MODE mode = {};
        mode.AttributeHeader.Size = sizeof(mode);
        mode.AttributeHeader.Attribute = KSATTRIBUTEID_AUDIOSIGNALPROCESSING_MODE;
        mode.SignalProcessingMode = *formatSpec.processingMode;
        std::vector<UCHAR> attributes = Concat(&list, sizeof(list), &mode, sizeof(mode));
        format.insert(format.end(), attributes.begin(), attributes.end());
    }
    return format;
}

}  // namespace audioengine
