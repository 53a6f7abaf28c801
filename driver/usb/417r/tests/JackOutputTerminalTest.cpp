// The 417R jack output terminal as the topology sees it: its one kind, the node it builds with
// the fixed engine information and the effect unit behind it, its one green jack with the
// connected state and the "SetJackConnect" override, and the kind it remembers.
#include <gtest/gtest.h>
#include <kmodel.h>

#include <cstring>
#include <memory>
#include <vector>

#include "417RJackOutputTerminal.h"
#include "AdapterTestBed.h"
#include "EndpointTypes.h"
#include "HalUac10.h"
#include "InterfaceRef.h"
#include "qyx/usb/UacDescriptors.h"

namespace {
using Bytes = std::vector<UCHAR>;
constexpr ULONG kTerminalId = 3;
constexpr ULONG kFixedEndpointMask = 0x01006086;

class BareHal : public CHalUAC10 {
public:
    BareHal() : CHalUAC10(nullptr, 0x4A9C, 0x54F3) {}
    NTSTATUS ProbHW() override { return STATUS_SUCCESS; }
};

class JackOutputTerminalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kmodel::Reset();
        bed_ = std::make_unique<AdapterTestBed>();
        hal_ = new (NonPagedPoolNx, kHalUac10Tag) BareHal;
        hal_->AddRef();
        ASSERT_EQ(hal_->Init(nullptr, bed_->Fdo(), nullptr, nullptr), STATUS_SUCCESS);
    }
    void TearDown() override
    {
        if (terminal_) {
            terminal_->Release();
        }
        static_cast<IHalAdapter*>(hal_)->Release();
        bed_.reset();
        kmodel::CheckNoLeaks();
        kmodel::Reset();
    }
    // The device answers the HAL's interface, as the device object does.
    C417RJackOutputTerminal* Build(USHORT terminalType, BOOLEAN headphones)
    {
        terminal_ = new (NonPagedPoolNx, PoolTag("417R")) C417RJackOutputTerminal(nullptr, 0);
        terminal_->AddRef();
        const Bytes descriptor = qyx::usb::uac1::OutputTerminal(kTerminalId, terminalType, 2);
        EXPECT_EQ(terminal_->Init(descriptor.data(), static_cast<IHalAdapter*>(hal_), hal_, headphones),
                  STATUS_SUCCESS);
        return terminal_;
    }
    std::vector<PAUDIOUNIT> Nodes()
    {
        std::vector<PAUDIOUNIT> nodes;
        ULONG count = 0;
        terminal_->GetNodeCount(&count);
        for (ULONG i = 0; i < count; ++i) {
            PAUDIOUNIT node = nullptr;
            EXPECT_EQ(terminal_->GetNodeAt(i, &node), STATUS_SUCCESS);
            nodes.push_back(node);
        }
        return nodes;
    }
    // The one record the terminal gives for kind index 0 (Connected 99 when nothing was written).
    JackRecord Jack(ULONG size = sizeof(JackRecord))
    {
        JackRecord record{};
        record.Connected = 99;
        EXPECT_EQ(terminal_->GetJacks(size, &record, 0), STATUS_SUCCESS);
        return record;
    }
    void SetJackConnect(ULONG value) { kmodel::SetRegistryDword(bed_->SettingsPath(), u"SetJackConnect", value); }

    std::unique_ptr<AdapterTestBed> bed_;
    BareHal* hal_ = nullptr;
    C417RJackOutputTerminal* terminal_ = nullptr;
};

