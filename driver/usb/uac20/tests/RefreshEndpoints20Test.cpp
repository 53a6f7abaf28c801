// Renaming the wave subdevice of a Class 2.0 engine whose endpoint type changed: the index rule
// and the pause the device asks for before the new registration.
#include <vector>

#include "HalUac20.h"
#include "RefreshEndpointsFixture.h"

namespace {

// The pause before the new registration is a wait the clock follows.
class RefreshEndpoints20Test : public RefreshEndpointsFixture<CHalUAC20, kHalUac20Tag> {
protected:
    RefreshEndpoints20Test() : RefreshEndpointsFixture(0x6A10, 0x0201, kmodel::ClockMode::AutoAdvance) {}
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
