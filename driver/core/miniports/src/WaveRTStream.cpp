/*
 * Implements a WaveRT stream on top of a USB engine client. The port first allocates a cyclic
 * buffer; SetState(RUN) then registers, activates and starts a client, whose OnEngineNotify
 * callback runs at DISPATCH_LEVEL under m_Lock. Render fill notifications copy bytes from the
 * buffer into the engine's packets, and capture notifications copy engine data in. Both record
 * each packet's length in the m_Record ring. Transfer-done notifications advance m_BasePosition,
 * count bytes and signal registered events every m_BytesPerNotification bytes. Position queries
 * add the time since m_LastUpdate, converted to bytes and capped by the current packet.
 */
#include "WaveRTStream.h"

#include "LockGuards.h"

#include <string.h>

namespace {

constexpr ULONG kPageSize = 4096;
constexpr ULONG kClientTypeWaveRT = 3;
// Milliseconds per transfer requested at start. ActivateClient and StartClient receive m_MsPerUrb
// by pointer and may change it.
constexpr ULONG kRenderMsPerUrb = 10;
constexpr ULONG kCaptureMsPerUrb = 5;
// The client starts this many frames after the frame ActivateClient reports.
constexpr ULONG kStartFrameLead = 5;
constexpr ULONG64 kUnitsPerSecond = 100000;  // positions keep time in 10-microsecond units
// Sentinel meaning no packet yet. It equals what m_PacketNumber - 1 wraps to at packet 0.
constexpr ULONG kNoPacket = MAXULONG;
// The cyclic buffer holds at most this much of the stream's format; a larger request gets this
// size back as the actual size, as a WaveRT miniport may answer.
constexpr ULONG64 kMaxBufferMilliseconds = 2000;

// Returns a referenced interface, or null with *status set to the failure. The caller must Release
// a non-null result.
template <typename T>
T* QueryEngine(PSTREAMENGINE engine, REFIID iid, NTSTATUS* status)
{
    PVOID object = nullptr;
    *status = engine->QueryInterface(iid, &object);
    return NT_SUCCESS(*status) ? static_cast<T*>(object) : nullptr;
}

ULONG64 Min64(ULONG64 a, ULONG64 b) { return a < b ? a : b; }

ULONG64 Now10us()
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER counter = KeQueryPerformanceCounter(&frequency);
    return PerformanceCounterTo10us(static_cast<ULONG64>(counter.QuadPart), static_cast<ULONG64>(frequency.QuadPart));
}

}  // namespace

// Computes value × multiplier / divisor without forming the full product: the quotient part and
// the remainder part are scaled separately. For example, counter 25,000,000 at frequency
// 10,000,000 gives 2 × 100000 + 5,000,000 × 100000 / 10,000,000 = 250000 units, or 2.5 s. A zero
// divisor gives 0.
ULONG64 ScaleSplit(ULONG64 value, ULONG64 multiplier, ULONG64 divisor)
{
    if (divisor == 0) {
        return 0;
    }
    return (value / divisor) * multiplier + (value % divisor) * multiplier / divisor;
}

ULONG64 PerformanceCounterTo10us(ULONG64 counter, ULONG64 frequency)
{
    return ScaleSplit(counter, kUnitsPerSecond, frequency);
}

CWaveRTMiniportStream::CWaveRTMiniportStream() : CUnknown(nullptr)
{
    KeInitializeSpinLock(&m_Lock);
    m_State = KSSTATE_STOP;
    m_MsPerUrb = kRenderMsPerUrb;
    m_LastReadPacket = kNoPacket;
    m_LastWrittenPacket = kNoPacket;
}

CWaveRTMiniportStream::~CWaveRTMiniportStream()
{
    // A stream closed without leaving RUN still owes its engine client.
    if (m_Client && m_Engine) {
        // The client is stopped before the buffer is freed, so no later notification touches freed
        // memory.
        NTSTATUS status;
        if (PUSBSTREAM usb = QueryEngine<IUsbStream>(m_Engine, IID_IUsbStream, &status)) {
            StopClient(usb);
            usb->Release();
        }
    }
    while (m_Events) {
        NotificationNode* node = m_Events;
        m_Events = node->Next;
        FreePool(node);
    }
    if (m_Mdl && m_PortStream) {
        if (m_Buffer) {
            m_PortStream->UnmapAllocatedPages(m_Buffer, m_Mdl);
        }
        m_PortStream->FreePagesFromMdl(m_Mdl);
    }
    // StreamClosed runs before the reference is dropped, so the miniport's event is set before its
    // destructor can wait on it. m_Counted makes this happen only when Init counted the stream.
    if (m_Miniport) {
        if (m_Counted) {
            m_Miniport->StreamClosed();
        }
        static_cast<IMiniportWaveRT*>(m_Miniport)->Release();
    }
    if (m_Engine) {
        m_Engine->Release();
    }
    if (m_PortStream) {
        m_PortStream->Release();
    }
}

