/*
 * Runs one USB audio streaming interface: it maps registered wave formats to alternate settings,
 * selects the interface and its data and feedback pipes, moves clients between open, acquired and
 * running lists, and starts or stops the transfers for the client that currently leads. Clients go
 * through RegisterClient, ActivateClient (which prepares resources for the top acquired client),
 * StartClient and back in reverse, all under the engine mutex. m_StreamState moves Idle to
 * Prepared in AllocateForClient, Prepared to Running in Start, and back through Stop and
 * FreeResources. A recovery thread created in Init is woken through m_WorkEvent and reads
 * m_ErrorFlag to resubmit URBs or to restart the stream. Init must run before any client calls,
 * because registration needs the callback bus it creates.
 */
#include "UsbStreamBase.h"

#include <cstddef>
#include <new>

#include <usbdlib.h>
#include <usbioctl.h>

#include "CallbackBus.h"
#include "InterfaceRef.h"
#include "LockGuards.h"
#include "UsbAudioClass.h"
#include "StreamDescriptors.h"

namespace {

// Priority that Init gives the recovery thread; 24 lies in the real-time band, which spans 16 to
// 31.
constexpr KPRIORITY kRecoveryThreadPriority = 24;
// Restart sleeps this long before reselecting the interface; one millisecond is 10000 units of 100
// ns, and the negative sign is what KeDelayExecutionThread reads as relative.
constexpr LONGLONG kRecoveryPause100ns = -100LL * 10000;  // 100 ms, relative
// m_MsPerUrb keeps this until AllocateForClient copies the client's own value.
constexpr ULONG kDefaultMsPerUrb = 10;
// Lead, in bus frames, added to the current frame number in Start and Prepare so that the first
// transfer is scheduled ahead of the bus.
constexpr ULONG kNextFrameDelay = 2;
// An extensible format carries at most 22 bytes after the WAVEFORMATEX head.
constexpr USHORT kMaxExtensibleCbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);

// Returns the smaller of NumberOfPipes and the number of pipe entries that Length really covers.
// For example, with Length equal to the header plus two pipe entries and NumberOfPipes at 3, the
// result is 2. A Length shorter than the header gives 0.
ULONG PipesThatFit(const USBD_INTERFACE_INFORMATION* info)
{
    // Size of the fixed part that comes before the Pipes array.
    const ULONG head = offsetof(USBD_INTERFACE_INFORMATION, Pipes);
    if (info->Length < head) {
        return 0;
    }
    const ULONG room = (info->Length - head) / sizeof(USBD_PIPE_INFORMATION);
    return info->NumberOfPipes < room ? info->NumberOfPipes : room;
}

}  // namespace

// m_UrbsInFlight starts at the maximum; AllocateForClient lowers it to the client's URB count.
CUSBStreamBase::CUSBStreamBase(PUNKNOWN outerUnknown, ULONG interfaceNumber, ULONG terminalNodeId)
    : CStreamEngine(outerUnknown, interfaceNumber),
      m_StreamState(StreamIdle),
      m_Ring{},
      m_Adapter(nullptr),
      m_FormatList{},
      m_PacketsPerMs(1),
      m_MsPerUrb(kDefaultMsPerUrb),
      m_UrbsInFlight(kMaxUrbsInFlight),
      m_FramesPerPacket(0),
      m_DeviceGone(FALSE),
      m_InterfaceInfo(nullptr),
      m_DataPipeIndex(0),
      m_FeedbackPipeIndex(0),
      m_NextStartFrame(0),
      m_ExplicitStart(0),
      m_UrbLock(0),
      m_PendingLock(0),
      m_PendingCount(0),
      m_ErrorFlag(ErrorNone),
      m_RunningClient(nullptr),
      m_FormatOwner(nullptr),
      m_PoolA{},
      m_UrbPool{},
      m_RecordPool{},
      m_BufferPool{},
      m_PoolsReady(FALSE),
      m_UrbBytes(0),
      m_BufferBytes(0),
      m_RecoveryThread(nullptr),
      m_ClientBus(nullptr),
      m_Limiter(nullptr),
      m_TerminalNodeId(terminalNodeId)
{
    // The format list must be an empty circular list before AddFormat inserts into it or
    // FreeFormatNodes walks it.
    InitializeListHead(&m_FormatList);
    // m_AllDoneEvent starts signaled, so the waits in Start, Stop and Restart return at once while
    // it stays that way.
    KeInitializeEvent(&m_AllDoneEvent, NotificationEvent, TRUE);
    // The stop and exit events are notification events: once set, they stay set for every later
    // wait and check.
    KeInitializeEvent(&m_StopEvent, NotificationEvent, FALSE);
    KeInitializeEvent(&m_ThreadExitEvent, NotificationEvent, FALSE);
    // A synchronization event resets itself after it wakes the recovery thread, so each set causes
    // a single pass of the loop.
    KeInitializeEvent(&m_WorkEvent, SynchronizationEvent, FALSE);
    KeInitializeSpinLock(&m_UrbLock);
    KeInitializeSpinLock(&m_PendingLock);
    KeInitializeSpinLock(&m_PoolA.Lock);
}

// The thread goes first, because it uses the engine lock, the adapter and the events. The limiter
// was built with placement new into pool memory, so it gets an explicit destructor call followed
// by FreePool.
CUSBStreamBase::~CUSBStreamBase()
{
    // Already stopped by the most-derived destructor; kept for a stream class that does not.
    StopRecoveryThread();
    FreeFormatNodes();
    FreePool(m_InterfaceInfo);
    m_InterfaceInfo = nullptr;
    DeleteCallbackBus(&m_ClientBus);
    if (m_Limiter) {
        m_Limiter->~CDspLimiter();
        FreePool(m_Limiter);
        m_Limiter = nullptr;
    }
}

