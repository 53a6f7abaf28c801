/*
 * Installs counting allocation hooks through ippSetMemoryHooks and checks that vectors and the
 * FFT, FIR and IIR objects allocate and free through them. It also checks that a failed allocation
 * becomes ippStsMemAllocErr and that a hook table with no free function is refused. The hook
 * functions share global counters and a budget. The fixture resets them and installs the table
 * before each test, and removes the hooks afterwards, so no test sees another's counts.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "ipps.h"

namespace {

// Counting hooks; a budget of 0 makes every allocation fail.
int g_allocations = 0;
int g_frees = 0;
int g_budget = 1000;

void* CountingMalloc(size_t size)
{
    // Each successful allocation uses up one unit of budget, and a failed one leaves the counters
    // alone.
    if (g_budget <= 0) return nullptr;
    --g_budget;
    ++g_allocations;
    return std::malloc(size);
}
void* NoArray(size_t, size_t) { return nullptr; }
void* NoRealloc(void*, size_t) { return nullptr; }
void CountingFree(void* p)
{
    ++g_frees;
    std::free(p);
}

class MemoryHooksTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The counters are globals that outlive each test, so they are reset here.
        g_allocations = g_frees = 0;
        g_budget = 1000;
        const IppMemoryHooks hooks = {CountingMalloc, NoArray, NoRealloc, CountingFree};
        ASSERT_EQ(ippStsNoErr, ippSetMemoryHooks(&hooks));
    }
    void TearDown() override { ippSetMemoryHooks(nullptr); }
};

TEST_F(MemoryHooksTest, EveryKitObjectGoesThroughTheHooks)
{
    Ipp32f* v = ippsMalloc_32f(1000);
    ASSERT_NE(nullptr, v);
    // Vectors from ippsMalloc_32f must start on a 64-byte boundary.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(v) % 64);
    v[999] = 1.0f;  // the whole length is usable

    IppsFFTSpec_R_32f* fft = nullptr;
    IppsFIRState_32f* fir = nullptr;
    IppsIIRState_32f* iir = nullptr;
    const float taps[8] = {1, 0, 0, 0, 1, 0, 0, 0};
    ASSERT_EQ(ippStsNoErr, ippsFFTInitAlloc_R_32f(&fft, 10, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone));
    ASSERT_EQ(ippStsNoErr, ippsFIRInitAlloc_32f(&fir, taps, 8, nullptr));
    ASSERT_EQ(ippStsNoErr, ippsIIRInitAlloc_32f(&iir, taps, 3, nullptr));
    // One hook allocation each for the vector and the three objects.
    EXPECT_EQ(4, g_allocations);

    ippsFree(v);
    ippsFFTFree_R_32f(fft);
    ippsFIRFree_32f(fir);
    ippsIIRFree_32f(iir);
    ippsFree(nullptr);
    // Freeing null reaches no hook, so the count stays at the four real blocks.
    EXPECT_EQ(4, g_frees);
}

TEST_F(MemoryHooksTest, ExhaustedHooksGiveMemoryErrors)
{
    g_budget = 0;
    const float tap = 1.0f;
    IppsFFTSpec_R_32f* fft = nullptr;
    IppsFIRState_32f* fir = nullptr;
    IppsIIRState_32f* iir = nullptr;
    const float taps[4] = {1, 0, 1, 0};
    EXPECT_EQ(nullptr, ippsMalloc_32f(16));
    EXPECT_EQ(ippStsMemAllocErr, ippsFFTInitAlloc_R_32f(&fft, 10, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone));
    EXPECT_EQ(ippStsMemAllocErr, ippsFIRInitAlloc_32f(&fir, &tap, 1, nullptr));
    // Order 1 takes 4 taps: b0, b1, a0, a1.
    EXPECT_EQ(ippStsMemAllocErr, ippsIIRInitAlloc_32f(&iir, taps, 1, nullptr));
    EXPECT_EQ(nullptr, ippsMalloc_32f(0));
}

TEST_F(MemoryHooksTest, BlocksReturnToTheHookTheyCameFrom)
{
    Ipp32f* v = ippsMalloc_32f(8);
    ASSERT_NE(nullptr, v);
    // Removing the hooks must not change how an existing block is released: it still goes to
    // CountingFree.
    ippSetMemoryHooks(nullptr);
    ippsFree(v);
    EXPECT_EQ(1, g_frees);
}

TEST_F(MemoryHooksTest, IncompleteTablesAreRefused)
{
    const IppMemoryHooks noFree = {CountingMalloc, NoArray, NoRealloc, nullptr};
    EXPECT_EQ(ippStsNullPtrErr, ippSetMemoryHooks(&noFree));
    IppMemoryHooks current{};
    ASSERT_EQ(ippStsNoErr, ippGetMemoryHooks(&current));
    // The refused table leaves the table installed by SetUp in place.
    EXPECT_EQ(&CountingFree, current.pfnFree);
}

}  // namespace
