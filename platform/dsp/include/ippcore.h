// Memory hooks of the signal-processing kit.
//
// Every block the kit allocates for itself (aligned vectors, FFT, FIR and IIR states) comes
// from the installed hooks. A kernel-mode client installs hooks that allocate from its pool
// before its first kit call; without hooks the kit uses the C runtime heap.
#pragma once
#include "ipptypes.h"

// The table the kit reads, in this order: allocate, allocate array, reallocate, free.
// The kit never relies on the array allocation zero-filling and never reallocates, so a
// reallocation hook that always answers null is fine.
struct IppMemoryHooks {
    void* (*pfnMalloc)(size_t size);
    void* (*pfnCalloc)(size_t count, size_t size);
    void* (*pfnRealloc)(void* ptr, size_t size);
    void (*pfnFree)(void* ptr);
};

// Installs the hooks (copied). Null restores the C runtime defaults. A table with a null
// allocate or free entry is refused with ippStsNullPtrErr. Blocks keep the free hook they
// were allocated with, so changing hooks while kit objects exist is safe.
IppStatus ippSetMemoryHooks(const IppMemoryHooks* pHooks);

// The hooks in force.
IppStatus ippGetMemoryHooks(IppMemoryHooks* pHooks);
