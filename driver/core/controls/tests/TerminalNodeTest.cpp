// Terminal nodes and what the stream engine reads from them: endpoint type, presence by jack
// records, and the formats offered on two-channel endpoints.
#include <gtest/gtest.h>

#include "DriverTestFixture.h"
#include "StreamEngine.h"
#include "TerminalNode.h"
#include "TerminalTypeNode.h"

namespace {

// Builds a jack record with the given channel mapping and connected value; all other fields are
// the same for every jack.
JackRecord Jack(ULONG mapping, ULONG connected) { return {mapping, 0x00FF00, 1, 1, 0, 0, 0, connected, 0}; }

class TerminalNodeTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        // Each test gets a fresh engine; the Release in TearDown gives back the fixture's
        // reference.
        engine = new (NonPagedPoolNx, PoolTag("Stre")) CStreamEngine(nullptr, 1);
        engine->AddRef();
    }
    void TearDown() override
    {
        engine->Release();
        DriverTest::TearDown();
    }
    template <typename T>
    T* AddTerminal(ULONG id, ULONG type, std::initializer_list<JackRecord> jacks = {})
    {
        auto* node = new (NonPagedPoolNx, PoolTag("test")) T(nullptr, id);
        node->AddRef();
        NTSTATUS status;
        // Output terminals take a source id (0) before the type list; input terminals have none.
        if constexpr (std::is_same_v<T, COutputTerminalNode>) {
            status = node->Init(0, 1, &type, static_cast<ULONG>(jacks.size()), jacks.begin());
        } else {
            status = node->Init(1, &type, static_cast<ULONG>(jacks.size()), jacks.begin());
        }
        EXPECT_EQ(status, STATUS_SUCCESS);
        EXPECT_EQ(engine->AddPathUnit(node), STATUS_SUCCESS);
        // The fixture's own reference goes once the node is on the engine's path.
        node->Release();
        return node;
    }
    EngineFormat Format(USHORT channels)
    {
        EngineFormat format = {};
        format.Format.wFormatTag = WAVE_FORMAT_PCM;
        format.Format.nChannels = channels;
        format.Format.wBitsPerSample = 16;
        format.Format.nSamplesPerSec = 48000;
        // 16-bit samples take two bytes per channel, so six channels give a block align of 12.
        format.Format.nBlockAlign = static_cast<USHORT>(2 * channels);
        return format;
    }
    CStreamEngine* engine = nullptr;
};

