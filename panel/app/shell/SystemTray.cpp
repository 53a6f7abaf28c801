/*
 * Puts the program's icon into the shell's notification area and answers clicks on it with a
 * delayed popup, a context menu or restoring the main window. Create registers the icon with a
 * hidden window, and icon notifications reach WindowProc. A left click records the icon's screen
 * rectangle and starts a timer whose expiry builds the popup, and a right click builds the menu.
 * Both popups are skinned dialogs parented to the main dialog, owned here and freed by ClosePopup
 * and CloseMenu. The shell call, icon locator and version query go through replaceable functions
 * that fall back to the platform calls when empty.
 */
#include "shell/SystemTray.h"

#include <oleacc.h>

#include <utility>
#include <vector>

#include "base/PanelClock.h"
#include "base/Resource.h"
#include "base/WindowMessages.h"
#include "device/DriverInstance.h"
#include "markup/NmlController.h"
#include "shell/AppServices.h"
#include "shell/GlimmoraDlg.h"
#include "shell/UIDialog.h"
#include "ui/Handler.h"
#include "ui/SkinMenu.h"

namespace {

// What the shell's notification area holds of the tip, terminating zero included.
constexpr size_t kTipCapacity = sizeof(NOTIFYICONDATAW::szTip) / sizeof(wchar_t);
// The last system whose shell had no notification area of this kind.
constexpr DWORD kLastMajorWithoutTray = 3;

// Function-local statics are built on first use, and an empty function means the platform call is
// used instead.
NotifyIconFunction& NotifyIcon()
{
    static NotifyIconFunction function;
    return function;
}

SystemVersionFunction& VersionFunction()
{
    static SystemVersionFunction function;
    return function;
}

// GetVersion's low byte is the major system version, which Create compares with
// kLastMajorWithoutTray.
DWORD SystemVersion() { return VersionFunction() ? VersionFunction()() : ::GetVersion(); }

TrayIconLocator& Locator()
{
    static TrayIconLocator locator;
    return locator;
}

BOOL CallNotifyIcon(DWORD message, NOTIFYICONDATAW* data)
{
    return NotifyIcon() ? NotifyIcon()(message, data) : ::Shell_NotifyIconW(message, data);
}

// The accessible child at a zero-based index; children given as ids are resolved through the
// parent. Releases the parent; none when the index lies beyond the children.
IAccessible* AccessibleChildAt(IAccessible* parent, long index)
{
    long count = 0;
    IAccessible* result = nullptr;
    // An index at or beyond the reported count gives null, and the parent is still released.
    if (SUCCEEDED(parent->get_accChildCount(&count)) && index < count) {
        std::vector<VARIANT> children(static_cast<size_t>(count));
        long obtained = 0;
        if (SUCCEEDED(::AccessibleChildren(parent, 0, count, children.data(), &obtained)) && index < obtained) {
            VARIANT& child = children[static_cast<size_t>(index)];
            if (child.vt == VT_DISPATCH && child.pdispVal != nullptr) {
                // A child given as an object is queried directly, and a child given as a number is
                // fetched from the parent.
                child.pdispVal->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&result));
            } else if (child.vt == VT_I4) {
                IDispatch* dispatch = nullptr;
                if (parent->get_accChild(child, &dispatch) == S_OK && dispatch != nullptr) {
                    dispatch->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&result));
                    dispatch->Release();
                }
            }
        }
        // Every obtained VARIANT is cleared, releasing the child objects the array holds.
        for (long i = 0; i < obtained; ++i)
            ::VariantClear(&children[static_cast<size_t>(i)]);
    }
    // The parent is always released, so a caller walking a path passes each step's result on as
    // the next parent.
    parent->Release();
    return result;
}

