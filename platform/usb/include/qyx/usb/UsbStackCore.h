// URB processing of the USB stack model, on the virtual clock. Every URB completes later, in
// AdvanceTo, never inside Submit: control transfers at the next frame (plus the device's delay),
// isochronous transfers at the end of their last frame, interrupt and bulk IN transfers when the
// device has a message. The kernel binding (VirtualUsbPdo) maps IRPs onto it.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <ntstatus.h>
#include <usb.h>

#include "qyx/usb/VirtualUsbDevice.h"

namespace qyx::usb {

// The NTSTATUS an IRP completes with for a URB status, as the port driver maps them.
NTSTATUS NtStatusFromUsbd(USBD_STATUS status);

class UsbStackCore {
public:
    explicit UsbStackCore(VirtualUsbDevice& device);
    ~UsbStackCore();
    UsbStackCore(const UsbStackCore&) = delete;
    UsbStackCore& operator=(const UsbStackCore&) = delete;

    using Completion = std::function<void(NTSTATUS status)>;
    // Queues the URB; `done` runs from AdvanceTo or Cancel, without the stack's lock held.
    // `queued` runs under the stack's lock before the transfer can complete, with its ticket (the
    // IRP binding sets its cancel routine there); returning true cancels the transfer at once
    // (it still completes from AdvanceTo).
    uint64_t Submit(PURB urb, Completion done, const std::function<bool(uint64_t ticket)>& queued = {});
    // Completes a queued transfer as cancelled in the caller's context; false when it is not queued.
    bool Cancel(uint64_t ticket);
    // The clock Submit reads "now" from (microseconds); without one, the time of the last AdvanceTo.
    void SetTimeSource(std::function<uint64_t()> now);
    // Runs everything due up to this time (microseconds of the virtual clock).
    void AdvanceTo(uint64_t nowUs);
    uint64_t NowUs() const;
    uint32_t CurrentFrame() const;  // 1 ms frames

    // True while a control transfer (a synchronous request) is queued or being delayed.
    bool ControlInFlight() const;
    size_t Pending() const;

    // Port operations of the internal I/O controls.
    NTSTATUS GetPortStatus(ULONG* status);
    void FailPortStatus(NTSTATUS status, int count = 1);
    // Fails what is queued (cancelled), clears halts; the configuration is kept.
    NTSTATUS ResetPort();
    // Fails every queued transfer with the status (used on disconnect and re-enumeration).
    void FailAll(USBD_STATUS status);
    VirtualUsbDevice& Device() { return device_; }

private:
    struct Pipe {
        uint8_t address = 0, attributes = 0, interval = 0, interfaceNumber = 0;
        uint16_t maxPacketSize = 0;
        bool valid = true, halted = false;
        uint64_t nextFrame = 0;  // first free (micro)frame index for ASAP isochronous transfers
    };
    struct Transfer {
        uint64_t ticket = 0;
        PURB urb = nullptr;
        Completion done;
        uint64_t dueUs = 0;
        bool waiting = false;   // interrupt/bulk IN waiting for a message
        bool answered = false;  // control transfer already answered, only its delay remains
        bool isControl = false;
        Pipe* pipe = nullptr;
        USBD_STATUS result = USBD_STATUS_SUCCESS;
    };
    static constexpr uint64_t kNever = ~0ull;

    uint64_t NextFrameUs() const { return (nowUs_ / 1000 + 1) * 1000; }
    Pipe* FindPipe(USBD_PIPE_HANDLE handle) const;
    // Runs a due transfer; returns false when it stays queued (a delayed control answer).
    // Transfers it flushes are appended to `flushed`.
    bool Execute(Transfer& t, std::vector<Transfer>& flushed);
    USBD_STATUS Control(PURB urb, const SetupPacket& setup, PVOID buffer, ULONG* length, uint32_t* delayMs);
    USBD_STATUS SelectConfiguration(PURB urb);
    USBD_STATUS SelectInterface(PURB urb, std::vector<Transfer>& flushed);
    USBD_STATUS FillInterface(PUSBD_INTERFACE_INFORMATION info, size_t room);
    USBD_STATUS ScheduleIso(Transfer& t);
    USBD_STATUS RunIso(Transfer& t);
    USBD_STATUS RunBulkOrInterrupt(Transfer& t);
    // Moves the queued transfers of matching pipes to `out` with the status.
    void Flush(const std::function<bool(const Pipe*)>& match, USBD_STATUS status, std::vector<Transfer>& out);
    static void Finish(std::vector<Transfer>& done);

    void CatchUpClock();

    mutable std::mutex mutex_;
    VirtualUsbDevice& device_;
    std::function<uint64_t()> timeSource_;
    uint64_t nowUs_ = 0;
    uint64_t nextTicket_ = 1;
    std::vector<Transfer> queue_;
    std::vector<std::unique_ptr<Pipe>> pipes_;  // every pipe ever opened: stale handles stay recognisable
    std::vector<std::unique_ptr<uint8_t>> interfaceHandles_;
    uint8_t configurationHandle_ = 0;
    std::vector<NTSTATUS> portFaults_;
};

}  // namespace qyx::usb
