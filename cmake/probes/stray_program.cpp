// A program that leaves a child running in its wine slot, and the check that the next program
// in the slot does not meet it (cmake/probes/wine-run-leaves-nothing).
//   stray_program leave   starts a child that stays, waits until it runs, and ends
//   stray_program check   fails when a child left by an earlier program still runs
#include <windows.h>

#include <cstdio>
#include <string>

namespace {
constexpr wchar_t kStrayMutex[] = L"QyxWineRunStrayProgram";
constexpr wchar_t kStrayReady[] = L"QyxWineRunStrayProgramReady";
// Limits, not measures: how long the child waits for someone to end it, and the parent for it.
constexpr DWORD kStrayLifetimeMs = 5 * 60 * 1000;
constexpr DWORD kStartLimitMs = 60 * 1000;

int Stay()
{
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, kStrayMutex);
    HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, kStrayReady);
    if (mutex == nullptr || ready == nullptr) return 1;
    // A window as a test's program would leave one.
    ::CreateWindowExW(0, L"STATIC", L"left behind", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                      nullptr, nullptr);
    ::SetEvent(ready);
    const DWORD end = ::GetTickCount() + kStrayLifetimeMs;
    for (DWORD now = ::GetTickCount(); static_cast<LONG>(end - now) > 0; now = ::GetTickCount()) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&msg);
    }
    return 0;
}

int Leave(const wchar_t* self)
{
    HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, kStrayReady);
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" stay";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (ready == nullptr ||
        !::CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        std::puts("could not start the child");
        return 1;
    }
    HANDLE waits[] = {ready, pi.hProcess};
    const DWORD waited = ::WaitForMultipleObjects(2, waits, FALSE, kStartLimitMs);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
    if (waited != WAIT_OBJECT_0) {
        std::puts("the child did not start");
        return 1;
    }
    std::puts("left a child running");
    return 0;
}

int Check()
{
    HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, kStrayMutex);
    if (mutex != nullptr) {
        std::puts("a child left by an earlier program still runs in this slot");
        return 1;
    }
    std::puts("the slot is clean");
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (mode == "leave") return Leave(self);
    if (mode == "stay") return Stay();
    if (mode == "check") return Check();
    std::puts("usage: stray_program leave|check");
    return 2;
}
