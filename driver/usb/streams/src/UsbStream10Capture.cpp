/*
 * Captures audio from an isochronous IN endpoint. PlanResources sets the packet rate, the packet
 * slot in frames and the buffer and ring sizes from the format and endpoint. BuildCaptureUrb and
 * StageCapturePackets depend on these values. SendStartUrb and SubmitRunningUrb queue transfers
 * with one fixed-size slot per packet. Each completion copies its packets into m_Ring, then hands
 * whole frames to processing and the running client, all under m_CaptureLock.
 */
#include "UsbStream10Capture.h"

#include <usbdlib.h>

#include "InterfaceRef.h"
#include "IsoPacketMath.h"
#include "StreamDescriptors.h"

namespace {
// Capture keeps at least this many milliseconds of transfers queued.
constexpr ULONG kMinCaptureMsInFlight = 10;
constexpr ULONG kRingFractionOfSecond = 25;  // 40 ms
// Frames added to the nominal share per packet when no device interface is available.
constexpr ULONG kSpareFramesWithoutDevice = 6;
}  // namespace

CUSBStream10Capture::CUSBStream10Capture(PUNKNOWN outerUnknown, ULONG interfaceNumber, ULONG terminalNodeId)
    : CUSBStreamBase(outerUnknown, interfaceNumber, terminalNodeId), m_CaptureLock(0)
{
    KeInitializeSpinLock(&m_CaptureLock);
    m_MsPerUrb = 10;
}

CUSBStream10Capture::~CUSBStream10Capture()
{
    // Before any member or base part goes: the thread calls this object's virtual methods.
    StopRecoveryThread();
}

ULONG CUSBStream10Capture::GetFramesPerPacket(UCHAR alternateSetting, const EngineFormat* format)
{
    const ULONG blockAlign = format->Format.nBlockAlign;
    CInterfaceRef<IUsbDeviceIo> io(m_Adapter, IID_IUsbDeviceIo);
    if (!io) {
        // Without the device interface, the packet slot is estimated: 48000 Hz at one packet per
        // ms gives 48 + 6 = 54 frames.
        return format->Format.nSamplesPerSec / (m_PacketsPerMs * 1000) + kSpareFramesWithoutDevice;
    }
    PUSB_CONFIGURATION_DESCRIPTOR config = io->GetConfigurationDescriptor();
    // Sized from the first endpoint of the streaming interface; a missing endpoint or a zero block
    // size returns 0, which PlanResources rejects.
    PUSB_ENDPOINT_DESCRIPTOR endpoint = StreamDescriptors::FindEndpoint(
        config, StreamDescriptors::FindStreamingInterface(config, static_cast<UCHAR>(m_Id), alternateSetting), 0);
    if (!endpoint || !blockAlign) {
        return 0;
    }
    return endpoint->wMaxPacketSize / blockAlign;
}

NTSTATUS CUSBStream10Capture::PlanResources(StreamClient* client, UCHAR alternateSetting, ResourcePlan* plan)
{
    const EngineFormat& format = client->Format;
    const ULONG blockAlign = format.Format.nBlockAlign;
    if (!blockAlign) {
        return STATUS_NOT_SUPPORTED;
    }
    const ULONG ms = client->MsPerUrb;
    // Raises the URB count until at least 10 ms are in flight: 4 ms URBs with a count of 2 become
    // (10 + 3) / 4 = 3.
    if (ms * client->UrbCount < kMinCaptureMsInFlight) {
        client->UrbCount = (kMinCaptureMsInFlight + ms - 1) / ms;
    }
    const ULONG packetsPerMs = GetPacketsPerMs(alternateSetting);
    if (!packetsPerMs) {
        return STATUS_NOT_SUPPORTED;
    }
    // Stored before GetFramesPerPacket is called, because its no-device estimate divides by it.
    m_PacketsPerMs = packetsPerMs;
    const ULONG framesPerPacket = GetFramesPerPacket(alternateSetting, &format);
    if (!framesPerPacket) {
        return STATUS_NOT_SUPPORTED;
    }
    m_FramesPerPacket = framesPerPacket;
    // Each transfer gives every packet a full slot of framesPerPacket frames.
    const ULONG transferBytes = blockAlign * packetsPerMs * ms * framesPerPacket;

    // 40 ms in whole frames, and never less than one transfer and a partial frame, so that a
    // completed transfer cannot lap data the clients have not taken.
    ULONG ring = format.Format.nAvgBytesPerSec / kRingFractionOfSecond;
    // For example, 192000 bytes per second with 4-byte frames gives 7680 bytes, which is already a
    // whole number of frames.
    ring = (ring + blockAlign - 1) / blockAlign * blockAlign;
    if (ring < transferBytes + blockAlign) {
        ring = transferBytes + blockAlign;
    }
    plan->UrbBytes = GET_ISO_URB_SIZE(ms * packetsPerMs);
    plan->BufferBytes = transferBytes;
    plan->RingBytes = ring;
    return STATUS_SUCCESS;
}