// Does nothing when no thread reference is held. Clearing m_RecoveryThread afterwards means a
// second call, such as the one from the destructor, also does nothing.
VOID CUSBStreamBase::StopRecoveryThread()
{
    if (!m_RecoveryThread) {
        return;
    }
    // ErrorThread checks this event after every wake and leaves its loop once it is set.
    KeSetEvent(&m_StopEvent, IO_NO_INCREMENT, FALSE);
    KeWaitForSingleObject(&m_ThreadExitEvent, Executive, KernelMode, FALSE, nullptr);
    // The thread signals its exit event just before it ends; wait for the end itself.
    KeWaitForSingleObject(m_RecoveryThread, Executive, KernelMode, FALSE, nullptr);
    // Drops the reference that Init took with ObReferenceObjectByHandle.
    ObDereferenceObject(m_RecoveryThread);
    m_RecoveryThread = nullptr;
}

// Hands out IUsbStream and IUsbStreamDrm from this object; every other interface ID goes to the
// base engine.
NTSTATUS CUSBStreamBase::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (!object) {
        return STATUS_INVALID_PARAMETER;
    }
    if (IsEqualGUID(iid, IID_IUsbStream)) {
        return ReturnInterface(static_cast<IUsbStream*>(this), object);
    }
    if (IsEqualGUID(iid, IID_IUsbStreamDrm)) {
        return ReturnInterface(static_cast<IUsbStreamDrm*>(this), object);
    }
    return CStreamEngine::NonDelegatingQueryInterface(iid, object);
}

// Steps run in this order: base engine, callback bus, recovery thread, then adapter and limiter. A
// failure after the bus exists deletes the bus again; a missing limiter does not fail Init.
NTSTATUS CUSBStreamBase::Init(ULONG direction, PUNKNOWN adapter)
{
    NTSTATUS status = CStreamEngine::Init(direction);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // The name pattern takes this stream's address, so each stream has a bus of its own.
    status = CreateCallbackBus(&m_ClientBus, u"\\Callback\\CyclicControlAddr%p", this);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, nullptr, OBJ_KERNEL_HANDLE, nullptr, nullptr);
    HANDLE thread = nullptr;
    // The thread starts at once in RecoveryThreadStart, with this object as its context.
    status = PsCreateSystemThread(&thread, THREAD_ALL_ACCESS, &attributes, nullptr, nullptr, RecoveryThreadStart, this);
    if (NT_SUCCESS(status)) {
        PVOID object = nullptr;
        // The object reference lets StopRecoveryThread wait on the thread itself once the handle
        // below is closed.
        status = ObReferenceObjectByHandle(thread, THREAD_ALL_ACCESS, *PsThreadType, KernelMode, &object, nullptr);
        if (NT_SUCCESS(status)) {
            m_RecoveryThread = static_cast<PKTHREAD>(object);
            KeSetPriorityThread(m_RecoveryThread, kRecoveryThreadPriority);
        } else {
            // The thread runs but cannot be waited for: stop it now.
            KeSetEvent(&m_StopEvent, IO_NO_INCREMENT, FALSE);
            KeWaitForSingleObject(&m_ThreadExitEvent, Executive, KernelMode, FALSE, nullptr);
        }
        // The handle is closed on both paths; only the object reference from above is kept.
        ZwClose(thread);
    }
    if (!NT_SUCCESS(status)) {
        DeleteCallbackBus(&m_ClientBus);
        return status;
    }
    m_Adapter = adapter;
    m_DeviceGone = FALSE;

    // A stream without its limiter still streams.
    PVOID block = AllocateZeroedPool(NonPagedPoolNx, sizeof(CDspLimiter), kUsbStreamTag);
    if (block) {
        // Constructed in place in the zeroed block; the destructor pairs this with an explicit
        // destructor call.
        m_Limiter = new (block) CDspLimiter;
        // Ramp mode, unity gain and a ceiling of 1.0 are applied only when the limiter's own
        // allocation succeeds.
        if (m_Limiter->Allocate()) {
            m_Limiter->SetRampMode(0);
            m_Limiter->SetGain(1.0f);
            m_Limiter->SetCeiling(1.0f);
        }
    }
    return STATUS_SUCCESS;
}

// Static entry point for the system thread. After ErrorThread returns, having set
// m_ThreadExitEvent, the thread ends itself.
VOID CUSBStreamBase::RecoveryThreadStart(PVOID context)
{
    static_cast<CUSBStreamBase*>(context)->ErrorThread();
    PsTerminateSystemThread(STATUS_SUCCESS);
}

// ---- Formats ----------------------------------------------------------------------------------

NTSTATUS CUSBStreamBase::AddFormat(const EngineFormat* format, UCHAR alternateSetting)
{
    // The node is allocated before the base engine records the format, so a refusal by the base
    // frees the node and nothing reaches the list.
    if (!format) {
        return STATUS_INVALID_PARAMETER;
    }
    auto* node = static_cast<StreamFormatNode*>(AllocateZeroedPool(PagedPool, sizeof(StreamFormatNode), kUsbStreamTag));
    if (!node) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    NTSTATUS status = CStreamEngine::AddFormat(format);
    if (!NT_SUCCESS(status)) {
        FreePool(node);
        return status;
    }
    RtlCopyMemory(&node->Format, format, sizeof(EngineFormat));
    node->AlternateSetting = alternateSetting;
    // Tail insertion keeps registration order, so FindAltSetting returns the alternate setting of
    // the earliest matching format.
    InsertTailList(&m_FormatList, &node->Links);
    return STATUS_SUCCESS;
}

