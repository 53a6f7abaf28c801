/*
 * Tests that DspInstallMemoryHooks routes the IPP kit's allocations through pool blocks tagged
 * "IPP ", which the kmodel test harness counts. It also tests that the hook functions report
 * failure and refuse overflowing sizes. TearDown resets the hooks after each test.
 */
#include <ipp.h>

#include "EffectsTestFixture.h"
#include "effects/DspMemory.h"

namespace {

class DspMemoryTest : public EffectsTest {
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        ASSERT_EQ(STATUS_SUCCESS, DspInstallMemoryHooks());
    }
    void TearDown() override
    {
        ippSetMemoryHooks(nullptr);
        EffectsTest::TearDown();
    }
    const ULONG tag_ = kmodel::TagFromText("IPP ");
};

TEST_F(DspMemoryTest, KitObjectsComeFromTaggedPool)
{
    IppsFFTSpec_R_32f* fft = nullptr;
    ASSERT_EQ(ippStsNoErr, ippsFFTInitAlloc_R_32f(&fft, 10, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone));
    Ipp32f* buffer = ippsMalloc_32f(1024);
    ASSERT_NE(nullptr, buffer);
    // The FFT spec and the buffer each count as one outstanding tagged block.
    EXPECT_EQ(2u, kmodel::OutstandingBlocks(tag_));
    ippsFree(buffer);
    ippsFFTFree_R_32f(fft);
    EXPECT_EQ(0u, kmodel::OutstandingBlocks(tag_));
}

TEST_F(DspMemoryTest, ExhaustedPoolBecomesTheKitsMemoryError)
{
    // Every allocation under the tag fails from here on, and the hooks must pass this on as a null
    // result the kit turns into its memory error.
    kmodel::FailTag(tag_);
    IppsFIRState_32f* fir = nullptr;
    const float tap = 1.0f;
    EXPECT_EQ(ippStsMemAllocErr, ippsFIRInitAlloc_32f(&fir, &tap, 1, nullptr));
    EXPECT_EQ(nullptr, ippsMalloc_32f(16));
}

TEST_F(DspMemoryTest, HookTableInTheKitsOrder)
{
    IppMemoryHooks hooks{};
    ASSERT_EQ(ippStsNoErr, ippGetMemoryHooks(&hooks));
    EXPECT_EQ(&DspAllocate, hooks.pfnMalloc);
    EXPECT_EQ(&DspAllocateArray, hooks.pfnCalloc);
    EXPECT_EQ(&DspReallocate, hooks.pfnRealloc);
    EXPECT_EQ(&DspFree, hooks.pfnFree);
}

TEST_F(DspMemoryTest, ArrayAllocationRefusesAnOverflowingSize)
{
    // SIZE_MAX / 2 x 4 wraps around size_t, so the product is refused instead of being allocated
    // short.
    EXPECT_EQ(nullptr, DspAllocateArray(SIZE_MAX / 2, 4));
    PVOID block = DspAllocateArray(4, 8);
    ASSERT_NE(nullptr, block);
    // Reallocation is expected to fail here, with the original block still owned by the test and
    // freed next.
    EXPECT_EQ(nullptr, DspReallocate(block, 64));
    DspFree(block);
    DspFree(nullptr);
}

}  // namespace
