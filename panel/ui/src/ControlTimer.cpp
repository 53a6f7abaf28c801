#include "ui/ControlTimer.h"

#include <mmsystem.h>

#include <atomic>
#include <map>
#include <mutex>

#include "ui/LayerWnd.h"

namespace {

// What one running timer posts; owned by the source until the timer is stopped.
struct TickTarget {
    HWND host;
    const CLayerWnd* layer;
    UINT message;
    std::atomic<UINT> id{0};
};

class CMultimediaTimers : public IControlTimerSource {
public:
    UINT StartTimer(UINT nPeriodMs, HWND hHost, const CLayerWnd* pLayer, UINT message) override
    {
        if (hHost == nullptr || pLayer == nullptr || nPeriodMs == 0) return 0;
        auto* target = new TickTarget{hHost, pLayer, message};
        const UINT id = ::timeSetEvent(nPeriodMs, 0, &CMultimediaTimers::Tick, reinterpret_cast<DWORD_PTR>(target),
                                       TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS);
        if (id == 0) {
            delete target;
            return 0;
        }
        target->id = id;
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
        // Synchronous kill: a callback in progress finishes before the target is freed.
        ::timeKillEvent(nTimerId);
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
    static void CALLBACK Tick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
    {
        const auto* target = reinterpret_cast<const TickTarget*>(user);
        const UINT id = target->id;
        // The very first tick may come before the id is known; the next one carries it.
        if (id != 0) CLayerWnd::PostLayerMessage(target->host, target->layer, target->message, static_cast<LPARAM>(id));
    }

    std::mutex m_lock;
    std::map<UINT, TickTarget*> m_targets;
};

IControlTimerSource* g_source = nullptr;

}  // namespace

IControlTimerSource& ControlTimers()
{
    // Never destroyed: timers stopped during static destruction still find it.
    static auto* system = new CMultimediaTimers;
    return g_source != nullptr ? *g_source : *system;
}

void SetControlTimers(IControlTimerSource* pSource) { g_source = pSource; }
