// Pool allocation for every driver object.
//
// Driver objects are created with `new (pool type, tag) CClass(...)`: the block comes from
// ExAllocatePoolWithTag and is zero-filled; a failed allocation yields null, which callers turn
// into STATUS_INSUFFICIENT_RESOURCES. Release goes back to ExFreePool.
//
// The operators are class members of `CPoolObject` rather than global replacements: the driver
// runs inside a user-mode test process here, whose own global new/delete must stay untouched.
#pragma once
#include <wdm.h>

#include <new>

// Tags are written as their four characters in memory order, as pool tools display them.
constexpr ULONG PoolTag(const char (&text)[5])
{
    return static_cast<ULONG>(static_cast<UCHAR>(text[0])) | static_cast<ULONG>(static_cast<UCHAR>(text[1])) << 8 |
           static_cast<ULONG>(static_cast<UCHAR>(text[2])) << 16 |
           static_cast<ULONG>(static_cast<UCHAR>(text[3])) << 24;
}

PVOID AllocateZeroedPool(POOL_TYPE poolType, SIZE_T size, ULONG tag);
VOID FreePool(PVOID block);

// Frees the blocks an owner holds (null ones too, as FreePool allows) and clears its pointers.
template <typename... Blocks>
VOID FreeAndClear(Blocks*&... blocks)
{
    ((FreePool(blocks), blocks = nullptr), ...);
}

class CPoolObject {
public:
    static void* operator new(size_t size, POOL_TYPE poolType, ULONG tag) noexcept
    {
        return AllocateZeroedPool(poolType, size, tag);
    }
    // Matching placement form; only reached if a constructor could throw, which none does.
    static void operator delete(void* block, POOL_TYPE, ULONG) noexcept { FreePool(block); }
    static void operator delete(void* block) noexcept { FreePool(block); }

    static void* operator new(size_t) = delete;
    static void* operator new[](size_t) = delete;
};

// Objects of classes that are not pool objects (the effect engine's processors) placed in a
// zeroed pool block; null when the pool has none.
template <typename T>
T* NewInPool(POOL_TYPE poolType, ULONG tag)
{
    PVOID block = AllocateZeroedPool(poolType, sizeof(T), tag);
    return block ? new (block) T : nullptr;
}

// Destroys and frees an object of NewInPool and clears the pointer; null does nothing.
template <typename T>
VOID DeleteInPool(T*& object)
{
    if (object) {
        object->~T();
        FreePool(object);
        object = nullptr;
    }
}