NTSTATUS CWaveRTMiniportStream::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (!object) {
        return STATUS_INVALID_PARAMETER;
    }
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IMiniportWaveRTStream) ||
        IsEqualGUID(iid, IID_IMiniportWaveRTStreamNotification)) {
        return ReturnInterface(static_cast<IMiniportWaveRTStreamNotification*>(this), object);
    }
    if (IsEqualGUID(iid, IID_IDrmAudioStream)) {
        return ReturnInterface(static_cast<IDrmAudioStream*>(this), object);
    }
    // The input-stream interface is offered only on capture streams and the output-stream
    // interface only on render streams. Every other request clears *object.
    if (m_Capture && IsEqualGUID(iid, IID_IMiniportWaveRTInputStream)) {
        return ReturnInterface(static_cast<IMiniportWaveRTInputStream*>(this), object);
    }
    if (!m_Capture && IsEqualGUID(iid, IID_IMiniportWaveRTOutputStream)) {
        return ReturnInterface(static_cast<IMiniportWaveRTOutputStream*>(this), object);
    }
    *object = nullptr;
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS CWaveRTMiniportStream::Init(CWaveRTMiniport* miniport, PPORTWAVERTSTREAM portStream, ULONG pin,
                                     BOOLEAN capture, const EngineFormat& format)
{
    if (!miniport || !portStream || !miniport->Engine()) {
        return STATUS_INVALID_PARAMETER;
    }
    // Holds references to the miniport, its engine and the port stream for the stream's whole
    // life. The destructor drops them.
    m_Miniport = miniport;
    static_cast<IMiniportWaveRT*>(m_Miniport)->AddRef();
    m_Engine = miniport->Engine();
    m_Engine->AddRef();
    m_PortStream = portStream;
    m_PortStream->AddRef();
    m_Pin = pin;
    m_Capture = capture ? TRUE : FALSE;
    m_Format = format;
    m_Miniport->StreamOpened();
    m_Counted = TRUE;
    return STATUS_SUCCESS;
}

VOID CWaveRTMiniportStream::GetHWLatency(PKSRTAUDIO_HWLATENCY latency)
{
    if (latency) {
        // FifoSize is in bytes; ChipsetDelay and CodecDelay are in 100-ns units.
        latency->FifoSize = 32;
        latency->ChipsetDelay = 0;
        latency->CodecDelay = 4;
    }
}

NTSTATUS CWaveRTMiniportStream::SetFormat(PKSDATAFORMAT format)
{
    // A format change is refused while running.
    if (m_State == KSSTATE_RUN) {
        return STATUS_UNSUCCESSFUL;
    }
    EngineFormat wave = {};
    NTSTATUS status = ExtractWaveFormat(format, &wave);
    if (NT_SUCCESS(status) && !NT_SUCCESS(m_Engine->MatchFormat(&wave.Format))) {
        status = STATUS_INVALID_PARAMETER;
    }
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // The stored format is replaced only when the rate, channels or container bits differ. A
    // format that differs only in SubFormat or channel mask keeps the old value. The replacement
    // happens under the lock because notifications read m_Format.
    if (wave.Format.nSamplesPerSec != m_Format.Format.nSamplesPerSec ||
        wave.Format.nChannels != m_Format.Format.nChannels ||
        wave.Format.wBitsPerSample != m_Format.Format.wBitsPerSample) {
        CSpinLockGuard guard(&m_Lock);
        m_Format = wave;
    }
    return STATUS_SUCCESS;
}

VOID CWaveRTMiniportStream::ResetPositions()
{
    // Runs under the lock because the notification callback reads and writes these fields.
    CSpinLockGuard guard(&m_Lock);
    m_PacketNumber = 0;
    m_TotalBytes = 0;
    m_EndOfStream = FALSE;
    m_WriteOffset = 0;
    m_BasePosition = 0;
    m_FillPosition = 0;
    m_PacketBytes = 0;
    m_Reported = {};
    m_BytesSinceNotification = 0;
    RtlZeroMemory(m_Record, sizeof(m_Record));
    m_ReadIndex = 0;
    m_WriteIndex = 0;
    m_LastReadPacket = kNoPacket;
    m_LastWrittenPacket = kNoPacket;
}

