/*
 * Plays audio through an isochronous OUT endpoint, with an optional feedback IN endpoint.
 * PlanResources sizes buffers and resets the measured rate and packet carry. Each data URB gets
 * packet sizes from the measured rate. The client fills it, ProcessAll and FinishTransfer pass
 * over it, and then it is submitted. With two pipes and feedback enabled, each running submission
 * also queues a pool B feedback URB. Its completion averages full-speed values into
 * m_MeasuredRate, which the next data URB reads.
 */
#include "UsbStream10Render.h"

#include <usbdlib.h>

#include "InterfaceRef.h"
#include "IsoPacketMath.h"

namespace {
// Feedback value widths: three bytes at full speed, four at high speed.
constexpr ULONG kFullSpeedFeedbackBytes = 3;
constexpr ULONG kHighSpeedFeedbackBytes = 4;
// The feedback window: measured rates up to nominal + this many Hz must fit a transfer.
constexpr ULONG kFeedbackWindowHz = 1000;
}  // namespace

CUSBStream10Render::CUSBStream10Render(PUNKNOWN outerUnknown, ULONG interfaceNumber, ULONG terminalNodeId)
    : CUSBStreamBase(outerUnknown, interfaceNumber, terminalNodeId), m_PoolB{}, m_MeasuredRate(0), m_PacketCarry(0)
{
    KeInitializeSpinLock(&m_PoolB.Lock);
    m_MsPerUrb = 10;
}

CUSBStream10Render::~CUSBStream10Render()
{
    // Before any member or base part goes: the thread calls this object's virtual methods.
    StopRecoveryThread();
}

NTSTATUS CUSBStream10Render::PlanResources(StreamClient* client, UCHAR alternateSetting, ResourcePlan* plan)
{
    const ULONG rate = client->Format.Format.nSamplesPerSec;
    const ULONG blockAlign = client->Format.Format.nBlockAlign;
    const ULONG packetsPerMs = GetPacketsPerMs(alternateSetting);
    if (!packetsPerMs || !blockAlign || !rate) {
        return STATUS_NOT_SUPPORTED;
    }
    const ULONG ms = client->MsPerUrb;
    m_PacketsPerMs = packetsPerMs;
    m_MeasuredRate = static_cast<LONG>(rate);  // not running: no DPC reads it now
    m_PacketCarry = 0;
    // Whole frames per packet; SizeRenderPackets restores the remainder packet by packet from the
    // measured rate.
    m_FramesPerPacket = rate / (packetsPerMs * 1000);

    // The nominal share per millisecond rounded to whole packets, but never less than a transfer
    // needs at the top of the feedback window.
    const ULONG perMs = rate / 1000;
    // For example, at 44100 Hz with one packet per ms and 10 ms, perMs 44 gives 45 * 10 = 450
    // frames. The window needs MaxFramesPerUrb(45100, 10) = 451, so 451 frames are planned.
    ULONG frames = (perMs - perMs % packetsPerMs + packetsPerMs) * ms;
    const ULONG windowFrames = IsoPacketMath::MaxFramesPerUrb(rate + kFeedbackWindowHz, ms);
    if (frames < windowFrames) {
        frames = windowFrames;
    }
    plan->UrbBytes = GET_ISO_URB_SIZE(ms * packetsPerMs);
    // Pool B's feedback transfers share the buffer size: one 4-byte value per millisecond.
    plan->BufferBytes = frames * blockAlign;
    if (plan->BufferBytes < kHighSpeedFeedbackBytes * ms) {
        plan->BufferBytes = kHighSpeedFeedbackBytes * ms;
    }
    // Render uses no capture ring.
    plan->RingBytes = 0;
    return STATUS_SUCCESS;
}

NTSTATUS CUSBStream10Render::FreeIrps()
{
    // Both pools are released: data records in A, feedback records in B.
    ReleasePool(m_PoolA);
    ReleasePool(m_PoolB);
    return STATUS_SUCCESS;
}

NTSTATUS CUSBStream10Render::Prepare()
{
    // A new run starts without the fractional frame left from the previous one.
    m_PacketCarry = 0;
    return CUSBStreamBase::Prepare();
}

