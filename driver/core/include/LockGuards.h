// Scope guards of the driver's two kinds of lock: the kernel mutex (PASSIVE_LEVEL and
// APC_LEVEL callers) and the spin lock (raises to DISPATCH_LEVEL while held).
#pragma once
#include <wdm.h>

#include "KernelMutex.h"

class CMutexGuard {
public:
    explicit CMutexGuard(CKernelMutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
    ~CMutexGuard() { m_Mutex.Unlock(); }
    CMutexGuard(const CMutexGuard&) = delete;
    CMutexGuard& operator=(const CMutexGuard&) = delete;

private:
    CKernelMutex& m_Mutex;
};

class CSpinLockGuard {
public:
    explicit CSpinLockGuard(PKSPIN_LOCK lock) : m_Lock(lock) { KeAcquireSpinLock(m_Lock, &m_OldIrql); }
    ~CSpinLockGuard() { KeReleaseSpinLock(m_Lock, m_OldIrql); }
    CSpinLockGuard(const CSpinLockGuard&) = delete;
    CSpinLockGuard& operator=(const CSpinLockGuard&) = delete;

private:
    PKSPIN_LOCK m_Lock;
    KIRQL m_OldIrql;
};
