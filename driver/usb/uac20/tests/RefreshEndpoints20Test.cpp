// Renaming the wave subdevice of a Class 2.0 engine whose endpoint type changed: the index rule
// and the pause the device asks for before the new registration.
#include <gtest/gtest.h>
#include <kmodel.h>

#include <string>

#include "AdapterTestBed.h"
#include "HalUac20.h"
#include "StreamEngine.h"
#include "TerminalTypeNode.h"

namespace {

// The Class 2.0 HAL without a device: its probe builds nothing, the test hands it engines.
class BareHal20 : public CHalUAC20 {
public:
    BareHal20() : CHalUAC20(nullptr, 0x6A10, 0x0201) {}
    NTSTATUS ProbHW() override { return STATUS_SUCCESS; }
};

// A render engine with an endpoint-type node on its path; it records when its subdevice comes back.
class TypedEngine : public CStreamEngine {
public:
    explicit TypedEngine(ULONG id) : CStreamEngine(nullptr, id) {}
    NTSTATUS UpdateWaveSubdevice(PDEVICE_OBJECT, PIRP, PUNKNOWN) override
    {
        registeredAt = kmodel::Now();
        return STATUS_SUCCESS;
    }
    NTSTATUS RemoveWaveSubdevice(PDEVICE_OBJECT, PIRP, PUNKNOWN) override
    {
        removedAt = kmodel::Now();
        return STATUS_SUCCESS;
    }
    LONGLONG removedAt = -1;
    LONGLONG registeredAt = -1;
};

class RefreshEndpoints20Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        kmodel::Reset();
        kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
        bed_ = std::make_unique<AdapterTestBed>();
        hal_ = new (NonPagedPoolNx, kHalUac20Tag) BareHal20;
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

    struct Added {
        TypedEngine* engine;
        CTerminalTypeNode* node;
    };
    // Adds an engine named `name` whose type node starts at `type`.
    Added AddEngine(const char16_t* name, ULONG type)
    {
        auto* engine = new (NonPagedPoolNx, kHalUac20Tag) TypedEngine(hal_->GetEngineCount());
        engine->AddRef();
        EXPECT_EQ(engine->Init(0), STATUS_SUCCESS);
        auto* node = new (NonPagedPoolNx, kHalUac20Tag) CTerminalTypeNode(nullptr, 100 + hal_->GetEngineCount());
        node->AddRef();
        const ULONG types[] = {type, EndpointHeadphones, EndpointSpeaker};
        EXPECT_EQ(node->Init(0, 3, types), STATUS_SUCCESS);
        EXPECT_EQ(engine->AddPathUnit(node), STATUS_SUCCESS);
        EXPECT_EQ(engine->SetName(name), STATUS_SUCCESS);
        EXPECT_EQ(hal_->AddEngine(engine), STATUS_SUCCESS);
        static_cast<IAudioUnit*>(node)->Release();
        static_cast<IStreamEngine*>(engine)->Release();
        return {engine, node};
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
    BareHal20* hal_ = nullptr;
};

// The renamed engine takes the smallest index below the number of render engines of its type
// that no other engine of that type carries, else that number.
TEST_F(RefreshEndpoints20Test, RenamedEngineTakesTheSmallestFreeIndex)
{
    struct Case {
        const char* name;
        std::vector<const char16_t*> others;  // render engines of type HP
        const char16_t* expected;
    } cases[] = {
        {"indices 0 and 1 taken", {u"HPOut00", u"HPOut01"}, u"HPOut02"},
        {"index 0 free", {u"HPOut01"}, u"HPOut00"},
        {"alone", {}, u"HPOut00"},
        {"a gap", {u"HPOut00", u"HPOut02"}, u"HPOut01"},
        {"names beyond the count", {u"HPOut07", u"HPOut00"}, u"HPOut01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        for (const char16_t* other : c.others) {
            AddEngine(other, EndpointHeadphones);
        }
        Added changing = AddEngine(u"SPKOut00", EndpointSpeaker);
        ASSERT_EQ(changing.node->SetType(EndpointHeadphones), STATUS_SUCCESS);
        EXPECT_EQ(hal_->RefreshEndpoints(0), STATUS_SUCCESS);
        EXPECT_EQ(Name(hal_->GetEngineCount() - 1), c.expected);
        EXPECT_EQ(changing.node->GetChanged(), 0u);
    }
}

// "UpdateMiniportDelay" milliseconds pass between removing the renamed engine's subdevice and
// registering it again; without the setting there is no pause.
TEST_F(RefreshEndpoints20Test, NewRegistrationWaitsTheMiniportDelay)
{
    for (ULONG delayMs : {0u, 250u}) {
        SCOPED_TRACE(delayMs);
        TearDown();
        SetUp();
        if (delayMs) {
            kmodel::SetRegistryDword(bed_->SettingsPath(), u"UpdateMiniportDelay", delayMs);
        }
        Added changing = AddEngine(u"SPKOut00", EndpointSpeaker);
        ASSERT_EQ(changing.node->SetType(EndpointHeadphones), STATUS_SUCCESS);
        EXPECT_EQ(hal_->RefreshEndpoints(0), STATUS_SUCCESS);
        ASSERT_GE(changing.engine->removedAt, 0);
        EXPECT_EQ(changing.engine->registeredAt - changing.engine->removedAt, LONGLONG{delayMs} * 10000);
    }
}

}  // namespace
