// The image button family driven through the skinned dialog: state images in the back
// buffer, clicks and their order, check boxes, radio groups and the repeat button's ticks.
#include <functional>
#include <tuple>

#include "uitest/controls_test_support.h"
#include "base/Helpers.h"
#include "ui/SkinButton.h"
#include "ui/SkinCheckbox.h"
#include "ui/SkinRepeatButton.h"

using namespace uitest;

namespace {

constexpr Gdiplus::ARGB kMagenta = 0xFFFF00FF;
constexpr Gdiplus::ARGB kCyan = 0xFF00FFFF;
constexpr Gdiplus::ARGB kWhite = 0xFFFFFFFF;
const CRect kButtonRect(20, 20, 60, 50);
constexpr int kX = 40, kY = 35;  // inside the button

using Events = std::vector<std::wstring>;

// A colour drawn at 40 % of its alpha over an opaque background, as a disabled image is.
Gdiplus::ARGB FadedOver(Gdiplus::ARGB color, DWORD background)
{
    Gdiplus::ARGB result = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const double mixed = 0.4 * ((color >> shift) & 0xFF) + 0.6 * ((background >> shift) & 0xFF);
        result |= static_cast<Gdiplus::ARGB>(mixed) << shift;
    }
    return result;
}

class ButtonTest : public ControlsTest {
protected:
    std::wstring Image(const wchar_t* name, Gdiplus::ARGB color) { return SolidImage(name, 40, 30, color); }
};

TEST_F(ButtonTest, EachStateDrawsItsImage)
{
    auto* button = new CxSkinButton;
    button->SetNormalSkin(Image(L"normal.png", kRed));
    button->SetOverSkin(Image(L"over.png", kGreen));
    button->SetDownSkin(Image(L"down.png", kBlue));
    button->SetDisableSkin(Image(L"disabled.png", kYellow));
    button->SetPowerNormalSkin(Image(L"checked.png", kMagenta));
    button->SetPowerOverSkin(Image(L"checkedover.png", kCyan));
    Add(button, kButtonRect, L"B");
    dlg.CLayerDialog::Invalidate(TRUE);
    // 40 % of a colour over the dialog's own background.
    const DWORD background = dlg.Pixel(kX, 10);
    auto faded = [background](Gdiplus::ARGB color) { return FadedOver(color, background); };

    struct Step {
        const char* what;
        std::function<void()> act;
        Gdiplus::ARGB expected;
    };
    const Step steps[] = {
        {"normal", [] {}, kRed},
        {"hover", [&] { Mouse(WM_MOUSEMOVE, kX, kY); }, kGreen},
        {"pressed", [&] { Mouse(WM_LBUTTONDOWN, kX, kY, MK_LBUTTON); }, kBlue},
        {"released", [&] { Mouse(WM_LBUTTONUP, kX, kY); }, kRed},
        {"checked", [&] { button->SetCheck(1, TRUE); }, kMagenta},
        {"checked hover", [&] { Mouse(WM_MOUSEMOVE, kX + 1, kY); }, kCyan},
        {"left", [&] { Mouse(WM_MOUSEMOVE, 150, 120); }, kMagenta},
        {"disabled checked, no own image: faded", [&] { button->EnableWindow(FALSE, TRUE); }, faded(kMagenta)},
        {"disabled unchecked", [&] { button->SetCheck(0, TRUE); }, kYellow},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_TRUE(ArgbNear(dlg.Pixel(kX, kY), step.expected, 2)) << step.what;
    }
}

TEST_F(ButtonTest, DisabledWithoutItsOwnImageDrawsTheNormalOneFaded)
{
    auto* button = new CxSkinButton;
    button->SetNormalSkin(Image(L"white.png", kWhite));
    Add(button, kButtonRect, L"B");
    dlg.CLayerDialog::Invalidate(TRUE);
    const DWORD background = dlg.Pixel(kX, 10);  // the dialog's own background
    button->EnableWindow(FALSE, TRUE);
    const DWORD faded = dlg.Pixel(kX, kY);
    const int expected = static_cast<int>(0.4 * 255 + 0.6 * (background & 0xFF));  // 40 % white over it
    EXPECT_NEAR(static_cast<int>(faded & 0xFF), expected, 3);
}