// Two matching rules apply. An extensible request must equal a stored format byte for byte over
// WAVEFORMATEX plus cbSize. Any other tag matches on channels, rate and bits, and its tag must
// equal the low 16 bits of the stored SubFormat's Data1.
NTSTATUS CUSBStreamBase::FindAltSetting(const EngineFormat* format, PUCHAR alternateSetting)
{
    if (!format || !alternateSetting) {
        return STATUS_INVALID_PARAMETER;
    }
    const BOOLEAN extensible = format->Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE;
    if (extensible && format->Format.cbSize > kMaxExtensibleCbSize) {
        return STATUS_INVALID_PARAMETER;
    }
    for (PLIST_ENTRY entry = m_FormatList.Flink; entry != &m_FormatList; entry = entry->Flink) {
        auto* node = reinterpret_cast<StreamFormatNode*>(entry);
        EngineFormat stored;
        RtlCopyMemory(&stored, &node->Format, sizeof(stored));
        BOOLEAN match;
        if (extensible) {
            const SIZE_T length = sizeof(WAVEFORMATEX) + format->Format.cbSize;
            match = RtlCompareMemory(&stored, format, length) == length;
        } else {
            // The stored subformat GUID carries the wave format tag in Data1. For example, the PCM
            // subtype has Data1 equal to 1, which matches a WAVE_FORMAT_PCM request with tag 1.
            match = stored.Format.nChannels == format->Format.nChannels &&
                    stored.Format.nSamplesPerSec == format->Format.nSamplesPerSec &&
                    stored.Format.wBitsPerSample == format->Format.wBitsPerSample &&
                    static_cast<USHORT>(stored.SubFormat.Data1 & 0xFFFF) == format->Format.wFormatTag;
        }
        if (match) {
            *alternateSetting = node->AlternateSetting;
            return STATUS_SUCCESS;
        }
    }
    // Reached on an empty list as well as on a miss.
    return STATUS_INVALID_PARAMETER;
}

VOID CUSBStreamBase::FreeFormatNodes()
{
    while (!IsListEmpty(&m_FormatList)) {
        PLIST_ENTRY entry = RemoveHeadList(&m_FormatList);
        FreePool(entry);
    }
}

// ---- Device queries ---------------------------------------------------------------------------

PUSBDEVICEIO CUSBStreamBase::QueryDeviceIo()
{
    // Returns null when no adapter is set or the adapter does not offer the device I/O interface.
    PVOID io = nullptr;
    if (!m_Adapter || !NT_SUCCESS(m_Adapter->QueryInterface(IID_IUsbDeviceIo, &io))) {
        return nullptr;
    }
    return static_cast<PUSBDEVICEIO>(io);
}

// Falls back to one packet per millisecond when there is no device I/O interface. m_Id serves as
// the interface number here, as it does in the select-interface request.
ULONG CUSBStreamBase::GetPacketsPerMs(UCHAR alternateSetting)
{
    CInterfaceRef<IUsbDeviceIo> io(m_Adapter, IID_IUsbDeviceIo);
    if (!io) {
        return 1;
    }
    return StreamDescriptors::PacketsPerMs(io->GetConfigurationDescriptor(), static_cast<UCHAR>(m_Id), alternateSetting,
                                           io->IsHighSpeed());
}

// Gives 0 when the device I/O interface cannot be obtained.
ULONG CUSBStreamBase::GetCurrentFrame()
{
    CInterfaceRef<IUsbDeviceIo> io(m_Adapter, IID_IUsbDeviceIo);
    ULONG frame = 0;
    if (io) {
        io->GetCurrentFrameNumber(&frame);
    }
    return frame;
}

// Because the count is bounded by PipesThatFit, every index below it lies within the bytes copied
// into m_InterfaceInfo.
ULONG CUSBStreamBase::PipeCount() const { return m_InterfaceInfo ? PipesThatFit(m_InterfaceInfo) : 0; }

// Null when no interface information is kept or the index is beyond the pipes that fit.
PUSBD_PIPE_INFORMATION CUSBStreamBase::DataPipe() const
{
    return m_DataPipeIndex < PipeCount() ? &m_InterfaceInfo->Pipes[m_DataPipeIndex] : nullptr;
}

PUSBD_PIPE_INFORMATION CUSBStreamBase::FeedbackPipe() const
{
    return m_FeedbackPipeIndex < PipeCount() ? &m_InterfaceInfo->Pipes[m_FeedbackPipeIndex] : nullptr;
}

