#include "base/PanelClock.h"

#include <mmsystem.h>

#include <map>
#include <mutex>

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
        if (callback == nullptr || nPeriodMs == 0) return 0;
        auto* target = new Target{callback, context};
        const UINT id = ::timeSetEvent(nPeriodMs, 0, &CSystemClock::Tick, reinterpret_cast<DWORD_PTR>(target),
                                       TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS);
        if (id == 0) {
            delete target;
            return 0;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        m_targets[id] = target;
        return id;
    }

    void StopPeriodic(UINT nTimerId) override
    {
        Target* target = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto it = m_targets.find(nTimerId);
            if (it == m_targets.end()) return;
            target = it->second;
            m_targets.erase(it);
        }
        // Synchronous kill: a callback in progress finishes before the target is freed.
        ::timeKillEvent(nTimerId);
        delete target;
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

    std::mutex m_lock;
    std::map<UINT, Target*> m_targets;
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
