// Item animation: tracks, key frames, and fade runs on a layer without a host.
#include "panels/ItemAnimation.h"

#include "ui/LayerWnd.h"
#include "uitest/skin_window_support.h"
#include "uitest/ui_test_support.h"

namespace {

// Records the animation opacity and visibility at each step.
class WatchedLayer : public CLayerWnd {
public:
    std::vector<int> opacities;
    void InvalidateRect(const RECT*, BOOL) override { opacities.push_back(IsVisible() ? GetAnimationOpacity() : -1); }
};

}  // namespace

TEST(AnimationTrack, KeysOutsideTheRangeAreIgnoredAndRepeatsReplace)
{
    CAnimationTrack track;
    track.SetAt(1.5f, 3);
    track.SetAt(-0.1f, 3);
    EXPECT_TRUE(track.IsEmpty());
    track.SetAt(0.5f, 1);
    track.SetAt(0.2f, 7);
    track.SetAt(0.5f, 2);
    ASSERT_EQ(track.Keys().size(), 2u);
    EXPECT_EQ(track.Keys()[0], std::make_pair(0.2f, 7.0f));
    EXPECT_EQ(track.Keys()[1], std::make_pair(0.5f, 2.0f));
}

TEST(AnimationTrack, EvaluationInterpolatesBetweenNeighbours)
{
    CAnimationTrack single;
    single.SetAt(0.5f, 10);
    EXPECT_FLOAT_EQ(CItemAnimation::EvaluateTrack(single, 0.25f, 0), 5);
    EXPECT_FLOAT_EQ(CItemAnimation::EvaluateTrack(single, 0.75f, 0), 10);
    EXPECT_FLOAT_EQ(CItemAnimation::EvaluateTrack(single, 1.0f, 0), 10);
    CAnimationTrack empty;
    EXPECT_FLOAT_EQ(CItemAnimation::EvaluateTrack(empty, 0.3f, 42), 42);
    CAnimationTrack two;
    two.SetAt(0.0f, 100);
    two.SetAt(1.0f, 200);
    EXPECT_FLOAT_EQ(CItemAnimation::EvaluateTrack(two, 0.5f, 0), 150);
    EXPECT_FLOAT_EQ(CItemAnimation::EvaluateTrack(two, -3.0f, 0), 100);
}

TEST(ItemAnimation, PositionTrackMovesTheTarget)
{
    CLayerWnd layer;
    layer.Create(CRect(10, 20, 30, 40), nullptr, 1);
    CItemAnimation animation;
    animation.SetTarget(&layer);
    animation.setPosAt(1.0f, POINT{110, 20});
    animation.Step(0.5f);
    EXPECT_EQ(layer.GetPosition(), CPoint(60, 20));
    animation.Step(1.5f);  // outside: nothing
    EXPECT_EQ(layer.GetPosition(), CPoint(60, 20));
}

// Runs share process-wide state, so the order inside this one test matters.
TEST(ItemAnimation, RunsUseTenStepsUntilTheFadeThenFadeBothWays)
{
    WatchedLayer layer;
    layer.Create(CRect(0, 0, 10, 10), nullptr, 1);

    // Never shown: no key frames, ten steps, hidden at the end.
    RunItemAnimation(&layer, FALSE);
    EXPECT_EQ(layer.opacities.size(), 10u);
    EXPECT_FALSE(layer.IsVisible());

    layer.opacities.clear();
    RunItemAnimation(&layer, TRUE);  // shown at the first step, opaque at the last
    ASSERT_EQ(layer.opacities.size(), 20u);
    EXPECT_EQ(layer.opacities.front(), 95);
    EXPECT_EQ(layer.opacities[18], 5);
    EXPECT_EQ(layer.opacities.back(), 0);
    EXPECT_TRUE(layer.IsVisible());
    EXPECT_EQ(layer.GetAnimation(), nullptr);

    layer.opacities.clear();
    RunItemAnimation(&layer, FALSE);
    ASSERT_EQ(layer.opacities.size(), 20u);
    EXPECT_EQ(layer.opacities.front(), 5);
    EXPECT_EQ(layer.opacities[17], 90);
    EXPECT_EQ(layer.opacities.back(), -1);  // hidden at the last step
    EXPECT_FALSE(layer.IsVisible());
}

namespace {

// A layer in a window that notes, at each step, whether the window takes mouse input.
class BlockWatcher : public uitest::LoggingCtrl {
public:
    using LoggingCtrl::LoggingCtrl;
    std::vector<BOOL> blocked;
    void InvalidateRect(const RECT* r, BOOL erase) override
    {
        if (GetAnimation() != nullptr) blocked.push_back(GetHostLayer()->IsInputBlocked());
        LoggingCtrl::InvalidateRect(r, erase);
    }
};

// While a run steps, the window takes no mouse input, and clicks made meanwhile are dropped
// when it ends.
TEST(ItemAnimation, ClicksDuringARunHaveNoEffect)
{
    uitest::TestDialog dialog;
    ASSERT_TRUE(dialog.Open(200, 100));
    uitest::Log log;
    uitest::LoggingCtrl* button = dialog.AddCtrl(&log, "button", CRect(10, 10, 60, 40));
    auto* page = new BlockWatcher(&log, "page");
    uitest::Place(page, &dialog, 100, 10, 50, 50);
    page->Create();
    dialog.Post(WM_LBUTTONDOWN, MK_LBUTTON, 20, 20);  // queued while the run holds the thread
    dialog.Post(WM_LBUTTONUP, 0, 20, 20);
    RunItemAnimation(page, TRUE);
    EXPECT_EQ(page->blocked, std::vector<BOOL>(20, TRUE));
    EXPECT_FALSE(dialog.IsInputBlocked());
    uitest::PumpPending();
    EXPECT_TRUE(log.empty());
    (void)button;
    dialog.DestroyWindow();
}

}  // namespace
