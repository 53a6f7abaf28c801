// The virtual clock with its timers, the DPC thread, the worker threads for work items, and
// timer-resolution accounting.
//
// DPCs run one at a time on a dedicated DPC thread at DISPATCH_LEVEL, concurrently with
// passive-level code, as on a second processor. Advancing the clock fires due timers in due-time
// order and waits for each timer's DPC before firing the next, so a test that advances by hand
// sees the same order every run. Work items run at PASSIVE_LEVEL on worker threads; a second
// worker starts only when every worker is blocked.
#include <chrono>
#include <deque>
#include <set>
#include <thread>

#include "internal.h"

// Per-item state behind a PIO_WORKITEM. It holds the device fixed at allocation, the routine and
// context of the latest queueing, and whether the item sits in the work queue. IoQueueWorkItem and
// IoFreeWorkItem check queued to refuse a second queueing or a free while queued.
struct _IO_WORKITEM {
    PDEVICE_OBJECT device = nullptr;
    PIO_WORKITEM_ROUTINE routine = nullptr;
    PVOID context = nullptr;
    bool queued = false;
};

namespace kmodel::detail {
namespace {

// 2026-01-01 00:00 UTC in 100 ns units since 1601.
constexpr LONGLONG kSystemTimeBase = 134116128000000000LL;
// Returned by KeQueryTimeIncrement, used as the divisor in KeQueryTickCount, and reported as the
// resolution while no device holds a timer-resolution request.
constexpr ULONG kDefaultResolution = 156250;
// Upper bound on worker threads. EnsureWorkerLocked starts none beyond it, and WorkIdleLocked
// treats queued work with this many blocked workers as at rest, since nothing could run it.
constexpr size_t kMaxWorkers = 4;

// One worker thread. busy is true from taking an item until its routine has returned and the
// device reference is dropped; it is read and written under the clock lock.
struct Worker {
    std::thread thread;
    // The wait state that BlockedLocked, NextWaitDeadline and the deadlock reports read for this
    // worker.
    TrackedThread state{"worker"};
    bool busy = false;
};

// All clock, DPC and work-item state in one process-wide object, reached through C().
struct Clock {
    // Interrupt time in 100 ns units since the last reset. Every store in this file is guarded by
    // a greater-than test, so it only moves forward until ResetClock.
    std::atomic<LONGLONG> now{0};
    std::atomic<ClockMode> mode{ClockMode::Manual};
    // Held through a whole AdvanceTo or AutoAdvanceStep, so the pacer, Advance and harness waits
    // never interleave their timer firings.
    std::mutex advanceLock;  // one advancer at a time

    std::mutex lock;  // timers, DPC queue, work queue (taken before the dispatcher lock)
    std::condition_variable changed;
    // Timers currently set. The set is ordered by address, so iteration and tie-breaking between
    // timers follow pointer order.
    std::set<PKTIMER> timers;
    std::deque<PKDPC> dpcs;
    // True while a DPC routine runs with the lock released, so an empty queue alone does not mean
    // the DPC thread is idle.
    bool dpcRunning = false;
    std::thread dpcThread;
    std::deque<PIO_WORKITEM> work;
    std::vector<std::unique_ptr<Worker>> workers;
    std::set<PIO_WORKITEM> workItems;  // allocated, not freed
    bool stop = false;

    std::thread pacer;
    bool pacerStop = false;

