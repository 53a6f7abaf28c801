#pragma once
// The program's icon in the notification area: a hidden window receives the icon's mouse
// notifications; a left click opens the volume popup after a short delay (so that a double
// click can restore the main window instead), a right click opens the command menu.
#include <afxwin.h>
#include <shellapi.h>

#include <functional>
#include <string>

class CxSkinDialog;
class CxSkinMenu;

constexpr UINT TRAY_ICON_ID = 484;
// Between the left click and the popup; a second click within it is a double click.
constexpr UINT_PTR kTrayPopupTimerId = 3456;
constexpr UINT kTrayPopupDelayMs = 300;
// The popup keeps this distance from the icon.
constexpr int kTrayPopupGap = 2;

// Edge of the screen the taskbar is on.
enum TaskbarEdge { kTaskbarLeft = 0, kTaskbarTop = 1, kTaskbarBottom = 2, kTaskbarRight = 3 };

// The shell's notification-area call (Shell_NotifyIconW); tests replace it to see what the
// shell is asked. An empty function restores the system's.
using NotifyIconFunction = std::function<BOOL(DWORD message, NOTIFYICONDATAW* data)>;
void SetNotifyIconFunction(NotifyIconFunction function);

// The system's version word (GetVersion): the major version is its low byte. Tests replace it
// to see the icon refused on an old system; an empty function restores the system's.
using SystemVersionFunction = std::function<DWORD()>;
void SetTrayVersionFunction(SystemVersionFunction function);

// Finds the screen rectangle of the notification-area icon whose accessible name is the
// given text, and the taskbar's edge; FALSE when the taskbar cannot be walked. Tests replace
// it (there is no taskbar under test); an empty function restores the accessibility walk.
using TrayIconLocator = std::function<BOOL(const std::wstring& name, RECT& rect, int& edge)>;
void SetTrayIconLocator(TrayIconLocator locator);

// The edge of a taskbar with this rectangle on a screen of that size.
int TaskbarEdgeOf(const RECT& taskbar, int screenWidth, int screenHeight);
// Where the popup of that size goes for an icon at that rectangle, kept on a screen of that width.
POINT TrayPopupPosition(const RECT& icon, int edge, SIZE popup, int screenWidth);

class CSystemTray : public CWnd {
public:
    CSystemTray();
    ~CSystemTray() override;

    BOOL Create(CWnd* pParent, UINT nCallbackMessage, const std::wstring& tip, HICON hIcon, UINT nId);
    void HideIcon();
    void ShowIcon();
    void SetIcon(HICON hIcon);
    void RemoveIcon();
    void PostClosePopups();
    // Fills the open popup again (after a volume change elsewhere).
    void RefreshPopup();
    BOOL GetTrayIconRect(RECT& rect, int& edge);

    virtual LRESULT OnTrayNotification(WPARAM id, LPARAM event);

    // State, for the main dialog and tests.
    BOOL IsEnabled() const { return m_bEnabled; }
    BOOL IsHidden() const { return m_bHidden; }
    const NOTIFYICONDATAW& GetIconData() const { return m_iconData; }
    CxSkinDialog* GetPopup() const { return m_pPopup; }
    CxSkinMenu* GetMenu() const { return m_pMenu; }
    BOOL IsPopupTimerRunning() const { return m_nPopupTimer != 0; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnDestroy() override;

private:
    void ShowMenu();
    void ShowPopup();
    void RemoveAsioItem();
    void KillPopupTimer();
    void ClosePopup();
    void CloseMenu();

    BOOL m_bEnabled = FALSE;
    BOOL m_bHidden = FALSE;
    NOTIFYICONDATAW m_iconData{};
    UINT_PTR m_nPopupTimer = 0;
    BOOL m_bLeftButtonDown = FALSE;
    CxSkinDialog* m_pPopup = nullptr;
    CxSkinMenu* m_pMenu = nullptr;
    BOOL m_bBusy = FALSE;
    RECT m_iconRect{};
    int m_nTaskbarEdge = kTaskbarRight;
};
