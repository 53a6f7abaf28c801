// IRQL, spin locks, events, mutexes and waits.
#include <atomic>
#include <chrono>
#include <thread>

#include <kmodel_test.h>
#include <wdm.h>

namespace {

using SyncTest = KernelModelTest;

// Tests the model's IRQL tracking, spin locks, mutexes, events, interlocked operations and waits,
// including a virtual clock that only moves when the harness advances it or, in AutoAdvance mode,
// when a wait needs it. Relative turns milliseconds into a negative count of 100-nanosecond units,
// the form a relative time-out takes, so 100 ms becomes -1000000. Rule breaks and waits nothing
// can satisfy are checked through the failure capture, so they end with a report instead of
// hanging the test.
LARGE_INTEGER Relative(LONGLONG ms)
{
    LARGE_INTEGER t;
    t.QuadPart = -ms * 10000;
    return t;
}

TEST_F(SyncTest, SpinLockRaisesToDispatchAndRestores)
{
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    KIRQL old;
    KeAcquireSpinLock(&lock, &old);
    EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
    // old receives the IRQL from before the raise, which the release restores.
    EXPECT_EQ(old, PASSIVE_LEVEL);
    KeReleaseSpinLock(&lock, old);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);

    KLOCK_QUEUE_HANDLE handle;
    // The in-stack queued form keeps the previous IRQL in the handle instead of a separate
    // variable.
    KeAcquireInStackQueuedSpinLock(&lock, &handle);
    EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
    KeReleaseInStackQueuedSpinLock(&handle);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

TEST_F(SyncTest, SpinLocksExcludeEachOther)
{
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    long counter = 0;  // deliberately not atomic: only the lock protects it
    // Each iteration also takes a fresh inner lock at DPC level, using the AtDpcLevel queued
    // variants while the outer lock already holds IRQL at DISPATCH_LEVEL.
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            KIRQL old;
            KeAcquireSpinLock(&lock, &old);
            KLOCK_QUEUE_HANDLE h;
            KSPIN_LOCK inner;
            KeInitializeSpinLock(&inner);
            KeAcquireInStackQueuedSpinLockAtDpcLevel(&inner, &h);
            ++counter;
            KeReleaseInStackQueuedSpinLockFromDpcLevel(&h);
            KeReleaseSpinLock(&lock, old);
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    // Any lost update would leave the total below 2 × 20000.
    EXPECT_EQ(counter, 40000);
}

TEST_F(SyncTest, MutexIsRecursiveForItsOwner)
{
    KMUTEX mutex;
    KeInitializeMutex(&mutex, 0);
    // The owner takes the mutex twice; one release leaves it still held.
    ASSERT_EQ(KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
    ASSERT_EQ(KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
    KeReleaseMutex(&mutex, FALSE);

    // Still owned once: another thread's try-lock (zero time-out) fails.
    NTSTATUS other = STATUS_SUCCESS;
    std::thread([&] {
        LARGE_INTEGER zero{};
        other = KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, &zero);
    }).join();
    EXPECT_EQ(other, STATUS_TIMEOUT);

    // The second release balances the second acquire, freeing the mutex; the other thread releases
    // it again if it gets it, so it is not left owned.
    KeReleaseMutex(&mutex, FALSE);
    std::thread([&] {
        LARGE_INTEGER zero{};
        other = KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, &zero);
        if (other == STATUS_SUCCESS) KeReleaseMutex(&mutex, FALSE);
    }).join();
    EXPECT_EQ(other, STATUS_SUCCESS);
}

TEST_F(SyncTest, EventKindsAndWaitAny)
{
    KEVENT notification, synchronization;
    KeInitializeEvent(&notification, NotificationEvent, FALSE);
    KeInitializeEvent(&synchronization, SynchronizationEvent, FALSE);
    LARGE_INTEGER zero{};
    PVOID both[2] = {&notification, &synchronization};

    // With neither event set, a zero time-out returns at once with STATUS_TIMEOUT.
    EXPECT_EQ(KeWaitForMultipleObjects(2, both, WaitAny, Executive, KernelMode, FALSE, &zero, nullptr), STATUS_TIMEOUT);
    KeSetEvent(&synchronization, IO_NO_INCREMENT, FALSE);
    // STATUS_WAIT_1 gives the index of the satisfied object, here the second.
    EXPECT_EQ(KeWaitForMultipleObjects(2, both, WaitAny, Executive, KernelMode, FALSE, &zero, nullptr), STATUS_WAIT_1);
    // A synchronisation event resets when a wait takes it; a notification event stays set.
    EXPECT_EQ(KeReadStateEvent(&synchronization), 0);
    KeSetEvent(&notification, IO_NO_INCREMENT, FALSE);
    EXPECT_EQ(KeWaitForSingleObject(&notification, Executive, KernelMode, FALSE, &zero), STATUS_SUCCESS);
    // The notification event stays set, so a second wait succeeds too, until KeClearEvent resets
    // it.
    EXPECT_EQ(KeWaitForSingleObject(&notification, Executive, KernelMode, FALSE, &zero), STATUS_SUCCESS);
    KeClearEvent(&notification);
    EXPECT_EQ(KeWaitForSingleObject(&notification, Executive, KernelMode, FALSE, &zero), STATUS_TIMEOUT);
}

// State shared with the system thread; result is atomic because the test polls it while the thread
// writes it, and STATUS_PENDING means the wait has not returned yet.
struct TimedWaiter {
    KEVENT event;
    LARGE_INTEGER timeout;
    std::atomic<NTSTATUS> result{STATUS_PENDING};
};

// Thread body: one wait on the event with the absolute time-out, storing the status it returns.
VOID WaitWithTimeout(PVOID context)
{
    auto* w = static_cast<TimedWaiter*>(context);
    w->result = KeWaitForSingleObject(&w->event, Executive, KernelMode, FALSE, &w->timeout);
}

TEST_F(SyncTest, WaitTimesOutOnTheVirtualClockOnly)
{
    TimedWaiter waiter;
    KeInitializeEvent(&waiter.event, NotificationEvent, FALSE);
    // An absolute time-out, so the deadline does not depend on when the waiter starts.
    KeQuerySystemTime(&waiter.timeout);
    // 500 ms in 100-nanosecond units is 5000000, added to the current virtual time.
    waiter.timeout.QuadPart += 500 * 10000;
    HANDLE handle;
    ASSERT_EQ(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, WaitWithTimeout, &waiter),
              STATUS_SUCCESS);
    ZwClose(handle);
    kmodel::Settle();  // the waiter is blocked in its wait
    EXPECT_EQ(waiter.result.load(), STATUS_PENDING);
    // One millisecond short of the deadline the wait is still blocked.
    kmodel::AdvanceMs(499);
    EXPECT_EQ(waiter.result.load(), STATUS_PENDING);
    kmodel::AdvanceMs(1);  // settles: the waiter has returned
    EXPECT_EQ(waiter.result.load(), STATUS_TIMEOUT);
    // The thread must finish before waiter leaves scope, since its context points into this frame.
    kmodel::JoinSystemThreads();
}

