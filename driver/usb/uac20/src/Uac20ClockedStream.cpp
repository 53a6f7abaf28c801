/*
 * Helpers for a streaming interface. One sets a sample rate on the clock unit with a given id,
 * which it finds by walking the HAL's units. The other asks the device which alternate settings of
 * an interface are valid and checks one setting against the returned bitmap.
 */
#include "Uac20ClockedStream.h"

#include <usbdlib.h>

#include "ControlInterfaces.h"
#include "InterfaceRef.h"
#include "Uac20Descriptors.h"

namespace {
constexpr ULONG kValidAltSettingsLength = 5;
}  // namespace

namespace Uac20Stream {

NTSTATUS SelectClockRate(PUNKNOWN adapter, ULONG clockNodeId, ULONG rate)
{
    CInterfaceRef<IHalAdapter> hal(adapter, IID_IHalAdapter);
    if (!hal) {
        return hal.Status();
    }
    PAUDIOUNIT unit = nullptr;
    // Units are walked by index until GetUnit fails. The first unit with a matching id decides the
    // result, even when it lacks IClockNode.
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
    // Setting 0 is accepted without asking the device.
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
    // The URB holds the byte count actually returned, so it is read before the URB is freed; it is
    // later clipped to the five-byte buffer.
    ULONG received = urb->UrbControlVendorClassRequest.TransferBufferLength;
    FreePool(urb);
    if (!NT_SUCCESS(status)) {
        return FALSE;
    }
    return AltSettingInBitmap(answer, received < sizeof(answer) ? received : sizeof(answer), alternateSetting);
}

}  // namespace Uac20Stream