NTSTATUS CWaveRTMiniportStream::StartClient(PUSBSTREAM usb)
{
    // A buffer must exist before a client can copy into it or out of it.
    if (!m_Buffer) {
        return STATUS_UNSUCCESSFUL;
    }
    m_MsPerUrb = m_Capture ? kCaptureMsPerUrb : kRenderMsPerUrb;
    StreamClient* client = nullptr;
    NTSTATUS status =
        usb->RegisterClient(kClientTypeWaveRT, &m_Format, m_MsPerUrb, m_Capture ? 3 : 2, OnEngineNotify, this, &client);
    if (NT_SUCCESS(status) && !client) {
        status = STATUS_UNSUCCESSFUL;
    }
    if (!NT_SUCCESS(status)) {
        return status;
    }
    {
        // Publishing m_Client under the lock enables OnEngineNotify, which ignores every
        // notification while m_Client is null.
        CSpinLockGuard guard(&m_Lock);
        m_Client = client;
        m_Key = client->RegistrationHandle;
    }
    ULONG frame = 0;
    status = usb->ActivateClient(m_Key, &m_MsPerUrb, &frame);
    if (NT_SUCCESS(status)) {
        status = usb->StartClient(m_Key, frame + kStartFrameLead, &m_MsPerUrb, nullptr);
        if (!NT_SUCCESS(status)) {
            usb->DeactivateClient(m_Key);
        }
    }
    // Failures are undone in reverse order. A failed start was already deactivated; now the client
    // is forgotten under the lock and then unregistered.
    if (!NT_SUCCESS(status)) {
        {
            CSpinLockGuard guard(&m_Lock);
            m_Client = nullptr;
        }
        usb->UnregisterClient(m_Key);
        m_Key = nullptr;
        return status;
    }
    CSpinLockGuard guard(&m_Lock);
    // The first interpolation measures elapsed time from the moment the client started.
    m_LastUpdate = Now10us();
    return STATUS_SUCCESS;
}

NTSTATUS CWaveRTMiniportStream::StopClient(PUSBSTREAM usb)
{
    // The return values of stop and deactivate are ignored, so only the unregister status reaches
    // the caller.
    usb->StopClient(m_Key, nullptr);
    usb->DeactivateClient(m_Key);
    {
        // No notification touches the buffer once the client is forgotten.
        CSpinLockGuard guard(&m_Lock);
        m_Client = nullptr;
    }
    NTSTATUS status = usb->UnregisterClient(m_Key);
    m_Key = nullptr;
    return status;
}

// Without the engine's IUsbStream interface, the call returns that failure and leaves the state
// unchanged. STOP entered from ACQUIRE or higher resets positions. PAUSE entered from RUN stops
// the client. RUN starts a client from any other state. m_State changes only when the step
// succeeds.
NTSTATUS CWaveRTMiniportStream::SetState(KSSTATE state)
{
    NTSTATUS status;
    PUSBSTREAM usb = QueryEngine<IUsbStream>(m_Engine, IID_IUsbStream, &status);
    if (!usb) {
        return status;
    }
    status = STATUS_SUCCESS;
    if (state != m_State) {
        switch (state) {
            case KSSTATE_STOP:
                if (m_State >= KSSTATE_ACQUIRE) {
                    ResetPositions();
                }
                m_State = KSSTATE_STOP;
                break;
            case KSSTATE_ACQUIRE:
                m_State = KSSTATE_ACQUIRE;
                break;
            case KSSTATE_PAUSE:
                if (m_State == KSSTATE_RUN && m_Client) {
                    status = StopClient(usb);
                }
                if (NT_SUCCESS(status)) {
                    m_State = KSSTATE_PAUSE;
                }
                break;
            case KSSTATE_RUN:
                status = StartClient(usb);
                if (NT_SUCCESS(status)) {
                    m_State = KSSTATE_RUN;
                }
                break;
            default:
                status = STATUS_INVALID_PARAMETER;
                break;
        }
    }
    usb->Release();
    return status;
}

NTSTATUS CWaveRTMiniportStream::AllocateAndMap(ULONG size, PMDL* mdl)
{
    PHYSICAL_ADDRESS highest;
    // Pages are limited to physical addresses at or below 0xFFFFFFFF.
    highest.QuadPart = 0xFFFFFFFF;
    PMDL pages = m_PortStream->AllocatePagesForMdl(highest, size);
    if (!pages) {
        return STATUS_UNSUCCESSFUL;
    }
    // The memory manager may describe fewer pages than asked for.
    if (MmGetMdlByteCount(pages) < size) {
        m_PortStream->FreePagesFromMdl(pages);
        return STATUS_UNSUCCESSFUL;
    }
    PVOID mapped = m_PortStream->MapAllocatedPages(pages, MmCached);
    if (!mapped) {
        m_PortStream->FreePagesFromMdl(pages);
        return STATUS_UNSUCCESSFUL;
    }
    // Buffer, MDL and size are published together under the lock. Fill and base positions restart
    // at the buffer's start.
    CSpinLockGuard guard(&m_Lock);
    m_Mdl = pages;
    m_Buffer = static_cast<PUCHAR>(mapped);
    m_Size = size;
    m_BasePosition = m_FillPosition = 0;
    *mdl = pages;
    return STATUS_SUCCESS;
}

