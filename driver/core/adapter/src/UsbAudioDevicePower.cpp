// The device object's power: USB selective suspend of the idle device (suspend timer, idle
// request to the hub, D2 from the hub's callback, wake-up for every hooked request) and the
// PortCls power changes, which suspend and resume an open ASIO stream.
#include "DriverAlloc.h"
#include "LockGuards.h"
#include "UsbAudioDevice.h"

namespace {

constexpr ULONG kIdleTag = PoolTag("Temp");
constexpr ULONG kWorkTag = PoolTag("USBd");
constexpr LONGLONG kSuspendFirstDue100ns = -5000LL * 10000;  // 5 s, relative
// After the first expiry the timer fires again every 5000 ms, queuing the DPC each time until
// KeCancelTimer stops it.
constexpr LONG kSuspendPeriodMs = 5000;
// 500 ms per wait; OnIrp makes two such waits, so one request can be held for up to about 1 s.
constexpr LONGLONG kWakeWait100ns = -500LL * 10000;  // per event, relative
// 10000 units of 100 ns are 1 ms, the resolution requested while the device is in D0.
constexpr ULONG kOneMillisecond100ns = 10000;
// RequestIdle sets the count to this value; IdleIrpCompletion and CancelTakenIdleIrp each
// decrement it, and whichever reaches zero frees the IRP.
constexpr LONG kIdleIrpReferences = 2;  // the completion routine's and the canceller's

// What the suspend timer's DPC hands to its work item.
struct IdleWorkRecord {
    // Freed by IdleWorkItem itself once the work has run.
    PIO_WORKITEM Item;
    CUsbAudioDevice* Device;
};

// What the hub's idle callback hands to the completion of its D2 request.
struct IdlePowerRecord {
    CUsbAudioDevice* Device;
    // Points to an event on IdleCallback's stack; it stays valid only because IdleCallback waits
    // for it before returning.
    PKEVENT Done;
};

// Wraps a device state in the POWER_STATE union that PoRequestPowerIrp takes.
POWER_STATE DeviceState(DEVICE_POWER_STATE state)
{
    POWER_STATE power;
    power.DeviceState = state;
    return power;
}

}  // namespace

// ---- Set-up and tear-down -----------------------------------------------------------------------

VOID CUsbAudioDevice::InitializeIdle()
{
    KeInitializeSpinLock(&m_IdleLock);
    KeInitializeDpc(&m_SuspendDpc, IdleTimerDpc, this);
    KeInitializeTimerEx(&m_SuspendTimer, NotificationTimer);
    // All three events start signalled, meaning nothing is pending, so the waits in
    // StopSelectiveSuspend and OnIrp return at once before any idle request or work item exists.
    KeInitializeEvent(&m_IdleDoneEvent, NotificationEvent, TRUE);
    KeInitializeEvent(&m_D0RequestEvent, NotificationEvent, TRUE);
    KeInitializeEvent(&m_WorkItemDoneEvent, NotificationEvent, TRUE);
    // Every other idle method checks this flag first, so none of them touches the timer, lock or
    // events before they are initialised.
    m_bIdleInitialised = TRUE;
}

VOID CUsbAudioDevice::StartSuspendTimer()
{
    // Does nothing before InitializeIdle, when selective suspend is off, or once
    // StopSelectiveSuspend has begun.
    if (!m_bIdleInitialised || !m_SelectiveSuspendEnabled || m_bIdleStopping) {
        return;
    }
    LARGE_INTEGER due;
    due.QuadPart = kSuspendFirstDue100ns;
    // Lets StopSelectiveSuspend skip the DPC flush when the timer was never armed.
    m_bSuspendTimerUsed = TRUE;
    KeSetTimerEx(&m_SuspendTimer, due, kSuspendPeriodMs, &m_SuspendDpc);
}

