// The WaveRT port: pin creation through the miniport's NewStream, the cyclic buffer, state
// changes one step at a time, positions, packets and notification events.
#include <cstring>
#include <kmodel.h>

#include "pc_internal.h"

namespace {

// The services a WaveRT stream uses for its buffer: pages described by an MDL, mapped once.
class CPortWaveRTStream final : public CUnknownImpl<CPortWaveRTStream, IPortWaveRTStream, IID_IPortWaveRTStream> {
public:
    // The low bound and skip are zero, so the pages may come from anywhere below HighAddress and
    // the caller only sets the ceiling.
    PMDL AllocatePagesForMdl(PHYSICAL_ADDRESS HighAddress, SIZE_T TotalBytes) override
    {
        PHYSICAL_ADDRESS low = {}, skip = {};
        return MmAllocatePagesForMdl(low, HighAddress, skip, TotalBytes);
    }
    // Passes the caller's low and high bounds straight to MmAllocatePagesForMdl, again with a zero
    // skip.
    PMDL AllocateContiguousPagesForMdl(PHYSICAL_ADDRESS LowAddress, PHYSICAL_ADDRESS HighAddress,
                                       SIZE_T TotalBytes) override
    {
        PHYSICAL_ADDRESS skip = {};
        return MmAllocatePagesForMdl(LowAddress, HighAddress, skip, TotalBytes);
    }
    PVOID MapAllocatedPages(PMDL MemoryDescriptorList, MEMORY_CACHING_TYPE CacheType) override
    {
        // A null MDL yields a null mapping without calling the memory manager.
        if (!MemoryDescriptorList) return nullptr;
        // Kernel-mode mapping with the caller's cache type and no requested address; with
        // BugCheckOnFailure FALSE a failed mapping comes back as nullptr.
        return MmMapLockedPagesSpecifyCache(MemoryDescriptorList, KernelMode, CacheType, nullptr, FALSE,
                                            NormalPagePriority);
    }
    VOID UnmapAllocatedPages(PVOID BaseAddress, PMDL MemoryDescriptorList) override
    {
        // The unmap runs only when both pointers are non-null; otherwise nothing happens.
        if (BaseAddress && MemoryDescriptorList) MmUnmapLockedPages(BaseAddress, MemoryDescriptorList);
    }
    VOID FreePagesFromMdl(PMDL MemoryDescriptorList) override
    {
        if (!MemoryDescriptorList) return;
        // The physical pages are freed first, then the MDL structure itself goes back to pool.
        MmFreePagesFromMdl(MemoryDescriptorList);
        ExFreePool(MemoryDescriptorList);
    }
    ULONG GetPhysicalPagesCount(PMDL MemoryDescriptorList) override
    {
        // The span counts the offset into the first page plus the byte count, rounded up to whole
        // pages; e.g. offset 100 and 8192 bytes with 4096-byte pages give 8292 bytes, so 3 pages.
        ULONG span = MemoryDescriptorList->ByteOffset + MemoryDescriptorList->ByteCount;
        return (span + PAGE_SIZE - 1) / PAGE_SIZE;
    }
    PHYSICAL_ADDRESS GetPhysicalPageAddress(PMDL MemoryDescriptorList, ULONG Index) override
    {
        // The page's virtual address is StartVa plus Index whole pages, computed in size_t, and
        // MmGetPhysicalAddress translates it.
        return MmGetPhysicalAddress(static_cast<PUCHAR>(MemoryDescriptorList->StartVa) + size_t(Index) * PAGE_SIZE);
    }
};

// Returns the interface when QueryInterface succeeds and nullptr otherwise, so an unsupported
// optional interface becomes a null member; a returned pointer holds the reference that
// QueryInterface took.
template <class Interface>
Interface* Query(PUNKNOWN unknown, const GUID& iid)
{
    PVOID object = nullptr;
    if (!NT_SUCCESS(unknown->QueryInterface(iid, &object))) return nullptr;
    return static_cast<Interface*>(object);
}

// Replies with the raw sizeof(T) bytes of value; PcReplyBytes checks them against the caller's
// buffer length and sets the returned count.
template <class T>
NTSTATUS ReplyValue(const T& value, PVOID buffer, ULONG length, ULONG* returned)
{
    return PcReplyBytes(&value, sizeof(T), buffer, length, returned);
}

// A KS pin backed by one miniport WaveRT stream: it holds the stream, its port-stream services,
// the optional interfaces queried from the stream, the current format bytes, the cyclic buffer
// with its user-mode view, and the registered notification events.
class CWaveRTPin : public CKsPin {
public:
    // Takes over the references on portStream and stream that CreatePin passes in; the four
    // optional interfaces are queried here and stay null when the stream lacks them.
    CWaveRTPin(CKsFilter* filter, ULONG pinId, CPortWaveRTStream* portStream, IMiniportWaveRTStream* stream,
               std::vector<UCHAR> format)
        : CKsPin(filter, pinId), portStream_(portStream), stream_(stream), format_(std::move(format))
    {
        notification_ = Query<IMiniportWaveRTStreamNotification>(stream_, IID_IMiniportWaveRTStreamNotification);
        input_ = Query<IMiniportWaveRTInputStream>(stream_, IID_IMiniportWaveRTInputStream);
        output_ = Query<IMiniportWaveRTOutputStream>(stream_, IID_IMiniportWaveRTOutputStream);
        drm_ = Query<IDrmAudioStream>(stream_, IID_IDrmAudioStream);
    }

