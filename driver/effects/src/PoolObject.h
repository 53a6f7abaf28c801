// Effect objects that own other effect objects create them in tagged non-paged pool.
#pragma once
#include <wdm.h>

#include <new>
#include <utility>

// Zero-filled non-paged block of the tag with a T constructed in it; null when the pool is
// exhausted.
template <typename T, typename... Args>
T* NewInPool(ULONG tag, Args&&... args)
{
    void* block = ExAllocatePoolWithTag(NonPagedPoolNx, sizeof(T), tag);
    if (block == nullptr) {
        return nullptr;
    }
    RtlZeroMemory(block, sizeof(T));
    return new (block) T(std::forward<Args>(args)...);
}

// Ends an object of NewInPool and returns its block; null is ignored.
template <typename T>
void DeleteInPool(T* object, ULONG tag)
{
    if (object != nullptr) {
        object->~T();
        ExFreePoolWithTag(object, tag);
    }
}
