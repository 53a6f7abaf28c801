// The slider driven through the skinned dialog: dragging with snapping, paging with its
// auto-repeat ticks, keys, the wheel, the value tip and its text, the progress-bar mode, an
// empty range, and what it draws.
#include "uitest/controls_test_support.h"
#include "ui/IntelliTip.h"
#include "ui/SkinSlider.h"

using namespace uitest;

namespace {

using Events = std::vector<std::wstring>;

// A horizontal slider at (20, 40): 110 wide, so with its 10-pixel thumb the track is 100
// pixels long and one unit of the range 0..100 is one pixel. The thumb centre of value v
// is at x = 25 + v in the dialog.
constexpr int kLeft = 20, kTop = 40, kY = kTop + 10;
int ThumbX(int value) { return kLeft + 5 + value; }

class SliderTest : public ControlsTest {
protected:
    CxSkinSlider* MakeSlider(const std::function<void(CxSkinSlider*)>& preset = nullptr, int orientation = 1)
    {
        auto* slider = new CxSkinSlider;
        slider->SetOrientation(orientation);
        if (orientation == 1) {
            slider->SetBarNormalImage(SolidImage(L"bar.png", 110, 6, kBlue));
            slider->SetThumbNormalImage(SolidImage(L"thumb.png", 10, 20, kRed));
        } else {
            slider->SetBarNormalImage(SolidImage(L"vbar.png", 6, 110, kBlue));
            slider->SetThumbNormalImage(SolidImage(L"vthumb.png", 20, 10, kRed));
        }
        slider->SetBarColorImage(SolidImage(L"fill.png", 110, 6, kGreen));
        if (preset) preset(slider);
        const CRect rect =
            orientation == 1 ? CRect(kLeft, kTop, kLeft + 110, kTop + 20) : CRect(kLeft, kTop, kLeft + 20, kTop + 110);
        return Add(slider, rect, L"Vol");
    }
};

TEST_F(SliderTest, LayoutPutsTheThumbAtThePosition)
{
    CxSkinSlider* slider = MakeSlider([](CxSkinSlider* s) { s->SetPos(30, FALSE); });
    EXPECT_EQ(slider->GetTrackRect(), CRect(5, 0, 105, 20));
    EXPECT_EQ(slider->GetBarRect(), CRect(0, 7, 110, 13));
    EXPECT_EQ(slider->GetThumbRect(), CRect(30, 0, 40, 20));
    EXPECT_EQ(slider->GetPos(), 30.0f);

    // A position outside the range is clamped at creation; none gives the minimum.
    CxSkinSlider* none = MakeSlider();
    EXPECT_EQ(none->GetPos(), 0.0f);
    CxSkinSlider* over = MakeSlider([](CxSkinSlider* s) { s->SetPos(150, FALSE); });
    EXPECT_EQ(over->GetPos(), 100.0f);
}

TEST_F(SliderTest, DraggingTheThumbReportsEveryChangeAndAFinalOnRelease)
{
    CxSkinSlider* slider = MakeSlider();
    Mouse(WM_LBUTTONDOWN, ThumbX(0), kY, MK_LBUTTON);
    EXPECT_TRUE(slider->IsDragging());
    Mouse(WM_MOUSEMOVE, ThumbX(50), kY, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, ThumbX(60), kY, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, ThumbX(60), kY, MK_LBUTTON);  // no change, no report
    Mouse(WM_MOUSEMOVE, 400, kY, MK_LBUTTON);         // beyond the end: the maximum
    Mouse(WM_LBUTTONUP, 400, kY);
    EXPECT_EQ(handler->events,
              (Events{L"slider:Vol=50/0", L"slider:Vol=60/0", L"slider:Vol=100/0", L"slider:Vol=100/1"}));
    EXPECT_EQ(slider->GetThumbRect().left, 100);
    EXPECT_FALSE(slider->IsDragging());

    // A press and release without movement still ends with a final report.
    handler->events.clear();
    Mouse(WM_LBUTTONDOWN, ThumbX(100), kY, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, ThumbX(100), kY);
    EXPECT_EQ(handler->events, (Events{L"slider:Vol=100/1"}));
}

TEST_F(SliderTest, DraggingSnapsToTheSmallChange)
{
    CxSkinSlider* slider = MakeSlider([](CxSkinSlider* s) {
        s->SetSmallChange(10);
        s->SetPos(40, FALSE);
    });
    struct Case {
        int to;
        float expected;
    };
    for (const Case& c : {Case{44, 40}, Case{46, 50}, Case{36, 40}, Case{34, 30}}) {
        slider->SetPos(40, FALSE);
        Mouse(WM_LBUTTONDOWN, ThumbX(40), kY, MK_LBUTTON);
        Mouse(WM_MOUSEMOVE, ThumbX(c.to), kY, MK_LBUTTON);
        EXPECT_EQ(slider->GetPos(), c.expected) << c.to;
        Mouse(WM_LBUTTONUP, ThumbX(c.to), kY);
    }
}

TEST_F(SliderTest, SetPosDuringADragLeavesTheThumbWhereTheUserHoldsIt)
{
    CxSkinSlider* slider = MakeSlider();
    Mouse(WM_LBUTTONDOWN, ThumbX(0), kY, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, ThumbX(20), kY, MK_LBUTTON);
    EXPECT_EQ(slider->SetPos(70, TRUE), 0);
    EXPECT_EQ(slider->GetPos(), 20.0f);
    Mouse(WM_LBUTTONUP, ThumbX(20), kY);
    EXPECT_EQ(slider->SetPos(20, TRUE), 0);  // unchanged
    EXPECT_EQ(slider->SetPos(70, TRUE), 1);
}

TEST_F(SliderTest, PagingStepsAtOnceThenWithEveryTickUntilTheThumbReachesThePointer)
{
    CxSkinSlider* slider = MakeSlider([](CxSkinSlider* s) { s->SetSmallChange(10); });
    timers.leftButtonDown = TRUE;
    Mouse(WM_LBUTTONDOWN, ThumbX(80), kY, MK_LBUTTON);
    EXPECT_EQ(slider->GetPos(), 10.0f);
    const UINT delay = slider->GetPageTimerId();
    ASSERT_TRUE(timers.IsRunning(delay));
    DWORD keyboardDelay = 0;
    ::SystemParametersInfoW(SPI_GETKEYBOARDDELAY, 0, &keyboardDelay, 0);
    EXPECT_EQ(timers.PeriodOf(delay), (std::min<DWORD>(keyboardDelay, 3) + 1) * 250);

    timers.Fire(delay);  // the delay ends: the 100 ms timer takes over and pages once
    const UINT repeat = slider->GetPageTimerId();
    EXPECT_FALSE(timers.IsRunning(delay));
    EXPECT_EQ(timers.PeriodOf(repeat), 100u);
    EXPECT_EQ(slider->GetPos(), 20.0f);
    for (int i = 0; i < 10 && timers.IsRunning(repeat); ++i)
        timers.Fire(repeat);
    // The thumb centre passed the pointer at 80: paging stopped there.
    EXPECT_EQ(slider->GetPos(), 80.0f);
    EXPECT_FALSE(timers.IsRunning(repeat));
    EXPECT_EQ(handler->events.size(), 8u);
    EXPECT_EQ(handler->events.back(), L"slider:Vol=80/1");
    Mouse(WM_LBUTTONUP, ThumbX(80), kY);
}

TEST_F(SliderTest, PagingEndsWhenTheButtonIsUpOrReleasedAndTicksOfAStoppedTimerDoNothing)
{
    CxSkinSlider* slider = MakeSlider([](CxSkinSlider* s) { s->SetSmallChange(5); });
    timers.leftButtonDown = FALSE;
    Mouse(WM_LBUTTONDOWN, ThumbX(90), kY, MK_LBUTTON);
    const UINT delay = slider->GetPageTimerId();
    timers.Fire(delay);  // the physical button is already up
    EXPECT_EQ(slider->GetPageTimerId(), 0u);
    EXPECT_EQ(timers.RunningCount(), 0);
    EXPECT_EQ(slider->GetPos(), 5.0f);

    timers.leftButtonDown = TRUE;
    Mouse(WM_LBUTTONDOWN, ThumbX(90), kY, MK_LBUTTON);
    const UINT second = slider->GetPageTimerId();
    Mouse(WM_LBUTTONUP, ThumbX(90), kY);
    EXPECT_EQ(timers.RunningCount(), 0);
    timers.Fire(second);
    EXPECT_EQ(slider->GetPos(), 10.0f);
}

TEST_F(SliderTest, AVerticalSliderHasItsMaximumAtTheTop)
{
    CxSkinSlider* slider = MakeSlider([](CxSkinSlider* s) { s->SetSmallChange(10); }, 0);
    // Value 0 puts the thumb at the bottom; a click above it pages up.
    EXPECT_EQ(slider->GetThumbRect().bottom, 110);
    Mouse(WM_LBUTTONDOWN, kLeft + 10, kTop + 20, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, kLeft + 10, kTop + 20);
    EXPECT_EQ(slider->GetPos(), 10.0f);
}

TEST_F(SliderTest, ArrowKeysStepByTicksOrTheSmallChangeAndTheWheelDoesNothing)
{
    CxSkinSlider* slider = MakeSlider([](CxSkinSlider* s) {
        s->AddTicks({0, 25});
        s->AddTicks({100});
        s->SetPos(25, FALSE);
    });
    EXPECT_EQ(slider->GetTicks(), (std::vector<int>{0, 25, 100}));
    slider->CLayerWnd::SetFocus();
    struct Case {
        UINT key;
        float expected;
    };
    const Case cases[] = {{VK_UP, 100}, {VK_RIGHT, 100}, {VK_LEFT, 25}, {VK_DOWN, 0}, {VK_DOWN, 0}, {VK_RIGHT, 25}};
    for (const Case& c : cases) {
        dlg.SendMessage(WM_KEYDOWN, c.key, 0);
        EXPECT_EQ(slider->GetPos(), c.expected) << c.key;
    }
    EXPECT_EQ(handler->events,
              (Events{L"slider:Vol=100/1", L"slider:Vol=25/1", L"slider:Vol=0/1", L"slider:Vol=25/1"}));
    dlg.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(0, 0));
    EXPECT_EQ(slider->GetPos(), 25.0f);
}

