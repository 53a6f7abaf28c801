#pragma once
// Shared helpers of the class-library tests: a test application object and message pumping.
#include <afxwin.h>

#include <functional>

constexpr UINT kTestDialogTemplate = 100;

class CTestApp : public CWinApp {
public:
    void ProcessWndProcException(CException* e, const MSG* pMsg) override
    {
        ++barrierReports;
        lastBarrierMessage = pMsg != nullptr ? pMsg->message : 0;
        lastWasClassLibraryException = e != nullptr;
    }
    int barrierReports = 0;
    UINT lastBarrierMessage = 0;
    bool lastWasClassLibraryException = false;
};

CTestApp& TestApp();

// Dispatches the queued messages of this thread.
void PumpMessages();
