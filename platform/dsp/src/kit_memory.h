// Allocation of the kit's own memory through the installed hooks.
#pragma once
#include <cstddef>

#include "ipptypes.h"

namespace qyx::dsp {

// A 64-byte aligned block of size bytes from the allocate hook, not zero-filled; null on
// failure or when the size cannot be represented. The block remembers the free hook it needs.
void* KitAllocate(size_t size);
// Returns a block of KitAllocate to its hook; null is ignored.
void KitFree(void* block);

// Ends an object made in a KitAllocate block and frees the block: the kit's Free calls.
template <typename T>
IppStatus KitDelete(T* object)
{
    if (object == nullptr) {
        return ippStsNullPtrErr;
    }
    object->~T();
    KitFree(object);
    return ippStsNoErr;
}

}  // namespace qyx::dsp
