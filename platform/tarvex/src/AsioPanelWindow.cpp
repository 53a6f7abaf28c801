/*
 * Keeps one mutex-guarded list of open panel windows for the process. Open registers the window
 * class on first use, creates a window titled with the GUID text and adds it to the list.
 * WindowProc takes each window out of the list when it is destroyed, whoever destroys it. CloseAll
 * destroys only the calling thread's windows and unregisters the class once the list is empty.
 * OpenCount reports the list size.
 */
#include "AsioPanelWindow.h"

#include <objbase.h>

#include <algorithm>
#include <mutex>
#include <string>

namespace tarvex {
namespace {

const wchar_t kClassName[] = L"TarvexAsioPanel";

std::mutex g_lock;
std::vector<HWND> g_windows;
bool g_registered = false;

}  // namespace

LRESULT CALLBACK CAsioPanelWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_NCDESTROY is the last message a window receives, so removing the window here covers both
    // the user closing it and CloseAll.
    if (message == WM_NCDESTROY) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), window), g_windows.end());
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool CAsioPanelWindow::Open(HINSTANCE module, const GUID& clsid)
{
    {
        // The class is registered under the lock, so two threads opening panels at once register
        // it only once.
        std::lock_guard<std::mutex> guard(g_lock);
        if (!g_registered) {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = &CAsioPanelWindow::WindowProc;
            wc.hInstance = module;
            wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            wc.lpszClassName = kClassName;
            if (!RegisterClassW(&wc)) return false;
            g_registered = true;
        }
    }
    wchar_t guidText[40] = {};
    // 40 characters hold the 38-character braced GUID text plus its terminator.
    StringFromGUID2(clsid, guidText, 40);
    std::wstring title = std::wstring(L"Qyx ASIO Control Panel ") + guidText;
    HWND window = CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 360, 200, GetActiveWindow(), nullptr, module, nullptr);
    if (!window) return false;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_windows.push_back(window);
    }
    ShowWindow(window, SW_SHOWNORMAL);
    return true;
}

void CAsioPanelWindow::CloseAll(HINSTANCE module)
{
    // The list is copied and the lock released before DestroyWindow, because DestroyWindow sends
    // WM_NCDESTROY to WindowProc, which takes the same non-recursive mutex.
    std::vector<HWND> windows;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        windows = g_windows;
    }
    const DWORD thread = GetCurrentThreadId();
    // DestroyWindow works only on windows of the calling thread, so windows of other threads stay
    // open and stay in the list.
    for (HWND window : windows)
        if (GetWindowThreadProcessId(window, nullptr) == thread) DestroyWindow(window);
    std::lock_guard<std::mutex> guard(g_lock);
    // While other threads' windows remain, the class stays registered and g_registered stays true,
    // so the next Open does not register it again.
    if (g_registered && g_windows.empty() && UnregisterClassW(kClassName, module)) g_registered = false;
}

int CAsioPanelWindow::OpenCount()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<int>(g_windows.size());
}

}  // namespace tarvex
