// Start and stop of the Class 1.0 HAL, its status-interrupt thread and what a status interrupt
// or an endpoint-type change sets off.
#include <ntstrsafe.h>
#include <usbdlib.h>

#include "EndpointTypes.h"
#include "ControlInterfaces.h"
#include "HalUac10.h"
#include "StatusRead.h"
#include "Uac10Unit.h"

namespace {
// Pool tag shared by the select-interface URB and by the copy of the interface information that
// outlives that URB.
constexpr ULONG kInterfaceInfoTag = PoolTag("URB ");
constexpr ULONG kNameTag = PoolTag("Temp");
// A status packet is two bytes. Byte 0 carries the status type and byte 1 the unit id that
// RefreshUnit receives. Start picks a pipe by this packet size, and RunStatusThread reads this
// many bytes.
constexpr ULONG kStatusPacketSize = 2;
// Passed to KeSetPriorityThread for the status thread.
constexpr KPRIORITY kStatusThreadPriority = 24;
}  // namespace

// The pointer is cleared after the free, so Stop, a failed thread start and the no-pipe path in
// Start can each call this without freeing twice.
VOID CHalUAC10::FreeInterfaceInfo()
{
    if (m_InterfaceInfo) {
        FreePool(m_InterfaceInfo);
        m_InterfaceInfo = nullptr;
    }
}

// The URB is sized for bNumEndpoints pipes and selects alternate setting 0 of the given interface.
// On success the returned interface information, with its pipe handles, is kept in
// m_InterfaceInfo. The URB itself is freed on every path.
NTSTATUS CHalUAC10::SelectControlInterface(IUsbDeviceIo* io, PUSB_INTERFACE_DESCRIPTOR control)
{
    ULONG endpoints = control->bNumEndpoints;
    USHORT urbSize = static_cast<USHORT>(GET_SELECT_INTERFACE_REQUEST_SIZE(endpoints));
    auto* urb = static_cast<PURB>(AllocateZeroedPool(NonPagedPoolNx, urbSize, kInterfaceInfoTag));
    if (!urb) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    UsbBuildSelectInterfaceRequest(urb, urbSize, io->GetConfigurationHandle(), control->bInterfaceNumber, 0);
    ULONG infoSize = GET_USBD_INTERFACE_SIZE(endpoints);
    // The interface length must cover the pipe array for all declared endpoints, matching the size
    // later copied out.
    urb->UrbSelectInterface.Interface.Length = static_cast<USHORT>(infoSize);
    NTSTATUS status = io->SubmitUrbSync(urb);
    if (NT_SUCCESS(status)) {
        // The URB is freed below, so the pipe information is copied into its own allocation. That
        // copy lives until FreeInterfaceInfo.
        m_InterfaceInfo =
            static_cast<PUSBD_INTERFACE_INFORMATION>(AllocateZeroedPool(NonPagedPoolNx, infoSize, kInterfaceInfoTag));
        if (m_InterfaceInfo) {
            RtlCopyMemory(m_InterfaceInfo, &urb->UrbSelectInterface.Interface, infoSize);
        } else {
            status = STATUS_INSUFFICIENT_RESOURCES;
        }
    }
    FreePool(urb);
    return status;
}

// selected tells whether the control interface was selected. pipes tells how many pipe entries may
// be read: the smaller of the pipe count returned and the endpoints declared, so 2 pipes returned
// with 1 endpoint declared gives 1. A running thread, a missing control interface or one without
// endpoints returns success with selected FALSE.
NTSTATUS CHalUAC10::OpenStatusInterface(BOOLEAN running, BOOLEAN* selected, PULONG pipes)
{
    *selected = FALSE;
    *pipes = 0;
    CInterfaceRef<IUsbDeviceIo> io;
    NTSTATUS status = io.Query(OuterUnknown(), IID_IUsbDeviceIo);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    PUSB_CONFIGURATION_DESCRIPTOR config = io->GetConfigurationDescriptor();
    PUSB_INTERFACE_DESCRIPTOR control = config ? FindControlInterface(config, m_ControlInterface) : nullptr;
    // When the thread already runs, no reselection happens, so the m_InterfaceInfo the thread
    // reads is not replaced.
    if (!control || control->bNumEndpoints == 0 || running) {
        return STATUS_SUCCESS;
    }
    ULONG endpoints = control->bNumEndpoints;
    status = SelectControlInterface(io.Get(), control);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    *selected = TRUE;
    *pipes = m_InterfaceInfo->NumberOfPipes < endpoints ? m_InterfaceInfo->NumberOfPipes : endpoints;
    return STATUS_SUCCESS;
}

