// Events, mutexes and waits. One dispatcher lock guards all signal states; waiters sleep on one
// condition that every signal and every clock step wakes.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "internal.h"

namespace kmodel::detail {

// Function-local statics, built on first use by whichever thread calls first.
std::mutex& DispatcherLock()
{
    static std::mutex lock;
    return lock;
}

std::condition_variable& DispatcherCondition()
{
    static std::condition_variable condition;
    return condition;
}

// The caller holds DispatcherLock. Each waiter rechecks its own objects, so one broadcast serves
// all of them.
void NotifyDispatcherLocked() { DispatcherCondition().notify_all(); }

void NotifyDispatcher()
{
    std::lock_guard<std::mutex> guard(DispatcherLock());
    NotifyDispatcherLocked();
}

}  // namespace kmodel::detail

using namespace kmodel::detail;
using kmodel::Fail;

namespace {

void InitHeader(DISPATCHER_HEADER* header, UCHAR type, UCHAR sizeInLongs, LONG state)
{
    header->Type = type;
    header->Signalling = 0;
    header->Size = sizeInLongs;
    header->Reserved1 = kObjectInitialised;
    header->SignalState = state;
    InitializeListHead(&header->WaitListHead);
}

bool Initialised(const DISPATCHER_HEADER* header) { return header->Reserved1 == kObjectInitialised; }

void RequireInitialised(const DISPATCHER_HEADER* header, const char* what)
{
    if (!Initialised(header))
        kmodel::Fail("%s on a dispatcher object %p that was never initialised", what, static_cast<const void*>(header));
}

// A mutex also satisfies its current owner, so the owner can acquire it again.
bool Satisfied(const DISPATCHER_HEADER* header, PKTHREAD me)
{
    if (header->Type == kMutant)
        return header->SignalState > 0 || reinterpret_cast<const KMUTEX*>(header)->OwnerThread == me;
    return header->SignalState > 0;
}

// Takes what a satisfied wait consumes: a synchronisation event or timer resets, a mutex is
// owned once more.
void Consume(DISPATCHER_HEADER* header, PKTHREAD me)
{
    switch (header->Type) {
        case kEventSynchronization:
        case kTimerSynchronization:
            header->SignalState = 0;
            break;
        case kMutant: {
            KMUTEX* mutex = reinterpret_cast<KMUTEX*>(header);
            header->SignalState--;
            mutex->OwnerThread = me;
            break;
        }
        default:
            break;
    }
}

// With the dispatcher lock held: whether the wait would complete now (nothing is consumed).
bool Ready(ULONG count, DISPATCHER_HEADER* const headers[], WAIT_TYPE type, PKTHREAD me)
{
    bool any = false;
    bool all = true;
    for (ULONG i = 0; i < count; ++i) {
        const bool s = Satisfied(headers[i], me);
        any = any || s;
        all = all && s;
    }
    return type == WaitAny ? any : (all && count > 0);
}

// The limit is atomic because SetHarnessWaitLimit may run on a thread other than the waits that
// read it.
std::atomic<std::chrono::milliseconds::rep> g_harnessWaitLimitMs{kHarnessWaitLimit.count()};

const char* KindOf(const DISPATCHER_HEADER* header)
{
    switch (header->Type) {
        case kEventNotification:
            return "notification event";
        case kEventSynchronization:
            return "synchronisation event";
        case kMutant:
            return "mutex";
        case kThread:
            return "thread";
        case kTimerNotification:
        case kTimerSynchronization:
            return "timer";
        default:
            return "object";
    }
}

// "<module>+0x<offset>" (and the symbol when the module exports it), for addr2line.
std::string DescribeCaller(const void* address)
{
    char text[320];
    Dl_info info{};
    if (address && dladdr(address, &info) && info.dli_fname) {
        const auto offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase);
        std::snprintf(text, sizeof(text), "%s+0x%llx%s%s", info.dli_fname, static_cast<unsigned long long>(offset),
                      info.dli_sname ? " in " : "", info.dli_sname ? info.dli_sname : "");
    } else {
        std::snprintf(text, sizeof(text), "%p", address);
    }
    return text;
}

// The objects of a wait, for a deadlock report.
std::string DescribeWaitObjects(ULONG count, DISPATCHER_HEADER* const headers[], WAIT_TYPE type)
{
    if (count == 0) return "nothing (a delay)";
    std::string text = count > 1 ? (type == WaitAny ? "any of " : "all of ") : "";
    for (ULONG i = 0; i < count; ++i) {
        char one[96];
        std::snprintf(one, sizeof(one), "%s%s %p", i ? ", " : "", KindOf(headers[i]), static_cast<void*>(headers[i]));
        text += one;
    }
    return text;
}

