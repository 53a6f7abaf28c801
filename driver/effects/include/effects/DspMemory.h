// The memory hooks through which the signal-processing kit takes its own memory from pool.
#pragma once
#include <wdm.h>

// Non-paged pool, tag "IPP ", not zero-filled; null on failure.
PVOID DspAllocate(SIZE_T size);
// The same for count x size bytes; null when the product does not fit.
PVOID DspAllocateArray(SIZE_T count, SIZE_T size);
// The kit never grows a block; answers null.
PVOID DspReallocate(PVOID block, SIZE_T size);
VOID DspFree(PVOID block);

// Hands the four hooks to the kit; called once before the first kit object is made.
NTSTATUS DspInstallMemoryHooks();
