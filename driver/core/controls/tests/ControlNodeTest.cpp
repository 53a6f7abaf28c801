/*
 * Unit tests of the control and node classes: channel counts per endpoint type, level, switch and
 * DSP values, vendor nodes, clock lists, endpoint-type listeners, selector listeners and the
 * mixer's input mode. Each test builds nodes with Make, which hands back one reference that the
 * test releases at its end. The tests check status codes and values through the public interfaces.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ClockNode.h"
#include "DriverTestFixture.h"
#include "DspSwitchControl.h"
#include "LevelControl.h"
#include "MixerNode.h"
#include "SelectorNode.h"
#include "SwitchControl.h"
#include "TerminalTypeNode.h"
#include "VendorNodes.h"

namespace {

// Creates a node the way the hardware-abstraction objects do and holds one reference.
template <typename T>
T* Make(ULONG id)
{
    // Nodes come from non-paged pool as in the driver; the single AddRef is the caller's
    // reference, matched by a Release at the end of each test.
    T* node = new (NonPagedPoolNx, PoolTag("test")) T(nullptr, id);
    node->AddRef();
    return node;
}

using ControlNodeTest = DriverTest;

// One row of the channel rule: the endpoint type set on a six-channel control and the channel
// count it must then report.
struct ChannelRuleCase {
    ULONG endpointType;
    ULONG reported;
};

TEST_F(ControlNodeTest, ChannelRuleNarrowsToTwoExceptOnStreamSpeakerHdmiAndLine)
{
    // Only stream, speaker, HDMI and line keep all six; every other type, including the plain
    // value 5, falls to the default branch and reports two.
    const ChannelRuleCase cases[] = {
        {EndpointStream, 6}, {EndpointSpeaker, 6}, {EndpointHeadphones, 2},
        {EndpointSpdif, 2},  {EndpointHdmi, 6},    {5, 2},
        {EndpointLine, 6},   {EndpointMic, 2},     {EndpointHeadSet, 2},
        {EndpointRecord, 2},
    };
    auto* mute = Make<CMuteControl>(1);
    auto* volume = Make<CVolumeControl>(2);
    ASSERT_EQ(mute->Init(0, 6), STATUS_SUCCESS);
    ASSERT_EQ(volume->Init(0, 6, 0, -60 * 65536, 256), STATUS_SUCCESS);
    ULONG count = 0;
    EXPECT_EQ(mute->GetChannelCount(&count), STATUS_SUCCESS);
    EXPECT_EQ(count, 6u) << "never set: full count";
    for (const auto& c : cases) {
        // The switch and the level control follow the same rule, so each row is checked on both.
        mute->SetEndpointType(c.endpointType, nullptr);
        volume->SetEndpointType(c.endpointType, nullptr);
        mute->GetChannelCount(&count);
        EXPECT_EQ(count, c.reported) << "switch, endpoint type " << c.endpointType;
        volume->GetChannelCount(&count);
        EXPECT_EQ(count, c.reported) << "level, endpoint type " << c.endpointType;
    }
    // A mono control stays at one under headphones, since the cap only narrows counts above two.
    auto* mono = Make<CMuteControl>(3);
    ASSERT_EQ(mono->Init(0, 1), STATUS_SUCCESS);
    mono->SetEndpointType(EndpointHeadphones, nullptr);
    mono->GetChannelCount(&count);
    EXPECT_EQ(count, 1u);
    mute->Release();
    volume->Release();
    mono->Release();
}

TEST_F(ControlNodeTest, LevelAcceptsTheSpareChannelAndSwitchDoesNot)
{
    auto* volume = Make<CVolumeControl>(1);
    auto* mute = Make<CMuteControl>(2);
    ASSERT_EQ(volume->Init(7, 2, 0, -10, 1), STATUS_SUCCESS);
    ASSERT_EQ(mute->Init(7, 2), STATUS_SUCCESS);
    LONG level = 0;
    // Index 2 on a two-channel level control passes its channel > m_ChannelCount check; index 3
    // does not.
    EXPECT_EQ(volume->SetValue(2, -5), STATUS_SUCCESS);
    EXPECT_EQ(volume->GetValue(2, &level), STATUS_SUCCESS);
    EXPECT_EQ(level, -5);
    EXPECT_EQ(volume->SetValue(3, 1), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(volume->GetValue(3, &level), STATUS_INVALID_PARAMETER);
    UCHAR on = 0;
    EXPECT_EQ(mute->SetValue(1, 1), STATUS_SUCCESS);
    EXPECT_EQ(mute->GetValue(1, &on), STATUS_SUCCESS);
    EXPECT_EQ(on, 1);
    // The switch checks channel >= m_ChannelCount, so its index 2 is already out of range.
    EXPECT_EQ(mute->SetValue(2, 1), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(mute->GetValue(2, &on), STATUS_INVALID_PARAMETER);
    ULONG source = 0, count = 1;
    // count of 1 gives room for one id; the source read back is the 7 given to Init.
    EXPECT_EQ(mute->GetSourceIds(&count, &source), STATUS_SUCCESS);
    EXPECT_EQ(source, 7u);
    LONG max, min, step;
    // GetRange returns exactly the maximum, minimum and step passed to Init.
    EXPECT_EQ(volume->GetRange(&max, &min, &step), STATUS_SUCCESS);
    EXPECT_EQ(max, 0);
    EXPECT_EQ(min, -10);
    EXPECT_EQ(step, 1);
    volume->Release();
    mute->Release();
}

TEST_F(ControlNodeTest, NodesReportTheirKindsAndInterfaces)
{
    auto* bass = Make<CBassControl>(1);
    auto* vendor = Make<CVendorSwitch23>(2);
    EXPECT_EQ(bass->GetKind(), UnitKindBass);
    EXPECT_EQ(vendor->GetKind(), UnitKindVendorSwitch23);
    // object starts non-null so the test can see a refused query clear it.
    PVOID object = reinterpret_cast<PVOID>(1);
    EXPECT_EQ(bass->QueryInterface(IID_ISwitchControl, &object), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(object, nullptr);
    // A successful query hands out a reference of its own, released right after.
    ASSERT_EQ(bass->QueryInterface(IID_IControlValue, &object), STATUS_SUCCESS);
    static_cast<IControlValue*>(object)->Release();
    bass->Release();
    vendor->Release();
}

// {5D0C7E21-8A43-4B9F-A1D6-3E7F20C94B58}
constexpr GUID kEffectIdentity = {0x5d0c7e21, 0x8a43, 0x4b9f, {0xa1, 0xd6, 0x3e, 0x7f, 0x20, 0xc9, 0x4b, 0x58}};

// A vendor node as a bound subclass sets it up: the effect's identity and parameter count.
template <class Node>
class EffectVendorNode : public Node {
public:
    // Fills the protected identity and parameter count the way a bound subclass would, so the
    // basics test has values to read back.
    EffectVendorNode(PUNKNOWN outerUnknown, ULONG id) : Node(outerUnknown, id)
    {
        this->m_Identity = kEffectIdentity;
        this->m_ParameterCount = 17;
    }
};

// Both vendor nodes answer their own interface, identity and parameter count, and refuse the
// parameter block until a bound subclass takes it.
template <class Node, class Interface>
void ExpectVendorNodeBasics(REFIID iid, REFIID otherIid, ULONG kind)
{
    auto* node = Make<EffectVendorNode<Node>>(4);
    EXPECT_EQ(node->GetKind(), kind);
    PVOID object = nullptr;
    ASSERT_EQ(node->QueryInterface(iid, &object), STATUS_SUCCESS);
    auto* vendor = static_cast<Interface*>(object);
    // Each node refuses the other vendor interface, so one class cannot be taken for the other.
    EXPECT_EQ(node->QueryInterface(otherIid, &object), STATUS_INVALID_PARAMETER);
    GUID identity = {};
    EXPECT_EQ(vendor->GetIdentity(&identity), STATUS_SUCCESS);
    EXPECT_TRUE(IsEqualGUID(identity, kEffectIdentity));
    EXPECT_EQ(vendor->GetIdentity(nullptr), STATUS_INVALID_PARAMETER);
    ULONG count = 0;
    EXPECT_EQ(vendor->GetParameterCount(&count), STATUS_SUCCESS);
    EXPECT_EQ(count, 17u);
    EXPECT_EQ(vendor->GetParameterCount(nullptr), STATUS_INVALID_PARAMETER);
    LONG values[2] = {};
    // Reading, writing and describing parameters are refused at this level, even with a parameter
    // count of 17.
    EXPECT_EQ(vendor->ReadParameters(0, 2, values), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(vendor->WriteParameters(0, 2, values), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(vendor->GetParameterInfo(0, &values[0], &values[1], &values[0]), STATUS_INVALID_PARAMETER);
    // SetSource gives the node exactly one source.
    EXPECT_EQ(vendor->SetSource(9), STATUS_SUCCESS);
    EXPECT_EQ(node->GetSourceCount(), 1u);
    vendor->Release();
    node->Release();
}

TEST_F(ControlNodeTest, VendorNodesAnswerTheirIdentityAndParameterCount)
{
    // Runs once per vendor node, each time with the other node's interface as the one it must
    // refuse.
    ExpectVendorNodeBasics<CVendorNode20, IVendorNode20>(IID_IVendorNode20, IID_IVendorNode25, UnitKindVendorNode20);
    ExpectVendorNodeBasics<CVendorNode25, IVendorNode25>(IID_IVendorNode25, IID_IVendorNode20, UnitKindVendorNode25);
}

TEST_F(ControlNodeTest, DspSwitchSilencesThePlanesOnlyWhenOn)
{
    auto* dsp = Make<CDspSwitchControl>(4);
    // A two-channel Init is refused; only a single switch channel is accepted.
    EXPECT_EQ(dsp->Init(0, 2), STATUS_INSUFFICIENT_RESOURCES);
    ASSERT_EQ(dsp->Init(0, 1), STATUS_SUCCESS);
    EngineFormat format = {};
    format.Format.wFormatTag = WAVE_FORMAT_PCM;
    format.Format.nChannels = 2;
    format.Format.nBlockAlign = 4;
    std::vector<FLOAT> left(512, 0.5f), right(512, 0.5f);
    // Only the first two planes are used, matching nChannels of 2.
    FLOAT* planes[8] = {left.data(), right.data()};
    // The switch is still off, so the planes keep their 0.5 samples.
    EXPECT_EQ(dsp->Process(&format, planes, 512), STATUS_SUCCESS);
    EXPECT_EQ(left[100], 0.5f);
    // Turning channel 0 on makes Process zero both planes.
    ASSERT_EQ(dsp->SetValue(0, 1), STATUS_SUCCESS);
    EXPECT_EQ(dsp->Process(&format, planes, 512), STATUS_SUCCESS);
    EXPECT_EQ(left, std::vector<FLOAT>(512, 0.0f));
    EXPECT_EQ(right, std::vector<FLOAT>(512, 0.0f));
    // An IEEE float tag takes the interleaved branch: 10 frames at block align 4 clear bytes 0 to
    // 39, and the extra byte 40 shows that nothing past them is touched.
    format.Format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    std::vector<UCHAR> raw(4 * 10 + 1, 0xAA);
    EXPECT_EQ(dsp->Process(&format, raw.data(), 10), STATUS_SUCCESS);
    EXPECT_EQ(raw[39], 0);
    EXPECT_EQ(raw[40], 0xAA);
    dsp->Release();
}

// The DSP switch keeps no stream state: its reserved slots are not implemented and starting,
// resetting and stopping the stream have nothing to do.
TEST_F(ControlNodeTest, DspSwitchSlotsBesideProcess)
{
    auto* dsp = Make<CDspSwitchControl>(4);
    // Called through the IAudioProcessor base, with no Init first.
    IAudioProcessor* processor = dsp;
    EngineFormat format = {};
    EXPECT_EQ(processor->ReservedOne(), STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(processor->ReservedTwo(), STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(processor->Start(&format), STATUS_SUCCESS);
    EXPECT_EQ(processor->Reset(), STATUS_SUCCESS);
    EXPECT_EQ(processor->Stop(), STATUS_SUCCESS);
    dsp->Release();
}

TEST_F(ControlNodeTest, ClockListHoldsAtMostThirtyIds)
{
    auto* clock = Make<CClockNode>(5);
    ULONG ids[31] = {};
    // Thirty-one ids are over the limit and are rejected with STATUS_INSUFFICIENT_RESOURCES before
    // anything is allocated.
    EXPECT_EQ(clock->SetClockList(31, ids), STATUS_INSUFFICIENT_RESOURCES);
    ids[0] = 10;
    ids[1] = 11;
    ASSERT_EQ(clock->SetClockList(2, ids), STATUS_SUCCESS);
    ULONG out[2], count = 1;
    // Room for one id is too little for the two stored, so the copy is refused.
    EXPECT_EQ(clock->GetClockIds(&count, out), STATUS_INVALID_PARAMETER);
    count = 2;
    EXPECT_EQ(clock->GetClockIds(&count, out), STATUS_SUCCESS);
    EXPECT_EQ(out[1], 11u);
    clock->Release();
}

// A control listening to an endpoint-type node.
class ListeningControl : public CMuteControl {
public:
    ListeningControl(PUNKNOWN outer, ULONG id) : CMuteControl(outer, id) {}
    // Records the type and then passes it on, so the base control's endpoint type and channel rule
    // still apply.
    NTSTATUS SetEndpointType(ULONG type, PCALLBACK_OBJECT callback) override
    {
        calls.push_back(type);
        return CMuteControl::SetEndpointType(type, callback);
    }
    std::vector<ULONG> calls;
};

TEST_F(ControlNodeTest, EndpointTypeNodeTellsListenersOnlyOfRealChanges)
{
    auto* node = Make<CTerminalTypeNode>(6);
    auto* listener = Make<ListeningControl>(7);
    const ULONG types[] = {EndpointSpeaker, EndpointHeadphones};
    // After Init the current type is speaker, the first listed.
    ASSERT_EQ(node->Init(0, 2, types), STATUS_SUCCESS);
    ASSERT_EQ(node->AddListener(listener), STATUS_SUCCESS);
    // Spdif is not in the node's list and is refused.
    EXPECT_EQ(node->SetType(EndpointSpdif), STATUS_INVALID_PARAMETER);
    // Speaker is already current, so no listener hears of it and the changed flag stays clear.
    EXPECT_EQ(node->SetType(EndpointSpeaker), STATUS_SUCCESS);
    EXPECT_TRUE(listener->calls.empty());
    EXPECT_EQ(node->GetChanged(), 0u);
    // Headphones is a real change: the listener gets it once, and the flag stays raised until
    // ClearChanged.
    EXPECT_EQ(node->SetType(EndpointHeadphones), STATUS_SUCCESS);
    EXPECT_EQ(listener->calls, std::vector<ULONG>{EndpointHeadphones});
    EXPECT_EQ(listener->EndpointType(), EndpointHeadphones);
    EXPECT_EQ(node->GetChanged(), 1u);
    node->ClearChanged();
    EXPECT_EQ(node->GetChanged(), 0u);
    const ULONG six[6] = {};
    // Six type codes exceed kMaxTerminalTypes, so Init is refused and the earlier list stays.
    EXPECT_EQ(node->Init(0, 6, six), STATUS_INVALID_PARAMETER);
    node->Release();
    listener->Release();
}

// A stack-owned listener whose AddRef and Release only count, so the test can check that the
// selector gives back every reference it took.
class RecordingListener : public ISelectorInputListener {
public:
    NTSTATUS QueryInterface(REFIID, PVOID*) override { return STATUS_INVALID_PARAMETER; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    NTSTATUS SelectorChanged(ULONG now, ULONG before) override
    {
        changes.push_back({now, before});
        return STATUS_SUCCESS;
    }
    NTSTATUS SetSelectedInput(ULONG value) override
    {
        selected = value;
        return STATUS_SUCCESS;
    }
    NTSTATUS SetInputIndex(ULONG) override { return STATUS_SUCCESS; }
    ULONG refs = 0;
    ULONG selected = 0;
    std::vector<std::pair<ULONG, ULONG>> changes;
};

TEST_F(ControlNodeTest, SelectorTellsItsInputsOfTheNewSelection)
{
    RecordingListener listener;
    auto* selector = Make<CSelectorNode>(8);
    const ULONG sources[] = {1, 2, 3};
    ASSERT_EQ(selector->SetSourceIds(3, sources), STATUS_SUCCESS);
    ASSERT_EQ(selector->AddInput(&listener), STATUS_SUCCESS);
    // Three sources allow selections 0 through 3; 4 is over the source count.
    EXPECT_EQ(selector->SetSelected(4), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(selector->SetSelected(3), STATUS_SUCCESS);
    ULONG selected = 0;
    selector->GetSelected(&selected);
    EXPECT_EQ(selected, 3u);
    // One change, reported as (new, old) = (3, 1), where 1 is the selector's starting selection.
    EXPECT_EQ(listener.changes, (std::vector<std::pair<ULONG, ULONG>>{{3, 1}}));
    EXPECT_EQ(listener.selected, 3u);
    selector->Release();
    // The count back at zero shows that the selector released the reference AddInput took.
    EXPECT_EQ(listener.refs, 0u);
}

TEST_F(ControlNodeTest, MixerIsATerminalOnlyInInputMode)
{
    auto* mixer = Make<CMixerNode>(9);
    const ULONG sources[] = {4, 5};
    // SetSourceIds also gives the mixer its stereo-mix type and jack, and saves the source count
    // for leaving input mode.
    ASSERT_EQ(mixer->SetSourceIds(2, sources), STATUS_SUCCESS);
    PVOID object = nullptr;
    // In sum mode the terminal interface is refused.
    EXPECT_EQ(mixer->QueryInterface(IID_ITerminalNode, &object), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(mixer->GetKind(), UnitKindSum);
    // Input mode turns the node into an input terminal with no sources.
    ASSERT_EQ(mixer->SetInputMode(1), STATUS_SUCCESS);
    EXPECT_EQ(mixer->GetKind(), UnitKindInputTerminal);
    EXPECT_EQ(mixer->GetSourceCount(), 0u);
    ASSERT_EQ(mixer->QueryInterface(IID_ITerminalNode, &object), STATUS_SUCCESS);
    auto* terminal = static_cast<ITerminalNode*>(object);
    ULONG type = 0;
    terminal->GetType(&type);
    EXPECT_EQ(type, static_cast<ULONG>(EndpointStereoMix));
    JackRecord jack = {};
    // Room for one record is enough for the single stereo-mix jack.
    EXPECT_EQ(terminal->GetJacks(sizeof(jack), &jack, 0), STATUS_SUCCESS);
    EXPECT_EQ(jack.ChannelMapping, 3u);
    EXPECT_EQ(jack.ConnectionType, 7u);
    EXPECT_EQ(jack.GeoLocation, 14u);
    EXPECT_EQ(jack.Connected, 1u);
    terminal->Release();
    // Leaving input mode restores the two sources saved by SetSourceIds.
    mixer->SetInputMode(0);
    EXPECT_EQ(mixer->GetKind(), UnitKindSum);
    EXPECT_EQ(mixer->GetSourceCount(), 2u);
    mixer->Release();
}

}  // namespace