TEST_F(SliderTest, TheValueScaleGivesFractionalValues)
{
    CxSkinSlider* slider = MakeSlider([](CxSkinSlider* s) {
        s->SetValueScale(10);
        s->SetSmallChange(5);
        s->SetMaximum(10);
        s->ShowValueTip(1);
    });
    EXPECT_EQ(slider->GetMaximum(), 100);  // scaled at creation
    EXPECT_EQ(slider->SetPos(5.0f, TRUE), 1);
    EXPECT_EQ(slider->GetPos(), 50.0f);
    EXPECT_EQ(slider->GetTipText(), L"5.0");
    slider->CLayerWnd::SetFocus();
    dlg.SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(handler->events, (Events{L"slider:Vol=5.5/1"}));

    struct Case {
        UINT scale;
        UINT stored;
        const wchar_t* format;
    };
    for (const Case& c : {Case{1, 1, L""}, Case{10, 10, L"%.1f"}, Case{100, 100, L"%.2f"}, Case{20, 20, L"%.2f"}}) {
        CxSkinSlider scaled;
        scaled.SetValueScale(c.scale);
        EXPECT_EQ(scaled.GetValueScale(), c.stored);
        EXPECT_EQ(scaled.GetScaleFormat(), c.format);
    }
}

TEST_F(SliderTest, TheValueTipShowsTheValueAboveTheThumbAndGoesWithItsWindow)
{
    CxSkinSlider* slider = MakeSlider([](CxSkinSlider* s) {
        s->ShowValueTip(1);
        s->SetPos(40, FALSE);
    });
    Mouse(WM_MOUSEMOVE, ThumbX(40), kY);  // hovering the thumb shows the tip
    CIntelliTip* tip = slider->GetTip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->GetText(), L"40");
    EXPECT_TRUE(tip->IsWindowVisible());
    RECT placed;
    tip->GetWindowRect(&placed);
    const POINT thumbTop = Screen(ThumbX(40), kTop);
    EXPECT_NEAR((placed.left + placed.right) / 2, thumbTop.x, 1);
    EXPECT_EQ(placed.bottom, thumbTop.y - 2);
    // It hides itself a while after it last showed.
    clock.Advance(CIntelliTip::kShowMs - 1);
    EXPECT_TRUE(tip->IsWindowVisible());
    clock.Advance(1);
    EXPECT_FALSE(tip->IsWindowVisible());

    const HWND window = tip->GetSafeHwnd();
    Mouse(WM_MOUSEMOVE, ThumbX(80), kY);  // off the thumb: the tip goes
    EXPECT_EQ(slider->GetTip(), nullptr);
    EXPECT_FALSE(::IsWindow(window));

    // A tip whose hide timer runs is destroyed with the slider.
    Mouse(WM_MOUSEMOVE, ThumbX(40) + 3, kY);  // more than a pixel from where it was shown
    ASSERT_NE(slider->GetTip(), nullptr);
    const HWND second = slider->GetTip()->GetSafeHwnd();
    dlg.RemoveChild(slider);
    slider->DestroyChildren();
    delete slider;
    EXPECT_FALSE(::IsWindow(second));
    PumpPending();
}

