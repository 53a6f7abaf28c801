#pragma once
// What running periodic timers call, kept by timer id for the source that started them: a
// target is adopted when its timer starts and handed back, once, when the timer is stopped.
// The registry never runs a timer itself; the source stops the timer before it lets the
// target go, so that no tick finds it freed.
#include <windows.h>

#include <map>
#include <memory>
#include <mutex>

template <typename Target>
class CTimerTargets {
public:
    // Adopts the target of a timer that started with id; a timer that did not start (id 0)
    // frees it. Returns id.
    UINT Adopt(UINT id, std::unique_ptr<Target> target)
    {
        if (id == 0) return 0;
        std::lock_guard<std::mutex> guard(m_lock);
        m_targets[id] = std::move(target);
        return id;
    }

    // The target of a running timer, no longer kept here; nullptr for an id it does not keep
    // (never started, or stopped before).
    std::unique_ptr<Target> Release(UINT id)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_targets.find(id);
        if (it == m_targets.end()) return nullptr;
        std::unique_ptr<Target> target = std::move(it->second);
        m_targets.erase(it);
        return target;
    }

private:
    std::mutex m_lock;
    std::map<UINT, std::unique_ptr<Target>> m_targets;
};
