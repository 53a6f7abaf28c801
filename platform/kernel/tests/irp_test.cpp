// IRPs: completion routines, STATUS_MORE_PROCESSING_REQUIRED, exactly-once completion, cancel,
// reuse, and internal device controls built by the I/O manager.
#include <kmodel_test.h>
#include <wdm.h>

namespace {

// A two-device stack: an upper device over a lower one whose dispatch does what the test says.
class IrpTest : public KernelModelTest {
protected:
    // Tests the model's IRP handling on a two-device stack built here: an upper device attached
    // over a lower one, both owned by one loaded driver whose internal device control dispatch is
    // LowerDispatch. LowerDispatch either completes at once with s_lowerStatus or parks the IRP
    // pending with CancelParked as its cancel routine; the statics are reset here because each
    // test steers the dispatch through them. Tests build IRPs with NewInternalIrp, attach Complete
    // with a Completion record, send them with IoCallDriver, and check the calls, outcome and
    // device the routine saw. TearDown detaches before deleting the devices and unloading the
    // driver.
    void SetUp() override
    {
        KernelModelTest::SetUp();
        driver_ = kmodel::LoadDriver(u"IrpTest", nullptr);
        driver_->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = LowerDispatch;
        ASSERT_EQ(IoCreateDevice(driver_, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &lower_), STATUS_SUCCESS);
        ASSERT_EQ(IoCreateDevice(driver_, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &upper_), STATUS_SUCCESS);
        ASSERT_EQ(IoAttachDeviceToDeviceStack(upper_, lower_), lower_);
        s_lowerStatus = STATUS_SUCCESS;
        s_pend = false;
        s_parked = nullptr;
    }

    void TearDown() override
    {
        IoDetachDevice(lower_);
        IoDeleteDevice(upper_);
        IoDeleteDevice(lower_);
        kmodel::UnloadDriver(driver_);
        KernelModelTest::TearDown();
    }

    // A cancel routine is entered holding the cancel spin lock, so it is released first at the
    // IRQL saved in the IRP; clearing s_parked lets the test see that cancel reached this routine,
    // and the IRP is then completed as cancelled.
    static VOID CancelParked(PDEVICE_OBJECT, PIRP irp)
    {
        IoReleaseCancelSpinLock(irp->CancelIrql);
        s_parked = nullptr;
        irp->IoStatus.Status = STATUS_CANCELLED;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
    }

    static NTSTATUS LowerDispatch(PDEVICE_OBJECT, PIRP irp)
    {
        if (s_pend) {
            // Marking pending before returning STATUS_PENDING lets completion later report
            // PendingReturned; the cancel routine is what lets IoCancelIrp reach the parked IRP.
            IoMarkIrpPending(irp);
            IoSetCancelRoutine(irp, CancelParked);
            s_parked = irp;
            return STATUS_PENDING;
        }
        // Otherwise the IRP is completed at once and the same status is returned, which
        // IoCallDriver passes back to the sender.
        irp->IoStatus.Status = s_lowerStatus;
        irp->IoStatus.Information = 0;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
        return s_lowerStatus;
    }