// An arrow key that moves the value takes the tip away.
TEST_F(SliderTest, AKeyStepTakesTheValueTipAway)
{
    CxSkinSlider* slider = MakeSlider([](CxSkinSlider* s) {
        s->ShowValueTip(1);
        s->SetPos(40, FALSE);
    });
    slider->CLayerWnd::SetFocus();
    Mouse(WM_MOUSEMOVE, ThumbX(40), kY);
    ASSERT_NE(slider->GetTip(), nullptr);
    dlg.SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(slider->GetPos(), 41.0f);
    EXPECT_EQ(slider->GetTip(), nullptr);
}

// The thumb shows its over picture under the pointer, its down picture while dragged, and its
// normal one once the pointer has left the bar.
TEST_F(SliderTest, TheThumbLookFollowsThePointer)
{
    constexpr Gdiplus::ARGB kOver = 0xFFFF00FF, kDown = 0xFF00FFFF;
    MakeSlider([](CxSkinSlider* s) {
        s->SetThumbOverImage(SolidImage(L"thumbover.png", 10, 20, kOver));
        s->SetThumbDownImage(SolidImage(L"thumbdown.png", 10, 20, kDown));
        s->SetPos(30, FALSE);
    });
    dlg.CLayerDialog::Invalidate(TRUE);
    const int x = ThumbX(30), y = kTop + 2;  // on the thumb, above the bar
    EXPECT_EQ(dlg.Pixel(x, y), kRed);
    Mouse(WM_MOUSEMOVE, x, kY);
    EXPECT_EQ(dlg.Pixel(x, y), kOver);
    Mouse(WM_LBUTTONDOWN, x, kY, MK_LBUTTON);
    EXPECT_EQ(dlg.Pixel(x, y), kDown);
    Mouse(WM_LBUTTONUP, x, kY);
    EXPECT_NE(dlg.Pixel(x, y), kDown);
    Mouse(WM_MOUSEMOVE, x, kY);
    Mouse(WM_MOUSEMOVE, ThumbX(80), kTop + 2);  // on the slider, off the thumb and the bar
    EXPECT_EQ(dlg.Pixel(x, y), kRed);
}

