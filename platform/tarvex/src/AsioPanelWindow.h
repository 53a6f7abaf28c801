#pragma once

#include <windows.h>

#include <vector>

namespace tarvex {

// The ASIO driver's control panel as the library opens it: a top-level window titled with
// "ASIO", owned by the caller's active window (the panel's main window), so the panel can
// find and close it. Windows live on the thread that opened them.
class CAsioPanelWindow {
public:
    static bool Open(HINSTANCE module, const GUID& clsid);
    // Destroys the panels opened by the calling thread and forgets the window class.
    static void CloseAll(HINSTANCE module);
    static int OpenCount();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace tarvex