// Walks the taskbar's accessible objects down to the notification-area toolbar and finds the
// button named like the icon.
BOOL LocateThroughAccessibility(const std::wstring& name, RECT& rect, int& edge)
{
    HWND taskbar = ::FindWindowW(L"Shell_TrayWnd", nullptr);
    if (taskbar == nullptr) return FALSE;
    RECT bar{};
    ::GetWindowRect(taskbar, &bar);
    HWND notify = ::FindWindowExW(taskbar, nullptr, L"TrayNotifyWnd", nullptr);
    if (notify == nullptr) return FALSE;
    HWND start = ::FindWindowExW(notify, nullptr, L"SysPager", nullptr);
    // With a pager window, the walk goes down by children 3, 0 and 3. Without one, the toolbar
    // window itself is used and the walk takes child 3 only.
    std::vector<long> path = {3, 0, 3};
    if (start == nullptr) {
        start = ::FindWindowExW(notify, nullptr, L"ToolbarWindow32", nullptr);
        path = {3};
    }
    if (start == nullptr) return FALSE;
    IAccessible* toolbar = nullptr;
    if (FAILED(::AccessibleObjectFromWindow(start, static_cast<DWORD>(OBJID_WINDOW), IID_IAccessible,
                                            reinterpret_cast<void**>(&toolbar))) ||
        toolbar == nullptr)
        return FALSE;
    for (long index : path) {
        toolbar = AccessibleChildAt(toolbar, index);
        if (toolbar == nullptr) return FALSE;
    }
    BOOL found = FALSE;
    long count = 0;
    toolbar->get_accChildCount(&count);
    // Buttons are numbered from 1, because child id 0 denotes the object itself.
    for (long i = 1; i <= count && !found; ++i) {
        VARIANT child{};
        child.vt = VT_I4;
        child.lVal = i;
        BSTR text = nullptr;
        if (toolbar->get_accName(child, &text) == S_OK && text != nullptr) {
            if (name == text) {
                long left = 0, top = 0, width = 0, height = 0;
                if (SUCCEEDED(toolbar->accLocation(&left, &top, &width, &height, child))) {
                    rect = RECT{left, top, left + width, top + height};
                    found = TRUE;
                }
            }
            ::SysFreeString(text);
        }
    }
    toolbar->Release();
    if (!found) {
        POINT cursor{};
        ::GetCursorPos(&cursor);
        // When no button carries the name, a 2-by-2 rectangle around the cursor is used instead
        // and the call still succeeds.
        rect = RECT{cursor.x, cursor.y - 1, cursor.x + 2, cursor.y + 1};
    }
    // The edge comes from the taskbar window's rectangle compared against half the screen size.
    edge = TaskbarEdgeOf(bar, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    return TRUE;
}

// The main window, parent of both popups; its handler is the main handler.
CGlimmoraDlg* MainDialog() { return CGlimmoraDlg::GetMainDialog(); }

}  // namespace

void SetNotifyIconFunction(NotifyIconFunction function) { NotifyIcon() = std::move(function); }

void SetTrayIconLocator(TrayIconLocator locator) { Locator() = std::move(locator); }

void SetTrayVersionFunction(SystemVersionFunction function) { VersionFunction() = std::move(function); }

int TaskbarEdgeOf(const RECT& taskbar, int screenWidth, int screenHeight)
{
    // Example on a 1920×1080 screen: a taskbar {0, 1040, 1920, 1080} fails the left test (right
    // 1920) and the top test (top 1040). It passes the bottom test, as both 1040 and 1080 exceed
    // 540. A rectangle failing all three counts as right.
    if (taskbar.left < screenWidth / 2 && taskbar.right < screenWidth / 2) return kTaskbarLeft;
    if (taskbar.top < screenHeight / 2 && taskbar.bottom < screenHeight / 2) return kTaskbarTop;
    if (taskbar.top > screenHeight / 2 && taskbar.bottom > screenHeight / 2) return kTaskbarBottom;
    return kTaskbarRight;
}