// Shared body of every wait. It checks IRQL and objects and records the wait in the thread's
// tracked state. Then it loops under the dispatcher lock: take satisfied objects, check the
// deadline, let a harness step the clock, then sleep until a signal or a clock move. It returns
// STATUS_WAIT_0 plus an index, STATUS_TIMEOUT or STATUS_INVALID_PARAMETER.
NTSTATUS Wait(ULONG count, PVOID objects[], WAIT_TYPE type, PLARGE_INTEGER timeout, const char* what,
              const void* caller)
{
    // A zero timeout only polls and is allowed up to DISPATCH_LEVEL; any other wait may block and
    // needs APC_LEVEL at most.
    if (!timeout || timeout->QuadPart != 0)
        RequireIrqlAtMost(APC_LEVEL, what);
    else
        RequireIrqlAtMost(DISPATCH_LEVEL, what);
    if (count > MAXIMUM_WAIT_OBJECTS) {
        kmodel::Fail("%s with %u objects", what, count);
        return STATUS_INVALID_PARAMETER;
    }
    DISPATCHER_HEADER* headers[MAXIMUM_WAIT_OBJECTS];
    for (ULONG i = 0; i < count; ++i) {
        headers[i] = static_cast<DISPATCHER_HEADER*>(objects[i]);
        RequireInitialised(headers[i], what);
    }
    const LONGLONG deadline = DeadlineFrom(timeout);
    PKTHREAD me = KeGetCurrentThread();
    std::unique_lock<std::mutex> lock(DispatcherLock());
    TrackedThread* tracked = CurrentTrackedThread();
    // Recorded for BlockedLocked, NextWaitDeadline and the deadlock reports.
    if (tracked) {
        tracked->count = count;
        for (ULONG i = 0; i < count; ++i)
            tracked->objects[i] = headers[i];
        tracked->type = type;
        tracked->deadline = deadline;
    }
    // The guard clears inWait on every return path, including the returns inside the loop.
    struct InWait {
        TrackedThread* t;
        ~InWait()
        {
            if (t) t->inWait = false;
        }
    } inWait{tracked};
    // A harness wait that moves the clock gives up moving it after the failsafe, with a report.
    const auto failsafe = std::chrono::steady_clock::now() + kDeadlockFailsafe;
    // A harness thread is a host thread that is neither tracked by the model nor the DPC thread.
    const bool harness = !tracked && !IsDpcThread();
    bool stepping = harness;
    // In manual mode nothing moves the clock for a harness wait: one that nothing satisfies for
    // this long is a deadlock, reported instead of hanging the test.
    const auto harnessLimit = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_harnessWaitLimitMs.load());
    for (;;) {
        if (type == WaitAny) {
            // WaitAny takes the first satisfied object in array order and consumes only that one.
            for (ULONG i = 0; i < count; ++i) {
                if (Satisfied(headers[i], me)) {
                    Consume(headers[i], me);
                    return STATUS_WAIT_0 + static_cast<NTSTATUS>(i);
                }
            }
        } else {
            // WaitAll checks every object before consuming any, so nothing is consumed unless the
            // whole wait completes.
            bool all = true;
            for (ULONG i = 0; i < count && all; ++i)
                all = Satisfied(headers[i], me);
            if (all) {
                for (ULONG i = 0; i < count; ++i)
                    Consume(headers[i], me);
                return STATUS_WAIT_0;
            }
        }
        // Checked after the objects, so an object signalled by the deadline wins over the timeout.
        if (deadline >= 0 && InterruptTime() >= deadline) return STATUS_TIMEOUT;
        // Only a harness thread moves the clock on its own behalf; the model's threads block and
        // let whoever owns the clock reach their deadlines, so no two threads wait on each other.
        if (stepping && kmodel::GetClockMode() == kmodel::ClockMode::AutoAdvance) {
            if (std::chrono::steady_clock::now() > failsafe) {
                lock.unlock();
                Fail("%s: the moving clock did not satisfy the wait within %lld s (a deadlock; clock at %lld):%s", what,
                     static_cast<long long>(kDeadlockFailsafe.count()), static_cast<long long>(InterruptTime()),
                     DescribeModelThreads().c_str());
                lock.lock();
                // After the report the harness stops stepping and polls every millisecond instead.
                stepping = false;
                continue;
            }
            // The dispatcher lock is released because AutoAdvanceStep takes the clock lock and
            // then the dispatcher lock; holding it here would reverse that order. done retakes the
            // lock briefly for its check.
            lock.unlock();
            const bool moved = AutoAdvanceStep(deadline, [&] {
                std::lock_guard<std::mutex> guard(DispatcherLock());
                return Ready(count, headers, type, me);
            });
            lock.lock();
            if (moved) continue;
        }
        if (tracked) {
            // Marking the thread in a wait and notifying lets WaitForRest count it as blocked.
            tracked->inWait = true;
            NotifyRest();
        }
        // Another host thread may satisfy a harness wait that the clock cannot: look again soon.
        if (!tracked && kmodel::GetClockMode() == kmodel::ClockMode::AutoAdvance) {
            DispatcherCondition().wait_for(lock, std::chrono::milliseconds(1));
        } else if (harness && kmodel::GetClockMode() == kmodel::ClockMode::Manual) {
            if (std::chrono::steady_clock::now() >= harnessLimit) {
                const std::string objectsText = DescribeWaitObjects(count, headers, type);
                const std::string callerText = DescribeCaller(caller);
                const long long clock = static_cast<long long>(InterruptTime());
                lock.unlock();
                Fail(
                    "%s on %s, called from %s by a thread the model does not run: nothing satisfied it within %lld "
                    "ms in manual clock mode (a deadlock; clock at %lld):%s",
                    what, objectsText.c_str(), callerText.c_str(), static_cast<long long>(g_harnessWaitLimitMs.load()),
                    clock, DescribeModelThreads().c_str());
                return STATUS_TIMEOUT;
            }
            DispatcherCondition().wait_until(lock, harnessLimit);
        } else {
            // Model threads, the DPC thread and a harness in paced mode sleep until a signal or a
            // clock step's NotifyDispatcher wakes them.
            DispatcherCondition().wait(lock);
        }
        if (tracked) tracked->inWait = false;
    }
}

}  // namespace