    // Outstanding ExSetTimerResolution requests, counted per caller as mapped by CallerOf.
    std::map<PDEVICE_OBJECT, int> resolutionRequests;
};

// A function-local static, built on first use by whichever thread calls first.
Clock& C()
{
    static Clock clock;
    return clock;
}

// Set on the DPC thread only: read without a lock by any thread asking about itself.
thread_local bool t_onDpcThread = false;

// The DPC thread takes one DPC at a time under the clock lock and copies what the routine needs.
// It then runs the routine with the lock released, so the routine can queue DPCs, set timers or
// queue work. Clearing DpcData before the call lets the routine requeue its own DPC.
void DpcThreadMain()
{
    Clock& c = C();
    t_onDpcThread = true;
    SetCurrentIrql(DISPATCH_LEVEL);
    std::unique_lock<std::mutex> lock(c.lock);
    for (;;) {
        c.changed.wait(lock, [&] { return c.stop || !c.dpcs.empty(); });
        if (c.stop) return;
        PKDPC dpc = c.dpcs.front();
        c.dpcs.pop_front();
        dpc->DpcData = nullptr;
        const PKDEFERRED_ROUTINE routine = dpc->DeferredRoutine;
        PVOID context = dpc->DeferredContext;
        PVOID argument1 = dpc->SystemArgument1;
        PVOID argument2 = dpc->SystemArgument2;
        // dpcRunning covers the window without the lock, so WaitForRest and KeFlushQueuedDpcs keep
        // waiting until the routine has returned.
        c.dpcRunning = true;
        lock.unlock();
        routine(dpc, context, argument1, argument2);
        // A routine that left IRQL changed is reported and IRQL is restored, so the next DPC still
        // starts at DISPATCH_LEVEL.
        if (KeGetCurrentIrql() != DISPATCH_LEVEL) {
            Fail("DPC routine %p returned at IRQL %u", reinterpret_cast<void*>(routine), KeGetCurrentIrql());
            SetCurrentIrql(DISPATCH_LEVEL);
        }
        lock.lock();
        // Wakes WaitForRest callers and the loop's own wait, since the DPC thread may now be idle.
        c.dpcRunning = false;
        c.changed.notify_all();
    }
}

// Starts the DPC thread on first need. Clearing stop first keeps a stop flag left set from making
// the new thread return at once.
void EnsureDpcThreadLocked(Clock& c)
{
    if (!c.dpcThread.joinable()) {
        c.stop = false;
        c.dpcThread = std::thread(DpcThreadMain);
    }
}

// The worker thread takes items in FIFO order and runs each at PASSIVE_LEVEL with the clock lock
// released. It returns only when StopClockThreads sets stop. Its tracked state is registered for
// the thread's lifetime, so waits inside routines are recorded.
void WorkerMain(Worker* worker)
{
    Clock& c = C();
    TrackCurrentThread(&worker->state);
    std::unique_lock<std::mutex> lock(c.lock);
    for (;;) {
        c.changed.wait(lock, [&] { return c.stop || !c.work.empty(); });
        if (c.stop) break;
        PIO_WORKITEM item = c.work.front();
        c.work.pop_front();
        // queued is cleared before the routine runs, so the routine may free or requeue the item.
        item->queued = false;
        // The fields are copied while the lock is held because the routine may free the item; only
        // these copies are used afterwards.
        PDEVICE_OBJECT device = item->device;
        PIO_WORKITEM_ROUTINE routine = item->routine;
        PVOID context = item->context;
        worker->busy = true;
        lock.unlock();
        {
            // During the routine the serving device is the item's device, which
            // ExSetTimerResolution charges requests to.
            ScopedServingDevice serving(device);
            routine(device, context);  // may free the item
        }
        if (KeGetCurrentIrql() != PASSIVE_LEVEL) {
            Fail("work item routine %p returned at IRQL %u", reinterpret_cast<void*>(routine), KeGetCurrentIrql());
            SetCurrentIrql(PASSIVE_LEVEL);
        }
        // Drops the reference IoQueueWorkItem took, only after the routine has returned.
        ObfDereferenceObject(device);
        lock.lock();
        worker->busy = false;
        c.changed.notify_all();
    }
    TrackCurrentThread(nullptr);
}

// Starts a worker when none is free to take the item.
void EnsureWorkerLocked(Clock& c)
{
    // An idle worker will take the item, so none is started. For example, with two workers both
    // busy a third starts; once four exist, nothing more starts and items wait for a worker to
    // finish.
    for (auto& w : c.workers)
        if (!w->busy) return;
    if (c.workers.size() >= kMaxWorkers) return;
    c.stop = false;
    auto worker = std::make_unique<Worker>();
    // The Worker lives on the heap, so raw stays valid as the vector grows. The caller holds the
    // clock lock, so the new thread waits on it before reading the queue.
    Worker* raw = worker.get();
    c.workers.push_back(std::move(worker));
    raw->thread = std::thread(WorkerMain, raw);
}

// Queues the DPC unless it is already queued, which a non-null DpcData marks. A second insert
// returns false and keeps the arguments of the first. The routine receives the arguments stored at
// insertion, read when the DPC thread dequeues it.
bool QueueDpcLocked(Clock& c, PKDPC dpc, PVOID argument1, PVOID argument2)
{
    if (dpc->DpcData) return false;
    dpc->SystemArgument1 = argument1;
    dpc->SystemArgument2 = argument2;
    dpc->DpcData = dpc;
    c.dpcs.push_back(dpc);
    EnsureDpcThreadLocked(c);
    c.changed.notify_all();
    return true;
}

// Idle needs both an empty queue and no routine in progress.
bool DpcIdleLocked(Clock& c) { return c.dpcs.empty() && !c.dpcRunning; }

// True when every busy worker other than the caller is blocked in a wait, and either no work is
// queued or no further worker can start. Skipping the caller's own worker keeps a work item that
// settles from waiting on itself. Example: two busy workers, both blocked, with one item queued
// gives false, because a third worker can start; four blocked workers give true.
bool WorkIdleLocked(Clock& c)
{
    TrackedThread* me = CurrentTrackedThread();
    size_t blocked = 0;
    size_t busy = 0;
    for (auto& w : c.workers) {
        if (!w->busy || &w->state == me) continue;
        ++busy;
        if (BlockedLocked(&w->state)) ++blocked;
    }
    if (busy != blocked) return false;
    // Queued items with every worker blocked: a new worker will start for them.
    return c.work.empty() || (blocked == kMaxWorkers);
}

// Every model thread's state, one per line, for a deadlock report (clock lock held).
std::string DescribeThreadsLocked(Clock& c)
{
    // The dispatcher lock is taken after the clock lock, the order noted on Clock::lock.
    std::string text = "\n  DPC thread ";
    text += c.dpcRunning ? "running a DPC" : "idle";
    text += ", " + std::to_string(c.dpcs.size()) + " DPC(s) and " + std::to_string(c.work.size()) +
            " work item(s) queued, clock at " + std::to_string(c.now.load());
    std::lock_guard<std::mutex> guard(DispatcherLock());
    for (auto& w : c.workers)
        text += "\n  " + (w->busy ? DescribeLocked(&w->state) : std::string("worker idle"));
    return text + DescribeSystemThreadsLocked();
}

// Waits until the DPC queue (and, with `work`, the work queue and system threads) are at rest.
void WaitForRest(bool work)
{
    // Polls until the model's threads are at rest, or reports a deadlock after kDeadlockFailsafe
    // of host time.
    Clock& c = C();
    // On the DPC thread the DPC queue counts as at rest, since this thread's own running DPC keeps
    // dpcRunning true.
    const bool onDpcThread = t_onDpcThread;
    const auto limit = std::chrono::steady_clock::now() + kDeadlockFailsafe;
    std::unique_lock<std::mutex> lock(c.lock);
    for (;;) {
        bool rest = onDpcThread || DpcIdleLocked(c);
        if (rest && work) {
            // Items can be queued while every worker was busy; starting a worker here is what lets
            // WorkIdleLocked treat blocked workers plus queued work as not at rest.
            if (!c.work.empty()) EnsureWorkerLocked(c);
            std::lock_guard<std::mutex> guard(DispatcherLock());
            rest = WorkIdleLocked(c) && SystemThreadsAtRestLocked();
        }
        if (rest) return;
        if (std::chrono::steady_clock::now() > limit) {
            // The description is built while the lock is held, and Fail runs after unlocking.
            const std::string threads = DescribeThreadsLocked(c);
            lock.unlock();
            Fail("the model's threads did not come to rest within %lld s (a deadlock):%s",
                 static_cast<long long>(kDeadlockFailsafe.count()), threads.c_str());
            return;
        }
        // The 1 ms timed wait rechecks states that change without a notification on this
        // condition, such as an event set under the dispatcher lock that wakes a blocked worker.
        c.changed.wait_for(lock, std::chrono::milliseconds(1));
    }
}

// Fires the earliest timer due at or before `target`; false when there is none.
bool FireNextTimer(LONGLONG target)
{
    Clock& c = C();
    std::unique_lock<std::mutex> lock(c.lock);
    // The earliest due time wins. Between equal due times the strict comparison keeps the one
    // first in address order.
    PKTIMER next = nullptr;
    for (PKTIMER t : c.timers)
        if (static_cast<LONGLONG>(t->DueTime.QuadPart) <= target &&
            (!next || t->DueTime.QuadPart < next->DueTime.QuadPart))
            next = t;
    if (!next) return false;
    const LONGLONG due = static_cast<LONGLONG>(next->DueTime.QuadPart);
    // The clock moves up to the due time but never back, so a timer set in the past fires at the
    // current time.
    if (due > c.now) c.now = due;
    if (next->Period) {
        // Period is in milliseconds and DueTime in 100 ns units. A 5 ms timer due at 20000 re-arms
        // at 70000, stays in the set and keeps Signalling at 1.
        next->DueTime.QuadPart = due + static_cast<LONGLONG>(next->Period) * 10000;
    } else {
        c.timers.erase(next);
        next->Header.Signalling = 0;  // no longer inserted
    }
    {
        // The signal state is written under the dispatcher lock and waiters are woken, while the
        // clock lock is still held, in the order noted on Clock::lock.
        std::lock_guard<std::mutex> guard(DispatcherLock());
        next->Header.SignalState = 1;
        NotifyDispatcherLocked();
    }
    if (next->Dpc) {
        // The DPC receives the system time of the firing, split with the low 32 bits in the first
        // argument and the high 32 bits in the second.
        const LONGLONG systemTime = kSystemTimeBase + c.now;
        QueueDpcLocked(c, next->Dpc, reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(systemTime & 0xFFFFFFFF)),
                       reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(systemTime >> 32)));
    }
    return true;
}