NTSTATUS CHalUAC10::StartStatusThread(KPRIORITY priority)
{
    // Both events are cleared before the thread exists, so a stale signal can neither stop the new
    // thread at once nor end StopStatusThread's wait early.
    KeClearEvent(&m_StopEvent);
    KeClearEvent(&m_ThreadEnded);
    HANDLE handle = nullptr;
    NTSTATUS status = PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, ThreadProc, this);
    if (!NT_SUCCESS(status)) {
        // Resetting the pipe marker makes StopStatusThread return at once instead of waiting on
        // m_ThreadEnded, which no thread would ever set.
        m_StatusPipe = kNoStatusPipe;
        FreeInterfaceInfo();
        return status;
    }
    // m_Thread holds a referenced thread object, and the handle is closed right after. Start
    // treats a non-null m_Thread as a running thread, and StopStatusThread drops the reference.
    ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, *PsThreadType, KernelMode, reinterpret_cast<PVOID*>(&m_Thread),
                              nullptr);
    if (m_Thread) {
        KeSetPriorityThread(m_Thread, priority);
    }
    ZwClose(handle);
    return status;
}

// The control interface is selected, then the first pipe that is IN, interrupt and has a two-byte
// packet size becomes the status pipe. The thread starts before the base HAL. Without such a pipe
// the interface info is freed and only the base start runs.
NTSTATUS CHalUAC10::Start()
{
    BOOLEAN selected = FALSE;
    ULONG pipes = 0;
    NTSTATUS status = OpenStatusInterface(m_Thread != nullptr, &selected, &pipes);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    if (!selected) {
        return CHalBase::Start();
    }
    m_StatusPipe = kNoStatusPipe;
    for (ULONG i = 0; i < pipes; ++i) {
        const USBD_PIPE_INFORMATION& pipe = m_InterfaceInfo->Pipes[i];
        // Bit 0x80 of the endpoint address marks an IN endpoint.
        if ((pipe.EndpointAddress & 0x80) && pipe.PipeType == UsbdPipeTypeInterrupt &&
            pipe.MaximumPacketSize == kStatusPacketSize) {
            // This is an index into m_InterfaceInfo->Pipes, not an endpoint address.
            m_StatusPipe = static_cast<UCHAR>(i);
            break;
        }
    }
    if (m_StatusPipe == kNoStatusPipe) {
        FreeInterfaceInfo();
        return CHalBase::Start();
    }
    status = StartStatusThread(kStatusThreadPriority);
    // If the thread cannot start, the base HAL is not started and the thread's status is returned.
    return NT_SUCCESS(status) ? CHalBase::Start() : status;
}

VOID CHalUAC10::StopStatusThread()
{
    // No status pipe means no thread was started, so there is nothing to signal or wait for.
    if (m_StatusPipe == kNoStatusPipe) {
        return;
    }
    KeSetEvent(&m_StopEvent, IO_NO_INCREMENT, FALSE);
    // The interface info the thread reads may only be freed after ThreadProc sets m_ThreadEnded.
    KeWaitForSingleObject(&m_ThreadEnded, Executive, KernelMode, FALSE, nullptr);
    if (m_Thread) {
        ObDereferenceObject(m_Thread);
        m_Thread = nullptr;
    }
    FreeInterfaceInfo();
    m_StatusPipe = kNoStatusPipe;
    // Both events are left non-signaled, so a later start begins from a clean state.
    KeClearEvent(&m_StopEvent);
    KeClearEvent(&m_ThreadEnded);
}

NTSTATUS CHalUAC10::Stop()
{
    CHalBase::Stop();
    StopStatusThread();
    return STATUS_SUCCESS;
}

// m_ThreadEnded is set only after RunStatusThread has freed its IRP, URBs and buffer, so
// StopStatusThread's wait also covers that cleanup.
VOID CHalUAC10::ThreadProc(PVOID context)
{
    auto* hal = static_cast<CHalUAC10*>(context);
    hal->RunStatusThread();
    KeSetEvent(&hal->m_ThreadEnded, IO_NO_INCREMENT, FALSE);
    PsTerminateSystemThread(STATUS_SUCCESS);
}

