// Renaming the wave subdevice of an engine whose endpoint type changed.
#include "HalUac10.h"
#include "RefreshEndpointsFixture.h"

namespace {

// The fixture sets up a bare Class 1.0 HAL whose engines each carry an endpoint-type node, so a
// test can change an engine's type and refresh.
class RefreshEndpointsTest : public RefreshEndpointsFixture<CHalUAC10, kHalUac10Tag> {
protected:
    RefreshEndpointsTest() : RefreshEndpointsFixture(0x6A10, 0x0101) {}
};

TEST_F(RefreshEndpointsTest, RenamedEngineTakesTheNextFreeNumber)
{
    // HPOut00 and HPOut01 are taken, so the third engine, once turned into headphones, must be
    // named HPOut02, the lowest free number.
    AddEngine(u"HPOut00", EndpointHeadphones);
    AddEngine(u"HPOut01", EndpointHeadphones);
    CTerminalTypeNode* changing = AddEngine(u"SPKOut00", EndpointSpeaker).node;
    ASSERT_EQ(changing->SetType(EndpointHeadphones), STATUS_SUCCESS);
    EXPECT_EQ(hal_->RefreshEndpoints(0), STATUS_SUCCESS);
    EXPECT_EQ(Name(2), u"HPOut02");
    // The refresh clears the node's changed flag, which is why the second refresh below leaves the
    // name alone.
    EXPECT_EQ(changing->GetChanged(), 0u);
    // Unchanged engines keep their names; a second refresh renames nothing.
    EXPECT_EQ(Name(0), u"HPOut00");
    EXPECT_EQ(hal_->RefreshEndpoints(0), STATUS_SUCCESS);
    EXPECT_EQ(Name(2), u"HPOut02");
}

TEST_F(RefreshEndpointsTest, FreedNumberIsReused)
{
    // Only HPOut01 is taken here, so the renamed engine fills the gap at 00 instead of taking 02.
    AddEngine(u"HPOut01", EndpointHeadphones);
    CTerminalTypeNode* changing = AddEngine(u"SPKOut00", EndpointSpeaker).node;
    ASSERT_EQ(changing->SetType(EndpointHeadphones), STATUS_SUCCESS);
    EXPECT_EQ(hal_->RefreshEndpoints(0), STATUS_SUCCESS);
    EXPECT_EQ(Name(1), u"HPOut00");
}

// A refresh on a HAL that holds no engines reports failure instead of success.
TEST_F(RefreshEndpointsTest, NoEnginesIsAnError) { EXPECT_EQ(hal_->RefreshEndpoints(0), STATUS_UNSUCCESSFUL); }

}  // namespace
