// An IUsbDeviceIo that records each control request and answers it from a table: enough for
// the request encoders and the units without a USB stack.
#pragma once
#include <functional>
#include <vector>

#include "UsbDeviceIo.h"

// Holds one control URB as SubmitUrbSync saw it. FakeUsbIo::requests keeps these in submission
// order.
struct RecordedRequest {
    USHORT function;
    ULONG flags;
    UCHAR request;
    USHORT value;
    USHORT index;
    std::vector<UCHAR> out;  // OUT data
    // The buffer length the caller asked for. It is taken before SubmitUrbSync shortens an IN
    // transfer to the bytes it moved.
    ULONG length;
};

class FakeUsbIo : public IUsbDeviceIo {
public:
    // Answers an IN request: fills `data` (up to length bytes), returns the status; the bytes
    // moved are data.size().
    using Answer = std::function<NTSTATUS(const RecordedRequest&, std::vector<UCHAR>& data)>;

    // Hands out this object only for IUsbDeviceIo and IUnknown, and adds a reference when it does.
    // Any other id nulls the output and fails.
    NTSTATUS QueryInterface(REFIID iid, PVOID* object) override
    {
        if (IsEqualGUID(iid, IID_IUsbDeviceIo) || IsEqualGUID(iid, IID_IUnknown)) {
            *object = static_cast<IUsbDeviceIo*>(this);
            ++refs;
            return STATUS_SUCCESS;
        }
        *object = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    ULONG AddRef() override { return ++refs; }
    // refs is only a counter: Release never deletes the object.
    ULONG Release() override { return --refs; }

    PUSB_CONFIGURATION_DESCRIPTOR GetConfigurationDescriptor() override { return nullptr; }
    USBD_CONFIGURATION_HANDLE GetConfigurationHandle() override { return nullptr; }
    UCHAR GetControlInterfaceNumber() override { return interfaceNumber; }
    NTSTATUS SetDevicePresent(BOOLEAN) override { return STATUS_SUCCESS; }
    NTSTATUS CallLowerDriver(PIRP) override { return STATUS_NOT_SUPPORTED; }
    // Reads every URB through its control vendor/class request fields and records it. Then answer
    // decides the status and, for IN transfers, the data. Example: an answer of 4 bytes to a
    // 2-byte IN request copies 2 bytes and sets TransferBufferLength to 2.
    NTSTATUS SubmitUrbSync(PURB urb) override
    {
        auto& r = urb->UrbControlVendorClassRequest;
        RecordedRequest rec{urb->UrbHeader.Function, r.TransferFlags, r.Request, r.Value, r.Index, {},
                            r.TransferBufferLength};
        auto* buffer = static_cast<UCHAR*>(r.TransferBuffer);
        // OUT data is copied only when a buffer is present. IN buffers are filled later, after the
        // answer.
        if (!(r.TransferFlags & USBD_TRANSFER_DIRECTION_IN) && buffer) {
            rec.out.assign(buffer, buffer + r.TransferBufferLength);
        }
        requests.push_back(rec);
        std::vector<UCHAR> data;
        // Without an answer the request succeeds with no data, so an IN transfer reports 0 bytes
        // moved.
        NTSTATUS status = answer ? answer(rec, data) : STATUS_SUCCESS;
        if (r.TransferFlags & USBD_TRANSFER_DIRECTION_IN) {
            size_t n = data.size() < r.TransferBufferLength ? data.size() : r.TransferBufferLength;
            for (size_t i = 0; i < n; ++i) {
                buffer[i] = data[i];
            }
            r.TransferBufferLength = static_cast<ULONG>(n);
        }
        return status;
    }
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

    // GetControlInterfaceNumber returns this value.
    UCHAR interfaceNumber = 0;
    Answer answer;
    std::vector<RecordedRequest> requests;
    // Starts at 1. QueryInterface and AddRef raise it, and Release lowers it.
    long refs = 1;
};