// Whole frames of at most kMaxBufferMilliseconds at the stream's rate.
ULONG64 CWaveRTMiniportStream::MaxBufferBytes() const
{
    // Rounds to whole frames by dividing before multiplying by the block alignment. For example,
    // 48000 Hz with 8-byte blocks gives 48000 × 2000 / 1000 × 8 = 768000 bytes.
    return ULONG64{m_Format.Format.nSamplesPerSec} * kMaxBufferMilliseconds / 1000 * m_Format.Format.nBlockAlign;
}

// Rounds the request up to whole pages, then up to whole frames, then clamps it to MaxBufferBytes.
// For example, 10000 bytes with 6-byte frames becomes 12288 bytes. A clamped size need not be a
// page multiple. Only one buffer may exist at a time.
NTSTATUS CWaveRTMiniportStream::AllocateAudioBuffer(ULONG requestedSize, PMDL* mdl, ULONG* actualSize, ULONG* offset,
                                                    MEMORY_CACHING_TYPE* cacheType)
{
    ULONG64 align = m_Format.Format.nBlockAlign;
    if (!mdl || !actualSize || !offset || !cacheType || align == 0 || m_Buffer) {
        return STATUS_UNSUCCESSFUL;
    }
    ULONG64 size = (ULONG64{requestedSize} + kPageSize - 1) / kPageSize * kPageSize;
    size = (size + align - 1) / align * align;
    if (size > MaxBufferBytes()) {
        size = MaxBufferBytes();
    }
    if (size == 0 || size > MAXULONG) {
        return STATUS_UNSUCCESSFUL;
    }
    NTSTATUS status = AllocateAndMap(static_cast<ULONG>(size), mdl);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // Without notifications, registered events fire once per pass through the whole buffer.
    // m_NotificationCount stays 0, so the packet methods return STATUS_NOT_SUPPORTED.
    m_BytesPerNotification = m_Size;
    *actualSize = m_Size;
    *offset = 0;
    *cacheType = MmCached;
    return STATUS_SUCCESS;
}

NTSTATUS CWaveRTMiniportStream::AllocateBufferWithNotification(ULONG notificationCount, ULONG requestedSize, PMDL* mdl,
                                                               ULONG* actualSize, ULONG* offset,
                                                               MEMORY_CACHING_TYPE* cacheType)
{
    ULONG align = m_Format.Format.nBlockAlign;
    if (!mdl || !actualSize || !offset || !cacheType || align == 0 || m_Buffer || requestedSize == 0 ||
        requestedSize < align) {
        return STATUS_UNSUCCESSFUL;
    }
    // Rounds the request down to whole frames, with no page rounding, before the clamp.
    ULONG64 size = ULONG64{requestedSize} / align * align;
    if (size > MaxBufferBytes()) {
        size = MaxBufferBytes();
    }
    if (size == 0 || size > MAXULONG) {
        return STATUS_UNSUCCESSFUL;
    }
    // Every notification needs at least one frame of the buffer to stand for.
    if (notificationCount == 0 || notificationCount > size / align) {
        return STATUS_INVALID_PARAMETER;
    }
    NTSTATUS status = AllocateAndMap(static_cast<ULONG>(size), mdl);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    CSpinLockGuard guard(&m_Lock);
    // The per-notification size is truncated. For example, 9600 bytes over 2 notifications gives
    // 4800, and 10000 over 3 gives 3333.
    m_BytesPerNotification = static_cast<ULONG>(size / notificationCount);
    m_NotificationCount = notificationCount;
    *actualSize = static_cast<ULONG>(size);
    *offset = 0;
    *cacheType = MmCached;
    return STATUS_SUCCESS;
}

VOID CWaveRTMiniportStream::FreeAudioBuffer(PMDL mdl, ULONG)
{
    // Only the MDL this stream currently holds is freed. Any other value is ignored.
    if (!mdl || mdl != m_Mdl) {
        return;
    }
    PUCHAR buffer;
    {
        // Fields are cleared under the lock before unmapping, so notifications see no buffer while
        // pages are released.
        CSpinLockGuard guard(&m_Lock);
        buffer = m_Buffer;
        m_Buffer = nullptr;
        m_Size = 0;
        m_Mdl = nullptr;
        m_NotificationCount = 0;
    }
    if (buffer) {
        m_PortStream->UnmapAllocatedPages(buffer, mdl);
    }
    m_PortStream->FreePagesFromMdl(mdl);
}

VOID CWaveRTMiniportStream::FreeBufferWithNotification(PMDL mdl, ULONG size) { FreeAudioBuffer(mdl, size); }