POINT TrayPopupPosition(const RECT& icon, int edge, SIZE popup, int screenWidth)
{
    POINT at{(icon.left + icon.right) / 2 - popup.cx / 2, 0};
    // A top taskbar puts the popup below the icon, and every other edge puts it above,
    // kTrayPopupGap away.
    at.y = edge == kTaskbarTop ? icon.bottom + kTrayPopupGap : icon.top - kTrayPopupGap - popup.cy;
    // Example with a 300-wide popup on a 1920 screen: an icon {1800, 1050, 1824, 1074} gives x =
    // 1812 − 150 = 1662, which fits. An icon centred at 1850 would give 1700, whose right edge of
    // 2000 pulls x to 1619.
    if (at.x < 0) {
        at.x = 1;
    } else if (at.x + popup.cx > screenWidth) {
        at.x = screenWidth - 1 - popup.cx;
    }
    return at;
}

CSystemTray::CSystemTray() = default;

CSystemTray::~CSystemTray()
{
    // The icon is removed first. DestroyWindow then runs OnDestroy, which frees both popups and
    // leaves the later closes nothing to do.
    RemoveIcon();
    if (GetSafeHwnd() != nullptr) DestroyWindow();
    CloseMenu();
    ClosePopup();
}

BOOL CSystemTray::Create(CWnd* pParent, UINT nCallbackMessage, const std::wstring& tip, HICON hIcon, UINT nId)
{
    // At or below kLastMajorWithoutTray, no window or icon is made, and every later icon call does
    // nothing.
    if ((SystemVersion() & 0xFF) <= kLastMajorWithoutTray) {
        m_bEnabled = FALSE;
        return FALSE;
    }
    // The hidden window receives the icon's callbacks when no parent window exists, and it always
    // receives the popup timer and UM_TRAY_CLOSE_POPUPS.
    CreateEx(0, AfxRegisterWndClass(0), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);

    m_iconData = NOTIFYICONDATAW{};
    m_iconData.cbSize = sizeof m_iconData;
    m_iconData.hWnd = pParent != nullptr && pParent->GetSafeHwnd() != nullptr ? pParent->GetSafeHwnd() : m_hWnd;
    m_iconData.uID = nId;
    m_iconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_iconData.uCallbackMessage = nCallbackMessage;
    m_iconData.hIcon = hIcon;
    // A longer tip is cut to what the notification area holds.
    tip.copy(m_iconData.szTip, kTipCapacity - 1);

    // m_bEnabled records whether the shell accepted the icon, and the icon methods below do
    // nothing while it is FALSE.
    m_bEnabled = CallNotifyIcon(NIM_ADD, &m_iconData);
    return m_bEnabled;
}

void CSystemTray::HideIcon()
{
    if (!m_bEnabled || m_bHidden) return;
    m_iconData.uFlags = NIF_ICON;
    CallNotifyIcon(NIM_DELETE, &m_iconData);
    // m_bHidden pairs HideIcon with ShowIcon, so repeated calls of either do nothing.
    m_bHidden = TRUE;
}

void CSystemTray::ShowIcon()
{
    if (!m_bEnabled || !m_bHidden) return;
    m_iconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    CallNotifyIcon(NIM_ADD, &m_iconData);
    m_bHidden = FALSE;
}

void CSystemTray::SetIcon(HICON hIcon)
{
    if (!m_bEnabled) return;
    m_iconData.uFlags = NIF_ICON;
    m_iconData.hIcon = hIcon;
    CallNotifyIcon(NIM_MODIFY, &m_iconData);
}

void CSystemTray::RemoveIcon()
{
    if (!m_bEnabled) return;
    m_iconData.uFlags = 0;
    CallNotifyIcon(NIM_DELETE, &m_iconData);
    // After removal, the icon cannot be shown, hidden or changed again without another Create.
    m_bEnabled = FALSE;
}

void CSystemTray::PostClosePopups()
{
    // Posting defers the closing to the tray window's own message handling instead of the caller's
    // stack.
    if (GetSafeHwnd() != nullptr) PostMessage(UM_TRAY_CLOSE_POPUPS, 0, 0);
}

