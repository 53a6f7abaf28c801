#pragma once
// Per-thread map from handles to the objects that wrap them. Permanent entries belong to their
// objects; temporary objects are made on demand for unknown handles and deleted when the
// thread's message loop is idle (they never own their handle).
#include <memory>
#include <unordered_map>
#include <utility>

// What every wrapper's Attach does first: takes the handle into an empty slot. FALSE, with
// nothing taken, for no handle or a wrapper that already holds one.
template <class H>
bool TakeHandle(H& slot, H h)
{
    if (h == nullptr || slot != nullptr) {
        return false;
    }
    slot = h;
    return true;
}

// What every wrapper's Detach does: empties the slot and hands back what it held.
template <class H>
H ReleaseHandle(H& slot)
{
    return std::exchange(slot, nullptr);
}

template <class T, class H, auto Handle>
class CHandleMap {
public:
    ~CHandleMap() { DeleteTemp(); }

    T* LookupPermanent(H h) const
    {
        auto it = m_permanent.find(h);
        return it != m_permanent.end() ? it->second : nullptr;
    }
    void SetPermanent(H h, T* p) { m_permanent[h] = p; }
    void RemovePermanent(H h, const T* p)
    {
        auto it = m_permanent.find(h);
        if (it != m_permanent.end() && it->second == p) {
            m_permanent.erase(it);
        }
    }
    T* FromHandle(H h)
    {
        if (h == nullptr) {
            return nullptr;
        }
        if (T* p = LookupPermanent(h)) {
            return p;
        }
        auto& slot = m_temporary[h];
        if (!slot) {
            slot = std::make_unique<T>();
            (*slot).*Handle = h;
        }
        return slot.get();
    }
    void DeleteTemp()
    {
        for (auto& entry : m_temporary) {
            (*entry.second).*Handle = nullptr;  // the handle belongs to someone else
        }
        m_temporary.clear();
    }

private:
    std::unordered_map<H, T*> m_permanent;
    std::unordered_map<H, std::unique_ptr<T>> m_temporary;
};
