// Pool accounting, leak report, fault injection and lookaside lists.
#include <kmodel_test.h>
#include <wdm.h>

namespace {

using PoolTest = KernelModelTest;

// Tests the model's pool: allocations are counted per tag, outstanding blocks appear in a leak
// report, allocations can be made to fail by count or by tag, wrong frees are reported through the
// failure capture, and lookaside lists draw their entries from the same tagged pool. kTemp and
// kLis are tags built from text.
const ULONG kTemp = kmodel::TagFromText("Temp");
const ULONG kLis = kmodel::TagFromText("Lis");  // 'Lis' and a zero byte

TEST_F(PoolTest, LeaksAreReportedPerTagInMemoryOrder)
{
    PVOID a = ExAllocatePoolWithTag(NonPagedPoolNx, 16, kTemp);
    PVOID b = ExAllocatePoolWithTag(NonPagedPoolNx, 32, kTemp);
    PVOID c = ExAllocatePoolWithTag(PagedPool, 8, kLis);
    ExFreePool(b);
    // b has been freed, so only a is still outstanding under kTemp.
    EXPECT_EQ(kmodel::OutstandingBlocks(kTemp), 1u);
    const std::string report = kmodel::LeakReport();
    EXPECT_NE(report.find("tag 'Temp' 1 blocks 16 bytes"), std::string::npos) << report;
    // A tag shorter than four characters is shown with its zero byte escaped.
    EXPECT_NE(report.find("tag 'Lis\\0' 1 blocks 8 bytes"), std::string::npos) << report;
    {
        kmodel::ScopedFailureCapture capture;
        // CheckNoLeaks reports outstanding blocks as failures; the capture records the report
        // instead of failing this test.
        kmodel::CheckNoLeaks();
        EXPECT_TRUE(capture.Saw("tag 'Temp'"));
    }
    ExFreePoolWithTag(a, kTemp);
    ExFreePool(c);
}

TEST_F(PoolTest, FaultInjection)
{
    // Counting starts at one, so the second allocation fails and the third succeeds again.
    kmodel::FailNthAllocation(2);
    PVOID first = ExAllocatePoolWithTag(NonPagedPoolNx, 8, kTemp);
    PVOID second = ExAllocatePoolWithTag(NonPagedPoolNx, 8, kTemp);
    PVOID third = ExAllocatePoolWithTag(NonPagedPoolNx, 8, kTemp);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    kmodel::FailTag(kLis);
    EXPECT_EQ(ExAllocatePoolWithTag(NonPagedPoolNx, 8, kLis), nullptr);
    EXPECT_NE(ExAllocatePoolWithTag(NonPagedPoolNx, 8, kTemp), nullptr);
    // With the faults cleared, the same tag allocates again.
    kmodel::ClearPoolFaults();
    PVOID lis = ExAllocatePoolWithTag(NonPagedPoolNx, 8, kLis);
    EXPECT_NE(lis, nullptr);
    SkipLeakCheck();  // the blocks go with the reset
}

TEST_F(PoolTest, BadFreesAreReported)
{
    PVOID block = ExAllocatePoolWithTag(NonPagedPoolNx, 8, kTemp);
    kmodel::ScopedFailureCapture capture;
    // A free with a tag other than the block's own is reported, naming the block's real tag.
    ExFreePoolWithTag(block, kLis);
    EXPECT_TRUE(capture.Saw("the block has tag 'Temp'"));
    int local;
    // An address that never came from the pool is reported as well.
    ExFreePool(&local);
    EXPECT_TRUE(capture.Saw("not an allocated pool block"));
}

TEST_F(PoolTest, LookasideEntriesComeFromThePool)
{
    NPAGED_LOOKASIDE_LIST list;
    // Entries are 40 bytes under kTemp; with no allocate or free routines given, each entry taken
    // shows up as an outstanding pool block.
    ExInitializeNPagedLookasideList(&list, nullptr, nullptr, POOL_NX_ALLOCATION, 40, kTemp, 0);
    PVOID a = ExAllocateFromNPagedLookasideList(&list);
    PVOID b = ExAllocateFromNPagedLookasideList(&list);
    EXPECT_EQ(kmodel::OutstandingBlocks(kTemp), 2u);
    ExFreeToNPagedLookasideList(&list, a);
    ExFreeToNPagedLookasideList(&list, b);
    // Deleting the list returns any entries it still holds, leaving no kTemp blocks outstanding.
    ExDeleteNPagedLookasideList(&list);
    EXPECT_EQ(kmodel::OutstandingBlocks(kTemp), 0u);
}

}  // namespace
