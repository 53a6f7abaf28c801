// CNullUsbIo: an IUsbDeviceIo without a USB stack behind it. Every request fails or answers
// nothing; a test's fake derives from it and overrides what it needs (usually SubmitUrbSync).
// Not reference-counted: the test owns the object.
#pragma once
#include "UsbDeviceIo.h"

class CNullUsbIo : public IUsbDeviceIo {
public:
    virtual ~CNullUsbIo() = default;

    NTSTATUS QueryInterface(REFIID iid, PVOID* object) override
    {
        if (IsEqualGUID(iid, IID_IUsbDeviceIo) || IsEqualGUID(iid, IID_IUnknown)) {
            *object = static_cast<IUsbDeviceIo*>(this);
            AddRef();
            return STATUS_SUCCESS;
        }
        *object = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }

    PUSB_CONFIGURATION_DESCRIPTOR GetConfigurationDescriptor() override { return nullptr; }
    USBD_CONFIGURATION_HANDLE GetConfigurationHandle() override { return nullptr; }
    UCHAR GetControlInterfaceNumber() override { return 0; }
    NTSTATUS SetDevicePresent(BOOLEAN) override { return STATUS_SUCCESS; }
    NTSTATUS CallLowerDriver(PIRP) override { return STATUS_NOT_SUPPORTED; }
    NTSTATUS SubmitUrbSync(PURB) override { return STATUS_NOT_SUPPORTED; }
    VOID GetCurrentFrameNumber(PULONG frame) override { *frame = 0; }
    PIRP AllocateIrp() override { return nullptr; }
    NTSTATUS FreeIrp(PIRP) override { return STATUS_SUCCESS; }
    BOOLEAN IsHighSpeed() override { return FALSE; }
    BOOLEAN CheckPortStatus() override { return TRUE; }
    BOOLEAN CyclePort() override { return FALSE; }
    PDEVICE_OBJECT GetLowerDevice() override { return nullptr; }
    LONG AddBusyReference() override { return 1; }
    LONG ReleaseBusyReference() override { return 0; }
    NTSTATUS CreateHal() override { return STATUS_NOT_SUPPORTED; }

    ULONG references = 1;
};
