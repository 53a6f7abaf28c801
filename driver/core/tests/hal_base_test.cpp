/*
 * Drives CHalBase through TestHal, whose probe adds whatever units a test has placed in its array,
 * so each test builds a topology, calls Init and checks what the base did to the units. The
 * fixture creates the HAL in SetUp. Add allocates a unit, keeps one reference to it and queues it
 * for the probe, and TearDown drops those references and then the HAL. TestUnit counts value
 * writes and records what a selector binds into it, and TestSelector records the listeners added
 * to it, so binding order, rewriting stored values and failure paths can all be seen from the
 * test.
 */
#include "HalBase.h"

#include "DriverTestFixture.h"
#include "UnitBase.h"

namespace {

// A unit that counts the values it writes and may listen to a selector.
class TestUnit : public CUnitBase, public ISelectorInputListener {
public:
    // The listens flag decides whether the unit answers queries for ISelectorInputListener; with
    // it off, the unit looks like a plain unit to the HAL.
    TestUnit(ULONG id, ULONG kind, bool listens) : CUnitBase(nullptr, id, kind), listens_(listens) {}
    DECLARE_STD_UNKNOWN()
    {
        if (listens_ && IsEqualGUID(iid, IID_ISelectorInputListener)) {
            return ReturnInterface(static_cast<ISelectorInputListener*>(this), object);
        }
        return CUnitBase::NonDelegatingQueryInterface(iid, object);
    }
    NTSTATUS ApplyValues(ULONG, PVOID) override
    {
        // Counts every write of stored values; the tests compare this count with the number of
        // Init, FinishTopology and power-up passes that reached the unit.
        ++applied;
        // Returning applyStatus lets a test make one unit fail a write pass and see where the pass
        // stops.
        return applyStatus;
    }
    NTSTATUS SelectorChanged(ULONG, ULONG) override { return STATUS_SUCCESS; }
    NTSTATUS SetSelectedInput(ULONG value) override
    {
        selected = value;
        return STATUS_SUCCESS;
    }
    NTSTATUS SetInputIndex(ULONG value) override
    {
        inputIndex = value;
        return STATUS_SUCCESS;
    }
    int applied = 0;
    NTSTATUS applyStatus = STATUS_SUCCESS;
    ULONG selected = 0, inputIndex = 0;

private:
    bool listens_;
};

class TestSelector : public CUnitBase, public ISelectorNode {
public:
    explicit TestSelector(ULONG id) : CUnitBase(nullptr, id, UnitKindSelector) {}
    DECLARE_STD_UNKNOWN()
    {
        if (IsEqualGUID(iid, IID_ISelectorNode)) {
            return ReturnInterface(static_cast<ISelectorNode*>(this), object);
        }
        return CUnitBase::NonDelegatingQueryInterface(iid, object);
    }
    // Always reports input 2 as selected; the first test expects that value to arrive in a bound
    // unit's SetSelectedInput.
    NTSTATUS GetSelected(PULONG input) override
    {
        *input = 2;
        return STATUS_SUCCESS;
    }
    NTSTATUS SetSelected(ULONG) override { return STATUS_SUCCESS; }
    NTSTATUS GetInputCount(PULONG count) override
    {
        *count = m_SourceCount;
        return STATUS_SUCCESS;
    }
    NTSTATUS AddInput(ISelectorInputListener* listener) override
    {
        // Keeps listeners in the order the HAL adds them, so the last entry shows which unit was
        // bound last.
        added[addedCount++] = listener;
        return STATUS_SUCCESS;
    }
    ISelectorInputListener* added[16] = {};
    int addedCount = 0;
};

// A variant whose probe adds the units a test gives it.
class TestHal : public CHalBase {
public:
    TestHal() : CHalBase(nullptr) {}
    // Adds the queued units in array order before returning probeStatus, so a failing probe still
    // leaves added units that Init must then drop.
    NTSTATUS ProbHW() override
    {
        for (int i = 0; i < count; ++i) {
            AddUnit(units[i]);
        }
        return probeStatus;
    }
    PAUDIOUNIT units[16] = {};
    int count = 0;
    NTSTATUS probeStatus = STATUS_SUCCESS;
};

class HalBaseTest : public DriverTest {
protected:
    // Allocates a unit from nonpaged pool, takes the reference that TearDown later releases and
    // queues it for the next probe; the arguments are passed to T's constructor by value.
    template <typename T, typename... Args>
    T* Add(Args... args)
    {
        T* unit = new (NonPagedPoolNx, PoolTag("Topo")) T(args...);
        unit->NonDelegatingAddRef();
        hal_->units[hal_->count++] = unit;
        return unit;
    }
    void SetUp() override
    {
        DriverTest::SetUp();
        hal_ = new (NonPagedPoolNx, PoolTag("PcCr")) TestHal;
        hal_->NonDelegatingAddRef();
    }
    void TearDown() override
    {
        // Each unit gave the fixture one reference in Add, released here; the HAL itself goes with
        // NonDelegatingRelease, and DriverTest::TearDown then checks that no pool is left.
        for (int i = 0; i < hal_->count; ++i) {
            hal_->units[i]->Release();
        }
        hal_->NonDelegatingRelease();
        DriverTest::TearDown();
    }
    TestHal* hal_ = nullptr;
};

TEST_F(HalBaseTest, InitBindsListenersUpSingleSourceChainsFarthestFirst)
{
    // 1 -> 2 -> selector 5 input 1; 3 (two sources) -> selector input 2.
    auto* far = Add<TestUnit>(1, UnitKindMute, true);
    const ULONG one = 1;
    far->SetSourceIds(1, &one);  // its own source 1: a cycle onto itself must not hang
    auto* near = Add<TestUnit>(2, UnitKindVolume, true);
    near->SetSourceIds(1, &one);
    auto* twoSources = Add<TestUnit>(3, UnitKindVolume, true);
    const ULONG two[] = {1, 2};
    twoSources->SetSourceIds(2, two);
    auto* selector = Add<TestSelector>(5);
    const ULONG inputs[] = {2, 3};
    selector->SetSourceIds(2, inputs);

    ASSERT_EQ(hal_->Init(nullptr, nullptr, nullptr, nullptr), STATUS_SUCCESS);
    ASSERT_GE(selector->addedCount, 2);
    // Unit 1 is reached only through unit 2, so it is bound first, and unit 2, the selector's
    // direct input, is added last.
    EXPECT_EQ(selector->added[selector->addedCount - 1], static_cast<ISelectorInputListener*>(near));
    // Unit 2 is the selector's first source id and gets input index 1; the selected input 2 comes
    // from TestSelector::GetSelected.
    EXPECT_EQ(near->inputIndex, 1u);
    EXPECT_EQ(near->selected, 2u);
    // Unit 1 sits behind unit 2 on the same single-source chain and takes the same index, even
    // though its own source id points back to itself.
    EXPECT_EQ(far->inputIndex, 1u);
    EXPECT_EQ(twoSources->inputIndex, 0u);  // not on a single-source chain
    // Init wrote stored values to the unit exactly once.
    EXPECT_EQ(near->applied, 1);
    // Four units were probed: the three TestUnits and the selector.
    EXPECT_EQ(hal_->GetUnitCount(), 4u);
}

TEST_F(HalBaseTest, SelectorWithElevenSourcesIsNotBound)
{
    auto* unit = Add<TestUnit>(1, UnitKindMute, true);
    auto* selector = Add<TestSelector>(5);
    // Eleven source ids, all naming unit 1: Init still succeeds, but no listener is added and the
    // unit keeps input index 0.
    const ULONG ids[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    selector->SetSourceIds(11, ids);
    ASSERT_EQ(hal_->Init(nullptr, nullptr, nullptr, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(selector->addedCount, 0);
    EXPECT_EQ(unit->inputIndex, 0u);
}

TEST_F(HalBaseTest, FindsTheLastUnitWithAnIdAndAppliesValuesOncePerD0)
{
    Add<TestUnit>(4, UnitKindMute, false);
    // Two units share id 4, and the lookup below returns the one added later.
    auto* later = Add<TestUnit>(4, UnitKindVolume, false);
    ASSERT_EQ(hal_->Init(nullptr, nullptr, nullptr, nullptr), STATUS_SUCCESS);
    PAUDIOUNIT found = nullptr;
    ASSERT_EQ(hal_->FindUnitById(4, &found), STATUS_SUCCESS);
    EXPECT_EQ(found, static_cast<IAudioUnit*>(later));
    // An id that no unit carries gives STATUS_UNSUCCESSFUL.
    EXPECT_EQ(hal_->FindUnitById(9, &found), STATUS_UNSUCCESSFUL);

    POWER_STATE state;
    state.DeviceState = PowerDeviceD3;
    // Going to D3 and back to D0 makes the HAL write stored values again.
    hal_->PowerChangeState(state);
    state.DeviceState = PowerDeviceD0;
    hal_->PowerChangeState(state);
    // A second D0 request while already in D0 writes nothing more.
    hal_->PowerChangeState(state);
    EXPECT_EQ(later->applied, 2);  // Init, then one return to D0
}

// Writing the stored values goes through the units in list order and ends at the first one that
// fails, whose status is the result; the units after it are not written.
TEST_F(HalBaseTest, ApplyingStoredValuesStopsAtTheFirstFailingUnit)
{
    auto* first = Add<TestUnit>(1, UnitKindMute, false);
    auto* failing = Add<TestUnit>(2, UnitKindVolume, false);
    auto* after = Add<TestUnit>(3, UnitKindVolume, false);
    ASSERT_EQ(hal_->Init(nullptr, nullptr, nullptr, nullptr), STATUS_SUCCESS);

    failing->applyStatus = STATUS_DEVICE_NOT_READY;
    after->applyStatus = STATUS_INVALID_DEVICE_REQUEST;
    // FinishTopology makes a second pass: first and failing are written again, failing's status
    // ends the pass, and after keeps its single write from Init, so its own error status never
    // shows.
    EXPECT_EQ(hal_->FinishTopology(), STATUS_DEVICE_NOT_READY);
    EXPECT_EQ(first->applied, 2);
    EXPECT_EQ(failing->applied, 2);
    EXPECT_EQ(after->applied, 1) << "a unit after the failing one is not written";

    // At start the failure is Init's result.
    hal_->NonDelegatingRelease();
    // A fresh HAL over the same three unit objects; failing still returns STATUS_DEVICE_NOT_READY,
    // so the write pass inside Init stops there. The units keep the references taken by Add, which
    // TearDown releases as before.
    hal_ = new (NonPagedPoolNx, PoolTag("PcCr")) TestHal;
    hal_->NonDelegatingAddRef();
    hal_->units[0] = first;
    hal_->units[1] = failing;
    hal_->units[2] = after;
    hal_->count = 3;
    EXPECT_EQ(hal_->Init(nullptr, nullptr, nullptr, nullptr), STATUS_DEVICE_NOT_READY);
    // The pass inside the second Init stopped at failing, so after still has only its first write.
    EXPECT_EQ(after->applied, 1);
}

TEST_F(HalBaseTest, FailedProbeLeavesEmptyListsAndNoBus)
{
    Add<TestUnit>(1, UnitKindMute, false);
    hal_->probeStatus = STATUS_DEVICE_CONFIGURATION_ERROR;
    // Init returns the probe's status.
    EXPECT_EQ(hal_->Init(nullptr, nullptr, nullptr, nullptr), STATUS_DEVICE_CONFIGURATION_ERROR);
    // The units the probe added are dropped, so the count is zero.
    EXPECT_EQ(hal_->GetUnitCount(), 0u);
    // Preset to a non-null value so the test sees GetUnit clear its output on failure.
    PAUDIOUNIT unit = reinterpret_cast<PAUDIOUNIT>(1);
    EXPECT_EQ(hal_->GetUnit(0, &unit), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(unit, nullptr);
}

TEST_F(HalBaseTest, ControlChangesReachRegisteredListeners)
{
    ASSERT_EQ(hal_->Init(nullptr, nullptr, nullptr, nullptr), STATUS_SUCCESS);
    // Static because the callback is a captureless lambda turned into a function pointer, so it
    // can only reach state it doesn't capture.
    static int calls;
    calls = 0;
    PVOID handle = nullptr;
    ASSERT_EQ(hal_->RegisterCallback([](PVOID, PVOID, PVOID) { ++calls; }, nullptr, &handle), STATUS_SUCCESS);
    // Notifying the HAL's callback object runs the registered callback once.
    ExNotifyCallback(hal_->CallbackObject(), nullptr, nullptr);
    EXPECT_EQ(calls, 1);
    hal_->UnregisterCallback(handle);
    // A null callback with a null handle pointer is refused.
    EXPECT_EQ(hal_->RegisterCallback(nullptr, nullptr, nullptr), STATUS_UNSUCCESSFUL);
    EngineInfo info;
    // Engine index 3 is accepted; a null output pointer is refused with STATUS_INVALID_PARAMETER.
    EXPECT_EQ(hal_->GetEngineInfo(3, &info), STATUS_SUCCESS);
    EXPECT_EQ(hal_->GetEngineInfo(0, nullptr), STATUS_INVALID_PARAMETER);
}

}  // namespace