TEST_F(SyncTest, AutoAdvanceMovesTheClockToTheDeadline)
{
    kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
    LARGE_INTEGER delay = Relative(100);
    // In AutoAdvance a delay moves the virtual clock to its deadline instead of blocking, so the
    // clock then reads 100 ms, 1000000 units.
    EXPECT_EQ(KeDelayExecutionThread(KernelMode, FALSE, &delay), STATUS_SUCCESS);
    EXPECT_EQ(kmodel::Now(), 100 * 10000);
}

// In manual mode a harness wait that only another thread could satisfy, and nothing does, ends
// with a report naming the wait, its objects and its caller instead of hanging the test.
TEST_F(SyncTest, ManualModeHarnessWaitNothingSatisfiesIsReported)
{
    // A harness wait nothing satisfies gives up after 100 ms of real time and is reported.
    kmodel::SetHarnessWaitLimit(std::chrono::milliseconds(100));
    // Each wait runs on the test thread with no other thread able to end it, so only the harness
    // limit ends it; the event waits return STATUS_TIMEOUT, and the delay case returns it itself.
    struct Case {
        const char* name;
        NTSTATUS (*wait)();
        const char* expected;
    } cases[] = {
        {"event, no time-out",
         [] {
             KEVENT e;
             KeInitializeEvent(&e, NotificationEvent, FALSE);
             return KeWaitForSingleObject(&e, Executive, KernelMode, FALSE, nullptr);
         },
         "KeWaitForSingleObject on notification event 0x"},
        {"two events, a virtual time-out nobody reaches",
         [] {
             KEVENT a, b;
             KeInitializeEvent(&a, SynchronizationEvent, FALSE);
             KeInitializeEvent(&b, NotificationEvent, FALSE);
             PVOID objects[2] = {&a, &b};
             // The 500 ms virtual time-out cannot end the wait, because nothing moves the clock in
             // manual mode.
             LARGE_INTEGER timeout = Relative(500);
             return KeWaitForMultipleObjects(2, objects, WaitAll, Executive, KernelMode, FALSE, &timeout, nullptr);
         },
         "KeWaitForMultipleObjects on all of synchronisation event 0x"},
        {"delay",
         [] {
             LARGE_INTEGER delay = Relative(10);
             KeDelayExecutionThread(KernelMode, FALSE, &delay);
             return STATUS_TIMEOUT;
         },
         "KeDelayExecutionThread on nothing (a delay)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kmodel::ScopedFailureCapture capture;
        EXPECT_EQ(c.wait(), STATUS_TIMEOUT);
        EXPECT_TRUE(capture.Saw(c.expected)) << (capture.Messages().empty() ? "" : capture.Messages()[0]);
        EXPECT_TRUE(capture.Saw("called from ")) << "the report names the caller";
        // The report states the limit, the clock mode and the virtual time, still 0 here.
        EXPECT_TRUE(capture.Saw("within 100 ms in manual clock mode (a deadlock; clock at 0)"));
    }
    EXPECT_EQ(kmodel::Now(), 0) << "nothing moved the clock";
}

// The limit is only for waits nothing satisfies: another thread's signal ends the wait as usual.
TEST_F(SyncTest, ManualModeHarnessWaitSatisfiedByAnotherThreadIsNotReported)
{
    // A long limit, so the 20 ms of real time before the signal stays well inside it.
    kmodel::SetHarnessWaitLimit(std::chrono::seconds(30));
    KEVENT e;
    KeInitializeEvent(&e, NotificationEvent, FALSE);
    std::thread signaller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        KeSetEvent(&e, IO_NO_INCREMENT, FALSE);
    });
    // STATUS_WAIT_0 is STATUS_SUCCESS; the wait ends as soon as the other thread sets the event.
    EXPECT_EQ(KeWaitForSingleObject(&e, Executive, KernelMode, FALSE, nullptr), STATUS_WAIT_0);
    signaller.join();
}