void CSystemTray::RefreshPopup()
{
    if (m_pPopup != nullptr && m_pPopup->GetHandler() != nullptr) m_pPopup->GetHandler()->InitUI();
}

// The tip is what the notification area shows as the icon's name: that, not the title, is
// what the icon is found by.
BOOL CSystemTray::GetTrayIconRect(RECT& rect, int& edge)
{
    const std::wstring name = m_iconData.szTip;
    return Locator() ? Locator()(name, rect, edge) : LocateThroughAccessibility(name, rect, edge);
}

LRESULT CSystemTray::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A zero callback message never counts as an icon notification.
    if (m_bEnabled && message == m_iconData.uCallbackMessage && message != 0) {
        OnTrayNotification(wParam, lParam);
    } else if (message == UM_TRAY_CLOSE_POPUPS) {
        // Destroyed properly, so that each window's own clean-up runs.
        CloseMenu();
        ClosePopup();
    }
    // Every message, handled here or not, still reaches the default processing.
    return CWnd::WindowProc(message, wParam, lParam);
}

LRESULT CSystemTray::OnTrayNotification(WPARAM id, LPARAM event)
{
    if (id != m_iconData.uID) return 0;
    // A notification that arrives while another is being handled is dropped but reported as
    // handled.
    if (m_bBusy) return 1;
    m_bBusy = TRUE;
    switch (LOWORD(event)) {
        case WM_LBUTTONDOWN:
            m_bLeftButtonDown = TRUE;
            break;
        case WM_LBUTTONUP:
            if (m_bLeftButtonDown) {
                m_bLeftButtonDown = FALSE;
                // The icon's rectangle is taken at release and kept for ShowPopup. The popup waits
                // for the timer, so a double click can cancel it.
                GetTrayIconRect(m_iconRect, m_nTaskbarEdge);
                m_nPopupTimer = PanelClock().SetTimer(m_hWnd, kTrayPopupTimerId, kTrayPopupDelayMs);
            }
            break;
        case WM_LBUTTONDBLCLK:
            KillPopupTimer();
            if (CGlimmoraDlg* main = MainDialog()) {
                // ID_RESTORE is sent rather than posted, so the window is restored before it is
                // brought to the front.
                main->SendMessage(WM_COMMAND, ID_RESTORE, 0);
                main->SetForegroundWindow();
            }
            break;
        case WM_RBUTTONDOWN:
            // A right press cancels a pending left-click popup.
            KillPopupTimer();
            break;
        case WM_RBUTTONUP:
            ShowMenu();
            break;
        default:
            break;
    }
    m_bBusy = FALSE;
    return 1;
}

void CSystemTray::KillPopupTimer()
{
    if (m_nPopupTimer == 0) return;
    PanelClock().KillTimer(m_hWnd, kTrayPopupTimerId);
    m_nPopupTimer = 0;
}

void CSystemTray::ShowMenu()
{
    CloseMenu();
    CGlimmoraDlg* main = MainDialog();
    m_pMenu = new CxSkinMenu;
    if (IHandler* handler = AppServices().CreateHandler(L"SystemTray")) {
        // The menu's commands act on the main window, so the handler serves that.
        handler->SetWindow(main != nullptr ? main->GetLayerPart() : nullptr);
        m_pMenu->AttachHandler(handler);
    }
    m_pMenu->SetAutoHide(TRUE);
    INmlController* controller = GetShellMarkupController();
    if (!m_pMenu->CDialog::Create(IDD_POPUP_DIALOG, main) || controller == nullptr ||
        !controller->CreateWindowFromFile(SkinMarkupPath(L"SystemTrayRClick"), static_cast<CxSkinObject*>(m_pMenu),
                                          nullptr)) {
        // A failed create or load frees the half-built menu.
        CloseMenu();
        return;
    }
    RemoveAsioItem();

    RECT icon{};
    int edge = kTaskbarRight;
    // When locating fails, the menu opens at the cursor.
    if (!GetTrayIconRect(icon, edge)) {
        POINT cursor{};
        ::GetCursorPos(&cursor);
        m_pMenu->TrackPopup(cursor.x, cursor.y);
        return;
    }
    const int middle = (icon.left + icon.right) / 2;
    // A top taskbar opens the menu below the icon's bottom, and any other edge opens it above the
    // icon's top, centred on the icon's middle.
    if (edge == kTaskbarTop) {
        m_pMenu->SetTrackingAlign(kAlignBelow);
        m_pMenu->TrackPopup(middle, icon.bottom);
    } else {
        m_pMenu->SetTrackingAlign(kAlignAbove);
        m_pMenu->TrackPopup(middle, icon.top);
    }
}