// The earliest wait deadline of a model thread (system thread or worker) after now.
LONGLONG NextWaitDeadline()
{
    // Returns -1 when there is none. Deadlines at or before now are left out because those threads
    // can already run, which keeps AdvanceTo from stopping twice at the same time.
    Clock& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    std::lock_guard<std::mutex> dispatcher(DispatcherLock());
    const LONGLONG now = c.now;
    LONGLONG earliest = EarliestSystemThreadDeadlineLocked(now);
    for (auto& w : c.workers)
        if (w->busy && w->state.inWait && w->state.deadline > now && (earliest < 0 || w->state.deadline < earliest))
            earliest = w->state.deadline;
    return earliest;
}

LONGLONG NextTimerDue()
{
    Clock& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    // Returns -1 when no timer is set. Timers already due are included, so a result at or below
    // now means one can fire at once.
    LONGLONG earliest = -1;
    for (PKTIMER t : c.timers)
        if (earliest < 0 || static_cast<LONGLONG>(t->DueTime.QuadPart) < earliest)
            earliest = static_cast<LONGLONG>(t->DueTime.QuadPart);
    return earliest;
}

// Moves the clock to `target`. With `settle`, time stops at every timer due time and every
// wait deadline of a model thread on the way, and the model's threads come to rest at each
// stop, so a polling thread loops once per period however far the clock jumps.
void AdvanceTo(LONGLONG target, bool settle)
{
    Clock& c = C();
    std::lock_guard<std::mutex> serial(c.advanceLock);
    if (settle) WaitForRest(true);
    for (;;) {
        const LONGLONG due = NextTimerDue();
        const LONGLONG deadline = settle ? NextWaitDeadline() : -1;
        // A timer is taken first when it ties with a wait deadline. Example with settle: now 0,
        // target 100, a timer due at 30 and a worker deadline at 20. The clock first moves to 20
        // and settles, then fires the timer at 30, then moves to 100. Without settle the deadline
        // is always -1, so only timers stop the clock.
        if (due >= 0 && due <= target && (deadline < 0 || due <= deadline)) {
            FireNextTimer(target);
        } else if (deadline >= 0 && deadline <= target) {
            {
                std::lock_guard<std::mutex> guard(c.lock);
                // Moving now wakes nothing by itself; NotifyDispatcher wakes waiters to compare
                // the clock with their deadlines.
                if (deadline > c.now) c.now = deadline;
            }
            NotifyDispatcher();
        } else {
            break;
        }
        if (settle) WaitForRest(true);
    }
    {
        std::lock_guard<std::mutex> guard(c.lock);
        // Stops on the way never pass target, so this final step moves to target itself.
        if (target > c.now) c.now = target;
    }
    NotifyDispatcher();
    if (settle) WaitForRest(true);
}