// The 32- and 64-bit sets of interlocked operations, checked by one sequence.
template <typename T>
struct InterlockedSet {
    T (*increment)(T volatile*);
    T (*decrement)(T volatile*);
    T (*exchange)(T volatile*, T);
    T (*compareExchange)(T volatile*, T, T);
};

// Increment and decrement return the new value, exchange and compare-exchange the old one;
// compare-exchange stores only when the current value equals the comparand, so 9 against 8 leaves
// it and 9 against 9 stores 1.
template <typename T>
void ExpectDocumentedValues(const InterlockedSet<T>& ops)
{
    T value = 5;
    EXPECT_EQ(ops.increment(&value), 6);
    EXPECT_EQ(ops.decrement(&value), 5);
    EXPECT_EQ(ops.exchange(&value, 9), 5);
    EXPECT_EQ(ops.compareExchange(&value, 1, 8), 9);  // no match: unchanged
    EXPECT_EQ(ops.compareExchange(&value, 1, 9), 9);
    EXPECT_EQ(value, 1);
}

TEST_F(SyncTest, InterlockedOperationsReturnTheDocumentedValues)
{
    ExpectDocumentedValues<LONG>(
        {InterlockedIncrement, InterlockedDecrement, InterlockedExchange, InterlockedCompareExchange});
    ExpectDocumentedValues<LONG64>(
        {InterlockedIncrement64, InterlockedDecrement64, InterlockedExchange64, InterlockedCompareExchange64});
    int a = 0, b = 0;
    PVOID p = &a;
    // The pointer form returns the old pointer and stores &b because p matched &a.
    EXPECT_EQ(InterlockedCompareExchangePointer(&p, &b, &a), &a);
    EXPECT_EQ(p, &b);
}

