#include "ui/ControlTimer.h"

#include <map>
#include <mutex>

#include "base/PanelClock.h"
#include "ui/LayerWnd.h"

namespace {

// What one running timer posts; owned by the source until the timer is stopped.
struct TickTarget {
    HWND host;
    const CLayerWnd* layer;
    UINT message;
    IPanelClock* clock;  // the clock it runs on, which also stops it
};

// The controls' timers are the panel clock's periodic timers: the system's multimedia timers
// in the program, stepped by the test clock in tests.
class CClockControlTimers : public IControlTimerSource {
public:
    UINT StartTimer(UINT nPeriodMs, HWND hHost, const CLayerWnd* pLayer, UINT message) override
    {
        if (hHost == nullptr || pLayer == nullptr || nPeriodMs == 0) return 0;
        auto* target = new TickTarget{hHost, pLayer, message, &PanelClock()};
        const UINT id =
            target->clock->StartPeriodic(nPeriodMs, &CClockControlTimers::Tick, reinterpret_cast<DWORD_PTR>(target));
        if (id == 0) {
            delete target;
            return 0;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        m_targets[id] = target;
        return id;
    }

    void StopTimer(UINT nTimerId) override
    {
        if (nTimerId == 0) return;
        TickTarget* target = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto it = m_targets.find(nTimerId);
            if (it == m_targets.end()) return;
            target = it->second;
            m_targets.erase(it);
        }
        // No tick runs once the clock stopped the timer: the target can go.
        target->clock->StopPeriodic(nTimerId);
        delete target;
    }

    POINT GetCursorPos() override
    {
        POINT point{};
        ::GetCursorPos(&point);
        return point;
    }

    BOOL IsLeftButtonDown() override { return (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; }

private:
    static void Tick(UINT nTimerId, DWORD_PTR context)
    {
        const auto* target = reinterpret_cast<const TickTarget*>(context);
        CLayerWnd::PostLayerMessage(target->host, target->layer, target->message, static_cast<LPARAM>(nTimerId));
    }

    std::mutex m_lock;
    std::map<UINT, TickTarget*> m_targets;
};

IControlTimerSource* g_source = nullptr;

}  // namespace

IControlTimerSource& ControlTimers()
{
    // Never destroyed: timers stopped during static destruction still find it.
    static auto* system = new CClockControlTimers;
    return g_source != nullptr ? *g_source : *system;
}

void SetControlTimers(IControlTimerSource* pSource) { g_source = pSource; }