NTSTATUS CWaveRTMiniportStream::RegisterNotificationEvent(PKEVENT event)
{
    if (!event) {
        return STATUS_INVALID_PARAMETER;
    }
    // The node is allocated before the spin lock is taken, and from non-paged pool.
    auto* node = static_cast<NotificationNode*>(
        AllocateZeroedPool(NonPagedPoolNx, sizeof(NotificationNode), kNotificationNodeTag));
    NotificationNode* removed = nullptr;
    {
        CSpinLockGuard guard(&m_Lock);
        // Registering an event twice takes it off the list.
        removed = UnlinkEvent(event);
        if (!removed && node) {
            node->Event = event;
            // Appending at the tail makes events fire in registration order.
            NotificationNode** tail = &m_Events;
            while (*tail) {
                tail = &(*tail)->Next;
            }
            *tail = node;
            node = nullptr;
        }
    }
    if (removed) {
        FreePool(removed);
        if (node) {
            FreePool(node);
        }
        // A duplicate registration returns failure even though it removed the event.
        return STATUS_UNSUCCESSFUL;
    }
    return node ? STATUS_INSUFFICIENT_RESOURCES : STATUS_SUCCESS;
}

// The caller must hold m_Lock. The unlinked node is returned so it can be freed after the lock is
// released.
CWaveRTMiniportStream::NotificationNode* CWaveRTMiniportStream::UnlinkEvent(PKEVENT event)
{
    for (NotificationNode** link = &m_Events; *link; link = &(*link)->Next) {
        if ((*link)->Event == event) {
            NotificationNode* found = *link;
            *link = found->Next;
            return found;
        }
    }
    return nullptr;
}

NTSTATUS CWaveRTMiniportStream::UnregisterNotificationEvent(PKEVENT event)
{
    NotificationNode* removed = nullptr;
    {
        CSpinLockGuard guard(&m_Lock);
        removed = UnlinkEvent(event);
    }
    if (!removed) {
        return STATUS_NOT_FOUND;
    }
    FreePool(removed);
    return STATUS_SUCCESS;
}

// Passes the content id and rights to the engine's DRM interface. An engine without that interface
// returns its query failure.
NTSTATUS CWaveRTMiniportStream::SetContentId(ULONG contentId, PCDRMRIGHTS rights)
{
    NTSTATUS status;
    PUSBSTREAMDRM drm = QueryEngine<IUsbStreamDrm>(m_Engine, IID_IUsbStreamDrm, &status);
    if (!drm) {
        return status;
    }
    status = drm->SetContentId(contentId, const_cast<PDRMRIGHTS>(rights));
    drm->Release();
    return status;
}

// ---- Notifications (DISPATCH_LEVEL) ----

VOID CWaveRTMiniportStream::OnEngineNotify(PVOID context, PVOID argument1, PVOID)
{
    // The context is this stream, as passed to RegisterClient.
    auto* self = static_cast<CWaveRTMiniportStream*>(context);
    auto* notification = static_cast<const EngineNotification*>(argument1);
    if (!self || !notification || !notification->Client) {
        return;
    }
    // The lock is held for the whole dispatch, so every handler below runs under it.
    CSpinLockGuard guard(&self->m_Lock);
    if (!self->m_Client) {
        return;
    }
    // This is the format of the client the notification belongs to, which may be another client.
    const EngineFormat& format = notification->Client->Format;
    switch (notification->Code) {
        case kNotifyTransferDone:
            if (self->ClientActive()) {
                self->PacketDone(notification->Done.ByteCount, format);
            }
            break;
        case kNotifyFormatChange: {
            // Rates are split into whole bytes per millisecond and a remainder per millisecond.
            // For example, 176400 bytes per second gives 176 per ms with 400 left over. The
            // engine's split is redone only when its rate differs from this stream's.
            ULONG own = self->m_Format.Format.nAvgBytesPerSec;
            self->m_OwnBytesPerMs = own / 1000;
            self->m_OwnRemainderPerMs = own % 1000;
            self->m_OwnRemainderCarry = 0;
            if (format.Format.nAvgBytesPerSec != own) {
                self->m_EngineBytesPerMs = format.Format.nAvgBytesPerSec / 1000;
                self->m_EngineRemainderPerMs = format.Format.nAvgBytesPerSec % 1000;
                self->m_EngineByteCarry = 0;
                self->m_EngineRemainderCarry = 0;
            }
            // Clears the kNotifyOwnFormat bits from the reported transfer timing.
            self->m_MsPerUrb = notification->Timing.MsPerUrb & ~kNotifyOwnFormat;
            break;
        }
        case kNotifyRenderFill:
            if (self->ClientActive()) {
                self->RenderFill(notification->Data.Buffer, notification->Data.ByteCount,
                                 notification->Client == self->m_Client, format);
            }
            break;
        case kNotifyCaptureData:
            if (self->ClientActive()) {
                self->CaptureStore(notification->Data.Buffer, notification->Data.ByteCount);
            }
            break;
        default:
            break;
    }
}

