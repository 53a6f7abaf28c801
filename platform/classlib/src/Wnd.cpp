/*
 * Maps window handles to CWnd objects per thread and routes their messages. CreateEx installs a
 * thread-local CBT hook, which binds the object to its handle while the system creates the window
 * and subclasses it with AfxWndProc. AfxWndProc looks the object up, records the current message
 * for Default and calls WindowProc inside an exception barrier. On WM_NCDESTROY it restores the
 * old procedure and detaches the object. OnWndMsg cracks messages into virtual On handlers whose
 * base versions call Default. AfxPumpMessage offers each message to PreTranslateMessage along the
 * parent chain before dispatching it, and idle cleanup drops temporary wrappers only when no
 * dispatch is active.
 */
#include "classlib/Wnd.h"

#include <exception>
#include <mutex>
#include <set>

#include "HandleMap.h"
#include "classlib/Dc.h"
#include "classlib/WinApp.h"
#include "WndInternal.h"

IMPLEMENT_DYNAMIC(CWnd, CObject)

namespace {
// Per-thread map from HWND to CWnd, keyed by the m_hWnd member; Attach adds permanent entries,
// FromHandle can yield temporary objects, and DeleteTempMap discards those.
thread_local CHandleMap<CWnd, HWND, &CWnd::m_hWnd> t_wndMap;

// The message each nested window-procedure call is handling, for Default().
thread_local const MSG* t_pCurrentMsg = nullptr;
// Number of AfxWndProc calls now on this thread's stack; idle cleanup does nothing while it is
// nonzero.
thread_local int t_dispatchDepth = 0;

// Window creation: the object waiting for its handle, and the CBT hook that attaches it.
thread_local CWnd* t_pWndInit = nullptr;
thread_local HHOOK t_hHookCbt = nullptr;
// Counts nested CreateEx calls, so only the outermost installs the hook and only its return
// removes it.
thread_local int t_hookDepth = 0;

// The result given for a message whose handler threw: WM_CREATE gets -1 so that creation fails,
// and every other message gets 0.
LRESULT BarrierResult(HWND hWnd, UINT message)
{
    switch (message) {
        case WM_CREATE:
            return -1;  // the window is not created
        case WM_PAINT:
            ::ValidateRect(hWnd, nullptr);  // or WM_PAINT would come back at once
            return 0;
        default:
            return 0;
    }
}

// Exceptions are reported only when an application object exists; otherwise they are dropped
// without a report.
void ReportException(CException* e, const MSG& msg)
{
    if (CWinApp* app = AfxGetApp()) {
        app->ProcessWndProcException(e, &msg);
    }
}

}  // namespace

// Supplies the CBT hook procedure that binds the waiting CWnd to the first window created on the
// thread that is not an input-method window.
struct CWndCreateHook {
    // The system may create its input-method window while ours is being created; that one
    // is not the window waiting for an object.
    static bool IsImeWindow(HWND hWnd)
    {
        if ((::GetClassLongPtrW(hWnd, GCL_STYLE) & CS_IME) != 0) {
            return true;
        }
        // The buffer holds seven characters plus the terminator, so a longer class name is
        // truncated and never compares equal to IME; the comparison ignores case.
        wchar_t className[8] = {};
        ::GetClassNameW(hWnd, className, 8);
        return ::lstrcmpiW(className, L"IME") == 0;
    }