ULONG CUSBStream10Render::BuildDataUrb(IrpRecord* record)
{
    const ULONG packets = m_MsPerUrb * m_PacketsPerMs;
    RtlZeroMemory(record->Urb, GET_ISO_URB_SIZE(packets));
    _URB_ISOCH_TRANSFER& iso = record->Urb->UrbIsochronousTransfer;
    iso.Hdr.Function = URB_FUNCTION_ISOCH_TRANSFER;
    iso.Hdr.Length = static_cast<USHORT>(GET_ISO_URB_SIZE(packets));
    iso.PipeHandle = DataPipe()->PipeHandle;
    // Without the IN flag the transfer is OUT, so only the start choice is set here; explicit
    // start uses m_NextStartFrame.
    iso.TransferFlags = m_ExplicitStart ? 0 : USBD_START_ISO_TRANSFER_ASAP;
    iso.TransferBuffer = record->Buffer;
    // Packet sizes follow the current measured rate and never add up to more than m_BufferBytes.
    const ULONG bytes =
        IsoPacketMath::SizeRenderPackets(MeasuredRate(), m_PacketsPerMs, m_FramesPerPacket, &m_PacketCarry,
                                         CurrentFormat().Format.nBlockAlign, iso.IsoPacket, packets, m_BufferBytes);
    iso.TransferBufferLength = bytes;
    iso.NumberOfPackets = packets;
    record->TransferLength = bytes;
    if (m_ExplicitStart) {
        iso.StartFrame = m_NextStartFrame;
        m_NextStartFrame += m_MsPerUrb;
    }
    // Zeroed so that any bytes the client does not write go out as silence.
    RtlZeroMemory(record->Buffer, bytes);
    return bytes;
}

NTSTATUS CUSBStream10Render::SubmitRunningUrb(IUsbDeviceIo* io)
{
    // A feedback URB goes with each data URB when there are two pipes. Only a vanished device
    // stops the data URB; other feedback results are ignored.
    if (PipeCount() == 2 && SendsFeedback()) {
        NTSTATUS status = SubmitFeedbackUrb(io);
        if (status == STATUS_DEVICE_NOT_CONNECTED || status == STATUS_NO_SUCH_DEVICE) {
            return status;
        }
    }
    IrpRecord* record = TakeIdleRecord(m_PoolA, m_UrbsInFlight);
    if (!record) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    const ULONG bytes = BuildDataUrb(record);
    // The order matters: the client fills the buffer, ProcessAll runs on it, and FinishTransfer
    // may still rewrite it before it is submitted.
    Notify(m_RunningClient, kNotifyRenderFill, record->Buffer, bytes);
    ProcessAll(record->Buffer, bytes);
    FinishTransfer(record);
    return SubmitTransfer(record, TransferCompletion);
}

NTSTATUS CUSBStream10Render::SendStartUrb()
{
    KIRQL irql;
    KeAcquireSpinLock(&m_UrbLock, &irql);
    NTSTATUS status = STATUS_SUCCESS;
    // Unlike capture, a failed submission is only logged and the loop continues, so status holds
    // the result of the last submission.
    for (ULONG i = 0; DataPipe() && i < m_UrbsInFlight; ++i) {
        IrpRecord* record = TakeIdleRecord(m_PoolA, m_UrbsInFlight);
        if (!record) {
            break;
        }
        const ULONG bytes = BuildDataUrb(record);
        Notify(m_RunningClient, kNotifyRenderFill, record->Buffer, bytes);
        FinishTransfer(record);
        status = SubmitTransfer(record, TransferCompletion);
        if (!NT_SUCCESS(status)) {
            DbgPrint("%s Idx = %d Call USBD failed ntStatus = 0x%08x\n", "CUSBStream10Render::SendStartUrb", i, status);
        }
    }
    KeReleaseSpinLock(&m_UrbLock, irql);
    return status;
}

NTSTATUS CUSBStream10Render::UrbComplete(PDEVICE_OBJECT, PIRP irp, IrpRecord* record)
{
    const NTSTATUS irpStatus = irp->IoStatus.Status;
    // Completions outside the running state still report their bytes as done but start nothing
    // new; cancelled ones are only returned to the pool.
    if (StreamState() != StreamRunning) {
        Notify(m_RunningClient, kNotifyTransferDone, nullptr, record->TransferLength);
        ReturnIdleRecord(m_PoolA, record);
    } else if (irpStatus == STATUS_CANCELLED) {
        ReturnIdleRecord(m_PoolA, record);
    } else {
        if (irpStatus == STATUS_DEVICE_NOT_CONNECTED || irpStatus == STATUS_NO_SUCH_DEVICE) {
            // Noted for the stream; the same status also makes DataTransferFailed report failure
            // below.
            m_DeviceGone = TRUE;
        }
        Notify(m_RunningClient, kNotifyTransferDone, nullptr, record->TransferLength);
        const BOOLEAN failed = DataTransferFailed(irpStatus, record);
        ReturnIdleRecord(m_PoolA, record);
        if (failed) {
            RaiseTransferError();
        } else if (ErrorFlag() == ErrorNone) {
            SubmitNextUrb();
        }
    }
    TransferFinished();
    return STATUS_MORE_PROCESSING_REQUIRED;
}