// Each millisecond of host time, moves the clock by the host time elapsed in 100 ns units. For
// example, 1.2 ms is 1200000 ns, which divided by 100 gives 12000. It advances without settle, so
// model threads are not waited for.
void PacerMain()
{
    Clock& c = C();
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(c.lock);
            // The wait returns early when StopPacer sets pacerStop under the same lock.
            c.changed.wait_for(lock, std::chrono::milliseconds(1), [&] { return c.pacerStop; });
            if (c.pacerStop) return;
        }
        const auto now = std::chrono::steady_clock::now();
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count() / 100;
        last = now;
        AdvanceTo(c.now + elapsed, false);
    }
}

// pacerStop is set under the lock with a notify so the pacer's wait sees it at once. It is cleared
// again after the join so a later SetClockMode can start a new pacer.
void StopPacer()
{
    Clock& c = C();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        c.pacerStop = true;
        c.changed.notify_all();
    }
    if (c.pacer.joinable()) c.pacer.join();
    c.pacerStop = false;
}

}  // namespace

// A device stack counts as one caller (its PDO): the driver may request in AddDevice, in an IRP
// to its FDO or in a work item, and release in another of these.
PDEVICE_OBJECT CallerOf(PDEVICE_OBJECT device)
{
    // A null device stays null. An unknown device, a PDO, or a device without a stack PDO counts
    // as itself.
    if (!device) return nullptr;
    DeviceRecord* record = RecordOf(device);
    if (!record || record->isPdo || !record->stackPdo) return device;
    return record->stackPdo;
}