VOID CWaveRTMiniportStream::RecordPacket(ULONG count)
{
    // The fill position advances modulo the buffer size, and the packet length goes into the next
    // ring slot.
    m_FillPosition = static_cast<ULONG>((ULONG64{m_FillPosition} + count) % m_Size);
    m_Record[m_WriteIndex] = count;
    m_WriteIndex = (m_WriteIndex + 1) % kPacketRecordSlots;
}

VOID CWaveRTMiniportStream::RenderFill(PVOID buffer, ULONG count, BOOLEAN copy, const EngineFormat& format)
{
    // Packets are skipped when the rate differs from this stream's or when they are not smaller
    // than the buffer. This keeps each copy within one wrap.
    if (format.Format.nAvgBytesPerSec != m_Format.Format.nAvgBytesPerSec || count >= m_Size) {
        return;
    }
    if (copy && buffer && m_Buffer) {
        // The copy wraps at the buffer end. For example, with size 9600, fill position 9000 and
        // 960 bytes, 600 bytes come from the end and 360 from the start, leaving the fill position
        // at 360.
        ULONG first = m_Size - m_FillPosition < count ? m_Size - m_FillPosition : count;
        memcpy(buffer, m_Buffer + m_FillPosition, first);
        memcpy(static_cast<PUCHAR>(buffer) + first, m_Buffer, count - first);
    }
    RecordPacket(count);
}

VOID CWaveRTMiniportStream::CaptureStore(PVOID buffer, ULONG count)
{
    // Capture data is stored at any rate. Only the size bound and the buffers are checked.
    if (count >= m_Size || !buffer || !m_Buffer) {
        return;
    }
    ULONG first = m_Size - m_FillPosition < count ? m_Size - m_FillPosition : count;
    memcpy(m_Buffer + m_FillPosition, buffer, first);
    memcpy(m_Buffer, static_cast<const UCHAR*>(buffer) + first, count - first);
    RecordPacket(count);
}

// Called when a transfer completes. When the formats match, render advances by the recorded length
// of the packet just played and sets m_PacketBytes to the next packet's length. Capture advances
// by the previous m_PacketBytes, so it lags one completion behind. Either way, m_PacketBytes is
// the cap that position interpolation uses.
VOID CWaveRTMiniportStream::PacketDone(ULONG count, const EngineFormat& format)
{
    if (m_Size == 0) {
        return;
    }
    ULONG64 advance = 0;
    if (format.Format.nAvgBytesPerSec == m_Format.Format.nAvgBytesPerSec) {
        m_LastUpdate = Now10us();
        if (m_Capture) {
            advance = m_PacketBytes;
            if (m_ReadIndex != m_WriteIndex) {
                m_PacketBytes = m_Record[m_ReadIndex];
                m_ReadIndex = (m_ReadIndex + 1) % kPacketRecordSlots;
            } else {
                m_PacketBytes = 0;
            }
        } else {
            advance = m_Record[m_ReadIndex];
            if (m_ReadIndex != m_WriteIndex) {
                m_ReadIndex = (m_ReadIndex + 1) % kPacketRecordSlots;
                m_PacketBytes = m_Record[m_ReadIndex];
            } else {
                m_PacketBytes = 0;
            }
        }
        m_BasePosition = static_cast<ULONG>((m_BasePosition + advance) % m_Size);
    } else {
        // The device runs another client's format: move on at this stream's own byte rate by
        // whole milliseconds of the engine's bytes. An engine rate below 1000 bytes per second
        // gives no whole millisecond to count.
        if (m_EngineBytesPerMs == 0) {
            return;
        }
        // For example, with the engine at 192000 bytes per second (192 per ms) and this stream at
        // 176400 (176 per ms, remainder 400), 1920 engine bytes make 10 ms. That moves the base by
        // 1760 + 4000/1000 = 1764 bytes, and both remainder carries stay 0.
        LONG64 bytes = m_EngineByteCarry + count;
        LONG64 ms = bytes / m_EngineBytesPerMs;
        LONG64 h = ms * m_EngineRemainderPerMs + m_EngineRemainderCarry;
        m_EngineByteCarry = bytes - ms * m_EngineBytesPerMs - h / 1000;
        m_EngineRemainderCarry = h % 1000;
        LONG64 j = ms * m_OwnRemainderPerMs + m_OwnRemainderCarry;
        LONG64 own = ms * m_OwnBytesPerMs + j / 1000;
        m_OwnRemainderCarry = j % 1000;
        ULONG step = own > 0 ? static_cast<ULONG>(own % m_Size) : 0;
        m_BasePosition = static_cast<ULONG>((ULONG64{m_BasePosition} + step) % m_Size);
        m_LastUpdate = Now10us();
        if (m_Capture) {
            m_PacketBytes = static_cast<ULONG>(own > 0 ? own : 0);
        } else if (m_ReadIndex == m_WriteIndex) {
            m_PacketBytes = 0;
        } else {
            m_ReadIndex = (m_ReadIndex + 1) % kPacketRecordSlots;
            m_PacketBytes = m_Record[m_ReadIndex];
        }
        advance = 0;  // no packet of this stream was played: no notification
    }
    // Only one threshold is subtracted per call, so the surplus carries over. For example, with
    // 4800 bytes per notification and 1920-byte packets, the third completion reaches 5760,
    // signals every event, and keeps 960.
    m_TotalBytes += advance;
    m_BytesSinceNotification += static_cast<ULONG>(advance);
    if (m_BytesPerNotification && m_BytesSinceNotification >= m_BytesPerNotification) {
        if (!m_EndOfStream) {
            ++m_PacketNumber;
        }
        for (NotificationNode* node = m_Events; node; node = node->Next) {
            KeSetEvent(node->Event, IO_NO_INCREMENT, FALSE);
        }
        m_BytesSinceNotification -= m_BytesPerNotification;
    }
}

