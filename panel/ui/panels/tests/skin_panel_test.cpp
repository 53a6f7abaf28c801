// Container panel: scroll steps and clamps, the wheel, and the once-only layer creation.
#include "panels/SkinPanel.h"
#include "panels/ItemAnimation.h"

#include <numeric>

#include "ui/SkinHelpers.h"
#include "uitest/dib_canvas.h"
#include "uitest/fake_handler.h"
#include "uitest/recording_layer.h"
#include "uitest/skin_window_support.h"
#include "uitest/ui_test_support.h"

namespace {

// Builds a root layer holding a 200x100 panel at (10,10), which holds one control and one plain
// layer. The destructor destroys them through root.
struct PanelFixture : ::testing::Test {
    CLayerWnd root;
    CxSkinPanel* panel = new CxSkinPanel;
    CxSkinCtrl* child = new CxSkinCtrl;
    CLayerWnd* plainLayer = new CLayerWnd;

    PanelFixture()
    {
        root.Create(CRect(0, 0, 400, 400), nullptr, 0);
        // Place only presets the rect. Create is then called on the base class directly with that
        // preset rect.
        uitest::Place(panel, nullptr, 10, 10, 200, 100);
        panel->CxSkinCtrl::Create(panel->GetPresetRect(), &root, 1);
        // A CxSkinCtrl child, so scrolling moves it.
        child->Create(CRect(0, 0, 50, 20), panel, 2);
        // A plain layer, which scrolling leaves in place.
        plainLayer->Create(CRect(5, 5, 10, 10), panel, 3);
    }
    ~PanelFixture() override { root.DestroyChildren(); }

    // The control's position shows the offset applied so far.
    CPoint ChildAt() const { return child->GetPosition(); }
};

}  // namespace

TEST(PanelScrollSteps, FortyFivePixelsMoveTwoWithSpreadThreesAndAnExactEnd)
{
    // The remainder 5 spreads as 0.25 per step; a step moves 3 once the share exceeds 1.
    const std::vector<int> expected = {2, 2, 2, 2, 3, 2, 2, 2, 3, 2, 2, 2, 3, 2, 2, 2, 3, 2, 2, 3};
    // Checks the spread of the remainder and the exact final step together.
    EXPECT_EQ(PanelScrollStepMoves(45, 20), expected);
}

TEST(PanelScrollSteps, TotalsAreExactForEveryDistance)
{
    // Negative, zero, below-step and above-step distances, each with one step (the last step takes
    // all of it) and with twenty.
    for (int distance : {-500, -45, -7, -1, 0, 1, 19, 20, 21, 333}) {
        for (int steps : {1, 20}) {
            const std::vector<int> moves = PanelScrollStepMoves(distance, steps);
            EXPECT_EQ(std::accumulate(moves.begin(), moves.end(), 0), distance) << distance << "/" << steps;
        }
    }
}

TEST_F(PanelFixture, PageSizeZeroScrollsNothing)
{
    // With the page size still 0, ScrollBy leaves the position unchanged.
    panel->SetScrollMax(300, TRUE);
    EXPECT_FALSE(panel->PageForward(TRUE));
    EXPECT_FALSE(panel->PageBack(TRUE));
    EXPECT_EQ(ChildAt(), CPoint(0, 0));
}

TEST_F(PanelFixture, ZeroMaximumKeepsTheAxisStill)
{
    // The horizontal maximum is 0, so ScrollBy returns FALSE before moving.
    panel->SetPageSize(50, FALSE);
    EXPECT_FALSE(panel->PageForward(FALSE));
    EXPECT_EQ(panel->GetScrollPos(FALSE), 0);
}

TEST_F(PanelFixture, PagesClampToTheRangeAndMoveOnlyControls)
{
    panel->SetScrollMax(120, TRUE);
    panel->SetPageSize(50, TRUE);
    // Traces 0→50→100→150 clamped to 120. A fourth page changes nothing, and the page back gives
    // 120-50=70.
    EXPECT_TRUE(panel->PageForward(TRUE));
    EXPECT_EQ(ChildAt(), CPoint(0, -50));
    EXPECT_TRUE(panel->PageForward(TRUE));
    EXPECT_TRUE(panel->PageForward(TRUE));  // 150 clamps to 120
    EXPECT_EQ(panel->GetScrollPos(TRUE), 120);
    EXPECT_EQ(ChildAt(), CPoint(0, -120));
    EXPECT_FALSE(panel->PageForward(TRUE));
    EXPECT_EQ(plainLayer->GetPosition(), CPoint(5, 5));  // not a control: stays
    EXPECT_TRUE(panel->PageBack(TRUE));
    EXPECT_EQ(ChildAt(), CPoint(0, -70));
}

