/*
 * Keeps a shadow copy of the codec registers and sends changes to the device as HID class
 * SET_REPORT requests on the HID interface. Every write goes through m_Lock and WriteLocked, which
 * merges masked bits with the shadow value and updates the shadow only after the device accepts
 * the report. Restore pulses the reset bits in register 5 and then replays the flagged registers
 * below it. The file also reads the jack input report and passes its first byte to the jack poll.
 */
#include "RavxCodecRegisters.h"

#include <usbdlib.h>

#include "LockGuards.h"

namespace {
// Restore replays only the registers with an index below this one.
constexpr ULONG kResetRegister = 5;
constexpr USHORT kResetMask = 0x3000;
constexpr LONGLONG kResetSettleTime = -10000;  // 1 ms, relative

// A class request to the HID interface.
NTSTATUS SendHidRequest(IUsbDeviceIo* io, BOOLEAN in, UCHAR request, USHORT value, PUCHAR bytes, ULONG length,
                        PULONG transferred)
{
    URB urb;
    RtlZeroMemory(&urb, sizeof(urb));
    // IN requests add USBD_SHORT_TRANSFER_OK so that a report shorter than the buffer does not
    // fail the transfer. A flag value of 0 makes the request host-to-device.
    UsbBuildVendorRequest(&urb, URB_FUNCTION_CLASS_INTERFACE, sizeof(_URB_CONTROL_VENDOR_OR_CLASS_REQUEST),
                          in ? USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK : 0, 0, request, value,
                          kRavxHidInterface, bytes, nullptr, length, nullptr);
    NTSTATUS status = io->SubmitUrbSync(&urb);
    // On success the URB holds the byte count actually moved; on failure the caller sees 0.
    if (transferred) {
        *transferred = NT_SUCCESS(status) ? urb.UrbControlVendorClassRequest.TransferBufferLength : 0;
    }
    return status;
}

}  // namespace

CRavxCodecRegisters::CRavxCodecRegisters() { Reset(); }

VOID CRavxCodecRegisters::Reset()
{
    for (ULONG i = 0; i < kRavxCodecRegisterCount; ++i) {
        // After Reset every entry holds its table default and carries the restore flag, so Restore
        // replays each register below the reset register.
        m_Shadow[i] = {kRavxCodecDefaults[i], kRavxRegisterRestore, 0};
    }
}

// Changes only the shadow value; nothing is sent to the device. An out-of-range index is ignored.
VOID CRavxCodecRegisters::SetDefault(ULONG index, USHORT value)
{
    if (index < kRavxCodecRegisterCount) {
        m_Shadow[index].Value = value;
    }
}

NTSTATUS CRavxCodecRegisters::Write(IUsbDeviceIo* io, ULONG index, USHORT value, USHORT mask)
{
    PAGED_CODE();
    CMutexGuard guard(m_Lock);
    return WriteLocked(io, index, value, mask);
}

// The caller must hold m_Lock. The checks run in this order: a bad index fails first, then a zero
// mask succeeds without sending anything, even when io is null.
NTSTATUS CRavxCodecRegisters::WriteLocked(IUsbDeviceIo* io, ULONG index, USHORT value, USHORT mask)
{
    if (index >= kRavxCodecRegisterCount) {
        return STATUS_UNSUCCESSFUL;
    }
    if (mask == 0) {
        return STATUS_SUCCESS;
    }
    if (!io) {
        return STATUS_INVALID_PARAMETER;
    }
    if (mask != 0xFFFF) {
        // For example, mask 0x3000, value 0 and shadow 0x1234 give (0 & 0x3000) | (0x1234 &
        // 0xCFFF) = 0x0234. Only the masked bits change.
        value = static_cast<USHORT>((value & mask) | (m_Shadow[index].Value & ~mask));
    }
    // Report id, then the value in little-endian order, then the register index. Any further bytes
    // are zero.
    UCHAR report[kRavxRegisterReportBytes] = {kRavxRegisterReportId, static_cast<UCHAR>(value),
                                              static_cast<UCHAR>(value >> 8), static_cast<UCHAR>(index)};
    NTSTATUS status = SendHidRequest(io, FALSE, kHidSetReport, kRavxOutputReport, report, sizeof(report), nullptr);
    // A failed send leaves the old shadow value, so later masked writes merge with what the device
    // last accepted.
    if (NT_SUCCESS(status)) {
        m_Shadow[index].Value = value;
        m_Shadow[index].Flags &= static_cast<UCHAR>(~kRavxRegisterDirty);
    }
    return status;
}

NTSTATUS CRavxCodecRegisters::Restore(IUsbDeviceIo* io)
{
    PAGED_CODE();
    // The whole sequence under the lock: no unit write may land between the reset and the
    // restore of the register it changes.
    CMutexGuard guard(m_Lock);
    // The results of the two reset writes are ignored. Only the replay decides the returned
    // status.
    WriteLocked(io, kResetRegister, 0, kResetMask);
    LARGE_INTEGER settle;
    settle.QuadPart = kResetSettleTime;
    KeDelayExecutionThread(KernelMode, FALSE, &settle);
    WriteLocked(io, kResetRegister, kResetMask, kResetMask);
    NTSTATUS status = STATUS_SUCCESS;
    // The replay stops at the first failed write. The full mask sends each shadow value unchanged.
    for (ULONG i = 0; i < kResetRegister && NT_SUCCESS(status); ++i) {
        if (m_Shadow[i].Flags & kRavxRegisterRestore) {
            status = WriteLocked(io, i, m_Shadow[i].Value, 0xFFFF);
        }
    }
    return status;
}

NTSTATUS ReadRavxJackReport(IUsbDeviceIo* io, PUCHAR firstByte)
{
    PAGED_CODE();
    if (!io || !firstByte) {
        return STATUS_INVALID_PARAMETER;
    }
    UCHAR report[kRavxJackReportBytes] = {};
    ULONG transferred = 0;
    // Only report[0] reaches the caller. *firstByte is left untouched on failure.
    NTSTATUS status = SendHidRequest(io, TRUE, kHidGetReport, kRavxInputReport, report, sizeof(report), &transferred);
    if (NT_SUCCESS(status) && transferred == 0) {
        status = STATUS_INVALID_BUFFER_SIZE;  // an empty report says nothing about the jack
    }
    if (NT_SUCCESS(status)) {
        *firstByte = report[0];
    }
    return status;
}
