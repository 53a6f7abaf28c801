// The skinned dialog driven by posted window messages: layer messages from other threads,
// dragging by the background, capture and release, the message filter, activation and
// destruction.
#include <thread>

#include "basetest/FakeClock.h"
#include "uitest/fake_handler.h"
#include "uitest/skin_window_support.h"
#include "ui/SkinButton.h"
#include "ui/SkinToolTip.h"
#include "uitest/controls_test_support.h"

using namespace uitest;

namespace {

// Fixture: each test gets a 200 x 120 dialog opened in SetUp, a fake clock and a shared log that
// the added controls append entries to in the form "name:event".
class SkinDialogTest : public ::testing::Test {
protected:
    // ASSERT in SetUp ends the test when the dialog cannot open, so no test body runs without a
    // window.
    void SetUp() override { ASSERT_TRUE(dlg.Open(200, 120)); }
    void TearDown() override
    {
        // Some tests destroy the dialog themselves, so only a live window is destroyed here;
        // pumping afterwards handles what is still queued so it does not reach the next test.
        if (dlg.GetSafeHwnd() != nullptr) dlg.DestroyWindow();
        PumpPending();
    }
    FakeClock clock;  // no timer fires unless a test steps it
    TestDialog dlg;
    Log log;
};

TEST_F(SkinDialogTest, LayerMessageFromAnotherThreadRunsOnTheUiThread)
{
    LoggingCtrl* ctrl = dlg.AddCtrl(&log, "c", CRect(10, 10, 50, 50));
    // The timer thread uses the host handle taken on the UI thread and touches no layer.
    const HWND host = ctrl->GetHostHwnd();
    // The worker only posts and touches no layer; the handler must later run on the thread that
    // pumps, which the last expectation checks through layerMessageThread.
    std::thread worker([host, ctrl] { CLayerWnd::PostLayerMessage(host, ctrl, 2100, 7); });
    // Joining before pumping makes sure the message is already queued, so the pump only has to
    // wait for its dispatch.
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return !log.empty(); }));
    // The entry carries the message number 2100 and the parameter 7 passed to PostLayerMessage.
    EXPECT_EQ(log, (Log{"c:layermsg2100/7"}));
    EXPECT_EQ(ctrl->layerMessageThread, ::GetCurrentThreadId());
}

TEST_F(SkinDialogTest, StaleOrForeignLayerMessagesAreIgnored)
{
    LoggingCtrl* gone = dlg.AddCtrl(&log, "gone", CRect(10, 10, 50, 50));
    // A number PostLayerMessage does not accept is refused with FALSE, and nothing reaches the log
    // later.
    EXPECT_FALSE(gone->PostLayerMessage(WM_USER, 1));  // not a layer message number
    gone->PostLayerMessage(2200, 1);                   // queued while the layer still exists
    // Removing and deleting the layer before any pump leaves the queued 2200 message naming a
    // layer that no longer exists; it must be dropped, not delivered.
    dlg.RemoveChild(gone);
    delete gone;
    ::PostMessageW(dlg.GetSafeHwnd(), 2201, 0, 0);  // no layer at all

    // A second dialog supplies a live layer that belongs to another window; its pointer is posted
    // to this dialog in wParam.
    TestDialog other;
    ASSERT_TRUE(other.Open(60, 60));
    Log otherLog;
    LoggingCtrl* foreign = other.AddCtrl(&otherLog, "foreign", CRect(0, 0, 10, 10));
    ::PostMessageW(dlg.GetSafeHwnd(), 2202, reinterpret_cast<WPARAM>(foreign), 0);
    // One pump delivers all three messages; neither log may gain an entry.
    PumpPending();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(otherLog.empty());
    other.DestroyWindow();
}

TEST_F(SkinDialogTest, PressOnTheBackgroundDragsTheWindow)
{
    // The disabled control covers 100..150 x 10..50, so a press at 20,80 lands on the background
    // and one at 120,20 lands on the control.
    LoggingCtrl* off = dlg.AddCtrl(&log, "off", CRect(100, 10, 150, 50));
    off->EnableWindow(FALSE, FALSE);
    dlg.Post(WM_LBUTTONDOWN, MK_LBUTTON, 20, 80);
    dlg.Post(WM_LBUTTONUP, 0, 20, 80);
    PumpPending();
    // One press and release on the background records exactly one drag request.
    EXPECT_EQ(dlg.dragRequests.size(), 1u);

    // A disabled control is still hit: no drag, and it receives nothing.
    dlg.Post(WM_LBUTTONDOWN, MK_LBUTTON, 120, 20);
    dlg.Post(WM_LBUTTONUP, 0, 120, 20);
    PumpPending();
    EXPECT_EQ(dlg.dragRequests.size(), 1u);
    EXPECT_TRUE(log.empty());

    // With background dragging turned off, a background press adds no request, so the count stays
    // at one.
    dlg.SetDragByBackground(FALSE);
    dlg.Post(WM_LBUTTONDOWN, MK_LBUTTON, 20, 80);
    PumpPending();
    EXPECT_EQ(dlg.dragRequests.size(), 1u);
}

