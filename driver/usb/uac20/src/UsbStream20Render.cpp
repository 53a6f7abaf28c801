/*
 * Render-side isochronous stream handling for the Class 2.0 USB driver. AbortPipe sends a vendor
 * interface request, and only while a DSD format is current. TakeFeedback turns each feedback
 * transfer into a measured rate that other code reads while building data URBs.
 * DataTransferFailed, ResetPipe and Restart form the recovery path: Restart waits for
 * m_AllDoneEvent, checks the port, resets the pipes and resubmits URBs from a fresh start frame.
 */
#include "UsbStream20Render.h"

#include <usbdlib.h>

#include "ControlInterfaces.h"
#include "InterfaceRef.h"
#include "Uac20Descriptors.h"
#include "Uac20Feedback.h"
#include "Uac20Formats.h"

namespace {
constexpr ULONG kRestartUrbs = 3;
constexpr ULONG kRestartFrameDelay = 2;
constexpr UCHAR kDsdModeRequest = 0x10;
}  // namespace

CUSBStream20Render::~CUSBStream20Render()
{
    // Before any member or base part goes: the thread calls this object's virtual methods.
    StopRecoveryThread();
}

NTSTATUS CUSBStream20Render::AbortPipe()
{
    // With no format owner or a non-DSD subformat, nothing is sent and the call succeeds.
    if (!m_FormatOwner || m_FormatOwner->Format.SubFormat.Data1 != kSubFormatDsd) {
        return STATUS_SUCCESS;
    }
    CInterfaceRef<IUsbDeviceIo> io(m_Adapter, IID_IUsbDeviceIo);
    if (!io) {
        return io.Status();
    }
    URB urb;
    RtlZeroMemory(&urb, sizeof(urb));
    UsbBuildVendorRequest(&urb, URB_FUNCTION_VENDOR_INTERFACE, sizeof(_URB_CONTROL_VENDOR_OR_CLASS_REQUEST), 0, 0,
                          kDsdModeRequest, 0, static_cast<USHORT>(m_Id), nullptr, nullptr, 0, nullptr);
    return io->SubmitUrbSync(&urb);
}

VOID CUSBStream20Render::TakeFeedback(IrpRecord* record)
{
    const _URB_ISOCH_TRANSFER& iso = record->Urb->UrbIsochronousTransfer;
    const ULONG nominal = CurrentFormat().Format.nSamplesPerSec;
    ULONG mean = 0;
    BOOLEAN counted;
    // A transfer of exactly kValueBytes per packet is averaged directly from the buffer, at most
    // m_MsPerUrb packets; any other length falls back to AverageFeedback.
    if (record->TransferLength == Uac20Feedback::kValueBytes * iso.NumberOfPackets) {
        const ULONG packets = iso.NumberOfPackets < m_MsPerUrb ? iso.NumberOfPackets : m_MsPerUrb;
        counted = Uac20Feedback::Average(static_cast<const UCHAR*>(record->Buffer), iso.IsoPacket, packets,
                                         record->TransferLength, m_PacketsPerMs, nominal, &mean);
    } else {
        counted = AverageFeedback(record, &mean);
    }
    // If no average was counted, the previously published rate stays in place.
    if (counted) {
        // The next data URB is built on another processor meanwhile: publish it whole.
        InterlockedExchange(&m_MeasuredRate, static_cast<LONG>(Uac20Feedback::MeasuredRate(mean, nominal, m_MsPerUrb)));
    }
}

BOOLEAN CUSBStream20Render::DataTransferFailed(NTSTATUS irpStatus, IrpRecord* record)
{
    // A completed IRP can still carry a failed USBD status in the URB header, so both are checked.
    return !NT_SUCCESS(irpStatus) || !USBD_SUCCESS(record->Urb->UrbIsochronousTransfer.Hdr.Status);
}

NTSTATUS CUSBStream20Render::ResetPipe(IUsbDeviceIo* io, PUSBD_PIPE_INFORMATION pipe)
{
    // A null pipe gives STATUS_INVALID_DEVICE_STATE without sending a request.
    if (!pipe) {
        return STATUS_INVALID_DEVICE_STATE;
    }
    URB urb;
    RtlZeroMemory(&urb, sizeof(urb));
    urb.UrbHeader.Function = URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL;
    urb.UrbHeader.Length = sizeof(_URB_PIPE_REQUEST);
    urb.UrbPipeRequest.PipeHandle = pipe->PipeHandle;
    return io->SubmitUrbSync(&urb);
}

// Recovery keeps the alternate setting: the pipes are reset and three transfers refilled.
NTSTATUS CUSBStream20Render::Restart()
{
    CInterfaceRef<IUsbDeviceIo> io(m_Adapter, IID_IUsbDeviceIo);
    if (!io) {
        return io.Status();
    }
    // This waits with no timeout until m_AllDoneEvent is signalled.
    KeWaitForSingleObject(&m_AllDoneEvent, Executive, KernelMode, FALSE, nullptr);
    InterlockedExchange(&m_ErrorFlag, ErrorNone);
    m_DeviceGone = io->CheckPortStatus();
    if (m_DeviceGone) {
        return STATUS_DEVICE_NOT_CONNECTED;
    }
    NTSTATUS status = ResetPipe(io.Get(), DataPipe());
    // The feedback pipe is reset only when the data-pipe reset succeeded and the interface has two
    // pipes.
    if (NT_SUCCESS(status) && PipeCount() == 2) {
        status = ResetPipe(io.Get(), FeedbackPipe());
    }
    // If the current frame is 1000, the first refilled URB is scheduled to start at frame 1002.
    m_NextStartFrame = GetCurrentFrame() + kRestartFrameDelay;
    for (ULONG i = 0; NT_SUCCESS(status) && i < kRestartUrbs; ++i) {
        status = SubmitNextUrb();
        // STATUS_BUFFER_TOO_SMALL is not treated as a failure, so the loop keeps submitting and
        // Restart can still succeed.
        if (status == STATUS_BUFFER_TOO_SMALL) {
            status = STATUS_SUCCESS;
        }
    }
    return status;
}