LONGLONG InterruptTime() { return C().now.load(); }
LONGLONG SystemTimeBase() { return kSystemTimeBase; }

// Converts a kernel timeout into an interrupt-time deadline, with -1 meaning no deadline. A
// negative timeout is relative: at now 1000, -500 gives 1500. Zero gives now, so the first check
// already times out. A positive timeout is an absolute system time, reduced by the current system
// time and clamped at now when already passed.
LONGLONG DeadlineFrom(const LARGE_INTEGER* timeout)
{
    if (!timeout) return -1;
    if (timeout->QuadPart < 0) return InterruptTime() - timeout->QuadPart;
    if (timeout->QuadPart == 0) return InterruptTime();
    const LONGLONG relative = timeout->QuadPart - (kSystemTimeBase + InterruptTime());
    return InterruptTime() + (relative > 0 ? relative : 0);
}

std::string DescribeModelThreads()
{
    Clock& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    return DescribeThreadsLocked(c);
}

// Takes one step of the clock for a harness wait in auto-advance mode. It settles first, then
// stops if done reports the wait ready or the wait's deadline is reached. Otherwise the next stop
// is the earliest of that deadline, the next timer and the next model-thread deadline. A timer due
// there fires; otherwise the clock jumps. It returns false only when there is nowhere to move,
// telling Wait to block instead.
bool AutoAdvanceStep(LONGLONG deadline, const std::function<bool()>& done)
{
    Clock& c = C();
    std::lock_guard<std::mutex> serial(c.advanceLock);
    WaitForRest(true);
    if (done()) return true;
    const LONGLONG now = c.now;
    // Returning true here makes Wait recheck and return STATUS_TIMEOUT.
    if (deadline >= 0 && now >= deadline) return true;
    const LONGLONG due = NextTimerDue();
    const LONGLONG wait = NextWaitDeadline();
    LONGLONG next = deadline;
    for (LONGLONG candidate : {due, wait})
        if (candidate >= 0 && (next < 0 || candidate < next)) next = candidate;
    if (next < 0) return false;
    if (due >= 0 && due <= next) {
        FireNextTimer(next);
    } else {
        {
            std::lock_guard<std::mutex> guard(c.lock);
            if (next > c.now) c.now = next;
        }
        NotifyDispatcher();
    }
    WaitForRest(true);
    return true;
}

// Called by Wait when a model thread enters a wait, which may be the change a WaitForRest caller
// is waiting for.
void NotifyRest() { C().changed.notify_all(); }

bool IsDpcThread() { return t_onDpcThread; }

// Reports whether any set timer or queued DPC starts inside [begin, begin + size). Only object
// addresses are compared, not their extent, and what is written only when returning true.
bool DpcOrTimerActiveIn(const void* begin, size_t size, std::string* what)
{
    Clock& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    const char* b = static_cast<const char*>(begin);
    auto inside = [&](const void* p) {
        const char* q = static_cast<const char*>(p);
        return q >= b && q < b + size;
    };
    for (PKTIMER t : c.timers) {
        if (inside(t)) {
            *what = "a timer that is still set";
            return true;
        }
    }
    for (PKDPC d : c.dpcs) {
        if (inside(d)) {
            *what = "a DPC that is still queued";
            return true;
        }
    }
    return false;
}

void StopClockThreads()
{
    // The pacer stops first, so no clock step runs while the other threads stop.
    StopPacer();
    Clock& c = C();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        c.stop = true;
        c.changed.notify_all();
    }
    // A routine in progress finishes before its thread sees stop. Queued DPCs and work items stay
    // queued.
    if (c.dpcThread.joinable()) c.dpcThread.join();
    for (auto& w : c.workers)
        if (w->thread.joinable()) w->thread.join();
    std::lock_guard<std::mutex> guard(c.lock);
    // Workers are cleared only after the joins, and stop is reset so later queueing starts fresh
    // threads.
    c.workers.clear();
    c.stop = false;
}

