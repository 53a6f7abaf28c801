/*
 * Drives the topology miniport through the entry points PortCls uses. Each test registers fake
 * audio units on a fake HAL, creates the miniport with CreateMiniportTopology and calls Init with
 * that HAL and a fake port. It then reads the filter descriptor, sends properties through the
 * automation tables the descriptor publishes, or fires the change callback the miniport registered
 * on the HAL. The TopologyTest fixture owns the test bed, HAL and port, and Fresh swaps in a new
 * HAL and miniport so one test can build several filters. Derived fixtures build fixed unit graphs
 * in SetUp, and the Words and Word helpers state byte layouts as 4-byte word offsets.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "AdapterTestBed.h"
#include "DriverTestFixture.h"
#include "LevelControl.h"
#include "MiniportCreators.h"
#include "MiniportGuids.h"
#include "SwitchControl.h"
#include "TerminalNode.h"
#include "TopologyMiniport.h"
#include "TopologyProperties.h"
#include "TopologyTestBed.h"
#include "SelectorNode.h"
#include "TerminalTypeNode.h"
#include "VendorNodes.h"

using namespace topotest;

namespace {

// Fixture shared by every test below. Units must be added to hal_ before Init, because Init builds
// pins, nodes and connections from what the HAL holds at that moment.
class TopologyTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        // The bed is created first because the HAL is made from its FDO. TearDown deletes it last.
        bed_ = new AdapterTestBed();
        hal_ = Make<FakeHal>(bed_->Fdo());
        port_ = Make<FakePort>();
    }
    void TearDown() override
    {
        // miniport_ is null when a test never called Init or already released the miniport itself.
        if (miniport_) {
            miniport_->Release();
        }
        // The miniport is released before the HAL, so its destructor can unregister its change
        // callback while the HAL still exists.
        hal_->Release();
        port_->Release();
        delete bed_;
        DriverTest::TearDown();
    }

    // Builds an output terminal fed by unit `source` with one endpoint type and `jacks` jack
    // records. Jack i gets flags i % 2, so jack 0 reports presence detection and jack 1, with flag
    // bit 0 set, does not; every jack is marked connected.
    COutputTerminalNode* Output(ULONG id, ULONG source, ULONG type, ULONG jacks = 0)
    {
        auto* unit = Make<COutputTerminalNode>(nullptr, id);
        // The vector always holds at least one record, but when there are no jacks Init is handed
        // nullptr rather than its data.
        std::vector<JackRecord> records(jacks ? jacks : 1);
        for (ULONG i = 0; i < jacks; ++i) {
            records[i] = {3, 0x112233, 1, 2, 0, 0, i % 2, 1, 0};
        }
        EXPECT_EQ(unit->Init(source, 1, &type, jacks, jacks ? records.data() : nullptr), STATUS_SUCCESS);
        return Add(unit);
    }
    CInputTerminalNode* Input(ULONG id, ULONG type)
    {
        auto* unit = Make<CInputTerminalNode>(nullptr, id);
        EXPECT_EQ(unit->Init(1, &type, 0, nullptr), STATUS_SUCCESS);
        return Add(unit);
    }
    // Registers the unit with the HAL and then drops the creation reference. The returned pointer
    // is therefore only usable while that HAL keeps the unit, and pointers from before a Fresh
    // call must not be reused.
    template <typename T>
    T* Add(T* unit)
    {
        hal_->AddUnit(unit);
        unit->Release();
        return unit;
    }
    // A unit of the given kind with no control interface of its own. An empty source list leaves
    // the sources unset, which is how a sourceless node is built.
    PAUDIOUNIT Plain(ULONG id, ULONG kind, std::vector<ULONG> sources)
    {
        auto* unit = Make<PlainUnit>(id, kind);
        if (!sources.empty()) {
            unit->SetSourceIds(static_cast<ULONG>(sources.size()), sources.data());
        }
        return Add(unit);
    }

    // Creates the miniport, keeps only its IMiniportTopology reference in miniport_, and calls
    // Init without a resource list. miniport_ stays set even when Init fails, so failure tests can
    // still call GetDescription and TearDown still releases it.
    NTSTATUS Init()
    {
        PUNKNOWN unknown = nullptr;
        NTSTATUS status = CreateMiniportTopology(&unknown, CLSID_PortTopology, nullptr, NonPagedPoolNx);
        EXPECT_EQ(status, STATUS_SUCCESS);
        PVOID topology = nullptr;
        // The QueryInterface result is not checked; the IUnknown reference is dropped right after,
        // leaving the queried interface as the only reference the test holds.
        unknown->QueryInterface(IID_IMiniportTopology, &topology);
        unknown->Release();
        miniport_ = static_cast<IMiniportTopology*>(topology);
        return miniport_->Init(static_cast<IHalAdapter*>(hal_), nullptr, static_cast<IPortTopology*>(port_));
    }
    const PCFILTER_DESCRIPTOR* Descriptor()
    {
        // The descriptor belongs to the miniport and is read through this pointer, so it must not
        // be used after miniport_ is released or replaced.
        PPCFILTER_DESCRIPTOR descriptor = nullptr;
        EXPECT_EQ(miniport_->GetDescription(&descriptor), STATUS_SUCCESS);
        return descriptor;
    }
    std::vector<PCCONNECTION_DESCRIPTOR> Connections()
    {
        const PCFILTER_DESCRIPTOR* d = Descriptor();
        // Copies the connection array in the miniport's own order, since some checks depend on
        // where a connection sits in it.
        return {d->Connections, d->Connections + d->ConnectionCount};
    }

    // Sends a property through the automation table the descriptor gives the node (or the
    // filter for node -1), as PortCls does.
    NTSTATUS Property(ULONG node, const GUID& set, ULONG id, ULONG verb, std::vector<UCHAR> instance,
                      std::vector<UCHAR>* value)
    {
        const PCFILTER_DESCRIPTOR* d = Descriptor();
        // KSFILTER_NODE selects the filter's table, and any other value indexes Nodes directly. A
        // node with no automation table, such as a sum, leaves table null, and the lookup then
        // reports STATUS_NOT_FOUND.
        const PCAUTOMATION_TABLE* table = node == KSFILTER_NODE ? d->AutomationTable : d->Nodes[node].AutomationTable;
        const PCPROPERTY_ITEM* item = nullptr;
        // There is no break, so if two items match, the last one is used.
        for (ULONG i = 0; table && i < table->PropertyCount; ++i) {
            if (IsEqualGUID(*table->Properties[i].Set, set) && table->Properties[i].Id == id) {
                item = &table->Properties[i];
            }
        }
        if (!item) {
            return STATUS_NOT_FOUND;
        }
        PCPROPERTY_REQUEST request = {};
        request.MajorTarget = miniport_;
        request.Node = node;
        request.PropertyItem = item;
        request.Verb = verb;
        request.InstanceSize = static_cast<ULONG>(instance.size());
        request.Instance = instance.empty() ? nullptr : instance.data();
        // The value buffer's current size is the ValueSize the handler sees. An empty vector sends
        // Value as nullptr with size 0, which is the size-query form several handlers answer with
        // STATUS_BUFFER_OVERFLOW.
        request.ValueSize = static_cast<ULONG>(value->size());
        request.Value = value->empty() ? nullptr : value->data();
        NTSTATUS status = item->Handler(&request);
        // On success the handler's ValueSize is the number of bytes written, and the vector
        // shrinks to it so tests can check the length. On failure the buffer is left alone and the
        // size the handler reported is kept in lastReported_.
        if (NT_SUCCESS(status)) {
            EXPECT_LE(request.ValueSize, value->size());
            value->resize(request.ValueSize);
        } else {
            lastReported_ = request.ValueSize;
        }
        return status;
    }
    // Packs each ULONG into 4 bytes in host order; Words({1, 2}) gives 8 bytes, and Words({})
    // gives an empty buffer.
    static std::vector<UCHAR> Words(std::vector<ULONG> words)
    {
        std::vector<UCHAR> bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        return bytes;
    }
    // Reads the index-th 4-byte word through memcpy, so unaligned buffers are fine. The caller
    // must make sure that (index + 1) * 4 bytes exist.
    static ULONG Word(const std::vector<UCHAR>& bytes, size_t index)
    {
        ULONG value;
        std::memcpy(&value, bytes.data() + index * 4, 4);
        return value;
    }
    // Asks the driver's private interface for the pin of a terminal unit: `value` goes in as the
    // unit id and holds what the miniport left in it.
    NTSTATUS TerminalPin(ULONG unitId, ULONG* value)
    {
        ISubdeviceName* subdevice = nullptr;
        EXPECT_EQ(miniport_->QueryInterface(IID_ISubdeviceName, reinterpret_cast<PVOID*>(&subdevice)), STATUS_SUCCESS);
        if (!subdevice) {
            return STATUS_NOT_SUPPORTED;
        }
        *value = unitId;
        NTSTATUS status = subdevice->GetTerminalPin(value);
        subdevice->Release();
        return status;
    }
    // The node number the miniport gave the unit.
    ULONG NodeOf(ULONG unitId)
    {
        // Linear scan over node numbers that returns the first node whose Id equals the unit id.
        // Units that became pins have no node, so they land in the failure branch.
        CTopologyMiniport* topology = CTopologyMiniport::FromTarget(miniport_);
        for (ULONG n = 0; topology && n < topology->NodeCount(); ++n) {
            const TopologyNode* node = topology->FindNode(n);
            if (node && node->Id == unitId) {
                return n;
            }
        }
        // Records a failure but returns node 0, so the calling test keeps running and fails on its
        // own checks.
        ADD_FAILURE() << "no node for unit " << unitId;
        return 0;
    }
    // Forgets the units and the miniport, for tests that build several filters.
    void Fresh()
    {
        if (miniport_) {
            miniport_->Release();
            miniport_ = nullptr;
        }
        // The old HAL goes after the miniport, whose release unregisters from it. Its units go
        // with it, while registry settings written through the bed stay in place for the next
        // filter.
        hal_->Release();
        hal_ = Make<FakeHal>(bed_->Fdo());
        // The port object is reused across filters, so only its list of raised events is emptied.
        port_->raised.clear();
    }
    void SetPinName(const std::u16string& name, const GUID& value)
    {
        // Stores the GUID as REG_BINARY under the bed's settings key, which is where the miniport
        // looks up pin names during Init.
        kmodel::SetRegistryValue(bed_->SettingsPath(), name, REG_BINARY, &value, sizeof(value));
    }

    AdapterTestBed* bed_ = nullptr;
    FakeHal* hal_ = nullptr;
    FakePort* port_ = nullptr;
    IMiniportTopology* miniport_ = nullptr;
    // ValueSize reported by the most recent Property call that failed; for size queries this is
    // the byte count the handler needs.
    ULONG lastReported_ = 0;
};

// Matches all four fields of a connection, ignoring where it sits in the list.
bool HasConnection(const std::vector<PCCONNECTION_DESCRIPTOR>& list, PCCONNECTION_DESCRIPTOR c)
{
    for (const auto& x : list) {
        if (x.FromNode == c.FromNode && x.FromNodePin == c.FromNodePin && x.ToNode == c.ToNode &&
            x.ToNodePin == c.ToNodePin) {
            return true;
        }
    }
    return false;
}

// Shorthand for the filter itself, both as a connection end and as a Property target.
constexpr ULONG F = KSFILTER_NODE;

TEST_F(TopologyTest, StreamPinsComeFirstInReverseAndNodesRunBackwards)
{
    Input(1, EndpointStream);  // pin 1
    Input(2, EndpointMic);     // pin 2
    Input(3, EndpointStream);  // pin 0
    auto* mute = Add(Make<CMuteControl>(nullptr, 10));
    mute->Init(1, 2);  // node 1
    auto* volume = Add(Make<CVolumeControl>(nullptr, 11));
    volume->Init(10, 2, 0, -65536 * 40, 256);  // node 0
    Output(4, 11, EndpointSpeaker);            // pin 3
    Output(5, 2, EndpointLine);                // pin 4
    // The graph is stream 1 → mute 10 → volume 11 → speaker 4, with mic 2 wired straight to line
    // out 5. Stream unit 3 feeds nothing but still becomes pin 0.
    ASSERT_EQ(Init(), STATUS_SUCCESS);

    const PCFILTER_DESCRIPTOR* d = Descriptor();
    ASSERT_EQ(d->PinCount, 5u);
    ASSERT_EQ(d->NodeCount, 2u);
    // Every filter publishes three categories, whatever units it has; the descriptor-constants
    // test lists them.
    EXPECT_EQ(d->CategoryCount, 3u);
    EXPECT_EQ(*d->Nodes[0].Type, KSNODETYPE_VOLUME);
    EXPECT_EQ(*d->Nodes[1].Type, KSNODETYPE_MUTE);
    EXPECT_EQ(*d->Pins[3].KsPinDescriptor.Category, KSNODETYPE_SPEAKER);
    EXPECT_EQ(d->Pins[3].KsPinDescriptor.DataFlow, KSPIN_DATAFLOW_OUT);
    EXPECT_EQ(d->Pins[2].KsPinDescriptor.DataFlow, KSPIN_DATAFLOW_IN);

    ULONG pin = 0;
    EXPECT_EQ(TerminalPin(3, &pin), STATUS_SUCCESS);
    EXPECT_EQ(pin, 0u);
    EXPECT_EQ(TerminalPin(1, &pin), STATUS_SUCCESS);
    EXPECT_EQ(pin, 1u);
    EXPECT_EQ(TerminalPin(4, &pin), STATUS_SUCCESS);
    EXPECT_EQ(pin, 3u);
    EXPECT_EQ(TerminalPin(11, &pin), STATUS_UNSUCCESSFUL) << "a node's unit id names no pin";
    EXPECT_EQ(pin, 0u) << "the value is cleared before the search";
    EXPECT_EQ(TerminalPin(77, &pin), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(pin, 0u);

    // Nodes take input on pin 1 and give output on pin 0, so mute → volume reads {1, 0, 0, 1}.
    auto c = Connections();
    EXPECT_EQ(c.size(), 4u);
    EXPECT_TRUE(HasConnection(c, {F, 1, 1, 1}));  // stream pin -> mute
    EXPECT_TRUE(HasConnection(c, {1, 0, 0, 1}));  // mute -> volume
    EXPECT_TRUE(HasConnection(c, {0, 0, F, 3}));  // volume -> speaker
    EXPECT_TRUE(HasConnection(c, {F, 2, F, 4}));  // mic straight to line out
    EXPECT_EQ(c.back().ToNode, 1u) << "the first connection made is listed last";

    // The subdevice name is the same fixed string whatever units the filter holds.
    ISubdeviceName* name = nullptr;
    ASSERT_EQ(miniport_->QueryInterface(IID_ISubdeviceName, reinterpret_cast<PVOID*>(&name)), STATUS_SUCCESS);
    PCWSTR text = nullptr;
    EXPECT_EQ(name->GetName(&text), STATUS_SUCCESS);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"GlobalTopo");
    name->Release();
}

TEST_F(TopologyTest, MixerSourcesAndSharedUpstreamNodeConnectOnce)
{
    Input(1, EndpointStream);  // pin 1
    Input(2, EndpointLine);    // pin 2 ... after the stream pin
    auto* volume = Add(Make<CVolumeControl>(nullptr, 10));
    volume->Init(1, 2, 0, -65536, 256);
    Plain(11, UnitKindSum, {2, 10});
    Output(3, 11, EndpointSpeaker);
    Output(4, 11, EndpointHeadphones);
    // The volume node sits between the stream pin and the sum, and the sum feeds both outputs.
    ASSERT_EQ(Init(), STATUS_SUCCESS);
    // Pins: 0 stream(1), 1 line(2), 2 speaker, 3 headphones. Nodes: 0 sum, 1 volume.
    auto c = Connections();
    // Five connections, not seven: the sum is reached from both outputs, yet the chain above it is
    // wired only once. Sources connect in list order, so line (the first source) enters sum input
    // 1 and volume (the second) enters input 2.
    EXPECT_EQ(c.size(), 5u);
    EXPECT_TRUE(HasConnection(c, {F, 1, 0, 1}));
    EXPECT_TRUE(HasConnection(c, {1, 0, 0, 2}));
    EXPECT_TRUE(HasConnection(c, {F, 0, 1, 1}));
    EXPECT_TRUE(HasConnection(c, {0, 0, F, 2}));
    EXPECT_TRUE(HasConnection(c, {0, 0, F, 3}));
}

// One Init failure. `cycle` makes two sums source each other; `output` says whether an output
// terminal of `outputType` is added; `status` is what Init must return.
struct InitFailureCase {
    const char* what;
    ULONG outputType;
    bool cycle;
    bool output;
    NTSTATUS status;
};

// After any Init failure the descriptor must answer STATUS_DEVICE_CONFIGURATION_ERROR and no HAL
// callback may stay registered.
TEST_F(TopologyTest, BadUnitGraphsFailInitAndLeaveNothing)
{
    const InitFailureCase cases[] = {
        {"endpoint type 19", EndpointRecord, false, true, STATUS_INVALID_PARAMETER},
        {"no output terminal", EndpointSpeaker, false, false, STATUS_UNSUCCESSFUL},
        {"source cycle", EndpointSpeaker, true, true, STATUS_UNSUCCESSFUL},
    };
    for (const auto& c : cases) {
        // Each case needs its own HAL and miniport, since units and a half-built miniport from the
        // previous case would otherwise remain.
        hal_->Release();
        hal_ = Make<FakeHal>(bed_->Fdo());
        if (miniport_) {
            miniport_->Release();
            miniport_ = nullptr;
        }
        Input(1, EndpointStream);
        if (c.cycle) {
            // Unit 10 has sources 1 and 11, and unit 11 has source 10, so walking the sources
            // never ends without cycle detection.
            Plain(10, UnitKindSum, {1, 11});
            Plain(11, UnitKindSum, {10});
        } else {
            Plain(11, UnitKindSum, {1});
        }
        if (c.output) {
            Output(2, 11, c.outputType);
        }
        EXPECT_EQ(Init(), c.status) << c.what;
        PPCFILTER_DESCRIPTOR descriptor = nullptr;
        EXPECT_EQ(miniport_->GetDescription(&descriptor), STATUS_DEVICE_CONFIGURATION_ERROR) << c.what;
        EXPECT_EQ(hal_->callback, nullptr) << c.what;
    }
}

TEST_F(TopologyTest, EachPinKeepsItsOwnNameAndSpdifFallsBack)
{
    // Two GUIDs that differ, so each headphone pin can be told apart by its name.
    const GUID first = {0x11111111, 0, 0, {1}};
    const GUID second = {0x22222222, 0, 0, {2}};
    // The suffix is the pin number: the headphone pins come out as pins 1 and 2 because the stream
    // pin takes 0.
    SetPinName(u"HeadPhoneOutName_01", first);
    SetPinName(u"HeadPhoneOutName_02", second);
    Input(1, EndpointStream);
    Output(2, 1, EndpointHeadphones);
    Output(3, 1, EndpointHeadphones);
    Output(4, 1, EndpointSpdif);
    ASSERT_EQ(Init(), STATUS_SUCCESS);
    const PCFILTER_DESCRIPTOR* d = Descriptor();
    ASSERT_NE(d->Pins[1].KsPinDescriptor.Name, nullptr);
    ASSERT_NE(d->Pins[2].KsPinDescriptor.Name, nullptr);
    EXPECT_EQ(*d->Pins[1].KsPinDescriptor.Name, first);
    EXPECT_EQ(*d->Pins[2].KsPinDescriptor.Name, second);
    // No SpdifOutName setting is stored, so the S/PDIF pin falls back to the driver's default
    // name.
    EXPECT_EQ(*d->Pins[3].KsPinDescriptor.Name, SpdifOutDefaultName);
    EXPECT_EQ(d->Pins[0].KsPinDescriptor.Name, nullptr);
}

// Input pins take the category of their endpoint type and the name stored under its setting
// (with the pin number as suffix).
struct InputPinCase {
    // Unit id of the input terminal; each case also gets an output with id 10 + unit.
    ULONG unit;
    ULONG type;
    const GUID* category;
    const char16_t* setting;
};

// Each case stores its GUID under every suffix from _00 to _07, so the check holds whichever pin
// number the input ends up with.
TEST_F(TopologyTest, InputPinsTakeTheirCategoryAndStoredName)
{
    const InputPinCase cases[] = {
        {2, EndpointMic, &KSNODETYPE_MICROPHONE, u"MicroPhoneInName"},
        {3, EndpointLine, &KSNODETYPE_LINE_CONNECTOR, u"LineInName"},
    };
    std::vector<GUID> names;
    Input(1, EndpointStream);
    Output(10, 1, EndpointSpeaker);
    for (const InputPinCase& c : cases) {
        // Data4[0] carries the unit id, which keeps the two cases' stored names distinct.
        GUID name = {0x1234, 0, 0, {static_cast<UCHAR>(c.unit)}};
        for (int pin = 0; pin < 8; ++pin) {
            char16_t suffix[8];
            suffix[0] = u'_';
            // Two decimal digits, so pin 3 becomes "_03".
            suffix[1] = static_cast<char16_t>(u'0' + pin / 10);
            suffix[2] = static_cast<char16_t>(u'0' + pin % 10);
            suffix[3] = 0;
            SetPinName(std::u16string(c.setting) + suffix, name);
        }
        names.push_back(name);
        Input(c.unit, c.type);
        // Each input feeds its own line output, so every input terminal is the source of some
        // output.
        Output(10 + c.unit, c.unit, EndpointLine);
    }
    ASSERT_EQ(Init(), STATUS_SUCCESS);
    const PCFILTER_DESCRIPTOR* d = Descriptor();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const InputPinCase& c = cases[i];
        ULONG pin = 0;
        // The pin number comes from the miniport rather than being assumed, since stream pins are
        // numbered first.
        ASSERT_EQ(TerminalPin(c.unit, &pin), STATUS_SUCCESS);
        const KSPIN_DESCRIPTOR& ks = d->Pins[pin].KsPinDescriptor;
        EXPECT_EQ(*ks.Category, *c.category) << c.unit;
        EXPECT_EQ(ks.DataFlow, KSPIN_DATAFLOW_IN) << c.unit;
        ASSERT_NE(ks.Name, nullptr) << c.unit;
        EXPECT_EQ(*ks.Name, names[i]) << c.unit;
    }
}

TEST_F(TopologyTest, ValueNotificationsRaiseEventsOnlyForNodes)
{
    Input(1, EndpointStream);
    auto* mute = Add(Make<CMuteControl>(nullptr, 10));
    mute->Init(1, 2);
    Output(2, 10, EndpointSpeaker);
    ASSERT_EQ(Init(), STATUS_SUCCESS);
    ASSERT_NE(hal_->callback, nullptr);
    // Only this notification raises an event: it names the mute's unit 10. The next two differ
    // only in the unit (2, the output pin's terminal) or in the first field, and raise none.
    ControlChangeNotification change = {1, 1, 10, 0};
    hal_->callback(hal_->callbackContext, &change, nullptr);
    ControlChangeNotification onPin = {1, 1, 2, 0};
    hal_->callback(hal_->callbackContext, &onPin, nullptr);
    ControlChangeNotification other = {2, 1, 10, 0};
    hal_->callback(hal_->callbackContext, &other, nullptr);
    ASSERT_EQ(port_->raised.size(), 1u);
    EXPECT_EQ(port_->raised[0].set, KSEVENTSETID_AudioControlChange);
    // The event names node 0, the mute's node number, not its unit id 10.
    EXPECT_EQ(port_->raised[0].node, 0u);
    miniport_->Release();
    miniport_ = nullptr;
    EXPECT_EQ(hal_->callback, nullptr) << "the destructor unregisters";
}

// Builds stream → mute 10 → volume 11 → bass 12 → vendor node 13 → headphone output 2 with two
// jacks. Levels are in 1/65536 dB: the volume spans −40 dB to 0 in 256 steps and the bass ±12 dB
// in 1 dB steps.
class TopologyPropertyTest : public TopologyTest {
protected:
    void SetUp() override
    {
        TopologyTest::SetUp();
        Input(1, EndpointStream);
        mute_ = Add(Make<CMuteControl>(nullptr, 10));
        mute_->Init(1, 6);
        mute_->SetEndpointType(EndpointHeadphones, nullptr);  // six channels reported as two
        volume_ = Add(Make<CVolumeControl>(nullptr, 11));
        volume_->Init(10, 2, 0, -65536 * 40, 256);
        bass_ = Add(Make<CBassControl>(nullptr, 12));
        bass_->Init(11, 2, 65536 * 12, -65536 * 12, 65536);
        // A parameter-block node with six parameters; the block tests depend on that count.
        node20_ = Add(Make<FakeNode20>(13u, 6u));
        // SetSourceIds takes a pointer, which is why the source id lives in a static constant
        // rather than a literal.
        node20_->SetSourceIds(1, &kTwelve);
        Output(2, 13, EndpointHeadphones, 2);
        ASSERT_EQ(Init(), STATUS_SUCCESS);
        // Nodes: 0 node20, 1 bass, 2 volume, 3 mute.
    }
    // Static constexpr members are implicitly inline, so taking kTwelve's address needs no
    // out-of-class definition.
    static constexpr ULONG kTwelve = 12;
    CMuteControl* mute_ = nullptr;
    CVolumeControl* volume_ = nullptr;
    CBassControl* bass_ = nullptr;
    FakeNode20* node20_ = nullptr;
};

TEST_F(TopologyPropertyTest, BasicSupportFollowsTheBufferSize)
{
    std::vector<UCHAR> value(200);
    ASSERT_EQ(Property(3, KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, KSPROPERTY_TYPE_BASICSUPPORT, Words({0}), &value),
              STATUS_SUCCESS);
    // 88 = a 40-byte description + a 16-byte members header + 16 bytes for each of the 2 channels
    // the mute reports. Word 0, 0x203, is GET | SET | BASICSUPPORT.
    ASSERT_EQ(value.size(), 88u);
    EXPECT_EQ(Word(value, 0), 0x203u);
    EXPECT_EQ(Word(value, 1), 88u);
    EXPECT_EQ(Word(value, 6), static_cast<ULONG>(VT_BOOL));
    EXPECT_EQ(Word(value, 8), 1u);   // member lists
    EXPECT_EQ(Word(value, 12), 2u);  // channels
    EXPECT_EQ(Word(value, 14), 1u);  // delta
    EXPECT_EQ(Word(value, 17), 1u);  // maximum of the first channel

    // Three bytes cannot hold even the access flags, so the handler fails and reports the full 88
    // bytes.
    std::vector<UCHAR> small(3);
    EXPECT_EQ(Property(2, KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, KSPROPERTY_TYPE_BASICSUPPORT, {}, &small),
              STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(lastReported_, 56u + 16u * 2u);
    // Exactly 4 bytes receives the access flags only.
    std::vector<UCHAR> flags(4);
    EXPECT_EQ(Property(2, KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, KSPROPERTY_TYPE_BASICSUPPORT, {}, &flags),
              STATUS_SUCCESS);
    EXPECT_EQ(Word(flags, 0), 0x203u);
    std::vector<UCHAR> ranges(200);
    ASSERT_EQ(Property(2, KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, KSPROPERTY_TYPE_BASICSUPPORT, {}, &ranges),
              STATUS_SUCCESS);
    ASSERT_EQ(ranges.size(), 56u + 16u * 2u);
    EXPECT_EQ(Word(ranges, 6), static_cast<ULONG>(VT_I4));
    for (size_t channel = 0; channel < 2; ++channel) {
        // Each channel's stepping range starts at word 14 and takes 4 words, so channel 1 starts
        // at word 18.
        const size_t at = 14 + 4 * channel;  // delta, reserved, minimum, maximum
        EXPECT_EQ(Word(ranges, at), 256u) << channel;
        EXPECT_EQ(Word(ranges, at + 2), static_cast<ULONG>(-65536 * 40)) << channel;
        EXPECT_EQ(Word(ranges, at + 3), 0u) << channel;
    }
    // 50 bytes holds the 40-byte description but not all 88 bytes, so only the description comes
    // back.
    std::vector<UCHAR> description(50);
    EXPECT_EQ(
        Property(2, KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, KSPROPERTY_TYPE_BASICSUPPORT, {}, &description),
        STATUS_SUCCESS);
    EXPECT_EQ(description.size(), 40u);
}

TEST_F(TopologyPropertyTest, OnlyThePrivateLevelSetRaisesTheEvent)
{
    // −3 dB written through the standard bass property on channel 0, which must raise no event.
    std::vector<UCHAR> value = Words({static_cast<ULONG>(-65536 * 3)});
    EXPECT_EQ(Property(1, KSPROPSETID_Audio, KSPROPERTY_AUDIO_BASS, KSPROPERTY_TYPE_SET, Words({0}), &value),
              STATUS_SUCCESS);
    EXPECT_TRUE(port_->raised.empty());
    value = Words({static_cast<ULONG>(65536 * 2)});
    // The private set writes channel 1 of the same bass node and is the only path here that raises
    // a change event.
    EXPECT_EQ(Property(1, KSPROPSETID_QyxPrivate, kQyxPropertyLevelWithEvent, KSPROPERTY_TYPE_SET, Words({1}), &value),
              STATUS_SUCCESS);
    ASSERT_EQ(port_->raised.size(), 1u);
    EXPECT_EQ(port_->raised[0].node, 1u);
    LONG level = 0;
    bass_->GetValue(1, &level);
    EXPECT_EQ(level, 65536 * 2);
    std::vector<UCHAR> get(4);
    // A volume GET without an instance has no channel to read and is refused.
    EXPECT_EQ(Property(2, KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, KSPROPERTY_TYPE_GET, {}, &get),
              STATUS_INVALID_PARAMETER)
        << "no channel in the instance";
}

TEST_F(TopologyPropertyTest, SwitchValuesAndIdentity)
{
    std::vector<UCHAR> value = Words({5});
    // Any nonzero value turns the mute on: 5 is stored as 1.
    EXPECT_EQ(Property(3, KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, KSPROPERTY_TYPE_SET, Words({1}), &value),
              STATUS_SUCCESS);
    UCHAR on = 0;
    mute_->GetValue(1, &on);
    EXPECT_EQ(on, 1);
    // The buffer starts as all ones, so reading back exactly 1 shows the handler wrote the whole
    // word and not just one byte.
    std::vector<UCHAR> get = Words({0xFFFFFFFF});
    EXPECT_EQ(Property(3, KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, KSPROPERTY_TYPE_GET, Words({1}), &get),
              STATUS_SUCCESS);
    EXPECT_EQ(Word(get, 0), 1u);
    std::vector<UCHAR> identity(16);
    // The mute's table has no identity item, so the helper's own lookup fails before any handler
    // runs.
    EXPECT_EQ(Property(3, KSPROPSETID_QyxNodeIdentity, 1, KSPROPERTY_TYPE_GET, {}, &identity), STATUS_NOT_FOUND)
        << "a mute node has no identity item";
}

TEST_F(TopologyPropertyTest, JackDescriptionsUseTheSizeQuery)
{
    std::vector<UCHAR> none;
    // The instance is the pin number; pin 1 is the headphone output with two jacks. The empty
    // buffer is a size query that reports 64 = 8-byte KSMULTIPLE_ITEM + 2 × 28-byte
    // KSJACK_DESCRIPTION.
    EXPECT_EQ(Property(F, KSPROPSETID_Jack, KSPROPERTY_JACK_DESCRIPTION, KSPROPERTY_TYPE_GET, Words({1}), &none),
              STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(lastReported_, 64u);
    std::vector<UCHAR> value(64);
    ASSERT_EQ(Property(F, KSPROPSETID_Jack, KSPROPERTY_JACK_DESCRIPTION, KSPROPERTY_TYPE_GET, Words({1}), &value),
              STATUS_SUCCESS);
    // Word 1 is the item count; the first description starts at word 2, and its last word, word 8,
    // is the connected state.
    EXPECT_EQ(Word(value, 1), 2u);
    EXPECT_EQ(Word(value, 2), 3u);         // channel mapping
    EXPECT_EQ(Word(value, 3), 0x112233u);  // colour
    EXPECT_EQ(Word(value, 8), 1u);         // connected
    std::vector<UCHAR> second(24);
    // 24 = 8 header bytes + 2 × 8-byte KSJACK_DESCRIPTION2; each jack's capability flags sit at
    // words 3 and 5.
    ASSERT_EQ(Property(F, KSPROPSETID_Jack, KSPROPERTY_JACK_DESCRIPTION2, KSPROPERTY_TYPE_GET, Words({1}), &second),
              STATUS_SUCCESS);
    EXPECT_EQ(Word(second, 3), 1u) << "first jack detects presence";
    EXPECT_EQ(Word(second, 5), 0u) << "second jack does not";
    std::vector<UCHAR> stream(64);
    // Pin 0 is the stream pin, which has no jacks, so it gets the same error as a pin number that
    // does not exist.
    EXPECT_EQ(Property(F, KSPROPSETID_Jack, KSPROPERTY_JACK_DESCRIPTION, KSPROPERTY_TYPE_GET, Words({0}), &stream),
              STATUS_INVALID_DEVICE_REQUEST)
        << "no jacks";
    EXPECT_EQ(Property(F, KSPROPSETID_Jack, KSPROPERTY_JACK_DESCRIPTION, KSPROPERTY_TYPE_GET, Words({9}), &stream),
              STATUS_INVALID_DEVICE_REQUEST)
        << "no such pin";
    std::vector<UCHAR> version(4);
    EXPECT_EQ(Property(F, KSPROPSETID_QyxPrivate, kQyxPropertyVersion, KSPROPERTY_TYPE_GET, {}, &version),
              STATUS_SUCCESS);
    EXPECT_EQ(Word(version, 0), 0x30000u);
}

TEST_F(TopologyTest, JackDescriptionCarriesEveryFieldOfTheRecord)
{
    Input(1, EndpointStream);
    auto* unit = Make<COutputTerminalNode>(nullptr, 2);
    const ULONG type = EndpointHeadphones;
    // mapping, colour, connection type, geometric and general location, port connection,
    // flags, connected
    const JackRecord records[] = {{0x3, 0xAABBCC, 4, 5, 2, 1, 1, 0, 0}, {0xC, 0x00FF00, 6, 3, 1, 2, 0, 0x101, 0}};
    // Two records with distinct values in every field, so a field copied to the wrong place in the
    // answer shows.
    ASSERT_EQ(unit->Init(1, 1, &type, 2, records), STATUS_SUCCESS);
    Add(unit);
    ASSERT_EQ(Init(), STATUS_SUCCESS);
    // 8 header bytes plus 28 bytes per KSJACK_DESCRIPTION for two jacks.
    std::vector<UCHAR> value(8 + 2 * 28);
    ASSERT_EQ(Property(F, KSPROPSETID_Jack, KSPROPERTY_JACK_DESCRIPTION, KSPROPERTY_TYPE_GET, Words({1}), &value),
              STATUS_SUCCESS);
    for (ULONG j = 0; j < 2; ++j) {
        const JackRecord& r = records[j];
        const size_t at = 2 + 7 * j;  // words: KSMULTIPLE_ITEM, then 7 per description
        EXPECT_EQ(Word(value, at + 0), r.ChannelMapping) << j;
        EXPECT_EQ(Word(value, at + 1), r.Color) << j;
        EXPECT_EQ(Word(value, at + 2), r.ConnectionType) << j;
        EXPECT_EQ(Word(value, at + 3), r.GeoLocation) << j;
        EXPECT_EQ(Word(value, at + 4), r.GenLocation) << j;
        EXPECT_EQ(Word(value, at + 5), r.PortConnection) << j;
        // Only the low byte of Connected is compared: record 1 holds 0x101, whose low byte is 1.
        EXPECT_EQ(Word(value, at + 6) & 0xFF, r.Connected & 0xFF) << j;
    }
    std::vector<UCHAR> second(8 + 2 * 8);
    ASSERT_EQ(Property(F, KSPROPSETID_Jack, KSPROPERTY_JACK_DESCRIPTION2, KSPROPERTY_TYPE_GET, Words({1}), &second),
              STATUS_SUCCESS);
    // Record 0 carries flags 1 and record 1 flags 0, so presence detection comes out as 0 and then
    // 1.
    EXPECT_EQ(Word(second, 3), 0u) << "flag bit 0: no presence detection";
    EXPECT_EQ(Word(second, 5), 1u);
}

// A parameter-block write given as instance words (offset, count, values...) and the status it
// must produce.
struct BlockCase {
    std::vector<ULONG> instance;
    NTSTATUS expected;
};

TEST_F(TopologyPropertyTest, ParameterBlocksStayInsideTheParameterCount)
{
    const BlockCase writes[] = {
        {{4, 3, 1, 2, 3}, STATUS_INVALID_PARAMETER},     // 4 + 3 > 6
        {{3, 3, 7, 8, 9}, STATUS_SUCCESS},               // 3 + 3 = 6
        {{0xFFFFFFFF, 1, 5}, STATUS_INVALID_PARAMETER},  // wraps in 32 bits
        {{0, 3, 1, 2}, STATUS_INVALID_PARAMETER},        // fewer values than announced
        {{0, 0x40000001, 1}, STATUS_INVALID_PARAMETER},  // count whose byte size wraps
        {{0, 0}, STATUS_INVALID_PARAMETER},              // below 12 bytes
    };
    for (const auto& c : writes) {
        std::vector<UCHAR> value;
        // Node 0 is the six-parameter node; every write goes out with an empty value buffer, so
        // the data travels only in the instance.
        EXPECT_EQ(Property(0, KSPROPSETID_QyxParameterBlock, 3, KSPROPERTY_TYPE_SET, Words(c.instance), &value),
                  c.expected)
            << "offset " << c.instance[0] << " count " << c.instance[1];
    }
    // Of all the writes only the one with offset 3 and count 3 reached the node.
    EXPECT_EQ(node20_->writes, 1);
    std::vector<UCHAR> read(8 + 4 * 3);
    // Reads three parameters from offset 3. The answer is an 8-byte header and three values: word
    // 0 is 20 = 8 + 3 × 4, and words 2 to 4 return the 7, 8, 9 written above.
    ASSERT_EQ(Property(0, KSPROPSETID_QyxParameterBlock, 4, KSPROPERTY_TYPE_GET, Words({3, 3}), &read), STATUS_SUCCESS);
    EXPECT_EQ(Word(read, 0), 20u);
    EXPECT_EQ(Word(read, 2), 7u);
    EXPECT_EQ(Word(read, 4), 9u);
    std::vector<UCHAR> huge(16);
    // A count of 0xFFFFFFFF cannot fit any buffer and is refused.
    EXPECT_EQ(Property(0, KSPROPSETID_QyxParameterBlock, 4, KSPROPERTY_TYPE_GET, Words({1, 0xFFFFFFFF}), &huge),
              STATUS_INVALID_PARAMETER);
    std::vector<UCHAR> info(12);
    // Offset 6 is one past the last of the six parameters.
    EXPECT_EQ(Property(0, KSPROPSETID_QyxParameterBlock, 5, KSPROPERTY_TYPE_GET, Words({6}), &info),
              STATUS_INVALID_PARAMETER);
}

// A vendor-25 node whose value writes succeed, as the bound nodes' do.
class WritableNode25 : public CVendorNode25 {
public:
    // A GUID chosen for the test, used only to check that the node's name and identity property
    // echo it.
    static constexpr GUID kIdentity = {0x25252525, 0x25, 0x25, {0x25}};
    static constexpr ULONG kParameters = 4;
    explicit WritableNode25(ULONG id) : CVendorNode25(nullptr, id)
    {
        m_Identity = kIdentity;
        m_ParameterCount = kParameters;
    }
    // Stores the value and reports success, so SET requests reach the stored value.
    NTSTATUS SetValue(UCHAR value) override
    {
        m_Value = value;
        return STATUS_SUCCESS;
    }
    // The block: which operation reached it last.
    NTSTATUS ReadParameters(ULONG, ULONG, PLONG) override { return Block("read"); }
    NTSTATUS WriteParameters(ULONG, ULONG, const LONG*) override { return Block("write"); }
    std::string lastBlockCall;

private:
    // Records which block operation ran and always succeeds.
    NTSTATUS Block(const char* call)
    {
        lastBlockCall = call;
        return STATUS_SUCCESS;
    }
};

// One node of every device-specific kind on a path: two inputs into a selector, then a vendor
// level, a vendor switch, an endpoint-type node, a vendor-25 node and a one-source selector.
class TopologyNodeKindTest : public TopologyTest {
protected:
    void SetUp() override
    {
        TopologyTest::SetUp();
        // Units 1 and 3 are the selector's two sources.
        Input(1, EndpointStream);
        Input(3, EndpointLine);
        selector_ = Add(Make<CSelectorNode>(nullptr, 10));
        const ULONG sources[] = {1, 3};
        ASSERT_EQ(selector_->SetSourceIds(2, sources), STATUS_SUCCESS);
        level_ = Add(Make<CVendorLevel8>(nullptr, 11));
        // A vendor level from −6 dB to +6 dB in 1 dB steps, in the same 1/65536 dB units as the
        // volume.
        level_->Init(10, 2, 65536 * 6, -65536 * 6, 65536);
        switch_ = Add(Make<CVendorSwitch18>(nullptr, 12));
        switch_->Init(11, 2);
        endpointType_ = Add(Make<CTerminalTypeNode>(nullptr, 13));
        const ULONG types[] = {EndpointSpeaker, EndpointHeadphones, EndpointLine};
        ASSERT_EQ(endpointType_->Init(12, 3, types), STATUS_SUCCESS);
        node25_ = Add(Make<WritableNode25>(14u));
        node25_->SetSource(13);
        // A selector with a single source; such a node publishes a device-specific type and table
        // instead of a mux.
        Plain(15, UnitKindSelector, {14});
        // One jack, and a pointer kept so the engine-info test can change the unit after Init.
        output_ = Output(2, 15, EndpointSpeaker, 1);
        ASSERT_EQ(Init(), STATUS_SUCCESS);
    }
    // Node numbers depend on the miniport's ordering, so tests name units and this maps them to
    // nodes before sending KSPROPERTY_AUDIO_DEV_SPECIFIC.
    NTSTATUS DevSpecific(ULONG unit, ULONG verb, std::vector<UCHAR> instance, std::vector<UCHAR>* value)
    {
        return Property(NodeOf(unit), KSPROPSETID_Audio, KSPROPERTY_AUDIO_DEV_SPECIFIC, verb, std::move(instance),
                        value);
    }
    CSelectorNode* selector_ = nullptr;
    CVendorLevel8* level_ = nullptr;
    CVendorSwitch18* switch_ = nullptr;
    CTerminalTypeNode* endpointType_ = nullptr;
    WritableNode25* node25_ = nullptr;
    COutputTerminalNode* output_ = nullptr;
};

TEST_F(TopologyNodeKindTest, SelectorSourceIsSetAndReadBack)
{
    std::vector<UCHAR> value = Words({2});
    // MUX_SOURCE takes no instance; the selected source is the only value.
    ASSERT_EQ(Property(NodeOf(10), KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUX_SOURCE, KSPROPERTY_TYPE_SET, {}, &value),
              STATUS_SUCCESS);
    ULONG selected = 0;
    selector_->GetSelected(&selected);
    EXPECT_EQ(selected, 2u);
    std::vector<UCHAR> get = Words({0});
    ASSERT_EQ(Property(NodeOf(10), KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUX_SOURCE, KSPROPERTY_TYPE_GET, {}, &get),
              STATUS_SUCCESS);
    EXPECT_EQ(Word(get, 0), 2u);
    value = Words({3});
    // The selector has two sources, so 3 is out of range and the selection stays 2.
    EXPECT_EQ(Property(NodeOf(10), KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUX_SOURCE, KSPROPERTY_TYPE_SET, {}, &value),
              STATUS_INVALID_PARAMETER)
        << "two sources only";
    std::vector<UCHAR> plain = Words({0});
    // GET on the one-source selector fails, while SET succeeds and leaves a 4-byte value.
    EXPECT_EQ(DevSpecific(15, KSPROPERTY_TYPE_GET, Words({0}), &plain), STATUS_UNSUCCESSFUL)
        << "a one-source selector has no value";
    plain = Words({1});
    EXPECT_EQ(DevSpecific(15, KSPROPERTY_TYPE_SET, Words({0}), &plain), STATUS_SUCCESS);
    EXPECT_EQ(plain.size(), 4u);
}

TEST_F(TopologyNodeKindTest, VendorLevelGoesToTheChannelAsked)
{
    std::vector<UCHAR> value = Words({static_cast<ULONG>(65536 * 3)});
    // The instance picks channel 1; channel 0 must stay at 0.
    ASSERT_EQ(DevSpecific(11, KSPROPERTY_TYPE_SET, Words({1}), &value), STATUS_SUCCESS);
    LONG first = -1, second = -1;
    level_->GetValue(0, &first);
    level_->GetValue(1, &second);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 65536 * 3);
    std::vector<UCHAR> get = Words({0});
    ASSERT_EQ(DevSpecific(11, KSPROPERTY_TYPE_GET, Words({1}), &get), STATUS_SUCCESS);
    EXPECT_EQ(Word(get, 0), static_cast<ULONG>(65536 * 3));
    std::vector<UCHAR> support(92);
    // 92 bytes, with the identity GUID at byte 60 and the maximum, minimum and step at words 20 to
    // 22.
    ASSERT_EQ(DevSpecific(11, KSPROPERTY_TYPE_BASICSUPPORT, Words({0}), &support), STATUS_SUCCESS);
    ASSERT_EQ(support.size(), 92u);
    GUID identity = {};
    std::memcpy(&identity, support.data() + 60, sizeof(identity));
    EXPECT_EQ(identity, VendorLevelIdentity);
    EXPECT_EQ(Word(support, 20), static_cast<ULONG>(65536 * 6));   // maximum
    EXPECT_EQ(Word(support, 21), static_cast<ULONG>(-65536 * 6));  // minimum
    EXPECT_EQ(Word(support, 22), 65536u);                          // step
}

TEST_F(TopologyNodeKindTest, VendorSwitchSetsChannelZero)
{
    // 5 and then 0: a nonzero request is stored as 1 and zero clears the switch again, each time
    // on channel 0.
    for (ULONG request : {5u, 0u}) {
        std::vector<UCHAR> value = Words({request});
        ASSERT_EQ(DevSpecific(12, KSPROPERTY_TYPE_SET, Words({1}), &value), STATUS_SUCCESS);
        UCHAR on = 9;
        switch_->GetValue(0, &on);
        EXPECT_EQ(on, request ? 1 : 0) << request;
        std::vector<UCHAR> get = Words({0xFFFFFFFF});
        ASSERT_EQ(DevSpecific(12, KSPROPERTY_TYPE_GET, Words({1}), &get), STATUS_SUCCESS);
        EXPECT_EQ(Word(get, 0), request ? 1u : 0u) << request;
    }
    // A 60-byte buffer receives only the 40-byte description.
    std::vector<UCHAR> support(60);
    ASSERT_EQ(DevSpecific(12, KSPROPERTY_TYPE_BASICSUPPORT, {}, &support), STATUS_SUCCESS);
    EXPECT_EQ(support.size(), 40u);
    EXPECT_EQ(Word(support, 6), static_cast<ULONG>(VT_BOOL));
}

TEST_F(TopologyNodeKindTest, EndpointTypeAnswersFollowTheSizeQuery)
{
    ULONG node = NodeOf(13);
    std::vector<UCHAR> none;
    // The list answer is an 8-byte header (size, count) plus 4 bytes per type: 8 + 3 × 4 = 20.
    EXPECT_EQ(Property(node, KSPROPSETID_QyxEndpointType, 1, KSPROPERTY_TYPE_GET, {}, &none), STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(lastReported_, 8u + 4u * 3u);
    // 19 bytes is one short of the list, which fails with a different status from the empty size
    // query.
    std::vector<UCHAR> shortList(19);
    EXPECT_EQ(Property(node, KSPROPSETID_QyxEndpointType, 1, KSPROPERTY_TYPE_GET, {}, &shortList),
              STATUS_BUFFER_TOO_SMALL);
    std::vector<UCHAR> list(40);
    ASSERT_EQ(Property(node, KSPROPSETID_QyxEndpointType, 1, KSPROPERTY_TYPE_GET, {}, &list), STATUS_SUCCESS);
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(Word(list, 0), 20u);
    EXPECT_EQ(Word(list, 1), 3u);
    // Types keep their Init order, so word 2 is the speaker and word 3 the headphones.
    EXPECT_EQ(Word(list, 3), static_cast<ULONG>(EndpointHeadphones));

    // The current type is changed through the device-specific property and read back through the
    // endpoint-type set.
    std::vector<UCHAR> set = Words({EndpointLine});
    ASSERT_EQ(DevSpecific(13, KSPROPERTY_TYPE_SET, {}, &set), STATUS_SUCCESS);
    EXPECT_EQ(Property(node, KSPROPSETID_QyxEndpointType, 2, KSPROPERTY_TYPE_GET, {}, &none), STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(lastReported_, 4u);
    std::vector<UCHAR> current(8);
    ASSERT_EQ(Property(node, KSPROPSETID_QyxEndpointType, 2, KSPROPERTY_TYPE_GET, {}, &current), STATUS_SUCCESS);
    ASSERT_EQ(current.size(), 4u);
    EXPECT_EQ(Word(current, 0), static_cast<ULONG>(EndpointLine));
    std::vector<UCHAR> get(4);
    // DEV_SPECIFIC GET is refused on this node; the current type is read only through the
    // endpoint-type set.
    EXPECT_EQ(DevSpecific(13, KSPROPERTY_TYPE_GET, {}, &get), STATUS_INVALID_PARAMETER);
    std::vector<UCHAR> support(80);
    ASSERT_EQ(DevSpecific(13, KSPROPERTY_TYPE_BASICSUPPORT, {}, &support), STATUS_SUCCESS);
    ASSERT_EQ(support.size(), 80u);
    // 0x202 is SET | BASICSUPPORT without GET, which matches the refused GET above.
    EXPECT_EQ(Word(support, 0), 0x202u);
    GUID identity = {};
    std::memcpy(&identity, support.data() + 60, sizeof(identity));
    EXPECT_EQ(identity, EndpointTypeIdentity);
}

TEST_F(TopologyNodeKindTest, Vendor25KeepsTheLowByteAndRefusesOtherSets)
{
    // Only the low byte is kept: 0x1A5 reads back as 0xA5.
    std::vector<UCHAR> value = Words({0x1A5});
    ASSERT_EQ(DevSpecific(14, KSPROPERTY_TYPE_SET, {}, &value), STATUS_SUCCESS);
    std::vector<UCHAR> get = Words({0xFFFFFFFF});
    ASSERT_EQ(DevSpecific(14, KSPROPERTY_TYPE_GET, {}, &get), STATUS_SUCCESS);
    EXPECT_EQ(Word(get, 0), 0xA5u);
    std::vector<UCHAR> identity(16);
    ASSERT_EQ(Property(NodeOf(14), KSPROPSETID_QyxVendor25, 1, KSPROPERTY_TYPE_GET, {}, &identity), STATUS_SUCCESS);
    GUID guid = {};
    std::memcpy(&guid, identity.data(), sizeof(guid));
    EXPECT_EQ(guid, WritableNode25::kIdentity);
    std::vector<UCHAR> legacy(4);
    // The legacy identity item is present, since the helper found it, but its handler fails on
    // this node.
    EXPECT_EQ(Property(NodeOf(14), KSPROPSETID_QyxVendor25Legacy, 1, KSPROPERTY_TYPE_GET, {}, &legacy),
              STATUS_UNSUCCESSFUL);
    std::vector<UCHAR> support(80);
    ASSERT_EQ(DevSpecific(14, KSPROPERTY_TYPE_BASICSUPPORT, {}, &support), STATUS_SUCCESS);
    EXPECT_EQ(Word(support, 6), static_cast<ULONG>(VT_BOOL));
}

TEST_F(TopologyNodeKindTest, Vendor25ReadsAndWritesItsBlockThroughOneId)
{
    std::vector<UCHAR> count(4);
    // Item 2 reports the node's parameter count, 4.
    ASSERT_EQ(Property(NodeOf(14), KSPROPSETID_QyxVendor25, 2, KSPROPERTY_TYPE_GET, {}, &count), STATUS_SUCCESS);
    EXPECT_EQ(Word(count, 0), WritableNode25::kParameters);
    std::vector<UCHAR> none;
    // A single item id serves both directions: SET with (offset 1, count 2, values 5, 6) calls
    // WriteParameters, and GET calls ReadParameters.
    ASSERT_EQ(Property(NodeOf(14), KSPROPSETID_QyxVendor25, 4, KSPROPERTY_TYPE_SET, Words({1, 2, 5, 6}), &none),
              STATUS_SUCCESS);
    EXPECT_EQ(node25_->lastBlockCall, "write");
    std::vector<UCHAR> read(8 + 4 * 2);
    ASSERT_EQ(Property(NodeOf(14), KSPROPSETID_QyxVendor25, 4, KSPROPERTY_TYPE_GET, Words({1, 2}), &read),
              STATUS_SUCCESS);
    EXPECT_EQ(node25_->lastBlockCall, "read");
    EXPECT_EQ(Word(read, 1), 2u);
    // The identity and the count are read only.
    EXPECT_EQ(Property(NodeOf(14), KSPROPSETID_QyxVendor25, 2, KSPROPERTY_TYPE_SET, {}, &count),
              STATUS_INVALID_PARAMETER);
}

TEST_F(TopologyNodeKindTest, PinEngineInfoFollowsTheSizeQuery)
{
    // The engine info is set after Init, so the handler must read the unit when asked rather than
    // use a copy taken at Init.
    EngineInfo info = {};
    info.CapabilityMask = 0x1234;
    info.Options = kEngineOptionAsio;
    output_->SetEngineInfo(&info);
    ULONG pin = 0;
    ASSERT_EQ(TerminalPin(2, &pin), STATUS_SUCCESS);
    std::vector<UCHAR> none;
    // The instance is the pin number; an empty buffer reports the 32 bytes needed.
    EXPECT_EQ(Property(F, KSPROPSETID_QyxPinEngineInfo, 1, KSPROPERTY_TYPE_GET, Words({pin}), &none),
              STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(lastReported_, 32u);
    std::vector<UCHAR> small(31);
    EXPECT_EQ(Property(F, KSPROPSETID_QyxPinEngineInfo, 1, KSPROPERTY_TYPE_GET, Words({pin}), &small),
              STATUS_BUFFER_TOO_SMALL);
    std::vector<UCHAR> value(48);
    ASSERT_EQ(Property(F, KSPROPSETID_QyxPinEngineInfo, 1, KSPROPERTY_TYPE_GET, Words({pin}), &value), STATUS_SUCCESS);
    ASSERT_EQ(value.size(), 32u);
    EXPECT_EQ(Word(value, 0), 0x1234u);
    // Word 0 is the capability mask and word 6 the options.
    EXPECT_EQ(Word(value, 6), kEngineOptionAsio);
}

// ---- Stated values of the filter: pin and node tables, descriptor constants ----------------------

// GUIDs the filter publishes by value.
constexpr GUID kHdmiCategory = {0xD1B9CC2A, 0xF519, 0x417F, {0x91, 0xC9, 0x55, 0xFA, 0x65, 0x48, 0x10, 0x01}};
// Expected values are written out literally, so any change to a published GUID in the driver fails
// these checks.
constexpr GUID kHdmiName = {0x387BFC03, 0xE7EF, 0x4901, {0x86, 0xE0, 0x35, 0xB7, 0xC3, 0x2B, 0x00, 0xEF}};
constexpr GUID kDisplayPortCategory = {0xE47E4031, 0x3EA6, 0x418D, {0x8F, 0x9B, 0xB7, 0x38, 0x43, 0xCC, 0xBA, 0x97}};
constexpr GUID kDisplayPortName = {0x21FBB329, 0x1A4A, 0x48DA, {0xA0, 0x76, 0x23, 0x18, 0xA3, 0xC5, 0x9B, 0x26}};
constexpr GUID kEnumerationClass = {0x3F6C2A1E, 0x8B47, 0x4D05, {0x9E, 0x12, 0x6A, 0x7C, 0x0B, 0x5D, 0x4F, 0x21}};
constexpr GUID kParameterBlockName = {0xB82D6F14, 0x5C9A, 0x4703, {0xA1, 0xE6, 0x3F, 0x8C, 0x0B, 0x2D, 0x9A, 0x57}};
constexpr GUID kBassName = {0x185FEDE0, 0x9905, 0x11D1, {0x95, 0xA9, 0x00, 0xC0, 0x4F, 0xB9, 0x25, 0xD3}};
constexpr GUID kMidrangeName = {0xA2CBE478, 0xAE84, 0x49A1, {0x8B, 0x72, 0x4A, 0xD0, 0x9B, 0x78, 0xED, 0x34}};
constexpr GUID kTrebleName = {0x185FEDE1, 0x9905, 0x11D1, {0x95, 0xA9, 0x00, 0xC0, 0x4F, 0xB9, 0x25, 0xD3}};

// Every setting a pin name may come from; each holds its own value at every pin number, so a pin
// that reads the wrong one, or reads one it should not, shows.
const char16_t* const kPinNameSettings[] = {u"HeadPhoneOutName", u"SpdifOutName",   u"SpdifInName",  u"LineInName",
                                            u"MicroPhoneInName", u"HeadSetOutName", u"HeadSetInName"};

// Builds a distinct GUID for each setting and pin: Data1 adds the setting's index in
// kPinNameSettings, and Data2 is pin + 1. For example, "SpdifInName" at pin 2 gives base + 2 and
// Data2 3, and pin −1 gives Data2 0 for the name without a number.
GUID StoredPinName(const std::u16string& setting, int pin)
{
    GUID name = {0x5E771000, 0, 0, {}};
    for (size_t i = 0; i < std::size(kPinNameSettings); ++i) {
        if (setting == kPinNameSettings[i]) {
            name.Data1 += static_cast<ULONG>(i);
        }
    }
    name.Data2 = static_cast<USHORT>(pin + 1);  // 0: the name without a pin number
    return name;
}

struct PinStyleCase {
    ULONG type;
    const GUID* category;
    // Where the name comes from on an output and on an input pin: a setting (with the pin
    // number, except "SpdifOutName"), a fixed GUID, or nothing.
    const char16_t* outputSetting;
    const GUID* outputFixed;
    const char16_t* inputSetting;
    const GUID* inputFixed;
};

TEST_F(TopologyTest, PinCategoryAndNameFollowTheEndpointType)
{
    const PinStyleCase cases[] = {
        {EndpointStream, &KSCATEGORY_AUDIO, nullptr, nullptr, nullptr, nullptr},
        {EndpointSpeaker, &KSNODETYPE_SPEAKER, nullptr, nullptr, nullptr, nullptr},
        {EndpointHeadphones, &KSNODETYPE_HEADPHONES, u"HeadPhoneOutName", nullptr, nullptr, nullptr},
        {EndpointSpdif, &KSNODETYPE_SPDIF_INTERFACE, u"SpdifOutName", nullptr, u"SpdifInName", nullptr},
        {EndpointHdmi, &kHdmiCategory, nullptr, &kHdmiName, nullptr, &kHdmiName},
        {EndpointDisplayPort, &kDisplayPortCategory, nullptr, &kDisplayPortName, nullptr, &kDisplayPortName},
        {EndpointLine, &KSNODETYPE_LINE_CONNECTOR, nullptr, nullptr, u"LineInName", nullptr},
        {EndpointMic, &KSNODETYPE_MICROPHONE, nullptr, nullptr, u"MicroPhoneInName", nullptr},
        {EndpointAux, &KSNODETYPE_ANALOG_CONNECTOR, nullptr, &AuxPinName, nullptr, &AuxPinName},
        {EndpointCd, &KSNODETYPE_CD_PLAYER, nullptr, nullptr, nullptr, nullptr},
        {EndpointVideo, &KSNODETYPE_VIDEO_DISC_AUDIO, nullptr, nullptr, nullptr, nullptr},
        {EndpointFrontMic, &KSNODETYPE_DESKTOP_MICROPHONE, nullptr, nullptr, nullptr, nullptr},
        {EndpointTelephone, &KSNODETYPE_TELEPHONE, nullptr, nullptr, nullptr, nullptr},
        {EndpointHandSet, &KSNODETYPE_HANDSET, nullptr, nullptr, nullptr, nullptr},
        {EndpointHeadSet, &KSNODETYPE_HEADSET, u"HeadSetOutName", nullptr, u"HeadSetInName", nullptr},
        {EndpointSpeakerphone, &KSNODETYPE_SPEAKERPHONE_NO_ECHO_REDUCTION, nullptr, nullptr, nullptr, nullptr},
        {EndpointStereoMix, &KSNODETYPE_ANALOG_CONNECTOR, nullptr, &StereoMixPinName, nullptr, &StereoMixPinName},
        {EndpointFrontHeadphones, &KSNODETYPE_HEADPHONES, nullptr, nullptr, nullptr, nullptr},
        {EndpointEchoSuppressingSpeakerphone, &KSNODETYPE_ECHO_SUPPRESSING_SPEAKERPHONE, nullptr, nullptr, nullptr,
         nullptr},
    };
    // Every setting is stored without a number and with suffixes _00 to _03. The single-digit
    // suffix suffices because the pin under test is always among the first four pins.
    for (const char16_t* setting : kPinNameSettings) {
        SetPinName(setting, StoredPinName(setting, -1));
        for (int pin = 0; pin < 4; ++pin) {
            char16_t suffix[] = {u'_', u'0', static_cast<char16_t>(u'0' + pin), 0};
            SetPinName(std::u16string(setting) + suffix, StoredPinName(setting, pin));
        }
    }
    for (const PinStyleCase& c : cases) {
        for (const bool output : {true, false}) {
            SCOPED_TRACE(testing::Message() << "endpoint type " << c.type << (output ? " output" : " input"));
            // Each endpoint type and direction builds a new filter; the stored settings are shared
            // by all of them.
            Fresh();
            Input(1, EndpointStream);
            if (output) {
                Output(2, 1, c.type);
            } else {
                Input(2, c.type);
                Output(3, 2, EndpointSpeaker);
            }
            ASSERT_EQ(Init(), STATUS_SUCCESS);
            ULONG pin = 0;
            // The pin number is asked for rather than assumed, since an input of a stream type is
            // numbered among the stream pins.
            ASSERT_EQ(TerminalPin(2, &pin), STATUS_SUCCESS);
            const KSPIN_DESCRIPTOR& ks = Descriptor()->Pins[pin].KsPinDescriptor;
            ASSERT_NE(ks.Category, nullptr);
            EXPECT_EQ(*ks.Category, *c.category);
            EXPECT_EQ(ks.DataFlow, output ? KSPIN_DATAFLOW_OUT : KSPIN_DATAFLOW_IN);
            const char16_t* setting = output ? c.outputSetting : c.inputSetting;
            const GUID* fixed = output ? c.outputFixed : c.inputFixed;
            if (setting) {
                // The numbered name is expected for every setting except "SpdifOutName", which is
                // read without a pin suffix.
                const bool numbered = std::u16string(setting) != u"SpdifOutName";
                ASSERT_NE(ks.Name, nullptr);
                EXPECT_EQ(*ks.Name, StoredPinName(setting, numbered ? static_cast<int>(pin) : -1));
            } else if (fixed) {
                ASSERT_NE(ks.Name, nullptr);
                EXPECT_EQ(*ks.Name, *fixed);
            } else {
                EXPECT_EQ(ks.Name, nullptr);
            }
        }
    }
    // Any other endpoint type is refused.
    Fresh();
    Input(1, EndpointStream);
    Output(2, 1, EndpointRecord);
    EXPECT_EQ(Init(), STATUS_INVALID_PARAMETER);
}

// Without stored names only the S/PDIF pins have one; before Windows Vista the auxiliary and
// stereo-mix pins have none and the stereo mix has the category of its name. The driver's own pin
// names are fixed GUIDs: Windows finds the text of a pin name by its GUID.
TEST_F(TopologyTest, PinNamesWithoutSettingsAndBeforeVista)
{
    // The four driver-defined pin-name GUIDs, written out so that changing one fails here, plus a
    // check that no two are equal.
    const struct {
        const GUID* name;
        GUID value;
    } privateNames[] = {
        {&SpdifOutDefaultName, {0x7E3B9C40, 0x2F61, 0x4D8A, {0x95, 0x1C, 0x6A, 0x0E, 0xB3, 0x47, 0xD2, 0x81}}},
        {&SpdifInDefaultName, {0x7E3B9C41, 0x2F61, 0x4D8A, {0x95, 0x1C, 0x6A, 0x0E, 0xB3, 0x47, 0xD2, 0x81}}},
        {&AuxPinName, {0x7E3B9C42, 0x2F61, 0x4D8A, {0x95, 0x1C, 0x6A, 0x0E, 0xB3, 0x47, 0xD2, 0x81}}},
        {&StereoMixPinName, {0x7E3B9C43, 0x2F61, 0x4D8A, {0x95, 0x1C, 0x6A, 0x0E, 0xB3, 0x47, 0xD2, 0x81}}},
    };
    for (size_t i = 0; i < std::size(privateNames); ++i) {
        EXPECT_EQ(*privateNames[i].name, privateNames[i].value) << i;
        for (size_t j = 0; j < i; ++j) {
            EXPECT_NE(*privateNames[i].name, *privateNames[j].name) << i << " " << j;
        }
    }
    const struct {
        ULONG version;
        ULONG type;
        bool output;
        const GUID* category;
        const GUID* name;
    } cases[] = {
        {NTDDI_WIN10, EndpointSpdif, true, &KSNODETYPE_SPDIF_INTERFACE, &SpdifOutDefaultName},
        {NTDDI_WIN10, EndpointSpdif, false, &KSNODETYPE_SPDIF_INTERFACE, &SpdifInDefaultName},
        {NTDDI_WIN10, EndpointHeadphones, true, &KSNODETYPE_HEADPHONES, nullptr},
        {NTDDI_WIN10, EndpointMic, false, &KSNODETYPE_MICROPHONE, nullptr},
        {NTDDI_WINXP, EndpointAux, true, &KSNODETYPE_ANALOG_CONNECTOR, nullptr},
        {NTDDI_WINXP, EndpointStereoMix, false, &KSAUDFNAME_STEREO_MIX, nullptr},
        {NTDDI_VISTA, EndpointStereoMix, false, &KSNODETYPE_ANALOG_CONNECTOR, &StereoMixPinName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "endpoint type " << c.type << " version " << std::hex << c.version);
        Fresh();
        // The platform version the miniport sees while building the filter; the loop end restores
        // Windows 10 for later tests.
        kmodel::SetNtDdiVersion(c.version);
        Input(1, EndpointStream);
        if (c.output) {
            Output(2, 1, c.type);
        } else {
            Input(2, c.type);
            Output(3, 2, EndpointSpeaker);
        }
        ASSERT_EQ(Init(), STATUS_SUCCESS);
        // Pin 1 is the terminal under test in both layouts: the stream pin is 0, and the output or
        // input follows it.
        const KSPIN_DESCRIPTOR& ks = Descriptor()->Pins[1].KsPinDescriptor;
        EXPECT_EQ(*ks.Category, *c.category);
        if (c.name) {
            ASSERT_NE(ks.Name, nullptr);
            EXPECT_EQ(*ks.Name, *c.name);
        } else {
            EXPECT_EQ(ks.Name, nullptr);
        }
    }
    kmodel::SetNtDdiVersion(NTDDI_WIN10);
}

struct NodeStyleCase {
    ULONG kind;
    ULONG sources;  // 2: a selector with two inputs
    const GUID* type;
    const GUID* name;  // nullptr: none; &kIdentityName: the kind's identity property
    const PCAUTOMATION_TABLE* automation;
};

// Only the address of this constant is compared: it marks cases whose name must equal the identity
// the node answers.
constexpr GUID kIdentityName = {};

TEST_F(TopologyTest, NodeTypeNameAndAutomationFollowTheKind)
{
    const NodeStyleCase cases[] = {
        {UnitKindMute, 1, &KSNODETYPE_MUTE, nullptr, &g_MuteAutomation},
        {UnitKindVolume, 1, &KSNODETYPE_VOLUME, nullptr, &g_VolumeAutomation},
        {UnitKindSelector, 2, &KSNODETYPE_MUX, nullptr, &g_SelectorAutomation},
        {UnitKindSelector, 1, &KSNODETYPE_DEV_SPECIFIC, &KSNODETYPE_DEV_SPECIFIC, &g_PlainDevSpecificAutomation},
        {UnitKindSum, 1, &KSNODETYPE_SUM, nullptr, nullptr},
        {UnitKindAgc, 1, &KSNODETYPE_AGC, nullptr, &g_AgcAutomation},
        {UnitKindLoudness, 1, &KSNODETYPE_LOUDNESS, nullptr, &g_LoudnessAutomation},
        {UnitKindVendorLevel, 1, &KSNODETYPE_DEV_SPECIFIC, &kIdentityName, &g_VendorAutomation},
        {UnitKindBass, 1, &KSNODETYPE_TONE, &kBassName, &g_ToneAutomation},
        {UnitKindMid, 1, &KSNODETYPE_TONE, &kMidrangeName, &g_ToneAutomation},
        {UnitKindTreble, 1, &KSNODETYPE_TONE, &kTrebleName, &g_ToneAutomation},
        {UnitKindEndpointType, 1, &KSNODETYPE_DEV_SPECIFIC, &kIdentityName, &g_EndpointTypeAutomation},
        {UnitKindVendorSwitch18, 1, &KSNODETYPE_DEV_SPECIFIC, &kIdentityName, &g_VendorAutomation},
        {UnitKindVendorNode20, 1, &KSNODETYPE_DEV_SPECIFIC, &kParameterBlockName, &g_ParameterBlockAutomation},
        {UnitKindVendorSwitch22, 1, &KSNODETYPE_DEV_SPECIFIC, &kIdentityName, &g_VendorAutomation},
        {UnitKindVendorSwitch23, 1, &KSNODETYPE_DEV_SPECIFIC, &kIdentityName, &g_VendorAutomation},
        {UnitKindVendorSwitch24, 1, &KSNODETYPE_DEV_SPECIFIC, &kIdentityName, &g_VendorAutomation},
    };
    std::vector<GUID> identities;
    for (const NodeStyleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " with " << c.sources << " source(s)");
        Fresh();
        Input(1, EndpointStream);
        Input(3, EndpointLine);
        // Two sources are given only for the mux case; every other case gets the stream unit
        // alone.
        Plain(10, c.kind, c.sources == 2 ? std::vector<ULONG>{1, 3} : std::vector<ULONG>{1});
        Plain(11, UnitKindClock, {});  // a clock is no node
        Output(2, 10, EndpointSpeaker);
        ASSERT_EQ(Init(), STATUS_SUCCESS);
        const PCFILTER_DESCRIPTOR* d = Descriptor();
        // Exactly one node is expected, which shows the clock unit did not become a node.
        ASSERT_EQ(d->NodeCount, 1u);
        const PCNODE_DESCRIPTOR& node = d->Nodes[0];
        EXPECT_EQ(node.Flags, 0u);
        EXPECT_EQ(*node.Type, *c.type);
        EXPECT_EQ(node.AutomationTable, c.automation);
        if (c.name == &kIdentityName) {
            ASSERT_NE(node.Name, nullptr);
            std::vector<UCHAR> identity(16);
            // The identity comes through the node's own property, then it is compared with the
            // descriptor's name and with every identity seen so far.
            ASSERT_EQ(Property(0, KSPROPSETID_QyxNodeIdentity, 1, KSPROPERTY_TYPE_GET, {}, &identity), STATUS_SUCCESS);
            GUID answered = {};
            std::memcpy(&answered, identity.data(), sizeof(answered));
            EXPECT_EQ(*node.Name, answered) << "the name is the identity the node answers";
            for (const GUID& other : identities) {
                EXPECT_NE(*node.Name, other) << "each kind has its own identity";
            }
            identities.push_back(*node.Name);
        } else if (c.name) {
            ASSERT_NE(node.Name, nullptr);
            EXPECT_EQ(*node.Name, *c.name);
        } else {
            EXPECT_EQ(node.Name, nullptr);
        }
    }
    // Kinds without a row, terminal kinds without the terminal interface (they are nodes, not
    // pins), and a vendor-25 kind without its interface, are refused.
    for (ULONG kind : {0u, 1u, 14u, 19u, 21u, 26u}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        Fresh();
        Input(1, EndpointStream);
        Plain(10, kind, {1});
        Output(2, 10, EndpointSpeaker);
        // Each refused kind makes Init fail with STATUS_INVALID_PARAMETER.
        EXPECT_EQ(Init(), STATUS_INVALID_PARAMETER);
    }
    Fresh();
    Input(1, EndpointStream);
    // A plain unit of the vendor-25 kind lacks the vendor-25 interface, and any failing status is
    // accepted.
    Plain(10, UnitKindVendorNode25, {1});
    Output(2, 10, EndpointSpeaker);
    EXPECT_FALSE(NT_SUCCESS(Init()));
}

// The filter descriptor's fixed parts, the pins' data range and the miniport's interfaces.
TEST_F(TopologyTest, DescriptorConstantsAndInterfaces)
{
    Input(1, EndpointStream);
    Output(2, 1, EndpointSpeaker);
    ASSERT_EQ(Init(), STATUS_SUCCESS);
    const PCFILTER_DESCRIPTOR* d = Descriptor();
    EXPECT_EQ(d->Version, 0u);
    EXPECT_EQ(d->AutomationTable, &g_FilterAutomation);
    EXPECT_EQ(d->PinSize, sizeof(PCPIN_DESCRIPTOR));
    EXPECT_EQ(d->NodeSize, sizeof(PCNODE_DESCRIPTOR));
    EXPECT_EQ(d->NodeCount, 0u);
    EXPECT_EQ(d->Nodes, nullptr);
    // The third category is the literal enumeration GUID written out above.
    ASSERT_EQ(d->CategoryCount, 3u);
    EXPECT_EQ(d->Categories[0], KSCATEGORY_AUDIO);
    EXPECT_EQ(d->Categories[1], KSCATEGORY_TOPOLOGY);
    EXPECT_EQ(d->Categories[2], kEnumerationClass);
    for (ULONG p = 0; p < d->PinCount; ++p) {
        SCOPED_TRACE(testing::Message() << "pin " << p);
        const PCPIN_DESCRIPTOR& pin = d->Pins[p];
        EXPECT_EQ(pin.MaxGlobalInstanceCount, 0u);
        EXPECT_EQ(pin.MaxFilterInstanceCount, 0u);
        EXPECT_EQ(pin.MinFilterInstanceCount, 0u);
        EXPECT_EQ(pin.AutomationTable, nullptr);
        EXPECT_EQ(pin.KsPinDescriptor.Communication, KSPIN_COMMUNICATION_NONE);
        // Every pin, input or output, publishes one analog audio data range and no pin automation.
        ASSERT_EQ(pin.KsPinDescriptor.DataRangesCount, 1u);
        const KSDATARANGE* range = pin.KsPinDescriptor.DataRanges[0];
        EXPECT_EQ(range->FormatSize, sizeof(KSDATARANGE));
        EXPECT_EQ(range->Flags, 0u);
        EXPECT_EQ(range->SampleSize, 0u);
        EXPECT_EQ(range->MajorFormat, KSDATAFORMAT_TYPE_AUDIO);
        EXPECT_EQ(range->SubFormat, KSDATAFORMAT_SUBTYPE_ANALOG);
        EXPECT_EQ(range->Specifier, KSDATAFORMAT_SPECIFIER_NONE);
    }
    // No data format is ever negotiated on this filter, whatever arguments are passed.
    EXPECT_EQ(miniport_->DataRangeIntersection(0, nullptr, nullptr, 0, nullptr, nullptr), STATUS_NOT_IMPLEMENTED);

    // Each interface the miniport supports is queried once, and each reference it hands out is
    // released right away.
    for (const GUID* iid :
         {&IID_IUnknown, &IID_IMiniport, &IID_IMiniportTopology, &IID_ISubdeviceName, &IID_IPowerNotify}) {
        PVOID part = nullptr;
        EXPECT_EQ(miniport_->QueryInterface(*iid, &part), STATUS_SUCCESS);
        ASSERT_NE(part, nullptr);
        static_cast<PUNKNOWN>(part)->Release();
    }
    // The out pointer starts non-null so the check can see that a refused query clears it.
    PVOID none = reinterpret_cast<PVOID>(1);
    EXPECT_EQ(miniport_->QueryInterface(IID_IMiniportWaveRT, &none), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(none, nullptr);

    ISubdeviceName* name = nullptr;
    ASSERT_EQ(miniport_->QueryInterface(IID_ISubdeviceName, reinterpret_cast<PVOID*>(&name)), STATUS_SUCCESS);
    EXPECT_EQ(name->GetName(nullptr), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(name->GetTerminalPin(nullptr), STATUS_INVALID_PARAMETER);
    name->Release();
}

// StartDevice and the stream engines find the private interface by this id.
TEST_F(TopologyTest, SubdeviceInterfaceKeepsItsIdAndAnswersNothingBeforeInit)
{
    constexpr GUID kSubdeviceName = {0xF14A8C60, 0x7E3B, 0x4A95, {0x9D, 0x2F, 0xC8, 0x5B, 0x0E, 0x6A, 0x1D, 0x37}};
    EXPECT_EQ(IID_ISubdeviceName, kSubdeviceName);

    PUNKNOWN unknown = nullptr;
    // Init is never called here; the interface must answer straight after creation.
    ASSERT_EQ(CreateMiniportTopology(&unknown, CLSID_PortTopology, nullptr, NonPagedPoolNx, 0), STATUS_SUCCESS);
    ISubdeviceName* subdevice = nullptr;
    NTSTATUS status = unknown->QueryInterface(kSubdeviceName, reinterpret_cast<PVOID*>(&subdevice));
    unknown->Release();
    ASSERT_EQ(status, STATUS_SUCCESS);

    ULONG value = 7;
    EXPECT_EQ(subdevice->GetTerminalPin(&value), STATUS_UNSUCCESSFUL);
    // With no pins built, the lookup fails before the value is written, unlike after Init, where a
    // failed lookup clears it.
    EXPECT_EQ(value, 7u) << "without pins the value is left as the caller gave it";
    // Starts non-null so the check can see that a failed GetName clears the pointer.
    PCWSTR name = u"unchanged";
    EXPECT_NE(subdevice->GetName(&name), STATUS_SUCCESS) << "no name before Init";
    EXPECT_EQ(name, nullptr);
    subdevice->Release();
}

// A value change raises KSEVENT_CONTROL_CHANGE on the node, not on a pin.
TEST_F(TopologyTest, ControlChangeEventNamesTheNodeAndNoPin)
{
    Input(1, EndpointStream);
    auto* mute = Add(Make<CMuteControl>(nullptr, 10));
    mute->Init(1, 2);
    Output(2, 10, EndpointSpeaker);
    ASSERT_EQ(Init(), STATUS_SUCCESS);
    ControlChangeNotification change = {1, 1, 10, 0};
    hal_->callback(hal_->callbackContext, &change, nullptr);
    // Differs from `change` only in the second field and must raise nothing.
    ControlChangeNotification notValue = {1, 2, 10, 0};
    hal_->callback(hal_->callbackContext, &notValue, nullptr);
    ASSERT_EQ(port_->raised.size(), 1u);
    EXPECT_EQ(port_->raised[0].id, ULONG(KSEVENT_CONTROL_CHANGE));
    EXPECT_FALSE(port_->raised[0].pinEvent);
    // A node event carries −1 as its pin id.
    EXPECT_EQ(port_->raised[0].pinId, ULONG(-1));
    EXPECT_TRUE(port_->raised[0].nodeEvent);
    EXPECT_EQ(port_->raised[0].node, 0u);
}

// The private property sets are published by value: the control panel and the ASIO driver
// address them by these GUIDs.
TEST_F(TopologyNodeKindTest, PrivatePropertySetsKeepTheirPublishedIds)
{
    constexpr GUID kPrivate = {0x6E18A3C5, 0x4F92, 0x4B7D, {0x8A, 0x06, 0xD3, 0xB5, 0x1C, 0x29, 0xE7, 0x40}};
    constexpr GUID kIdentity = {0x9B53F0D1, 0x2A6C, 0x4E8B, {0xB7, 0xF4, 0x1C, 0x0E, 0x6D, 0x9A, 0x38, 0x52}};
    constexpr GUID kEndpointType = {0x47C9E2A8, 0xD16B, 0x4F35, {0x8C, 0x0A, 0x9E, 0x2B, 0x5D, 0x71, 0xF3, 0x64}};
    constexpr GUID kVendor25 = {0x1E6A9D3C, 0x7B25, 0x4C80, {0x9D, 0x4F, 0xA6, 0xB3, 0xE1, 0x2C, 0x05, 0xF8}};
    constexpr GUID kVendor25Legacy = {0xD05B8E7A, 0x3C61, 0x4A2F, {0x86, 0xD9, 0x5B, 0x0E, 0x4C, 0x7A, 0x1F, 0x93}};
    constexpr GUID kPinEngineInfo = {0x73F1C6B9, 0xE84D, 0x4259, {0xA3, 0xB0, 0x8D, 0x6F, 0x2E, 0x1C, 0x94, 0xA5}};
    const struct {
        const char* name;
        ULONG unit;  // 0: the filter
        const GUID* set;
        ULONG id;
    } cases[] = {
        {"version word", 0, &kPrivate, 2},
        {"jack descriptions", 0, &kPrivate, 4},
        {"pin engine information", 0, &kPinEngineInfo, 1},
        {"node identity", 12, &kIdentity, 1},
        {"supported endpoint types", 13, &kEndpointType, 1},
        {"current endpoint type", 13, &kEndpointType, 2},
        {"vendor-25 identity", 14, &kVendor25, 1},
        {"vendor-25 legacy", 14, &kVendor25Legacy, 1},
    };
    for (const auto& c : cases) {
        std::vector<UCHAR> value(64);
        // Only the item lookup is checked: any status other than STATUS_NOT_FOUND passes, because
        // the instance and buffer are not valid for every item.
        EXPECT_NE(Property(c.unit ? NodeOf(c.unit) : F, *c.set, c.id, KSPROPERTY_TYPE_GET, Words({0, 0}), &value),
                  STATUS_NOT_FOUND)
            << c.name;
    }
    // The parameter-block set id is also the name GUID of parameter-block nodes.
    EXPECT_EQ(KSPROPSETID_QyxParameterBlock, kParameterBlockName);
}

// The filter names a vendor-25 node by the identity the node itself gives.
TEST_F(TopologyNodeKindTest, Vendor25NodeIsNamedByItsOwnIdentity)
{
    // NodeOf(14) is the vendor-25 node, whose name must be WritableNode25's test identity.
    const PCNODE_DESCRIPTOR& node = Descriptor()->Nodes[NodeOf(14)];
    EXPECT_EQ(*node.Type, KSNODETYPE_DEV_SPECIFIC);
    ASSERT_NE(node.Name, nullptr);
    EXPECT_EQ(*node.Name, WritableNode25::kIdentity);
}

// A node without sources is fed by the pin of the terminal that has the node's own unit id, on
// node input 1; without such a pin the filter cannot be built.
TEST_F(TopologyTest, SourcelessNodeIsFedByThePinOfItsOwnUnit)
{
    Input(1, EndpointStream);       // pin 0
    Input(5, EndpointMic);          // pin 1
    // The sum shares id 5 with the mic terminal, which gives it its feed even though it lists no
    // source.
    Plain(5, UnitKindSum, {});      // node 0
    Output(2, 5, EndpointSpeaker);  // pin 2
    ASSERT_EQ(Init(), STATUS_SUCCESS);
    auto c = Connections();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_TRUE(HasConnection(c, {F, 1, 0, 1})) << "mic pin to node input 1";
    EXPECT_TRUE(HasConnection(c, {0, 0, F, 2}));

    Fresh();
    Input(1, EndpointStream);
    // No terminal has id 6, so the sourceless sum has no pin to feed it.
    Plain(6, UnitKindSum, {});
    Output(2, 6, EndpointSpeaker);
    EXPECT_EQ(Init(), STATUS_UNSUCCESSFUL);
}

// PortCls calls Init with the port it made; without one there is nothing to build for.
TEST_F(TopologyTest, InitWithoutAPortIsRefused)
{
    Input(1, EndpointStream);
    Output(2, 1, EndpointSpeaker);
    PUNKNOWN unknown = nullptr;
    ASSERT_EQ(CreateMiniportTopology(&unknown, CLSID_PortTopology, nullptr, NonPagedPoolNx), STATUS_SUCCESS);
    PVOID topology = nullptr;
    unknown->QueryInterface(IID_IMiniportTopology, &topology);
    unknown->Release();
    miniport_ = static_cast<IMiniportTopology*>(topology);
    // miniport_ is set before the call so TearDown releases it even though Init is refused; no
    // callback may be registered.
    EXPECT_EQ(miniport_->Init(static_cast<IHalAdapter*>(hal_), nullptr, nullptr), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(hal_->callback, nullptr);
}

// The miniport remembers the last device power state PortCls reports, D0 (1) to D3 (4), and
// starts in D0; other values leave it as it was.
TEST_F(TopologyTest, PowerNotificationsKeepTheLastDeviceState)
{
    Input(1, EndpointStream);
    Output(2, 1, EndpointSpeaker);
    ASSERT_EQ(Init(), STATUS_SUCCESS);
    CTopologyMiniport* topology = CTopologyMiniport::FromTarget(miniport_);
    EXPECT_EQ(topology->PowerState(), 1u);
    IPowerNotify* power = nullptr;
    ASSERT_EQ(miniport_->QueryInterface(IID_IPowerNotify, reinterpret_cast<PVOID*>(&power)), STATUS_SUCCESS);
    const struct {
        ULONG reported;
        ULONG kept;
    } steps[] = {{4, 4}, {0, 4}, {5, 4}, {2, 2}, {3, 3}, {1, 1}, {5, 1}};
    for (const auto& step : steps) {
        POWER_STATE state = {};
        state.DeviceState = static_cast<DEVICE_POWER_STATE>(step.reported);
        power->PowerChangeNotify(state);
        EXPECT_EQ(topology->PowerState(), step.kept) << "reported " << step.reported;
    }
    power->Release();
}

// The miniport and everything it builds come from the pool under "TOPO" and go back with it.
TEST_F(TopologyTest, MiniportBlocksCarryTheirTagAndAreAllFreed)
{
    const ULONG tag = kmodel::TagFromText("TOPO");
    // Every allocation under the tag now fails, so creation must fail and must clear the out
    // pointer, which starts non-null to show it.
    kmodel::FailTag(tag);
    PUNKNOWN unknown = reinterpret_cast<PUNKNOWN>(1);
    EXPECT_EQ(CreateMiniportTopology(&unknown, CLSID_PortTopology, nullptr, NonPagedPoolNx),
              STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(unknown, nullptr);
    // The fault is lifted before the filter is built normally.
    kmodel::ClearPoolFaults();

    Input(1, EndpointStream);
    Output(2, 1, EndpointSpeaker);
    ASSERT_EQ(Init(), STATUS_SUCCESS);
    // The object, descriptor, pin array, connection array and name at least.
    EXPECT_GE(kmodel::OutstandingBlocks(tag), 5u);
    miniport_->Release();
    miniport_ = nullptr;
    // Releasing the only reference must return every block under the tag to the pool.
    EXPECT_EQ(kmodel::OutstandingBlocks(tag), 0u);
}

}  // namespace
