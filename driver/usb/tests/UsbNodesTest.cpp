// USB unit base and the unit-bound nodes, against small in-memory units.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "AdapterTestBed.h"
#include "CallbackBus.h"
#include "DriverTestFixture.h"
#include "LevelControl.h"
#include "SettingsStore.h"
#include "SwitchControl.h"
#include "UsbNodes.h"
#include "UsbUnitBase.h"

namespace {

// Exercises the USB unit base and the nodes bound to a unit, using in-memory fake units, a fake
// hardware-abstraction object and a test bed whose device settings persist for the whole test.
// Fakes implement the unit-side interfaces and record the calls they get, so each test can check
// what a node forwarded, clamped or refused. Nodes are built with Make, initialized against a fake
// unit and the bed's device object, then driven through their public methods. Stored settings are
// read back through AccessSetting under the name "Unit05_" used throughout. kDescriptor is only a
// non-null descriptor for CUsbUnitBase::Init, which refuses a null one.
constexpr UCHAR kDescriptor[] = {4, 0x24, 5, 9};

// Allocates T from the non-paged pool with a null outer unknown and takes one reference, so each
// object made here must be released exactly once by the test.
template <typename T, typename... Args>
T* Make(Args... args)
{
    T* object = new (NonPagedPoolNx, PoolTag("test")) T(nullptr, args...);
    object->AddRef();
    return object;
}

// A selector unit that keeps its selection in memory.
class FakeSelectorUnit : public ISelectorNode, public CUsbUnitBase {
public:
    FakeSelectorUnit(PUNKNOWN outer, ULONG id) : CUsbUnitBase(outer, id) {}
    DECLARE_STD_UNKNOWN()
    {
        if (IsEqualGUID(iid, IID_ISelectorNode)) {
            return ReturnInterface(static_cast<ISelectorNode*>(this), object);
        }
        return CUsbUnitBase::NonDelegatingQueryInterface(iid, object);
    }
    // Reports whatever was last set, starting from 2, which is what a selector node with no stored
    // selection is expected to adopt.
    NTSTATUS GetSelected(PULONG input) override
    {
        *input = selected;
        return STATUS_SUCCESS;
    }
    NTSTATUS SetSelected(ULONG input) override
    {
        selected = input;
        return STATUS_SUCCESS;
    }
    NTSTATUS GetInputCount(PULONG count) override
    {
        *count = 3;
        return STATUS_SUCCESS;
    }
    // Returns STATUS_NOT_IMPLEMENTED because no test here adds inputs.
    NTSTATUS AddInput(ISelectorInputListener*) override { return STATUS_NOT_IMPLEMENTED; }
    ULONG selected = 2;
};

// A terminal unit with two endpoint types.
class FakeTerminalUnit : public ITerminalNode, public CUsbUnitBase {
public:
    FakeTerminalUnit(PUNKNOWN outer, ULONG id) : CUsbUnitBase(outer, id) {}
    DECLARE_STD_UNKNOWN()
    {
        if (IsEqualGUID(iid, IID_ITerminalNode)) {
            return ReturnInterface(static_cast<ITerminalNode*>(this), object);
        }
        return CUsbUnitBase::NonDelegatingQueryInterface(iid, object);
    }
    NTSTATUS GetType(PULONG type) override
    {
        *type = current;
        return STATUS_SUCCESS;
    }
    NTSTATUS GetTypeCount(PULONG count) override
    {
        *count = 2;
        return STATUS_SUCCESS;
    }
    NTSTATUS GetTypes(PULONG types) override
    {
        types[0] = EndpointHeadphones;
        types[1] = EndpointSpeaker;
        return STATUS_SUCCESS;
    }
    NTSTATUS SetType(ULONG type) override
    {
        sets.push_back(type);
        current = type;
        return STATUS_SUCCESS;
    }
    // Type index 1 has one jack record.
    NTSTATUS GetJackCount(PULONG count, ULONG typeIndex) override
    {
        *count = typeIndex == 1 ? 1 : 0;
        return STATUS_SUCCESS;
    }
    NTSTATUS GetJacks(ULONG size, PVOID jacks, ULONG typeIndex) override
    {
        if (typeIndex != 1 || size < sizeof(JackRecord)) {
            return STATUS_INVALID_PARAMETER;
        }
        *static_cast<JackRecord*>(jacks) = {0x3F, 0, 1, 1, 0, 0, 0, plugged, 0};
        return STATUS_SUCCESS;
    }
    NTSTATUS GetEngineInfo(EngineInfo*) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS SetEngineInfo(const EngineInfo*) override { return STATUS_NOT_IMPLEMENTED; }
    ULONG current = EndpointHeadphones;
    ULONG plugged = 1;
    std::vector<ULONG> sets;
};

// An effect unit answering the parameter-block interface.
class FakeEffectUnit : public IVendorNode20, public CUsbUnitBase {
public:
    FakeEffectUnit(PUNKNOWN outer, ULONG id) : CUsbUnitBase(outer, id) {}
    DECLARE_STD_UNKNOWN()
    {
        if (IsEqualGUID(iid, IID_IVendorNode20)) {
            return ReturnInterface(static_cast<IVendorNode20*>(this), object);
        }
        return CUsbUnitBase::NonDelegatingQueryInterface(iid, object);
    }
    NTSTATUS GetIdentity(GUID*) override { return STATUS_SUCCESS; }
    NTSTATUS GetParameterCount(PULONG count) override
    {
        *count = 4;
        return STATUS_SUCCESS;
    }
    // Records each forwarded block as an (offset, count) pair, so a test can check that blocks a
    // node refuses never reach the unit.
    NTSTATUS ReadParameters(ULONG offset, ULONG count, PLONG) override
    {
        reads.push_back({offset, count});
        return STATUS_SUCCESS;
    }
    NTSTATUS WriteParameters(ULONG, ULONG, const LONG*) override { return STATUS_SUCCESS; }
    NTSTATUS GetParameterInfo(ULONG, PLONG, PLONG, PLONG) override { return STATUS_SUCCESS; }
    NTSTATUS SetSource(ULONG) override { return STATUS_SUCCESS; }
    std::vector<std::pair<ULONG, ULONG>> reads;
};

// Sets the node's parameter count to 4 in its constructor, matching what FakeEffectUnit reports,
// so range checks have a known limit.
class FourParameterNode : public CUsbVendorNode20 {
public:
    FourParameterNode(PUNKNOWN outer, ULONG id) : CUsbVendorNode20(outer, id) { m_ParameterCount = 4; }
};

// The hardware-abstraction object's IAudioHal.
class FakeHal : public IAudioHal {
public:
    NTSTATUS QueryInterface(REFIID iid, PVOID* object) override
    {
        if (IsEqualGUID(iid, IID_IAudioHal)) {
            *object = static_cast<IAudioHal*>(this);
            return STATUS_SUCCESS;
        }
        return STATUS_INVALID_PARAMETER;
    }
    // The fake lives on the stack, so reference counting is a no-op and both calls always return
    // 1.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    // Records the unit id and returns refreshStatus, which a test sets to a failure to drive the
    // rollback path.
    NTSTATUS RefreshEndpoints(ULONG unitId) override
    {
        refreshed.push_back(unitId);
        return refreshStatus;
    }
    NTSTATUS GetCallbackObject(PCALLBACK_OBJECT* callback) override
    {
        *callback = bus;
        return STATUS_SUCCESS;
    }
    NTSTATUS BuildTopology(PUSB_INTERFACE_DESCRIPTOR, ULONG) override { return STATUS_SUCCESS; }
    NTSTATUS BuildStreams(PUSB_CONFIGURATION_DESCRIPTOR, PUSB_INTERFACE_DESCRIPTOR, ULONG) override
    {
        return STATUS_SUCCESS;
    }
    NTSTATUS CollectStreamUnits(PSTREAMENGINE, ULONG) override { return STATUS_SUCCESS; }
    NTSTATUS InitCodecRegisters() override { return STATUS_SUCCESS; }
    PCALLBACK_OBJECT bus = nullptr;
    NTSTATUS refreshStatus = STATUS_SUCCESS;
    std::vector<ULONG> refreshed;
};

// A control on the terminal's path that records the endpoint types it is given.
class PathControl : public CMuteControl {
public:
    PathControl(PUNKNOWN outer, ULONG id) : CMuteControl(outer, id) {}
    // Records the type and callback it receives, then defers to the mute control so its normal
    // handling still runs.
    NTSTATUS SetEndpointType(ULONG type, PCALLBACK_OBJECT callback) override
    {
        calls.push_back({type, callback});
        return CMuteControl::SetEndpointType(type, callback);
    }
    std::vector<std::pair<ULONG, PCALLBACK_OBJECT>> calls;
};

class UsbNodesTest : public DriverTest {
protected:
    // The bed is built after the base fixture is set up and destroyed before the base is torn
    // down, so it never outlives the driver environment it depends on.
    void SetUp() override
    {
        DriverTest::SetUp();
        bed.emplace();
    }
    void TearDown() override
    {
        bed.reset();
        DriverTest::TearDown();
    }
    // Returns nullopt when the read fails, which lets tests tell a missing setting apart from a
    // stored zero.
    std::optional<ULONG> StoredSingle(PCWSTR name)
    {
        ULONG value = 0;
        if (!NT_SUCCESS(AccessSetting(bed->Fdo(), SettingsRead, &value, sizeof(value), name))) {
            return std::nullopt;
        }
        return value;
    }
    // Reads up to four source ids and returns 0xFFFFFFFF when the node reports none, so "no
    // source" cannot be mistaken for a source id of 0.
    ULONG FirstSource(PAUDIOUNIT node)
    {
        ULONG ids[4] = {}, count = 4;
        node->GetSourceIds(&count, ids);
        return count ? ids[0] : 0xFFFFFFFF;
    }
    std::optional<AdapterTestBed> bed;
    int device = 0;  // stands for the device object's IUnknown: never called here
    PUNKNOWN DeviceUnknown() { return reinterpret_cast<PUNKNOWN>(&device); }
};

TEST_F(UsbNodesTest, NodesOfAUnitAreChainedAndJoinedToTheirSources)
{
    // Builds a unit with mute (20), volume (21) and bass (22) controls. Mute's Init sets its
    // source to 7, and ChainNodes joins each later node to the one before it: volume gets 20, bass
    // gets 21, and bass (22) is the unit's output.
    auto* feature = Make<CUsbUnitBase>(2u);
    ASSERT_EQ(feature->Init(kDescriptor, DeviceUnknown()), STATUS_SUCCESS);
    auto* mute = Make<CMuteControl>(20u);
    auto* volume = Make<CVolumeControl>(21u);
    auto* bass = Make<CBassControl>(22u);
    mute->Init(7, 1);
    volume->Init(0, 1, 0, -10, 1);
    bass->Init(0, 1, 0, -10, 1);
    for (PAUDIOUNIT node :
         {static_cast<PAUDIOUNIT>(mute), static_cast<PAUDIOUNIT>(volume), static_cast<PAUDIOUNIT>(bass)}) {
        ASSERT_EQ(feature->AddNode(node), STATUS_SUCCESS);
        // The test drops its own reference right after AddNode but keeps querying the nodes later,
        // so it relies on the unit holding a reference to each node it adds.
        node->Release();
    }
    feature->ChainNodes();
    EXPECT_EQ(FirstSource(mute), 7u);
    EXPECT_EQ(FirstSource(volume), 20u);
    EXPECT_EQ(FirstSource(bass), 21u);
    ULONG output = 0;
    ASSERT_EQ(feature->GetOutputNodeId(&output), STATUS_SUCCESS);
    EXPECT_EQ(output, 22u);

    auto* terminalUnit = Make<CUsbUnitBase>(3u);
    ASSERT_EQ(terminalUnit->Init(kDescriptor, DeviceUnknown()), STATUS_SUCCESS);
    auto* terminal = Make<COutputTerminalNode>(30u);
    const ULONG types[] = {EndpointSpeaker};
    terminal->Init(0, 1, types, 0, nullptr);
    terminalUnit->AddNode(terminal);
    terminal->Release();
    // Connecting the terminal unit's first node to the feature unit's output id 22 makes 22 the
    // terminal's source.
    ASSERT_EQ(terminalUnit->ConnectFirstNode(1, &output), STATUS_SUCCESS);
    EXPECT_EQ(FirstSource(terminal), 22u);

    auto* selectorUnit = Make<CUsbUnitBase>(5u);
    ASSERT_EQ(selectorUnit->Init(kDescriptor, DeviceUnknown()), STATUS_SUCCESS);
    auto* selector = Make<CSelectorNode>(31u);
    const ULONG three[] = {0, 0, 0};
    selector->SetSourceIds(3, three);
    selectorUnit->AddNode(selector);
    selector->Release();
    // The selector has three inputs but is given two ids. ConnectFirstNode still reports success,
    // yet the node's sources stay the zeros set above.
    const ULONG two[] = {22, 30};
    EXPECT_EQ(selectorUnit->ConnectFirstNode(2, two), STATUS_SUCCESS);
    EXPECT_EQ(FirstSource(selector), 0u) << "two ids for three inputs leave the inputs as they are";

    // The empty unit has no nodes and was never initialized, so connecting and asking for an
    // output both fail, and Init with a null descriptor is rejected.
    auto* empty = Make<CUsbUnitBase>(6u);
    EXPECT_EQ(empty->ConnectFirstNode(1, &output), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(empty->GetOutputNodeId(&output), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(empty->Init(nullptr, DeviceUnknown()), STATUS_INVALID_PARAMETER);
    for (CUsbUnitBase* unit : {feature, terminalUnit, selectorUnit, empty}) {
        unit->Release();
    }
}

struct StoredSelectionCase {
    std::optional<ULONG> stored;
    ULONG selected;
};

TEST_F(UsbNodesTest, SelectorStartsFromTheStoredSelectionWithinItsInputs)
{
    // Expected results for each stored selection with three inputs: nothing stored gives the
    // unit's own 2, 5 is clamped to 3, 0 is raised to 1, and 1 stays 1. The nullopt case must come
    // first, because every later write stays in the bed's store until TearDown.
    const StoredSelectionCase cases[] = {{std::nullopt, 2}, {5, 3}, {0, 1}, {1, 1}};
    for (const auto& c : cases) {
        if (c.stored) {
            ULONG value = *c.stored;
            AccessSetting(bed->Fdo(), SettingsWrite, &value, sizeof(value), u"Unit05_");
        }
        auto* unit = Make<FakeSelectorUnit>(7u);
        auto* node = Make<CUsbSelectorNode>(5u);
        // Init with the bed's device reads the setting named for this node's id 5, not the unit's
        // id 7.
        ASSERT_EQ(node->Init(unit, bed->Fdo()), STATUS_SUCCESS);
        ULONG selected = 0, inputs = 0;
        node->GetSelected(&selected);
        node->GetInputCount(&inputs);
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(inputs, 3u);
        node->Release();
        unit->Release();
    }
    auto* unit = Make<FakeSelectorUnit>(7u);
    auto* node = Make<CUsbSelectorNode>(5u);
    ASSERT_EQ(node->Init(unit, bed->Fdo()), STATUS_SUCCESS);
    // Valid selections run from 1 to the input count of 3, so 0 and 4 are refused. A valid value
    // is passed on to the unit and also written back to the stored setting.
    EXPECT_EQ(node->SetSelected(0), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(node->SetSelected(4), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(node->SetSelected(3), STATUS_SUCCESS);
    EXPECT_EQ(unit->selected, 3u);
    EXPECT_EQ(StoredSingle(u"Unit05_"), 3u);
    node->Release();
    unit->Release();
}

TEST_F(UsbNodesTest, ParameterBlocksMustLieWithinTheParameterCount)
{
    auto* unit = Make<FakeEffectUnit>(8u);
    auto* node = Make<FourParameterNode>(9u);
    node->Bind(unit);
    LONG values[4] = {};
    // With four parameters, offset 2 plus count 2 ends exactly at 4 and is accepted, while 3 plus
    // 2 ends at 5 and is refused.
    EXPECT_EQ(node->ReadParameters(2, 2, values), STATUS_SUCCESS);
    EXPECT_EQ(node->ReadParameters(3, 2, values), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(node->ReadParameters(0xFFFFFFFF, 2, values), STATUS_INVALID_PARAMETER) << "offset + count wraps";
    EXPECT_EQ(node->WriteParameters(2, 0xFFFFFFFF, values), STATUS_INVALID_PARAMETER);
    // Parameter indices run from 0 to 3, so index 4 is out of range.
    EXPECT_EQ(node->GetParameterInfo(4, values, values, values), STATUS_INVALID_PARAMETER);
    // Only the one accepted read reached the unit, which shows that refused blocks are filtered
    // before forwarding.
    EXPECT_EQ(unit->reads, (std::vector<std::pair<ULONG, ULONG>>{{2, 2}}));
    ULONG bytes = 0;
    // Byte size is 8 + 4 × count, so 3 gives 8 + 12 = 20. For 0x40000000, 4 × count is 2^32, which
    // overflows, so the function reports failure instead of a wrapped size.
    EXPECT_TRUE(ParameterBlockBytes(3, &bytes));
    EXPECT_EQ(bytes, 20u);
    EXPECT_FALSE(ParameterBlockBytes(0x40000000, &bytes)) << "8 + 4 x count does not fit 32 bits";
    node->Release();
    unit->Release();
}

TEST_F(UsbNodesTest, TerminalTypeChangeRefreshesEndpointsAndReloadsThePath)
{
    FakeHal hal;
    // The callback bus is registered with a name formatted from the fake's address.
    // GetCallbackObject hands it out, and the test expects that same object to reach path
    // listeners.
    ASSERT_EQ(CreateCallbackBus(&hal.bus, u"\\Callback\\AudioHalAddr%p", &hal), STATUS_SUCCESS);
    auto* unit = Make<FakeTerminalUnit>(3u);
    auto* node = Make<CUsbTerminalTypeNode>(5u);
    auto* control = Make<PathControl>(6u);
    ASSERT_EQ(node->Init(unit, bed->Fdo(), &hal), STATUS_SUCCESS);
    ASSERT_EQ(node->AddListener(control), STATUS_SUCCESS);
    ULONG type = 0;
    node->GetType(&type);
    EXPECT_EQ(type, static_cast<ULONG>(EndpointHeadphones));

    // Setting the type the node already has is a no-op: the unit is not called and no listener is
    // notified.
    EXPECT_EQ(node->SetType(EndpointHeadphones), STATUS_SUCCESS);
    EXPECT_TRUE(unit->sets.empty());
    EXPECT_TRUE(control->calls.empty());

    // A real change sets the unit's type, refreshes endpoints for unit id 3, passes the new type
    // and the bus to each listener, stores the type under this node's id 5, and bumps the change
    // count to 1.
    ASSERT_EQ(node->SetType(EndpointSpeaker), STATUS_SUCCESS);
    EXPECT_EQ(unit->sets, std::vector<ULONG>{EndpointSpeaker});
    EXPECT_EQ(hal.refreshed, std::vector<ULONG>{3});
    ASSERT_EQ(control->calls.size(), 1u);
    EXPECT_EQ(control->calls[0].first, static_cast<ULONG>(EndpointSpeaker));
    EXPECT_EQ(control->calls[0].second, hal.bus);
    EXPECT_EQ(StoredSingle(u"Unit05_"), static_cast<ULONG>(EndpointSpeaker));
    EXPECT_EQ(node->GetChanged(), 1u);

    // A failing refresh puts the old type back on the node and the unit.
    hal.refreshStatus = STATUS_UNSUCCESSFUL;
    EXPECT_EQ(node->SetType(EndpointHeadphones), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(unit->current, static_cast<ULONG>(EndpointSpeaker));
    node->GetType(&type);
    EXPECT_EQ(type, static_cast<ULONG>(EndpointSpeaker));
    node->Release();
    control->Release();
    unit->Release();
    DeleteCallbackBus(&hal.bus);
}

TEST_F(UsbNodesTest, TerminalNodesTakeTheirTypesAndJacksFromTheUnit)
{
    auto* unit = Make<FakeTerminalUnit>(3u);
    EngineInfo info = {};
    info.Options = kEngineOptionAsio;
    // The second constructor argument picks the unit's type index. Index 1 is EndpointSpeaker in
    // FakeTerminalUnit::GetTypes, and the node then reports a single type.
    auto* speaker = Make<CUsbOutputTerminalNode>(12u, 1u);
    ASSERT_EQ(speaker->Init(unit, bed->Fdo(), &info), STATUS_SUCCESS);
    ULONG type = 0, count = 0;
    speaker->GetType(&type);
    speaker->GetTypeCount(&count);
    EXPECT_EQ(type, static_cast<ULONG>(EndpointSpeaker));
    EXPECT_EQ(count, 1u);
    JackRecord jack = {};
    // The node's type index 0 refers to its one type. The record it returns is the one the unit
    // gave for unit index 1.
    ASSERT_EQ(speaker->GetJacks(sizeof(jack), &jack, 0), STATUS_SUCCESS);
    EXPECT_EQ(jack.ChannelMapping, 0x3Fu);
    EXPECT_EQ(jack.Connected, 1u);
    unit->plugged = 0;
    // StoreValues re-reads the jacks from the unit, so clearing plugged beforehand shows up as a
    // disconnected jack.
    ASSERT_EQ(speaker->StoreValues(0, nullptr), STATUS_SUCCESS);
    speaker->GetJacks(sizeof(jack), &jack, 0);
    EXPECT_EQ(jack.Connected, 0u);
    EngineInfo out = {};
    speaker->GetEngineInfo(&out);
    // The engine options passed to Init are kept and returned unchanged.
    EXPECT_EQ(out.Options, kEngineOptionAsio);

    auto* beyond = Make<CUsbOutputTerminalNode>(13u, 2u);
    // Index 2 is past the unit's two types, so Init is refused. The node is still released below,
    // because Make gave it a reference.
    EXPECT_EQ(beyond->Init(unit, bed->Fdo(), &info), STATUS_INVALID_PARAMETER) << "type index past the unit's types";

    auto* input = Make<CUsbInputTerminalNode>(14u);
    ASSERT_EQ(input->Init(unit, bed->Fdo(), &info), STATUS_SUCCESS);
    input->GetTypeCount(&count);
    // This call overwrites the count just read, so the assertion checks only the input terminal's
    // jack count.
    input->GetJackCount(&count, 0);
    EXPECT_EQ(count, 0u);
    // An input terminal starts with no sources.
    EXPECT_EQ(input->GetSourceCount(), 0u);
    for (CUnitBase* node :
         {static_cast<CUnitBase*>(speaker), static_cast<CUnitBase*>(beyond), static_cast<CUnitBase*>(input)}) {
        node->Release();
    }
    unit->Release();
}

// A refresh that cannot get memory for the records leaves no jacks rather than the old ones,
// whichever of the two blocks (the read buffer or the node's own copy) is missing.
TEST_F(UsbNodesTest, TerminalRefreshWithoutMemoryLeavesNoJacks)
{
    auto* unit = Make<FakeTerminalUnit>(3u);
    EngineInfo info = {};
    for (const char* tag : {"AUAT", "TerT"}) {
        // Each pass makes the allocations under one tag fail during the refresh. Faults are
        // cleared before the jack count is read back, so only StoreValues sees the failure.
        SCOPED_TRACE(tag);
        auto* speaker = Make<CUsbOutputTerminalNode>(12u, 1u);
        ASSERT_EQ(speaker->Init(unit, bed->Fdo(), &info), STATUS_SUCCESS);
        ULONG count = 0;
        speaker->GetJackCount(&count, 0);
        ASSERT_EQ(count, 1u);
        kmodel::FailTag(kmodel::TagFromText(tag));
        EXPECT_EQ(speaker->StoreValues(0, nullptr), STATUS_INSUFFICIENT_RESOURCES);
        kmodel::ClearPoolFaults();
        speaker->GetJackCount(&count, 0);
        EXPECT_EQ(count, 0u);
        speaker->Release();
    }
    unit->Release();
}

TEST_F(UsbNodesTest, MixerNodeStartsWithOneZeroSourcePerUnitInput)
{
    auto* unit = Make<CUsbUnitBase>(10u);
    // Two unit sources should give the mixer two source slots. The output array is filled with 9s,
    // so reading 0 back shows the node actually wrote its initial zero.
    const ULONG sources[] = {2, 4};
    unit->SetSourceIds(2, sources);
    auto* mixer = Make<CUsbMixerNode>(15u);
    ASSERT_EQ(mixer->Init(unit), STATUS_SUCCESS);
    ULONG ids[2] = {9, 9}, count = 2;
    mixer->GetSourceIds(&count, ids);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(ids[1], 0u);
    mixer->Release();
    unit->Release();
}

// The USB terminal types each direction tells apart; every other type is a line input or a
// speaker output.
TEST(TerminalTypeMaps, EachDirectionMapsItsTypesAndDefaults)
{
    struct Case {
        USHORT terminalType;
        ULONG input;
        ULONG output;
    } const cases[] = {
        {0x0201, EndpointMic, EndpointSpeaker},
        {0x0202, EndpointFrontMic, EndpointSpeaker},
        {0x0301, EndpointLine, EndpointSpeaker},
        {0x0302, EndpointHeadphones, EndpointHeadphones},
        {0x0401, EndpointHandSet, EndpointHandSet},
        {0x0402, EndpointHeadSet, EndpointHeadSet},
        {0x0404, EndpointEchoSuppressingSpeakerphone, EndpointEchoSuppressingSpeakerphone},
        {0x0601, EndpointLine, EndpointLine},
        {0x0603, EndpointLine, EndpointLine},
        {0x0605, EndpointSpdif, EndpointSpdif},
        {0x0101, EndpointLine, EndpointSpeaker},
    };
    // Each terminal type is checked in both directions. The hex value is printed on failure, so a
    // failing row can be identified.
    for (const Case& c : cases) {
        EXPECT_EQ(MapInputTerminalType(c.terminalType), c.input) << std::hex << c.terminalType;
        EXPECT_EQ(MapOutputTerminalType(c.terminalType), c.output) << std::hex << c.terminalType;
    }
}

}  // namespace
