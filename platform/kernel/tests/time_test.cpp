// The virtual clock: timers with DPCs, DPC flush, work items, system threads, timer resolution.
#include <atomic>
#include <vector>

#include <kmodel_test.h>
#include <wdm.h>

namespace {

using TimeTest = KernelModelTest;

// Exercises a virtual clock driven through kmodel: each test arms timers, DPCs, work items or
// system threads, moves the clock with AdvanceMs/AdvanceUs, Settle or a clock mode, then checks
// what ran, at which virtual time and at which IRQL. RecordDpc fills a DpcLog with firing times in
// milliseconds and the IRQL seen, and Relative builds the negative, relative due times the timer
// and wait calls take. SleeperThread and StartSleeper run a thread that delays a fixed number of
// rounds and then signals an event, which the AutoAdvance tests use to show that only the test
// thread's waits, advances and joins move the clock.
struct DpcLog {
    std::vector<LONGLONG> times;
    std::vector<KIRQL> irqls;
};

VOID RecordDpc(PKDPC, PVOID context, PVOID, PVOID)
{
    auto* log = static_cast<DpcLog*>(context);
    // Now() is in 100-ns units, so dividing by 10000 gives milliseconds: 50,000,000 becomes 5000.
    log->times.push_back(kmodel::Now() / 10000);
    log->irqls.push_back(KeGetCurrentIrql());
}

LARGE_INTEGER Relative(LONGLONG ms)
{
    LARGE_INTEGER t;
    // A negative time means relative to now, in 100-ns units: 5 ms becomes -50000.
    t.QuadPart = -ms * 10000;
    return t;
}

TEST_F(TimeTest, PeriodicTimerFiresOnTheVirtualClockAtDispatchLevel)
{
    struct Case {
        const char* name;
        LONGLONG dueMs;
        LONG periodMs;
        LONGLONG advanceMs;
        // "short period" is due at 1 ms with a 2 ms period, so advancing to 7 fires at 1, 3, 5 and
        // 7, the deadline at 7 included; "not yet due" stops 1 ms short, so nothing fires.
        std::vector<LONGLONG> expectedMs;
    } cases[] = {
        {"one-shot", 5000, 0, 20000, {5000}},
        {"periodic 5 s", 5000, 5000, 20000, {5000, 10000, 15000, 20000}},
        {"not yet due", 5000, 5000, 4999, {}},
        {"short period", 1, 2, 7, {1, 3, 5, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting per case restarts the clock at zero, so each case's expected times are
        // absolute.
        kmodel::Reset();
        KTIMER timer;
        KDPC dpc;
        DpcLog log;
        KeInitializeTimerEx(&timer, NotificationTimer);
        KeInitializeDpc(&dpc, RecordDpc, &log);
        // The timer was just initialized and so was not set, hence FALSE.
        EXPECT_FALSE(KeSetTimerEx(&timer, Relative(c.dueMs), c.periodMs, &dpc));
        kmodel::AdvanceMs(c.advanceMs);
        EXPECT_EQ(log.times, c.expectedMs);
        for (KIRQL irql : log.irqls)
            EXPECT_EQ(irql, DISPATCH_LEVEL);
        // A notification timer stays signalled after its first expiry, so its state is non-zero
        // exactly when at least one DPC fired.
        EXPECT_EQ(KeReadStateTimer(&timer) != 0, !c.expectedMs.empty());
        // Cancelling and flushing before the iteration ends keeps a late DPC from touching the
        // stack-local timer, DPC or log.
        KeCancelTimer(&timer);
        KeFlushQueuedDpcs();
    }
}

TEST_F(TimeTest, CancelStopsATimerAndReportsWhetherItWasSet)
{
    KTIMER timer;
    KDPC dpc;
    DpcLog log;
    KeInitializeTimer(&timer);
    KeInitializeDpc(&dpc, RecordDpc, &log);
    // Both sets happen at time 0 with a 10 ms due time and period, so advancing 25 ms fires at 10
    // and 20 only.
    KeSetTimerEx(&timer, Relative(10), 10, &dpc);
    EXPECT_TRUE(KeSetTimerEx(&timer, Relative(10), 10, &dpc));  // re-set: it was set
    kmodel::AdvanceMs(25);
    // The periodic timer is still set, so the first cancel returns TRUE and the second FALSE; the
    // later 100 ms then adds no firings.
    EXPECT_TRUE(KeCancelTimer(&timer));
    EXPECT_FALSE(KeCancelTimer(&timer));
    kmodel::AdvanceMs(100);
    EXPECT_EQ(log.times, (std::vector<LONGLONG>{10, 20}));
}

TEST_F(TimeTest, PerformanceCounterFollowsTheClock)
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER before = KeQueryPerformanceCounter(&frequency);
    kmodel::AdvanceUs(5000);
    LARGE_INTEGER after = KeQueryPerformanceCounter(nullptr);
    EXPECT_EQ(frequency.QuadPart, 10000000);
    // A 10 MHz frequency makes a tick 100 ns, so 5000 µs is 50000 ticks.
    EXPECT_EQ(after.QuadPart - before.QuadPart, 50000);
}

VOID SetEventDpc(PKDPC, PVOID context, PVOID, PVOID)
{
    KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
}

TEST_F(TimeTest, FlushWaitsForQueuedDpcs)
{
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    KDPC dpc;
    KeInitializeDpc(&dpc, SetEventDpc, &event);
    EXPECT_TRUE(KeInsertQueueDpc(&dpc, nullptr, nullptr));
    KeFlushQueuedDpcs();
    // The flush returns only after the queued DPC has run, so the event is already signalled.
    EXPECT_EQ(KeReadStateEvent(&event), 1);
}

struct WorkLog {
    std::atomic<int> runs{0};
    // Starts at HIGH_LEVEL so that only a run of the work item can store PASSIVE_LEVEL; the
    // members are atomic because the worker thread writes them.
    std::atomic<KIRQL> irql{HIGH_LEVEL};
    PIO_WORKITEM item = nullptr;
};

VOID RecordWork(PDEVICE_OBJECT, PVOID context)
{
    auto* log = static_cast<WorkLog*>(context);
    log->irql = KeGetCurrentIrql();
    log->runs++;
}

TEST_F(TimeTest, WorkItemsRunAtPassiveLevelOnAWorker)
{
    PDRIVER_OBJECT driver = kmodel::LoadDriver(u"Test", nullptr);
    PDEVICE_OBJECT device;
    ASSERT_EQ(IoCreateDevice(driver, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &device), STATUS_SUCCESS);
    WorkLog log;
    PIO_WORKITEM item = IoAllocateWorkItem(device);
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);  // queued from DISPATCH_LEVEL, as a DPC does
    IoQueueWorkItem(item, RecordWork, DelayedWorkQueue, &log);
    KeLowerIrql(old);
    // Settle lets the worker run the queued item before the checks read the log.
    kmodel::Settle();
    EXPECT_EQ(log.runs.load(), 1);
    EXPECT_EQ(log.irql.load(), PASSIVE_LEVEL);
    IoFreeWorkItem(item);
    IoDeleteDevice(device);
    kmodel::UnloadDriver(driver);
}

struct ThreadContext {
    KEVENT stop;
    std::atomic<int> loops{0};
    bool terminate = false;
};

VOID PollingThread(PVOID context)
{
    auto* c = static_cast<ThreadContext*>(context);
    KeSetPriorityThread(KeGetCurrentThread(), LOW_REALTIME_PRIORITY + 8);
    for (;;) {
        LARGE_INTEGER poll = Relative(50);
        // STATUS_SUCCESS comes only from the stop event; each 50 ms time-out counts one loop.
        if (KeWaitForSingleObject(&c->stop, Executive, KernelMode, FALSE, &poll) == STATUS_SUCCESS) break;
        c->loops++;
    }
    // The test runs both exits: returning from the routine and terminating explicitly.
    if (c->terminate) PsTerminateSystemThread(STATUS_SUCCESS);
}

TEST_F(TimeTest, SystemThreadsPollOnTheClockAndSignalTheirObjectAtExit)
{
    for (bool terminate : {false, true}) {
        SCOPED_TRACE(terminate ? "PsTerminateSystemThread" : "return");
        ThreadContext context;
        context.terminate = terminate;
        KeInitializeEvent(&context.stop, NotificationEvent, FALSE);
        HANDLE handle;
        OBJECT_ATTRIBUTES attributes;
        InitializeObjectAttributes(&attributes, nullptr, OBJ_KERNEL_HANDLE, nullptr, nullptr);
        ASSERT_EQ(
            PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, &attributes, nullptr, nullptr, PollingThread, &context),
            STATUS_SUCCESS);
        PVOID thread;
        ASSERT_EQ(ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, *PsThreadType, KernelMode, &thread, nullptr),
                  STATUS_SUCCESS);
        ZwClose(handle);
        // 200 ms is four 50 ms time-outs, hence four loops.
        kmodel::AdvanceMs(50 * 4);  // settles: the thread is back in its wait after each step
        EXPECT_EQ(context.loops.load(), 4);
        // The test expects the priority set at the top of PollingThread to be recorded as 24.
        EXPECT_EQ(kmodel::SystemThreads().at(0).priority, 24);
        KeSetEvent(&context.stop, IO_NO_INCREMENT, FALSE);
        // The thread object is signalled when the thread exits, whichever way it leaves.
        EXPECT_EQ(KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
        ObDereferenceObject(thread);
        // Joining before the next iteration ensures no thread still uses this iteration's
        // stack-local context.
        kmodel::JoinSystemThreads();
    }
}