TEST_F(SkinDialogTest, ReleaseOutsideGivesUpThenLeave)
{
    LoggingCtrl* ctrl = dlg.AddCtrl(&log, "b", CRect(10, 10, 50, 50));
    // The press at 20,20 is inside the control at 10..50, which makes it both the capture and the
    // focus layer.
    dlg.Post(WM_LBUTTONDOWN, MK_LBUTTON, 20, 20);
    PumpPending();
    EXPECT_EQ(dlg.GetCaptureLayer(), ctrl);
    EXPECT_EQ(dlg.GetFocusLayer(), ctrl);
    dlg.Post(WM_MOUSEMOVE, MK_LBUTTON, 120, 90);  // the captured control follows
    dlg.Post(WM_LBUTTONUP, 0, 120, 90);
    PumpPending();
    // Logged points are control-relative: 20,20 minus the origin 10,10 gives 10,10, and 120,90
    // gives 110,80. Releasing outside the bounds adds a leave after the up.
    EXPECT_EQ(log, (Log{"b:down@10,10", "b:move@110,80", "b:up@110,80", "b:leave"}));
    EXPECT_EQ(dlg.GetCaptureLayer(), nullptr);

    // Released inside: no leave.
    log.clear();
    dlg.Post(WM_LBUTTONDOWN, MK_LBUTTON, 20, 20);
    // 21,21 is still inside the control, so the up at 11,11 is followed by no leave.
    dlg.Post(WM_LBUTTONUP, 0, 21, 21);
    PumpPending();
    EXPECT_EQ(log, (Log{"b:down@10,10", "b:up@11,11"}));
}

TEST_F(SkinDialogTest, FarMoveOnlyTellsTheCaptureToLeave)
{
    LoggingCtrl* ctrl = dlg.AddCtrl(&log, "b", CRect(10, 10, 50, 50));
    // Capture is set directly, without a press.
    dlg.SetCaptureLayer(ctrl);
    // x 20000 is far outside the control and the 200-wide dialog; the capture layer gets only a
    // leave, no move.
    dlg.Post(WM_MOUSEMOVE, 0, 20000, 10);
    PumpPending();
    EXPECT_EQ(log, (Log{"b:leave"}));
}

TEST_F(SkinDialogTest, EnterIsSwallowedAndKeysReachTheFocusLayer)
{
    LoggingCtrl* ctrl = dlg.AddCtrl(&log, "k", CRect(10, 10, 50, 50));
    dlg.SetFocusLayer(ctrl);
    // Enter is checked both through PreTranslateMessage, which reports it handled, and as a posted
    // message, after which the dialog must still be visible and the focus layer must have logged
    // nothing.
    MSG enter{dlg.GetSafeHwnd(), WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    EXPECT_TRUE(dlg.PreTranslateMessage(&enter));
    dlg.Post(WM_KEYDOWN, VK_RETURN, 0, 0);
    PumpPending();
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_TRUE(log.empty());

    // SendMessage dispatches at once, so the log can be read without pumping; 'A' is logged as its
    // code 65.
    dlg.SendMessage(WM_KEYDOWN, 'A', 1);
    EXPECT_EQ(log, (Log{"k:key65"}));
}

TEST_F(SkinDialogTest, BlockedInputSwallowsTheMouseButNotKeys)
{
    LoggingCtrl* ctrl = dlg.AddCtrl(&log, "b", CRect(10, 10, 50, 50));
    dlg.SetFocusLayer(ctrl);
    // While input is blocked, PreTranslateMessage swallows mouse presses and wheel messages;
    // posted presses reach neither the control nor the drag logic, yet keys still reach the focus
    // layer ('B' is 66).
    dlg.SetInputBlocked(TRUE);
    MSG press{dlg.GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20), 0, {0, 0}};
    EXPECT_TRUE(dlg.PreTranslateMessage(&press));
    MSG wheel{dlg.GetSafeHwnd(), WM_MOUSEWHEEL, 0, 0, 0, {0, 0}};
    EXPECT_TRUE(dlg.PreTranslateMessage(&wheel));
    dlg.Post(WM_LBUTTONDOWN, MK_LBUTTON, 20, 20);
    dlg.Post(WM_LBUTTONUP, 0, 20, 20);
    PumpPending();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(dlg.dragRequests.empty());
    dlg.SendMessage(WM_KEYDOWN, 'B', 1);
    EXPECT_EQ(log, (Log{"b:key66"}));
}

