/*
 * Holds the application object and the process-wide entry point. The CWinApp constructor records
 * itself as the global app. AfxWinMain drives InitInstance, Run and ExitInstance on it, and the
 * Afx accessors read the instance, resource and main-window handles from it. Run alternates idle
 * processing with pumping one message at a time until the pump reports WM_QUIT.
 */
#include "classlib/WinApp.h"

#include <shellapi.h>

#include "classlib/Wnd.h"
#include "WndInternal.h"

namespace {
CWinApp* g_pApp = nullptr;
HINSTANCE g_hResource = nullptr;
}  // namespace

IMPLEMENT_DYNAMIC(CWinApp, CObject)

CWinApp::CWinApp(LPCWSTR lpszAppName) : m_pszAppName(lpszAppName)
{
    // The last constructed application wins; the destructor clears the global only while it still
    // points at this object.
    g_pApp = this;
    m_hInstance = ::GetModuleHandleW(nullptr);
    SetCommandLine(::GetCommandLineW());
}

CWinApp::~CWinApp()
{
    if (g_pApp == this) {
        g_pApp = nullptr;
    }
}

void CWinApp::SetCommandLine(LPCWSTR lpszCommandLine)
{
    m_arguments.clear();
    // A null or empty command line leaves the argument list empty.
    if (lpszCommandLine == nullptr || *lpszCommandLine == L'\0') {
        return;
    }
    int count = 0;
    LPWSTR* argv = ::CommandLineToArgvW(lpszCommandLine, &count);
    if (argv == nullptr) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        m_arguments.emplace_back(argv[i]);
    }
    ::LocalFree(argv);
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

BOOL CWinApp::OnIdle(LONG) { return FALSE; }

void CWinApp::ProcessWndProcException(CException*, const MSG* pMsg)
{
    wchar_t text[96];
    ::wsprintfW(text, L"Exception in message handler (message 0x%04X)\n", pMsg != nullptr ? pMsg->message : 0u);
    ::OutputDebugStringW(text);
}

int CWinApp::Run()
{
    LONG idleCount = 0;
    MSG msg{};
    for (;;) {
        // Idle work runs only while the queue is empty, with a rising count, until OnIdle returns
        // FALSE; the count starts again at 0 after each message.
        while (!::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            AfxIdleCleanup();
            if (!OnIdle(idleCount++)) {
                break;
            }
        }
        if (!AfxPumpMessage()) {
            // Take the WM_QUIT that the pump posted again: it carries the exit code.
            ::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
            return static_cast<int>(msg.wParam);
        }
        idleCount = 0;
    }
}

CWinApp* AfxGetApp() { return g_pApp; }

CWnd* AfxGetMainWnd() { return g_pApp != nullptr ? g_pApp->m_pMainWnd : nullptr; }

HINSTANCE AfxGetInstanceHandle() { return g_pApp != nullptr ? g_pApp->m_hInstance : ::GetModuleHandleW(nullptr); }

// A resource module set by AfxSetResourceHandle overrides the instance handle.
HINSTANCE AfxGetResourceHandle() { return g_hResource != nullptr ? g_hResource : AfxGetInstanceHandle(); }

void AfxSetResourceHandle(HINSTANCE hInstance) { g_hResource = hInstance; }

int AfxWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int nCmdShow)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        return -1;
    }
    app->m_hInstance = hInstance;
    app->m_nCmdShow = nCmdShow;
    int result = 0;
    if (app->InitInstance()) {
        result = app->Run();
    }
    const int exitCode = app->ExitInstance();
    // A nonzero Run result takes precedence over ExitInstance's code; if InitInstance fails,
    // ExitInstance still runs and its code is returned.
    return result != 0 ? result : exitCode;
}

int AfxMessageBox(LPCWSTR lpszText, UINT nType, UINT)
{
    CWinApp* app = AfxGetApp();
    CWnd* pMainWnd = AfxGetMainWnd();
    HWND hOwner = pMainWnd != nullptr ? pMainWnd->m_hWnd : nullptr;
    LPCWSTR caption = app != nullptr && app->m_pszAppName != nullptr ? app->m_pszAppName : L"";
    return ::MessageBoxW(hOwner, lpszText, caption, nType);
}
