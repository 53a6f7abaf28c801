/*
 * Carries Class 1.0 control requests to entities and converts level values between device bytes
 * and the driver's scale. SendUac10Request addresses the entity through wIndex and submits a class
 * or vendor interface request synchronously, ReadUac10Exact demands the full length back, and
 * CUsbIoReference holds the device's IUsbDeviceIo interface for its own lifetime.
 */
#include "Uac10Requests.h"

#include <usbdlib.h>

// Tone selectors use one-byte values; all others use two.
ULONG LevelValueSize(ULONG selector) { return IsToneSelector(selector) ? 1 : 2; }

LONG LevelFromDevice(ULONG selector, const UCHAR* bytes)
{
    if (IsToneSelector(selector)) {
        // The signed byte is shifted left 14 through unsigned so no negative value is shifted:
        // 0xFE (-2) becomes -32768.
        return static_cast<LONG>(static_cast<ULONG>(static_cast<LONG>(static_cast<CHAR>(bytes[0]))) << 14);
    }
    SHORT raw = static_cast<SHORT>(bytes[0] | bytes[1] << 8);
    // The signed 16-bit value is shifted left 8: 0xFF00 (-256) becomes -65536.
    return static_cast<LONG>(static_cast<ULONG>(static_cast<LONG>(raw)) << 8);
}

VOID LevelToDevice(ULONG selector, LONG value, UCHAR* bytes)
{
    if (IsToneSelector(selector)) {
        bytes[0] = static_cast<UCHAR>(value >> 14);
        return;
    }
    // Minus infinity goes out as 0x8000; other values shift right by 8, so -65536 is sent as bytes
    // 0x00, 0xFF.
    USHORT raw = value == kLevelMinusInfinity ? 0x8000 : static_cast<USHORT>(value >> 8);
    bytes[0] = static_cast<UCHAR>(raw);
    bytes[1] = static_cast<UCHAR>(raw >> 8);
}

UCHAR Uac10ChannelNumber(ULONG position)
{
    // Swaps positions 5 and 6 with 7 and 8 in both directions; every other position is its own
    // channel number.
    switch (position) {
        case 5:
            return 7;
        case 6:
            return 8;
        case 7:
            return 5;
        case 8:
            return 6;
        default:
            return static_cast<UCHAR>(position);
    }
}

NTSTATUS SendUac10Request(IUsbDeviceIo* io, const Uac10ControlRequest& request, PVOID buffer, ULONG length,
                          PULONG transferred)
{
    if (transferred) {
        *transferred = 0;
    }
    // wLength is 16 bits, so longer transfers are refused.
    if (!io || (length && !buffer) || length > 0xFFFF) {
        return STATUS_INVALID_PARAMETER;
    }
    URB urb;
    RtlZeroMemory(&urb, sizeof(urb));
    // Entity id in the high byte, control interface number in the low byte: entity 5 on interface
    // 0 gives 0x0500.
    USHORT index = static_cast<USHORT>(request.EntityId << 8 | io->GetControlInterfaceNumber());
    UsbBuildVendorRequest(&urb, request.Vendor ? URB_FUNCTION_VENDOR_INTERFACE : URB_FUNCTION_CLASS_INTERFACE,
                          sizeof(_URB_CONTROL_VENDOR_OR_CLASS_REQUEST), request.In ? USBD_TRANSFER_DIRECTION_IN : 0, 0,
                          request.Request, request.Value, index, buffer, nullptr, length, nullptr);
    NTSTATUS status = io->SubmitUrbSync(&urb);
    if (NT_SUCCESS(status) && transferred) {
        // The reported length is capped at the buffer size.
        ULONG moved = urb.UrbControlVendorClassRequest.TransferBufferLength;
        *transferred = moved < length ? moved : length;
    }
    return status;
}

NTSTATUS ReadUac10Exact(IUsbDeviceIo* io, const Uac10ControlRequest& request, PVOID buffer, ULONG length)
{
    ULONG transferred = 0;
    NTSTATUS status = SendUac10Request(io, request, buffer, length, &transferred);
    // A short read fails with STATUS_INVALID_BUFFER_SIZE even though the transfer itself
    // succeeded.
    if (NT_SUCCESS(status) && transferred != length) {
        status = STATUS_INVALID_BUFFER_SIZE;
    }
    return status;
}

CUsbIoReference::CUsbIoReference(PUNKNOWN device) : m_Io(nullptr), m_Status(STATUS_INVALID_PARAMETER)
{
    if (device) {
        // On success the reference is kept until the destructor releases it; m_Status records the
        // query result, or STATUS_INVALID_PARAMETER for a null device.
        m_Status = device->QueryInterface(IID_IUsbDeviceIo, reinterpret_cast<PVOID*>(&m_Io));
        if (!NT_SUCCESS(m_Status)) {
            m_Io = nullptr;
        }
    }
}

CUsbIoReference::~CUsbIoReference()
{
    if (m_Io) {
        m_Io->Release();
    }
}