// The down image stands in for the normal one in the disabled rows: a disabled button without
// a disabled image of its own shows its pressed picture, faded; enabled and at rest it shows
// the normal one.
TEST_F(ButtonTest, DisabledWithADownImageDrawsThePressedPictureFaded)
{
    auto* button = new CxSkinButton;
    button->SetNormalSkin(Image(L"normal.png", kRed));
    button->SetDownSkin(Image(L"down.png", kBlue));
    Add(button, kButtonRect, L"B");
    dlg.CLayerDialog::Invalidate(TRUE);
    const DWORD background = dlg.Pixel(kX, 10);
    EXPECT_EQ(dlg.Pixel(kX, kY), kRed);
    struct Row {
        const char* what;
        int check;
        Gdiplus::ARGB expected;
    };
    const Row rows[] = {
        {"disabled unchecked", 0, FadedOver(kBlue, background)},
        {"disabled checked, no power image", 1, FadedOver(kBlue, background)},
    };
    button->EnableWindow(FALSE, TRUE);
    for (const Row& row : rows) {
        button->SetCheck(row.check, TRUE);
        EXPECT_TRUE(ArgbNear(dlg.Pixel(kX, kY), row.expected, 2)) << row.what;
    }
    button->EnableWindow(TRUE, TRUE);
    EXPECT_EQ(dlg.Pixel(kX, kY), kRed);  // checked, enabled, at rest: the normal picture
}

TEST_F(ButtonTest, PressedLookOnlyWhileThePointerStaysOnTheButton)
{
    auto* button = new CxSkinButton;
    button->SetNormalSkin(Image(L"normal.png", kRed));
    button->SetDownSkin(Image(L"down.png", kBlue));
    Add(button, kButtonRect, L"B");
    Mouse(WM_LBUTTONDOWN, kX, kY, MK_LBUTTON);
    EXPECT_EQ(dlg.Pixel(kX, kY), kBlue);
    Mouse(WM_MOUSEMOVE, 150, 120, MK_LBUTTON);  // dragged off while held
    EXPECT_EQ(dlg.Pixel(kX, kY), kRed);
    Mouse(WM_MOUSEMOVE, kX, kY, MK_LBUTTON);
    EXPECT_EQ(dlg.Pixel(kX, kY), kBlue);
    Mouse(WM_LBUTTONUP, kX, kY);
    EXPECT_EQ(dlg.Pixel(kX, kY), kRed);
}

TEST_F(ButtonTest, EventsReachTheListenerOnceEach)
{
    struct Case {
        const char* what;
        std::vector<std::tuple<UINT, int, int, WPARAM>> input;
        Events expected;
    };
    const Case cases[] = {
        {"click", {{WM_LBUTTONDOWN, kX, kY, MK_LBUTTON}, {WM_LBUTTONUP, kX, kY, 0}}, {L"click:B"}},
        {"right click", {{WM_RBUTTONDOWN, kX, kY, MK_RBUTTON}, {WM_RBUTTONUP, kX, kY, 0}}, {L"rclick:B"}},
        {"double click",
         {{WM_LBUTTONDOWN, kX, kY, MK_LBUTTON},
          {WM_LBUTTONUP, kX, kY, 0},
          {WM_LBUTTONDBLCLK, kX, kY, MK_LBUTTON},
          {WM_LBUTTONUP, kX, kY, 0}},
         {L"click:B", L"dblclick:B", L"click:B"}},
        {"hover twice", {{WM_MOUSEMOVE, kX, kY, 0}, {WM_MOUSEMOVE, kX + 2, kY, 0}}, {L"hover:B"}},
        {"hover, leave, hover",
         {{WM_MOUSEMOVE, kX, kY, 0}, {WM_MOUSEMOVE, 150, 120, 0}, {WM_MOUSEMOVE, kX, kY, 0}},
         {L"hover:B", L"hover:B"}},
        {"released outside", {{WM_LBUTTONDOWN, kX, kY, MK_LBUTTON}, {WM_LBUTTONUP, 150, 120, 0}}, {}},
    };
    for (const Case& c : cases) {
        auto* button = Add(new CxSkinButton, kButtonRect, L"B");
        handler->events.clear();
        for (const auto& [message, x, y, flags] : c.input)
            Mouse(message, x, y, flags);
        EXPECT_EQ(handler->events, c.expected) << c.what;
        for (DWORD thread : handler->threads)
            EXPECT_EQ(thread, ::GetCurrentThreadId());
        dlg.RemoveChild(button);
        delete button;
        Mouse(WM_MOUSEMOVE, 150, 120);
    }
}