namespace kmodel {
void SetHarnessWaitLimit(std::chrono::milliseconds limit) { g_harnessWaitLimitMs = limit.count(); }
}  // namespace kmodel

namespace kmodel::detail {
namespace {
thread_local TrackedThread* t_tracked = nullptr;
std::vector<TrackedThread*>& SystemThreadStates()
{
    static std::vector<TrackedThread*> states;
    return states;
}
}  // namespace

void TrackCurrentThread(TrackedThread* state) { t_tracked = state; }
TrackedThread* CurrentTrackedThread() { return t_tracked; }

// Whether a tracked thread cannot proceed without another thread or the clock. That holds when it
// has finished, or when it is in a wait whose deadline has not come and whose objects do not
// satisfy it. A delay with its deadline still ahead counts as blocked.
bool BlockedLocked(const TrackedThread* state)
{
    if (state->finished) return true;
    if (!state->inWait) return false;
    if (state->deadline >= 0 && InterruptTime() >= state->deadline) return false;
    bool any = false;
    bool all = true;
    for (ULONG i = 0; i < state->count; ++i) {
        // The owner test does not matter here: a thread never blocks on a mutex it owns.
        const bool s = Satisfied(state->objects[i], nullptr);
        any = any || s;
        all = all && s;
    }
    if (state->count == 0) return true;
    return state->type == WaitAny ? !any : !all;
}

void AddSystemThreadState(TrackedThread* state)
{
    std::lock_guard<std::mutex> guard(DispatcherLock());
    SystemThreadStates().push_back(state);
}

void RemoveSystemThreadState(TrackedThread* state)
{
    std::lock_guard<std::mutex> guard(DispatcherLock());
    auto& states = SystemThreadStates();
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i] == state) {
            states.erase(states.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
}

// Counts only deadlines strictly after `after`, and returns -1 when there is none.
LONGLONG EarliestSystemThreadDeadlineLocked(LONGLONG after)
{
    LONGLONG earliest = -1;
    for (TrackedThread* state : SystemThreadStates())
        if (state->inWait && state->deadline > after && (earliest < 0 || state->deadline < earliest))
            earliest = state->deadline;
    return earliest;
}

bool SystemThreadsRemainLocked() { return !SystemThreadStates().empty(); }

std::string DescribeLocked(const TrackedThread* state)
{
    char text[160];
    if (state->finished) return std::string(state->role) + " finished";
    if (!state->inWait) return std::string(state->role) + " running";
    std::snprintf(text, sizeof(text), "%s waiting (%s) on %u object(s), deadline %lld, %s", state->role,
                  state->type == WaitAny ? "any" : "all", state->count, static_cast<long long>(state->deadline),
                  BlockedLocked(state) ? "blocked" : "ready to run");
    return text;
}

std::string DescribeSystemThreadsLocked()
{
    std::string text;
    for (TrackedThread* state : SystemThreadStates())
        text += "\n  " + DescribeLocked(state);
    return text;
}

bool SystemThreadsAtRestLocked()
{
    for (TrackedThread* state : SystemThreadStates())
        if (state != t_tracked && !BlockedLocked(state)) return false;
    return true;
}

}  // namespace kmodel::detail

VOID KeInitializeEvent(PRKEVENT event, EVENT_TYPE type, BOOLEAN state)
{
    InitHeader(&event->Header, type == NotificationEvent ? kEventNotification : kEventSynchronization,
               sizeof(KEVENT) / sizeof(LONG), state ? 1 : 0);
}