TEST_F(PanelFixture, ScrollToDoesNotClampButTheNextPageDoes)
{
    panel->SetScrollMax(300, TRUE);
    panel->SetPageSize(40, TRUE);
    // The target 500 lies past the maximum 300 and is applied unclamped.
    panel->ScrollTo(500, TRUE, TRUE);
    EXPECT_EQ(ChildAt(), CPoint(0, -500));
    EXPECT_EQ(panel->GetAppliedOffset(), CPoint(0, 500));
    // Traces 500-40=460, which ScrollBy clamps to 300.
    EXPECT_TRUE(panel->PageBack(TRUE));  // 460 clamps to 300
    EXPECT_EQ(panel->GetScrollPos(TRUE), 300);
    EXPECT_EQ(ChildAt(), CPoint(0, -300));
    // Without animation the control returns to 0 in a single step.
    panel->ScrollTo(0, TRUE, FALSE);
    EXPECT_EQ(ChildAt(), CPoint(0, 0));
}

TEST_F(PanelFixture, NegativeSettersAreClampedOrIgnored)
{
    // A negative maximum is stored as 0, while a negative page size is ignored.
    panel->SetScrollMax(-5, FALSE);
    EXPECT_EQ(panel->GetScrollMax(FALSE), 0);
    panel->SetPageSize(30, TRUE);
    panel->SetPageSize(-5, TRUE);
    EXPECT_EQ(panel->GetPageSize(TRUE), 30);
}

TEST_F(PanelFixture, WheelAtTheVerticalEndScrollsHorizontally)
{
    panel->SetScrollMax(40, TRUE);
    panel->SetScrollMax(100, FALSE);
    panel->SetPageSize(40, TRUE);
    panel->SetPageSize(60, FALSE);
    CPoint inside(50, 50);  // no host: screen coordinates equal the panel's own
    // zDelta -120 gives sign 1: the vertical axis scrolls 0→40.
    EXPECT_TRUE(panel->OnMouseWheel(0, -120, inside));
    EXPECT_EQ(ChildAt(), CPoint(0, -40));
    // The vertical axis is already at its maximum 40, so the wheel falls to the horizontal axis:
    // 0→60.
    EXPECT_TRUE(panel->OnMouseWheel(0, -120, inside));
    EXPECT_EQ(ChildAt(), CPoint(-60, -40));
    // The point lies outside the panel's screen rect.
    EXPECT_FALSE(panel->OnMouseWheel(0, -120, CPoint(500, 500)));
    panel->SetVisible(FALSE, FALSE);
    // A hidden panel rejects the wheel before any hit test.
    EXPECT_FALSE(panel->OnMouseWheel(0, 120, inside));
}

// After an animated wheel scroll the panel's handler hears the axis and the new position (to
// enable its scroll buttons); page operations report nothing.
TEST_F(PanelFixture, AWheelScrollIsReportedToTheHandler)
{
    // Records each (axis, position) pair the panel reports.
    struct Notes : uitest::FakeHandler {
        std::vector<std::pair<int, int>>* seen;
        explicit Notes(std::vector<std::pair<int, int>>* s) : seen(s) {}
        void OnPanelNotify(int vertical, int position) override { seen->emplace_back(vertical, position); }
    };
    std::vector<std::pair<int, int>> seen;
    panel->AttachHandler(new Notes(&seen));
    panel->SetScrollMax(40, TRUE);
    panel->SetScrollMax(100, FALSE);
    panel->SetPageSize(40, TRUE);
    panel->SetPageSize(60, FALSE);
    panel->OnMouseWheel(0, -120, CPoint(50, 50));
    panel->OnMouseWheel(0, -120, CPoint(50, 50));
    // A page back changes the position (60→0) but adds no entry.
    panel->PageBack(FALSE);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{TRUE, 40}, {FALSE, 60}}));
}