void CSystemTray::RemoveAsioItem()
{
    IDriverInstance* driver = GetDriverInstance();
    for (int i = 0;; ++i) {
        IxSkinMenuItem* item = m_pMenu->GetItem(i);
        if (item == nullptr) return;
        // Only the first item with this name is examined. It is removed when there is no driver or
        // the driver reports no support.
        if (item->GetName() == L"ASIO") {
            if (driver == nullptr || driver->IsAsioSupported() == 0) m_pMenu->RemoveItem(i);
            return;
        }
    }
}

void CSystemTray::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kTrayPopupTimerId) {
        // The timer is killed before the popup is built, so each left click yields at most one
        // popup.
        KillPopupTimer();
        ShowPopup();
        return;
    }
    CWnd::OnTimer(nIDEvent);
}

void CSystemTray::ShowPopup()
{
    ClosePopup();
    m_pPopup = new CxSkinDialog;
    if (IHandler* handler = AppServices().CreateHandler(L"SystemTray")) {
        // Unlike the menu's handler, which serves the main window, the popup's handler serves the
        // popup itself.
        handler->SetWindow(m_pPopup->GetLayerPart());
        m_pPopup->AttachHandler(handler);
    }
    m_pPopup->SetAutoHide(TRUE);
    m_pPopup->SetDragByBackground(FALSE);
    INmlController* controller = GetShellMarkupController();
    if (m_pPopup->CDialog::Create(IDD_POPUP_DIALOG, MainDialog()) && controller != nullptr &&
        controller->CreateWindowFromFile(SkinMarkupPath(L"SystemTrayLClick"), static_cast<CxSkinObject*>(m_pPopup),
                                         nullptr)) {
        // InitUI runs once the markup has built the controls, and RefreshPopup repeats it later.
        if (IHandler* handler = m_pPopup->GetHandler()) handler->InitUI();
    } else {
        ClosePopup();
        return;
    }
    CRect window;
    m_pPopup->GetWindowRect(&window);
    const POINT at = TrayPopupPosition(m_iconRect, m_nTaskbarEdge, window.Size(), ::GetSystemMetrics(SM_CXSCREEN));
    // Only the position changes, and the size set by the markup is kept.
    m_pPopup->SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
    m_pPopup->ShowWindow(SW_SHOW);
    m_pPopup->SetForegroundWindow();
}

void CSystemTray::ClosePopup()
{
    if (m_pPopup == nullptr) return;
    if (m_pPopup->GetSafeHwnd() != nullptr) m_pPopup->DestroyWindow();
    delete m_pPopup;
    m_pPopup = nullptr;
}

void CSystemTray::CloseMenu()
{
    if (m_pMenu == nullptr) return;
    if (m_pMenu->GetSafeHwnd() != nullptr) m_pMenu->DestroyWindow();
    delete m_pMenu;
    m_pMenu = nullptr;
}

void CSystemTray::OnDestroy()
{
    // The base handling runs first, and then both popups are freed, so a destroyed tray window
    // leaves none behind.
    CWnd::OnDestroy();
    CloseMenu();
    ClosePopup();
}
