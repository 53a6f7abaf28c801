#pragma once
// The application object: one static instance per program, driven by AfxWinMain.
#include <string>
#include <vector>

#include "classlib/Exception.h"

class CWnd;

class CWinApp : public CObject {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(LPCWSTR lpszAppName = nullptr);
    ~CWinApp() override;

    // Start-up; when it returns FALSE the program ends after ExitInstance.
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // Message loop used when InitInstance returns TRUE.
    virtual int Run();
    virtual BOOL OnIdle(LONG lCount);
    // Called by the window-procedure barrier when a handler let an exception escape.
    virtual void ProcessWndProcException(CException* e, const MSG* pMsg);

    // Arguments of the command line, the program name first.
    const std::vector<std::wstring>& GetArguments() const { return m_arguments; }
    void SetCommandLine(LPCWSTR lpszCommandLine);

    HINSTANCE m_hInstance = nullptr;
    LPCWSTR m_pszAppName = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    CWnd* m_pMainWnd = nullptr;

private:
    std::vector<std::wstring> m_arguments;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hInstance);

// Runs the application object: InitInstance, Run when it succeeded, ExitInstance always.
// The program's WinMain calls it.
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);

// The plain system message box, owned by the main window, captioned with the application name.
int AfxMessageBox(LPCWSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);

// Control containment needs nothing here; kept so start-up code reads as usual.
inline void AfxEnableControlContainer() {}
