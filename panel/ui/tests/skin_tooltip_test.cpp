// The tooltip of a skinned dialog, driven by the real cursor position and posted mouse and
// key messages, on the test clock: delay, placement, hiding rules and the monitor limits.
#include "basetest/FakeClock.h"
#include "uitest/skin_window_support.h"
#include "ui/SkinToolTip.h"

using namespace uitest;

namespace {

// The tip's default times: it shows this long after the pointer came to rest on a tool, then
// checks the pointer every poll period and goes at the latest after the show limit.
constexpr DWORD kInitialDelayMs = 500;
constexpr DWORD kPollPeriodMs = 500;
constexpr DWORD kShowLimitMs = 5000;

class ToolTipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dlg.Open(240, 120));
        ctrl = dlg.AddCtrl(&log, "tipped", CRect(20, 20, 100, 60));
        ctrl->SetToolTipText(L"Volume of the speakers");
        ctrl->UpdateToolTip();
        tip = dlg.GetToolTip();
        ASSERT_NE(tip, nullptr);
    }
    void TearDown() override
    {
        dlg.DestroyWindow();
        PumpPending();
    }

    // Puts the real cursor at a client point and posts the move the system would send.
    POINT MoveTo(int x, int y)
    {
        POINT screen{x, y};
        ::ClientToScreen(dlg.GetSafeHwnd(), &screen);
        ::SetCursorPos(screen.x, screen.y);
        dlg.Post(WM_MOUSEMOVE, 0, x, y);
        PumpPending();
        return screen;
    }
    bool TipVisible() const { return ::IsWindowVisible(tip->GetSafeHwnd()) != FALSE; }
    // The pointer rested on the tool for the delay.
    bool DelayPassed()
    {
        clock.Advance(kInitialDelayMs);
        return TipVisible();
    }

    FakeClock clock;
    TestDialog dlg;
    Log log;
    LoggingCtrl* ctrl = nullptr;
    CxSkinToolTip* tip = nullptr;
};

TEST_F(ToolTipTest, ShowsAfterTheDelayBelowTheCursor)
{
    const POINT cursor = MoveTo(40, 30);
    EXPECT_EQ(tip->GetCurrentTool()->pLayer, ctrl);
    clock.Advance(kInitialDelayMs - 1);
    EXPECT_FALSE(TipVisible());
    clock.Advance(1);
    ASSERT_TRUE(TipVisible());
    RECT rc;
    ::GetWindowRect(tip->GetSafeHwnd(), &rc);
    EXPECT_EQ(rc.left, cursor.x);
    EXPECT_EQ(rc.top, cursor.y + 20);
    EXPECT_EQ(tip->GetShownText(), L"Volume of the speakers");
}

TEST_F(ToolTipTest, AKeyOrPressHidesItUntilTheNextTool)
{
    MoveTo(40, 30);
    ASSERT_TRUE(DelayPassed());
    dlg.Post(WM_KEYDOWN, 'A', 0, 0);
    PumpPending();
    EXPECT_FALSE(TipVisible());
    EXPECT_TRUE(tip->IsHidden());
    MoveTo(45, 32);  // the same tool: stays hidden
    clock.Advance(kInitialDelayMs + kPollPeriodMs);
    EXPECT_FALSE(TipVisible());

    MoveTo(200, 100);  // leave ...
    MoveTo(40, 30);    // ... and return
    ASSERT_TRUE(DelayPassed());
    dlg.Post(WM_RBUTTONDOWN, MK_RBUTTON, 40, 30);
    PumpPending();
    EXPECT_FALSE(TipVisible());

    MoveTo(200, 100);
    MoveTo(40, 30);
    ASSERT_TRUE(DelayPassed());
    dlg.Post(WM_LBUTTONDOWN, MK_LBUTTON, 40, 30);  // a left press outside the tip
    PumpPending();
    EXPECT_FALSE(TipVisible());
}

// The pointer may travel from the control onto a tip with a detail part, to click it open: the
// tip stays while the pointer is on it.
TEST_F(ToolTipTest, AnExpandableTipStaysWhileThePointerIsOnIt)
{
    ctrl->SetToolTipTextOfTool(L"Summary\rThe detail part");
    MoveTo(40, 30);
    ASSERT_TRUE(DelayPassed());
    CRect rc;
    ::GetWindowRect(tip->GetSafeHwnd(), &rc);
    POINT onTip{rc.left + 3, rc.bottom - 2};
    POINT client = onTip;
    ::ScreenToClient(dlg.GetSafeHwnd(), &client);
    ASSERT_GE(client.y, 60);  // below the control
    ::SetCursorPos(onTip.x, onTip.y);
    dlg.Post(WM_MOUSEMOVE, 0, client.x, client.y);
    PumpPending();
    clock.Advance(kPollPeriodMs);
    EXPECT_TRUE(TipVisible());
    POINT away{200, 100};
    ::ClientToScreen(dlg.GetSafeHwnd(), &away);
    ::SetCursorPos(away.x, away.y);
    clock.Advance(kPollPeriodMs);
    EXPECT_FALSE(TipVisible());
}