// ---- Positions ----

ULONG64 CWaveRTMiniportStream::ElapsedBytes(ULONG64 now) const
{
    // Time since the last update, converted to bytes at this stream's rate. For example, 250 units
    // (2.5 ms) at 176400 bytes per second gives 441 bytes.
    ULONG64 elapsed = now > m_LastUpdate ? now - m_LastUpdate : 0;
    return ScaleSplit(elapsed, m_Format.Format.nAvgBytesPerSec, kUnitsPerSecond);
}

// The length of the packet at the read index, or 0 when the ring is empty.
ULONG CWaveRTMiniportStream::RecordAtRead() const { return m_ReadIndex != m_WriteIndex ? m_Record[m_ReadIndex] : 0; }

NTSTATUS CWaveRTMiniportStream::GetPosition(PKSAUDIO_POSITION position)
{
    if (!position) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG64 now = Now10us();
    CSpinLockGuard guard(&m_Lock);
    // Only while running with a buffer: the base is moved forward by elapsed bytes, capped at the
    // current packet's length. Otherwise the last reported position is returned unchanged.
    if (m_State == KSSTATE_RUN && m_Size) {
        ULONG64 cap = m_Capture ? m_PacketBytes : RecordAtRead();
        ULONG64 step = Min64(ElapsedBytes(now), cap);
        if (m_EndOfStream) {
            // Never report a position past the end of the stream.
            ULONG64 reported = m_Reported.WriteOffset;
            ULONG64 end = m_WriteOffset;
            if (reported <= end) {
                step = Min64(step, end - reported);
            } else {
                // The last reported offset is past the end, so the end lies beyond the wrap. For
                // example, with size 9600, reported 9000, end 300 and step 1000, next is 400, so
                // the step becomes 900, landing exactly on 300.
                ULONG64 next = (reported + step) % m_Size;
                if (next < reported && next > end) {
                    step = step - next + end;
                }
            }
        }
        ULONG64 at = (m_BasePosition + step) % m_Size;
        m_Reported.PlayOffset = at;
        m_Reported.WriteOffset = at;
    }
    *position = m_Reported;
    return STATUS_SUCCESS;
}

// Packet methods need every output pointer and a buffer allocated with notifications.
NTSTATUS CWaveRTMiniportStream::CheckPacketRequest(BOOLEAN outputsGiven) const
{
    if (!outputsGiven) {
        return STATUS_INVALID_PARAMETER;
    }
    return m_NotificationCount ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED;
}