TEST_F(TimeTest, PacedClockFollowsWallClockTime)
{
    KTIMER timer;
    KeInitializeTimer(&timer);
    KeSetTimer(&timer, Relative(5), nullptr);
    kmodel::SetClockMode(kmodel::ClockMode::Paced);
    // In Paced mode the clock follows wall time, so this untimed wait returns once 5 ms have
    // really passed.
    EXPECT_EQ(KeWaitForSingleObject(&timer, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
    kmodel::SetClockMode(kmodel::ClockMode::Manual);
    EXPECT_GE(kmodel::Now(), 5 * 10000);
}

TEST_F(TimeTest, TimerResolutionRequestsAreCountedPerCaller)
{
    EXPECT_EQ(ExSetTimerResolution(10000, TRUE), 10000u);
    EXPECT_EQ(kmodel::TimerResolutionRequests(nullptr), 1);
    ExSetTimerResolution(0, FALSE);
    EXPECT_EQ(kmodel::TimerResolutionRequests(), 0);
    // With no outstanding request the resolution reads 156250 in 100-ns units, which is 15.625 ms.
    EXPECT_EQ(kmodel::CurrentTimerResolution(), 156250u);
    kmodel::ScopedFailureCapture capture;
    // A second release without a matching request is reported, and the capture records the report.
    ExSetTimerResolution(0, FALSE);
    EXPECT_TRUE(capture.Saw("without an outstanding request"));
}

TEST_F(TimeTest, FreeingABlockWithASetTimerIsReported)
{
    auto* timer =
        static_cast<PKTIMER>(ExAllocatePoolWithTag(NonPagedPoolNx, sizeof(KTIMER), kmodel::TagFromText("Tmr ")));
    KeInitializeTimer(timer);
    KeSetTimer(timer, Relative(10), nullptr);
    {
        kmodel::ScopedFailureCapture capture;
        KeCancelTimer(timer);
        // The timer is set again inside the capture scope so that the report caused by the free is
        // the one captured.
        KeSetTimer(timer, Relative(10), nullptr);
        ExFreePool(timer);
        EXPECT_TRUE(capture.Saw("a timer that is still set"));
    }
    SkipLeakCheck();
}

}  // namespace

namespace {

// A driver thread that sleeps `period` ms `rounds` times, counting, then signals `done`.
struct SleeperContext {
    LONGLONG period = 10;
    int rounds = 3;
    std::atomic<int> wakes{0};
    std::atomic<LONGLONG> lastWake{0};
    KEVENT done;
};

VOID SleeperThread(PVOID context)
{
    auto* c = static_cast<SleeperContext*>(context);
    for (int i = 0; i < c->rounds; ++i) {
        LARGE_INTEGER pause = Relative(c->period);
        KeDelayExecutionThread(KernelMode, FALSE, &pause);
        c->lastWake = kmodel::Now();
        c->wakes++;
    }
    KeSetEvent(&c->done, IO_NO_INCREMENT, FALSE);
}

// The event is initialized before the thread starts because the thread signals it. The function
// returns a referenced thread object, which the caller must dereference, or nullptr if creation
// failed.
PVOID StartSleeper(SleeperContext* context)
{
    KeInitializeEvent(&context->done, NotificationEvent, FALSE);
    HANDLE handle;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, nullptr, OBJ_KERNEL_HANDLE, nullptr, nullptr);
    PVOID thread = nullptr;
    if (NT_SUCCESS(
            PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, &attributes, nullptr, nullptr, SleeperThread, context))) {
        ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, *PsThreadType, KernelMode, &thread, nullptr);
        ZwClose(handle);
    }
    return thread;
}

}  // namespace