    // Pin close: back to STOP step by step, events off, buffer freed, stream released.
    ~CWaveRTPin() override
    {
        // Events are disabled before the state walk, and the stream is stepped back through each
        // intermediate state down to STOP.
        DisableAllEvents();
        SetState(KSSTATE_STOP);
        // Entries are removed newest first, each unregistered with the miniport and its object
        // reference dropped; events_ only gains entries when notification_ is non-null, so the
        // call through it is reached only then.
        while (!events_.empty()) {
            notification_->UnregisterNotificationEvent(events_.back().event);
            ObDereferenceObject(events_.back().event);
            events_.pop_back();
        }
        // The buffer is freed after the stream has been stepped down and its events removed.
        FreeBuffer();
        // The optional interfaces go before the stream they came from, and the port-stream object
        // goes last.
        for (IUnknown* unknown : std::initializer_list<IUnknown*>{drm_, output_, input_, notification_})
            if (unknown) unknown->Release();
        stream_->Release();
        portStream_->Release();
    }

    // The miniport stream is returned as this pin's minor target.
    PUNKNOWN MinorTarget() const override { return stream_; }

    NTSTATUS Property(PKSPROPERTY property, ULONG inLength, PVOID value, ULONG valueLength, ULONG* returned,
                      PIRP irp) override
    {
        *returned = 0;
        // A request shorter than the KSPROPERTY header can't be read for Set, Id or Flags.
        if (inLength < sizeof(KSPROPERTY)) return STATUS_INVALID_PARAMETER;
        // Topology requests skip the pin's own handlers; the rest try OwnProperty first, and only
        // what it marks unhandled falls through to the pin descriptor's automation table.
        if (!(property->Flags & KSPROPERTY_TYPE_TOPOLOGY)) {
            bool handled = true;
            NTSTATUS status = OwnProperty(property, inLength, value, valueLength, returned, &handled);
            if (handled) return status;
        }
        return DispatchToTables(property, inLength, value, valueLength, returned, irp,
                                PinDescriptor()->AutomationTable);
    }

private:
    // Pairs the caller's handle, used to find the entry again on unregister, with the referenced
    // kernel event given to the miniport.
    struct NotificationEvent {
        HANDLE handle;
        PKEVENT event;  // referenced
    };

    // Descriptors sit PinSize bytes apart, which can exceed sizeof(PCPIN_DESCRIPTOR), so the
    // address is computed in bytes; e.g. pin 2 with PinSize 0x60 lies 0xC0 bytes past Pins.
    const PCPIN_DESCRIPTOR* PinDescriptor() const
    {
        const PCFILTER_DESCRIPTOR* d = port_->Descriptor();
        return reinterpret_cast<const PCPIN_DESCRIPTOR*>(reinterpret_cast<const UCHAR*>(d->Pins) +
                                                         size_t(pinId_) * d->PinSize);
    }

