// Renaming the wave subdevice of an engine whose endpoint type changed.
#include <gtest/gtest.h>
#include <kmodel.h>

#include <string>

#include "AdapterTestBed.h"
#include "HalUac10.h"
#include "StreamEngine.h"
#include "TerminalTypeNode.h"

namespace {

// The Class 1.0 HAL without a device: its probe builds nothing, the test hands it engines.
class BareHal : public CHalUAC10 {
public:
    BareHal() : CHalUAC10(nullptr, 0x6A10, 0x0101) {}
    NTSTATUS ProbHW() override { return STATUS_SUCCESS; }
};

// A render engine with an endpoint-type node on its path; no subdevice behind it.
class TypedEngine : public CStreamEngine {
public:
    TypedEngine(ULONG id) : CStreamEngine(nullptr, id) {}
    NTSTATUS UpdateWaveSubdevice(PDEVICE_OBJECT, PIRP, PUNKNOWN) override { return STATUS_SUCCESS; }
    NTSTATUS RemoveWaveSubdevice(PDEVICE_OBJECT, PIRP, PUNKNOWN) override { return STATUS_SUCCESS; }
};

class RefreshEndpointsTest : public ::testing::Test {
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
        static_cast<IHalAdapter*>(hal_)->Release();
        bed_.reset();
        kmodel::CheckNoLeaks();
        kmodel::Reset();
    }

    // Adds a render engine named `name` whose type node starts at `type`.
    CTerminalTypeNode* AddEngine(const char16_t* name, ULONG type)
    {
        auto* engine = new (NonPagedPoolNx, kHalUac10Tag) TypedEngine(hal_->GetEngineCount());
        engine->AddRef();
        EXPECT_EQ(engine->Init(0), STATUS_SUCCESS);
        auto* node = new (NonPagedPoolNx, kHalUac10Tag) CTerminalTypeNode(nullptr, 100 + hal_->GetEngineCount());
        node->AddRef();
        const ULONG types[] = {type, EndpointHeadphones, EndpointSpeaker};
        EXPECT_EQ(node->Init(0, 3, types), STATUS_SUCCESS);
        EXPECT_EQ(engine->AddPathUnit(node), STATUS_SUCCESS);
        EXPECT_EQ(engine->SetName(name), STATUS_SUCCESS);
        EXPECT_EQ(hal_->AddEngine(engine), STATUS_SUCCESS);
        static_cast<IAudioUnit*>(node)->Release();
        static_cast<IStreamEngine*>(engine)->Release();
        return node;
    }
    std::u16string Name(ULONG index)
    {
        PSTREAMENGINE engine = nullptr;
        EXPECT_EQ(hal_->GetEngine(index, &engine), STATUS_SUCCESS);
        WCHAR name[64] = {};
        engine->GetName(name);
        return name;
    }

    std::unique_ptr<AdapterTestBed> bed_;
    BareHal* hal_ = nullptr;
};

TEST_F(RefreshEndpointsTest, RenamedEngineTakesTheNextFreeNumber)
{
    AddEngine(u"HPOut00", EndpointHeadphones);
    AddEngine(u"HPOut01", EndpointHeadphones);
    CTerminalTypeNode* changing = AddEngine(u"SPKOut00", EndpointSpeaker);
    ASSERT_EQ(changing->SetType(EndpointHeadphones), STATUS_SUCCESS);
    EXPECT_EQ(hal_->RefreshEndpoints(0), STATUS_SUCCESS);
    EXPECT_EQ(Name(2), u"HPOut02");
    EXPECT_EQ(changing->GetChanged(), 0u);
    // Unchanged engines keep their names; a second refresh renames nothing.
    EXPECT_EQ(Name(0), u"HPOut00");
    EXPECT_EQ(hal_->RefreshEndpoints(0), STATUS_SUCCESS);
    EXPECT_EQ(Name(2), u"HPOut02");
}

TEST_F(RefreshEndpointsTest, FreedNumberIsReused)
{
    AddEngine(u"HPOut01", EndpointHeadphones);
    CTerminalTypeNode* changing = AddEngine(u"SPKOut00", EndpointSpeaker);
    ASSERT_EQ(changing->SetType(EndpointHeadphones), STATUS_SUCCESS);
    EXPECT_EQ(hal_->RefreshEndpoints(0), STATUS_SUCCESS);
    EXPECT_EQ(Name(1), u"HPOut00");
}

TEST_F(RefreshEndpointsTest, NoEnginesIsAnError) { EXPECT_EQ(hal_->RefreshEndpoints(0), STATUS_UNSUCCESSFUL); }

}  // namespace