TEST_F(ButtonTest, ADisabledButtonReportsNothing)
{
    auto* button = Add(new CxSkinButton, kButtonRect, L"B");
    button->EnableWindow(FALSE, FALSE);
    Mouse(WM_MOUSEMOVE, kX, kY);
    Click(kX, kY);
    Mouse(WM_RBUTTONUP, kX, kY);
    EXPECT_TRUE(handler->events.empty());
}

TEST_F(ButtonTest, SizesItselfToItsImageOrText)
{
    auto* sized = new CxSkinButton;
    sized->SetNormalSkin(SolidImage(L"small.png", 17, 11, kRed));
    Add(sized, CRect(5, 5, 5, 5), L"Image");
    CRect rect;
    sized->GetWindowRect(&rect);
    EXPECT_EQ(rect, CRect(5, 5, 22, 16));

    auto* text = new CxSkinButton;
    text->SetText(L"Word");
    Add(text, CRect(5, 40, 5, 40), L"Text");
    const SIZE measured = text->MeasureText();
    text->GetWindowRect(&rect);
    EXPECT_EQ(rect.Size(), CSize(measured.cx + 6, measured.cy + 4));
    EXPECT_TRUE(text->IsAutoSize());
}

TEST_F(ButtonTest, ImageSettersKeepOrReleaseAndThrowWithThePath)
{
    CxSkinButton button;
    const std::wstring red = Image(L"red.png", kRed);
    button.SetNormalSkin(red);
    button.SetContentSkin(red);
    button.SetNormalSkin(L"");
    button.SetContentSkin(L"");
    EXPECT_EQ(button.GetNormalImageSize().cx, 0);  // released
    const std::wstring missing = FixtureFolder() + L"missing.png";
    struct Case {
        std::function<void()> call;
        const wchar_t* format;
    };
    const Case cases[] = {
        {[&] { button.SetNormalSkin(missing); }, L"SetNormalSkin: failed to load normal skin (%s)!"},
        {[&] { button.SetOverSkin(missing); }, L"SetSkin: failed to load over image (%s)!"},
        {[&] { button.SetDownSkin(missing); }, L"SetSkin: failed to load down image (%s)!"},
        {[&] { button.SetDisableSkin(missing); }, L"SetSkin: failed to load disabled image (%s)!"},
        {[&] { button.SetContentSkin(missing); }, L"SetContentSkin: failed to load content skin (%s)!"},
        {[&] { button.SetPowerSkin(red, missing, L"", L""); }, L"SetPowerSkin: failed to load down image (%s)!"},
        {[&] { button.SetPowerOverSkin(missing); }, L"SetPowerSkin: failed to load over image (%s)!"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (CxSkinControlsException* e) {
            EXPECT_EQ(e->GetMessage(), FormatString(c.format, missing.c_str()));
            e->Delete();
        }
    }
    try {
        button.SetContentImageAlign(3);
        ADD_FAILURE() << "no exception";
    } catch (CxSkinControlsException* e) {
        EXPECT_EQ(e->GetMessage(), L"SetContentImageAlign: nAlign is invalid (nAlign=3)!");
        e->Delete();
    }
    EXPECT_EQ(button.GetContentImageAlign(), 2);
}

TEST_F(ButtonTest, CheckStateSwitchesTheTooltipText)
{
    auto* button = new CxSkinButton;
    button->SetToolTipText(L"Mute");
    button->SetCheckToolTipText(L"Unmute");
    Add(button, kButtonRect, L"B");
    ASSERT_NE(dlg.GetToolTip(), nullptr);
    const int presents = dlg.GetPresentCount();
    button->SetCheck(1, TRUE);
    EXPECT_GT(dlg.GetPresentCount(), presents);
    Mouse(WM_MOUSEMOVE, kX, kY);
    button->SetCheck(1, TRUE);  // unchanged: nothing happens
    EXPECT_EQ(button->GetCheck(), 1);
    button->SetCheck(0, FALSE);
    EXPECT_EQ(button->GetCheck(), 0);
}

// --- check box and radio button ---------------------------------------------------------------

TEST_F(ButtonTest, CheckBoxTogglesBeforeReportingTheClick)
{
    auto* box = Add(new CxSkinCheckbox, kButtonRect, L"Box");
    std::vector<int> seen;
    Click(kX, kY);
    seen.push_back(box->GetCheck());
    Click(kX, kY);
    seen.push_back(box->GetCheck());
    EXPECT_EQ(seen, (std::vector<int>{1, 0}));
    EXPECT_EQ(handler->events, (Events{L"click:Box", L"click:Box"}));

    box->m_nAutoToggle = 0;
    Click(kX, kY);
    EXPECT_EQ(box->GetCheck(), 0);
    EXPECT_EQ(handler->events.size(), 3u);
}

TEST_F(ButtonTest, RadioGroupKeepsOneChoice)
{
    auto* a = new CxSkinRadioButton;
    auto* b = new CxSkinRadioButton;
    auto* c = new CxSkinRadioButton;
    auto* other = new CxSkinRadioButton;
    for (CxSkinRadioButton* r : {a, b, c})
        r->SetGroupName(L"Rate");
    other->SetGroupName(L"Depth");
    Add(a, CRect(10, 10, 40, 30), L"A");
    Add(b, CRect(50, 10, 80, 30), L"B");
    Add(c, CRect(90, 10, 120, 30), L"C");
    Add(other, CRect(130, 10, 160, 30), L"D");
    other->SetCheck(1, FALSE);
    b->CheckInGroup(FALSE);
    EXPECT_EQ(b->GetCheck(), 1);

    Click(20, 20);
    EXPECT_EQ(a->GetCheck(), 1);
    EXPECT_EQ(b->GetCheck(), 0);
    EXPECT_EQ(c->GetCheck(), 0);
    EXPECT_EQ(other->GetCheck(), 1);  // another group
    EXPECT_EQ(handler->events, (Events{L"click:A"}));
    Click(20, 20);  // already checked: ignored
    EXPECT_EQ(handler->events, (Events{L"click:A"}));

    a->SetRepeatClick(1);
    Click(20, 20);
    Click(20, 20);
    EXPECT_EQ(handler->events, (Events{L"click:A", L"click:A", L"click:A"}));
    EXPECT_EQ(a->GetCheck(), 1);
}

TEST_F(ButtonTest, RadioOutsideAnyHandlerCannotBeChecked)
{
    dlg.ReleaseHandler();
    handler = nullptr;
    auto* a = new CxSkinRadioButton;
    Add(a, CRect(10, 10, 40, 30), L"A");
    a->CheckInGroup(TRUE);
    EXPECT_EQ(a->GetCheck(), 0);
}

// --- repeat button ------------------------------------------------------------------------------

class RepeatButtonTest : public ButtonTest {
protected:
    void SetUp() override
    {
        ButtonTest::SetUp();
        button = Add(new CxSkinRepeatButton, kButtonRect, L"Up");
        timers.cursor = Screen(kX, kY);
        DWORD delay = 0, speed = 0;
        ::SystemParametersInfoW(SPI_GETKEYBOARDDELAY, 0, &delay, 0);
        ::SystemParametersInfoW(SPI_GETKEYBOARDSPEED, 0, &speed, 0);
        initialPeriod = (std::min<DWORD>(delay, 3) + 1) * 250;
        repeatPeriod = 400 - 12 * std::min<DWORD>(speed, 31);
    }
    CxSkinRepeatButton* button = nullptr;
    UINT initialPeriod = 0;
    UINT repeatPeriod = 0;
};

TEST_F(RepeatButtonTest, AShortPressClicksOnceOnRelease)
{
    Mouse(WM_LBUTTONDOWN, kX, kY, MK_LBUTTON);
    const UINT first = button->GetTimerId();
    ASSERT_TRUE(timers.IsRunning(first));
    EXPECT_EQ(timers.PeriodOf(first), initialPeriod);
    EXPECT_EQ(button->GetRepeatPhase(), 1);
    EXPECT_TRUE(handler->events.empty());
    Mouse(WM_LBUTTONUP, kX, kY);
    EXPECT_EQ(handler->events, (Events{L"click:Up"}));
    EXPECT_FALSE(timers.IsRunning(first));
    EXPECT_EQ(button->GetRepeatPhase(), 0);
}

TEST_F(RepeatButtonTest, HoldingRepeatsAtTheKeyboardRateOnTheUiThread)
{
    Mouse(WM_LBUTTONDOWN, kX, kY, MK_LBUTTON);
    const UINT first = button->GetTimerId();
    clock.Advance(initialPeriod - 1);
    EXPECT_EQ(button->GetTimerId(), first);
    clock.Advance(1);  // end of the delay: the rate timer takes over, no click
    const UINT repeat = button->GetTimerId();
    EXPECT_NE(repeat, first);
    EXPECT_FALSE(timers.IsRunning(first));
    EXPECT_EQ(timers.PeriodOf(repeat), repeatPeriod);
    EXPECT_EQ(button->GetRepeatPhase(), 2);
    EXPECT_TRUE(handler->events.empty());
    timers.Fire(first);  // a stale tick of the first timer changes nothing
    clock.Advance(3 * repeatPeriod);
    EXPECT_EQ(handler->events, (Events{L"click:Up", L"click:Up", L"click:Up"}));
    for (DWORD thread : handler->threads)
        EXPECT_EQ(thread, ::GetCurrentThreadId());
    Mouse(WM_LBUTTONUP, kX, kY);  // the release after repeating reports nothing
    EXPECT_EQ(handler->events.size(), 3u);
    EXPECT_EQ(timers.RunningCount(), 0);
    timers.Fire(repeat);  // queued before the release
    EXPECT_EQ(handler->events.size(), 3u);
    Click(kX, kY);  // re-armed
    EXPECT_EQ(handler->events.size(), 4u);
}

TEST_F(RepeatButtonTest, SlidingOffStopsAndComingBackDoesNotResume)
{
    Mouse(WM_LBUTTONDOWN, kX, kY, MK_LBUTTON);
    timers.Fire(button->GetTimerId());
    const UINT repeat = button->GetTimerId();
    timers.Fire(repeat);
    timers.cursor = Screen(150, 120);
    timers.Fire(repeat);
    EXPECT_EQ(button->GetRepeatPhase(), 0);
    EXPECT_EQ(timers.RunningCount(), 0);
    timers.cursor = Screen(kX, kY);
    timers.Fire(repeat);
    Mouse(WM_LBUTTONUP, 150, 120);
    EXPECT_EQ(handler->events, (Events{L"click:Up"}));
}

TEST_F(RepeatButtonTest, DisabledWhileHeldKeepsTheTimerButClicksNothing)
{
    Mouse(WM_LBUTTONDOWN, kX, kY, MK_LBUTTON);
    timers.Fire(button->GetTimerId());
    button->EnableWindow(FALSE, TRUE);
    timers.Fire(button->GetTimerId());
    EXPECT_TRUE(timers.IsRunning(button->GetTimerId()));
    EXPECT_TRUE(handler->events.empty());
}

TEST_F(RepeatButtonTest, LeavingOrDestroyingStopsTheTimer)
{
    Mouse(WM_LBUTTONDOWN, kX, kY, MK_LBUTTON);
    button->OnMouseLeave();
    EXPECT_EQ(timers.RunningCount(), 0);
    Mouse(WM_LBUTTONDOWN, kX, kY, MK_LBUTTON);
    const UINT id = button->GetTimerId();
    dlg.RemoveChild(button);
    delete button;
    EXPECT_FALSE(timers.IsRunning(id));
    timers.Fire(id);  // a tick for a button that is gone
    EXPECT_TRUE(handler->events.empty());
}

TEST(RepeatButtonTiming, PeriodsFollowTheKeyboardSettings)
{
    EXPECT_EQ(CxSkinRepeatButton::InitialPeriod(0), 250u);
    EXPECT_EQ(CxSkinRepeatButton::InitialPeriod(1), 500u);
    EXPECT_EQ(CxSkinRepeatButton::InitialPeriod(3), 1000u);
    EXPECT_EQ(CxSkinRepeatButton::RepeatPeriod(0), 400u);
    EXPECT_EQ(CxSkinRepeatButton::RepeatPeriod(31), 28u);
}

}  // namespace