TEST_F(SkinDialogTest, DeactivationHidesAnAutoHidePopupAndDropsTracking)
{
    LoggingCtrl* ctrl = dlg.AddCtrl(&log, "f", CRect(10, 10, 50, 50));
    dlg.SetFocusLayer(ctrl);
    dlg.SetCaptureLayer(ctrl);
    ctrl->SetHovered(TRUE);
    dlg.SetAutoHide(TRUE);
    // With auto-hide on, one deactivation hides the dialog and clears focus, capture and hover.
    dlg.SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_FALSE(dlg.IsWindowVisible());
    EXPECT_EQ(dlg.GetFocusLayer(), nullptr);
    EXPECT_EQ(dlg.GetCaptureLayer(), nullptr);
    EXPECT_FALSE(ctrl->IsHovered());
    // Hiding the active window deactivates it once more, which clears the hover again.
    ASSERT_GE(log.size(), 3u);
    // Only the first three entries are compared; the ASSERT keeps that slice inside the log.
    EXPECT_EQ(Log(log.begin(), log.begin() + 3), (Log{"f:leave", "f:killfocus-none", "f:leave"}));
}

TEST_F(SkinDialogTest, DeletedLayersLeaveNoFocusCaptureOrHover)
{
    LoggingCtrl* ctrl = dlg.AddCtrl(&log, "x", CRect(10, 10, 50, 50));
    // The move at 20,20 makes the control the hovered layer, so deletion has hover, focus and
    // capture to clear.
    dlg.Post(WM_MOUSEMOVE, 0, 20, 20);
    PumpPending();
    dlg.SetFocusLayer(ctrl);
    dlg.SetCaptureLayer(ctrl);
    ASSERT_EQ(dlg.GetHoveredLayer(), ctrl);
    // Removing then deleting the layer must clear every reference the dialog keeps to it.
    dlg.RemoveChild(ctrl);
    delete ctrl;
    EXPECT_EQ(dlg.GetHoveredLayer(), nullptr);
    EXPECT_EQ(dlg.GetFocusLayer(), nullptr);
    EXPECT_EQ(dlg.GetCaptureLayer(), nullptr);
}

TEST_F(SkinDialogTest, FocusChangeTellsTheOldLayer)
{
    LoggingCtrl* a = dlg.AddCtrl(&log, "a", CRect(10, 10, 50, 50));
    LoggingCtrl* b = dlg.AddCtrl(&log, "b", CRect(60, 10, 90, 50));
    // Setting the same focus layer twice logs nothing; only the switch to b tells a. b's own
    // KillFocus then empties the focus and is logged with the -none suffix.
    dlg.SetFocusLayer(a);
    dlg.SetFocusLayer(a);
    dlg.SetFocusLayer(b);
    EXPECT_EQ(log, (Log{"a:killfocus"}));
    b->KillFocus();
    a->KillFocus();  // not the focus layer: changes nothing
    EXPECT_EQ(dlg.GetFocusLayer(), nullptr);
    EXPECT_EQ(log, (Log{"a:killfocus", "b:killfocus-none"}));
}

TEST_F(SkinDialogTest, DestroyReleasesHandlerLayersAndTooltip)
{
    // releases counts how often the handler is released; the dialog receives the raw pointer.
    int releases = 0;
    auto* handler = new FakeHandler(&releases);
    dlg.AttachHandler(handler);
    dlg.AddCtrl(&log, "a", CRect(10, 10, 50, 50));
    // The tooltip handle is taken before destruction so its window can be checked after the
    // tooltip object is gone.
    HWND tip = dlg.GetToolTip()->GetSafeHwnd();
    ASSERT_TRUE(::IsWindow(tip));
    EXPECT_EQ(dlg.GetTypeName(), L"Dialog");
    // One DestroyWindow must release the handler once, drop all child layers and destroy the
    // tooltip window.
    dlg.DestroyWindow();
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(dlg.GetHandler(), nullptr);
    EXPECT_EQ(dlg.GetLayerPart()->GetChildCount(), 0);
    EXPECT_EQ(dlg.GetToolTip(), nullptr);
    EXPECT_FALSE(::IsWindow(tip));
}

