/*
 * Provides the one test application object and a pump that drains this thread's queue.
 */
#include "TestSupport.h"

namespace {
CTestApp g_testApp;
}

CTestApp& TestApp() { return g_testApp; }

void PumpMessages()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}
