// CKernelMutex: the lock of the device object, the stream engines and some control nodes.
// A KMUTEX underneath, so the owning thread may take it again.
#pragma once
#include "DriverAlloc.h"

class CKernelMutex : public CPoolObject {
public:
    CKernelMutex();
    virtual ~CKernelMutex() = default;

    virtual BOOLEAN Lock();
    virtual BOOLEAN ReservedLock();
    virtual BOOLEAN Unlock();
    virtual BOOLEAN ReservedUnlock();
    virtual BOOLEAN TryLock();
    virtual BOOLEAN UnlockAfterTry();

private:
    KMUTEX m_Mutex;
};