// A vertical slider fills from the bottom up to its value.
TEST_F(SliderTest, AVerticalSliderFillsFromTheBottom)
{
    MakeSlider(
        [](CxSkinSlider* s) {
            s->SetBarColorImage(SolidImage(L"vfill.png", 6, 110, kGreen));
            s->SetPos(50, FALSE);
        },
        0);
    dlg.CLayerDialog::Invalidate(TRUE);
    // Bar columns 7 to 12; the fill of 54 rows ends one row above the bar's bottom.
    EXPECT_EQ(dlg.Pixel(kLeft + 9, kTop + 100), kGreen);
    EXPECT_EQ(dlg.Pixel(kLeft + 9, kTop + 108), kGreen);
    EXPECT_EQ(dlg.Pixel(kLeft + 9, kTop + 10), kBlue);
    EXPECT_EQ(dlg.Pixel(kLeft + 9, kTop + 109), kBlue);
}

TEST_F(SliderTest, AProgressBarDrawsBarAndFillAndTakesNoInput)
{
    CxSkinSlider* bar = MakeSlider([](CxSkinSlider* s) {
        s->SetType(1);
        s->SetPos(50, FALSE);
    });
    dlg.CLayerDialog::Invalidate(TRUE);
    EXPECT_FALSE(bar->IsThumbShown());
    EXPECT_EQ(dlg.Pixel(kLeft + 20, kY), kGreen);                                 // filled
    EXPECT_EQ(dlg.Pixel(kLeft + 90, kY), kBlue);                                  // bar beyond the value
    EXPECT_EQ(dlg.Pixel(ThumbX(50), kTop + 2), dlg.Pixel(ThumbX(50), kTop - 5));  // no thumb above the bar
    Mouse(WM_LBUTTONDOWN, ThumbX(90), kY, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, ThumbX(90), kY);
    dlg.SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(bar->GetPos(), 50.0f);
    EXPECT_TRUE(handler->events.empty());
}