VOID CUSBStream10Capture::BuildCaptureUrb(IrpRecord* record)
{
    const ULONG packets = m_PacketsPerMs * m_MsPerUrb;
    const ULONG room = CurrentFormat().Format.nBlockAlign * m_FramesPerPacket;
    RtlZeroMemory(record->Urb, GET_ISO_URB_SIZE(packets));
    _URB_ISOCH_TRANSFER& iso = record->Urb->UrbIsochronousTransfer;
    iso.Hdr.Function = URB_FUNCTION_ISOCH_TRANSFER;
    iso.Hdr.Length = static_cast<USHORT>(GET_ISO_URB_SIZE(packets));
    iso.PipeHandle = DataPipe()->PipeHandle;
    iso.TransferFlags =
        USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK | (m_ExplicitStart ? 0 : USBD_START_ISO_TRANSFER_ASAP);
    iso.TransferBuffer = record->Buffer;
    iso.TransferBufferLength = packets * room;
    iso.NumberOfPackets = packets;
    for (ULONG i = 0; i < packets; ++i) {
        // Packets sit at fixed slot offsets, and the device fills each with up to one slot.
        iso.IsoPacket[i].Offset = i * room;
    }
    record->TransferLength = packets * room;
    if (m_ExplicitStart) {
        iso.StartFrame = m_NextStartFrame;
        // Each URB covers m_MsPerUrb bus frames, so the next one starts right after it.
        m_NextStartFrame += m_MsPerUrb;
    }
}

NTSTATUS CUSBStream10Capture::SubmitRunningUrb(IUsbDeviceIo*)
{
    IrpRecord* record = TakeIdleRecord(m_PoolA, m_UrbsInFlight);
    if (!record) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    BuildCaptureUrb(record);
    return SubmitTransfer(record, TransferCompletion);
}

NTSTATUS CUSBStream10Capture::SendStartUrb()
{
    KIRQL irql;
    KeAcquireSpinLock(&m_UrbLock, &irql);
    NTSTATUS status = STATUS_SUCCESS;
    // Under m_UrbLock, queues up to m_UrbsInFlight transfers and stops at the first one that
    // cannot be taken or submitted.
    for (ULONG i = 0; DataPipe() && i < m_UrbsInFlight && NT_SUCCESS(status); ++i) {
        IrpRecord* record = TakeIdleRecord(m_PoolA, m_UrbsInFlight);
        if (!record) {
            status = STATUS_INSUFFICIENT_RESOURCES;
            break;
        }
        BuildCaptureUrb(record);
        status = SubmitTransfer(record, TransferCompletion);
    }
    KeReleaseSpinLock(&m_UrbLock, irql);
    return status;
}

NTSTATUS CUSBStream10Capture::UrbComplete(PDEVICE_OBJECT, PIRP irp, IrpRecord* record)
{
    const NTSTATUS irpStatus = irp->IoStatus.Status;
    // While running, a failed IRP raises a transfer error unless it was cancelled. A good one is
    // processed, and the next URB goes out only if the URB status passed and no error is flagged.
    if (StreamState() == StreamRunning) {
        if (!NT_SUCCESS(irpStatus)) {
            ReturnIdleRecord(m_PoolA, record);
            if (irpStatus != STATUS_CANCELLED) {
                RaiseTransferError();
            }
        } else {
            ProcessCaptureUrb(record);
            const BOOLEAN failed = !USBD_SUCCESS(record->Urb->UrbHeader.Status);
            ReturnIdleRecord(m_PoolA, record);
            if (failed) {
                RaiseTransferError();
            } else if (ErrorFlag() == ErrorNone) {
                SubmitNextUrb();
            }
        }
    } else {
        // Outside the running state, data from a good completion is still delivered, but nothing
        // is resubmitted.
        if (NT_SUCCESS(irpStatus)) {
            ProcessCaptureUrb(record);
        }
        ReturnIdleRecord(m_PoolA, record);
    }
    TransferFinished();
    // The driver keeps the IRP for reuse, so the I/O manager must stop completing it here.
    return STATUS_MORE_PROCESSING_REQUIRED;
}

VOID CUSBStream10Capture::StageCapturePackets(IrpRecord* record)
{
    _URB_ISOCH_TRANSFER& iso = record->Urb->UrbIsochronousTransfer;
    const ULONG built = m_PacketsPerMs * m_MsPerUrb;
    // Never reads more packet descriptors than BuildCaptureUrb filled in.
    const ULONG packets = iso.NumberOfPackets < built ? iso.NumberOfPackets : built;
    const ULONG silence =
        IsoPacketMath::SilenceFrames(CurrentFormat().Format.nSamplesPerSec, m_PacketsPerMs, m_FramesPerPacket);
    m_Ring.AddPackets(static_cast<PUCHAR>(record->Buffer), record->TransferLength, iso.IsoPacket, packets,
                      CurrentFormat().Format.nBlockAlign, m_FramesPerPacket, silence);
}

VOID CUSBStream10Capture::ProcessCaptureUrb(IrpRecord* record)
{
    KIRQL irql;
    KeAcquireSpinLock(&m_CaptureLock, &irql);
    StageCapturePackets(record);
    const ULONG blockAlign = CurrentFormat().Format.nBlockAlign;
    PUCHAR data = nullptr;
    // The record's own buffer serves as scratch for wrapped data, since AddPackets has already
    // copied its packets into the ring.
    const ULONG count =
        m_Ring.TakeFrames(blockAlign, static_cast<PUCHAR>(record->Buffer), record->TransferLength, &data);
    if (count) {
        // Processing and both notifications see the bytes before Consume releases them, all under
        // m_CaptureLock so no other completion adds packets in between.
        ProcessAll(data, count);
        Notify(m_RunningClient, kNotifyCaptureData, data, count);
        Notify(m_RunningClient, kNotifyTransferDone, nullptr, count);
        m_Ring.Consume(count);
    }
    KeReleaseSpinLock(&m_CaptureLock, irql);
}