VOID CUsbAudioDevice::StopSelectiveSuspend()
{
    // Must run at PASSIVE_LEVEL because it waits on events.
    PAGED_CODE();
    if (!m_bIdleInitialised) {
        return;
    }
    // Set first so the DPC, the work item and StartSuspendTimer all see it and start nothing new.
    m_bIdleStopping = TRUE;
    // The timer first, then a DPC that may already run, then the work item it queued: after
    // this nothing new starts, and what started has ended.
    KeCancelTimer(&m_SuspendTimer);
    if (m_bSuspendTimerUsed) {
        KeFlushQueuedDpcs();
    }
    // Returns once m_IdleWorkItems has dropped to zero, or at once if no DPC ever counted a work
    // item.
    KeWaitForSingleObject(&m_WorkItemDoneEvent, Executive, KernelMode, FALSE, nullptr);
    PIRP irp = nullptr;
    {
        // Also leaves only once the last work item has released the lock.
        CSpinLockGuard idle(&m_IdleLock);
        // Taking the IRP under the lock keeps CancelIdle from also taking and cancelling it.
        irp = m_IdleIrp;
        m_IdleIrp = nullptr;
    }
    CancelTakenIdleIrp(irp);
    // Signalled by FreeIdleIrp once the idle IRP is freed, or already set if none was ever sent.
    KeWaitForSingleObject(&m_IdleDoneEvent, Executive, KernelMode, FALSE, nullptr);
    // Waits for any D0 request that IdleIrpCompletion started to reach WakePowerCompletion.
    KeWaitForSingleObject(&m_D0RequestEvent, Executive, KernelMode, FALSE, nullptr);
}

// ---- Suspend timer and work item ----------------------------------------------------------------

VOID CUsbAudioDevice::IdleTimerDpc(PKDPC, PVOID context, PVOID, PVOID)
{
    auto* self = static_cast<CUsbAudioDevice*>(context);
    if (self->m_bIdleStopping) {
        return;
    }
    // If allocation fails, this tick is skipped and the next period tries again.
    auto* record = static_cast<IdleWorkRecord*>(AllocateZeroedPool(NonPagedPoolNx, sizeof(IdleWorkRecord), kWorkTag));
    if (!record) {
        return;
    }
    {
        CSpinLockGuard idle(&self->m_IdleLock);
        // Counted before anything is queued, so StopSelectiveSuspend's wait also covers a work
        // item queued at this point. The first outstanding item clears the event.
        if (self->m_IdleWorkItems++ == 0) {
            KeClearEvent(&self->m_WorkItemDoneEvent);
        }
    }
    if (self->IsIdle()) {
        record->Device = self;
        record->Item = IoAllocateWorkItem(self->m_FunctionalDevice);
        if (record->Item) {
            // RequestIdle must run at PASSIVE_LEVEL and this DPC runs at DISPATCH_LEVEL, so the
            // request is passed to a system work item.
            IoQueueWorkItem(record->Item, IdleWorkItem, DelayedWorkQueue, record);
            return;
        }
    }
    // Not idle or no work item: undo the count taken above.
    FreePool(record);
    self->IdleWorkDone();
}

VOID CUsbAudioDevice::IdleWorkItem(PDEVICE_OBJECT, PVOID context)
{
    auto* record = static_cast<IdleWorkRecord*>(context);
    CUsbAudioDevice* self = record->Device;
    // Checked again because activity or a stop may have begun between the DPC and this work item.
    if (self->IsIdle() && !self->m_bIdleStopping) {
        self->RequestIdle();
    }
    IoFreeWorkItem(record->Item);
    FreePool(record);
    // Counted done only after the record is freed, so the end of StopSelectiveSuspend's wait means
    // no record is left.
    self->IdleWorkDone();
}

VOID CUsbAudioDevice::IdleWorkDone()
{
    // The event is set under the lock, so it is set exactly when no work item is queued.
    CSpinLockGuard idle(&m_IdleLock);
    if (--m_IdleWorkItems == 0) {
        KeSetEvent(&m_WorkItemDoneEvent, IO_NO_INCREMENT, FALSE);
    }
}

// ---- Idle request -------------------------------------------------------------------------------