// The earlier interface information is freed first, so on any failure DataPipe and FeedbackPipe
// return null. Next come a select-interface URB sized for the endpoint count, a copy of its
// answer, the choice of pipes by direction, a UAC 1.0 sampling-frequency SET_CUR on the data
// endpoint, and the busy reference.
NTSTATUS CUSBStreamBase::SelectInterface10(UCHAR alternateSetting, StreamClient* client)
{
    CInterfaceRef<IUsbDeviceIo> io(m_Adapter, IID_IUsbDeviceIo);
    if (!io) {
        return io.Status();
    }
    FreePool(m_InterfaceInfo);
    m_InterfaceInfo = nullptr;
    m_DataPipeIndex = m_FeedbackPipeIndex = 0;

    PUSB_INTERFACE_DESCRIPTOR iface = StreamDescriptors::FindStreamingInterface(
        io->GetConfigurationDescriptor(), static_cast<UCHAR>(m_Id), alternateSetting);
    if (!iface) {
        return STATUS_INVALID_PARAMETER;
    }
    const ULONG endpoints = iface->bNumEndpoints;
    // The request size includes room for one pipe entry per endpoint of the chosen setting.
    const USHORT requestSize = static_cast<USHORT>(GET_SELECT_INTERFACE_REQUEST_SIZE(endpoints));
    auto* urb = static_cast<PURB>(AllocateZeroedPool(NonPagedPoolNx, requestSize, kUrbTag));
    if (!urb) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    UsbBuildSelectInterfaceRequest(urb, requestSize, io->GetConfigurationHandle(), static_cast<UCHAR>(m_Id),
                                   alternateSetting);
    // The length tells the bus driver how many pipe entries the request has room for.
    urb->UrbSelectInterface.Interface.Length = static_cast<USHORT>(GET_USBD_INTERFACE_SIZE(endpoints));
    NTSTATUS status = io->SubmitUrbSync(urb);
    if (!NT_SUCCESS(status)) {
        FreePool(urb);
        return status;
    }
    // Never copy more than the request had room for.
    PUSBD_INTERFACE_INFORMATION answer = &urb->UrbSelectInterface.Interface;
    // The kept length is clamped between the header size and the size requested. The first bound
    // keeps the copy inside the URB; the second makes NumberOfPipes readable in the copy.
    ULONG length = answer->Length;
    if (length > GET_USBD_INTERFACE_SIZE(endpoints)) {
        length = GET_USBD_INTERFACE_SIZE(endpoints);
    }
    if (length < offsetof(USBD_INTERFACE_INFORMATION, Pipes)) {
        length = offsetof(USBD_INTERFACE_INFORMATION, Pipes);
    }
    m_InterfaceInfo = static_cast<PUSBD_INTERFACE_INFORMATION>(AllocateZeroedPool(NonPagedPoolNx, length, kUrbTag));
    // Without room for the answer, the same URB is reused to return to alternate setting 0. The
    // zero-pipe request is smaller than the buffer already allocated, so the interface is not left
    // on a streaming setting with no pipe information kept.
    if (!m_InterfaceInfo) {
        const USHORT zeroSize = static_cast<USHORT>(GET_SELECT_INTERFACE_REQUEST_SIZE(0));
        RtlZeroMemory(urb, zeroSize);
        UsbBuildSelectInterfaceRequest(urb, zeroSize, io->GetConfigurationHandle(), static_cast<UCHAR>(m_Id), 0);
        urb->UrbSelectInterface.Interface.Length = static_cast<USHORT>(GET_USBD_INTERFACE_SIZE(0));
        io->SubmitUrbSync(urb);
        FreePool(urb);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    RtlCopyMemory(m_InterfaceInfo, answer, length);
    // Length is rewritten to the copied size, so PipeCount never reaches past the allocation.
    m_InterfaceInfo->Length = static_cast<USHORT>(length);
    FreePool(urb);

    const BOOLEAN capture = IsCapture() != 0;
    // Each matching pipe overwrites the index, so the last match wins. Capture keeps the last IN
    // pipe as data and ignores OUT pipes; render takes an IN pipe as feedback and an OUT pipe as
    // data.
    for (ULONG i = 0; i < PipeCount(); ++i) {
        const BOOLEAN in = (m_InterfaceInfo->Pipes[i].EndpointAddress & USB_ENDPOINT_DIRECTION_MASK) != 0;
        if (capture) {
            if (in) {
                m_DataPipeIndex = static_cast<UCHAR>(i);
            }
        } else if (in) {
            m_FeedbackPipeIndex = static_cast<UCHAR>(i);
        } else {
            m_DataPipeIndex = static_cast<UCHAR>(i);
        }
    }

    if (client && DataPipe()) {
        const ULONG rate = client->Format.Format.nSamplesPerSec;
        // The rate is sent as three little-endian bytes; for example, 48000 (0x00BB80) becomes
        // {0x80, 0xBB, 0x00}.
        UCHAR frequency[3] = {static_cast<UCHAR>(rate), static_cast<UCHAR>(rate >> 8), static_cast<UCHAR>(rate >> 16)};
        URB request;
        RtlZeroMemory(&request, sizeof(request));
        // A class request addressed to the data endpoint, with SET_CUR as the request code and the
        // data endpoint address in the index field.
        UsbBuildVendorRequest(&request, URB_FUNCTION_CLASS_ENDPOINT,
                              sizeof(struct _URB_CONTROL_VENDOR_OR_CLASS_REQUEST), 0, 0, Uac10SetCur,
                              EndpointControlValue(kEndpointSamplingFrequencyControl), DataPipe()->EndpointAddress,
                              frequency, nullptr, sizeof(frequency), nullptr);
        status = io->SubmitUrbSync(&request);
        // Render devices with a fixed rate refuse the request and still play.
        if (capture && !NT_SUCCESS(status)) {
            return status;
        }
    }
    // A non-zero setting takes a busy reference on the device and setting 0 releases one, so every
    // streaming selection needs a later selection of setting 0 to balance it. A capture rate
    // failure returns before this point.
    if (alternateSetting) {
        io->AddBusyReference();
    } else {
        io->ReleaseBusyReference();
    }
    return STATUS_SUCCESS;
}

// Synchronously aborts the transfers queued on the data pipe. It fails with
// STATUS_INVALID_DEVICE_STATE when no interface is selected.
NTSTATUS CUSBStreamBase::AbortPipe()
{
    CInterfaceRef<IUsbDeviceIo> io(m_Adapter, IID_IUsbDeviceIo);
    if (!io) {
        return io.Status();
    }
    if (!DataPipe()) {
        return STATUS_INVALID_DEVICE_STATE;
    }
    URB urb;
    RtlZeroMemory(&urb, sizeof(urb));
    urb.UrbPipeRequest.Hdr.Length = sizeof(struct _URB_PIPE_REQUEST);
    urb.UrbPipeRequest.Hdr.Function = URB_FUNCTION_ABORT_PIPE;
    urb.UrbPipeRequest.PipeHandle = DataPipe()->PipeHandle;
    return io->SubmitUrbSync(&urb);
}

// Forwards the DRM content ID to the lower USB device object, passing the data pipe handle as both
// FileObject and Context. The handle is null when no pipe is selected.
NTSTATUS CUSBStreamBase::SetContentId(ULONG contentId, PDRMRIGHTS)
{
    CInterfaceRef<IUsbDeviceIo> io(m_Adapter, IID_IUsbDeviceIo);
    if (!io) {
        return io.Status();
    }
    PVOID pipe = DataPipe() ? DataPipe()->PipeHandle : nullptr;
    DRMFORWARD forward;
    forward.Flags = DRMFORWARD_FLAGS_NONE;
    forward.DeviceObject = io->GetLowerDevice();
    forward.FileObject = static_cast<PFILE_OBJECT>(pipe);
    forward.Context = pipe;
    return PcForwardContentToDeviceObject(contentId, nullptr, &forward);
}

// ---- Notifications ----------------------------------------------------------------------------

VOID CUSBStreamBase::Notify(StreamClient* client, ULONG code, PVOID buffer, ULONG bytes)
{
    if (!m_ClientBus) {
        return;
    }
    EngineNotification notification;
    RtlZeroMemory(&notification, sizeof(notification));
    notification.Client = client;
    notification.Code = code;
    // A completed transfer reports only its byte count; every other code carries a buffer as well.
    if (code == kNotifyTransferDone) {
        notification.Done.ByteCount = bytes;
    } else {
        notification.Data.Buffer = buffer;
        notification.Data.ByteCount = bytes;
    }
    ExNotifyCallback(m_ClientBus, &notification, nullptr);
}

// Sends a format-change notice with the client's timing. The kNotifyOwnFormat bit is ORed into
// MsPerUrb when ownFormat is set, which callers do when the client has just become the one whose
// format runs.
VOID CUSBStreamBase::NotifyTiming(StreamClient* client, BOOLEAN ownFormat)
{
    if (!m_ClientBus || !client) {
        return;
    }
    EngineNotification notification;
    RtlZeroMemory(&notification, sizeof(notification));
    notification.Client = client;
    notification.Code = kNotifyFormatChange;
    notification.Timing.MsPerUrb = client->MsPerUrb | (ownFormat ? kNotifyOwnFormat : 0);
    notification.Timing.UrbCount = client->UrbCount;
    ExNotifyCallback(m_ClientBus, &notification, nullptr);
}

// ---- Clients ----------------------------------------------------------------------------------

NTSTATUS CUSBStreamBase::RegisterClient(ULONG clientType, EngineFormat* format, ULONG msPerUrb, ULONG urbCount,
                                        PCALLBACK_FUNCTION callback, PVOID callbackContext, StreamClient** client)
{
    CMutexGuard guard(EngineLock());
    if (!format || !client) {
        return STATUS_INVALID_PARAMETER;
    }
    *client = nullptr;
    // The URB count indexes the 50-slot record pools; a millisecond count of 0 sizes nothing.
    if (urbCount > kMaxUrbsInFlight || msPerUrb == 0) {
        return STATUS_INVALID_PARAMETER;
    }
    NTSTATUS status = MatchFormat(&format->Format);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // Without a callback bus, success is returned while *client stays null.
    if (!m_ClientBus) {
        return STATUS_SUCCESS;
    }
    auto* record = static_cast<StreamClient*>(AllocateZeroedPool(NonPagedPoolNx, sizeof(StreamClient), kUsbStreamTag));
    if (!record) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    record->ClientType = clientType;
    record->MsPerUrb = msPerUrb;
    record->UrbCount = urbCount;
    record->Format = *format;
    record->Direction = m_Direction;
    // A null handle means the registration failed; it is reported as a lack of resources.
    record->RegistrationHandle = ExRegisterCallback(m_ClientBus, callback, callbackContext);
    if (!record->RegistrationHandle) {
        FreePool(record);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    status = AddOpenClient(record);
    if (!NT_SUCCESS(status)) {
        ExUnregisterCallback(record->RegistrationHandle);
        FreePool(record);
        return status;
    }
    *client = record;
    return STATUS_SUCCESS;
}

// Finds only clients on the open list. An acquired or running client is not found and gives
// STATUS_UNSUCCESSFUL until DeactivateClient puts it back.
NTSTATUS CUSBStreamBase::UnregisterClient(PVOID key)
{
    CMutexGuard guard(EngineLock());
    StreamClient* record = RemoveOpenClient(key);
    if (!record) {
        return STATUS_UNSUCCESSFUL;
    }
    ExUnregisterCallback(record->RegistrationHandle);
    FreePool(record);
    return STATUS_SUCCESS;
}

NTSTATUS CUSBStreamBase::ActivateClient(PVOID key, PULONG msPerUrb, PULONG currentFrame)
{
    CMutexGuard guard(EngineLock());
    StreamClient* record = FindOpenClient(key);
    if (!record) {
        return STATUS_INVALID_PARAMETER;
    }
    NTSTATUS status = InsertAcquiredClient(record);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    StreamClient* top = GetTopAcquiredClient();
    ULONG frame = 0;
    // When the owner is unchanged, no allocation happens and *currentFrame is reported as 0.
    if (top != m_FormatOwner) {
        if (m_FormatOwner) {
            if (StreamState() == StreamRunning) {
                Stop();
            }
            FreeResources();
            m_FormatOwner = nullptr;
        }
        status = AllocateResources(top, &frame);
        if (!NT_SUCCESS(status)) {
            // On failure the new top leaves the acquired list again, and the client stays on the
            // open list.
            RemoveAcquiredClient(top->RegistrationHandle);
            return status;
        }
        m_FormatOwner = top;
        SetCurrentFormat(top->Format);
    }
    if (msPerUrb) {
        *msPerUrb = m_FormatOwner->MsPerUrb;
    }
    if (currentFrame) {
        *currentFrame = frame;
    }
    // The client leaves the open list only after everything before has succeeded.
    RemoveOpenClient(key);
    return STATUS_SUCCESS;
}

// Takes the client off the acquired list. With no acquired client left, resources are freed. When
// a different client leads and the stream is only prepared, resources are rebuilt for it; a
// running stream keeps its resources.
NTSTATUS CUSBStreamBase::DeactivateClient(PVOID key)
{
    CMutexGuard guard(EngineLock());
    StreamClient* record = RemoveAcquiredClient(key);
    if (!record) {
        return STATUS_INVALID_PARAMETER;
    }
    StreamClient* top = GetTopAcquiredClient();
    NTSTATUS status = STATUS_SUCCESS;
    if (!top) {
        FreeResources();
    } else if (top != m_FormatOwner && StreamState() == StreamPrepared) {
        FreeResources();
        m_FormatOwner = top;
        ULONG frame = 0;
        status = AllocateResources(top, &frame);
        if (!NT_SUCCESS(status)) {
            FreeResources();
        } else {
            SetCurrentFormat(top->Format);
        }
    }
    m_FormatOwner = top;
    // Back on the open list, where UnregisterClient finds it.
    NTSTATUS listed = AddOpenClient(record);
    if (!NT_SUCCESS(listed)) {
        ExUnregisterCallback(record->RegistrationHandle);
        FreePool(record);
        return listed;
    }
    return status;
}

// Example: a type-1 client on a capture stream uses list A, and on render uses list B. Other types
// have no list, so adding one succeeds and does nothing, while removing one fails.
NTSTATUS CUSBStreamBase::ChangeSink(StreamClient* client, PVOID sink, BOOLEAN add)
{
    // Type 1 and 2 name the engine's two sink lists, swapped between the directions.
    BOOLEAN listA;
    if (client->ClientType == 1) {
        listA = IsCapture() != 0;
    } else if (client->ClientType == 2) {
        listA = IsCapture() == 0;
    } else {
        return add ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
    }
    auto* streamSink = static_cast<PSTREAMSINK>(sink);
    if (add) {
        return listA ? AddSinkA(streamSink) : AddSinkB(streamSink);
    }
    return listA ? RemoveSinkA(streamSink) : RemoveSinkB(streamSink);
}

// Needs a prepared or running stream and an acquired client. If the top running client is
// unchanged, the new client joins the running stream and only a timing notice goes out. Otherwise
// the new top takes over the format and the stream starts at startFrame with an explicit start.
NTSTATUS CUSBStreamBase::StartClient(PVOID key, ULONG startFrame, PULONG msPerUrb, PVOID sink)
{
    CMutexGuard guard(EngineLock());
    StreamClient* record = FindAcquiredClient(key);
    if (StreamState() == StreamIdle || !record) {
        return STATUS_INVALID_PARAMETER;
    }
    NTSTATUS status = InsertRunningClient(record);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    StreamClient* top = GetTopRunningClient();
    if (top == m_RunningClient) {
        NotifyTiming(m_RunningClient, FALSE);
        record->Active = 1;
    } else {
        StreamClient* previous = m_RunningClient;
        m_RunningClient = top;
        SetCurrentFormat(top->Format);
        NotifyTiming(top, TRUE);
        record->Active = 1;
        status = Start(startFrame, 1);
        // On failure the previous running client and its format are restored, and it receives a
        // timing notice.
        if (!NT_SUCCESS(status)) {
            FreeResources();
            RemoveRunningClient(top->RegistrationHandle);
            record->Active = 0;
            m_RunningClient = previous;
            if (previous) {
                SetCurrentFormat(previous->Format);
                NotifyTiming(previous, FALSE);
            }
            return status;
        }
    }
    if (sink) {
        // The sink is attached only after the stream runs, and its result does not change the
        // return value.
        ChangeSink(record, sink, TRUE);
    }
    if (msPerUrb) {
        *msPerUrb = m_RunningClient->MsPerUrb;
    }
    return STATUS_SUCCESS;
}

// Takes the client off the running list and detaches its sink first. With nobody left, the stream
// stops. When another client now leads, the stream is stopped, freed, prepared for that client and
// started a few frames after the frame reported by the allocation.
NTSTATUS CUSBStreamBase::StopClient(PVOID key, PVOID sink)
{
    CMutexGuard guard(EngineLock());
    StreamClient* record = RemoveRunningClient(key);
    if (!record) {
        return STATUS_INVALID_PARAMETER;
    }
    if (sink) {
        NTSTATUS status = ChangeSink(record, sink, FALSE);
        if (!NT_SUCCESS(status)) {
            return status;
        }
    }
    StreamClient* top = GetTopRunningClient();
    if (!top) {
        Stop();
        record->Active = 0;
    } else if (top == m_RunningClient) {
        record->Active = 0;
    } else {
        Stop();
        record->Active = 0;
        FreeResources();
        m_RunningClient = top;
        ULONG frame = 0;
        NTSTATUS status = AllocateResources(top, &frame);
        if (!NT_SUCCESS(status)) {
            FreeResources();
            return status;
        }
        SetCurrentFormat(top->Format);
        NotifyTiming(top, TRUE);
        if (!NT_SUCCESS(Start(frame + 5, 1))) {
            FreeResources();
        }
    }
    // Runs on every path that gets here, including a failed restart, so the running client always
    // follows the top of the list.
    m_RunningClient = top;
    return STATUS_SUCCESS;
}

// ---- Resources and state ----------------------------------------------------------------------

NTSTATUS CUSBStreamBase::AllocateForClient(StreamClient* client, PULONG currentFrame)
{
    CMutexGuard guard(EngineLock());
    if (!client) {
        return STATUS_INVALID_PARAMETER;
    }
    EngineFormat format = client->Format;
    NTSTATUS status = MatchFormat(&format.Format);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    UCHAR alternateSetting = 0;
    status = FindAltSetting(&client->Format, &alternateSetting);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // The compare-exchange lets only one caller move Idle to Prepared. A stream already prepared
    // or running gets STATUS_INSUFFICIENT_RESOURCES.
    if (InterlockedCompareExchange(&m_StreamState, StreamPrepared, StreamIdle) != StreamIdle) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    ResourcePlan plan = {};
    status = PlanResources(client, alternateSetting, &plan);
    if (!NT_SUCCESS(status)) {
        InterlockedExchange(&m_StreamState, StreamIdle);
        return status;
    }
    m_MsPerUrb = client->MsPerUrb;
    // The URB count is capped at kMaxUrbsInFlight, the number of record slots.
    m_UrbsInFlight = client->UrbCount < kMaxUrbsInFlight ? client->UrbCount : kMaxUrbsInFlight;
    m_UrbBytes = plan.UrbBytes;
    m_BufferBytes = plan.BufferBytes;

    // The three lookaside lists hold URBs of plan.UrbBytes, IRP records and transfer buffers of
    // plan.BufferBytes. m_PoolsReady is set as soon as all three exist.
    ExInitializeNPagedLookasideList(&m_UrbPool, nullptr, nullptr, POOL_NX_ALLOCATION, plan.UrbBytes, kUrbTag, 0);
    ExInitializeNPagedLookasideList(&m_RecordPool, nullptr, nullptr, POOL_NX_ALLOCATION, sizeof(IrpRecord), kUrbTag, 0);
    ExInitializeNPagedLookasideList(&m_BufferPool, nullptr, nullptr, POOL_NX_ALLOCATION, plan.BufferBytes, kUrbTag, 0);
    m_PoolsReady = TRUE;
    status = FillPool(m_PoolA);
    if (NT_SUCCESS(status)) {
        status = FillExtraPools();
    }
    // A ring is built only when the plan asks for one; Size stays 0 if its allocation fails.
    if (NT_SUCCESS(status) && plan.RingBytes) {
        m_Ring.Buffer = static_cast<PUCHAR>(AllocateZeroedPool(NonPagedPoolNx, plan.RingBytes, PoolTag("US10")));
        m_Ring.Size = m_Ring.Buffer ? plan.RingBytes : 0;
        if (!m_Ring.Buffer) {
            status = STATUS_INSUFFICIENT_RESOURCES;
        }
    }
    if (NT_SUCCESS(status)) {
        status = SelectInterface(alternateSetting, client);
    }
    if (!NT_SUCCESS(status)) {
        FreeIrps();
        DeletePools();
        FreePool(m_Ring.Buffer);
        m_Ring = {};
        InterlockedExchange(&m_StreamState, StreamIdle);
        return status;
    }
    m_Ring.Reset();
    m_PendingCount = 0;
    if (currentFrame) {
        *currentFrame = GetCurrentFrame();
    }
    return STATUS_SUCCESS;
}

// Works only in Prepared, so a running stream must be stopped first. Returning to alternate
// setting 0 releases the busy reference. A failure to select is reported as success once the
// device is known to be gone.
NTSTATUS CUSBStreamBase::FreeResources()
{
    CMutexGuard guard(EngineLock());
    if (StreamState() != StreamPrepared) {
        return STATUS_INVALID_PARAMETER;
    }
    NTSTATUS status = SelectInterface(0, nullptr);
    FreeIrps();
    InterlockedExchange(&m_StreamState, StreamIdle);
    DeletePools();
    FreePool(m_Ring.Buffer);
    m_Ring = {};
    FreePool(m_InterfaceInfo);
    m_InterfaceInfo = nullptr;
    return NT_SUCCESS(status) || m_DeviceGone ? STATUS_SUCCESS : status;
}

// Submits up to m_UrbsInFlight URBs and stops at the first failure.
NTSTATUS CUSBStreamBase::SubmitInitialUrbs()
{
    NTSTATUS status = STATUS_SUCCESS;
    for (ULONG i = 0; i < m_UrbsInFlight; ++i) {
        status = SubmitNextUrb();
        if (!NT_SUCCESS(status)) {
            break;
        }
    }
    // Pending transfers and running out of records both mean the pass went well.
    return NT_SUCCESS(status) || status == STATUS_BUFFER_TOO_SMALL ? STATUS_SUCCESS : status;
}

// Moves Prepared to Running, starts each audio processor, then submits the first URBs. The work
// event is cleared so that an earlier wake cannot start a recovery pass. The state is Running
// before submission; if submission fails, it drops back to Prepared and waits on m_AllDoneEvent
// before returning.
NTSTATUS CUSBStreamBase::Start(ULONG startFrame, UCHAR explicitStart)
{
    CMutexGuard guard(EngineLock());
    if (StreamState() != StreamPrepared) {
        return STATUS_UNSUCCESSFUL;
    }
    if (m_Limiter) {
        m_Limiter->SetFormat(&CurrentFormat());
    }
    InterlockedExchange(&m_ErrorFlag, ErrorNone);
    m_NextStartFrame = startFrame;
    m_ExplicitStart = explicitStart;
    KeClearEvent(&m_WorkEvent);
    InterlockedExchange(&m_StreamState, StreamRunning);
    PVOID item;
    for (ObjectListNode* node = m_ProcessorList ? m_ProcessorList->GetHeadPosition() : nullptr;
         m_ProcessorList && m_ProcessorList->GetNext(&node, &item);) {
        // Processor start stops at the first failure, and that result does not change the return
        // value.
        if (!NT_SUCCESS(static_cast<PAUDIOPROCESSOR>(item)->Start(&CurrentFormat()))) {
            break;
        }
    }
    if (explicitStart) {
        // The caller read the bus frame before its own requests (the alternate setting, the
        // rate) took bus time: a frame no longer ahead would make the first transfer late and
        // freeze the position for a recovery pause, so the frame is taken as the URBs go out.
        ULONG soonest = GetCurrentFrame() + kNextFrameDelay;
        // The signed difference keeps the test right across counter wraparound. For example,
        // startFrame 1000 against a current frame of 1005 gives soonest 1007; 1000 - 1007 is -7,
        // so 1007 is used.
        if (static_cast<LONG>(startFrame - soonest) < 0) {
            m_NextStartFrame = soonest;
        }
    }
    NTSTATUS status = SubmitInitialUrbs();
    if (!NT_SUCCESS(status)) {
        InterlockedExchange(&m_StreamState, StreamPrepared);
        KeWaitForSingleObject(&m_AllDoneEvent, Executive, KernelMode, FALSE, nullptr);
    }
    return status;
}

// Moves Running back to Prepared before waiting on m_AllDoneEvent, then stops the processors and
// resets the limiter. The first processor failure ends the loop and is returned.
NTSTATUS CUSBStreamBase::Stop()
{
    CMutexGuard guard(EngineLock());
    if (StreamState() != StreamRunning) {
        return STATUS_UNSUCCESSFUL;
    }
    InterlockedExchange(&m_StreamState, StreamPrepared);
    KeWaitForSingleObject(&m_AllDoneEvent, Executive, KernelMode, FALSE, nullptr);
    NTSTATUS status = STATUS_SUCCESS;
    PVOID item;
    for (ObjectListNode* node = m_ProcessorList ? m_ProcessorList->GetHeadPosition() : nullptr;
         m_ProcessorList && m_ProcessorList->GetNext(&node, &item);) {
        status = static_cast<PAUDIOPROCESSOR>(item)->Stop();
        if (!NT_SUCCESS(status)) {
            break;
        }
    }
    if (m_Limiter) {
        m_Limiter->Reset();
    }
    return status;
}

// ---- Recovery ---------------------------------------------------------------------------------

NTSTATUS CUSBStreamBase::ErrorThread()
{
    PVOID events[2] = {&m_WorkEvent, &m_StopEvent};
    for (;;) {
        NTSTATUS wait = KeWaitForMultipleObjects(2, events, WaitAny, Executive, KernelMode, FALSE, nullptr, nullptr);
        if (KeReadStateEvent(&m_StopEvent)) {
            break;
        }
        CMutexGuard guard(EngineLock());
        if (wait != STATUS_WAIT_0 || StreamState() != StreamRunning) {
            continue;
        }
        // The flag is cleared only when it holds ErrorSubmitNext, so ErrorTransferFailed survives
        // until Restart clears it itself.
        LONG previous = InterlockedCompareExchange(&m_ErrorFlag, ErrorNone, ErrorSubmitNext);
        if (previous == ErrorSubmitNext) {
            // A gone device builds nothing and answers success: stop there too.
            while (StreamState() == StreamRunning && !m_DeviceGone && NT_SUCCESS(SubmitNextUrb())) {
            }
        } else if (previous == ErrorTransferFailed) {
            DbgPrint("Error_ErrorOccur, m_StreamState = %d\n", StreamState());
            NTSTATUS status = Restart();
            if (status == STATUS_DEVICE_NOT_CONNECTED) {
                // A device no longer connected ends this thread through its own stop event.
                KeSetEvent(&m_StopEvent, IO_NO_INCREMENT, FALSE);
            }
            DbgPrint("Error_ErrorOccur ntStatus = %x\n", status);
        }
    }
    // StopRecoveryThread waits for this event before it waits on the thread object.
    KeSetEvent(&m_ThreadExitEvent, IO_NO_INCREMENT, FALSE);
    return STATUS_SUCCESS;
}

// Runs from the recovery thread with the engine lock held while the state is Running. The device
// object is referenced so it stays valid through the pause and any port cycle. The steps are: wait
// for all transfers, clear the error, check the port, pause, drop to zero bandwidth, notify, and
// prepare again. A failed reselection or a failed prepare cycles the port.
NTSTATUS CUSBStreamBase::Restart()
{
    CInterfaceRef<IHalAdapter> hal(m_Adapter, IID_IHalAdapter);
    if (!hal) {
        return hal.Status();
    }
    PDEVICE_OBJECT device = hal->GetDeviceObject();
    if (device) {
        ObReferenceObject(device);
    }
    NTSTATUS status;
    {
        CInterfaceRef<IUsbDeviceIo> io(m_Adapter, IID_IUsbDeviceIo);
        if (!io) {
            status = io.Status();
        } else {
            KeWaitForSingleObject(&m_AllDoneEvent, Executive, KernelMode, FALSE, nullptr);
            InterlockedExchange(&m_ErrorFlag, ErrorNone);
            // A failed port check marks the device gone, which also makes FreeResources report
            // success later and stops the resubmit loop in ErrorThread.
            m_DeviceGone = io->CheckPortStatus();
            if (m_DeviceGone) {
                status = STATUS_DEVICE_NOT_CONNECTED;
            } else {
                LARGE_INTEGER pause;
                pause.QuadPart = kRecoveryPause100ns;
                KeDelayExecutionThread(KernelMode, FALSE, &pause);
                status = SelectZeroBandwidth();
                if (!NT_SUCCESS(status)) {
                    io->CyclePort();
                } else {
                    NotifyTiming(m_RunningClient, TRUE);
                    status = Prepare();
                    if (!NT_SUCCESS(status)) {
                        io->CyclePort();
                    }
                }
            }
        }
    }
    if (device) {
        ObDereferenceObject(device);
    }
    return status;
}

// Reselects the running client's alternate setting, resets the ring and pending count, clears the
// work event, schedules the first URB kNextFrameDelay frames ahead, and submits the initial URBs.
// It fails with STATUS_INVALID_DEVICE_STATE when no client runs.
NTSTATUS CUSBStreamBase::Prepare()
{
    if (!m_RunningClient) {
        return STATUS_INVALID_DEVICE_STATE;
    }
    UCHAR alternateSetting = 0;
    NTSTATUS status = FindAltSetting(&m_RunningClient->Format, &alternateSetting);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    status = SelectInterface(alternateSetting, m_RunningClient);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    m_Ring.Reset();
    m_PendingCount = 0;
    KeClearEvent(&m_WorkEvent);
    m_NextStartFrame = GetCurrentFrame() + kNextFrameDelay;
    InterlockedExchange(&m_ErrorFlag, ErrorNone);
    return SubmitInitialUrbs();
}