    static LRESULT CALLBACK CbtFilterHook(int code, WPARAM wParam, LPARAM lParam)
    {
        // HCBT_CREATEWND arrives before the window gets any message, so the object is attached
        // first; t_pWndInit is cleared at once so a window created later during this creation is
        // not bound to the same object.
        if (code == HCBT_CREATEWND && t_pWndInit != nullptr && !IsImeWindow(reinterpret_cast<HWND>(wParam))) {
            CWnd* pWnd = t_pWndInit;
            t_pWndInit = nullptr;
            HWND hWnd = reinterpret_cast<HWND>(wParam);
            pWnd->Attach(hWnd);
            auto oldProc = reinterpret_cast<WNDPROC>(
                ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
            // If the class procedure is already AfxWndProc, no super is stored, so DefWindowProc
            // falls back to DefWindowProcW instead of calling AfxWndProc again.
            if (oldProc != &AfxWndProc) {
                pWnd->m_pfnSuper = oldProc;
            }
        }
        // The hook is passed on in every case, whether or not it bound a window.
        return ::CallNextHookEx(t_hHookCbt, code, wParam, lParam);
    }
};

void AfxHookWindowCreate(CWnd* pWnd)
{
    if (t_hookDepth++ == 0) {
        t_hHookCbt = ::SetWindowsHookExW(WH_CBT, &CWndCreateHook::CbtFilterHook, nullptr, ::GetCurrentThreadId());
    }
    t_pWndInit = pWnd;
}

void AfxUnhookWindowCreate()
{
    // Clearing here drops the waiting object if no window ever reached the hook, for example when
    // CreateWindowExW failed before creating one.
    t_pWndInit = nullptr;
    if (--t_hookDepth == 0 && t_hHookCbt != nullptr) {
        ::UnhookWindowsHookEx(t_hHookCbt);
        t_hHookCbt = nullptr;
    }
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only permanently attached objects receive messages; a window with no object goes straight to
    // DefWindowProcW.
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (pWnd == nullptr) {
        return ::DefWindowProcW(hWnd, message, wParam, lParam);
    }
    // The message lives on this stack frame. The previous pointer is saved and restored, so
    // Default in an outer handler sees its own message again after a nested send returns.
    const MSG msg{hWnd, message, wParam, lParam, 0, {0, 0}};
    const MSG* pPrevious = t_pCurrentMsg;
    t_pCurrentMsg = &msg;
    ++t_dispatchDepth;
    LRESULT result = 0;
    // A C++ exception must not unwind through the system's window code: it ends here.
    try {
        result = pWnd->WindowProc(message, wParam, lParam);
    } catch (CException* e) {
        ReportException(e, msg);
        // Library exceptions are thrown as pointers and released here through Delete, which
        // honours the auto-delete flag.
        e->Delete();
        result = BarrierResult(hWnd, message);
    } catch (...) {
        ReportException(nullptr, msg);
        result = BarrierResult(hWnd, message);
    }
    if (message == WM_NCDESTROY) {
        // The window is gone: restore the original procedure, forget the handle, and let the
        // object clean up (it may delete itself).
        if (pWnd->m_pfnSuper != nullptr &&
            reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hWnd, GWLP_WNDPROC)) == &AfxWndProc) {
            ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pWnd->m_pfnSuper));
        }
        // The original procedure is put back only while AfxWndProc is still installed, so a
        // subclass added on top is not cut off; m_pfnSuper is cleared in either case.
        pWnd->m_pfnSuper = nullptr;
        pWnd->Detach();
        try {
            // PostNcDestroy runs after Detach and may delete the object, so pWnd is not used
            // afterwards; it needs its own barrier because the first one has already ended.
            pWnd->PostNcDestroy();
        } catch (CException* e) {
            ReportException(e, msg);
            e->Delete();
        } catch (...) {
            ReportException(nullptr, msg);
        }
    }
    --t_dispatchDepth;
    t_pCurrentMsg = pPrevious;
    return result;
}

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    // Destroys the window only when this thread's map holds this object for it; the WM_NCDESTROY
    // handling then detaches it, which leaves m_hWnd null for the second check.
    if (m_hWnd != nullptr && t_wndMap.LookupPermanent(m_hWnd) == this) {
        ::DestroyWindow(m_hWnd);
    }
    if (m_hWnd != nullptr) {
        Detach();  // another thread's window, or a temporary handle
    }
}

CWnd* CWnd::FromHandle(HWND hWnd) { return t_wndMap.FromHandle(hWnd); }

CWnd* CWnd::FromHandlePermanent(HWND hWnd) { return hWnd != nullptr ? t_wndMap.LookupPermanent(hWnd) : nullptr; }

void CWnd::DeleteTempMap() { t_wndMap.DeleteTemp(); }

BOOL CWnd::Attach(HWND hWnd)
{
    // If TakeHandle refuses the handle, the map is left untouched; on success this object becomes
    // the handle's permanent owner on this thread.
    if (!TakeHandle(m_hWnd, hWnd)) {
        return FALSE;
    }
    t_wndMap.SetPermanent(hWnd, this);
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND hWnd = ReleaseHandle(m_hWnd);
    // A null result means no handle was held, and the map is left alone.
    if (hWnd != nullptr) {
        t_wndMap.RemovePermanent(hWnd, this);
    }
    return hWnd;
}