TEST_F(JackOutputTerminalTest, OneKindFromTheDescriptorAndOneNodeWithTheFixedEngineInfo)
{
    struct Case {
        USHORT terminalType;
        BOOLEAN headphones;
        ULONG kind;
    } cases[] = {{0x0302, TRUE, EndpointHeadphones}, {0x0301, FALSE, EndpointSpeaker}};
    for (const Case& c : cases) {
        Build(c.terminalType, c.headphones);
        ULONG type = 0, count = 0, types[kMaxTerminalTypes] = {}, jacks = 0;
        EXPECT_EQ(terminal_->GetType(&type), STATUS_SUCCESS);
        EXPECT_EQ(type, c.kind);
        EXPECT_EQ(terminal_->GetTypeCount(&count), STATUS_SUCCESS);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(terminal_->GetTypes(types), STATUS_SUCCESS);
        EXPECT_EQ(types[0], c.kind);
        EXPECT_EQ(terminal_->GetJackCount(&jacks, 0), STATUS_SUCCESS);
        EXPECT_EQ(jacks, 1u);
        // The output-terminal node, then the effect unit behind it.
        std::vector<PAUDIOUNIT> nodes = Nodes();
        ASSERT_EQ(nodes.size(), 2u);
        EXPECT_EQ(nodes[0]->GetKind(), ULONG{UnitKindOutputTerminal});
        EXPECT_EQ(nodes[1]->GetKind(), ULONG{UnitKindVendorNode20});
        CInterfaceRef<ITerminalNode> node;
        ASSERT_EQ(node.Query(nodes[0], IID_ITerminalNode), STATUS_SUCCESS);
        EngineInfo info{};
        std::memset(&info, 0x55, sizeof(info));
        ASSERT_EQ(node->GetEngineInfo(&info), STATUS_SUCCESS);
        EngineInfo expected{};
        expected.CapabilityMask = kFixedEndpointMask;
        EXPECT_EQ(std::memcmp(&info, &expected, sizeof(info)), 0) << std::hex << info.CapabilityMask;
        // The node holds the terminal's jack as the topology reports it.
        JackRecord held{};
        ASSERT_EQ(node->GetJacks(sizeof(held), &held, 0), STATUS_SUCCESS);
        EXPECT_EQ(held.Color, 0x00FF00u);
        EXPECT_EQ(held.Connected & 0xFF, 1u);
        terminal_->Release();
        terminal_ = nullptr;
    }
}

TEST_F(JackOutputTerminalTest, OneGreenJackConnectedWhenItsKindIsCurrentOrForced)
{
    Build(0x0302, TRUE);
    const JackRecord jack = Jack();
    EXPECT_EQ(jack.ChannelMapping, 3u);
    EXPECT_EQ(jack.Color, 0x00FF00u);
    EXPECT_EQ(jack.ConnectionType, 1u);
    EXPECT_EQ(jack.GeoLocation, 1u);
    EXPECT_EQ(jack.GenLocation, 0u);
    EXPECT_EQ(jack.PortConnection, 0u);
    EXPECT_EQ(jack.Connected, 1u);
    // Too small a buffer is left as it was; no buffer at all is refused.
    EXPECT_EQ(Jack(sizeof(JackRecord) - 1).Connected, 99u);
    EXPECT_EQ(terminal_->GetJacks(sizeof(JackRecord), nullptr, 0), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(terminal_->GetJacks(0, &terminal_, 0), STATUS_INVALID_PARAMETER);
    terminal_->Release();

    // A speaker descriptor on a terminal built as headphones: the kind is not current, so the
    // jack is not connected unless "SetJackConnect" says so.
    Build(0x0301, TRUE);
    EXPECT_EQ(Jack().Connected, 0u);
    SetJackConnect(1);
    EXPECT_EQ(Jack().Connected, 1u);
    SetJackConnect(0);
    EXPECT_EQ(Jack().Connected, 0u);
}

TEST_F(JackOutputTerminalTest, SetTypeTakesOnlyItsKindAndRemembersIt)
{
    Build(0x0302, TRUE);
    EXPECT_EQ(terminal_->SetType(EndpointSpeaker), STATUS_UNSUCCESSFUL);
    kmodel::RegistryValue stored;
    EXPECT_FALSE(kmodel::GetRegistryValue(bed_->SettingsPath(), u"UACUnit03", &stored));
    EXPECT_EQ(terminal_->SetType(EndpointHeadphones), STATUS_SUCCESS);
    ASSERT_TRUE(kmodel::GetRegistryValue(bed_->SettingsPath(), u"UACUnit03", &stored));
    ASSERT_EQ(stored.data.size(), 4u);
    EXPECT_EQ(*reinterpret_cast<const ULONG*>(stored.data.data()), ULONG{EndpointHeadphones});
    terminal_->Release();

    // The stored kind is never read back: a new start takes the descriptor's again.
    kmodel::SetRegistryDword(bed_->SettingsPath(), u"UACUnit03", EndpointSpeaker);
    Build(0x0302, TRUE);
    ULONG type = 0;
    EXPECT_EQ(terminal_->GetType(&type), STATUS_SUCCESS);
    EXPECT_EQ(type, ULONG{EndpointHeadphones});
}
}  // namespace