TEST_F(ToolTipTest, DisappearsSoonAfterTheMouseLeaves)
{
    MoveTo(40, 30);
    ASSERT_TRUE(DelayPassed());
    MoveTo(200, 100);
    // The next check of the pointer takes it away.
    clock.Advance(kPollPeriodMs - 1);
    EXPECT_TRUE(TipVisible());
    clock.Advance(1);
    EXPECT_FALSE(TipVisible());
}

TEST_F(ToolTipTest, DisappearsAfterFiveSecondsAtTheLatest)
{
    MoveTo(40, 30);
    ASSERT_TRUE(DelayPassed());
    clock.Advance(kShowLimitMs - 1);  // the pointer stays on the tool
    EXPECT_TRUE(TipVisible());
    clock.Advance(1);
    EXPECT_FALSE(TipVisible());
}

TEST_F(ToolTipTest, DisabledControlsShowNoTip)
{
    ctrl->EnableWindow(FALSE, FALSE);
    MoveTo(40, 30);
    EXPECT_EQ(tip->GetCurrentTool(), nullptr);
    clock.Advance(kInitialDelayMs + kPollPeriodMs);
    EXPECT_FALSE(TipVisible());
}

TEST_F(ToolTipTest, RemovingTheCurrentToolHidesAtOnce)
{
    MoveTo(40, 30);
    ASSERT_TRUE(DelayPassed());
    EXPECT_EQ(tip->GetToolCount(), 1u);
    tip->RemoveTool(ctrl, 0);
    EXPECT_FALSE(TipVisible());
    EXPECT_EQ(tip->GetCurrentTool(), nullptr);
    EXPECT_EQ(tip->GetToolCount(), 0u);
}

TEST_F(ToolTipTest, ToolTextFollowsTheControl)
{
    ctrl->SetToolTipTextOfTool(L"Muted");
    MoveTo(40, 30);
    ASSERT_TRUE(DelayPassed());
    EXPECT_EQ(tip->GetShownText(), L"Muted");
    // A control that goes away takes its tool with it.
    dlg.RemoveChild(ctrl);
    delete ctrl;
    EXPECT_EQ(tip->GetToolCount(), 0u);
    EXPECT_FALSE(TipVisible());
}

TEST_F(ToolTipTest, CallbackTextIsAskedFromTheOwner)
{
    EXPECT_FALSE(tip->AddTool(nullptr, L"none", nullptr, 0));
    tip->RemoveTool(ctrl, 0);
    ASSERT_TRUE(tip->AddTool(ctrl, LPSTR_TEXTCALLBACKW, nullptr, 5));
    MoveTo(40, 30);
    ASSERT_TRUE(DelayPassed());
    EXPECT_EQ(tip->GetShownText(), L"Tool 5");
}

TEST_F(ToolTipTest, StaysInsideTheMonitor)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ::GetMonitorInfoW(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONEAREST), &info);
    const RECT& m = info.rcMonitor;
    const CRect text(0, 0, 100, 30);
    CRect rc = tip->CalcWindowRect(CPoint(m.right - 10, m.bottom - 10), text);
    EXPECT_EQ(rc.right, m.right);
    EXPECT_EQ(rc.bottom, m.bottom - 25);
    EXPECT_EQ(rc.Size(), text.Size());
    rc = tip->CalcWindowRect(CPoint(m.left - 50, m.top + 10), text);
    EXPECT_EQ(rc.left, m.left);
    EXPECT_EQ(rc.top, m.top + 10);
}

TEST_F(ToolTipTest, TwoLinesTakeTheWiderLinePlusTwoSpacesAndMargins)
{
    HDC screen = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(screen, tip->GetFontHandle());
    SIZE wide{};
    ::GetTextExtentPoint32W(screen, L"a much longer line  ", 20, &wide);
    ::SelectObject(screen, old);
    ::ReleaseDC(nullptr, screen);
    const CRect rc = tip->CalcTextRect(L"short\na much longer line", 0);
    EXPECT_EQ(rc.Width(), wide.cx + 5);
    EXPECT_GT(rc.Height(), 2 * 8);
    EXPECT_EQ(tip->CalcTextRect(L"x", 50).Width(), 55);
}

TEST_F(ToolTipTest, ExpandableTextShowsItsSummaryFirst)
{
    ctrl->SetToolTipTextOfTool(L"Summary\rThe detail part");
    MoveTo(40, 30);
    ASSERT_TRUE(DelayPassed());
    EXPECT_TRUE(tip->IsExpandable());
    EXPECT_EQ(tip->GetShownText(), L"Summary  ");
    // A click on the tip flips to the detail.
    ::SendMessageW(tip->GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    EXPECT_TRUE(tip->IsExpanded());
    EXPECT_EQ(tip->GetShownText(), L"  The detail part");
}

}  // namespace
