// Per-thread IRQL, spin locks with real exclusion, and interlocked operations.
#include <atomic>
#include <thread>

#include "internal.h"

namespace kmodel::detail {
namespace {

// The IRQL is kept per thread. Each thread starts at PASSIVE_LEVEL, and only SetCurrentIrql and
// the raise and lower functions below change it.
thread_local KIRQL t_irql = PASSIVE_LEVEL;

// A spin lock holds the token of its owner thread (0 when free), so a second acquire by the
// owner (a sure deadlock) and a release by another thread are caught.
ULONG_PTR ThreadToken()
{
    // Each live thread has its own copy of a thread_local object, so its address is distinct per
    // thread. An object's address is never 0, so the token can never be mistaken for the free
    // value.
    static thread_local char marker;
    return reinterpret_cast<ULONG_PTR>(&marker);
}

}  // namespace

void SetCurrentIrql(KIRQL irql) { t_irql = irql; }

// Compares the lock word with the caller's token. A free lock, or one held by another thread,
// gives false.
bool SpinLockHeldByCurrentThread(PKSPIN_LOCK lock) { return std::atomic_ref<ULONG_PTR>(*lock).load() == ThreadToken(); }

void RequireIrqlAtMost(KIRQL level, const char* what)
{
    // The test is strictly greater-than, so a call that allows DISPATCH_LEVEL passes for a caller
    // at exactly DISPATCH_LEVEL and fails only above it.
    if (t_irql > level) Fail("%s called at IRQL %u (at most %u allowed)", what, t_irql, level);
}

void RequireIrqlExactly(KIRQL level, const char* what)
{
    if (t_irql != level) Fail("%s called at IRQL %u (must be %u)", what, t_irql, level);
}

}  // namespace kmodel::detail

using namespace kmodel::detail;
using kmodel::Fail;

KIRQL KeGetCurrentIrql() { return t_irql; }

VOID KeRaiseIrql(KIRQL newIrql, PKIRQL oldIrql)
{
    // Raising to the current level is allowed; only a lower target fails. The old level is stored
    // before the new one, so the caller can hand it back to KeLowerIrql.
    if (newIrql < t_irql) kmodel::Fail("KeRaiseIrql to %u below the current IRQL %u", newIrql, t_irql);
    *oldIrql = t_irql;
    t_irql = newIrql;
}

VOID KeLowerIrql(KIRQL newIrql)
{
    // Lowering to the current level is allowed; only a higher target fails.
    if (newIrql > t_irql) kmodel::Fail("KeLowerIrql to %u above the current IRQL %u", newIrql, t_irql);
    t_irql = newIrql;
}

KIRQL KeRaiseIrqlToDpcLevel()
{
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    // Returns the level from before the raise, for a later KeLowerIrql.
    return old;
}

namespace {

// Wraps the plain ULONG_PTR behind a KSPIN_LOCK in an atomic_ref, so the lock needs no storage
// beyond its own word.
std::atomic_ref<ULONG_PTR> LockWord(PKSPIN_LOCK lock) { return std::atomic_ref<ULONG_PTR>(*lock); }

void Acquire(PKSPIN_LOCK lock, const char* what)
{
    const ULONG_PTR me = ThreadToken();
    std::atomic_ref<ULONG_PTR> word = LockWord(lock);
    // A relaxed read is enough here, because a thread always sees its own earlier store of its
    // token. An owner acquiring again would spin forever, so this is reported instead.
    if (word.load(std::memory_order_relaxed) == me) {
        kmodel::Fail("%s: spin lock %p acquired again by its owner (deadlock)", what, static_cast<void*>(lock));
        return;
    }
    for (;;) {
        // expected must be reset on each pass, because a failed compare_exchange writes the
        // current owner's token into it. The weak form may also fail spuriously, and the loop
        // absorbs that.
        ULONG_PTR expected = 0;
        // Acquire ordering makes the writes the previous owner made under the lock visible to this
        // thread.
        if (word.compare_exchange_weak(expected, me, std::memory_order_acquire)) return;
        // Yielding lets the owner run and release even when there are more spinning threads than
        // cores.
        std::this_thread::yield();
    }
}

void Release(PKSPIN_LOCK lock, const char* what)
{
    std::atomic_ref<ULONG_PTR> word = LockWord(lock);
    // No token is 0, so releasing a free lock fails here too, not only releasing one held by
    // another thread.
    if (word.load(std::memory_order_relaxed) != ThreadToken()) {
        kmodel::Fail("%s: spin lock %p released by a thread that does not hold it", what, static_cast<void*>(lock));
        return;
    }
    // Release ordering publishes this thread's writes under the lock to whichever thread next wins
    // the compare-exchange.
    word.store(0, std::memory_order_release);
}

}  // namespace

