#pragma once
// The panel's one source of time: the tick count, the window timers (WM_TIMER) and the
// periodic callback timers the toolkit's controls tick on. The program uses the system's;
// a test installs a clock whose time moves only when the test moves it, so that no panel
// behaviour depends on how fast the machine runs the test.
#include <windows.h>

class IPanelClock {
public:
    // A periodic callback's function; the system's runs it on its timer thread.
    using PeriodicCallback = void (*)(UINT nTimerId, DWORD_PTR context);

    // Milliseconds since an arbitrary start, wrapping as GetTickCount does.
    virtual DWORD GetTickCount() = 0;
    // A window timer as SetTimer starts it: every nElapseMs a WM_TIMER with nIDEvent reaches
    // hWnd (or pfnTimer, when given) on the window's thread. Setting it again restarts it.
    virtual UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT nElapseMs, TIMERPROC pfnTimer = nullptr) = 0;
    virtual BOOL KillTimer(HWND hWnd, UINT_PTR nIDEvent) = 0;
    // A periodic timer that calls callback every nPeriodMs off the UI thread; the callback
    // must only post. 0 when no timer could be started.
    virtual UINT StartPeriodic(UINT nPeriodMs, PeriodicCallback callback, DWORD_PTR context) = 0;
    // No callback of the timer runs once this returns.
    virtual void StopPeriodic(UINT nTimerId) = 0;
    // Blocks the calling thread for the time (a settle pause before the next step).
    virtual void Sleep(DWORD ms) = 0;

protected:
    ~IPanelClock() = default;
};

// The clock the panel uses: the system's unless a test installed another.
IPanelClock& PanelClock();
// Installs a clock; nullptr restores the system's.
void SetPanelClock(IPanelClock* pClock);
