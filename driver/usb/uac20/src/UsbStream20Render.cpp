#include "UsbStream20Render.h"

#include <usbdlib.h>

#include "ControlInterfaces.h"
#include "InterfaceRef.h"
#include "Uac20Descriptors.h"
#include "Uac20Feedback.h"

namespace {
constexpr ULONG kFeedbackWidth = 4;
constexpr ULONG kValidAltSettingsLength = 5;
constexpr ULONG kRestartUrbs = 3;
constexpr ULONG kRestartFrameDelay = 2;
constexpr UCHAR kDsdModeRequest = 0x10;
// {00004A9C-0000-0010-8000-00AA00389B71}
constexpr ULONG kDsdSubformatData1 = 0x4A9C;
}  // namespace

namespace Uac20Stream {

NTSTATUS SelectClockRate(PUNKNOWN adapter, ULONG clockNodeId, ULONG rate)
{
    CInterfaceRef<IHalAdapter> hal(adapter, IID_IHalAdapter);
    if (!hal) {
        return hal.Status();
    }
    PAUDIOUNIT unit = nullptr;
    for (ULONG i = 0; NT_SUCCESS(hal->GetUnit(i, &unit)); ++i) {
        if (unit->GetId() != clockNodeId) {
            continue;
        }
        CInterfaceRef<IClockNode> clock(unit, IID_IClockNode);
        return clock ? clock->SelectClock(rate) : clock.Status();
    }
    return STATUS_NOT_FOUND;
}

BOOLEAN IsAltSettingValid(PUNKNOWN adapter, UCHAR interfaceNumber, UCHAR alternateSetting)
{
    if (alternateSetting == 0) {
        return TRUE;
    }
    CInterfaceRef<IUsbDeviceIo> io(adapter, IID_IUsbDeviceIo);
    if (!io) {
        return FALSE;
    }
    auto* urb = static_cast<PURB>(AllocateZeroedPool(NonPagedPoolNx, sizeof(URB), kUsbStream20Tag));
    if (!urb) {
        return FALSE;
    }
    UCHAR answer[kValidAltSettingsLength] = {};
    UsbBuildVendorRequest(urb, URB_FUNCTION_CLASS_INTERFACE, sizeof(_URB_CONTROL_VENDOR_OR_CLASS_REQUEST),
                          USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK, 0, Uac20Cur, kValidAltSettingsControl,
                          interfaceNumber, answer, nullptr, sizeof(answer), nullptr);
    NTSTATUS status = io->SubmitUrbSync(urb);
    ULONG received = urb->UrbControlVendorClassRequest.TransferBufferLength;
    FreePool(urb);
    if (!NT_SUCCESS(status)) {
        return FALSE;
    }
    return AltSettingInBitmap(answer, received < sizeof(answer) ? received : sizeof(answer), alternateSetting);
}

}  // namespace Uac20Stream

CUSBStream20Render::~CUSBStream20Render()
{
    // Before any member or base part goes: the thread calls this object's virtual methods.
    StopRecoveryThread();
}

NTSTATUS CUSBStream20Render::AbortPipe()
{
    if (!m_FormatOwner || m_FormatOwner->Format.SubFormat.Data1 != kDsdSubformatData1) {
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
    if (record->TransferLength == kFeedbackWidth * iso.NumberOfPackets) {
        const ULONG packets = iso.NumberOfPackets < m_MsPerUrb ? iso.NumberOfPackets : m_MsPerUrb;
        counted = Uac20Feedback::Average(static_cast<const UCHAR*>(record->Buffer), iso.IsoPacket, packets,
                                         record->TransferLength, m_PacketsPerMs, nominal, &mean);
    } else {
        counted = AverageFeedback(record, &mean);
    }
    if (counted) {
        // The next data URB is built on another processor meanwhile: publish it whole.
        InterlockedExchange(&m_MeasuredRate, static_cast<LONG>(Uac20Feedback::MeasuredRate(mean, nominal, m_MsPerUrb)));
    }
}

BOOLEAN CUSBStream20Render::DataTransferFailed(NTSTATUS irpStatus, IrpRecord* record)
{
    return !NT_SUCCESS(irpStatus) || !USBD_SUCCESS(record->Urb->UrbIsochronousTransfer.Hdr.Status);
}

NTSTATUS CUSBStream20Render::ResetPipe(IUsbDeviceIo* io, PUSBD_PIPE_INFORMATION pipe)
{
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
    KeWaitForSingleObject(&m_AllDoneEvent, Executive, KernelMode, FALSE, nullptr);
    InterlockedExchange(&m_ErrorFlag, ErrorNone);
    m_DeviceGone = io->CheckPortStatus();
    if (m_DeviceGone) {
        return STATUS_DEVICE_NOT_CONNECTED;
    }
    NTSTATUS status = ResetPipe(io.Get(), DataPipe());
    if (NT_SUCCESS(status) && PipeCount() == 2) {
        status = ResetPipe(io.Get(), FeedbackPipe());
    }
    m_NextStartFrame = GetCurrentFrame() + kRestartFrameDelay;
    for (ULONG i = 0; NT_SUCCESS(status) && i < kRestartUrbs; ++i) {
        status = SubmitNextUrb();
        if (status == STATUS_BUFFER_TOO_SMALL) {
            status = STATUS_SUCCESS;
        }
    }
    return status;
}
