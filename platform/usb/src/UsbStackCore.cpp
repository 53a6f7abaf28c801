/*
 * Models a USB host stack that accepts URBs, queues each one as a ticketed Transfer and completes
 * it on a simulated bus clock against a VirtualUsbDevice. Submit checks and schedules a transfer
 * under mutex_ and sets its dueUs: the next frame, the end of its booked isochronous frames, or
 * kNever for an IN bulk/interrupt transfer waiting for a message. AdvanceTo moves nowUs_ forward
 * and takes the earliest-due transfer. It runs that transfer through Execute and the per-function
 * helpers, then hands the completions to Finish outside the lock. Cancel, FailAll and pipe flushes
 * end transfers early with a status. Pipes live in pipes_, and their raw pointers serve as pipe
 * handles; select requests mark old pipes invalid rather than freeing them.
 */
#include "qyx/usb/UsbStackCore.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <usbdlib.h>
#include <usbioctl.h>

namespace qyx::usb {
namespace {
// Length of the isochronous URB up to its packet array, the minimum before any IsoPacket entry;
// ScheduleIso adds NumberOfPackets descriptors on top of it.
constexpr size_t kIsoHeader = offsetof(_URB_ISOCH_TRANSFER, IsoPacket);
// How many frames ahead an explicit isochronous StartFrame may lie; with 1 ms frames that is 1024
// ms.
constexpr uint32_t kIsoStartFrameRange = 1024;

// Finish and Control write TransferBufferLength through the UrbControlTransfer view for every
// control URB; these checks make that write land on the same field for vendor/class and descriptor
// requests.
static_assert(offsetof(_URB_CONTROL_TRANSFER, TransferBufferLength) ==
              offsetof(_URB_CONTROL_VENDOR_OR_CLASS_REQUEST, TransferBufferLength));
static_assert(offsetof(_URB_CONTROL_TRANSFER, TransferBufferLength) ==
              offsetof(_URB_CONTROL_DESCRIPTOR_REQUEST, TransferBufferLength));

// Smallest UrbHeader.Length that Submit accepts for each function before it reads any
// function-specific field. Functions not listed, including every control variant, need a whole
// _URB_CONTROL_TRANSFER. Select interface needs a fixed 24 bytes past the start of Interface.
size_t RequiredLength(USHORT function)
{
    switch (function) {
        case URB_FUNCTION_SELECT_CONFIGURATION:
            // Only the part up to the interface array; SelectConfiguration bounds-checks each
            // interface entry against the real URB length itself.
            return offsetof(_URB_SELECT_CONFIGURATION, Interface);
        case URB_FUNCTION_SELECT_INTERFACE:
            return offsetof(_URB_SELECT_INTERFACE, Interface) + 24;
        case URB_FUNCTION_ABORT_PIPE:
        case URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL:
        case URB_FUNCTION_SYNC_RESET_PIPE:
        case URB_FUNCTION_SYNC_CLEAR_STALL:
            return sizeof(_URB_PIPE_REQUEST);
        case URB_FUNCTION_GET_CURRENT_FRAME_NUMBER:
            return sizeof(_URB_GET_CURRENT_FRAME_NUMBER);
        case URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER:
            return sizeof(_URB_BULK_OR_INTERRUPT_TRANSFER);
        case URB_FUNCTION_ISOCH_TRANSFER:
            // The packet descriptors are checked later by ScheduleIso, once NumberOfPackets is
            // known.
            return kIsoHeader;
        default:
            return sizeof(_URB_CONTROL_TRANSFER);
    }
}

// bmRequestType of the vendor/class URB functions: type and recipient.
std::optional<uint8_t> VendorClassRequestType(USHORT function)
{
    switch (function) {
        case URB_FUNCTION_VENDOR_DEVICE:
            return kTypeVendor | kRecipientDevice;
        case URB_FUNCTION_VENDOR_INTERFACE:
            return kTypeVendor | kRecipientInterface;
        case URB_FUNCTION_VENDOR_ENDPOINT:
            return kTypeVendor | kRecipientEndpoint;
        case URB_FUNCTION_VENDOR_OTHER:
            return kTypeVendor | kRecipientOther;
        case URB_FUNCTION_CLASS_DEVICE:
            return kTypeClass | kRecipientDevice;
        case URB_FUNCTION_CLASS_INTERFACE:
            return kTypeClass | kRecipientInterface;
        case URB_FUNCTION_CLASS_ENDPOINT:
            return kTypeClass | kRecipientEndpoint;
        case URB_FUNCTION_CLASS_OTHER:
            return kTypeClass | kRecipientOther;
        // Any other function yields nullopt, which lets Execute tell vendor/class URBs apart from
        // the rest.
        default:
            return std::nullopt;
    }
}

// Recipient bits of the three GET_DESCRIPTOR URB functions; Execute ORs them with kDirectionIn
// because these requests always read.
std::optional<uint8_t> DescriptorRecipient(USHORT function)
{
    switch (function) {
        case URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE:
            return kRecipientDevice;
        case URB_FUNCTION_GET_DESCRIPTOR_FROM_INTERFACE:
            return kRecipientInterface;
        case URB_FUNCTION_GET_DESCRIPTOR_FROM_ENDPOINT:
            return kRecipientEndpoint;
        default:
            return std::nullopt;
    }
}

// Decides which transfers Finish treats as control and which ControlInFlight counts: vendor/class,
// descriptor, raw control and both select requests.
bool IsControlFunction(USHORT f)
{
    return VendorClassRequestType(f) || DescriptorRecipient(f) || f == URB_FUNCTION_CONTROL_TRANSFER ||
           f == URB_FUNCTION_SELECT_CONFIGURATION || f == URB_FUNCTION_SELECT_INTERFACE;
}
}  // namespace

// Maps a USBD completion status to the NTSTATUS given to completion callbacks. Any success code
// maps to STATUS_SUCCESS and each listed failure to its counterpart. Every other failure, such as
// USBD_STATUS_STALL_PID or USBD_STATUS_ENDPOINT_HALTED, becomes STATUS_UNSUCCESSFUL.
NTSTATUS NtStatusFromUsbd(USBD_STATUS status)
{
    if (USBD_SUCCESS(status)) return STATUS_SUCCESS;
    if (status == USBD_STATUS_CANCELED) return STATUS_CANCELLED;
    if (status == USBD_STATUS_DEVICE_GONE) return STATUS_DEVICE_NOT_CONNECTED;
    if (status == USBD_STATUS_INVALID_PARAMETER || status == USBD_STATUS_INVALID_PIPE_HANDLE ||
        status == USBD_STATUS_INVALID_URB_FUNCTION)
        return STATUS_INVALID_PARAMETER;
    if (status == USBD_STATUS_NOT_SUPPORTED) return STATUS_NOT_SUPPORTED;
    if (status == USBD_STATUS_INSUFFICIENT_RESOURCES) return STATUS_INSUFFICIENT_RESOURCES;
    if (status == USBD_STATUS_BUFFER_TOO_SMALL) return STATUS_BUFFER_TOO_SMALL;
    if (status == USBD_STATUS_TIMEOUT) return STATUS_IO_TIMEOUT;
    return STATUS_UNSUCCESSFUL;
}

UsbStackCore::UsbStackCore(VirtualUsbDevice& device) : device_(device) {}

// Destroying the core still runs each queued callback, with STATUS_CANCELLED.
UsbStackCore::~UsbStackCore() { FailAll(USBD_STATUS_CANCELED); }

void UsbStackCore::SetTimeSource(std::function<uint64_t()> now)
{
    std::lock_guard lock(mutex_);
    timeSource_ = std::move(now);
}

// Between frame ticks the bus time runs on; what is due meanwhile is processed at the next tick.
void UsbStackCore::CatchUpClock()
{
    // Caller must hold mutex_. nowUs_ only moves forward, so a time source reading behind the bus
    // clock does not rewind it.
    if (timeSource_) nowUs_ = std::max(nowUs_, timeSource_());
}

uint64_t UsbStackCore::NowUs() const
{
    std::lock_guard lock(mutex_);
    // Same maximum as CatchUpClock but without storing it, so a const read never advances the
    // clock.
    return timeSource_ ? std::max(nowUs_, timeSource_()) : nowUs_;
}

// Frames are 1 ms long; e.g. 2,500,000 µs reads as frame 2500.
uint32_t UsbStackCore::CurrentFrame() const { return uint32_t(NowUs() / 1000); }

bool UsbStackCore::ControlInFlight() const
{
    std::lock_guard lock(mutex_);
    // Scans the whole queue, including control transfers already answered and waiting out a delay.
    return std::any_of(queue_.begin(), queue_.end(), [](const Transfer& t) { return t.isControl; });
}

size_t UsbStackCore::Pending() const
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

// The handle is the Pipe's own address. An unknown handle gives null, and so does a pipe
// invalidated by a later select request, so stale handles are rejected rather than used.
UsbStackCore::Pipe* UsbStackCore::FindPipe(USBD_PIPE_HANDLE handle) const
{
    for (const auto& p : pipes_)
        if (p.get() == handle) return p->valid ? p.get() : nullptr;
    return nullptr;
}

// Queues the URB under a new ticket and returns the ticket for Cancel. An error found here is
// stored in result and reported when the transfer is next run, not synchronously; done is never
// called inside Submit. The queued callback runs under mutex_ with the new ticket; returning true
// cancels the transfer before it starts.
uint64_t UsbStackCore::Submit(PURB urb, Completion done, const std::function<bool(uint64_t)>& queued)
{
    std::lock_guard lock(mutex_);
    CatchUpClock();
    Transfer t;
    t.ticket = nextTicket_++;
    t.urb = urb;
    t.done = std::move(done);
    t.dueUs = NextFrameUs();
    // A null or short URB is not read past its header; it still completes through the queue, with
    // INVALID_PARAMETER.
    if (!urb || urb->UrbHeader.Length < RequiredLength(urb->UrbHeader.Function)) {
        t.result = USBD_STATUS_INVALID_PARAMETER;
    } else {
        // The URB shows PENDING until Finish writes the final result.
        urb->UrbHeader.Status = USBD_STATUS_PENDING;
        const USHORT f = urb->UrbHeader.Function;
        t.isControl = IsControlFunction(f);
        // A disconnected device fails the transfer, still through the queue at the next frame.
        if (!device_.Connected()) {
            t.result = USBD_STATUS_DEVICE_GONE;
        } else if (f == URB_FUNCTION_ISOCH_TRANSFER) {
            // On success ScheduleIso moves dueUs to the end of the booked frames.
            t.result = ScheduleIso(t);
        } else if (f == URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER) {
            t.pipe = FindPipe(urb->UrbBulkOrInterruptTransfer.PipeHandle);
            if (!t.pipe)
                t.result = USBD_STATUS_INVALID_PIPE_HANDLE;
            else if (t.pipe->halted)
                t.result = USBD_STATUS_ENDPOINT_HALTED;
            else if (t.pipe->address & 0x80) {
                t.waiting = true;
                t.dueUs = kNever;
            }
        }
    }
    // A cancel requested by the callback clears waiting and resets dueUs, so a waiting IN transfer
    // or a far-off isochronous one completes at the next frame instead.
    if (queued && queued(t.ticket)) {
        t.result = USBD_STATUS_CANCELED;
        t.waiting = false;
        t.dueUs = NextFrameUs();
    }
    queue_.push_back(std::move(t));
    return queue_.back().ticket;
}

// Returns false when the ticket is unknown or already completed. The callback runs via Finish
// after mutex_ is released, so a callback that calls back into this class does not run under the
// lock.
bool UsbStackCore::Cancel(uint64_t ticket)
{
    std::vector<Transfer> done;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Transfer& t) { return t.ticket == ticket; });
        if (it == queue_.end()) return false;
        it->result = USBD_STATUS_CANCELED;
        done.push_back(std::move(*it));
        queue_.erase(it);
    }
    Finish(done);
    return true;
}