    // Moves one KSSTATE at a time, so STOP to RUN calls the miniport with ACQUIRE, PAUSE, then
    // RUN; state_ advances only after each accepted step, and on failure it stays at the last
    // state reached and that status is returned.
    NTSTATUS SetState(KSSTATE target)
    {
        while (state_ != target) {
            KSSTATE next = KSSTATE(target > state_ ? state_ + 1 : state_ - 1);
            NTSTATUS status = stream_->SetState(next);
            if (!NT_SUCCESS(status)) return status;
            state_ = next;
        }
        return STATUS_SUCCESS;
    }

    void FreeBuffer()
    {
        // Without an MDL there is no buffer, so repeated calls do nothing.
        if (!mdl_) return;
        if (clientView_) MmUnmapLockedPages(clientView_, mdl_);  // the client's view goes before the pages
        clientView_ = nullptr;
        // The buffer goes back through the same interface that allocated it, as recorded in
        // withNotification_.
        if (withNotification_)
            notification_->FreeBufferWithNotification(mdl_, size_);
        else
            stream_->FreeAudioBuffer(mdl_, size_);
        // Clearing every buffer field lets AllocateBuffer and the destructor call this any number
        // of times.
        mdl_ = nullptr;
        size_ = 0;
        withNotification_ = false;
    }