void ResetClock()
{
    // Threads are stopped first, so no routine is using a work item when it is deleted below.
    // Timers and DPCs are forgotten without touching their memory.
    StopClockThreads();
    Clock& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    c.timers.clear();
    c.dpcs.clear();
    c.dpcRunning = false;
    c.work.clear();
    for (PIO_WORKITEM item : c.workItems)
        delete item;
    c.workItems.clear();
    c.now = 0;
    c.mode = ClockMode::Manual;
}

std::vector<Leak> ClockOutstanding()
{
    Clock& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    std::vector<Leak> leaks;
    for (PKTIMER t : c.timers) {
        char text[96];
        std::snprintf(text, sizeof(text), "timer %p still set (period %u ms)", static_cast<void*>(t), t->Period);
        leaks.push_back({"timer", text});
    }
    for (PKDPC d : c.dpcs) {
        char text[64];
        std::snprintf(text, sizeof(text), "DPC %p still queued", static_cast<void*>(d));
        leaks.push_back({"dpc", text});
    }
    for (PIO_WORKITEM item : c.workItems) {
        char text[96];
        std::snprintf(text, sizeof(text), "work item %p not freed%s", static_cast<void*>(item),
                      item->queued ? " (still queued)" : "");
        leaks.push_back({"workitem", text});
    }
    return leaks;
}

void ForgetTimerResolution()
{
    std::lock_guard<std::mutex> guard(C().lock);
    C().resolutionRequests.clear();
}

std::vector<Leak> TimerResolutionOutstanding()
{
    std::lock_guard<std::mutex> guard(C().lock);
    std::vector<Leak> leaks;
    for (auto& entry : C().resolutionRequests) {
        // Callers whose requests were all released remain in the map at zero and are skipped here.
        if (entry.second > 0) {
            char text[96];
            std::snprintf(text, sizeof(text), "%d timer-resolution requests of device %p", entry.second,
                          static_cast<void*>(entry.first));
            leaks.push_back({"timer-resolution", text});
        }
    }
    return leaks;
}

}  // namespace kmodel::detail

using namespace kmodel::detail;
using kmodel::Fail;

namespace kmodel {

LONGLONG Now() { return InterruptTime(); }

void Advance(LONGLONG hundredNanoseconds)
{
    // A negative step is refused. A zero step still fires due timers and settles, as Settle does.
    if (hundredNanoseconds < 0) {
        Fail("the virtual clock cannot go back");
        return;
    }
    AdvanceTo(InterruptTime() + hundredNanoseconds, true);
}

// 1 ms is 10000 units of 100 ns and 1 µs is 10.
void AdvanceMs(LONGLONG milliseconds) { Advance(milliseconds * 10000); }
void AdvanceUs(LONGLONG microseconds) { Advance(microseconds * 10); }

void SetClockMode(ClockMode mode)
{
    Clock& c = C();
    // The old pacer is stopped before the mode changes, so at most one pacer runs.
    // NotifyDispatcher wakes waits that choose how to sleep by the mode.
    StopPacer();
    c.mode = mode;
    if (mode == ClockMode::Paced) c.pacer = std::thread(PacerMain);
    NotifyDispatcher();
}

ClockMode GetClockMode() { return C().mode.load(); }

// Advancing to the current time fires timers already due and brings the model's threads to rest.
void Settle() { AdvanceTo(InterruptTime(), true); }

int TimerResolutionRequests(PDEVICE_OBJECT caller)
{
    // Requests are counted per device stack, so a query by an FDO sees its PDO's count.
    caller = CallerOf(caller);
    std::lock_guard<std::mutex> guard(C().lock);
    auto it = C().resolutionRequests.find(caller);
    return it == C().resolutionRequests.end() ? 0 : it->second;
}

int TimerResolutionRequests()
{
    std::lock_guard<std::mutex> guard(C().lock);
    int n = 0;
    for (auto& entry : C().resolutionRequests)
        n += entry.second;
    return n;
}

// The resolution is 10000 while any device holds a request.
ULONG CurrentTimerResolution() { return TimerResolutionRequests() > 0 ? 10000 : kDefaultResolution; }

}  // namespace kmodel

LARGE_INTEGER KeQueryPerformanceCounter(PLARGE_INTEGER performanceFrequency)
{
    // The counter is interrupt time itself, at frequency kPerformanceFrequency.
    if (performanceFrequency) performanceFrequency->QuadPart = kmodel::kPerformanceFrequency;
    LARGE_INTEGER now;
    now.QuadPart = InterruptTime();
    return now;
}