TEST_F(TerminalNodeTest, JackRecordsAreCopiedUpToTheCallersSize)
{
    auto* node = new (NonPagedPoolNx, PoolTag("test")) COutputTerminalNode(nullptr, 3);
    node->AddRef();
    const ULONG types[] = {EndpointSpeaker, EndpointHeadphones};
    const JackRecord jacks[] = {Jack(3, 1), Jack(0x30, 0)};
    // Source 2, two types and two jacks; speaker, listed first, becomes the current type.
    ASSERT_EQ(node->Init(2, 2, types, 2, jacks), STATUS_SUCCESS);
    ULONG type = 0, count = 0;
    node->GetType(&type);
    EXPECT_EQ(type, static_cast<ULONG>(EndpointSpeaker));
    node->GetJackCount(&count, 0);
    EXPECT_EQ(count, 2u);
    JackRecord out[2] = {};
    // With room for one record, the second stays zeroed.
    EXPECT_EQ(node->GetJacks(sizeof(JackRecord), out, 0), STATUS_SUCCESS);
    EXPECT_EQ(out[0].ChannelMapping, 3u);
    EXPECT_EQ(out[1].ChannelMapping, 0u) << "only one record fits";
    // Room larger than the two stored records still copies just those two.
    EXPECT_EQ(node->GetJacks(sizeof(out) + 100, out, 0), STATUS_SUCCESS);
    EXPECT_EQ(out[1].ChannelMapping, 0x30u);
    EXPECT_EQ(node->GetJacks(0, out, 0), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(node->SetType(EndpointSpdif), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(node->SetType(EndpointHeadphones), STATUS_SUCCESS);
    const ULONG six[6] = {};
    // Six types are refused, and the node keeps its earlier list.
    EXPECT_EQ(node->Init(2, 6, six, 0, nullptr), STATUS_INVALID_PARAMETER);
    node->Release();
}

TEST_F(TerminalNodeTest, OneConnectedJackMakesTheEndpointPresentWhateverTheOrder)
{
    ASSERT_EQ(engine->Init(0), STATUS_SUCCESS);
    // With no terminals on the path there is no endpoint.
    EXPECT_FALSE(engine->IsEndpointPresent(nullptr, nullptr, nullptr));
    // 0x100 has a zero low byte, so the first jack reads as unplugged; the second jack alone makes
    // the endpoint present.
    AddTerminal<COutputTerminalNode>(3, EndpointSpeaker, {Jack(3, 0x100), Jack(0x30, 1)});
    EXPECT_TRUE(engine->IsEndpointPresent(nullptr, nullptr, nullptr)) << "only the low byte counts";
}

TEST_F(TerminalNodeTest, UnpluggedOrUntypedTerminalsDoNotMakeAnEndpoint)
{
    ASSERT_EQ(engine->Init(0), STATUS_SUCCESS);
    // A stream terminal with no jacks and a headphone terminal with an unplugged jack leave the
    // endpoint absent.
    AddTerminal<COutputTerminalNode>(3, EndpointStream);
    AddTerminal<COutputTerminalNode>(4, EndpointHeadphones, {Jack(3, 0)});
    EXPECT_FALSE(engine->IsEndpointPresent(nullptr, nullptr, nullptr));
    AddTerminal<COutputTerminalNode>(5, EndpointSpeaker);
    EXPECT_TRUE(engine->IsEndpointPresent(nullptr, nullptr, nullptr)) << "no jack records: present";
}

TEST_F(TerminalNodeTest, CaptureEndpointTypeFollowsItsInputTerminals)
{
    // Init(1) sets up a capture engine, whose type comes from its input terminals.
    ASSERT_EQ(engine->Init(1), STATUS_SUCCESS);
    AddTerminal<CInputTerminalNode>(1, EndpointSpdif);
    EXPECT_EQ(engine->GetEndpointType(), static_cast<ULONG>(EndpointSpdif));
    AddTerminal<CInputTerminalNode>(2, EndpointMic);
    // With a second typed input the engine reports the generic record type, and a third input does
    // not change that.
    EXPECT_EQ(engine->GetEndpointType(), static_cast<ULONG>(EndpointRecord)) << "two typed inputs";
    AddTerminal<CInputTerminalNode>(3, EndpointLine);
    EXPECT_EQ(engine->GetEndpointType(), static_cast<ULONG>(EndpointRecord));
}

TEST_F(TerminalNodeTest, RenderEndpointTypeNodeDecides)
{
    ASSERT_EQ(engine->Init(0), STATUS_SUCCESS);
    AddTerminal<COutputTerminalNode>(1, EndpointSpeaker);
    EXPECT_EQ(engine->GetEndpointType(), static_cast<ULONG>(EndpointSpeaker));
    auto* typeNode = new (NonPagedPoolNx, PoolTag("test")) CTerminalTypeNode(nullptr, 2);
    typeNode->AddRef();
    const ULONG types[] = {EndpointHeadphones, EndpointSpeaker};
    // Headphones, listed first, is the type node's current type and wins over the speaker
    // terminal.
    ASSERT_EQ(typeNode->Init(0, 2, types), STATUS_SUCCESS);
    ASSERT_EQ(engine->AddPathUnit(typeNode), STATUS_SUCCESS);
    // Adding the same unit again succeeds but leaves two units on the path.
    EXPECT_EQ(engine->AddPathUnit(typeNode), STATUS_SUCCESS);
    EXPECT_EQ(engine->GetPathUnitCount(), 2u) << "a unit already on the path is not added again";
    EXPECT_EQ(engine->GetEndpointType(), static_cast<ULONG>(EndpointHeadphones));
    typeNode->Release();
}

// One row: the endpoint type, whether a stereo format is also offered, and how many formats the
// engine then reports.
struct FormatChoiceCase {
    ULONG endpointType;
    bool withStereo;
    ULONG offered;
};

TEST_F(TerminalNodeTest, TwoChannelEndpointsOfferTheirStereoFormats)
{
    // Speaker keeps all three formats. Headphones and spdif narrow to the stereo format when there
    // is one. Without stereo, headphones and headset offer two, while spdif and front headphones
    // offer none.
    const FormatChoiceCase cases[] = {
        {EndpointSpeaker, true, 3},          {EndpointHeadphones, true, 1}, {EndpointHeadphones, false, 2},
        {EndpointHeadSet, false, 2},         {EndpointSpdif, true, 1},      {EndpointSpdif, false, 0},
        {EndpointFrontHeadphones, false, 0},
    };
    for (const auto& c : cases) {
        // A new engine per row, so formats added for one row do not carry into the next.
        engine->Release();
        engine = new (NonPagedPoolNx, PoolTag("Stre")) CStreamEngine(nullptr, 1);
        engine->AddRef();
        ASSERT_EQ(engine->Init(0), STATUS_SUCCESS);
        AddTerminal<COutputTerminalNode>(1, c.endpointType);
        EngineFormat six = Format(6), eight = Format(8), stereo = Format(2);
        engine->AddFormat(&six);
        engine->AddFormat(&eight);
        if (c.withStereo) {
            engine->AddFormat(&stereo);
        }
        EXPECT_EQ(engine->GetFormatCount(), c.offered) << "endpoint type " << c.endpointType;
        EngineFormat out = {};
        // When one format is offered, it must be the stereo one.
        if (c.offered == 1) {
            EXPECT_EQ(engine->GetFormat(0, &out), STATUS_SUCCESS);
            EXPECT_EQ(out.Format.nChannels, 2);
        }
        // The index equal to the offered count is out of range.
        EXPECT_EQ(engine->GetFormat(c.offered, &out), STATUS_INVALID_PARAMETER);
    }
}

}  // namespace