// Must run without mutex_ held. Writes each final status into its URB, zeroes the data length of
// failed control transfers, passes the mapped NTSTATUS to done and empties the vector.
void UsbStackCore::Finish(std::vector<Transfer>& done)
{
    for (Transfer& t : done) {
        if (t.urb) t.urb->UrbHeader.Status = t.result;
        // A failed control transfer moved no data (the transfer length sits at the same place in
        // every control URB).
        const bool dataStage = t.urb && t.isControl && t.urb->UrbHeader.Function != URB_FUNCTION_SELECT_CONFIGURATION &&
                               t.urb->UrbHeader.Function != URB_FUNCTION_SELECT_INTERFACE;
        // E.g. a stalled vendor IN request with a 64-byte buffer reports length 0; select requests
        // keep their fields because they have no data stage.
        if (dataStage && !USBD_SUCCESS(t.result)) t.urb->UrbControlTransfer.TransferBufferLength = 0;
        if (t.done) t.done(NtStatusFromUsbd(t.result));
    }
    done.clear();
}

// Caller holds mutex_. Moves each queued transfer whose pipe matches into out, with the given
// status; transfers without a pipe, such as control or frame-number requests, are never flushed.
// It does not call Finish.
void UsbStackCore::Flush(const std::function<bool(const Pipe*)>& match, USBD_STATUS status, std::vector<Transfer>& out)
{
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (it->pipe && match(it->pipe)) {
            it->result = status;
            out.push_back(std::move(*it));
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
}

// Completes the whole queue with status; pipe state is left as it is.
void UsbStackCore::FailAll(USBD_STATUS status)
{
    std::vector<Transfer> done;
    {
        std::lock_guard lock(mutex_);
        for (Transfer& t : queue_) {
            t.result = status;
            done.push_back(std::move(t));
        }
        queue_.clear();
    }
    Finish(done);
}

// Runs the bus up to targetUs and completes one transfer per pass, releasing the lock for each
// completion before it picks the next. Work that callbacks submit and that falls due before
// targetUs still runs in this call. On return nowUs_ is at least targetUs.
void UsbStackCore::AdvanceTo(uint64_t targetUs)
{
    for (;;) {
        std::vector<Transfer> done;
        {
            std::lock_guard lock(mutex_);
            const bool gone = !device_.Connected();
            // A waiting IN transfer becomes due at the next frame once its endpoint has a message;
            // everything becomes due when the device is gone.
            for (Transfer& t : queue_) {
                // Disconnection turns each transfer that is neither failed nor answered into
                // DEVICE_GONE at the next frame. The min pulls in kNever waits and far isochronous
                // end frames. A transfer already answered with a delay keeps its answer.
                if (gone && t.result == USBD_STATUS_SUCCESS && !t.answered) {
                    t.result = USBD_STATUS_DEVICE_GONE;
                    t.waiting = false;
                    t.dueUs = std::min(t.dueUs, NextFrameUs());
                }
                if (t.waiting) {
                    auto* ep = dynamic_cast<MessageEndpoint*>(device_.Endpoint(t.pipe->address));
                    if (ep && ep->HasMessage()) {
                        t.waiting = false;
                        t.dueUs = NextFrameUs();
                    }
                }
            }
            // The earliest dueUs wins, and ties go to the lower ticket, so transfers due in the
            // same frame run in submission order.
            auto next = std::min_element(queue_.begin(), queue_.end(), [](const Transfer& a, const Transfer& b) {
                return a.dueUs != b.dueUs ? a.dueUs < b.dueUs : a.ticket < b.ticket;
            });
            // Nothing is due by the target, so the clock stops exactly at targetUs, or stays put
            // if it is already later.
            if (next == queue_.end() || next->dueUs > targetUs) {
                nowUs_ = std::max(nowUs_, targetUs);
                return;
            }
            nowUs_ = std::max(nowUs_, next->dueUs);
            Transfer current = std::move(*next);
            queue_.erase(next);
            // Transfers that the executed one flushes (abort, reset, select) complete before it.
            if (!Execute(current, done)) {
                // The answer is stored and answered is set. On a later pass Execute returns true
                // at once and the transfer completes at its delayed dueUs.
                queue_.push_back(std::move(current));  // a delayed control answer
            } else {
                done.push_back(std::move(current));
            }
        }
        Finish(done);
    }
}

// Runs one due transfer against the device and writes its result. Transfers already failed or
// already answered pass straight through. Returns false only when the device asked for a delay.
// flushed collects transfers cancelled by pipe and select requests; AdvanceTo completes them
// before t.
bool UsbStackCore::Execute(Transfer& t, std::vector<Transfer>& flushed)
{
    if (t.answered || t.result != USBD_STATUS_SUCCESS) return true;
    PURB urb = t.urb;
    const USHORT f = urb->UrbHeader.Function;
    uint32_t delayMs = 0;
    if (auto type = VendorClassRequestType(f)) {
        auto& r = urb->UrbControlVendorClassRequest;
        const bool in = r.TransferFlags & USBD_TRANSFER_DIRECTION_IN;
        // bmRequestType combines the direction flag, the type/recipient of the function and the
        // reserved bits masked by 0x1C. wLength is the buffer length capped at 0xFFFF, so a
        // 70000-byte buffer gives 65535.
        SetupPacket s{uint8_t((in ? kDirectionIn : 0) | *type | (r.RequestTypeReservedBits & 0x1C)), r.Request, r.Value,
                      r.Index, uint16_t(std::min<ULONG>(r.TransferBufferLength, 0xFFFF))};
        t.result = Control(urb, s, r.TransferBuffer, &r.TransferBufferLength, &delayMs);
    } else if (auto recipient = DescriptorRecipient(f)) {
        auto& r = urb->UrbControlDescriptorRequest;
        // wValue puts the descriptor type in the high byte and the index in the low byte, e.g.
        // type 2, index 0 gives 0x0200; wIndex carries LanguageId.
        SetupPacket s{uint8_t(kDirectionIn | *recipient), USB_REQUEST_GET_DESCRIPTOR,
                      uint16_t((r.DescriptorType << 8) | r.Index), r.LanguageId,
                      uint16_t(std::min<ULONG>(r.TransferBufferLength, 0xFFFF))};
        t.result = Control(urb, s, r.TransferBuffer, &r.TransferBufferLength, &delayMs);
    } else {
        switch (f) {
            case URB_FUNCTION_CONTROL_TRANSFER: {
                auto& r = urb->UrbControlTransfer;
                SetupPacket s;
                // The URB's setup bytes are read field by field, little-endian; wLength comes from
                // the buffer length, and bytes 6 and 7 are not read.
                std::memcpy(&s.bmRequestType, &r.SetupPacket[0], 1);
                s.bRequest = r.SetupPacket[1];
                s.wValue = uint16_t(r.SetupPacket[2] | (r.SetupPacket[3] << 8));
                s.wIndex = uint16_t(r.SetupPacket[4] | (r.SetupPacket[5] << 8));
                s.wLength = uint16_t(std::min<ULONG>(r.TransferBufferLength, 0xFFFF));
                t.result = Control(urb, s, r.TransferBuffer, &r.TransferBufferLength, &delayMs);
                break;
            }
            case URB_FUNCTION_SELECT_CONFIGURATION:
                t.result = SelectConfiguration(urb);
                break;
            case URB_FUNCTION_SELECT_INTERFACE:
                t.result = SelectInterface(urb, flushed);
                break;
            case URB_FUNCTION_GET_CURRENT_FRAME_NUMBER:
                // Uses nowUs_ at execution, which can be later than at submission.
                urb->UrbGetCurrentFrameNumber.FrameNumber = uint32_t(nowUs_ / 1000);
                break;
            case URB_FUNCTION_ABORT_PIPE:
            case URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL:
            case URB_FUNCTION_SYNC_RESET_PIPE:
            case URB_FUNCTION_SYNC_CLEAR_STALL: {
                Pipe* pipe = FindPipe(urb->UrbPipeRequest.PipeHandle);
                if (!pipe) {
                    t.result = USBD_STATUS_INVALID_PIPE_HANDLE;
                    break;
                }
                // Each pipe request first cancels the transfers queued on that pipe into flushed,
                // so they complete before the request itself.
                Flush([pipe](const Pipe* p) { return p == pipe; }, USBD_STATUS_CANCELED, flushed);
                pipe->nextFrame = 0;  // nothing is scheduled on the pipe any more
                // Abort only flushes. The reset variants also clear halted and restart the device
                // endpoint. The clear-stall variants also send CLEAR_FEATURE(ENDPOINT_STALL) to
                // the device, and its answer is ignored.
                if (f != URB_FUNCTION_ABORT_PIPE) {
                    pipe->halted = false;
                    if (DeviceEndpoint* ep = device_.Endpoint(pipe->address)) ep->Restart();
                    if (f != URB_FUNCTION_SYNC_RESET_PIPE) {
                        SetupPacket clear{kRecipientEndpoint, USB_REQUEST_CLEAR_FEATURE, USB_FEATURE_ENDPOINT_STALL,
                                          pipe->address, 0};
                        device_.Control(nowUs_, f, clear, {});
                    }
                }
                break;
            }
            case URB_FUNCTION_ISOCH_TRANSFER:
                t.result = RunIso(t);
                break;
            case URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER:
                t.result = RunBulkOrInterrupt(t);
                break;
            default:
                t.result = USBD_STATUS_INVALID_URB_FUNCTION;
                break;
        }
    }
    if (delayMs > 0) {
        // The device answers late: the transfer stays queued (and cancellable) until then.
        t.answered = true;
        // E.g. a 20 ms delay at nowUs_ = 5,000,000 makes the transfer due at 5,020,000.
        t.dueUs = nowUs_ + uint64_t(delayMs) * 1000;
        return false;
    }
    return true;
}

// Sends one setup packet to the device and always writes delayMs. OUT data is copied from buffer.
// IN data is cut to the buffer and *length set to the bytes kept. Any failure sets *length to 0
// and returns the device status.
USBD_STATUS UsbStackCore::Control(PURB urb, const SetupPacket& setup, PVOID buffer, ULONG* length, uint32_t* delayMs)
{
    if (*length && !buffer) return USBD_STATUS_INVALID_PARAMETER;
    Bytes out;
    if (!setup.IsIn() && *length)
        out.assign(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + setup.wLength);
    auto answer = device_.Control(nowUs_, urb->UrbHeader.Function, setup, out);
    *delayMs = answer.delayMs;
    if (!USBD_SUCCESS(answer.status)) {
        *length = 0;
        return answer.status;
    }
    if (setup.IsIn()) {
        // E.g. an 18-byte answer into a 9-byte buffer copies 9 bytes and reports 9.
        const size_t n = std::min<size_t>(answer.data.size(), *length);
        if (n) std::memcpy(buffer, answer.data.data(), n);
        *length = ULONG(n);
    }
    return USBD_STATUS_SUCCESS;
}

// Fills one USBD_INTERFACE_INFORMATION from the device's configuration descriptor: class fields, a
// fresh interface handle and one new Pipe per endpoint. room is the URB space from info onward.
// BUFFER_TOO_SMALL means info->Length is below the size needed for bNumEndpoints pipes.
USBD_STATUS UsbStackCore::FillInterface(PUSBD_INTERFACE_INFORMATION info, size_t room)
{
    // The header must fit in room, and the entry's claimed length must not run past the URB.
    if (room < offsetof(USBD_INTERFACE_INFORMATION, Pipes) || info->Length > room) return USBD_STATUS_INVALID_PARAMETER;
    const Bytes& c = device_.Descriptors().configuration;
    auto* config = reinterpret_cast<PUSB_CONFIGURATION_DESCRIPTOR>(const_cast<uint8_t*>(c.data()));
    if (c.size() < 9) return USBD_STATUS_INAVLID_CONFIGURATION_DESCRIPTOR;
    auto* d =
        USBD_ParseConfigurationDescriptorEx(config, config, info->InterfaceNumber, info->AlternateSetting, -1, -1, -1);
    if (!d) return USBD_STATUS_INTERFACE_NOT_FOUND;
    if (info->Length < GET_USBD_INTERFACE_SIZE(d->bNumEndpoints)) return USBD_STATUS_BUFFER_TOO_SMALL;
    info->Class = d->bInterfaceClass;
    info->SubClass = d->bInterfaceSubClass;
    info->Protocol = d->bInterfaceProtocol;
    // Each call allocates a new handle holding the interface number; handles stay in
    // interfaceHandles_ for the core's lifetime, so pointers already given out stay valid.
    interfaceHandles_.push_back(std::make_unique<uint8_t>(info->InterfaceNumber));
    info->InterfaceHandle = interfaceHandles_.back().get();
    info->NumberOfPipes = d->bNumEndpoints;
    // The old pipes of this interface go away.
    for (auto& p : pipes_)
        if (p->interfaceNumber == info->InterfaceNumber) p->valid = false;
    // The endpoint search starts right after the interface descriptor and moves past each endpoint
    // it finds. USBD_ParseDescriptors skips other descriptor types in between.
    auto* pos = reinterpret_cast<UCHAR*>(d) + d->bLength;
    for (ULONG i = 0; i < d->bNumEndpoints; ++i) {
        auto* e = reinterpret_cast<PUSB_ENDPOINT_DESCRIPTOR>(
            USBD_ParseDescriptors(config, c.size(), pos, USB_ENDPOINT_DESCRIPTOR_TYPE));
        // Fewer usable endpoint descriptors than bNumEndpoints fails the call; pipes created
        // earlier in this loop remain in pipes_.
        if (!e || e->bLength < sizeof(USB_ENDPOINT_DESCRIPTOR)) return USBD_STATUS_INAVLID_CONFIGURATION_DESCRIPTOR;
        auto pipe = std::make_unique<Pipe>();
        pipe->address = e->bEndpointAddress;
        pipe->attributes = e->bmAttributes;
        pipe->interval = e->bInterval;
        pipe->maxPacketSize = e->wMaxPacketSize;
        pipe->interfaceNumber = info->InterfaceNumber;
        USBD_PIPE_INFORMATION& p = info->Pipes[i];
        p.MaximumPacketSize = e->wMaxPacketSize;
        p.EndpointAddress = e->bEndpointAddress;
        p.Interval = e->bInterval;
        p.PipeType = static_cast<USBD_PIPE_TYPE>(e->bmAttributes & USB_ENDPOINT_TYPE_MASK);
        p.PipeHandle = pipe.get();
        pipes_.push_back(std::move(pipe));
        pos = reinterpret_cast<UCHAR*>(e) + e->bLength;
    }
    return USBD_STATUS_SUCCESS;
}

// Sends SET_CONFIGURATION first, and only on success invalidates every pipe and fills the
// interface entries. A null ConfigurationDescriptor sends value 0 and returns a null handle. Bytes
// 5 and 4 of the stored descriptor give bConfigurationValue and bNumInterfaces.
USBD_STATUS UsbStackCore::SelectConfiguration(PURB urb)
{
    auto& r = urb->UrbSelectConfiguration;
    const Bytes& c = device_.Descriptors().configuration;
    SetupPacket set{kRecipientDevice, USB_REQUEST_SET_CONFIGURATION,
                    uint16_t(r.ConfigurationDescriptor && c.size() > 5 ? c[5] : 0), 0, 0};
    auto answer = device_.Control(nowUs_, URB_FUNCTION_SELECT_CONFIGURATION, set, {});
    if (!USBD_SUCCESS(answer.status)) return answer.status;
    for (auto& p : pipes_)
        p->valid = false;
    if (!r.ConfigurationDescriptor) {
        r.ConfigurationHandle = nullptr;
        return USBD_STATUS_SUCCESS;
    }
    // Entries follow one another in the URB, each info->Length bytes long. A zero length is
    // rejected because the walk would not advance.
    auto* pos = reinterpret_cast<UCHAR*>(&r.Interface);
    auto* end = reinterpret_cast<UCHAR*>(urb) + urb->UrbHeader.Length;
    const uint8_t interfaces = c.size() > 4 ? c[4] : 0;
    for (uint8_t i = 0; i < interfaces; ++i) {
        if (pos + offsetof(USBD_INTERFACE_INFORMATION, Pipes) > end) return USBD_STATUS_BUFFER_TOO_SMALL;
        auto* info = reinterpret_cast<PUSBD_INTERFACE_INFORMATION>(pos);
        if (info->Length == 0) return USBD_STATUS_INVALID_PARAMETER;
        USBD_STATUS s = FillInterface(info, size_t(end - pos));
        if (!USBD_SUCCESS(s)) return s;
        // Only non-zero alternates are sent to the device; SET_CONFIGURATION has already reset
        // every alternate to 0.
        if (info->AlternateSetting != 0) device_.SelectInterface(info->InterfaceNumber, info->AlternateSetting);
        pos += info->Length;
    }
    // SelectInterface accepts only this address as the configuration handle.
    r.ConfigurationHandle = &configurationHandle_;
    return USBD_STATUS_SUCCESS;
}

// Rejects handles not issued by SelectConfiguration. Transfers on the interface's pipes are
// cancelled before SET_INTERFACE is sent, so they end even if the device stalls it. On success the
// interface entry is filled anew.
USBD_STATUS UsbStackCore::SelectInterface(PURB urb, std::vector<Transfer>& flushed)
{
    auto& r = urb->UrbSelectInterface;
    if (r.ConfigurationHandle != &configurationHandle_) return USBD_STATUS_INVALID_PARAMETER;
    const uint8_t iface = r.Interface.InterfaceNumber;
    // Transfers still queued on the pipes that go away are failed.
    Flush([iface](const Pipe* p) { return p->interfaceNumber == iface; }, USBD_STATUS_CANCELED, flushed);
    SetupPacket set{kRecipientInterface, USB_REQUEST_SET_INTERFACE, r.Interface.AlternateSetting, iface, 0};
    auto answer = device_.Control(nowUs_, URB_FUNCTION_SELECT_INTERFACE, set, {});
    if (!USBD_SUCCESS(answer.status)) return answer.status;
    // Submit's length check guarantees room is at least 24 bytes.
    const size_t room = urb->UrbHeader.Length - offsetof(_URB_SELECT_INTERFACE, Interface);
    return FillInterface(&r.Interface, room);
}

// Checks an isochronous URB and books its frames on the pipe. At full speed a frame holds 1
// packet. At high speed it holds 8 >> (interval - 1), with interval clamped to 1..4: interval 1
// gives 8, 2 gives 4, 4 gives 1. NumberOfPackets must be a multiple of this; e.g. 24 packets at 8
// per frame span 3 frames.
USBD_STATUS UsbStackCore::ScheduleIso(Transfer& t)
{
    auto& r = t.urb->UrbIsochronousTransfer;
    t.pipe = FindPipe(r.PipeHandle);
    if (!t.pipe || (t.pipe->attributes & 3) != USB_ENDPOINT_TYPE_ISOCHRONOUS) return USBD_STATUS_INVALID_PIPE_HANDLE;
    const bool hs = device_.HighSpeed();
    const uint32_t perFrame = hs ? 8u >> (std::clamp<uint8_t>(t.pipe->interval, 1, 4) - 1) : 1u;
    const ULONG n = r.NumberOfPackets;
    if (n == 0 || n > 1024 || n % perFrame != 0) return USBD_STATUS_INVALID_PARAMETER;
    if (t.urb->UrbHeader.Length < kIsoHeader + size_t(n) * sizeof(USBD_ISO_PACKET_DESCRIPTOR))
        return USBD_STATUS_INVALID_PARAMETER;
    if (r.TransferBufferLength && !r.TransferBuffer) return USBD_STATUS_INVALID_PARAMETER;
    // Packet regions must lie in the buffer, in order.
    for (ULONG i = 0; i < n; ++i) {
        const ULONG off = r.IsoPacket[i].Offset;
        const ULONG next = i + 1 < n ? r.IsoPacket[i + 1].Offset : r.TransferBufferLength;
        if (off > r.TransferBufferLength || next < off) return USBD_STATUS_INVALID_PARAMETER;
        // An OUT packet's Length must fit between its offset and the next; IN lengths are set
        // later by RunIso.
        if (!(t.pipe->address & 0x80) && r.IsoPacket[i].Length > next - off) return USBD_STATUS_INVALID_PARAMETER;
    }
    const uint64_t frames = n / perFrame;
    const uint64_t current = nowUs_ / 1000;
    uint64_t start;
    if (r.TransferFlags & USBD_START_ISO_TRANSFER_ASAP) {
        // ASAP follows the last frame booked on the pipe, or the next frame if that is later. At
        // current 100, nextFrame 98 gives 101 and nextFrame 105 gives 105.
        start = std::max<uint64_t>(t.pipe->nextFrame, current + 1);
    } else {
        // An explicit start frame must lie ahead of the bus, within the scheduling window.
        const int64_t ahead = int32_t(r.StartFrame - uint32_t(current));
        // The int32_t cast makes a past frame negative. At current 100, StartFrame 99 gives -1 and
        // is rejected, 1124 gives 1024 and is accepted, and 1125 is rejected.
        if (ahead <= 0 || ahead > int64_t(kIsoStartFrameRange)) {
            for (ULONG i = 0; i < n; ++i)
                r.IsoPacket[i].Status = USBD_STATUS_ISO_NA_LATE_USBPORT;
            r.ErrorCount = n;
            return USBD_STATUS_BAD_START_FRAME;
        }
        start = current + uint64_t(ahead);
        // Nor may it overlap a transfer still queued on the pipe: completions keep their order.
        for (const Transfer& q : queue_)
            if (q.pipe == t.pipe && q.urb && q.urb->UrbHeader.Function == URB_FUNCTION_ISOCH_TRANSFER &&
                USBD_SUCCESS(q.result) && start < q.dueUs / 1000) {
                for (ULONG i = 0; i < n; ++i)
                    r.IsoPacket[i].Status = USBD_STATUS_ISO_NA_LATE_USBPORT;
                r.ErrorCount = n;
                return USBD_STATUS_BAD_START_FRAME;
            }
    }
    // nextFrame lets the next ASAP transfer follow on. dueUs is the end of the last frame; start
    // 101 with 3 frames gives 104,000 µs.
    r.StartFrame = uint32_t(start);
    t.pipe->nextFrame = start + frames;
    t.dueUs = (start + frames) * 1000;
    return USBD_STATUS_SUCCESS;
}

// Exchanges each packet with the device endpoint at its own time within the frame. An
// endpoint-level URB fault fails every packet, and per-packet faults override the packet status.
// The URB fails with ISOCH_REQUEST_FAILED only when every packet failed; partial errors show in
// ErrorCount alone.
USBD_STATUS UsbStackCore::RunIso(Transfer& t)
{
    auto& r = t.urb->UrbIsochronousTransfer;
    DeviceEndpoint* ep = device_.Endpoint(t.pipe->address);
    const ULONG n = r.NumberOfPackets;
    r.ErrorCount = 0;
    if (!ep) return USBD_STATUS_INVALID_PIPE_HANDLE;
    if (auto fault = ep->TakeUrbFault()) {
        for (ULONG i = 0; i < n; ++i) {
            r.IsoPacket[i].Status = *fault;
            if (t.pipe->address & 0x80) r.IsoPacket[i].Length = 0;
        }
        r.ErrorCount = n;
        return *fault;
    }
    const bool in = t.pipe->address & 0x80;
    // Recovers packets per frame from the span ScheduleIso booked, dueUs/1000 - StartFrame; e.g.
    // 24 packets over 3 frames gives 8.
    const uint32_t perFrame = n / std::max<uint64_t>(1, (t.dueUs / 1000) - r.StartFrame);
    auto* buffer = static_cast<uint8_t*>(r.TransferBuffer);
    ULONG total = 0;
    for (ULONG i = 0; i < n; ++i) {
        USBD_ISO_PACKET_DESCRIPTOR& p = r.IsoPacket[i];
        // E.g. with 8 per frame from StartFrame 101, packet 10 lands in frame 102 plus 2 × 125 µs,
        // at 102,250 µs.
        const uint64_t timeUs = (uint64_t(r.StartFrame) + i / perFrame) * 1000 + (i % perFrame) * (1000 / perFrame);
        const ULONG next = i + 1 < n ? r.IsoPacket[i + 1].Offset : r.TransferBufferLength;
        auto fault = ep->TakePacketFault();
        if (in) {
            uint32_t length = 0;
            const uint32_t capacity = next - p.Offset;
            if (fault && fault->length) {
                // The device sent only this much (zero, short or odd); the bytes are silence.
                length = std::min(*fault->length, capacity);
                std::memset(buffer + p.Offset, 0, length);
                p.Status = fault->status;
            } else {
                p.Status = ep->IsoIn(timeUs, buffer + p.Offset, capacity, length);
                if (fault) p.Status = fault->status;
            }
            p.Length = length;
            total += length;
        } else {
            p.Status = ep->IsoOut(timeUs, buffer + p.Offset, p.Length);
            if (fault) p.Status = fault->status;
        }
        if (!USBD_SUCCESS(p.Status)) ++r.ErrorCount;
    }
    // IN reports the total bytes received; packets stay at their own offsets and are not packed
    // together.
    if (in) r.TransferBufferLength = total;
    return r.ErrorCount == n ? USBD_STATUS_ISOCH_REQUEST_FAILED : USBD_STATUS_SUCCESS;
}

// OUT hands the whole buffer to the endpoint and succeeds. IN takes one queued message, with four
// failure cases. No message gives DEV_NOT_RESPONDING. An injected failure halts the pipe when it
// is a halt code. A message longer than the buffer is babble and halts. A short one halts unless
// USBD_SHORT_TRANSFER_OK is set.
USBD_STATUS UsbStackCore::RunBulkOrInterrupt(Transfer& t)
{
    auto& r = t.urb->UrbBulkOrInterruptTransfer;
    auto* ep = dynamic_cast<MessageEndpoint*>(device_.Endpoint(t.pipe->address));
    if (!ep) return USBD_STATUS_INVALID_PIPE_HANDLE;
    if (r.TransferBufferLength && !r.TransferBuffer) return USBD_STATUS_INVALID_PARAMETER;
    if (!(t.pipe->address & 0x80)) {
        ep->Receive(static_cast<uint8_t*>(r.TransferBuffer), r.TransferBufferLength);
        return USBD_STATUS_SUCCESS;
    }
    auto message = ep->Take();
    if (!message) return USBD_STATUS_DEV_NOT_RESPONDING;
    if (!USBD_SUCCESS(message->failure)) {
        r.TransferBufferLength = 0;
        t.pipe->halted = USBD_HALTED(message->failure);
        return message->failure;
    }
    if (message->data.size() > r.TransferBufferLength) {
        r.TransferBufferLength = 0;
        t.pipe->halted = true;
        return USBD_STATUS_BABBLE_DETECTED;
    }
    std::memcpy(r.TransferBuffer, message->data.data(), message->data.size());
    const bool shortPacket = message->data.size() < r.TransferBufferLength;
    r.TransferBufferLength = ULONG(message->data.size());
    // E.g. 10 bytes into a 64-byte buffer reports length 10, and is an error unless the
    // short-transfer flag is set.
    if (shortPacket && !(r.TransferFlags & USBD_SHORT_TRANSFER_OK)) {
        t.pipe->halted = true;
        return USBD_STATUS_ERROR_SHORT_TRANSFER;
    }
    return USBD_STATUS_SUCCESS;
}

// Each queued fault is returned once, in the order added, before any real status, and *status is
// left untouched then. A null status pointer is accepted.
NTSTATUS UsbStackCore::GetPortStatus(ULONG* status)
{
    std::lock_guard lock(mutex_);
    if (!portFaults_.empty()) {
        const NTSTATUS s = portFaults_.front();
        portFaults_.erase(portFaults_.begin());
        return s;
    }
    if (status) *status = device_.Connected() ? (USBD_PORT_CONNECTED | USBD_PORT_ENABLED) : 0;
    return STATUS_SUCCESS;
}

// Queues count copies of status; a count of 0 adds nothing.
void UsbStackCore::FailPortStatus(NTSTATUS status, int count)
{
    std::lock_guard lock(mutex_);
    portFaults_.insert(portFaults_.end(), size_t(count), status);
}

// Cancels every transfer, with callbacks run outside the lock, and then clears halts and
// isochronous bookings. Pipes stay valid, so handles survive a port reset.
NTSTATUS UsbStackCore::ResetPort()
{
    if (!device_.Connected()) return STATUS_DEVICE_NOT_CONNECTED;
    FailAll(USBD_STATUS_CANCELED);
    std::lock_guard lock(mutex_);
    for (auto& p : pipes_) {
        p->halted = false;
        p->nextFrame = 0;
    }
    return STATUS_SUCCESS;
}

}  // namespace qyx::usb
