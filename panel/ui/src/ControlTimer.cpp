#include "ui/ControlTimer.h"

#include <memory>

#include "base/PanelClock.h"
#include "base/TimerTargets.h"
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
        auto target = std::make_unique<TickTarget>(TickTarget{hHost, pLayer, message, &PanelClock()});
        const UINT id = target->clock->StartPeriodic(nPeriodMs, &CClockControlTimers::Tick,
                                                     reinterpret_cast<DWORD_PTR>(target.get()));
        return m_targets.Adopt(id, std::move(target));
    }

    void StopTimer(UINT nTimerId) override
    {
        if (nTimerId == 0) return;
        const std::unique_ptr<TickTarget> target = m_targets.Release(nTimerId);
        if (target == nullptr) return;
        // No tick runs once the clock stopped the timer: the target can go.
        target->clock->StopPeriodic(nTimerId);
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

    CTimerTargets<TickTarget> m_targets;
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
