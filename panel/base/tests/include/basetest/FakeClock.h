#pragma once
// A panel clock for tests: its time moves only when the test calls Advance (or the code under
// test calls Sleep). Advance fires the timers that fall due on the way, one at a time in the
// order they fall due, each at its due time, on the calling (UI) thread: a window timer as the
// message loop delivers WM_TIMER (through the class library's message filter), a periodic
// timer by calling its callback, which posts as it would from the timer thread. After each
// timer the thread's queued messages are delivered, as the message loop would before the next
// one came. Installed for its lifetime.
#include <windows.h>

#include <afxwin.h>

#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "base/PanelClock.h"

class FakeClock : public IPanelClock {
public:
    FakeClock() { SetPanelClock(this); }
    ~FakeClock() { SetPanelClock(nullptr); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    DWORD GetTickCount() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return static_cast<DWORD>(m_now);
    }

    UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT nElapseMs, TIMERPROC pfnTimer) override
    {
        if (hWnd != nullptr && !::IsWindow(hWnd)) return 0;
        std::lock_guard<std::mutex> guard(m_lock);
        // A thread timer (no window) gets an id of its own, as SetTimer gives one.
        if (hWnd == nullptr) nIDEvent = ++m_lastThreadTimerId;
        const UINT period = nElapseMs < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : nElapseMs;
        m_windowTimers[{hWnd, nIDEvent}] = Timer{period, m_now + period, ++m_sequence, pfnTimer};
        return nIDEvent;
    }

    BOOL KillTimer(HWND hWnd, UINT_PTR nIDEvent) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_windowTimers.erase({hWnd, nIDEvent}) != 0;
    }

    UINT StartPeriodic(UINT nPeriodMs, PeriodicCallback callback, DWORD_PTR context) override
    {
        if (callback == nullptr || nPeriodMs == 0) return 0;
        std::lock_guard<std::mutex> guard(m_lock);
        const UINT id = ++m_lastPeriodicId;
        m_periodic[id] = Periodic{Timer{nPeriodMs, m_now + nPeriodMs, ++m_sequence, nullptr}, callback, context};
        return id;
    }

    void StopPeriodic(UINT nTimerId) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_periodic.erase(nTimerId);
    }

    // The time passes at once; timers that fell due meanwhile fire at the next Advance.
    void Sleep(DWORD ms) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_now += ms;
        m_slept += ms;
    }

    // Moves the time forward by ms, firing on the way every timer that falls due.
    void Advance(DWORD ms)
    {
        ULONGLONG end = 0;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            end = m_now + ms;
        }
        PumpMessages();
        while (FireNextDue(end)) {
            PumpMessages();
        }
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_now < end) m_now = end;
    }

    bool IsTimerRunning(HWND hWnd, UINT_PTR nIDEvent) const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_windowTimers.count({hWnd, nIDEvent}) != 0;
    }
    // The period of a running window timer; 0 when it does not run.
    UINT TimerPeriod(HWND hWnd, UINT_PTR nIDEvent) const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto it = m_windowTimers.find({hWnd, nIDEvent});
        return it != m_windowTimers.end() ? it->second.period : 0;
    }
    size_t RunningPeriodicCount() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_periodic.size();
    }
    // The time the code under test slept.
    DWORD Slept() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_slept;
    }

    // Delivers the messages already queued for this thread, as the class library's loops do.
    static void PumpMessages()
    {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (AfxPreTranslateMessage(&msg)) continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }

private:
    struct Timer {
        UINT period;
        ULONGLONG due;
        ULONGLONG sequence;  // ties fire in the order the timers were (re)started
        TIMERPROC proc;
    };
    struct Periodic {
        Timer timer;
        PeriodicCallback callback;
        DWORD_PTR context;
    };
    using WindowTimerKey = std::pair<HWND, UINT_PTR>;

    static bool Earlier(const Timer& a, const Timer& b)
    {
        return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
    }

    // Fires the first timer due by end, at its due time; false when none is.
    bool FireNextDue(ULONGLONG end)
    {
        std::optional<WindowTimerKey> window;
        std::optional<UINT> periodic;
        const Timer* first = nullptr;
        std::unique_lock<std::mutex> guard(m_lock);
        for (const auto& [key, timer] : m_windowTimers) {
            if (timer.due <= end && (first == nullptr || Earlier(timer, *first))) {
                first = &timer;
                window = key;
            }
        }
        for (const auto& [id, entry] : m_periodic) {
            if (entry.timer.due <= end && (first == nullptr || Earlier(entry.timer, *first))) {
                first = &entry.timer;
                window.reset();
                periodic = id;
            }
        }
        if (first == nullptr) return false;
        if (m_now < first->due) m_now = first->due;
        const DWORD now = static_cast<DWORD>(m_now);
        if (window) {
            Timer& timer = m_windowTimers.at(*window);
            timer.due = m_now + timer.period;
            timer.sequence = ++m_sequence;
            const TIMERPROC proc = timer.proc;
            const auto [hWnd, id] = *window;
            if (hWnd != nullptr && !::IsWindow(hWnd)) {
                // The system drops the timers of a destroyed window.
                m_windowTimers.erase(*window);
                return true;
            }
            guard.unlock();
            if (proc != nullptr) {
                proc(hWnd, WM_TIMER, id, now);
            } else if (hWnd != nullptr) {
                MSG msg{hWnd, WM_TIMER, id, 0, now, {0, 0}};
                if (!AfxPreTranslateMessage(&msg)) ::DispatchMessageW(&msg);
            }
            return true;
        }
        Periodic& entry = m_periodic.at(*periodic);
        entry.timer.due = m_now + entry.timer.period;
        entry.timer.sequence = ++m_sequence;
        const PeriodicCallback callback = entry.callback;
        const DWORD_PTR context = entry.context;
        guard.unlock();
        callback(*periodic, context);
        return true;
    }

    mutable std::mutex m_lock;
    // An arbitrary start away from 0, so that spans are never measured from a zero tick.
    ULONGLONG m_now = 0x10000;
    DWORD m_slept = 0;
    ULONGLONG m_sequence = 0;
    UINT_PTR m_lastThreadTimerId = 0x7000;
    UINT m_lastPeriodicId = 0x100;
    std::map<WindowTimerKey, Timer> m_windowTimers;
    std::map<UINT, Periodic> m_periodic;
};