namespace {

// The system's multimedia timers: a tick arrives as a layer message carrying its timer id,
// delivered on the UI thread.
TEST(SystemControlTimers, TicksArriveAsLayerMessagesOnTheUiThread)
{
    uitest::TestDialog dlg;
    ASSERT_TRUE(dlg.Open(80, 60));
    uitest::Log log;
    uitest::LoggingCtrl* ctrl = dlg.AddCtrl(&log, "c", CRect(0, 0, 10, 10));
    IControlTimerSource& system = ControlTimers();
    const UINT id = system.StartTimer(1, ctrl->GetHostHwnd(), ctrl, kRepeatTickMessage);
    ASSERT_NE(id, 0u);
    const std::string expected = "c:layermsg" + std::to_string(kRepeatTickMessage) + "/" + std::to_string(id);
    // Waits for the event; the bound only keeps a broken timer from hanging the test.
    EXPECT_TRUE(uitest::PumpUntil([&] { return !log.empty(); }));
    system.StopTimer(id);
    uitest::PumpPending();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), expected);
    EXPECT_EQ(ctrl->layerMessageThread, ::GetCurrentThreadId());
    system.StopTimer(id);  // a second stop is harmless
    dlg.DestroyWindow();
}

// The same timers run on the panel clock: under the test clock a tick comes only when the test
// steps the time past it, as a layer message delivered on the UI thread.
TEST(SystemControlTimers, TickOnlyWhenTheTestClockIsStepped)
{
    FakeClock clock;
    uitest::TestDialog dlg;
    ASSERT_TRUE(dlg.Open(80, 60));
    uitest::Log log;
    uitest::LoggingCtrl* ctrl = dlg.AddCtrl(&log, "c", CRect(0, 0, 10, 10));
    const UINT id = ControlTimers().StartTimer(100, ctrl->GetHostHwnd(), ctrl, kCaretTickMessage);
    ASSERT_NE(id, 0u);
    const std::string tick = "c:layermsg" + std::to_string(kCaretTickMessage) + "/" + std::to_string(id);
    clock.Advance(99);
    EXPECT_TRUE(log.empty());
    clock.Advance(1);
    EXPECT_EQ(log, (uitest::Log{tick}));
    clock.Advance(200);
    EXPECT_EQ(log, (uitest::Log{tick, tick, tick}));
    EXPECT_EQ(ctrl->layerMessageThread, ::GetCurrentThreadId());
    ControlTimers().StopTimer(id);
    EXPECT_EQ(clock.RunningPeriodicCount(), 0u);
    clock.Advance(1000);
    EXPECT_EQ(log.size(), 3u);
    dlg.DestroyWindow();
}

}  // namespace