    NTSTATUS AllocateBuffer(ULONG requested, ULONG notifications, PVOID value, ULONG valueLength, ULONG* returned)
    {
        // A value buffer too small for KSRTAUDIO_BUFFER gets only the required size through
        // PcReplyBytes, before any state changes.
        if (valueLength < sizeof(KSRTAUDIO_BUFFER))
            return PcReplyBytes(nullptr, sizeof(KSRTAUDIO_BUFFER), value, valueLength, returned);
        // A running stream keeps its buffer; otherwise any earlier buffer is freed before the new
        // request.
        if (state_ == KSSTATE_RUN) return STATUS_INVALID_DEVICE_STATE;
        // Notifications need the notification interface; without it the request is refused before
        // the old buffer is touched.
        if (notifications && !notification_) return STATUS_NOT_SUPPORTED;
        FreeBuffer();
        PMDL mdl = nullptr;
        ULONG actual = 0, offset = 0;
        MEMORY_CACHING_TYPE cache = MmCached;
        // A nonzero notification count selects the notification allocator, zero selects the plain
        // stream allocator; both report the MDL, usable size, offset and cache type.
        NTSTATUS status = notifications ? notification_->AllocateBufferWithNotification(notifications, requested, &mdl,
                                                                                        &actual, &offset, &cache)
                                        : stream_->AllocateAudioBuffer(requested, &mdl, &actual, &offset, &cache);
        if (!NT_SUCCESS(status)) return status;
        // The reported range must lie inside the MDL: e.g. offset 64 with 8192 bytes needs an MDL
        // byte count of at least 8256; the sum is taken in size_t so it cannot wrap.
        if (!mdl || actual == 0 || size_t(offset) + actual > MmGetMdlByteCount(mdl)) {
            kmodel::Fail("PortCls: the miniport reported a %u-byte buffer at offset %u that its MDL does not hold",
                         unsigned(actual), unsigned(offset));
            return STATUS_UNSUCCESSFUL;
        }
        // Recording the buffer before mapping lets FreeBuffer release it if the mapping fails.
        mdl_ = mdl;
        size_ = actual;
        withNotification_ = notifications != 0;
        // The audio engine sees the buffer through a mapping into its own process.
        clientView_ = MmMapLockedPagesSpecifyCache(mdl, UserMode, cache, nullptr, FALSE,
                                                   NormalPagePriority | MdlMappingNoExecute);
        // A failed user-mode mapping frees the new buffer and reports
        // STATUS_INSUFFICIENT_RESOURCES.
        if (!clientView_) {
            FreeBuffer();
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        KSRTAUDIO_BUFFER buffer = {};
        // The caller gets the view's base plus the miniport's offset, which is where the audio
        // data starts.
        buffer.BufferAddress = static_cast<PUCHAR>(clientView_) + offset;
        buffer.ActualBufferSize = actual;
        return ReplyValue(buffer, value, valueLength, returned);
    }

    NTSTATUS RegisterEvent(HANDLE handle)
    {
        if (!notification_) return STATUS_NOT_SUPPORTED;
        PVOID object = nullptr;
        // The handle is resolved with UserMode access checks and must be an event object opened
        // with EVENT_MODIFY_STATE; the reference taken here lives in events_ until unregister or
        // pin close.
        NTSTATUS status =
            ObReferenceObjectByHandle(handle, EVENT_MODIFY_STATE, *ExEventObjectType, UserMode, &object, nullptr);
        if (!NT_SUCCESS(status)) return status;
        auto event = static_cast<PKEVENT>(object);
        status = notification_->RegisterNotificationEvent(event);
        // If the miniport refuses the event, the reference is dropped at once and nothing is
        // stored.
        if (!NT_SUCCESS(status)) {
            ObDereferenceObject(event);
            return status;
        }
        // The same handle may be registered more than once; each call adds its own entry.
        events_.push_back({handle, event});
        return STATUS_SUCCESS;
    }

    NTSTATUS UnregisterEvent(HANDLE handle)
    {
        if (!notification_) return STATUS_NOT_SUPPORTED;
        // Only the first entry with a matching handle is removed; its reference is dropped and the
        // entry erased even when the miniport's unregister fails, and that status is returned.
        for (auto it = events_.begin(); it != events_.end(); ++it) {
            if (it->handle == handle) {
                NTSTATUS status = notification_->UnregisterNotificationEvent(it->event);
                ObDereferenceObject(it->event);
                events_.erase(it);
                return status;
            }
        }
        // A handle that was never registered gives STATUS_INVALID_PARAMETER.
        return STATUS_INVALID_PARAMETER;
    }

    NTSTATUS OwnProperty(PKSPROPERTY property, ULONG inLength, PVOID value, ULONG valueLength, ULONG* returned,
                         bool* handled)
    {
        // Flags are compared whole, so a GET or SET combined with any other flag bit is not
        // treated as that verb.
        ULONG verb = property->Flags;
        const GUID& set = property->Set;
        if (IsEqualGUID(set, KSPROPSETID_Connection)) {
            if (property->Id == KSPROPERTY_CONNECTION_STATE) {
                // GET answers with state_, the last state the miniport accepted.
                if (verb == KSPROPERTY_TYPE_GET) return ReplyValue(state_, value, valueLength, returned);
                if (verb == KSPROPERTY_TYPE_SET) {
                    if (valueLength < sizeof(KSSTATE)) return STATUS_BUFFER_TOO_SMALL;
                    // The caller's value is a raw number: check it before it becomes a KSSTATE.
                    ULONG raw = 0;
                    std::memcpy(&raw, value, sizeof(raw));
                    // Values above RUN (3) are rejected; e.g. raw 2 becomes PAUSE and is reached
                    // by single steps from the current state.
                    if (raw > ULONG{KSSTATE_RUN}) return STATUS_INVALID_PARAMETER;
                    return SetState(static_cast<KSSTATE>(raw));
                }
                return STATUS_INVALID_DEVICE_REQUEST;
            }
            if (property->Id == KSPROPERTY_CONNECTION_DATAFORMAT) {
                if (verb == KSPROPERTY_TYPE_GET) {
                    // The reply length is the FormatSize read from the stored copy's own header.
                    ULONG size = reinterpret_cast<const KSDATAFORMAT*>(format_.data())->FormatSize;
                    return PcReplyBytes(format_.data(), size, value, valueLength, returned);
                }
                if (verb == KSPROPERTY_TYPE_SET) {
                    // The new format must hold a full header, and its FormatSize must lie between
                    // the header size and valueLength.
                    if (valueLength < sizeof(KSDATAFORMAT) ||
                        static_cast<const KSDATAFORMAT*>(value)->FormatSize > valueLength ||
                        static_cast<const KSDATAFORMAT*>(value)->FormatSize < sizeof(KSDATAFORMAT))
                        return STATUS_INVALID_PARAMETER;
                    NTSTATUS status = stream_->SetFormat(static_cast<PKSDATAFORMAT>(value));
                    // The stored copy changes only when the miniport accepts the format, and it
                    // keeps all valueLength bytes.
                    if (NT_SUCCESS(status))
                        format_.assign(static_cast<PUCHAR>(value), static_cast<PUCHAR>(value) + valueLength);
                    return status;
                }
                return STATUS_INVALID_DEVICE_REQUEST;
            }
        } else if (IsEqualGUID(set, KSPROPSETID_Audio) && property->Id == KSPROPERTY_AUDIO_POSITION) {
            if (verb != KSPROPERTY_TYPE_GET) return STATUS_INVALID_DEVICE_REQUEST;
            KSAUDIO_POSITION position = {};
            // The position comes from the miniport; a failure status is passed back unchanged.
            NTSTATUS status = stream_->GetPosition(&position);
            return NT_SUCCESS(status) ? ReplyValue(position, value, valueLength, returned) : status;
        } else if (IsEqualGUID(set, KSPROPSETID_DrmAudioStream) &&
                   property->Id == KSPROPERTY_DRMAUDIOSTREAM_CONTENTID) {
            // Value: the content id followed by its DRMRIGHTS.
            if (verb != KSPROPERTY_TYPE_SET) return STATUS_INVALID_DEVICE_REQUEST;
            // Content ids need the DRM interface queried at construction.
            if (!drm_) return STATUS_NOT_SUPPORTED;
            if (valueLength < sizeof(ULONG) + sizeof(DRMRIGHTS)) return STATUS_BUFFER_TOO_SMALL;
            DRMRIGHTS rights;
            // The rights are copied out from just past the ULONG into a local DRMRIGHTS; the id is
            // read in place.
            std::memcpy(&rights, static_cast<PUCHAR>(value) + sizeof(ULONG), sizeof(rights));
            return drm_->SetContentId(*static_cast<PULONG>(value), &rights);
        } else if (IsEqualGUID(set, KSPROPSETID_RtAudio)) {
            // Every RtAudio id is handled here; unknown ids get STATUS_NOT_FOUND while still
            // counting as handled, so they never reach the automation table.
            return RtAudioProperty(property, inLength, value, valueLength, returned);
        }
        *handled = false;
        return STATUS_NOT_FOUND;
    }

    NTSTATUS RtAudioProperty(PKSPROPERTY property, ULONG inLength, PVOID value, ULONG valueLength, ULONG* returned)
    {
        ULONG verb = property->Flags;
        switch (property->Id) {
            case KSPROPERTY_RTAUDIO_BUFFER: {
                // The requested size is read from the input request, so inLength must cover the
                // larger property struct.
                if (verb != KSPROPERTY_TYPE_GET || inLength < sizeof(KSRTAUDIO_BUFFER_PROPERTY))
                    return STATUS_INVALID_PARAMETER;
                // The KSPROPERTY is the head of the request struct, whose full size was checked
                // against inLength above.
                auto request = reinterpret_cast<const KSRTAUDIO_BUFFER_PROPERTY*>(property);
                return AllocateBuffer(request->RequestedBufferSize, 0, value, valueLength, returned);
            }
            case KSPROPERTY_RTAUDIO_BUFFER_WITH_NOTIFICATION: {
                if (verb != KSPROPERTY_TYPE_GET || inLength < sizeof(KSRTAUDIO_BUFFER_PROPERTY_WITH_NOTIFICATION))
                    return STATUS_INVALID_PARAMETER;
                auto request = reinterpret_cast<const KSRTAUDIO_BUFFER_PROPERTY_WITH_NOTIFICATION*>(property);
                // A zero count would make AllocateBuffer choose the plain allocator, so it is
                // rejected here.
                if (request->NotificationCount == 0) return STATUS_INVALID_PARAMETER;
                return AllocateBuffer(request->RequestedBufferSize, request->NotificationCount, value, valueLength,
                                      returned);
            }
            case KSPROPERTY_RTAUDIO_REGISTER_NOTIFICATION_EVENT:
            case KSPROPERTY_RTAUDIO_UNREGISTER_NOTIFICATION_EVENT: {
                // Both ids share one request layout; the Id picks register or unregister, and
                // Flags are not checked for either.
                if (inLength < sizeof(KSRTAUDIO_NOTIFICATION_EVENT_PROPERTY)) return STATUS_INVALID_PARAMETER;
                HANDLE handle =
                    reinterpret_cast<const KSRTAUDIO_NOTIFICATION_EVENT_PROPERTY*>(property)->NotificationEvent;
                return property->Id == KSPROPERTY_RTAUDIO_REGISTER_NOTIFICATION_EVENT ? RegisterEvent(handle)
                                                                                      : UnregisterEvent(handle);
            }
            case KSPROPERTY_RTAUDIO_QUERY_NOTIFICATION_SUPPORT:
                // Answers TRUE exactly when the stream exposes the notification interface.
                return ReplyValue(BOOL(notification_ != nullptr), value, valueLength, returned);
            case KSPROPERTY_RTAUDIO_HWLATENCY: {
                KSRTAUDIO_HWLATENCY latency = {};
                // The latency starts zeroed and is replied without checking a status from the
                // miniport.
                stream_->GetHWLatency(&latency);
                return ReplyValue(latency, value, valueLength, returned);
            }
            case KSPROPERTY_RTAUDIO_POSITIONREGISTER:
            case KSPROPERTY_RTAUDIO_CLOCKREGISTER: {
                KSRTAUDIO_HWREGISTER hwRegister = {};
                // Both register queries share the reply path; the Id decides which miniport call
                // fills the struct.
                NTSTATUS status = property->Id == KSPROPERTY_RTAUDIO_POSITIONREGISTER
                                      ? stream_->GetPositionRegister(&hwRegister)
                                      : stream_->GetClockRegister(&hwRegister);
                return NT_SUCCESS(status) ? ReplyValue(hwRegister, value, valueLength, returned) : status;
            }
            case KSPROPERTY_RTAUDIO_PACKETCOUNT: {
                // Packet count and presentation position exist only on the output interface;
                // without it the answer is STATUS_NOT_SUPPORTED.
                if (!output_) return STATUS_NOT_SUPPORTED;
                ULONG count = 0;
                NTSTATUS status = output_->GetPacketCount(&count);
                return NT_SUCCESS(status) ? ReplyValue(count, value, valueLength, returned) : status;
            }
            case KSPROPERTY_RTAUDIO_PRESENTATION_POSITION: {
                if (!output_) return STATUS_NOT_SUPPORTED;
                KSAUDIO_PRESENTATION_POSITION position = {};
                NTSTATUS status = output_->GetOutputStreamPresentationPosition(&position);
                return NT_SUCCESS(status) ? ReplyValue(position, value, valueLength, returned) : status;
            }
            case KSPROPERTY_RTAUDIO_GETREADPACKET: {
                // Read packets come only from the input interface.
                if (!input_) return STATUS_NOT_SUPPORTED;
                KSRTAUDIO_GETREADPACKET_INFO info = {};
                // The four out parameters fill the reply struct's fields directly.
                NTSTATUS status = input_->GetReadPacket(&info.PacketNumber, &info.Flags, &info.PerformanceCounterValue,
                                                        &info.MoreData);
                return NT_SUCCESS(status) ? ReplyValue(info, value, valueLength, returned) : status;
            }
            case KSPROPERTY_RTAUDIO_SETWRITEPACKET: {
                if (!output_) return STATUS_NOT_SUPPORTED;
                // Only a SET carrying a whole KSRTAUDIO_SETWRITEPACKET_INFO is accepted.
                if (verb != KSPROPERTY_TYPE_SET || valueLength < sizeof(KSRTAUDIO_SETWRITEPACKET_INFO))
                    return STATUS_INVALID_PARAMETER;
                KSRTAUDIO_SETWRITEPACKET_INFO info;
                // The caller's bytes are copied to a local before any field is read.
                std::memcpy(&info, value, sizeof(info));
                return output_->SetWritePacket(info.PacketNumber, info.Flags, info.EosPacketLength);
            }
            default:
                // Unknown RtAudio ids stop here and are not passed on.
                return STATUS_NOT_FOUND;
        }
    }

    // The port-stream services given to the miniport in NewStream; released at pin close.
    CPortWaveRTStream* portStream_;
    IMiniportWaveRTStream* stream_;
    // Optional stream interfaces, null when unsupported; each use checks for null first, or, for
    // notification_ in the destructor, relies on events_ being empty without it.
    IMiniportWaveRTStreamNotification* notification_ = nullptr;
    IMiniportWaveRTInputStream* input_ = nullptr;
    IMiniportWaveRTOutputStream* output_ = nullptr;
    IDrmAudioStream* drm_ = nullptr;
    // The whole format as last accepted, beginning with a KSDATAFORMAT header.
    std::vector<UCHAR> format_;
    // Last state the miniport accepted; a new pin starts at STOP.
    KSSTATE state_ = KSSTATE_STOP;
    // The miniport's buffer MDL; size_ is the usable size it reported, which can be smaller than
    // the MDL's byte count.
    PMDL mdl_ = nullptr;
    ULONG size_ = 0;
    // Records which allocator made the buffer so FreeBuffer returns it the same way.
    bool withNotification_ = false;
    // User-mode mapping of mdl_; its base plus the miniport's offset is what the caller receives.
    PVOID clientView_ = nullptr;
    // Registered events, each holding a reference until unregistered or the pin closes.
    std::vector<NotificationEvent> events_;
};

// The WaveRT port: it binds an IMiniportWaveRT and turns each accepted pin-create request into a
// CWaveRTPin around a new miniport stream.
class CPortWaveRT : public CPortImpl<IPortWaveRT> {
public:
    NTSTATUS Init(PDEVICE_OBJECT DeviceObject, PIRP, PUNKNOWN UnknownMiniport, PUNKNOWN UnknownAdapter,
                  PRESOURCELIST ResourceList) override
    {
        // Init stops here when InitCommon fails; otherwise the miniport's own Init result, success
        // or failure, passes through FinishInit.
        NTSTATUS status = InitCommon(DeviceObject, UnknownMiniport, IID_IMiniportWaveRT);
        if (!NT_SUCCESS(status)) return status;
        auto miniport = static_cast<IMiniportWaveRT*>(miniport_);
        status = miniport->Init(UnknownAdapter, ResourceList, this);
        if (NT_SUCCESS(status)) {
            DEVICE_DESCRIPTION description = {};
            miniport->GetDeviceDescription(&description);  // asked for, as PortCls does; not used
        }
        return FinishInit(status);
    }

