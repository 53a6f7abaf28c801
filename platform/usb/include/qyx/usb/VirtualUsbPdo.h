// Binds a virtual USB device to the kernel model as a USB stack: a physical device object whose
// bus driver takes IRP_MJ_INTERNAL_DEVICE_CONTROL (submit URB, port status, reset, cycle, idle
// notification) and IRP_MN_QUERY_INTERFACE for the USBDI bus interface. A 1 ms periodic timer
// runs the stack's frames: completions happen in its DPC, at DISPATCH_LEVEL, on the virtual clock.
// The hub part holds the idle-notification IRP and calls the idle callback on its own thread
// when the device is quiet.
#pragma once
#include <wdm.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qyx/usb/UsbStackCore.h"
#include "qyx/usb/VirtualUsbDevice.h"

namespace qyx::usb {

class VirtualUsbPdo {
public:
    // Creates the PDO (hardware ids USB\VID_xxxx&PID_xxxx) on the model's USB bus driver.
    explicit VirtualUsbPdo(VirtualUsbDevice& device);
    // Stops the frame timer, fails what is still queued and deletes the PDO; call after the
    // function driver's stack was removed (kmodel::RemoveDevice).
    ~VirtualUsbPdo();
    VirtualUsbPdo(const VirtualUsbPdo&) = delete;
    VirtualUsbPdo& operator=(const VirtualUsbPdo&) = delete;

    PDEVICE_OBJECT Pdo() const { return pdo_; }
    UsbStackCore& Stack() { return stack_; }
    VirtualUsbDevice& Device() { return device_; }

    // Hub: idle notification. The hub calls the idle callback once the device has been quiet
    // (no alternate setting other than 0, no control transfer in flight) for this long; a
    // negative delay leaves it to CallIdleCallback.
    void SetIdleDelayMs(int ms) { idleDelayMs_ = ms; }
    // Idle requests are refused with STATUS_NOT_SUPPORTED.
    void SetIdleNotSupported(bool notSupported) { idleNotSupported_ = notSupported; }
    bool IdleRequestPending() const;
    int IdleCallbacks() const { return idleCallbacks_; }
    // Calls the idle callback now (on the hub's thread) when an idle request is held.
    bool CallIdleCallback();
    // Completes the held idle request (resume, or a failure).
    bool CompleteIdleRequest(NTSTATUS status);

    // The device power state the PDO was last set to (IRP_MN_SET_POWER); D0 at creation. A URB
    // sent while the device is in D1..D3 is a driver bug (the hub does not wake the device for
    // it): it is reported and fails with STATUS_DEVICE_POWERED_OFF.
    DEVICE_POWER_STATE PowerState() const { return powerState_.load(); }
    // Set-power requests the PDO received, oldest first.
    std::vector<DEVICE_POWER_STATE> PowerStates() const;

    // Port cycle fails what is queued and then runs the hook (in the caller's context, after the
    // request completed). Re-enumeration is the harness's to start, when its test allows the
    // stack to go: Reenumerate.
    void OnCyclePort(std::function<void()> hook) { cycleHook_ = std::move(hook); }
    // Re-enumeration through the PnP manager: surprise removal and removal of the function
    // driver's stack, the device back to unconfigured, then AddDevice and start again.
    NTSTATUS Reenumerate(PDRIVER_OBJECT functionDriver);
    int CycleCount() const { return cycles_; }
    int ResetCount() const { return resets_; }

private:
    static NTSTATUS Dispatch(PDEVICE_OBJECT device, PIRP irp);
    static VOID FrameDpc(PKDPC dpc, PVOID context, PVOID, PVOID);
    static VOID CancelUrb(PDEVICE_OBJECT device, PIRP irp);
    static VOID CancelIdle(PDEVICE_OBJECT device, PIRP irp);
    static VOID HubThread(PVOID context);
    NTSTATUS InternalDeviceControl(PIRP irp);
    NTSTATUS Pnp(PIRP irp);
    NTSTATUS Power(PIRP irp);
    NTSTATUS SubmitUrb(PIRP irp, PURB urb);
    NTSTATUS HoldIdleRequest(PIRP irp);
    void OnFrame();
    PIRP TakeIdleIrp();

    VirtualUsbDevice& device_;
    UsbStackCore stack_;
    PVOID busDriver_ = nullptr;
    PDEVICE_OBJECT pdo_ = nullptr;
    KTIMER timer_;
    KDPC dpc_;
    KSPIN_LOCK idleLock_;
    KEVENT hubWake_;
    PVOID hubThread_ = nullptr;
    std::atomic<bool> hubStop_{false};
    PIRP idleIrp_ = nullptr;
    uint64_t quietSinceUs_ = 0;
    bool idleCallbackCalled_ = false;
    int idleDelayMs_ = 0;
    bool idleNotSupported_ = false;
    std::atomic<int> idleCallbacks_{0};
    std::atomic<int> cycles_{0}, resets_{0};
    std::function<void()> cycleHook_;
    std::atomic<DEVICE_POWER_STATE> powerState_{PowerDeviceD0};
    mutable KSPIN_LOCK powerLock_;
    std::vector<DEVICE_POWER_STATE> powerStates_;
};

}  // namespace qyx::usb