BOOL CWnd::Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID)
{
    // Create always adds WS_CHILD and uses no extended style.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    // Converts the rectangle to origin and size. For example, {10,20,110,70} gives x 10, y 20,
    // width 100 and height 50. The control ID is passed in the menu-handle slot, as child windows
    // require.
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, pParentWnd != nullptr ? pParentWnd->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam)
{
    // An object holds one window at a time, so creating again while attached fails.
    if (m_hWnd != nullptr) {
        return FALSE;
    }
    if (lpszClassName == nullptr) {
        // A null class name gets a shared registered class with double-click messages and the
        // arrow cursor.
        lpszClassName = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW));
    }
    // The hook must be set before CreateWindowExW so the window is bound during creation; it is
    // removed right after, whether or not creation succeeded.
    AfxHookWindowCreate(this);
    HWND hWnd = ::CreateWindowExW(dwExStyle, lpszClassName, lpszWindowName, dwStyle, x, y, nWidth, nHeight, hWndParent,
                                  nIDorHMenu, AfxGetInstanceHandle(), lpParam);
    AfxUnhookWindowCreate();
    // A window whose OnCreate returned -1 gives a null handle; a window that was created but not
    // bound to this object also reports FALSE.
    return hWnd != nullptr && m_hWnd == hWnd;
}

BOOL CWnd::DestroyWindow()
{
    if (m_hWnd == nullptr) {
        return FALSE;
    }
    return ::DestroyWindow(m_hWnd);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // Messages that OnWndMsg reports as unhandled go to DefWindowProc.
    if (!OnWndMsg(message, wParam, lParam, &result)) {
        result = DefWindowProc(message, wParam, lParam);
    }
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A subclassed window chains to its original procedure; any other window gets the system
    // default.
    if (m_pfnSuper != nullptr) {
        return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    }
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

void CWnd::PostNcDestroy() {}

// Passes the message that AfxWndProc is dispatching to DefWindowProc, so a handler override can
// call it without parameters; outside any dispatch it returns 0.
LRESULT CWnd::Default()
{
    const MSG* pMsg = t_pCurrentMsg;
    if (pMsg == nullptr) {
        return 0;
    }
    return DefWindowProc(pMsg->message, pMsg->wParam, pMsg->lParam);
}

const MSG* CWnd::GetCurrentMessage() { return t_pCurrentMsg; }

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT& r = *pResult;
    // The result stays 0 for handlers that return nothing.
    r = 0;
    switch (message) {
        case WM_COMMAND:
            // WM_COMMAND is the only cracked message whose handled state comes from its handler.
            // The base OnCommand returns FALSE, so a command reaches DefWindowProc unless an
            // override handles it.
            return OnCommand(wParam, lParam);
        case WM_CREATE:
            r = OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
            return TRUE;
        case WM_DESTROY:
            OnDestroy();
            return TRUE;
        case WM_NCDESTROY:
            OnNcDestroy();
            return TRUE;
        case WM_SIZE:
            // Width and height pass through short, so they are read as signed 16-bit values.
            OnSize(static_cast<UINT>(wParam), static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
            return TRUE;
        case WM_SHOWWINDOW:
            OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
            return TRUE;
        case WM_ACTIVATE:
            OnActivate(LOWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)), HIWORD(wParam));
            return TRUE;
        case WM_MOUSEACTIVATE:
            r = OnMouseActivate(FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
            return TRUE;
        case WM_LBUTTONDOWN:
            OnLButtonDown(static_cast<UINT>(wParam), CPoint(lParam));
            return TRUE;
        case WM_LBUTTONUP:
            OnLButtonUp(static_cast<UINT>(wParam), CPoint(lParam));
            return TRUE;
        case WM_LBUTTONDBLCLK:
            OnLButtonDblClk(static_cast<UINT>(wParam), CPoint(lParam));
            return TRUE;
        case WM_RBUTTONDOWN:
            OnRButtonDown(static_cast<UINT>(wParam), CPoint(lParam));
            return TRUE;
        case WM_RBUTTONUP:
            OnRButtonUp(static_cast<UINT>(wParam), CPoint(lParam));
            return TRUE;
        case WM_MOUSEMOVE:
            OnMouseMove(static_cast<UINT>(wParam), CPoint(lParam));
            return TRUE;
        case WM_MOUSEWHEEL:
            // The wheel delta is signed, and the point is in screen coordinates, not client
            // coordinates.
            r = OnMouseWheel(GET_KEYSTATE_WPARAM(wParam), GET_WHEEL_DELTA_WPARAM(wParam), CPoint(lParam));
            return TRUE;
        case WM_MOUSELEAVE:
            r = OnMouseLeave(wParam, lParam);
            return TRUE;
        case WM_KEYDOWN:
            OnKeyDown(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
            return TRUE;
        case WM_GETDLGCODE:
            r = OnGetDlgCode();
            return TRUE;
        case WM_SETFOCUS:
            OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
            return TRUE;
        case WM_KILLFOCUS:
            OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
            return TRUE;
        case WM_PAINT:
            OnPaint();
            return TRUE;
        case WM_ERASEBKGND:
            r = OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
            return TRUE;
        case WM_SETCURSOR:
            r = OnSetCursor(FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
            return TRUE;
        case WM_TIMER:
            OnTimer(static_cast<UINT_PTR>(wParam));
            return TRUE;
        case WM_CLOSE:
            OnClose();
            return TRUE;
        case WM_SYSCOMMAND:
            OnSysCommand(static_cast<UINT>(wParam), lParam);
            return TRUE;
        case WM_QUERYDRAGICON:
            r = reinterpret_cast<LRESULT>(OnQueryDragIcon());
            return TRUE;
        case WM_SETTINGCHANGE:
            OnSettingChange(static_cast<UINT>(wParam), reinterpret_cast<LPCWSTR>(lParam));
            return TRUE;
        case WM_SETFONT:
            r = OnSetFont(wParam, lParam);
            return TRUE;
        case WM_GETFONT:
            r = OnGetFont(wParam, lParam);
            return TRUE;
        default:
            return FALSE;
    }
}

BOOL CWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }

// Every base handler forwards to Default, so an override that skips the base call suppresses the
// default processing.
int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }

