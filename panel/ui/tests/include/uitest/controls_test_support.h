#pragma once
// What the control tests share: a handler that logs every event it hears (with the thread
// it heard it on), control timers whose ticks the test fires itself, image fixtures, and a
// skinned dialog with that handler attached, on the test clock.
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "basetest/FakeClock.h"
#include "uitest/fake_handler.h"
#include "uitest/skin_window_support.h"
#include "ui/ControlTimer.h"

namespace uitest {

class EventLog : public FakeHandler {
public:
    int OnButtonClicked(const std::wstring& name) override { return Note(L"click:" + name); }
    int OnButtonRClicked(const std::wstring& name) override { return Note(L"rclick:" + name); }
    int OnButtonDblClicked(const std::wstring& name) override { return Note(L"dblclick:" + name); }
    int OnButtonHover(const std::wstring& name) override { return Note(L"hover:" + name); }
    int OnSliderChanged(const std::wstring& name, float position, int final) override
    {
        std::wostringstream text;
        text << L"slider:" << name << L"=" << position << L"/" << final;
        return Note(text.str());
    }
    int OnTextBoxCommit(const std::wstring& name, const std::wstring& text) override
    {
        Note(L"commit:" + name + L"=" + text);
        if (onCommit) onCommit(name, text);
        return 0;
    }
    void OnTextBoxContextMenu(const std::wstring& name) override { Note(L"menu:" + name); }
    int OnTextBoxCaretTimer(const std::wstring& name) override { return Note(L"caret:" + name); }
    BOOL ValidateText(const std::wstring& name, const std::wstring& text) override
    {
        Note(L"validate:" + name + L"=" + text);
        return TRUE;
    }
    void OnColorPicked(const std::wstring& name, COLORREF) override { Note(L"pick:" + name); }
    void OnColorPickEnd(const std::wstring& name, int value) override
    {
        Note(L"pickend:" + name + L"=" + std::to_wstring(value));
    }

    std::vector<std::wstring> events;
    std::vector<DWORD> threads;
    // What a page does on top with a committed text (such as writing the value back).
    std::function<void(const std::wstring&, const std::wstring&)> onCommit;

private:
    int Note(const std::wstring& event)
    {
        events.push_back(event);
        threads.push_back(::GetCurrentThreadId());
        return 0;
    }
};

// The controls' timers on the test clock, with the pointer the test places: a timer ticks when
// the test steps the clock past it, or at once through Fire, which also sends a tick that was
// queued before a stop. A tick posts its layer message as the program's timers do.
class FakeTimers : public IControlTimerSource {
public:
    struct Timer {
        UINT period;
        HWND host;
        const CLayerWnd* layer;
        UINT message;
        bool running;
    };

    explicit FakeTimers(FakeClock& clock) : m_clock(clock) { SetControlTimers(this); }
    ~FakeTimers()
    {
        for (auto& [id, timer] : timers)
            if (timer.running) m_clock.StopPeriodic(id);
        SetControlTimers(nullptr);
    }
    FakeTimers(const FakeTimers&) = delete;
    FakeTimers& operator=(const FakeTimers&) = delete;

    UINT StartTimer(UINT period, HWND host, const CLayerWnd* layer, UINT message) override
    {
        const UINT id = m_clock.StartPeriodic(period, &FakeTimers::Tick, reinterpret_cast<DWORD_PTR>(this));
        if (id != 0) timers[id] = Timer{period, host, layer, message, true};
        return id;
    }
    void StopTimer(UINT id) override
    {
        auto it = timers.find(id);
        if (it == timers.end() || !it->second.running) return;
        it->second.running = false;
        m_clock.StopPeriodic(id);
    }
    POINT GetCursorPos() override { return cursor; }
    BOOL IsLeftButtonDown() override { return leftButtonDown; }

    // Sends one tick of the timer now, whether or not it still runs.
    void Fire(UINT id)
    {
        Post(id);
        PumpPending();
    }
    bool IsRunning(UINT id) const { return id != 0 && timers.count(id) != 0 && timers.at(id).running; }
    UINT PeriodOf(UINT id) const { return timers.at(id).period; }
    int RunningCount() const
    {
        int count = 0;
        for (const auto& entry : timers)
            count += entry.second.running ? 1 : 0;
        return count;
    }

    std::map<UINT, Timer> timers;
    POINT cursor{-1000, -1000};
    BOOL leftButtonDown = FALSE;

private:
    static void Tick(UINT id, DWORD_PTR self) { reinterpret_cast<FakeTimers*>(self)->Post(id); }
    void Post(UINT id) const
    {
        const Timer& t = timers.at(id);
        CLayerWnd::PostLayerMessage(t.host, t.layer, t.message, static_cast<LPARAM>(id));
    }

    FakeClock& m_clock;
};

// A one-colour PNG in the fixture folder.
inline std::wstring SolidImage(const std::wstring& name, int width, int height, Gdiplus::ARGB color)
{
    const std::wstring path = FixtureFolder() + name;
    auto bitmap = MakeBitmap(width, height, [color](int, int) { return color; });
    SavePng(bitmap.get(), path);
    return path;
}

// A shown skinned dialog with an event-logging handler; controls are placed in it through Add.
class ControlsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dlg.Open(240, 160));
        handler = new EventLog;
        dlg.AttachHandler(handler);
    }
    void TearDown() override
    {
        if (dlg.GetSafeHwnd() != nullptr) dlg.DestroyWindow();
        PumpPending();
    }

    // Presets the control's geometry under parent (the dialog without one) and creates it.
    template <typename Control>
    Control* Add(Control* control, const RECT& rect, const std::wstring& name, IxSkinObject* parent = nullptr)
    {
        control->SetParent(parent != nullptr ? parent : static_cast<IxSkinObject*>(&dlg));
        control->SetName(name);
        control->SetLeft(rect.left);
        control->SetTop(rect.top);
        control->SetWidth(rect.right - rect.left);
        control->SetHeight(rect.bottom - rect.top);
        static_cast<IxSkinObject*>(control)->Create();
        return control;
    }
    // Creates the control at (x, y) without a size, so that it sizes itself; the rectangle it took.
    template <typename Control>
    CRect AddUnsized(Control* control, int x, int y, const std::wstring& name)
    {
        Add(control, CRect(x, y, x, y), name);
        CRect rect;
        control->GetWindowRect(&rect);
        return rect;
    }

    // Sent, not posted: input the real pointer causes meanwhile cannot come between the
    // test's message and what it checks next.
    void Mouse(UINT message, int x, int y, WPARAM flags = 0)
    {
        PumpPending();
        dlg.SendMessage(message, flags, MAKELPARAM(x, y));
    }
    void Click(int x, int y)
    {
        Mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, x, y);
    }
    // Screen coordinates of a point of the dialog's client area.
    POINT Screen(int x, int y)
    {
        POINT p{x, y};
        ::ClientToScreen(dlg.GetSafeHwnd(), &p);
        return p;
    }

    FakeClock clock;  // every timer (controls, tooltips, menus) fires only when a test steps it
    TestDialog dlg;
    EventLog* handler = nullptr;
    FakeTimers timers{clock};
};

}  // namespace uitest
