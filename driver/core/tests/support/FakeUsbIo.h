// An IUsbDeviceIo that records each control request and answers it from a table: enough for
// the request encoders and the units without a USB stack.
#pragma once
#include <functional>
#include <vector>

#include "NullUsbIo.h"

struct RecordedRequest {
    USHORT function;
    ULONG flags;
    UCHAR request;
    USHORT value;
    USHORT index;
    std::vector<UCHAR> out;  // OUT data
    ULONG length;
};

class FakeUsbIo : public CNullUsbIo {
public:
    // Answers an IN request: fills `data` (up to length bytes), returns the status; the bytes
    // moved are data.size().
    using Answer = std::function<NTSTATUS(const RecordedRequest&, std::vector<UCHAR>& data)>;

    UCHAR GetControlInterfaceNumber() override { return interfaceNumber; }
    NTSTATUS SubmitUrbSync(PURB urb) override
    {
        auto& r = urb->UrbControlVendorClassRequest;
        RecordedRequest rec{urb->UrbHeader.Function, r.TransferFlags, r.Request, r.Value, r.Index, {},
                            r.TransferBufferLength};
        auto* buffer = static_cast<UCHAR*>(r.TransferBuffer);
        if (!(r.TransferFlags & USBD_TRANSFER_DIRECTION_IN) && buffer) {
            rec.out.assign(buffer, buffer + r.TransferBufferLength);
        }
        requests.push_back(rec);
        std::vector<UCHAR> data;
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

    UCHAR interfaceNumber = 0;
    Answer answer;
    std::vector<RecordedRequest> requests;
};