VOID KeQuerySystemTime(PLARGE_INTEGER currentTime) { currentTime->QuadPart = kSystemTimeBase + InterruptTime(); }
VOID KeQuerySystemTimePrecise(PLARGE_INTEGER currentTime) { KeQuerySystemTime(currentTime); }
ULONGLONG KeQueryInterruptTime() { return static_cast<ULONGLONG>(InterruptTime()); }
// Ticks are interrupt time divided by kDefaultResolution, so 312500 gives 2.
VOID KeQueryTickCount(PLARGE_INTEGER tickCount) { tickCount->QuadPart = InterruptTime() / kDefaultResolution; }
ULONG KeQueryTimeIncrement() { return kDefaultResolution; }

ULONG ExSetTimerResolution(ULONG desiredTime, BOOLEAN setResolution)
{
    RequireIrqlAtMost(APC_LEVEL, "ExSetTimerResolution");
    (void)desiredTime;  // every request is for 1 ms
    Clock& c = C();
    // The request is charged to the device the current thread is serving, mapped to its stack.
    PDEVICE_OBJECT caller = CallerOf(ServingDevice());
    bool unmatched = false;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        // operator[] creates the entry at zero. Set, set, then release leaves 1. A release at zero
        // is reported and the count stays 0.
        int& count = c.resolutionRequests[caller];
        if (setResolution)
            ++count;
        else if (count == 0)
            unmatched = true;
        else
            --count;
    }
    if (unmatched)
        kmodel::Fail("ExSetTimerResolution(0, FALSE) by device %p without an outstanding request",
                     static_cast<void*>(caller));
    return kmodel::CurrentTimerResolution();
}

VOID KeInitializeDpc(PRKDPC dpc, PKDEFERRED_ROUTINE deferredRoutine, PVOID deferredContext)
{
    std::string active;
    // The check runs before memset, since zeroing a queued DPC would leave the queue holding a
    // cleared object.
    if (DpcOrTimerActiveIn(dpc, sizeof(*dpc), &active)) kmodel::Fail("KeInitializeDpc on %s", active.c_str());
    std::memset(static_cast<void*>(dpc), 0, sizeof(*dpc));
    dpc->Type = 19;
    dpc->Importance = 1;
    dpc->DeferredRoutine = deferredRoutine;
    dpc->DeferredContext = deferredContext;
}

BOOLEAN KeInsertQueueDpc(PRKDPC dpc, PVOID systemArgument1, PVOID systemArgument2)
{
    // Only a DPC that has a routine can be queued; an uninitialised one has none.
    if (!dpc->DeferredRoutine) {
        kmodel::Fail("KeInsertQueueDpc on a DPC that was never initialised");
        return FALSE;
    }
    Clock& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    return QueueDpcLocked(c, dpc, systemArgument1, systemArgument2);
}

// Removes the DPC only from the queue. A DPC the DPC thread has already taken still runs, and
// false is returned for it.
BOOLEAN KeRemoveQueueDpc(PRKDPC dpc)
{
    Clock& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    for (auto it = c.dpcs.begin(); it != c.dpcs.end(); ++it) {
        if (*it == dpc) {
            c.dpcs.erase(it);
            dpc->DpcData = nullptr;
            c.changed.notify_all();
            return TRUE;
        }
    }
    return FALSE;
}

VOID KeFlushQueuedDpcs()
{
    RequireIrqlAtMost(PASSIVE_LEVEL, "KeFlushQueuedDpcs");
    // On the DPC thread this would wait for its own running DPC.
    if (IsDpcThread()) {
        kmodel::Fail("KeFlushQueuedDpcs called from a DPC");
        return;
    }
    // Waits only for the DPC queue and the running DPC, not for work items.
    WaitForRest(false);
}

VOID KeInitializeTimerEx(PKTIMER timer, TIMER_TYPE type)
{
    Clock& c = C();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        // A set timer is reported and removed from the set before zeroing, so the set never holds
        // a cleared timer.
        if (c.timers.count(timer)) {
            kmodel::Fail("KeInitializeTimer on timer %p that is still set", static_cast<void*>(timer));
            c.timers.erase(timer);
        }
    }
    std::memset(static_cast<void*>(timer), 0, sizeof(*timer));
    timer->Header.Type = type == NotificationTimer ? kTimerNotification : kTimerSynchronization;
    timer->Header.Size = sizeof(KTIMER) / sizeof(LONG);
    timer->Header.Reserved1 = kObjectInitialised;
    InitializeListHead(&timer->Header.WaitListHead);
    InitializeListHead(&timer->TimerListEntry);
}

