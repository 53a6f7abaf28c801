/*
 * Dialogs are built from template resources through the same creation hook as other windows, so
 * AfxWndProc dispatches their messages and AfxDlgProc has nothing left to do. Create makes a
 * modeless dialog. DoModal disables a top-level owner and runs its own loop until EndDialog sets
 * the end flag, the window disappears or WM_QUIT arrives. It then re-enables the owner, destroys
 * the dialog and returns the stored result.
 */
#include "classlib/Dialog.h"

#include "classlib/WinApp.h"
#include "WndInternal.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

namespace {
// The dialog manager's own procedure: everything goes through AfxWndProc first, so there is
// nothing left to do here.
INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Climbs parents while WS_CHILD is set and yields the first window without it, or nullptr when
// given nullptr.
HWND TopLevelOf(HWND hWnd)
{
    while (hWnd != nullptr && (::GetWindowLongPtrW(hWnd, GWL_STYLE) & WS_CHILD) != 0) {
        hWnd = ::GetParent(hWnd);
    }
    return hWnd;
}
}  // namespace

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCEW(nIDTemplate)), m_pParentWnd(pParentWnd)
{}

CDialog::CDialog(LPCWSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd)
{}

BOOL CDialog::CreateFromTemplate(LPCWSTR lpszTemplateName, HWND hWndParent)
{
    if (m_hWnd != nullptr || lpszTemplateName == nullptr) {
        return FALSE;
    }
    HINSTANCE hInstance = AfxGetResourceHandle();
    HRSRC hResource = ::FindResourceW(hInstance, lpszTemplateName, MAKEINTRESOURCEW(5) /* RT_DIALOG */);
    HGLOBAL hTemplate = hResource != nullptr ? ::LoadResource(hInstance, hResource) : nullptr;
    auto* pTemplate = hTemplate != nullptr ? static_cast<LPCDLGTEMPLATEW>(::LockResource(hTemplate)) : nullptr;
    if (pTemplate == nullptr) {
        return FALSE;
    }
    AfxHookWindowCreate(this);
    HWND hWnd = ::CreateDialogIndirectParamW(hInstance, pTemplate, hWndParent, &AfxDlgProc, 0);
    AfxUnhookWindowCreate();
    // Success requires that creation attached the new handle to this object, not only that some
    // window was made.
    return hWnd != nullptr && m_hWnd == hWnd;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) { return Create(MAKEINTRESOURCEW(nIDTemplate), pParentWnd); }

BOOL CDialog::Create(LPCWSTR lpszTemplateName, CWnd* pParentWnd)
{
    m_lpszTemplateName = lpszTemplateName;
    if (pParentWnd != nullptr) {
        m_pParentWnd = pParentWnd;
    }
    return CreateFromTemplate(lpszTemplateName, m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr);
}

HWND CDialog::GetModalOwner() const
{
    HWND hOwner = nullptr;
    if (m_pParentWnd != nullptr) {
        hOwner = m_pParentWnd->m_hWnd;
    } else if (CWnd* pMain = AfxGetMainWnd()) {
        hOwner = pMain->m_hWnd;
    }
    hOwner = TopLevelOf(hOwner);
    // A dialog never owns itself: if the chosen owner resolves to its own window, it gets no
    // owner.
    return hOwner != m_hWnd ? hOwner : nullptr;
}

INT_PTR CDialog::DoModal()
{
    HWND hOwner = GetModalOwner();
    // Only an owner we disabled is enabled again (an outer modal loop may hold it disabled).
    const bool disableOwner = hOwner != nullptr && ::IsWindowEnabled(hOwner);
    // The result stays -1 if creation fails or the loop ends without EndDialog, for example on
    // WM_QUIT.
    m_nModalResult = -1;
    m_bEndRequested = FALSE;
    m_bModalRunning = TRUE;
    if (disableOwner) {
        ::EnableWindow(hOwner, FALSE);
    }
    if (CreateFromTemplate(m_lpszTemplateName, hOwner)) {
        RunModalLoop();
    }
    m_bModalRunning = FALSE;
    if (disableOwner) {
        ::EnableWindow(hOwner, TRUE);
    }
    if (m_hWnd != nullptr) {
        // Activation is handed back to the owner before the dialog is destroyed, so focus returns
        // there.
        if (hOwner != nullptr && ::GetActiveWindow() == m_hWnd) {
            ::SetActiveWindow(hOwner);
        }
        DestroyWindow();
    }
    return m_nModalResult;
}

int CDialog::RunModalLoop()
{
    bool idle = true;
    bool shown = false;
    MSG msg{};
    while (!m_bEndRequested && m_hWnd != nullptr && ::IsWindow(m_hWnd)) {
        // PM_NOREMOVE only checks the queue. Idle work runs once each time the queue drains and is
        // not repeated until a message has been pumped.
        if (idle && !::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            // First idle moment: a template without WS_VISIBLE is shown now, after
            // OnInitDialog had its chance to place or end the dialog.
            if (!shown && (GetStyle() & WS_VISIBLE) == 0) {
                ShowWindow(SW_SHOWNORMAL);
                UpdateWindow();
            }
            shown = true;
            AfxIdleCleanup();
            idle = false;
            continue;
        }
        if (!AfxPumpMessage()) {
            break;  // WM_QUIT, posted again for the outer loops
        }
        idle = true;
    }
    return m_nModalResult;
}

void CDialog::EndDialog(int nResult)
{
    // During DoModal this only records the result and the flag; the loop sees the flag before
    // pumping again, and DoModal destroys the window. A modeless dialog is only hidden.
    if (m_bModalRunning) {
        m_nModalResult = nResult;
        m_bEndRequested = TRUE;
        ::PostMessageW(m_hWnd, WM_NULL, 0, 0);  // wakes the loop when called from outside it
    } else if (m_hWnd != nullptr) {
        ShowWindow(SW_HIDE);
    }
}

BOOL CDialog::OnInitDialog() { return TRUE; }

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // Menu or accelerator commands (lParam 0) and button clicks reach OnOK and OnCancel; other
    // notifications from controls with those IDs fall through to CWnd.
    if (lParam == 0 || code == BN_CLICKED) {
        if (id == IDOK) {
            OnOK();
            return TRUE;
        }
        if (id == IDCANCEL) {
            OnCancel();
            return TRUE;
        }
    }
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    // The system's dialog navigation: Tab, arrows, Enter and Escape (which becomes IDCANCEL).
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
        return ::IsDialogMessageW(m_hWnd, pMsg);
    }
    return FALSE;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_INITDIALOG skips OnWndMsg, and OnInitDialog's return becomes the message result.
    if (message == WM_INITDIALOG) {
        return OnInitDialog();
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