// 0 is the free value that Acquire swaps against.
VOID KeInitializeSpinLock(PKSPIN_LOCK lock) { *lock = 0; }

VOID KeAcquireSpinLock(PKSPIN_LOCK lock, PKIRQL oldIrql)
{
    // The IRQL is raised before the lock is taken, so a holder is always at DISPATCH_LEVEL. That
    // is the level every release function here requires.
    RequireIrqlAtMost(DISPATCH_LEVEL, "KeAcquireSpinLock");
    KeRaiseIrql(DISPATCH_LEVEL, oldIrql);
    Acquire(lock, "KeAcquireSpinLock");
}

VOID KeReleaseSpinLock(PKSPIN_LOCK lock, KIRQL newIrql)
{
    // This runs in the reverse order of acquiring: check the level, release the word, then lower.
    // A caller that lowered its IRQL while holding the lock fails this exact-level check.
    RequireIrqlExactly(DISPATCH_LEVEL, "KeReleaseSpinLock");
    Release(lock, "KeReleaseSpinLock");
    KeLowerIrql(newIrql);
}

VOID KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK lock)
{
    // The IRQL does not change; the caller is already at DISPATCH_LEVEL and stays there after the
    // release.
    RequireIrqlExactly(DISPATCH_LEVEL, "KeAcquireSpinLockAtDpcLevel");
    Acquire(lock, "KeAcquireSpinLockAtDpcLevel");
}

VOID KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK lock)
{
    RequireIrqlExactly(DISPATCH_LEVEL, "KeReleaseSpinLockFromDpcLevel");
    Release(lock, "KeReleaseSpinLockFromDpcLevel");
}

// TRUE only when the word is 0. A lock held by any thread, the caller included, reads as busy, and
// the answer is only a snapshot.
BOOLEAN KeTestSpinLock(PKSPIN_LOCK lock) { return LockWord(lock).load() == 0; }

VOID KeAcquireInStackQueuedSpinLock(PKSPIN_LOCK lock, PKLOCK_QUEUE_HANDLE handle)
{
    RequireIrqlAtMost(DISPATCH_LEVEL, "KeAcquireInStackQueuedSpinLock");
    // The old IRQL is kept in the handle, so the release needs nothing but the handle.
    KeRaiseIrql(DISPATCH_LEVEL, &handle->OldIrql);
    Acquire(lock, "KeAcquireInStackQueuedSpinLock");
    // Waiters spin on the plain lock word rather than queue, so the queue link stays null. The
    // handle records only which lock is held.
    handle->LockQueue.Next = nullptr;
    handle->LockQueue.Lock = lock;
}

VOID KeReleaseInStackQueuedSpinLock(PKLOCK_QUEUE_HANDLE handle)
{
    RequireIrqlExactly(DISPATCH_LEVEL, "KeReleaseInStackQueuedSpinLock");
    Release(handle->LockQueue.Lock, "KeReleaseInStackQueuedSpinLock");
    // The lock pointer is cleared once released, so the handle no longer names a held lock.
    handle->LockQueue.Lock = nullptr;
    KeLowerIrql(handle->OldIrql);
}

