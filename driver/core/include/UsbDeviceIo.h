// IUsbDeviceIo: how the hardware-abstraction variants, units and streams reach the USB device.
#pragma once
#include <usbdi.h>
#include <wdm.h>

// {9F3B5C14-6A2D-4E81-B7C5-0D1E2F3A4B06}
DEFINE_GUID(IID_IUsbDeviceIo, 0x9f3b5c14, 0x6a2d, 0x4e81, 0xb7, 0xc5, 0x0d, 0x1e, 0x2f, 0x3a, 0x4b, 0x06);

struct IUsbDeviceIo : public IUnknown {
    virtual PUSB_CONFIGURATION_DESCRIPTOR GetConfigurationDescriptor() = 0;
    virtual USBD_CONFIGURATION_HANDLE GetConfigurationHandle() = 0;
    virtual UCHAR GetControlInterfaceNumber() = 0;
    virtual NTSTATUS SetDevicePresent(BOOLEAN present) = 0;
    virtual NTSTATUS CallLowerDriver(PIRP irp) = 0;
    virtual NTSTATUS SubmitUrbSync(PURB urb) = 0;
    virtual VOID GetCurrentFrameNumber(PULONG frameNumber) = 0;
    virtual PIRP AllocateIrp() = 0;
    virtual NTSTATUS FreeIrp(PIRP irp) = 0;
    virtual BOOLEAN IsHighSpeed() = 0;
    virtual BOOLEAN CheckPortStatus() = 0;
    virtual BOOLEAN CyclePort() = 0;
    virtual PDEVICE_OBJECT GetLowerDevice() = 0;
    virtual LONG AddBusyReference() = 0;
    virtual LONG ReleaseBusyReference() = 0;
    virtual NTSTATUS CreateHal() = 0;
};
typedef IUsbDeviceIo* PUSBDEVICEIO;

// Completion routine of the driver's synchronous IRPs: signals the event given as context and
// keeps the IRP with its sender, who frees or reuses it.
NTSTATUS SignalEventCompletion(PDEVICE_OBJECT deviceObject, PIRP irp, PVOID context);

// Readies an IRP to carry a URB down to the USB bus driver: the next stack location's internal
// device control, with the completion routine called in every case.
inline VOID PrepareUrbIrp(PIRP irp, PURB urb, PIO_COMPLETION_ROUTINE routine, PVOID context)
{
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
    next->Parameters.Others.Argument1 = urb;
    IoSetCompletionRoutine(irp, routine, context, TRUE, TRUE, TRUE);
}
