// Allocation of the kit's own memory through the installed hooks.
#pragma once
#include <cstddef>

namespace qyx::dsp {

// A 64-byte aligned block of size bytes from the allocate hook, not zero-filled; null on
// failure or when the size cannot be represented. The block remembers the free hook it needs.
void* KitAllocate(size_t size);
// Returns a block of KitAllocate to its hook; null is ignored.
void KitFree(void* block);

}  // namespace qyx::dsp
