/*
 * Models a USB device's physical device object on a kernel model. The constructor loads a bus
 * driver whose IRPs all go through Dispatch, creates a PDO whose extension points back to this
 * object, starts a hub thread and arms a 1 ms periodic timer. URBs go to stack_ with a completion
 * callback and a cancellation ticket. Each timer tick advances stack_ to the interrupt-time clock
 * and, once the device has been quiet for idleDelayMs_, wakes the hub thread to call the idle
 * callback of the held idle IRP. The destructor undoes all this in reverse order, with the PDO and
 * bus driver going last.
 */
#include "qyx/usb/VirtualUsbPdo.h"

#include <cstdio>
#include <thread>

#include <kmodel.h>
#include <usbbusif.h>
#include <usbdi.h>
#include <usbioctl.h>

namespace qyx::usb {
namespace {
// Device extension of the PDO; its only content is the back pointer that static dispatch and
// cancel routines use to reach the instance.
struct PdoExtension {
    VirtualUsbPdo* owner;
};

// Valid only for the PDO created in the constructor, whose extension is filled in before any IRP
// can reach it.
VirtualUsbPdo* Owner(PDEVICE_OBJECT device) { return static_cast<PdoExtension*>(device->DeviceExtension)->owner; }

// Does nothing; the constructor fills the dispatch table itself once LoadDriver returns.
NTSTATUS UsbBusDriverEntry(PDRIVER_OBJECT, PUNICODE_STRING) { return STATUS_SUCCESS; }

// Returns the status so dispatch routines can end with return Complete(...); the IRP belongs to
// the I/O manager afterwards and must not be touched.
NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information = 0)
{
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

// The bus interface's routines; BusContext is the VirtualUsbPdo.
VOID InterfaceReference(PVOID) {}
VOID InterfaceDereference(PVOID) {}
VOID GetUsbdiVersion(PVOID, PUSBD_VERSION_INFORMATION info, PULONG capabilities)
{
    // The second field is the supported USB version in BCD, 0x0200 being USB 2.0.
    if (info) *info = {USBDI_VERSION, 0x0200};
    if (capabilities) *capabilities = 0;
}
// These two routines refuse every call with STATUS_NOT_SUPPORTED, and so does QueryBusInformation
// below.
NTSTATUS SubmitIsoOutUrb(PVOID, PURB) { return STATUS_NOT_SUPPORTED; }
NTSTATUS QueryBusInformation(PVOID, ULONG, PVOID, PULONG, PULONG) { return STATUS_NOT_SUPPORTED; }
}  // namespace

// Exposed to the bus interface through static members of a local helper.
struct VirtualUsbPdoBusInterface {
    // The context is the BusContext that Pnp sets to this, so the frame number comes from stack_.
    static NTSTATUS QueryBusTime(PVOID context, PULONG frame)
    {
        if (!context || !frame) return STATUS_INVALID_PARAMETER;
        *frame = static_cast<VirtualUsbPdo*>(context)->Stack().CurrentFrame();
        return STATUS_SUCCESS;
    }
    static BOOLEAN IsDeviceHighSpeed(PVOID context)
    {
        // A null context reports full speed, giving FALSE.
        return context && static_cast<VirtualUsbPdo*>(context)->Device().HighSpeed() ? TRUE : FALSE;
    }
};

VirtualUsbPdo::VirtualUsbPdo(VirtualUsbDevice& device) : device_(device), stack_(device)
{
    // The stack's notion of "now" is the virtual clock, so explicit start frames compare with it.
    stack_.SetTimeSource([] { return uint64_t(KeQueryInterruptTime() / 10); });
    // The bus driver has to exist before the PDO because CreatePdo attaches the PDO to it.
    PDRIVER_OBJECT bus = kmodel::LoadDriver(u"QyxUsbHub", UsbBusDriverEntry);
    bus->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = Dispatch;
    bus->MajorFunction[IRP_MJ_PNP] = Dispatch;
    bus->MajorFunction[IRP_MJ_POWER] = Dispatch;
    busDriver_ = bus;

    char id[64];
    // A vendor ID of 0x1234 with product ID 0x0001 gives "USB\VID_1234&PID_0001", well within 64
    // bytes.
    std::snprintf(id, sizeof id, "USB\\VID_%04X&PID_%04X", device.VendorId(), device.ProductId());
    // Each char is widened to a char16_t, which works because the text is ASCII.
    std::u16string hardwareId(id, id + std::char_traits<char>::length(id));
    kmodel::DeviceDescription description;
    // The most specific ID, the one carrying a revision, comes first.
    description.hardwareIds = {hardwareId + u"&REV_0100", hardwareId};
    description.compatibleIds = {u"USB\\Class_01&SubClass_01", u"USB\\Class_01"};
    description.instanceId = u"5&1a2b3c4d&0&2";
    pdo_ = kmodel::CreatePdo(bus, description, sizeof(PdoExtension));
    // Must be set before the PDO can receive IRPs, since Owner reads it.
    static_cast<PdoExtension*>(pdo_->DeviceExtension)->owner = this;

    KeInitializeSpinLock(&idleLock_);
    KeInitializeSpinLock(&powerLock_);
    // The hub's own thread calls the idle callback: the callback waits for its D2 request.
    KeInitializeEvent(&hubWake_, SynchronizationEvent, FALSE);
    HANDLE thread = nullptr;
    // If the thread can't be created, hubThread_ stays null, the destructor skips waiting for it
    // and nobody serves hubWake_.
    if (NT_SUCCESS(PsCreateSystemThread(&thread, 0, nullptr, nullptr, nullptr, HubThread, this))) {
        // A reference to the thread object lets the destructor wait on it after the handle is
        // closed.
        ObReferenceObjectByHandle(thread, 0, *PsThreadType, KernelMode, &hubThread_, nullptr);
        ZwClose(thread);
    }
    KeInitializeDpc(&dpc_, FrameDpc, this);
    KeInitializeTimerEx(&timer_, NotificationTimer);
    LARGE_INTEGER due;
    // A negative due time is relative, in 100 ns units, so -10000 is 1 ms; the period argument of
    // 1 is in milliseconds.
    due.QuadPart = -10000;  // 1 ms, then every frame
    KeSetTimerEx(&timer_, due, 1, &dpc_);
}

// The timer and any queued DPC are stopped first, so OnFrame cannot run during teardown. Next the
// hub thread is told to stop, then transfers and the idle IRP are failed. The PDO is deleted
// before its driver is unloaded.
VirtualUsbPdo::~VirtualUsbPdo()
{
    KeCancelTimer(&timer_);
    KeFlushQueuedDpcs();
    // The flag is set before the event is signalled, so the thread sees it as soon as it wakes and
    // breaks out.
    hubStop_ = true;
    KeSetEvent(&hubWake_, IO_NO_INCREMENT, FALSE);
    if (hubThread_) {
        KeWaitForSingleObject(hubThread_, Executive, KernelMode, FALSE, nullptr);
        ObDereferenceObject(hubThread_);
        // The kernel model drops the thread's own reference just after signalling it; wait for that,
        // so a leak check right after this destructor sees nothing of the hub.
        auto listed = [this] {
            for (const auto& t : kmodel::SystemThreads())
                if (t.thread == hubThread_) return true;
            return false;
        };
        while (listed())
            std::this_thread::yield();
    }
    stack_.FailAll(USBD_STATUS_CANCELED);
    if (PIRP idle = TakeIdleIrp()) Complete(idle, STATUS_CANCELLED);
    // The bus driver keeps its PDO through removal; it goes with the device.
    IoDeleteDevice(pdo_);
    kmodel::UnloadDriver(static_cast<PDRIVER_OBJECT>(busDriver_));
}

// Static so it fits the driver's MajorFunction table; Owner maps the device object back to the
// instance.
NTSTATUS VirtualUsbPdo::Dispatch(PDEVICE_OBJECT device, PIRP irp)
{
    VirtualUsbPdo* self = Owner(device);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    switch (stack->MajorFunction) {
        case IRP_MJ_INTERNAL_DEVICE_CONTROL:
            return self->InternalDeviceControl(irp);
        case IRP_MJ_PNP:
            return self->Pnp(irp);
        case IRP_MJ_POWER:
            return self->Power(irp);
        default:
            return Complete(irp, STATUS_INVALID_DEVICE_REQUEST);
    }
}

// Records the state of each device power set in arrival order, and keeps the latest in
// powerState_, which gates URBs. Every other power IRP succeeds unchanged.
NTSTATUS VirtualUsbPdo::Power(PIRP irp)
{
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    if (stack->MinorFunction == IRP_MN_SET_POWER && stack->Parameters.Power.Type == DevicePowerState) {
        const DEVICE_POWER_STATE state = stack->Parameters.Power.State.DeviceState;
        KIRQL irql;
        KeAcquireSpinLock(&powerLock_, &irql);
        powerStates_.push_back(state);
        powerState_ = state;
        KeReleaseSpinLock(&powerLock_, irql);
    }
    PoStartNextPowerIrp(irp);
    return Complete(irp, STATUS_SUCCESS);
}

// Returns a copy taken under the lock, so callers can inspect the history while power IRPs keep
// arriving.
std::vector<DEVICE_POWER_STATE> VirtualUsbPdo::PowerStates() const
{
    KIRQL irql;
    KeAcquireSpinLock(&powerLock_, &irql);
    std::vector<DEVICE_POWER_STATE> states = powerStates_;
    KeReleaseSpinLock(&powerLock_, irql);
    return states;
}

NTSTATUS VirtualUsbPdo::Pnp(PIRP irp)
{
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    switch (stack->MinorFunction) {
        case IRP_MN_QUERY_INTERFACE: {
            auto& q = stack->Parameters.QueryInterface;
            // Queries for other interfaces are completed with whatever status and information the
            // IRP already carries.
            if (!q.InterfaceType || !IsEqualGUID(*q.InterfaceType, USB_BUS_INTERFACE_USBDI_GUID))
                return Complete(irp, irp->IoStatus.Status, irp->IoStatus.Information);
            // The caller's buffer must be large enough for version 1.
            if (q.Version < USB_BUSIF_USBDI_VERSION_1 || q.Size < sizeof(USB_BUS_INTERFACE_USBDI_V1) || !q.Interface)
                return Complete(irp, STATUS_INVALID_PARAMETER);
            auto* bus = reinterpret_cast<PUSB_BUS_INTERFACE_USBDI_V1>(q.Interface);
            bus->Size = sizeof(USB_BUS_INTERFACE_USBDI_V1);
            bus->Version = USB_BUSIF_USBDI_VERSION_1;
            // The static routines below cast this context back to the instance.
            bus->BusContext = this;
            bus->InterfaceReference = InterfaceReference;
            bus->InterfaceDereference = InterfaceDereference;
            bus->GetUSBDIVersion = GetUsbdiVersion;
            bus->QueryBusTime = VirtualUsbPdoBusInterface::QueryBusTime;
            bus->SubmitIsoOutUrb = SubmitIsoOutUrb;
            bus->QueryBusInformation = QueryBusInformation;
            bus->IsDeviceHighSpeed = VirtualUsbPdoBusInterface::IsDeviceHighSpeed;
            return Complete(irp, STATUS_SUCCESS);
        }
        case IRP_MN_START_DEVICE:
        case IRP_MN_QUERY_REMOVE_DEVICE:
        case IRP_MN_CANCEL_REMOVE_DEVICE:
        case IRP_MN_STOP_DEVICE:
        case IRP_MN_QUERY_STOP_DEVICE:
        case IRP_MN_CANCEL_STOP_DEVICE:
        case IRP_MN_SURPRISE_REMOVAL:
            return Complete(irp, STATUS_SUCCESS);
        case IRP_MN_REMOVE_DEVICE:
            // Removal only fails outstanding transfers; the PDO itself lives on until the
            // destructor deletes it.
            stack_.FailAll(USBD_STATUS_DEVICE_GONE);
            return Complete(irp, STATUS_SUCCESS);
        case IRP_MN_QUERY_CAPABILITIES: {
            if (PDEVICE_CAPABILITIES caps = stack->Parameters.DeviceCapabilities.Capabilities) {
                caps->SurpriseRemovalOK = TRUE;
                caps->Removable = TRUE;
            }
            return Complete(irp, STATUS_SUCCESS);
        }
        default:
            return Complete(irp, irp->IoStatus.Status, irp->IoStatus.Information);
    }
}

NTSTATUS VirtualUsbPdo::InternalDeviceControl(PIRP irp)
{
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    switch (stack->Parameters.DeviceIoControl.IoControlCode) {
        case IOCTL_INTERNAL_USB_SUBMIT_URB: {
            auto* urb = static_cast<PURB>(stack->Parameters.Others.Argument1);
            if (!urb) return Complete(irp, STATUS_INVALID_PARAMETER);
            // Outside D0 the URB is reported through kmodel::Fail and refused. PowerDeviceD0 is 1
            // in the enum, so int(state) - 1 prints the D number, for example 3 gives D2.
            if (const DEVICE_POWER_STATE state = powerState_; state != PowerDeviceD0) {
                kmodel::Fail("URB function 0x%04X sent to a suspended USB device (D%d)", urb->UrbHeader.Function,
                             int(state) - 1);
                return Complete(irp, STATUS_DEVICE_POWERED_OFF);
            }
            return SubmitUrb(irp, urb);
        }
        case IOCTL_INTERNAL_USB_GET_PORT_STATUS: {
            // The port status is written into the ULONG passed in Argument1.
            auto* status = static_cast<ULONG*>(stack->Parameters.Others.Argument1);
            if (!status) return Complete(irp, STATUS_INVALID_PARAMETER);
            return Complete(irp, stack_.GetPortStatus(status));
        }
        case IOCTL_INTERNAL_USB_RESET_PORT:
            ++resets_;
            return Complete(irp, stack_.ResetPort());
        case IOCTL_INTERNAL_USB_CYCLE_PORT: {
            // In-flight transfers fail as gone, and the IRP is completed before the hook runs, so
            // the hook can re-enumerate without this IRP outstanding.
            ++cycles_;
            stack_.FailAll(USBD_STATUS_DEVICE_GONE);
            Complete(irp, STATUS_SUCCESS);
            if (cycleHook_) cycleHook_();
            return STATUS_SUCCESS;
        }
        case IOCTL_INTERNAL_USB_SUBMIT_IDLE_NOTIFICATION:
            return HoldIdleRequest(irp);
        default:
            return Complete(irp, STATUS_INVALID_DEVICE_REQUEST);
    }
}

// Plays an unplug and replug. The PDO is surprise removed and then removed, leftover transfers
// fail, configuration 0 is selected and the device reconnects. The same PDO is then plugged in
// again with the given function driver.
NTSTATUS VirtualUsbPdo::Reenumerate(PDRIVER_OBJECT functionDriver)
{
    kmodel::SurpriseRemove(pdo_);
    kmodel::RemoveDevice(pdo_);
    stack_.FailAll(USBD_STATUS_DEVICE_GONE);
    device_.SelectConfiguration(0);
    device_.Reconnect();
    return kmodel::PlugDevice(pdo_, functionDriver);
}

// ---- URBs

NTSTATUS VirtualUsbPdo::SubmitUrb(PIRP irp, PURB urb)
{
    // Marked pending before the stack gets the IRP, so a completion arriving at any time agrees
    // with the STATUS_PENDING returned.
    IoMarkIrpPending(irp);
    stack_.Submit(
        urb,
        [irp](NTSTATUS status) {
            // Taking the cancel routine back first keeps CancelUrb from running on an IRP that is
            // being completed.
            IoSetCancelRoutine(irp, nullptr);
            Complete(irp, status);
        },
        [irp](uint64_t ticket) {
            // The ticket is in place before the IRP becomes cancellable.
            irp->Tail.Overlay.DriverContext[0] = reinterpret_cast<PVOID>(ticket);
            IoSetCancelRoutine(irp, CancelUrb);
            // Returns true only if the IRP was cancelled before the routine was set and this code
            // took the routine back, so CancelUrb will not run for it.
            return irp->Cancel && IoSetCancelRoutine(irp, nullptr) != nullptr;
        });
    return STATUS_PENDING;
}

VOID VirtualUsbPdo::CancelUrb(PDEVICE_OBJECT device, PIRP irp)
{
    // The cancel spin lock is released first; the ticket stored in DriverContext[0] identifies the
    // transfer to stack_.
    IoReleaseCancelSpinLock(irp->CancelIrql);
    // When the transfer is already completing, its completion finishes the IRP.
    Owner(device)->stack_.Cancel(reinterpret_cast<uint64_t>(irp->Tail.Overlay.DriverContext[0]));
}

// ---- frames and the hub

VOID VirtualUsbPdo::FrameDpc(PKDPC, PVOID context, PVOID, PVOID) { static_cast<VirtualUsbPdo*>(context)->OnFrame(); }

void VirtualUsbPdo::OnFrame()
{
    // Interrupt time is in 100 ns units, so dividing by 10 gives microseconds, the same clock the
    // constructor gives stack_.
    const uint64_t nowUs = KeQueryInterruptTime() / 10;
    stack_.AdvanceTo(nowUs);
    // The hub suspends a quiet device that has an idle request out.
    const bool quiet = !device_.Streaming() && !stack_.ControlInFlight();
    if (!quiet) quietSinceUs_ = nowUs;
    // quietSinceUs_ follows the last busy frame. For example, with idleDelayMs_ 5 and quiet since
    // 1000 us, the callback fires at 6000 us. A negative delay disables idling. The callback fires
    // every frame after that, but CallIdleCallback lets it through only once per held IRP.
    if (idleDelayMs_ >= 0 && quiet && nowUs - quietSinceUs_ >= uint64_t(idleDelayMs_) * 1000) CallIdleCallback();
}

NTSTATUS VirtualUsbPdo::HoldIdleRequest(PIRP irp)
{
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    auto* info = static_cast<PUSB_IDLE_CALLBACK_INFO>(stack->Parameters.DeviceIoControl.Type3InputBuffer);
    if (!info || stack->Parameters.DeviceIoControl.InputBufferLength < sizeof(USB_IDLE_CALLBACK_INFO) ||
        !info->IdleCallback)
        return Complete(irp, STATUS_INVALID_PARAMETER);
    // Requests are validated before this check, so a malformed one gets STATUS_INVALID_PARAMETER
    // even when idle is unsupported.
    if (idleNotSupported_) return Complete(irp, STATUS_NOT_SUPPORTED);
    KIRQL irql;
    KeAcquireSpinLock(&idleLock_, &irql);
    // Only one idle IRP is held at a time; a second one gets STATUS_DEVICE_BUSY.
    if (idleIrp_) {
        KeReleaseSpinLock(&idleLock_, irql);
        return Complete(irp, STATUS_DEVICE_BUSY);
    }
    idleIrp_ = irp;
    // Resetting the flag lets the new IRP get its own callback.
    idleCallbackCalled_ = false;
    IoMarkIrpPending(irp);
    KIRQL cancelIrql;
    IoAcquireCancelSpinLock(&cancelIrql);
    IoSetCancelRoutine(irp, CancelIdle);
    IoReleaseCancelSpinLock(cancelIrql);
    KeReleaseSpinLock(&idleLock_, irql);
    // If the IRP was cancelled before its routine was set and this code took the routine back, it
    // is completed here, provided TakeIdleIrp still finds it.
    if (irp->Cancel && IoSetCancelRoutine(irp, nullptr)) {
        if (PIRP taken = TakeIdleIrp()) Complete(taken, STATUS_CANCELLED);
    }
    return STATUS_PENDING;
}

// Clears idleIrp_ under the lock, so at most one caller receives a given IRP.
PIRP VirtualUsbPdo::TakeIdleIrp()
{
    KIRQL irql;
    KeAcquireSpinLock(&idleLock_, &irql);
    PIRP irp = idleIrp_;
    idleIrp_ = nullptr;
    KeReleaseSpinLock(&idleLock_, irql);
    return irp;
}

VOID VirtualUsbPdo::CancelIdle(PDEVICE_OBJECT device, PIRP irp)
{
    IoReleaseCancelSpinLock(irp->CancelIrql);
    VirtualUsbPdo* self = Owner(device);
    KIRQL irql;
    KeAcquireSpinLock(&self->idleLock_, &irql);
    // Completes the IRP only if it is still the held one, so it is never completed twice.
    const bool held = self->idleIrp_ == irp;
    if (held) self->idleIrp_ = nullptr;
    KeReleaseSpinLock(&self->idleLock_, irql);
    if (held) Complete(irp, STATUS_CANCELLED);
}

bool VirtualUsbPdo::IdleRequestPending() const
{
    KIRQL irql;
    // The const method still needs to take the lock, hence the cast.
    auto* lock = const_cast<PKSPIN_LOCK>(&idleLock_);
    KeAcquireSpinLock(lock, &irql);
    const bool pending = idleIrp_ != nullptr;
    KeReleaseSpinLock(lock, irql);
    return pending;
}

// Returns true only on the first call for the held IRP. The callback itself runs on the hub thread
// rather than in the frame DPC.
bool VirtualUsbPdo::CallIdleCallback()
{
    KIRQL irql;
    KeAcquireSpinLock(&idleLock_, &irql);
    const bool call = idleIrp_ && !idleCallbackCalled_;
    if (call) idleCallbackCalled_ = true;
    KeReleaseSpinLock(&idleLock_, irql);
    if (call) KeSetEvent(&hubWake_, IO_NO_INCREMENT, FALSE);
    return call;
}

VOID VirtualUsbPdo::HubThread(PVOID context)
{
    auto* self = static_cast<VirtualUsbPdo*>(context);
    for (;;) {
        // hubWake_ is a synchronization event, so each wake consumes one signal.
        KeWaitForSingleObject(&self->hubWake_, Executive, KernelMode, FALSE, nullptr);
        if (self->hubStop_) break;
        USB_IDLE_CALLBACK callback = nullptr;
        PVOID callbackContext = nullptr;
        KIRQL irql;
        KeAcquireSpinLock(&self->idleLock_, &irql);
        // The callback and context are read under the lock and called after it is released, since
        // the callback blocks.
        if (self->idleIrp_ && self->idleCallbackCalled_) {
            auto* info = static_cast<PUSB_IDLE_CALLBACK_INFO>(
                IoGetCurrentIrpStackLocation(self->idleIrp_)->Parameters.DeviceIoControl.Type3InputBuffer);
            callback = info->IdleCallback;
            callbackContext = info->IdleContext;
        }
        KeReleaseSpinLock(&self->idleLock_, irql);
        if (callback) {
            ++self->idleCallbacks_;
            callback(callbackContext);
        }
    }
    PsTerminateSystemThread(STATUS_SUCCESS);
}

// Returns false when no IRP is held, or when a cancel routine has already been started, in which
// case it won't complete the IRP.
bool VirtualUsbPdo::CompleteIdleRequest(NTSTATUS status)
{
    PIRP irp = TakeIdleIrp();
    if (!irp) return false;
    if (!IoSetCancelRoutine(irp, nullptr)) return false;  // the canceller completes it
    Complete(irp, status);
    return true;
}

}  // namespace qyx::usb
