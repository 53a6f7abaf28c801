// The library's own event thread: queues events (some of them due later, like the end of a
// test sound) and delivers them to the registered callback, never while a caller's lock is
// held, so a callback may call back into the library.
#pragma once

#include "Tarvex.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace tarvex {

class CEventDispatcher {
public:
    CEventDispatcher() = default;
    CEventDispatcher(const CEventDispatcher&) = delete;
    CEventDispatcher& operator=(const CEventDispatcher&) = delete;
    ~CEventDispatcher();

    bool Start();
    // Stops the thread and drops what is queued. Returns false (and stops nothing) when
    // called from a callback on the event thread, which would wait for itself.
    bool Stop();
    bool IsRunning() const;
    bool IsEventThread() const;

    void SetCallback(TvxEventCallback callback, void* context);
    // Queues one event; `tag` lets a later Cancel withdraw it before it is due.
    void Post(const DeviceKey& key, int type, unsigned int kind, DWORD delayMs = 0, int tag = 0);
    void Cancel(int tag);
    // Waits until the queue is empty and no callback runs. False on timeout or on the event
    // thread.
    bool WaitIdle(DWORD timeoutMs);

private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Clock::time_point due;
        DeviceKey key;
        int type;
        unsigned int kind;
        int tag;
    };

    static DWORD WINAPI ThreadProc(void* self);
    void Run();

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Pending> m_queue;  // ordered by due time, FIFO among equals
    bool m_stop = false;
    bool m_delivering = false;
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
    TvxEventCallback m_callback = nullptr;
    void* m_context = nullptr;
};

}  // namespace tarvex
