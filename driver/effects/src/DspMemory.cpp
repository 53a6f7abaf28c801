/*
 * Routes the signal-processing kit's memory requests to tagged non-paged pool.
 * DspInstallMemoryHooks passes the four functions below to ippSetMemoryHooks and turns the kit's
 * status into an NTSTATUS.
 */
#include "effects/DspMemory.h"

#include <ipp.h>

#include "PoolTags.h"

PVOID DspAllocate(SIZE_T size) { return ExAllocatePoolWithTag(NonPagedPoolNx, size, kDspKitTag); }

PVOID DspAllocateArray(SIZE_T count, SIZE_T size)
{
    // Rejects a count whose product with size would wrap SIZE_T; for example, size 8 allows counts
    // up to SIZE_T max / 8. A zero size skips the test and requests a zero-byte block.
    if (size != 0 && count > static_cast<SIZE_T>(-1) / size) {
        return nullptr;
    }
    return DspAllocate(count * size);
}

PVOID DspReallocate(PVOID, SIZE_T) { return nullptr; }

VOID DspFree(PVOID block)
{
    if (block != nullptr) {
        ExFreePoolWithTag(block, kDspKitTag);
    }
}

NTSTATUS DspInstallMemoryHooks()
{
    // The order is the kit's: allocate, allocate array, reallocate, free.
    static const IppMemoryHooks hooks = {DspAllocate, DspAllocateArray, DspReallocate, DspFree};
    return ippSetMemoryHooks(&hooks) == ippStsNoErr ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}