void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
LRESULT CWnd::OnMouseLeave(WPARAM, LPARAM) { return Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
void CWnd::OnSettingChange(UINT, LPCWSTR) { Default(); }
LRESULT CWnd::OnSetFont(WPARAM, LPARAM) { return Default(); }
LRESULT CWnd::OnGetFont(WPARAM, LPARAM) { return Default(); }

std::wstring CWnd::GetWindowText() const
{
    const int length = ::GetWindowTextLengthW(m_hWnd);
    // The buffer leaves room for the terminator. The string is then cut to the count actually
    // copied, so a length of 5 gives a 6-character buffer and a 5-character result; a failed copy
    // gives an empty string.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(m_hWnd, text.data(), length + 1);
    text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
    return text;
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    const DWORD style = GetStyle();
    // Example: style 0x0F, remove 0x03 and add 0x10 gives 0x1C. When nothing changes, FALSE is
    // returned and nothing is written.
    const DWORD newStyle = (style & ~dwRemove) | dwAdd;
    if (style == newStyle) {
        return FALSE;
    }
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(newStyle));
    // Some style changes take effect only after SetWindowPos, such as frame changes with
    // SWP_FRAMECHANGED; zero flags skip the call, and position, size, Z-order and activation are
    // always kept.
    if (nFlags != 0) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    }
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    // Same steps as ModifyStyle, applied to the extended style.
    const DWORD style = GetExStyle();
    const DWORD newStyle = (style & ~dwRemove) | dwAdd;
    if (style == newStyle) {
        return FALSE;
    }
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(newStyle));
    if (nFlags != 0) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    }
    return TRUE;
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    // Returns the previous icon of that size, as WM_SETICON reports it.
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

