/*
 * Turns unit control calls into Class 1.0 control transfers against a virtual audio device, and
 * carries the answers back. A CTestFeatureUnit call first maps its channel index with
 * ChannelNumber. Request then builds a class or vendor interface URB and submits it synchronously
 * through the IUsbDeviceIo that its device object answers. TestUsbIo rebuilds the setup packet
 * from that URB, hands it to the virtual device and copies any IN data back into the URB's buffer.
 * The channel counts given to the unit decide the channel numbers, and no state is kept between
 * requests.
 */
#include "UsbTestUnit.h"

#include <usbdlib.h>

using qyx::usb::SetupPacket;

NTSTATUS TestUsbIo::SubmitUrbSync(PURB urb)
{
    auto& r = urb->UrbControlVendorClassRequest;
    const bool in = (r.TransferFlags & USBD_TRANSFER_DIRECTION_IN) != 0;
    SetupPacket setup;
    // bmRequestType is 0x40 for vendor or 0x20 for class, with the interface recipient (0x01),
    // plus 0x80 for device-to-host: a class GET gives 0xA1 and a vendor SET gives 0x41.
    const uint8_t type = urb->UrbHeader.Function == URB_FUNCTION_VENDOR_INTERFACE ? 0x40 : 0x20;
    setup.bmRequestType = uint8_t((in ? 0x80 : 0) | type | 0x01);
    setup.bRequest = r.Request;
    setup.wValue = r.Value;
    setup.wIndex = r.Index;
    setup.wLength = uint16_t(r.TransferBufferLength);
    auto* buffer = static_cast<uint8_t*>(r.TransferBuffer);
    // OUT transfers send a copy of the caller's buffer; IN transfers send nothing and take the
    // device's answer below.
    qyx::usb::Bytes out = in ? qyx::usb::Bytes{} : qyx::usb::Bytes(buffer, buffer + r.TransferBufferLength);
    auto answer = device_.Control(0, urb->UrbHeader.Function, setup, out);
    // The USBD status is stored even on failure, so the caller can see why the device refused the
    // request.
    urb->UrbHeader.Status = answer.status;
    if (answer.status != USBD_STATUS_SUCCESS) {
        return STATUS_UNSUCCESSFUL;
    }
    if (in) {
        // An answer longer than the buffer is cut to fit it, and a shorter one shrinks
        // TransferBufferLength: a 2-byte buffer answered with 1 byte reports length 1.
        size_t n = std::min<size_t>(answer.data.size(), r.TransferBufferLength);
        std::copy_n(answer.data.begin(), n, buffer);
        r.TransferBufferLength = ULONG(n);
    }
    return STATUS_SUCCESS;
}

NTSTATUS CTestFeatureUnit::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (IsEqualGUID(iid, IID_IUnitSwitchControl)) {
        return ReturnInterface(static_cast<IUnitSwitchControl*>(this), object);
    }
    if (IsEqualGUID(iid, IID_IUnitLevelControl)) {
        return ReturnInterface(static_cast<IUnitLevelControl*>(this), object);
    }
    return CUsbUnitBase::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CTestFeatureUnit::GetChannelCount(ULONG selector, PULONG count)
{
    // An unknown selector fails and leaves *count unchanged.
    auto it = channels_.find(selector);
    if (it == channels_.end()) {
        return STATUS_UNSUCCESSFUL;
    }
    *count = it->second;
    return STATUS_SUCCESS;
}

ULONG CTestFeatureUnit::ChannelNumber(ULONG selector, ULONG index)
{
    // count stays 0 for an unknown selector, which is then treated as single-channel. Index 0
    // gives channel 0 there, but channel 1 on a two-channel selector.
    ULONG count = 0;
    GetChannelCount(selector, &count);
    return count > 1 ? index + 1 : index;
}

