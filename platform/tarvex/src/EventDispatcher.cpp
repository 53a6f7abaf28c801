/*
 * Runs one worker thread that takes events from a queue ordered by due time and hands each to the
 * registered callback with the lock released. Post inserts an event under the lock and wakes the
 * thread, and Cancel removes events by tag. Stop sets the stop flag, empties the queue, wakes the
 * thread and joins it. WaitIdle waits on a second condition, which the worker, Cancel and Stop
 * signal. Post drops events until Start has created the thread, and again once a stop is pending.
 */
#include "EventDispatcher.h"

#include <algorithm>

namespace tarvex {

CEventDispatcher::~CEventDispatcher()
{
    // The thread keeps the module loaded while it runs, so reaching here with it running
    // means process exit, where it is already gone.
    if (m_thread) CloseHandle(m_thread);
}

bool CEventDispatcher::Start()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_thread) return true;
    // The thread holds its own reference on this module and drops it as its last act, so an
    // unload without QuorlinUnInit cannot pull the code from under it.
    HMODULE self = nullptr;
    // Takes an extra reference on the module that holds ThreadProc. ThreadProc releases it through
    // FreeLibraryAndExitThread, and the FreeLibrary below releases it when no thread could be
    // created.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&CEventDispatcher::ThreadProc), &self))
        return false;
    // Clears the flag a previous Stop left set; otherwise the new thread's loop would exit at
    // once.
    m_stop = false;
    m_thread = CreateThread(nullptr, 0, &CEventDispatcher::ThreadProc, this, 0, &m_threadId);
    if (!m_thread) {
        FreeLibrary(self);
        return false;
    }
    return true;
}

bool CEventDispatcher::Stop()
{
    HANDLE thread;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_thread) return true;
        // Joining from the event thread would wait forever on itself.
        if (GetCurrentThreadId() == m_threadId) return false;
        m_stop = true;
        m_queue.clear();
        thread = m_thread;
    }
    m_wake.notify_all();
    WaitForSingleObject(thread, INFINITE);
    std::lock_guard<std::mutex> guard(m_lock);
    CloseHandle(m_thread);
    m_thread = nullptr;
    m_threadId = 0;
    m_idle.notify_all();
    return true;
}

bool CEventDispatcher::IsRunning() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_thread != nullptr;
}

bool CEventDispatcher::IsEventThread() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_thread && GetCurrentThreadId() == m_threadId;
}

void CEventDispatcher::SetCallback(TvxEventCallback callback, void* context)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_callback = callback;
    m_context = context;
}

void CEventDispatcher::Post(const DeviceKey& key, int type, unsigned int kind, DWORD delayMs, int tag)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_thread || m_stop) return;  // nobody to deliver to before QuorlinInit or after QuorlinUnInit
        Pending event{Clock::now() + std::chrono::milliseconds(delayMs), key, type, kind, tag};
        // upper_bound places the new event after every event with the same due time. With dues 10,
        // 20, 20, 30, a new 20 lands before the 30, which keeps FIFO order among equals.
        auto at = std::upper_bound(m_queue.begin(), m_queue.end(), event.due,
                                   [](Clock::time_point due, const Pending& p) { return due < p.due; });
        m_queue.insert(at, event);
    }
    m_wake.notify_all();
}

void CEventDispatcher::Cancel(int tag)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), [tag](const Pending& p) { return p.tag == tag; }),
                  m_queue.end());
    if (m_queue.empty() && !m_delivering) m_idle.notify_all();
}

bool CEventDispatcher::WaitIdle(DWORD timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The event-thread test is done inline because IsEventThread would lock the non-recursive
    // m_lock a second time.
    if (m_thread && GetCurrentThreadId() == m_threadId) return false;
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return !m_thread || (m_queue.empty() && !m_delivering); });
}

DWORD WINAPI CEventDispatcher::ThreadProc(void* self)
{
    static_cast<CEventDispatcher*>(self)->Run();
    HMODULE module = nullptr;
    // Looks the module up without adding a reference, so FreeLibraryAndExitThread drops exactly
    // the one Start took and control never returns into the module.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&CEventDispatcher::ThreadProc), &module);
    FreeLibraryAndExitThread(module, 0);
}

void CEventDispatcher::Run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stop) {
        if (m_queue.empty()) {
            m_idle.notify_all();
            m_wake.wait(lock);
            continue;
        }
        const Clock::time_point due = m_queue.front().due;
        if (due > Clock::now()) {
            // Loops back after waking, because an earlier event may have been posted, the due
            // event cancelled, or the wake spurious.
            m_wake.wait_until(lock, due);
            continue;
        }
        Pending event = m_queue.front();
        m_queue.pop_front();
        // Callback and context are copied under the lock so a concurrent SetCallback cannot split
        // the pair. m_delivering keeps WaitIdle from returning while the call runs unlocked.
        TvxEventCallback callback = m_callback;
        void* context = m_context;
        m_delivering = true;
        lock.unlock();
        if (callback) callback(context, &event.key, event.type, event.kind);
        lock.lock();
        m_delivering = false;
    }
}

}  // namespace tarvex