TEST_F(SliderTest, AnEmptyRangeMapsNothingAndIgnoresInput)
{
    CxSkinSlider* slider = MakeSlider([](CxSkinSlider* s) { s->SetPos(30, FALSE); });
    for (auto [min, max] : {std::pair{50, 50}, std::pair{60, 40}}) {
        slider->SetMinimum(min);
        slider->SetMaximum(max);
        slider->SetPos(45, TRUE);  // draws; no division by the empty range
        EXPECT_EQ(slider->GetThumbRect().left, 0);
        dlg.CLayerDialog::Invalidate(TRUE);
        EXPECT_EQ(dlg.Pixel(kLeft + 20, kY), kBlue);  // no fill
        Mouse(WM_LBUTTONDOWN, kLeft + 80, kY, MK_LBUTTON);
        Mouse(WM_MOUSEMOVE, kLeft + 90, kY, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, kLeft + 90, kY);
        dlg.SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
    }
    EXPECT_TRUE(handler->events.empty());
}

TEST_F(SliderTest, ADisabledSliderIsGreyAtHalfOpacityUnlessItHasADisabledBar)
{
    CxSkinSlider* slider = MakeSlider([](CxSkinSlider* s) { s->SetPos(50, FALSE); });
    const DWORD background = dlg.Pixel(kLeft + 20, kTop - 5);
    slider->EnableWindow(0);
    // Blue becomes grey 0.114 x 255 = 29 at half opacity over the background; the thumb too.
    const int grey = 29 / 2 + static_cast<int>((background & 0xFF) / 2);
    for (int x : {kLeft + 20, ThumbX(50)}) {
        const DWORD pixel = dlg.Pixel(x, kY);
        EXPECT_NEAR(static_cast<int>(pixel & 0xFF), grey, 3);
        EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), grey, 3);
    }
    slider->SetBarDisableImage(SolidImage(L"bardisabled.png", 110, 6, kYellow));
    slider->Invalidate(FALSE);
    EXPECT_EQ(dlg.Pixel(kLeft + 20, kY), kYellow);
    EXPECT_EQ(dlg.Pixel(ThumbX(50), kY - 8), kRed);  // the normal thumb in full colour
}

TEST_F(SliderTest, MissingImagesLeaveASliderThatStillWorks)
{
    auto* slider = Add(new CxSkinSlider, CRect(kLeft, kTop, kLeft + 110, kTop + 20), L"Bare");
    dlg.CLayerDialog::Invalidate(TRUE);  // draws nothing, fails nothing
    EXPECT_EQ(slider->GetThumbRect(), CRect(0, 0, 5, 5));
    for (const wchar_t* expected : {L"CxSkinSlider::SetMap: bar image is invalid!"}) {
        try {
            slider->SetMap();
            ADD_FAILURE() << "no exception";
        } catch (CxSkinControlsException* e) {
            EXPECT_EQ(e->GetMessage(), expected);
            e->Delete();
        }
    }
    try {
        slider->SetRange(5, 5);
        ADD_FAILURE() << "no exception";
    } catch (CxSkinControlsException* e) {
        EXPECT_EQ(e->GetMessage(), L"CxSkinSlider::SetRange: max <= min error, exchange them !");
        e->Delete();
    }
    EXPECT_EQ(slider->GetMaximum(), 100);
}

}  // namespace