    NTSTATUS CreatePin(CKsFilter* filter, const KSPIN_CONNECT* connect, const KSDATAFORMAT* format, ULONG formatLength,
                       CKsPin** pin) override
    {
        *pin = nullptr;
        // The request must pass CheckPinCreate before any copy or allocation is made.
        NTSTATUS status = CheckPinCreate(filter, connect, format, formatLength);
        if (!NT_SUCCESS(status)) return status;
        // The miniport sees the port's own copy of the format and its attribute list.
        std::vector<UCHAR> copy(reinterpret_cast<const UCHAR*>(format),
                                reinterpret_cast<const UCHAR*>(format) + formatLength);
        // The pin descriptor is found by byte offset, PinSize apart, the same way the pin's
        // PinDescriptor does.
        const PCFILTER_DESCRIPTOR* d = descriptor_;
        auto pinDescriptor = reinterpret_cast<const PCPIN_DESCRIPTOR*>(reinterpret_cast<const UCHAR*>(d->Pins) +
                                                                       size_t(connect->PinId) * d->PinSize);
        // Data flowing out of the filter counts as capture for NewStream.
        BOOLEAN capture = pinDescriptor->KsPinDescriptor.DataFlow == KSPIN_DATAFLOW_OUT;
        // The port-stream object starts with one reference; it is released on failure and handed
        // to the pin on success.
        auto portStream = new CPortWaveRTStream;
        IMiniportWaveRTStream* stream = nullptr;
        status = static_cast<IMiniportWaveRT*>(miniport_)->NewStream(&stream, portStream, connect->PinId, capture,
                                                                     reinterpret_cast<PKSDATAFORMAT>(copy.data()));
        // A success with no stream is treated as failure and reported as STATUS_UNSUCCESSFUL.
        if (!NT_SUCCESS(status) || !stream) {
            portStream->Release();
            return NT_SUCCESS(status) ? STATUS_UNSUCCESSFUL : status;
        }
        *pin = new CWaveRTPin(filter, connect->PinId, portStream, stream, std::move(copy));
        // The pin now owns the stream, the port stream and the format copy.
        return STATUS_SUCCESS;
    }

protected:
    const GUID& PortIid() const override { return IID_IPortWaveRT; }
};

}  // namespace

// A new WaveRT port is returned with STATUS_SUCCESS in every case; Init binds the miniport
// afterwards.
NTSTATUS PcCreatePortWaveRT(PPORT* port)
{
    *port = new CPortWaveRT;
    return STATUS_SUCCESS;
}
