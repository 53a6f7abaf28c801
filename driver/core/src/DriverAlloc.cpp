/*
 * Pool helpers: allocation returns zero-filled memory or null, and freeing ignores a null block.
 */
#include "DriverAlloc.h"

PVOID AllocateZeroedPool(POOL_TYPE poolType, SIZE_T size, ULONG tag)
{
    PVOID block = ExAllocatePoolWithTag(poolType, size, tag);
    if (block) {
        RtlZeroMemory(block, size);
    }
    return block;
}

VOID FreePool(PVOID block)
{
    if (block) {
        ExFreePool(block);
    }
}