VOID KeInitializeTimer(PKTIMER timer) { KeInitializeTimerEx(timer, NotificationTimer); }

// Returns whether the timer was already set. Setting again replaces the due time, period and DPC,
// and clears the signal state.
BOOLEAN KeSetTimerEx(PKTIMER timer, LARGE_INTEGER dueTime, LONG period, PKDPC dpc)
{
    RequireIrqlAtMost(DISPATCH_LEVEL, "KeSetTimerEx");
    if (timer->Header.Reserved1 != kObjectInitialised) {
        kmodel::Fail("KeSetTimer on a timer that was never initialised");
        return FALSE;
    }
    if (period < 0) {
        kmodel::Fail("KeSetTimerEx with a negative period");
        return FALSE;
    }
    Clock& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    const bool wasSet = c.timers.count(timer) != 0;
    const LONGLONG deadline = DeadlineFrom(&dueTime);
    // Stores the interrupt-time deadline, not the caller's value, which FireNextTimer compares and
    // re-arms.
    timer->DueTime.QuadPart = static_cast<ULONGLONG>(deadline);
    timer->Period = static_cast<ULONG>(period);
    timer->Dpc = dpc;
    timer->Header.Signalling = 1;  // inserted
    {
        std::lock_guard<std::mutex> dispatcher(DispatcherLock());
        timer->Header.SignalState = 0;
    }
    c.timers.insert(timer);
    return wasSet;
}

BOOLEAN KeSetTimer(PKTIMER timer, LARGE_INTEGER dueTime, PKDPC dpc) { return KeSetTimerEx(timer, dueTime, 0, dpc); }

// A DPC already queued by an earlier firing stays queued.
BOOLEAN KeCancelTimer(PKTIMER timer)
{
    RequireIrqlAtMost(DISPATCH_LEVEL, "KeCancelTimer");
    Clock& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    const bool wasSet = c.timers.erase(timer) != 0;
    timer->Header.Signalling = 0;
    return wasSet;
}

BOOLEAN KeReadStateTimer(PKTIMER timer)
{
    std::lock_guard<std::mutex> guard(DispatcherLock());
    return timer->Header.SignalState != 0;
}

PIO_WORKITEM IoAllocateWorkItem(PDEVICE_OBJECT deviceObject)
{
    RequireIrqlAtMost(DISPATCH_LEVEL, "IoAllocateWorkItem");
    if (!deviceObject || !IsObject(deviceObject, ObjectKind::Device)) {
        kmodel::Fail("IoAllocateWorkItem without a device object");
        return nullptr;
    }
    // The item stays in workItems until IoFreeWorkItem or ResetClock deletes it.
    PIO_WORKITEM item = new _IO_WORKITEM;
    item->device = deviceObject;
    Clock& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    c.workItems.insert(item);
    return item;
}

VOID IoFreeWorkItem(PIO_WORKITEM ioWorkItem)
{
    Clock& c = C();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        // Unknown or queued items are reported and left untouched. The delete happens after the
        // lock is released.
        if (!c.workItems.count(ioWorkItem)) {
            kmodel::Fail("IoFreeWorkItem(%p): not an allocated work item", static_cast<void*>(ioWorkItem));
            return;
        }
        if (ioWorkItem->queued) {
            kmodel::Fail("IoFreeWorkItem(%p) while it is queued", static_cast<void*>(ioWorkItem));
            return;
        }
        c.workItems.erase(ioWorkItem);
    }
    delete ioWorkItem;
}

// The queue type is ignored; every item goes to the same FIFO queue.
VOID IoQueueWorkItem(PIO_WORKITEM ioWorkItem, PIO_WORKITEM_ROUTINE workerRoutine, WORK_QUEUE_TYPE, PVOID context)
{
    RequireIrqlAtMost(DISPATCH_LEVEL, "IoQueueWorkItem");
    Clock& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!c.workItems.count(ioWorkItem)) {
        kmodel::Fail("IoQueueWorkItem(%p): not an allocated work item", static_cast<void*>(ioWorkItem));
        return;
    }
    if (ioWorkItem->queued) {
        kmodel::Fail("IoQueueWorkItem(%p) while it is already queued", static_cast<void*>(ioWorkItem));
        return;
    }
    // The device stays referenced until the routine has returned.
    ObfReferenceObject(ioWorkItem->device);
    ioWorkItem->routine = workerRoutine;
    ioWorkItem->context = context;
    ioWorkItem->queued = true;
    c.work.push_back(ioWorkItem);
    EnsureWorkerLocked(c);
    c.changed.notify_all();
}