TEST_F(SkinDialogTest, RepaintsWipeFromTheBackgroundAndShowControls)
{
    LoggingCtrl* ctrl = dlg.AddCtrl(&log, "a", CRect(10, 10, 50, 50));
    // After invalidation the pixel inside the control reads red, while a point outside it keeps
    // the background value.
    ctrl->Invalidate(FALSE);
    EXPECT_EQ(dlg.Pixel(20, 20), kRed);
    EXPECT_EQ(dlg.Pixel(100, 100), 0xFF808080u);
    ctrl->SetVisible(FALSE, TRUE);  // the area is wiped back to the background
    EXPECT_EQ(dlg.Pixel(20, 20), 0xFF808080u);

    // Transparency 50 presents alpha 127: 255 * (100 - 50) / 100 = 127.5, truncated.
    dlg.SetTransparency(50, TRUE);
    EXPECT_EQ(dlg.GetTransparency(), 50);
    EXPECT_EQ(dlg.GetLastPresentedAlpha(), 127);
}

// One call recorded by RecordLayout: the layout handle and flags it was asked to activate.
struct LayoutRequest {
    HKL layout;
    UINT flags;
};
std::vector<LayoutRequest> g_layoutRequests;

// Installed through SetKeyboardLayoutActivator so each activation request is recorded without
// changing the layout; it returns the requested layout.
HKL WINAPI RecordLayout(HKL layout, UINT flags)
{
    g_layoutRequests.push_back({layout, flags});
    return layout;
}

TEST_F(SkinDialogTest, KeyboardLayoutRequestIsActivatedAndSwallowed)
{
    g_layoutRequests.clear();
    SetKeyboardLayoutActivator(RecordLayout);
    const auto german = reinterpret_cast<HKL>(0x04070407);
    MSG request{dlg.GetSafeHwnd(),
                WM_INPUTLANGCHANGEREQUEST,
                INPUTLANGCHANGE_FORWARD,
                reinterpret_cast<LPARAM>(german),
                0,
                {0, 0}};
    // The request is swallowed and handed to the activator with lParam as the layout and wParam as
    // the flags.
    EXPECT_TRUE(dlg.PreTranslateMessage(&request));
    // Also while an animation blocks the input: only mouse messages are swallowed then.
    dlg.SetInputBlocked(TRUE);
    EXPECT_TRUE(dlg.PreTranslateMessage(&request));
    // The activator is reset before the ASSERT, so an early return cannot leave the recorder
    // installed for later tests.
    SetKeyboardLayoutActivator(nullptr);
    // Two calls: one with input unblocked, one blocked.
    ASSERT_EQ(g_layoutRequests.size(), 2u);
    for (const LayoutRequest& r : g_layoutRequests) {
        EXPECT_EQ(r.layout, german);
        EXPECT_EQ(r.flags, static_cast<UINT>(INPUTLANGCHANGE_FORWARD));
    }
}

TEST_F(SkinDialogTest, ShowingTakesTheForegroundAndTheKeyboardFocus)
{
    TestDialog other;
    ASSERT_TRUE(other.Open(60, 60));
    // The dialog is hidden and the other window made foreground and focused, the state that
    // showing must change.
    dlg.ShowWindow(SW_HIDE);
    ::SetForegroundWindow(other.GetSafeHwnd());
    ::SetFocus(other.GetSafeHwnd());
    PumpPending();
    ASSERT_EQ(::GetForegroundWindow(), other.GetSafeHwnd());
    // Shown without activation: the dialog itself asks for the foreground and the focus.
    dlg.ShowWindow(SW_SHOWNA);
    PumpPending();
    EXPECT_EQ(::GetForegroundWindow(), dlg.GetSafeHwnd());
    EXPECT_EQ(::GetFocus(), dlg.GetSafeHwnd());
    other.DestroyWindow();
}