// Hands out the newest completed packet at most once. Before any packet completes, 0 − 1 wraps to
// the kNoPacket value, so the call returns STATUS_DEVICE_NOT_READY. The timestamp is the current
// counter minus the time the bytes received since the packet's start would take at the stream's
// rate.
NTSTATUS CWaveRTMiniportStream::GetReadPacket(ULONG* packetNumber, DWORD* flags, ULONG64* performanceCounter,
                                              BOOL* moreData)
{
    NTSTATUS status = CheckPacketRequest(packetNumber && flags && performanceCounter && moreData);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    *flags = 0;
    if (m_State < KSSTATE_PAUSE) {
        return STATUS_INVALID_DEVICE_STATE;
    }
    LARGE_INTEGER frequency;
    LARGE_INTEGER counter = KeQueryPerformanceCounter(&frequency);
    ULONG64 now =
        PerformanceCounterTo10us(static_cast<ULONG64>(counter.QuadPart), static_cast<ULONG64>(frequency.QuadPart));
    CSpinLockGuard guard(&m_Lock);
    ULONG packet = static_cast<ULONG>(m_PacketNumber - 1);
    if (packet == m_LastReadPacket) {
        return STATUS_DEVICE_NOT_READY;
    }
    ULONG64 rate = m_Format.Format.nAvgBytesPerSec;
    if (rate == 0) {
        return STATUS_INVALID_DEVICE_STATE;
    }
    ULONG64 step = Min64(m_PacketBytes, ElapsedBytes(now));
    ULONG64 packetSize = m_Size / m_NotificationCount;
    ULONG64 into = m_TotalBytes + step;
    ULONG64 start = ULONG64{packet} * packetSize;
    ULONG64 offset = into > start ? into - start : 0;
    // How long ago the packet's first byte arrived, in 100-ns units, then in counter ticks.
    ULONG64 ago = ScaleSplit(offset, 10000000, rate);
    ULONG64 agoTicks = ScaleSplit(ago, static_cast<ULONG64>(frequency.QuadPart), 10000000);
    ULONG64 nowTicks = static_cast<ULONG64>(counter.QuadPart);
    *performanceCounter = nowTicks > agoTicks ? nowTicks - agoTicks : 0;
    *packetNumber = packet;
    *moreData = FALSE;
    m_LastReadPacket = packet;
    return STATUS_SUCCESS;
}

NTSTATUS CWaveRTMiniportStream::SetWritePacket(ULONG packetNumber, DWORD flags, ULONG endOfStreamLength)
{
    NTSTATUS status = CheckPacketRequest(TRUE);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    if (m_EndOfStream) {
        return STATUS_INVALID_DEVICE_STATE;
    }
    CSpinLockGuard guard(&m_Lock);
    // The expected packet is m_PacketNumber, plus one while running. For example, packet 0 is
    // written before RUN; once 3 packets have completed during RUN, the next write must be packet
    // 4. Earlier numbers return STATUS_DATA_LATE_ERROR and later ones STATUS_DATA_OVERRUN.
    ULONG64 expected = m_PacketNumber + (m_State == KSSTATE_RUN ? 1 : 0);
    if (packetNumber < expected) {
        return STATUS_DATA_LATE_ERROR;
    }
    if (packetNumber > expected) {
        return STATUS_DATA_OVERRUN;
    }
    ULONG packetSize = m_Size / m_NotificationCount;
    // For example, with 2 notifications of 4800 bytes each, packet 5 starts at offset 4800.
    ULONG offset = (packetNumber % m_NotificationCount) * packetSize;
    if (flags & KSSTREAM_HEADER_OPTIONSF_ENDOFSTREAM) {
        if (endOfStreamLength > packetSize) {
            return STATUS_INVALID_PARAMETER;
        }
        ULONG64 end = ULONG64{offset} + endOfStreamLength;
        if (end > m_Size) {
            return STATUS_INVALID_DEVICE_REQUEST;
        }
        // The end offset stops GetPosition short of the end and stops packet numbering in
        // PacketDone. Every later write is refused.
        m_WriteOffset = static_cast<ULONG>(end);
        m_EndOfStream = TRUE;
        DbgPrint("m_bEoSReceived \n");
    } else {
        m_WriteOffset = offset;
    }
    m_LastWrittenPacket = packetNumber;
    return STATUS_SUCCESS;
}

NTSTATUS CWaveRTMiniportStream::GetOutputStreamPresentationPosition(KSAUDIO_PRESENTATION_POSITION* position)
{
    NTSTATUS status = CheckPacketRequest(position != nullptr);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // The counter is read before the lock is taken. The position is changed only while running,
    // but success is returned in every state.
    LARGE_INTEGER counter = KeQueryPerformanceCounter(nullptr);
    ULONG64 now = Now10us();
    CSpinLockGuard guard(&m_Lock);
    if (m_State == KSSTATE_RUN && m_Format.Format.nBlockAlign) {
        ULONG64 played = m_TotalBytes + Min64(RecordAtRead(), ElapsedBytes(now));
        position->u64PositionInBlocks = played / m_Format.Format.nBlockAlign;
        position->u64QPCPosition = static_cast<ULONG64>(counter.QuadPart);
    }
    return STATUS_SUCCESS;
}

NTSTATUS CWaveRTMiniportStream::GetPacketCount(ULONG* packetCount)
{
    NTSTATUS status = CheckPacketRequest(packetCount != nullptr);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    CSpinLockGuard guard(&m_Lock);
    *packetCount = static_cast<ULONG>(m_PacketNumber);
    return STATUS_SUCCESS;
}