// Each case breaks one rule a real kernel enforces; the model must report it.
TEST_F(SyncTest, BrokenRulesAreReported)
{
    // Each breakRule lambda breaks one rule once; expected is a piece of the report the capture
    // must see.
    struct Case {
        const char* name;
        void (*breakRule)();
        const char* expected;
    } cases[] = {
        {"blocking wait at DISPATCH_LEVEL",
         [] {
             KEVENT e;
             // The event starts set, so the wait would not block; the report is about calling a
             // wait at IRQL 2 at all.
             KeInitializeEvent(&e, NotificationEvent, TRUE);
             KIRQL old;
             KeRaiseIrql(DISPATCH_LEVEL, &old);
             KeWaitForSingleObject(&e, Executive, KernelMode, FALSE, nullptr);
             KeLowerIrql(old);
         },
         "KeWaitForSingleObject called at IRQL 2"},
        {"paged allocation at DISPATCH_LEVEL",
         [] {
             KIRQL old;
             KeRaiseIrql(DISPATCH_LEVEL, &old);
             // The allocation may still return a block, so it is freed after IRQL is lowered.
             PVOID p = ExAllocatePoolWithTag(PagedPool, 8, kmodel::TagFromText("Test"));
             KeLowerIrql(old);
             if (p) ExFreePool(p);
         },
         "ExAllocatePoolWithTag(paged) called at IRQL 2"},
        {"mutex released by a thread that does not own it",
         [] {
             KMUTEX m;
             KeInitializeMutex(&m, 0);
             // A freshly initialised mutex is signalled and has no owner, so this release comes
             // from a thread that does not own it.
             KeReleaseMutex(&m, FALSE);
         },
         "does not own it"},
        {"spin lock acquired twice by its owner",
         [] {
             KSPIN_LOCK lock;
             KeInitializeSpinLock(&lock);
             KIRQL old;
             KeAcquireSpinLock(&lock, &old);
             KeAcquireSpinLockAtDpcLevel(&lock);  // reported instead of spinning for ever
             KeReleaseSpinLock(&lock, old);
         },
         "acquired again by its owner"},
        {"AtDpcLevel variant at PASSIVE_LEVEL",
         [] {
             KSPIN_LOCK lock;
             KeInitializeSpinLock(&lock);
             KeAcquireSpinLockAtDpcLevel(&lock);
             KeReleaseSpinLockFromDpcLevel(&lock);
         },
         "KeAcquireSpinLockAtDpcLevel called at IRQL 0"},
        {"wait on an object never initialised",
         [] {
             // Zero-filled rather than set up by KeInitializeEvent; the zero time-out keeps the
             // wait from blocking.
             KEVENT e{};
             LARGE_INTEGER zero{};
             KeWaitForSingleObject(&e, Executive, KernelMode, FALSE, &zero);
         },
         "never initialised"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kmodel::ScopedFailureCapture capture;
        c.breakRule();
        // On failure the first captured message, if any, is printed to show what was reported
        // instead.
        EXPECT_TRUE(capture.Saw(c.expected))
            << (capture.Messages().empty() ? "nothing reported" : capture.Messages().front());
    }
}

}  // namespace