    // Static because the dispatch and cancel routines are plain function pointers with no test
    // object to reach; SetUp resets them for every test.
    static inline NTSTATUS s_lowerStatus;
    static inline bool s_pend;
    static inline PIRP s_parked;
    PDRIVER_OBJECT driver_ = nullptr;
    PDEVICE_OBJECT lower_ = nullptr;
    PDEVICE_OBJECT upper_ = nullptr;
};

// Counts how often Complete ran and which device it was given; result is the status Complete
// returns to the I/O manager.
struct Completion {
    int calls = 0;
    NTSTATUS result = STATUS_SUCCESS;
    PDEVICE_OBJECT device = nullptr;
};

// Completion routine whose context is a Completion record: it counts the call, keeps the device
// argument and returns the record's chosen status, usually STATUS_MORE_PROCESSING_REQUIRED so the
// IRP stays with the test to free.
NTSTATUS Complete(PDEVICE_OBJECT device, PIRP, PVOID context)
{
    auto* c = static_cast<Completion*>(context);
    c->calls++;
    c->device = device;
    return c->result;
}

// Allocates an IRP sized to the target's stack and fills the next stack location, the one
// IoCallDriver hands to the device, as an internal device control; the caller frees it.
PIRP NewInternalIrp(PDEVICE_OBJECT device)
{
    PIRP irp = IoAllocateIrp(device->StackSize, FALSE);
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    stack->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    stack->Parameters.DeviceIoControl.IoControlCode = CTL_CODE(FILE_DEVICE_UNKNOWN, 0, METHOD_NEITHER, FILE_ANY_ACCESS);
    return irp;
}

TEST_F(IrpTest, CompletionRoutineRunsOnTheChosenOutcomes)
{
    // onSuccess and onError are the invoke flags; expectCall says whether the routine should run
    // for lowerStatus. STATUS_BUFFER_OVERFLOW is a warning, not a success, so only the error flag
    // covers it.
    struct Case {
        const char* name;
        NTSTATUS lowerStatus;
        BOOLEAN onSuccess, onError;
        bool expectCall;
    } cases[] = {
        {"success, on success", STATUS_SUCCESS, TRUE, FALSE, true},
        {"warning counts as error", STATUS_BUFFER_OVERFLOW, FALSE, TRUE, true},
        {"error, on success only", STATUS_UNSUCCESSFUL, TRUE, FALSE, false},
        {"error, on error", STATUS_UNSUCCESSFUL, FALSE, TRUE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_lowerStatus = c.lowerStatus;
        PIRP irp = NewInternalIrp(lower_);
        Completion completion;
        // Returning STATUS_MORE_PROCESSING_REQUIRED halts completion, so the IRP goes no further
        // and can be freed below.
        completion.result = STATUS_MORE_PROCESSING_REQUIRED;
        IoSetCompletionRoutine(irp, Complete, &completion, c.onSuccess, c.onError, FALSE);
        if (!c.expectCall) {
            // With no routine to stop it the IRP would reach the top, which is a sender's bug.
            kmodel::ScopedFailureCapture capture;
            IoCallDriver(lower_, irp);
            EXPECT_TRUE(capture.Saw("completed to the top"));
        } else {
            // The lower dispatch's status comes back from IoCallDriver unchanged.
            EXPECT_EQ(IoCallDriver(lower_, irp), c.lowerStatus);
        }
        EXPECT_EQ(completion.calls, c.expectCall ? 1 : 0);
        IoFreeIrp(irp);
    }
}

TEST_F(IrpTest, MoreProcessingRequiredKeepsTheIrpWithItsSender)
{
    PIRP irp = NewInternalIrp(upper_);
    Completion top;  // the sender's
    top.result = STATUS_MORE_PROCESSING_REQUIRED;
    // The sender sets its routine in the first location it hands down, with all three invoke flags
    // on.
    IoSetCompletionRoutine(irp, Complete, &top, TRUE, TRUE, TRUE);
    // The upper device forwards with its own routine that stops completion, then completes again.
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    // Stepping into that location makes the IRP look as the upper device received it; a routine
    // set in a lower location is given the device of the location above, so middle sees upper_
    // while top, set by the sender, sees null.
    IoSetNextIrpStackLocation(irp);
    IoGetCurrentIrpStackLocation(irp)->DeviceObject = upper_;
    IoCopyCurrentIrpStackLocationToNext(irp);
    Completion middle;
    middle.result = STATUS_MORE_PROCESSING_REQUIRED;
    IoSetCompletionRoutine(irp, Complete, &middle, TRUE, TRUE, TRUE);
    // The lower device completes with STATUS_SUCCESS; the middle routine's
    // STATUS_MORE_PROCESSING_REQUIRED stops the climb before the sender's routine.
    EXPECT_EQ(IoCallDriver(lower_, irp), STATUS_SUCCESS);
    EXPECT_EQ(middle.calls, 1);
    EXPECT_EQ(middle.device, upper_);
    EXPECT_EQ(top.calls, 0);                  // stopped at the upper device
    IoCompleteRequest(irp, IO_NO_INCREMENT);  // the upper device finishes it
    EXPECT_EQ(top.calls, 1);
    EXPECT_EQ(top.device, nullptr);  // the sender has no stack location of its own
    IoFreeIrp(irp);
}

TEST_F(IrpTest, SecondCompletionIsReported)
{
    PIRP irp = NewInternalIrp(lower_);
    Completion completion;
    completion.result = STATUS_MORE_PROCESSING_REQUIRED;
    IoSetCompletionRoutine(irp, Complete, &completion, TRUE, TRUE, TRUE);
    s_pend = true;
    EXPECT_EQ(IoCallDriver(lower_, irp), STATUS_PENDING);
    PIRP parked = s_parked;
    // The cancel routine is cleared before the parked IRP is completed by hand, so a later cancel
    // cannot complete it a second time.
    IoSetCancelRoutine(parked, nullptr);
    parked->IoStatus.Status = STATUS_SUCCESS;
    IoCompleteRequest(parked, IO_NO_INCREMENT);
    // PendingReturned carries the lower driver's IoMarkIrpPending up to the sender's level.
    EXPECT_TRUE(irp->PendingReturned);
    {
        kmodel::ScopedFailureCapture capture;
        // The IRP already finished once, halted by the sender's routine, so another
        // IoCompleteRequest is reported as a second completion.
        IoCompleteRequest(irp, IO_NO_INCREMENT);
        EXPECT_TRUE(capture.Saw("completed twice"));
    }
    IoFreeIrp(irp);
}

TEST_F(IrpTest, CancelCallsTheLowerDriversCancelRoutineAndReuseResetsTheIrp)
{
    PIRP irp = NewInternalIrp(lower_);
    Completion completion;
    completion.result = STATUS_MORE_PROCESSING_REQUIRED;
    IoSetCompletionRoutine(irp, Complete, &completion, TRUE, TRUE, TRUE);
    s_pend = true;
    EXPECT_EQ(IoCallDriver(lower_, irp), STATUS_PENDING);
    // IoCancelIrp returns TRUE because a cancel routine was set; by the time it returns,
    // CancelParked has completed the IRP, the sender's routine has run once, and the cancel lock's
    // release has restored PASSIVE_LEVEL.
    EXPECT_TRUE(IoCancelIrp(irp));
    EXPECT_EQ(s_parked, nullptr);
    EXPECT_EQ(completion.calls, 1);
    EXPECT_EQ(irp->IoStatus.Status, STATUS_CANCELLED);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);

    // Reuse readies the IRP for another send: status set to the given value, Cancel cleared, and
    // CurrentLocation one past StackCount, as for a fresh IRP.
    IoReuseIrp(irp, STATUS_NOT_SUPPORTED);
    EXPECT_EQ(irp->IoStatus.Status, STATUS_NOT_SUPPORTED);
    EXPECT_FALSE(irp->Cancel);
    EXPECT_EQ(irp->CurrentLocation, irp->StackCount + 1);
    IoFreeIrp(irp);
}

TEST_F(IrpTest, BuiltInternalControlIsCompletedFreedAndSignalledByTheIoManager)
{
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    IO_STATUS_BLOCK iosb{};
    ULONG portStatus = 0;
    // A built request is finished by the I/O manager: on completion it copies the status into
    // iosb, signals the event and frees the IRP, which is why the test never calls IoFreeIrp.
    PIRP irp = IoBuildDeviceIoControlRequest(CTL_CODE(FILE_DEVICE_USB, 0x113, METHOD_NEITHER, FILE_ANY_ACCESS), upper_,
                                             nullptr, 0, nullptr, 0, TRUE, &event, &iosb);
    ASSERT_NE(irp, nullptr);
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    EXPECT_EQ(next->MajorFunction, IRP_MJ_INTERNAL_DEVICE_CONTROL);
    next->Parameters.Others.Argument1 = &portStatus;
    s_lowerStatus = STATUS_NO_SUCH_DEVICE;
    EXPECT_EQ(IoCallDriver(lower_, irp), STATUS_NO_SUCH_DEVICE);
    EXPECT_EQ(KeReadStateEvent(&event), 1);
    EXPECT_EQ(iosb.Status, STATUS_NO_SUCH_DEVICE);
}

}  // namespace

namespace {

// Frees the IRP inside its own completion routine; returning STATUS_MORE_PROCESSING_REQUIRED then
// stops completion from using the freed IRP.
NTSTATUS FreeInCompletion(PDEVICE_OBJECT, PIRP irp, PVOID context)
{
    IoFreeIrp(irp);
    *static_cast<bool*>(context) = true;
    return STATUS_MORE_PROCESSING_REQUIRED;
}

TEST_F(IrpTest, SenderMayFreeTheIrpInsideItsCompletionRoutine)
{
    PIRP irp = NewInternalIrp(lower_);
    bool freed = false;
    IoSetCompletionRoutine(irp, FreeInCompletion, &freed, TRUE, TRUE, TRUE);
    // No IoFreeIrp follows, since the completion routine has already freed the IRP.
    EXPECT_EQ(IoCallDriver(lower_, irp), STATUS_SUCCESS);
    EXPECT_TRUE(freed);
}

}  // namespace
