/*
 * Implements the test adapter and the recording client. SubmitUrbSync sends a URB down in an IRP
 * to the virtual PDO and blocks on an event that the completion routine sets. Configure builds on
 * it and selects alternate 0 of every interface, then keeps the configuration handle. Callback
 * logs each stream notification under a mutex. For its own registration's render fills it writes a
 * counting sample into every channel, and it appends the bytes of capture notifications. PcmFormat
 * builds 40-byte extensible PCM formats for the tests.
 */
#include "StreamTestBed.h"

#include <usbdlib.h>
#include <usbioctl.h>

#include <cstring>

namespace {
// Returning STATUS_MORE_PROCESSING_REQUIRED stops completion of the IRP, so SubmitUrbSync still
// owns it and can read its status and free it.
NTSTATUS SignalDone(PDEVICE_OBJECT, PIRP, PVOID context)
{
    KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}
}  // namespace

NTSTATUS TestUsbAdapter::QueryInterface(REFIID iid, PVOID* object)
{
    // IUnknown is answered with the IUsbDeviceIo pointer, the same one Unknown() returns.
    if (IsEqualGUID(iid, IID_IUsbDeviceIo) || IsEqualGUID(iid, IID_IUnknown)) {
        *object = static_cast<IUsbDeviceIo*>(this);
    } else if (IsEqualGUID(iid, IID_IHalAdapter)) {
        *object = static_cast<IHalAdapter*>(this);
    } else {
        *object = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    // Only a successful query adds a reference, which the caller must release.
    AddRef();
    return STATUS_SUCCESS;
}

PUSB_CONFIGURATION_DESCRIPTOR TestUsbAdapter::GetConfigurationDescriptor()
{
    // The interface hands out a mutable pointer, while the bytes belong to the virtual device's
    // descriptors.
    auto& bytes = const_cast<qyx::usb::Bytes&>(pdo_.Device().Descriptors().configuration);
    return reinterpret_cast<PUSB_CONFIGURATION_DESCRIPTOR>(bytes.data());
}

NTSTATUS TestUsbAdapter::SubmitUrbSync(PURB urb)
{
    PIRP irp = AllocateIrp();
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
    next->Parameters.Others.Argument1 = urb;
    // The routine is called on success, error and cancel alike, so the wait below always ends.
    IoSetCompletionRoutine(irp, SignalDone, &done, TRUE, TRUE, TRUE);
    // A driver that completed the IRP at once has already run the completion routine, so the wait
    // happens only on STATUS_PENDING.
    if (IoCallDriver(pdo_.Pdo(), irp) == STATUS_PENDING) {
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    }
    NTSTATUS status = irp->IoStatus.Status;
    IoFreeIrp(irp);
    return status;
}

NTSTATUS TestUsbAdapter::Configure()
{
    PUSB_CONFIGURATION_DESCRIPTOR config = GetConfigurationDescriptor();
    std::vector<USBD_INTERFACE_LIST_ENTRY> list;
    for (UCHAR i = 0; i < config->bNumInterfaces; ++i)
        list.push_back({USBD_ParseConfigurationDescriptorEx(config, config, i, 0, -1, -1, -1), nullptr});
    // The null entry ends the list for USBD_CreateConfigurationRequestEx.
    list.push_back({nullptr, nullptr});
    PURB urb = USBD_CreateConfigurationRequestEx(config, list.data());
    // The request waits for the bus, so the clock must advance by itself while it does.
    NTSTATUS status = RunAdvancing([&] { return SubmitUrbSync(urb); });
    // The handle is read even when the request failed.
    configurationHandle_ = urb->UrbSelectConfiguration.ConfigurationHandle;
    ExFreePool(urb);
    return status;
}

BOOLEAN TestUsbAdapter::CheckPortStatus()
{
    ULONG port = 0;
    NTSTATUS status = pdo_.Stack().GetPortStatus(&port);
    // TRUE when the port status cannot be read or the port is not connected, FALSE only for a
    // connected port.
    return !NT_SUCCESS(status) || !(port & USBD_PORT_CONNECTED);
}

VOID RecordingClient::Callback(PVOID context, PVOID argument1, PVOID)
{
    auto* self = static_cast<RecordingClient*>(context);
    auto* n = static_cast<EngineNotification*>(argument1);
    std::lock_guard lock(self->mutex_);
    // Codes not handled below are logged with both values 0.
    Entry e{n->Client, n->Code, 0, 0};
    switch (n->Code) {
        case kNotifyTransferDone:
            e.value1 = n->Done.ByteCount;
            break;
        case kNotifyFormatChange:
            e.value1 = n->Timing.MsPerUrb;
            e.value2 = n->Timing.UrbCount;
            break;
        case kNotifyRenderFill: {
            e.value1 = n->Data.ByteCount;
            // Fill requests for other clients are only logged, and their buffers are left as they
            // are.
            if (n->Client == self->self) {
                auto* bytes = static_cast<UCHAR*>(n->Data.Buffer);
                const ULONG frameBytes = self->channels * self->bytesPerSample;
                // Only whole frames are written; bytes that make less than a frame at the end stay
                // untouched.
                for (ULONG f = 0; f + frameBytes <= n->Data.ByteCount; f += frameBytes) {
                    for (ULONG c = 0; c < self->channels; ++c)
                        std::memcpy(bytes + f + c * self->bytesPerSample, &self->nextSample_, self->bytesPerSample);
                    // The counter runs 1 to 30000 and wraps: 30000 % 30000 + 1 = 1, and 5 becomes
                    // 6.
                    self->nextSample_ = self->nextSample_ % 30000 + 1;
                }
            }
            break;
        }
        case kNotifyCaptureData: {
            e.value1 = n->Data.ByteCount;
            auto* bytes = static_cast<UCHAR*>(n->Data.Buffer);
            self->captured_.insert(self->captured_.end(), bytes, bytes + n->Data.ByteCount);
            break;
        }
    }
    self->entries_.push_back(e);
}

std::vector<RecordingClient::Entry> RecordingClient::Entries()
{
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<RecordingClient::Entry> RecordingClient::Entries(ULONG code)
{
    std::vector<Entry> out;
    // Filters a copy taken under the lock, so the loop itself runs without holding it.
    for (auto& e : Entries())
        if (e.code == code) out.push_back(e);
    return out;
}

std::vector<UCHAR> RecordingClient::Captured()
{
    std::lock_guard lock(mutex_);
    return captured_;
}

void RecordingClient::Clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
    captured_.clear();
}

EngineFormat PcmFormat(ULONG rate, USHORT channels, USHORT bits, USHORT containerBits)
{
    // Zero means the container is exactly as wide as the valid bits.
    if (!containerBits) containerBits = bits;
    EngineFormat f{};
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.Format.nChannels = channels;
    f.Format.nSamplesPerSec = rate;
    // Stereo with 16-bit containers gives nBlockAlign 4, and at 48000 Hz nAvgBytesPerSec 192000.
    f.Format.nBlockAlign = USHORT(channels * containerBits / 8);
    f.Format.nAvgBytesPerSec = rate * f.Format.nBlockAlign;
    f.Format.wBitsPerSample = containerBits;
    // 40 − 18 = 22 extension bytes, the value FindAltSetting expects.
    f.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    f.Samples.wValidBitsPerSample = bits;
    f.dwChannelMask = channels == 1 ? 0x4 : channels == 2 ? 0x3 : 0x3F;
    f.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    return f;
}
