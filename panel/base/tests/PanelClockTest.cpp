// The test clock every panel window test steps: timers fire only when the test moves the time,
// in the order they fall due, each at its due time, through the window procedure.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basetest/FakeClock.h"

namespace {

// What reached the window or the callback: "<name>@<tick>".
std::vector<std::string> g_log;
// Lets the free window procedure stamp entries with the fake time; SetUp sets it and TearDown
// clears it.
FakeClock* g_clock = nullptr;

// Produces entries such as "timer2@<tick>" from the fake clock's current tick.
void Note(const std::string& what) { g_log.push_back(what + "@" + std::to_string(g_clock->GetTickCount())); }

// Logs WM_TIMER with the timer id from wParam and WM_APP with the posted id. Everything else goes
// to DefWindowProcW so the window can be created and destroyed normally.
LRESULT CALLBACK RecordingProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER) {
        Note("timer" + std::to_string(wParam));
        return 0;
    }
    if (message == WM_APP) {
        Note("posted" + std::to_string(wParam));
        return 0;
    }
    return ::DefWindowProcW(hWnd, message, wParam, lParam);
}

struct ClockTest : ::testing::Test {
    FakeClock clock;
    HWND window = nullptr;
    DWORD start = 0;

    void SetUp() override
    {
        // This must be set before anything can fire, because Note reads the clock through it.
        g_clock = &clock;
        g_log.clear();
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"QyxClockTest";
        ::RegisterClassW(&windowClass);
        // A message-only window receives timers and posted messages without being shown.
        window = ::CreateWindowW(L"QyxClockTest", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        // The tests measure expected ticks from this start, so they do not depend on the fake
        // clock's initial value.
        start = clock.GetTickCount();
    }
    void TearDown() override
    {
        if (window != nullptr) ::DestroyWindow(window);
        g_clock = nullptr;
    }
    std::string At(const char* what, DWORD after) const
    {
        // At("timer2", 200) gives "timer2@" followed by start + 200.
        return what + std::string("@") + std::to_string(start + after);
    }
};

TEST_F(ClockTest, TimersFireOnlyWhenStepped_InDueOrder_AtTheirDueTimes)
{
    // Constructing the fixture's FakeClock makes it the clock PanelClock returns.
    ASSERT_EQ(&PanelClock(), &clock);
    // SetTimer returns the id it was given.
    ASSERT_EQ(PanelClock().SetTimer(window, 1, 300), 1u);
    ASSERT_EQ(PanelClock().SetTimer(window, 2, 200), 2u);
    EXPECT_TRUE(g_log.empty());
    // 199 is one tick short of timer 2's 200-tick period, so nothing fires yet.
    clock.Advance(199);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(clock.GetTickCount(), start + 199);
    // Advancing to 700 gives timer 2 at 200, 400 and 600 and timer 1 at 300 and 600. At 600 both
    // fall due and timer 1 comes first. Timer 2's next turn at 800 lies beyond the step.
    clock.Advance(501);
    EXPECT_EQ(g_log, (std::vector<std::string>{At("timer2", 200), At("timer1", 300), At("timer2", 400),
                                               At("timer1", 600), At("timer2", 600)}));
    EXPECT_EQ(clock.GetTickCount(), start + 700);

    // Killed, it fires no more; set again, it starts over from now.
    g_log.clear();
    // The second kill finds no timer and reports false.
    EXPECT_TRUE(PanelClock().KillTimer(window, 2));
    EXPECT_FALSE(PanelClock().KillTimer(window, 2));
    // Setting timer 1 again at 700 with period 50 restarts it from now, so it fires at 750 and
    // 800.
    PanelClock().SetTimer(window, 1, 50);
    EXPECT_EQ(clock.TimerPeriod(window, 1), 50u);
    clock.Advance(100);
    EXPECT_EQ(g_log, (std::vector<std::string>{At("timer1", 750), At("timer1", 800)}));
}

TEST_F(ClockTest, PeriodicCallbacksTakeTheirTurnAndWhatTheyPostIsDeliveredBeforeTheNextTimer)
{
    struct Context {
        HWND window;
    } context{window};
    // The lambda captures nothing, so it converts to the callback type; user carries the Context
    // address.
    const auto post = [](UINT id, DWORD_PTR user) {
        Note("tick" + std::to_string(id));
        ::PostMessageW(reinterpret_cast<Context*>(user)->window, WM_APP, id, 0);
    };
    PanelClock().SetTimer(window, 7, 150);
    // The periodic id is known only at run time, which is why the expected names are built from
    // it.
    const UINT id = PanelClock().StartPeriodic(100, post, reinterpret_cast<DWORD_PTR>(&context));
    ASSERT_NE(id, 0u);
    const std::string tick = "tick" + std::to_string(id), posted = "posted" + std::to_string(id);
    // At 100 the callback runs and the WM_APP it posted reaches the window before timer 7 at 150.
    // Timer 7's next turn at 300 lies beyond this step.
    clock.Advance(200);
    EXPECT_EQ(g_log, (std::vector<std::string>{At(tick.c_str(), 100), At(posted.c_str(), 100), At("timer7", 150),
                                               At(tick.c_str(), 200), At(posted.c_str(), 200)}));
    g_log.clear();
    // Once stopped, the periodic leaves only timer 7 at 300 in the next hundred ticks.
    PanelClock().StopPeriodic(id);
    EXPECT_EQ(clock.RunningPeriodicCount(), 0u);
    clock.Advance(100);
    EXPECT_EQ(g_log, (std::vector<std::string>{At("timer7", 300)}));
}

TEST_F(ClockTest, SleepMovesTheTimeAndTheNextStepFiresWhatFellDue)
{
    PanelClock().SetTimer(window, 3, 100);
    // Sleep moves the time by 250 without running anything. Advance(0) then delivers timer 3 just
    // once, stamped 250, though 100 and 200 also passed.
    PanelClock().Sleep(250);
    EXPECT_EQ(clock.Slept(), 250u);
    EXPECT_EQ(clock.GetTickCount(), start + 250);
    EXPECT_TRUE(g_log.empty());  // nothing runs inside a sleep
    clock.Advance(0);
    EXPECT_EQ(g_log, (std::vector<std::string>{At("timer3", 250)}));
}

TEST_F(ClockTest, ADestroyedWindowsTimersGoWithIt)
{
    PanelClock().SetTimer(window, 4, 10);
    ::DestroyWindow(window);
    // Cleared so TearDown does not destroy the window a second time.
    window = nullptr;
    clock.Advance(100);
    EXPECT_TRUE(g_log.empty());
}

TEST(SystemClock, IsThePanelsClockUnlessATestInstalledOne)
{
    // While the inner FakeClock lives it is PanelClock; once it is destroyed the same system
    // object comes back.
    IPanelClock& system = PanelClock();
    {
        FakeClock fake;
        EXPECT_EQ(&PanelClock(), &fake);
    }
    EXPECT_EQ(&PanelClock(), &system);
}

}  // namespace
