/*
 * Hands out 64-byte aligned blocks through replaceable allocation hooks and takes them back.
 * KitAllocate asks the malloc hook for extra room, rounds up past a header, and stores the raw
 * pointer and the free hook just below the returned address. KitFree reads that header back, so
 * each block goes to the free hook current when it was made, even after ippSetMemoryHooks swaps
 * g_hooks.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ipps.h"
#include "kit_memory.h"

namespace qyx::dsp {
namespace {

constexpr size_t kAlignment = 64;

// In front of every aligned block: what the free hook needs to take it back.
struct BlockHeader {
    void* raw;
    void (*free)(void*);
};

const IppMemoryHooks kRuntimeHooks = {std::malloc, std::calloc, std::realloc, std::free};
IppMemoryHooks g_hooks = kRuntimeHooks;

}  // namespace

void* KitAllocate(size_t size)
{
    constexpr size_t kOverhead = kAlignment + sizeof(BlockHeader);
    // Stops size + kOverhead from wrapping around to a small request.
    if (size > SIZE_MAX - kOverhead) {
        return nullptr;
    }
    void* raw = g_hooks.pfnMalloc(size + kOverhead);
    if (raw == nullptr) {
        return nullptr;
    }
    // With a 16-byte header, raw 0x1008 gives first 0x1018 and aligned 0x1040, with the header at
    // 0x1030; rounding adds at most 63 bytes, so the block stays inside the allocation.
    const uintptr_t first = reinterpret_cast<uintptr_t>(raw) + sizeof(BlockHeader);
    const uintptr_t aligned = (first + kAlignment - 1) & ~static_cast<uintptr_t>(kAlignment - 1);
    const BlockHeader header = {raw, g_hooks.pfnFree};
    std::memcpy(reinterpret_cast<void*>(aligned - sizeof(BlockHeader)), &header, sizeof(header));
    return reinterpret_cast<void*>(aligned);
}

void KitFree(void* block)
{
    if (block == nullptr) {
        return;
    }
    BlockHeader header;
    std::memcpy(&header, static_cast<char*>(block) - sizeof(BlockHeader), sizeof(header));
    header.free(header.raw);
}

}  // namespace qyx::dsp

IppStatus ippSetMemoryHooks(const IppMemoryHooks* pHooks)
{
    if (pHooks == nullptr) {
        qyx::dsp::g_hooks = qyx::dsp::kRuntimeHooks;
        return ippStsNoErr;
    }
    // Only the malloc and free hooks are called here, so only those two must be set.
    if (pHooks->pfnMalloc == nullptr || pHooks->pfnFree == nullptr) {
        return ippStsNullPtrErr;
    }
    qyx::dsp::g_hooks = *pHooks;
    return ippStsNoErr;
}

IppStatus ippGetMemoryHooks(IppMemoryHooks* pHooks)
{
    if (pHooks == nullptr) {
        return ippStsNullPtrErr;
    }
    *pHooks = qyx::dsp::g_hooks;
    return ippStsNoErr;
}

Ipp32f* ippsMalloc_32f(int len)
{
    if (len < 1) {
        return nullptr;
    }
    // A len below 1 gives null without calling the hook.
    return static_cast<Ipp32f*>(qyx::dsp::KitAllocate(static_cast<size_t>(len) * sizeof(Ipp32f)));
}

void ippsFree(void* ptr) { qyx::dsp::KitFree(ptr); }