NTSTATUS CTestFeatureUnit::Request(UCHAR request, ULONG selector, ULONG channelNumber, PVOID data, ULONG length,
                                   bool in)
{
    PUNKNOWN device = Device();
    IUsbDeviceIo* io = nullptr;
    // The reference taken here is released once the synchronous submit has returned.
    NTSTATUS status = device->QueryInterface(IID_IUsbDeviceIo, reinterpret_cast<PVOID*>(&io));
    if (!NT_SUCCESS(status)) {
        return status;
    }
    URB urb = {};
    // Selectors with bit 0x80 set go out as vendor requests; all others go out as class requests.
    USHORT function = (selector & 0x80) ? URB_FUNCTION_VENDOR_INTERFACE : URB_FUNCTION_CLASS_INTERFACE;
    // wValue is selector << 8 | channel, and wIndex is the unit id << 8 | control interface.
    // Selector 2 on channel 1 of unit 5 with interface 0 gives 0x0201 and 0x0500.
    UsbBuildVendorRequest(&urb, function, sizeof(_URB_CONTROL_VENDOR_OR_CLASS_REQUEST),
                          in ? USBD_TRANSFER_DIRECTION_IN : 0, 0, request, USHORT(selector << 8 | channelNumber),
                          USHORT(GetId() << 8 | io->GetControlInterfaceNumber()), data, nullptr, length, nullptr);
    status = io->SubmitUrbSync(&urb);
    io->Release();
    return status;
}

NTSTATUS CTestFeatureUnit::GetCur(ULONG selector, ULONG channel, PUCHAR value)
{
    // 0x81 is GET_CUR and 0x01 is SET_CUR; switch values are one byte long.
    return Request(0x81, selector, ChannelNumber(selector, channel), value, 1, true);
}

NTSTATUS CTestFeatureUnit::SetCur(ULONG selector, ULONG channel, UCHAR value)
{
    return Request(0x01, selector, ChannelNumber(selector, channel), &value, 1, false);
}

NTSTATUS CTestFeatureUnit::ReadLevel(UCHAR request, ULONG selector, ULONG channelNumber, PLONG value)
{
    UCHAR raw[2] = {};
    NTSTATUS status = Request(request, selector, channelNumber, raw, IsTone(selector) ? 1 : 2, true);
    // Tone bytes are signed 1/4 dB, scaled by 2^14 to 16.16 dB (0xFC gives -0x10000, -1 dB). Other
    // levels are signed little-endian 1/256 dB, scaled by 2^8 (0x0180 gives 0x18000, 1.5 dB).
    if (NT_SUCCESS(status)) {
        *value = IsTone(selector) ? LONG(int8_t(raw[0])) * (1 << 14) : LONG(int16_t(raw[0] | raw[1] << 8)) * (1 << 8);
    }
    return status;
}

NTSTATUS CTestFeatureUnit::GetCur(ULONG selector, ULONG channel, PLONG value)
{
    return ReadLevel(0x81, selector, ChannelNumber(selector, channel), value);
}

NTSTATUS CTestFeatureUnit::SetCur(ULONG selector, ULONG channel, LONG value)
{
    if (IsTone(selector)) {
        // 1 dB (0x10000) becomes 4 quarter-dB steps.
        UCHAR raw = UCHAR(value >> 14);
        return Request(0x01, selector, ChannelNumber(selector, channel), &raw, 1, false);
    }
    // LONG's minimum shifted by 8 would truncate to 0x0000, so it is mapped to 0x8000 explicitly
    // to keep minus infinity.
    USHORT word = value == LONG(0x80000000) ? 0x8000 : USHORT(value >> 8);
    UCHAR raw[2] = {UCHAR(word), UCHAR(word >> 8)};
    return Request(0x01, selector, ChannelNumber(selector, channel), raw, 2, false);
}

NTSTATUS CTestFeatureUnit::GetRange(ULONG selector, PLONG maximum, PLONG minimum, PLONG resolution)
{
    // The range is read on the first channel's number as GET_MAX (0x83), GET_MIN (0x82) and
    // GET_RES (0x84), in that order. It stops at the first failure, and any outputs already read
    // stay written.
    ULONG number = ChannelNumber(selector, 0);
    NTSTATUS status = ReadLevel(0x83, selector, number, maximum);
    if (NT_SUCCESS(status)) {
        status = ReadLevel(0x82, selector, number, minimum);
    }
    if (NT_SUCCESS(status)) {
        status = ReadLevel(0x84, selector, number, resolution);
    }
    return status;
}