// Returns the previous state. All waiters are woken, but for a synchronisation event the first
// that consumes it resets it and the rest sleep again.
LONG KeSetEvent(PRKEVENT event, KPRIORITY, BOOLEAN wait)
{
    RequireIrqlAtMost(DISPATCH_LEVEL, "KeSetEvent");
    if (wait) kmodel::Fail("KeSetEvent with Wait TRUE is not modelled");
    RequireInitialised(&event->Header, "KeSetEvent");
    std::lock_guard<std::mutex> guard(DispatcherLock());
    const LONG previous = event->Header.SignalState;
    event->Header.SignalState = 1;
    NotifyDispatcherLocked();
    return previous;
}

VOID KeClearEvent(PRKEVENT event)
{
    RequireInitialised(&event->Header, "KeClearEvent");
    // No notify is needed, since clearing never satisfies a wait.
    std::lock_guard<std::mutex> guard(DispatcherLock());
    event->Header.SignalState = 0;
}

LONG KeResetEvent(PRKEVENT event)
{
    RequireIrqlAtMost(DISPATCH_LEVEL, "KeResetEvent");
    RequireInitialised(&event->Header, "KeResetEvent");
    std::lock_guard<std::mutex> guard(DispatcherLock());
    const LONG previous = event->Header.SignalState;
    event->Header.SignalState = 0;
    return previous;
}

LONG KeReadStateEvent(PRKEVENT event)
{
    RequireInitialised(&event->Header, "KeReadStateEvent");
    std::lock_guard<std::mutex> guard(DispatcherLock());
    return event->Header.SignalState;
}

VOID KeInitializeMutex(PRKMUTEX mutex, ULONG)
{
    InitHeader(&mutex->Header, kMutant, sizeof(KMUTEX) / sizeof(LONG), 1);
    InitializeListHead(&mutex->MutantListEntry);
    mutex->OwnerThread = nullptr;
    mutex->Abandoned = FALSE;
    mutex->ApcDisable = 1;
}

LONG KeReleaseMutex(PRKMUTEX mutex, BOOLEAN wait)
{
    RequireIrqlAtMost(DISPATCH_LEVEL, "KeReleaseMutex");
    if (wait) kmodel::Fail("KeReleaseMutex with Wait TRUE is not modelled");
    RequireInitialised(&mutex->Header, "KeReleaseMutex");
    std::lock_guard<std::mutex> guard(DispatcherLock());
    const LONG previous = mutex->Header.SignalState;
    // A release is reported when the mutex is free or owned by another thread. Owned recursively
    // at -1, one release gives 0 and the mutex stays owned; another gives 1, clears the owner and
    // wakes waiters.
    if (mutex->Header.SignalState > 0 || mutex->OwnerThread != KeGetCurrentThread()) {
        kmodel::Fail("KeReleaseMutex(%p) by a thread that does not own it", static_cast<void*>(mutex));
        return previous;
    }
    if (++mutex->Header.SignalState == 1) {
        mutex->OwnerThread = nullptr;
        NotifyDispatcherLocked();
    }
    return previous;
}

LONG KeReadStateMutex(PRKMUTEX mutex)
{
    std::lock_guard<std::mutex> guard(DispatcherLock());
    return mutex->Header.SignalState;
}

NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON, KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER timeout)
{
    PVOID objects[1] = {object};
    // The caller's return address feeds the deadlock report.
    return Wait(1, objects, WaitAny, timeout, "KeWaitForSingleObject", __builtin_return_address(0));
}

NTSTATUS KeWaitForMultipleObjects(ULONG count, PVOID object[], WAIT_TYPE waitType, KWAIT_REASON, KPROCESSOR_MODE,
                                  BOOLEAN, PLARGE_INTEGER timeout, PKWAIT_BLOCK waitBlockArray)
{
    // More than THREAD_WAIT_OBJECTS without an array is reported, but the wait still proceeds.
    // Wait itself enforces MAXIMUM_WAIT_OBJECTS.
    if (count > THREAD_WAIT_OBJECTS && !waitBlockArray)
        kmodel::Fail("KeWaitForMultipleObjects with %u objects needs a wait block array", count);
    return Wait(count, object, waitType, timeout, "KeWaitForMultipleObjects", __builtin_return_address(0));
}

NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER interval)
{
    if (!interval) {
        kmodel::Fail("KeDelayExecutionThread without an interval");
        return STATUS_INVALID_PARAMETER;
    }
    // A zero-object wait ends only at its deadline, so a zero interval returns at once. Its status
    // is ignored and success is returned.
    Wait(0, nullptr, WaitAny, interval, "KeDelayExecutionThread", __builtin_return_address(0));
    return STATUS_SUCCESS;
}