TEST_F(SkinDialogTest, RightReleaseDropsTheCaptureOnlyWhileTheLeftButtonIsUp)
{
    LoggingCtrl* ctrl = dlg.AddCtrl(&log, "r", CRect(10, 10, 50, 50));
    // Sent messages are handled synchronously, so capture can be checked right after each call.
    dlg.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    ASSERT_EQ(dlg.GetCaptureLayer(), ctrl);
    // MK_LBUTTON in wParam says the left button is still down, so the right release keeps the
    // capture.
    dlg.SendMessage(WM_RBUTTONUP, MK_LBUTTON, MAKELPARAM(20, 20));
    EXPECT_EQ(dlg.GetCaptureLayer(), ctrl);  // the left press still holds it
    dlg.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
    // After the left release the capture is set again by hand, so that the right release with
    // wParam 0 is what clears it.
    dlg.SetCaptureLayer(ctrl);
    dlg.SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(20, 20));
    EXPECT_EQ(dlg.GetCaptureLayer(), nullptr);
}

TEST_F(SkinDialogTest, MouseLeaveClearsTheWindowsHoverAndADoubleClickReachesTheControl)
{
    dlg.GetLayerPart()->SetHovered(TRUE);
    // WM_MOUSELEAVE returns 1 here and clears the hover flag of the dialog's layer part.
    EXPECT_EQ(dlg.SendMessage(WM_MOUSELEAVE, 0, 0), 1);
    EXPECT_FALSE(dlg.GetLayerPart()->IsHovered());

    auto* events = new EventLog;
    dlg.AttachHandler(events);
    auto* button = new CxSkinButton;
    button->SetName(L"Twice");
    uitest::Place(button, &dlg, 10, 10, 40, 30);
    ASSERT_TRUE(static_cast<IxSkinObject*>(button)->Create());
    // The double click at 20,20 falls on the placed button, and the attached EventLog must record
    // exactly one dblclick entry with its name.
    dlg.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 20));
    EXPECT_EQ(events->events, (std::vector<std::wstring>{L"dblclick:Twice"}));
}

TEST_F(SkinDialogTest, DisablingTheTooltipHidesItAndStopsTheRelay)
{
    LoggingCtrl* ctrl = dlg.AddCtrl(&log, "tipped", CRect(20, 20, 100, 60));
    ctrl->SetToolTipText(L"Volume");
    ctrl->UpdateToolTip();
    const HWND tip = dlg.GetToolTip()->GetSafeHwnd();
    // Moves the real cursor to the matching screen point as well as posting the move, then steps
    // the fake clock 500 so a pending tooltip timer can fire.
    const auto hover = [&](int x, int y) {
        POINT screen{x, y};
        ::ClientToScreen(dlg.GetSafeHwnd(), &screen);
        ::SetCursorPos(screen.x, screen.y);
        dlg.Post(WM_MOUSEMOVE, 0, x, y);
        PumpPending();
        clock.Advance(500);
    };
    // 40,30 lies inside the control at 20..100 x 20..60, so the tip shows.
    hover(40, 30);
    ASSERT_TRUE(::IsWindowVisible(tip));
    dlg.EnableToolTip(FALSE);
    EXPECT_FALSE(::IsWindowVisible(tip));
    // Leaving to 120,80 and returning to 50,40 would show the tip again if the relay still ran.
    hover(120, 80);
    hover(50, 40);
    EXPECT_FALSE(::IsWindowVisible(tip));
    ::SetCursorPos(0, 0);
}

// Not a fixture test: the dialog opens with corner radius 8 over a saved all-blue skin image.
TEST(SkinDialogShape, CornerRadiusRoundsTheWindow)
{
    const std::wstring path = FixtureFolder() + L"skin.png";
    auto image = MakeBitmap(120, 80, [](int, int) { return kBlue; });
    ASSERT_TRUE(SavePng(image.get(), path));
    TestDialog dlg;
    ASSERT_TRUE(dlg.Open(120, 80, 8, path));
    // Points this close to the corners fall outside the rounding and read back as fully zero.
    EXPECT_EQ(dlg.Pixel(1, 1), 0u);  // outside the rounded corner
    EXPECT_EQ(dlg.Pixel(118, 78), 0u);
    EXPECT_EQ(dlg.Pixel(60, 40), kBlue);
    EXPECT_TRUE(ArgbNear(dlg.Pixel(60, 0), 0xE0DDDDDD, 90));  // the border along the top edge
    dlg.DestroyWindow();
    DeleteFileW(path.c_str());
}

}  // namespace