CWnd* CWnd::GetTopLevelParent() const
{
    HWND hWnd = m_hWnd;
    // Climbs GetParent until it returns null; for a popup, GetParent gives the owner, so the climb
    // continues through owners.
    while (HWND hParent = ::GetParent(hWnd)) {
        hWnd = hParent;
    }
    return FromHandle(hWnd);
}

CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }

CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }

// A null DC releases nothing and returns 0.
int CWnd::ReleaseDC(CDC* pDC) { return pDC != nullptr ? ::ReleaseDC(m_hWnd, pDC->m_hDC) : 0; }

void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    // Centres on the given window, or else on the parent; a missing, hidden or minimised target
    // falls back to the primary monitor's work area.
    HWND hCenter = pAlternateOwner != nullptr ? pAlternateOwner->m_hWnd : ::GetParent(m_hWnd);
    RECT area{};
    if (hCenter != nullptr && ::IsWindowVisible(hCenter) && !::IsIconic(hCenter)) {
        ::GetWindowRect(hCenter, &area);
    } else {
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    }
    RECT rect{};
    ::GetWindowRect(m_hWnd, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Example: an area from 0 to 1000 and a width of 200 give x = (0 + 1000 - 200) / 2 = 400; only
    // the position changes.
    const int x = (area.left + area.right - width) / 2;
    const int y = (area.top + area.bottom - height) / 2;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LPCWSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon)
{
    // Registered names stay in a process-wide set, so the returned pointer stays valid and each
    // combination is registered once; the mutex guards calls from several threads.
    static std::mutex lock;
    static std::set<std::wstring> names;
    HINSTANCE hInstance = AfxGetInstanceHandle();
    wchar_t name[128];
    ::wsprintfW(name, L"Afx:%p:%x:%p:%p:%p", hInstance, nClassStyle, hCursor, hbrBackground, hIcon);
    std::lock_guard<std::mutex> guard(lock);
    auto [it, inserted] = names.insert(name);
    if (inserted) {
        WNDCLASSW wc{};
        wc.style = nClassStyle;
        wc.lpfnWndProc = ::DefWindowProcW;  // our dispatch subclasses each window at creation
        wc.hInstance = hInstance;
        wc.hCursor = hCursor;
        wc.hbrBackground = hbrBackground;
        wc.hIcon = hIcon;
        wc.lpszClassName = it->c_str();
        ::RegisterClassW(&wc);
    }
    return it->c_str();
}

BOOL AfxPreTranslateMessage(MSG* pMsg)
{
    CWnd* pMainWnd = AfxGetMainWnd();
    HWND hWndStop = pMainWnd != nullptr ? pMainWnd->m_hWnd : nullptr;
    // Walks from the target window up through its parents and offers the message to each attached
    // object. The first TRUE consumes the message, and the walk stops after the main window, so
    // anything above it is never asked.
    for (HWND hWnd = pMsg->hwnd; hWnd != nullptr; hWnd = ::GetParent(hWnd)) {
        CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
        if (pWnd != nullptr && pWnd->PreTranslateMessage(pMsg)) {
            return TRUE;
        }
        if (hWnd == hWndStop) {
            break;
        }
    }
    return FALSE;
}

bool AfxPumpMessage()
{
    MSG msg{};
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    // On WM_QUIT (0) or an error (-1) the quit is posted again with msg.wParam, so Run and any
    // enclosing modal loop also see it and can take the exit code.
    if (got == 0 || got == -1) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
    }
    BOOL consumed = FALSE;
    try {
        consumed = AfxPreTranslateMessage(&msg);
    } catch (CException* e) {
        ReportException(e, msg);
        e->Delete();
        // A PreTranslateMessage that throws counts as consuming the message, so the message is not
        // dispatched.
        consumed = TRUE;
    } catch (...) {
        ReportException(nullptr, msg);
        consumed = TRUE;
    }
    if (!consumed) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return true;
}

void AfxIdleCleanup()
{
    // Runs only at dispatch depth zero, when no handler on this thread is still running and using
    // temporary objects.
    if (t_dispatchDepth == 0) {
        AfxDeleteTempMaps();
    }
}

void AfxDeleteTempMaps()
{
    // Clears the window, DC and GDI-object temporary maps in turn.
    CWnd::DeleteTempMap();
    CDC::DeleteTempMap();
    CGdiObject::DeleteTempMap();
}