// A child that handles the wheel (a slider, a nested panel) takes it: the panel stays.
TEST_F(PanelFixture, AChildThatTakesTheWheelKeepsThePanelStill)
{
    panel->SetScrollMax(40, TRUE);
    panel->SetPageSize(40, TRUE);
    std::vector<std::string> log;
    auto* taker = new uitest::RecordingLayer(&log, "taker");
    taker->acceptWheel = TRUE;
    taker->Create(CRect(100, 50, 150, 90), panel, 4);
    // The point lies inside the taker, which handles the wheel, so CLayerWnd::OnMouseWheel returns
    // TRUE and the panel returns before scrolling.
    EXPECT_TRUE(panel->OnMouseWheel(0, -120, CPoint(120, 70)));
    EXPECT_EQ(log, (std::vector<std::string>{"taker:wheel"}));
    EXPECT_EQ(ChildAt(), CPoint(0, 0));
    EXPECT_EQ(panel->GetScrollPos(TRUE), 0);
}

TEST_F(PanelFixture, CreateTwiceKeepsTheFirstLayer)
{
    const int children = root.GetChildCount();
    // Create sees the layer already made by the fixture and returns TRUE.
    EXPECT_TRUE(panel->Create());
    EXPECT_EQ(root.GetChildCount(), children);
    EXPECT_EQ(panel->GetId(), 1);
}

TEST(PanelDraw, BackgroundImageAndChildrenReachTheTargetInOneBlit)
{
    CLayerWnd root;
    root.Create(CRect(0, 0, 60, 60), nullptr, 0);
    auto* panel = new CxSkinPanel;
    panel->SetLeft(10);
    panel->SetTop(10);
    panel->SetWidth(30);
    panel->SetHeight(30);
    panel->SetStretchMode(kStretchFill);
    panel->SetBackgroundImage(uitest::MakeBitmap(30, 30, [](int, int) { return uitest::kRed; }).release());
    panel->CxSkinCtrl::Create(panel->GetPresetRect(), &root, 1);

    // The canvas is 60 pixels, matching the root layer.
    uitest::DibCanvas target(60);
    ASSERT_TRUE(target.Ready());
    root.Draw(&target.Dc(), nullptr);
    EXPECT_TRUE(uitest::ArgbNear(target.Pixel(20, 20), uitest::kRed, 8));
    // The alpha byte is masked off: only the colour must stay untouched.
    EXPECT_EQ(target.Pixel(5, 5) & 0x00FFFFFF, 0u);  // outside the panel: untouched
    root.DestroyChildren();
}

namespace {

// While a fade runs on a panel, the panel is drawn partly transparent over what lies beneath,
// by the animation's opacity; at 0 it is opaque again.
TEST(PanelDraw, AFadingPanelIsDrawnPartlyTransparent)
{
    uitest::TestDialog dialog;
    ASSERT_TRUE(dialog.Open(200, 100));
    uitest::Log log;
    dialog.AddCtrl(&log, "beneath", CRect(0, 0, 200, 100));  // red
    auto* panel = new CxSkinPanel;
    uitest::Place(panel, &dialog, 20, 20, 100, 50);
    panel->SetStretchMode(kStretchFill);
    panel->SetBackgroundImage(uitest::MakeBitmap(100, 50, [](int, int) { return uitest::kGreen; }).release());
    ASSERT_TRUE(panel->Create());
    dialog.CLayerDialog::Invalidate(TRUE);
    EXPECT_EQ(dialog.Pixel(60, 40), uitest::kGreen);
    CItemAnimation animation;
    panel->SetAnimation(&animation);
    // Opacity 50 sends Draw through the GDI+ path with transparency scaled by the animation.
    panel->SetAnimationOpacity(50);
    dialog.CLayerDialog::Invalidate(TRUE);
    EXPECT_TRUE(uitest::ArgbNear(dialog.Pixel(60, 40), 0xFF808000, 4));  // half green over red
    // Opacity 0 counts as not animating, so the panel is blitted opaque.
    panel->SetAnimationOpacity(0);
    dialog.CLayerDialog::Invalidate(TRUE);
    EXPECT_EQ(dialog.Pixel(60, 40), uitest::kGreen);
    panel->SetAnimation(nullptr);
    dialog.DestroyWindow();
}

}  // namespace
