/*
 * Wraps a kernel mutex in lock methods: Lock waits without a timeout and always reports TRUE,
 * TryLock polls with a zero timeout, and both Reserved methods do nothing and return FALSE.
 */
#include "KernelMutex.h"

CKernelMutex::CKernelMutex() { KeInitializeMutex(&m_Mutex, 0); }

BOOLEAN CKernelMutex::Lock()
{
    KeWaitForSingleObject(&m_Mutex, Executive, KernelMode, FALSE, nullptr);
    return TRUE;
}

BOOLEAN CKernelMutex::ReservedLock() { return FALSE; }

BOOLEAN CKernelMutex::Unlock()
{
    KeReleaseMutex(&m_Mutex, FALSE);
    return TRUE;
}

BOOLEAN CKernelMutex::ReservedUnlock() { return FALSE; }

BOOLEAN CKernelMutex::TryLock()
{
    LARGE_INTEGER timeout;
    timeout.QuadPart = 0;
    // With a zero timeout the wait returns STATUS_TIMEOUT at once when another thread owns the
    // mutex, so TryLock reports FALSE.
    return KeWaitForSingleObject(&m_Mutex, Executive, KernelMode, FALSE, &timeout) == STATUS_SUCCESS;
}

BOOLEAN CKernelMutex::UnlockAfterTry()
{
    KeReleaseMutex(&m_Mutex, FALSE);
    return TRUE;
}