BOOLEAN CUSBStream10Render::DataTransferFailed(NTSTATUS irpStatus, IrpRecord* record)
{
    const _URB_ISOCH_TRANSFER& iso = record->Urb->UrbIsochronousTransfer;
    USBD_STATUS urbStatus = iso.Hdr.Status;
    const ULONG packets = m_MsPerUrb * m_PacketsPerMs;
    // The first failing packet status replaces the header status, and only packets that were built
    // are checked.
    for (ULONG i = 0; i < iso.NumberOfPackets && i < packets; ++i) {
        if (!USBD_SUCCESS(iso.IsoPacket[i].Status)) {
            urbStatus = iso.IsoPacket[i].Status;
            break;
        }
    }
    if (NT_SUCCESS(irpStatus) && USBD_SUCCESS(urbStatus)) {
        return FALSE;
    }
    DbgPrint("Transfer Error ntStatus = %x, URB Status = %x\n", irpStatus, urbStatus);
    return TRUE;
}

// ---- Feedback ---------------------------------------------------------------------------------

NTSTATUS CUSBStream10Render::SubmitFeedbackUrb(PUSBDEVICEIO io)
{
    // A missing feedback pipe or idle record is reported as success, so the data URB still goes
    // out.
    if (!FeedbackPipe()) {
        return STATUS_SUCCESS;
    }
    IrpRecord* record = TakeIdleRecord(m_PoolB, m_UrbsInFlight);
    if (!record) {
        return STATUS_SUCCESS;
    }
    // One value per millisecond of the data URB, each in a packet slot as wide as the value.
    const ULONG width = io->IsHighSpeed() ? kHighSpeedFeedbackBytes : kFullSpeedFeedbackBytes;
    const ULONG packets = m_MsPerUrb;
    RtlZeroMemory(record->Urb, GET_ISO_URB_SIZE(packets));
    _URB_ISOCH_TRANSFER& iso = record->Urb->UrbIsochronousTransfer;
    iso.Hdr.Function = URB_FUNCTION_ISOCH_TRANSFER;
    iso.Hdr.Length = static_cast<USHORT>(GET_ISO_URB_SIZE(packets));
    iso.PipeHandle = FeedbackPipe()->PipeHandle;
    // Always started as soon as possible, even when the data pipe uses explicit start.
    iso.TransferFlags = USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK | USBD_START_ISO_TRANSFER_ASAP;
    iso.TransferBuffer = record->Buffer;
    iso.TransferBufferLength = width * packets;
    iso.NumberOfPackets = packets;
    for (ULONG i = 0; i < packets; ++i) {
        iso.IsoPacket[i].Offset = i * width;
    }
    record->TransferLength = width * packets;
    return SubmitTransfer(record, FeedbackCompletion);
}

NTSTATUS CUSBStream10Render::FeedbackCompletion(PDEVICE_OBJECT, PIRP irp, PVOID context)
{
    auto* record = static_cast<IrpRecord*>(context);
    // The completion routine is static, so record->Stream leads back to the owning stream.
    static_cast<CUSBStream10Render*>(record->Stream)->FeedbackComplete(irp, record);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS CUSBStream10Render::FeedbackComplete(PIRP irp, IrpRecord* record)
{
    // Feedback is used only while running; a cancelled transfer is neither used nor treated as an
    // error.
    if (StreamState() == StreamRunning && irp->IoStatus.Status != STATUS_CANCELLED) {
        const _URB_ISOCH_TRANSFER& iso = record->Urb->UrbIsochronousTransfer;
        if (NT_SUCCESS(irp->IoStatus.Status) && USBD_SUCCESS(iso.Hdr.Status)) {
            TakeFeedback(record);
        } else {
            RaiseTransferError();
        }
    }
    // The record goes back before the count drops, so a waiting Stop finds every record idle.
    ReturnIdleRecord(m_PoolB, record);
    TransferFinished();
    return STATUS_MORE_PROCESSING_REQUIRED;
}

VOID CUSBStream10Render::TakeFeedback(IrpRecord* record)
{
    // High-speed (4-byte) feedback is requested but not followed by this class.
    const _URB_ISOCH_TRANSFER& iso = record->Urb->UrbIsochronousTransfer;
    ULONG measured = 0;
    // Only a successful average replaces the rate; otherwise the last published value stays.
    if (record->TransferLength != kHighSpeedFeedbackBytes * iso.NumberOfPackets && AverageFeedback(record, &measured)) {
        // The next data URB is built on another processor meanwhile: publish it whole.
        InterlockedExchange(&m_MeasuredRate, static_cast<LONG>(measured));
    }
}

BOOLEAN CUSBStream10Render::AverageFeedback(IrpRecord* record, PULONG mean)
{
    const _URB_ISOCH_TRANSFER& iso = record->Urb->UrbIsochronousTransfer;
    // Never reads more packets than SubmitFeedbackUrb built. Values are read as three-byte
    // full-speed feedback and averaged within the window around the nominal rate.
    const ULONG packets = iso.NumberOfPackets < m_MsPerUrb ? iso.NumberOfPackets : m_MsPerUrb;
    return IsoPacketMath::AverageFeedback(static_cast<const UCHAR*>(record->Buffer), iso.IsoPacket, packets,
                                          kFullSpeedFeedbackBytes, record->TransferLength, m_PacketsPerMs,
                                          CurrentFormat().Format.nSamplesPerSec, mean);
}