// In AutoAdvance mode only the test moves the clock: a driver thread's timed wait blocks until
// the test's own wait or advance reaches its deadline, and the two never wait for each other.
TEST_F(TimeTest, AutoAdvanceLeavesTheClockToTheTestThread)
{
    kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
    SleeperContext context;
    PVOID thread = StartSleeper(&context);
    ASSERT_NE(thread, nullptr);
    kmodel::Settle();
    // The thread's 10 ms delay alone does not advance the clock, so no wake happens and Now()
    // stays at 0.
    EXPECT_EQ(context.wakes.load(), 0);  // the thread's delay does not move the clock
    EXPECT_EQ(kmodel::Now(), 0);

    kmodel::AdvanceMs(25);  // both the test and the thread wait in AutoAdvance mode
    // Wakes fall at 10 and 20 ms within the 25 ms advance; the last one is 20 × 10000 = 200000
    // units.
    EXPECT_EQ(context.wakes.load(), 2);
    EXPECT_EQ(context.lastWake.load(), 20 * 10000);
    EXPECT_EQ(kmodel::Now(), 25 * 10000);

    // The test's wait moves the clock only as far as it takes to be satisfied, not to its
    // one-second time-out.
    LARGE_INTEGER timeout = Relative(1000);
    EXPECT_EQ(KeWaitForSingleObject(&context.done, Executive, KernelMode, FALSE, &timeout), STATUS_SUCCESS);
    EXPECT_EQ(context.wakes.load(), 3);
    // The third wake is at 30 ms, so the clock stops there rather than at the one-second time-out.
    EXPECT_EQ(kmodel::Now(), 30 * 10000);
    EXPECT_EQ(KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
    ObDereferenceObject(thread);
}

// Waits without a time-out and joins move the clock too, so a test that removes a device whose
// thread is in a delay does not hang; the same run ends at the same virtual time every time.
TEST_F(TimeTest, AutoAdvanceWaitWithoutTimeoutReachesTheThreadsDeadlines)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "wait on the event" : "join");
        kmodel::Reset();
        kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
        SleeperContext context;
        context.period = 100;
        context.rounds = 2;
        PVOID thread = StartSleeper(&context);
        ASSERT_NE(thread, nullptr);
        if (round == 0)
            EXPECT_EQ(KeWaitForSingleObject(&context.done, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
        else
            kmodel::JoinSystemThreads();
        EXPECT_EQ(context.wakes.load(), 2);
        // Two 100 ms delays end at 200 ms, which is 2,000,000 units, in both rounds.
        EXPECT_EQ(kmodel::Now(), 200 * 10000);
        KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, nullptr);
        ObDereferenceObject(thread);
    }
}