NTSTATUS StatusRead::Allocate(IUsbDeviceIo* io, USBD_PIPE_HANDLE pipe, ULONG length, ULONG tag)
{
    // Done starts signaled and Pending FALSE, so Cancel or Free before any Send never blocks. If
    // any allocation fails the result is a failure, and the allocated parts are left for Free.
    KeInitializeEvent(&Done, NotificationEvent, TRUE);
    Pipe = pipe;
    Length = length;
    Pending = FALSE;
    Buffer = static_cast<PUCHAR>(AllocateZeroedPool(NonPagedPoolNx, length, tag));
    Urb = static_cast<PURB>(AllocateZeroedPool(NonPagedPoolNx, sizeof(URB), tag));
    Irp = io->AllocateIrp();
    return Buffer && Urb && Irp ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

VOID StatusRead::Send(IUsbDeviceIo* io)
{
    // The URB is rebuilt for every transfer as an IN transfer of Length bytes with short transfers
    // allowed, so a shorter packet still completes.
    RtlZeroMemory(Urb, sizeof(URB));
    UsbBuildInterruptOrBulkTransferRequest(Urb, sizeof(_URB_BULK_OR_INTERRUPT_TRANSFER), Pipe, Buffer, nullptr, Length,
                                           USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK, nullptr);
    PrepareUrbSubmit(Irp, Urb, SignalEventCompletion, &Done);
    // Done is cleared before the IRP goes down, so the waiter wakes only on this transfer's
    // completion.
    KeClearEvent(&Done);
    Pending = TRUE;
    io->CallLowerDriver(Irp);
}

VOID StatusRead::Resend(IUsbDeviceIo* io)
{
    // The IRP is reset between transfers before it is submitted again.
    IoReuseIrp(Irp, STATUS_NOT_SUPPORTED);
    Send(io);
}

VOID StatusRead::Cancel()
{
    // After the cancel request the IRP may still be completing, so the wait on Done ensures the
    // lower driver is finished with it.
    if (Pending) {
        IoCancelIrp(Irp);
        KeWaitForSingleObject(&Done, Executive, KernelMode, FALSE, nullptr);
        Pending = FALSE;
    }
}

VOID StatusRead::Free(IUsbDeviceIo* io)
{
    if (Pending) {
        KeWaitForSingleObject(&Done, Executive, KernelMode, FALSE, nullptr);
    }
    if (Buffer) {
        FreePool(Buffer);
    }
    if (Urb) {
        FreePool(Urb);
    }
    if (Irp) {
        io->FreeIrp(Irp);
    }
}

// The first read is sent and every unit is refreshed once to load its current state. The thread
// then loops on two events: transfer completion, which handles the packet and resends, and the
// stop event, which aborts the pipe.
VOID CHalUAC10::RunStatusThread()
{
    CInterfaceRef<IUsbDeviceIo> io;
    if (!NT_SUCCESS(io.Query(OuterUnknown(), IID_IUsbDeviceIo))) {
        return;
    }
    // m_StatusPipe was chosen within the pipe count, and m_InterfaceInfo stays until
    // StopStatusThread, which waits for this thread to end.
    USBD_PIPE_HANDLE pipe = m_InterfaceInfo->Pipes[m_StatusPipe].PipeHandle;
    StatusRead read{};
    NTSTATUS ready = read.Allocate(io.Get(), pipe, kStatusPacketSize, kHalUac10Tag);
    // The abort URB is allocated up front, so the stop path does not need to allocate.
    auto* abort = static_cast<PURB>(AllocateZeroedPool(NonPagedPoolNx, sizeof(_URB_PIPE_REQUEST), kHalUac10Tag));
    if (NT_SUCCESS(ready) && abort) {
        read.Send(io.Get());
        for (ULONG id = 0; id < GetUnitObjectCount(); ++id) {
            RefreshUnit(id);
        }
        PVOID events[2] = {&read.Done, &m_StopEvent};
        for (;;) {
            NTSTATUS wait =
                KeWaitForMultipleObjects(2, events, WaitAny, Executive, KernelMode, FALSE, nullptr, nullptr);
            if (wait == STATUS_WAIT_0) {
                // Completion has already signaled Done, so Free must not wait on it again.
                read.Pending = FALSE;
                if (!NT_SUCCESS(read.Irp->IoStatus.Status)) {
                    // A failed transfer, including an aborted or cancelled one, ends the loop
                    // without resubmitting.
                    break;
                }
                // Only AudioControl entities (status type low nibble 0) name a unit.
                if (read.Received() >= kStatusPacketSize && (read.Buffer[0] & 0x0F) == 0) {
                    // For example, bytes 0x00 0x05 refresh unit 5, while a first byte with a
                    // nonzero low nibble is ignored.
                    RefreshUnit(read.Buffer[1]);
                }
                // The read is reissued after handling, so the next interrupt is caught.
                read.Resend(io.Get());
            } else if (wait == STATUS_WAIT_1) {
                // Aborting the pipe completes the pending read, which lets the wait on Done in
                // Free return.
                abort->UrbHeader.Function = URB_FUNCTION_ABORT_PIPE;
                abort->UrbHeader.Length = sizeof(_URB_PIPE_REQUEST);
                abort->UrbPipeRequest.PipeHandle = pipe;
                // A device that is already gone takes no abort: cancel the transfer instead so
                // that the wait below ends.
                if (!NT_SUCCESS(io->SubmitUrbSync(abort))) {
                    IoCancelIrp(read.Irp);
                }
                break;
            } else if (!NT_SUCCESS(wait)) {
                // Any other failing wait result also ends the thread.
                break;
            }
        }
    }
    // A transfer still pending is waited for before its IRP goes.
    read.Free(io.Get());
    if (abort) {
        FreePool(abort);
    }
}

// A terminal re-publishes the wave subdevice of each engine, stopping at the first failure. Any
// other unit makes each of its nodes store its values and raises a change notification per node
// that succeeds. In that case the result is the last node's StoreValues status.
NTSTATUS CHalUAC10::RefreshUnit(ULONG id)
{
    CUac10Unit* unit = FindUnitObject(id);
    if (!unit) {
        return STATUS_UNSUCCESSFUL;
    }
    ULONG nodeId = 0;
    NTSTATUS status = unit->OnStatusInterrupt(0, 0, &nodeId);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    if (unit->GetKind() == AcInputTerminal || unit->GetKind() == AcOutputTerminal) {
        PSTREAMENGINE engine;
        // GetEngine fails past the last engine, which ends the loop.
        for (ULONG i = 0; NT_SUCCESS(GetEngine(i, &engine)); ++i) {
            if (!NT_SUCCESS(
                    engine->UpdateWaveSubdevice(m_FunctionalDevice, nullptr, static_cast<IHalAdapter*>(this)))) {
                break;
            }
        }
        return status;
    }
    ULONG count = 0;
    unit->GetNodeCount(&count);
    for (ULONG i = 0; i < count; ++i) {
        PAUDIOUNIT node = nullptr;
        if (!NT_SUCCESS(unit->GetNodeAt(i, &node))) {
            continue;
        }
        status = node->StoreValues(0, nullptr);
        if (NT_SUCCESS(status)) {
            ControlChangeNotification change{kControlChangeValue, 1, node->GetId(), 0};
            ExNotifyCallback(m_CallbackObject, &change, nullptr);
        }
    }
    return status;
}

// Tag for the two temporary name buffers in RefreshEndpoints.
ULONG CHalUAC10::RenameBufferTag() const { return kNameTag; }

BOOLEAN CHalUAC10::SameEngineName(PCWSTR a, PCWSTR b)
{
    // At most one buffer of characters is compared, stopping at the first difference or at a
    // shared terminator. Two names equal over the whole buffer without a terminator count as the
    // same.
    for (ULONG i = 0; i < kEngineNameBufferBytes / sizeof(WCHAR); ++i) {
        if (a[i] != b[i]) {
            return FALSE;
        }
        if (a[i] == 0) {
            return TRUE;
        }
    }
    return TRUE;
}

// Audio-control interface descriptors are scanned in order until one has the given number and
// alternate setting 0. Each further search starts just past the previous match, and the result is
// nullptr when none matches.
PUSB_INTERFACE_DESCRIPTOR CHalUAC10::FindControlInterface(PUSB_CONFIGURATION_DESCRIPTOR config, UCHAR number)
{
    const UCHAR* bytes = reinterpret_cast<const UCHAR*>(config);
    ULONG total = config->wTotalLength;
    ULONG from = 0;
    while (PUSB_INTERFACE_DESCRIPTOR found = FindAudioInterface(bytes, total, from, kAudioControlSubclass)) {
        if (found->bInterfaceNumber == number && found->bAlternateSetting == 0) {
            return found;
        }
        from = static_cast<ULONG>(reinterpret_cast<const UCHAR*>(found) - bytes) + found->bLength;
    }
    return nullptr;
}

// A renamed engine takes the lowest instance number of its type that no other engine of the
// same direction and type carries, so the rename never reuses a name already taken.
NTSTATUS CHalUAC10::NameRenamedEngine(ULONG index, ULONG engines, PSTREAMENGINE engine, PWCHAR name, PWCHAR other)
{
    NTSTATUS status = STATUS_SUCCESS;
    ULONG type = engine->GetEndpointType();
    BOOLEAN capture = engine->IsCapture() != 0;
    PCWSTR format = capture ? u"%sIn%02d" : u"%sOut%02d";
    // Numbers are tried from 00 upward. A capture engine whose 00 name another engine of the same
    // type holds gets 01. The search stops at 99 whether or not that name is taken.
    for (ULONG number = 0;; ++number) {
        // A print failure ends the search and is returned.
        status = RtlStringCchPrintfW(name, kEngineNameChars, format, EndpointTypeName(type), number);
        if (!NT_SUCCESS(status)) {
            break;
        }
        BOOLEAN taken = FALSE;
        for (ULONG o = 0; o < engines && !taken; ++o) {
            PSTREAMENGINE peer = nullptr;
            // The engine's own index is skipped, so its current name does not block itself. A peer
            // whose name cannot be read does not count as holding the candidate.
            if (o != index && NT_SUCCESS(GetEngine(o, &peer)) && NT_SUCCESS(peer->GetName(other))) {
                taken = SameEngineName(name, other);
            }
        }
        if (!taken || number == 99) {
            break;
        }
    }
    return status;
}

NTSTATUS CHalUAC10::PublishRenamedEngine(PSTREAMENGINE engine, ULONG)
{
    return engine->UpdateWaveSubdevice(m_FunctionalDevice, nullptr, static_cast<IHalAdapter*>(this));
}

// Engines whose endpoint-type node reports a change are renamed. Each is taken down, renamed and
// published again, while unchanged engines are skipped. The first failure is returned at once,
// leaving later engines unprocessed.
NTSTATUS CHalUAC10::RefreshEndpoints(ULONG unitId)
{
    ULONG engines = GetEngineCount();
    if (engines == 0) {
        return STATUS_UNSUCCESSFUL;
    }
    NTSTATUS status = STATUS_SUCCESS;
    for (ULONG e = 0; e < engines; ++e) {
        PSTREAMENGINE engine = nullptr;
        status = GetEngine(e, &engine);
        if (!NT_SUCCESS(status)) {
            return status;
        }
        CInterfaceRef<ITerminalTypeNode> typeNode;
        PAUDIOUNIT node = nullptr;
        // The engine's first path unit of endpoint-type kind that answers ITerminalTypeNode is
        // used.
        for (ULONG p = 0; NT_SUCCESS(engine->GetPathUnit(p, &node)); ++p) {
            if (node->GetKind() == UnitKindEndpointType && NT_SUCCESS(typeNode.Query(node, IID_ITerminalTypeNode))) {
                break;
            }
        }
        if (!typeNode.Get() || !typeNode->GetChanged()) {
            continue;
        }
        // The change flag is cleared before the rename, so a failure below is not retried on a
        // later call.
        typeNode->ClearChanged();
        auto* name = static_cast<PWCHAR>(AllocateZeroedPool(PagedPool, kEngineNameBufferBytes, RenameBufferTag()));
        auto* other = static_cast<PWCHAR>(AllocateZeroedPool(PagedPool, kEngineNameBufferBytes, RenameBufferTag()));
        if (!name || !other) {
            if (name) {
                FreePool(name);
            }
            if (other) {
                FreePool(other);
            }
            return STATUS_UNSUCCESSFUL;
        }
        PUNKNOWN adapter = static_cast<IHalAdapter*>(this);
        // The subdevice is removed under its old name before renaming. If removal fails, the
        // engine keeps its name and that failure is returned.
        status = engine->RemoveWaveSubdevice(m_FunctionalDevice, nullptr, adapter);
        if (NT_SUCCESS(status)) {
            status = NameRenamedEngine(e, engines, engine, name, other);
            if (NT_SUCCESS(status)) {
                status = engine->SetName(name);
            }
        }
        FreePool(name);
        FreePool(other);
        if (!NT_SUCCESS(status)) {
            return status;
        }
        status = PublishRenamedEngine(engine, unitId);
        if (!NT_SUCCESS(status)) {
            return status;
        }
    }
    return status;
}
