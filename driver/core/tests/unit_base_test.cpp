/*
 * Tests for CUnitBase built on the DriverTest fixture. They cover copying source id lists and
 * reading them back, including the null-pointer and empty cases, and the resources status when the
 * pool allocation for the copy is made to fail. They also check interface lookup and the
 * aggregated case, where IUnknown calls made through IAudioUnit reach an outer object. Each test
 * starts its unit with one reference from NewUnit and drops it at the end.
 */
#include "UnitBase.h"

#include "DriverTestFixture.h"

namespace {

using UnitBaseTest = DriverTest;

// Allocates with the "Topo" tag, the same tag the fault test makes fail. It takes the first
// reference, so one Release answering 0 frees the unit.
CUnitBase* NewUnit(ULONG id, ULONG kind)
{
    auto* unit = new (NonPagedPoolNx, PoolTag("Topo")) CUnitBase(nullptr, id, kind);
    unit->AddRef();
    return unit;
}

TEST_F(UnitBaseTest, SourceIdsAreCopiedAndCountsClamped)
{
    CUnitBase* unit = NewUnit(7, UnitKindSelector);
    const ULONG ids[] = {3, 4, 5};
    ASSERT_EQ(unit->SetSourceIds(3, ids), STATUS_SUCCESS);
    EXPECT_EQ(unit->GetSourceCount(), 3u);

    // count starts above the three stored ids; the call lowers it to the number written, 3.
    ULONG count = 10;
    ULONG out[10] = {};
    ASSERT_EQ(unit->GetSourceIds(&count, out), STATUS_SUCCESS);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(out[2], 5u);
    EXPECT_EQ(unit->GetSourceIds(nullptr, out), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(unit->GetSourceIds(&count, nullptr), STATUS_INVALID_PARAMETER);

    EXPECT_EQ(unit->SetSourceIds(2, nullptr), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(unit->SetSourceIds(0, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(unit->GetSourceCount(), 0u);
    EXPECT_EQ(unit->Release(), 0u);
}

TEST_F(UnitBaseTest, SourceCopyFailureReportsResources)
{
    CUnitBase* unit = NewUnit(1, UnitKindMute);
    const ULONG ids[] = {2};
    kmodel::FailTag(kmodel::TagFromText("Topo"));
    EXPECT_EQ(unit->SetSourceIds(1, ids), STATUS_INSUFFICIENT_RESOURCES);
    // The injected fault is cleared before Release so later tag allocations succeed.
    kmodel::ClearPoolFaults();
    unit->Release();
}

TEST_F(UnitBaseTest, AnswersOnlyItsOwnInterfaces)
{
    CUnitBase* unit = NewUnit(2, UnitKindVolume);
    PVOID object = nullptr;
    ASSERT_EQ(unit->QueryInterface(IID_IAudioUnit, &object), STATUS_SUCCESS);
    EXPECT_EQ(object, static_cast<IAudioUnit*>(unit));
    static_cast<IAudioUnit*>(object)->Release();

    const GUID other = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    EXPECT_EQ(unit->QueryInterface(other, &object), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(unit->ApplyValues(0, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(unit->Release(), 0u);
}

// An aggregated unit forwards its IUnknown slots to the outer object.
TEST_F(UnitBaseTest, AggregatedUnitForwardsToItsOuterObject)
{
    struct Outer : IUnknown {
        int queries = 0, refs = 0;
        NTSTATUS QueryInterface(REFIID, PVOID*) override
        {
            ++queries;
            return STATUS_SUCCESS;
        }
        ULONG AddRef() override { return ++refs; }
        ULONG Release() override { return --refs; }
    } outer;
    auto* unit = new (NonPagedPoolNx, PoolTag("Topo")) CUnitBase(&outer, 1, UnitKindMute);
    // NonDelegatingAddRef counts on the unit itself, while AddRef through IAudioUnit lands in
    // outer.refs. The final NonDelegatingRelease balances only the first.
    unit->NonDelegatingAddRef();
    static_cast<IAudioUnit*>(unit)->AddRef();
    PVOID object;
    static_cast<IAudioUnit*>(unit)->QueryInterface(IID_IAudioUnit, &object);
    EXPECT_EQ(outer.refs, 1);
    EXPECT_EQ(outer.queries, 1);
    unit->NonDelegatingRelease();
}

}  // namespace