NTSTATUS CUsbAudioDevice::RequestIdle()
{
    PAGED_CODE();
    // Only a powered device is offered for suspend.
    if (m_DevicePowerState != PowerDeviceD0) {
        return STATUS_POWER_STATE_INVALID;
    }
    {
        CSpinLockGuard idle(&m_IdleLock);
        // Only one idle IRP at a time; IdleIrpCompletion and the abandon path below clear the
        // flag.
        if (m_IdlePending) {
            return STATUS_DEVICE_BUSY;
        }
        // From here until FreeIdleIrp, waiters in OnIrp and StopSelectiveSuspend block until the
        // IRP is gone.
        KeClearEvent(&m_IdleDoneEvent);
        m_IdlePending = 1;
        auto* info = static_cast<PUSB_IDLE_CALLBACK_INFO>(
            AllocateZeroedPool(NonPagedPoolNx, sizeof(USB_IDLE_CALLBACK_INFO), kIdleTag));
        PIRP irp = info ? IoAllocateIrp(static_cast<CCHAR>(m_LowerDevice->StackSize + 1), FALSE) : nullptr;
        // Allocation failure restores the flag and the event, so no waiter stays blocked.
        if (!irp) {
            FreePool(info);
            m_IdlePending = 0;
            KeSetEvent(&m_IdleDoneEvent, IO_NO_INCREMENT, FALSE);
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        // The hub calls IdleCallback with this device when it is ready to suspend it.
        info->IdleCallback = IdleCallback;
        info->IdleContext = this;
        PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
        next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
        next->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_IDLE_NOTIFICATION;
        next->Parameters.DeviceIoControl.Type3InputBuffer = info;
        next->Parameters.DeviceIoControl.InputBufferLength = sizeof(USB_IDLE_CALLBACK_INFO);
        // Runs on success, error and cancel, so IdleIrpCompletion does the cleanup in every case.
        IoSetCompletionRoutine(irp, IdleIrpCompletion, this, TRUE, TRUE, TRUE);
        m_IdleCallbackInfo = info;
        m_IdleIrp = irp;
        m_IdleIrpReferences = kIdleIrpReferences;
    }
    if (!IsIdle() || m_DevicePowerState != PowerDeviceD0 || m_bIdleStopping) {
        // Activity came while the request was built: it does not go out.
        PUSB_IDLE_CALLBACK_INFO info;
        PIRP irp;
        {
            CSpinLockGuard idle(&m_IdleLock);
            info = m_IdleCallbackInfo;
            irp = m_IdleIrp;
            m_IdleCallbackInfo = nullptr;
            m_IdleIrp = nullptr;
            m_IdlePending = 0;
            KeSetEvent(&m_IdleDoneEvent, IO_NO_INCREMENT, FALSE);
        }
        FreePool(info);
        if (irp) {
            IoFreeIrp(irp);
        }
        return STATUS_UNSUCCESSFUL;
    }
    if (m_SelectiveSuspendEnabled) {
        // Ticks stop while the idle request is out; IdleIrpCompletion arms the timer again.
        KeCancelTimer(&m_SuspendTimer);
    }
    PIRP irp;
    {
        CSpinLockGuard idle(&m_IdleLock);
        // Read again under the lock: if CancelIdle took the IRP in the meantime, nothing is sent.
        irp = m_IdleIrp;
    }
    return irp ? IoCallDriver(m_LowerDevice, irp) : STATUS_UNSUCCESSFUL;
}

// Requests D2 on the physical device and returns only once that power IRP has completed, so the
// hub suspends a device already in D2.
VOID CUsbAudioDevice::IdleCallback(PVOID context)
{
    auto* self = static_cast<CUsbAudioDevice*>(context);
    auto* record = static_cast<IdlePowerRecord*>(AllocateZeroedPool(NonPagedPoolNx, sizeof(IdlePowerRecord), kIdleTag));
    // With no record, no power request is made and the device stays in its current state.
    if (!record) {
        return;
    }
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    record->Device = self;
    record->Done = &done;
    NTSTATUS status = PoRequestPowerIrp(self->m_PhysicalDevice, IRP_MN_SET_POWER, DeviceState(PowerDeviceD2),
                                        IdlePowerCompletion, record, nullptr);
    // Only a pending request runs IdlePowerCompletion. In any other case the record is freed here.
    if (status == STATUS_PENDING) {
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    } else {
        FreePool(record);
    }
}

VOID CUsbAudioDevice::IdlePowerCompletion(PDEVICE_OBJECT, UCHAR, POWER_STATE, PVOID context, PIO_STATUS_BLOCK)
{
    auto* record = static_cast<IdlePowerRecord*>(context);
    // Done is read before the record is freed.
    PKEVENT done = record->Done;
    FreePool(record);
    // Set last because it lets IdleCallback return and release the stack frame that holds the
    // event.
    KeSetEvent(done, IO_NO_INCREMENT, FALSE);
}

VOID CUsbAudioDevice::WakePowerCompletion(PDEVICE_OBJECT, UCHAR, POWER_STATE, PVOID context, PIO_STATUS_BLOCK)
{
    // Releases waiters on m_D0RequestEvent in OnIrp and StopSelectiveSuspend.
    KeSetEvent(&static_cast<CUsbAudioDevice*>(context)->m_D0RequestEvent, IO_NO_INCREMENT, FALSE);
}

NTSTATUS CUsbAudioDevice::IdleIrpCompletion(PDEVICE_OBJECT, PIRP irp, PVOID context)
{
    auto* self = static_cast<CUsbAudioDevice*>(context);
    const NTSTATUS status = irp->IoStatus.Status;
    // The hub gave the device back (resume or cancel) while it is powered down: power it up.
    if (!NT_SUCCESS(status) && status != STATUS_NOT_SUPPORTED && self->m_DevicePowerState != PowerDeviceD0) {
        // Cleared before the request, so waiters block until WakePowerCompletion sets it.
        KeClearEvent(&self->m_D0RequestEvent);
        if (PoRequestPowerIrp(self->m_PhysicalDevice, IRP_MN_SET_POWER, DeviceState(PowerDeviceD0), WakePowerCompletion,
                              self, nullptr) != STATUS_PENDING) {
            // A request that is not pending never reaches WakePowerCompletion, so the event is set
            // here instead.
            KeSetEvent(&self->m_D0RequestEvent, IO_NO_INCREMENT, FALSE);
        }
    }
    PUSB_IDLE_CALLBACK_INFO info;
    PIRP held;
    {
        // Detaches the request under the lock, so a later RequestIdle can build a new one.
        CSpinLockGuard idle(&self->m_IdleLock);
        info = self->m_IdleCallbackInfo;
        held = self->m_IdleIrp;
        self->m_IdleCallbackInfo = nullptr;
        self->m_IdleIrp = nullptr;
        self->m_IdlePending = 0;
    }
    FreePool(info);
    // Unless a canceller took the IRP and still holds its reference, it ends here.
    if (held || InterlockedDecrement(&self->m_IdleIrpReferences) == 0) {
        self->FreeIdleIrp(irp);
    }
    self->StartSuspendTimer();
    // The driver allocated this IRP, so completion stops here and the I/O manager never touches it
    // after it is freed.
    return STATUS_MORE_PROCESSING_REQUIRED;
}

VOID CUsbAudioDevice::FreeIdleIrp(PIRP irp)
{
    IoFreeIrp(irp);
    // Set after the free, so waiters wake only once the IRP is gone.
    KeSetEvent(&m_IdleDoneEvent, IO_NO_INCREMENT, FALSE);
}

VOID CUsbAudioDevice::CancelTakenIdleIrp(PIRP irp)
{
    // Null when no IRP was pending or another caller had already taken it.
    if (!irp) {
        return;
    }
    IoCancelIrp(irp);
    if (InterlockedDecrement(&m_IdleIrpReferences) == 0) {
        FreeIdleIrp(irp);
    }
}

VOID CUsbAudioDevice::CancelIdle()
{
    PIRP irp = nullptr;
    {
        CSpinLockGuard idle(&m_IdleLock);
        // An IRP is taken only when the device is not idle. When IsIdle is true, the pending
        // request is left alone.
        if (!IsIdle()) {
            irp = m_IdleIrp;
            m_IdleIrp = nullptr;
        }
    }
    CancelTakenIdleIrp(irp);
}

NTSTATUS CUsbAudioDevice::OnIrp(PIRP)
{
    // Waits below require PASSIVE_LEVEL.
    PAGED_CODE();
    if (!m_bIdleInitialised) {
        return STATUS_SUCCESS;
    }
    // Raised before cancelling the idle request and held across both waits.
    InterlockedIncrement(&m_ActivityCount);
    CancelIdle();
    // The device comes back before the request goes on; a slow return does not hold it for ever.
    LARGE_INTEGER timeout;
    // The relative time-out is set again before each wait, so each one gets its own 500 ms.
    timeout.QuadPart = kWakeWait100ns;
    KeWaitForSingleObject(&m_IdleDoneEvent, Executive, KernelMode, FALSE, &timeout);
    timeout.QuadPart = kWakeWait100ns;
    KeWaitForSingleObject(&m_D0RequestEvent, Executive, KernelMode, FALSE, &timeout);
    InterlockedDecrement(&m_ActivityCount);
    // Always succeeds: the request goes on even if a wait timed out.
    return STATUS_SUCCESS;
}

// ---- PortCls power changes ----------------------------------------------------------------------

VOID CUsbAudioDevice::PowerChangeState(POWER_STATE newState)
{
    PAGED_CODE();
    const DEVICE_POWER_STATE state = newState.DeviceState;
    // A repeated request for the current state changes nothing.
    if (state == m_DevicePowerState) {
        return;
    }
    {
        CMutexGuard guard(m_DeviceLock);
        AsioOpenContext* context = m_AsioActiveContext;
        if (state == PowerDeviceD0) {
            // On power-up the variant is told first, before timer resolution and ASIO resume.
            if (m_VariantPower) {
                m_VariantPower->PowerChangeState(newState);
            }
            ExSetTimerResolution(kOneMillisecond100ns, TRUE);
            m_bTimerResolutionHeld = TRUE;
            m_DevicePowerState = state;
            // Resumes only a stream that an earlier power-down suspended, and only while an ASIO
            // context is open.
            if (m_bAsioSuspended && context) {
                AsioResetPositions(context->BufferSwitchEvent);
                AsioResume(context);
                m_bAsioSuspended = FALSE;
            }
        } else {
            // On the way down the variant is told only when CheckPortStatus returns FALSE.
            if (m_VariantPower && !CheckPortStatus()) {
                m_VariantPower->PowerChangeState(newState);
            }
            if (m_bAsioRunning) {
                AsioSuspend();
                if (context && context->BufferSwitchEvent) {
                    // Cleared so that no buffer switch appears signalled while the stream is
                    // suspended.
                    KeClearEvent(context->BufferSwitchEvent);
                }
                m_bAsioSuspended = TRUE;
            }
            // The 1 ms resolution is released only if this object holds it, so it is never dropped
            // twice.
            if (m_bTimerResolutionHeld) {
                ExSetTimerResolution(0, FALSE);
                m_bTimerResolutionHeld = FALSE;
            }
            m_DevicePowerState = state;
        }
    }
    if (state == PowerDeviceD0) {
        // Called after the guard is released because ReplayDeferredAsioRequest takes m_DeviceLock
        // itself.
        ReplayDeferredAsioRequest();
    }
}

VOID CUsbAudioDevice::ReplayDeferredAsioRequest()
{
    PIRP irp;
    {
        CMutexGuard guard(m_DeviceLock);
        // Only the taking happens under the lock; AsioStop and completion run after it is
        // released.
        irp = TakeDeferredAsioIrp(nullptr);
    }
    if (!irp) {
        return;
    }
    NTSTATUS status = AsioStop(IoGetCurrentIrpStackLocation(irp)->FileObject, irp);
    irp->IoStatus.Information = 0;
    irp->IoStatus.Status = status;
    // Completed through PortCls with no data returned and AsioStop's status.
    PcCompleteIrp(m_FunctionalDevice, irp, status);
}
