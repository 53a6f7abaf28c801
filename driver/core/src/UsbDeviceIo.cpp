/*
 * Sets up an IRP to carry a URB down the USB stack and signals an event on completion, so a sender
 * can wait and then reclaim the IRP.
 */
#include "UsbDeviceIo.h"

#include <usbioctl.h>

NTSTATUS SignalEventCompletion(PDEVICE_OBJECT, PIRP, PVOID context)
{
    KeSetEvent(static_cast<PKEVENT>(context), 0, FALSE);
    // Stops completion here so the sender keeps ownership of the IRP.
    return STATUS_MORE_PROCESSING_REQUIRED;
}

VOID PrepareUrbSubmit(PIRP irp, PURB urb, PIO_COMPLETION_ROUTINE routine, PVOID context)
{
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
    next->Parameters.Others.Argument1 = urb;
    IoSetCompletionRoutine(irp, routine, context, TRUE, TRUE, TRUE);
}