VOID KeAcquireInStackQueuedSpinLockAtDpcLevel(PKSPIN_LOCK lock, PKLOCK_QUEUE_HANDLE handle)
{
    RequireIrqlExactly(DISPATCH_LEVEL, "KeAcquireInStackQueuedSpinLockAtDpcLevel");
    Acquire(lock, "KeAcquireInStackQueuedSpinLockAtDpcLevel");
    handle->LockQueue.Next = nullptr;
    handle->LockQueue.Lock = lock;
    // OldIrql records the level at acquire time, as the raising form does.
    handle->OldIrql = DISPATCH_LEVEL;
}

VOID KeReleaseInStackQueuedSpinLockFromDpcLevel(PKLOCK_QUEUE_HANDLE handle)
{
    RequireIrqlExactly(DISPATCH_LEVEL, "KeReleaseInStackQueuedSpinLockFromDpcLevel");
    Release(handle->LockQueue.Lock, "KeReleaseInStackQueuedSpinLockFromDpcLevel");
    // The IRQL stays at DISPATCH_LEVEL; only the lock word and the handle change.
    handle->LockQueue.Lock = nullptr;
}

// Interlocked operations: sequentially consistent, as the kernel's are full barriers.
template <typename T>
static std::atomic_ref<T> Atomic(T volatile* target)
{
    // atomic_ref takes a non-volatile T, so volatile is cast away. The atomic operations default
    // to sequentially consistent ordering.
    return std::atomic_ref<T>(*const_cast<T*>(target));
}

template <typename T>
static T Increment(T volatile* target)
{
    // fetch_add returns the old value, so 1 is added to return the new one: a target of 5 becomes
    // 6, and 6 is returned.
    return Atomic(target).fetch_add(1) + 1;
}
template <typename T>
static T Decrement(T volatile* target)
{
    // The new value is returned: a target of 1 becomes 0, and 0 is returned.
    return Atomic(target).fetch_sub(1) - 1;
}
// Returns the value found, whether or not it was replaced.
template <typename T>
static T CompareExchange(T volatile* target, T exchange, T comparand)
{
    // On failure compare_exchange_strong writes the current value into comparand; on success
    // comparand already equals it. With target 3, comparand 3 and exchange 7, the target becomes 7
    // and 3 is returned. With target 4, nothing changes and 4 is returned.
    Atomic(target).compare_exchange_strong(comparand, exchange);
    return comparand;
}

LONG InterlockedIncrement(LONG volatile* target) { return Increment(target); }
LONG InterlockedDecrement(LONG volatile* target) { return Decrement(target); }
// Unlike Increment and Decrement, exchange and fetch_* return the prior value.
LONG InterlockedExchange(LONG volatile* target, LONG value) { return Atomic(target).exchange(value); }
// The old value is returned: a target of 10 with value 5 becomes 15, and 10 is returned.
LONG InterlockedExchangeAdd(LONG volatile* target, LONG value) { return Atomic(target).fetch_add(value); }
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand)
{
    return CompareExchange(target, exchange, comparand);
}
// With a target of 0b0101 and value 0b0011, the target becomes 0b0111 and 0b0101 is returned.
LONG InterlockedOr(LONG volatile* target, LONG value) { return Atomic(target).fetch_or(value); }
LONG InterlockedAnd(LONG volatile* target, LONG value) { return Atomic(target).fetch_and(value); }
LONG64 InterlockedIncrement64(LONG64 volatile* target) { return Increment(target); }
LONG64 InterlockedDecrement64(LONG64 volatile* target) { return Decrement(target); }
LONG64 InterlockedExchange64(LONG64 volatile* target, LONG64 value) { return Atomic(target).exchange(value); }
LONG64 InterlockedExchangeAdd64(LONG64 volatile* target, LONG64 value) { return Atomic(target).fetch_add(value); }
LONG64 InterlockedCompareExchange64(LONG64 volatile* target, LONG64 exchange, LONG64 comparand)
{
    return CompareExchange(target, exchange, comparand);
}
PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value) { return Atomic(target).exchange(value); }
PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand)
{
    return CompareExchange(target, exchange, comparand);
}
