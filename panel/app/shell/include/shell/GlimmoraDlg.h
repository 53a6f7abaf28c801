#pragma once
// The panel's main window: the dialog whose modal loop is the program's main loop. It loads
// the main window's markup, runs the 500 ms timer, keeps the list of open popups and turns
// commands, system messages and the panel's private messages into work.
#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/WindowMessages.h"
#include "shell/UIDialog.h"

struct DeviceKey;
class CMainHandler;
class CSystemTray;

// Commands to the main dialog.
constexpr UINT ID_HIDE = 1001;
constexpr UINT ID_MINIMIZE = 1002;
constexpr UINT ID_WELCOME = 1010;
constexpr UINT ID_RESTORE = 32887;
constexpr UINT ID_EXIT = 32888;
constexpr UINT ID_SETTINGS = 32889;
constexpr UINT ID_CLOSE_NOW = 32890;

constexpr UINT_PTR kMainTimerId = 1234;
constexpr UINT kMainTimerPeriod = 500;
// A window whose left or top edge lies farther than this from 0 was moved off every screen.
constexpr int kOffScreenDistance = 10000;

class CGlimmoraDlg : public CUIDialog {
public:
    explicit CGlimmoraDlg(CWnd* pParent = nullptr);
    ~CGlimmoraDlg() override;

    // The running main dialog, or none.
    static CGlimmoraDlg* GetMainDialog();

    void RegisterChildDialog(CUIDialog* pDialog);
    void UnregisterChildDialog(CUIDialog* pDialog);
    BOOL IsChildDialogOpen(const std::wstring& name) const;
    void CloseChildDialogs();
    const std::vector<CUIDialog*>& GetChildDialogs() const { return m_childDialogs; }
    void ShowTrayIcon(int nShow);
    void ApplyCommandFlags(DWORD flags);
    void ApplyCommandFlag(DWORD flag);

    void OnHide();
    void OnMinimize();
    void OnRestore();
    void OnExit();
    void OnCloseNow();
    void OnShowSettings();
    void OnShowWelcome();

    BOOL OnInitDialog() override;
    void RefreshPosition() override;
    BOOL IsTimerRunning() const { return m_nTimer != 0; }
    BOOL IsHidePending() const { return m_bHidePending; }
    BOOL IsWelcomePending() const { return m_bWelcomePending; }
    // The notification-area icon, once it was first shown.
    CSystemTray* GetTray() const { return m_pTray.get(); }

    // The handler of the side panel now shown (none when no side panel is open); the main
    // handler keeps it current, and only it runs on UM_HANDLER_INITUI.
    void SetSidePanelHandler(IHandler* pHandler) { m_pSidePanelHandler = pHandler; }
    IHandler* GetSidePanelHandler() const { return m_pSidePanelHandler; }

    // Before Windows Vista the library reports no device or volume changes: the winmm mixer
    // and the audio device-interface notifications stand in for it.
    BOOL OpenMixer();
    BOOL CloseMixer();
    BOOL RegisterAudioDeviceNotification();
    BOOL IsMixerOpen() const { return m_hMixer != nullptr; }
    UINT GetMixerCount() const { return m_nMixerCount; }
    BOOL IsAudioDeviceNotificationRegistered() const { return m_hDeviceNotify != nullptr; }

    // Saves the layered back buffer as a PNG file; FALSE without a buffer or on a write error.
    BOOL SaveBackBufferPng(const std::wstring& path) const;
    // The same; why it was not saved, or empty when it was.
    std::wstring WriteSnapshot(const std::wstring& path) const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnCancel() override;
    void OnSysCommand(UINT nID, LPARAM lParam) override;
    void OnPaint() override;
    // Back from minimised: the whole back buffer is handed to the window again.
    void OnSize(UINT nType, int cx, int cy) override;
    HCURSOR OnQueryDragIcon() override;
    void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) override;
    void OnDestroy() override;
    // Every key but Escape: the dialog manager turns Escape into IDCANCEL (OnCancel).
    UINT OnGetDlgCode() override { return DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS; }
    BOOL IsInitUITarget(IHandler* pHandler) const override
    {
        return pHandler != nullptr && pHandler == m_pSidePanelHandler;
    }

private:
    IHandler* MainHandler() const { return GetHandler(); }
    CMainHandler* Main() const;
    // Re-reads the devices after one arrived or went away.
    void OnDeviceArrivalOrRemoval(int nArrived);
    void CloseAsioPanels();
    // The private messages of driver events; FALSE for any other message.
    BOOL OnDriverEventMessage(UINT message, WPARAM wParam);
    void OnInstanceMessage(WPARAM wParam);
    void OnMovedOffScreen();
    void OnMainTimer();
    // WM_DEVICECHANGE: an audio device interface came or went.
    void OnDeviceChange(WPARAM event, LPARAM data);
    // The mixer's line or control changed (before Vista only).
    void OnMixerChange();
    void UnregisterAudioDeviceNotification();

    HICON m_hAppIcon = nullptr;
    HICON m_hTrayIcon = nullptr;
    std::unique_ptr<CSystemTray> m_pTray;
    UINT m_nTrayMessage = 0;
    UINT_PTR m_nTimer = 0;
    BOOL m_bWelcomePending = FALSE;
    BOOL m_bHidePending = FALSE;
    BOOL m_bFullScreenApp = FALSE;
    BOOL m_bMinimised = FALSE;
    UINT m_nMixerCount = 0;
    HMIXER m_hMixer = nullptr;
    MIXERCAPSW m_mixerCaps{};
    HDEVNOTIFY m_hDeviceNotify = nullptr;
    // "winmm_devicechange", registered before Vista only (0: not handled).
    UINT m_nWinmmDeviceChange = 0;
    IHandler* m_pSidePanelHandler = nullptr;
    std::vector<CUIDialog*> m_childDialogs;
};

// Set once ID_CLOSE_NOW starts; driver events are ignored afterwards.
bool IsMainDialogClosing();
// Set by driver events whose values the next timer tick must re-check.
void SetTimerRecheck();
bool TakeTimerRecheck();

// The message a driver event becomes (0: none; types 5 and 14 refresh a side panel in place).
UINT DriverEventMessage(int eventType, unsigned int eventKind);

// The snapshot file of the main window's back buffer asked for by the environment variable
// "QYX_PANEL_SNAPSHOT"; empty when not asked. With "QYX_PANEL_SNAPSHOT_QUIT" set to 1 the
// program closes after saving it.
std::wstring SnapshotPathFromEnvironment();
// The program's exit code once its main window has gone: a snapshot asked for and not written
// (a save that failed, or a start that never opened its window, as a second instance's) turns a
// clean end into kSnapshotNotWritten, and why goes to the error output.
inline constexpr int kSnapshotNotWritten = 3;
int SnapshotExitCode(int exitCode);

// Registered with the configuration library; it may call this on its own thread.
void CALLBACK DriverEventCallback(void* context, const DeviceKey* key, int eventType, unsigned int eventKind);
