/*
 * Puts the system's tick count, window timers, sleep and multimedia periodic timers behind
 * IPanelClock. A periodic timer gets a heap Target holding the callback and context; its address
 * travels as the timer's user data, Tick casts it back, and m_targets keeps it by id until
 * StopPeriodic takes it out and kills the timer. PanelClock hands out the installed clock when
 * there is one, otherwise a single CSystemClock.
 */
#include "base/PanelClock.h"

#include <mmsystem.h>

#include <memory>

#include "base/TimerTargets.h"

namespace {

class CSystemClock : public IPanelClock {
public:
    DWORD GetTickCount() override { return ::GetTickCount(); }

    UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT nElapseMs, TIMERPROC pfnTimer) override
    {
        return ::SetTimer(hWnd, nIDEvent, nElapseMs, pfnTimer);
    }

    BOOL KillTimer(HWND hWnd, UINT_PTR nIDEvent) override { return ::KillTimer(hWnd, nIDEvent); }

    UINT StartPeriodic(UINT nPeriodMs, PeriodicCallback callback, DWORD_PTR context) override
    {
        // Starts nothing and returns 0, the same value a failed timeSetEvent gives.
        if (callback == nullptr || nPeriodMs == 0) return 0;
        auto target = std::make_unique<Target>(Target{callback, context});
        const UINT id = ::timeSetEvent(nPeriodMs, 0, &CSystemClock::Tick, reinterpret_cast<DWORD_PTR>(target.get()),
                                       TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS);
        // When timeSetEvent returned 0, Adopt drops the target, freeing it here.
        return m_targets.Adopt(id, std::move(target));
    }

    void StopPeriodic(UINT nTimerId) override
    {
        // target lives to the end of the function, so it is freed only after timeKillEvent
        // returns; an unknown or already stopped id returns before killing anything.
        const std::unique_ptr<Target> target = m_targets.Release(nTimerId);
        if (target == nullptr) return;
        // Synchronous kill: a callback in progress finishes before the target is freed.
        ::timeKillEvent(nTimerId);
    }

    void Sleep(DWORD ms) override { ::Sleep(ms); }

private:
    // What one running periodic timer calls; owned here until the timer is stopped.
    struct Target {
        PeriodicCallback callback;
        DWORD_PTR context;
    };

    static void CALLBACK Tick(UINT nTimerId, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
    {
        const auto* target = reinterpret_cast<const Target*>(user);
        target->callback(nTimerId, target->context);
    }

    CTimerTargets<Target> m_targets;
};

IPanelClock* g_clock = nullptr;

}  // namespace

IPanelClock& PanelClock()
{
    // Never destroyed: timers stopped during static destruction still find it.
    static auto* system = new CSystemClock;
    return g_clock != nullptr ? *g_clock : *system;
}

void SetPanelClock(IPanelClock* pClock) { g_clock = pClock; }
