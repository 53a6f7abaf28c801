/*
 * Runs the panel's main window. OnInitDialog connects the driver, loads the markup window and
 * starts the timer, tray icon and appbar registration; OnDestroy and OnCloseNow tear them down
 * again. Driver events arrive on the configuration library's thread through DriverEventCallback,
 * which maps them with DriverEventMessage and only posts. WindowProc then dispatches them on the
 * UI thread to OnDriverEventMessage and the main handler. Before Vista, the window also listens to
 * the winmm mixer and to audio device-interface broadcasts. The atomics g_closing and
 * g_timerRecheck are shared between threads: the first stops event delivery once shutdown begins,
 * and the second tells the main timer to re-read values.
 */
#include "shell/GlimmoraDlg.h"

#include "shell/InstanceNames.h"

#include <windows.h>
#include <dbt.h>
#include <gdiplus.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "shell/AppServices.h"
#include "shell/AppSettings.h"
#include "base/Helpers.h"
#include "base/PanelClock.h"
#include "base/Resource.h"
#include "shell/BaseHandler.h"
#include "shell/MainHandler.h"
#include "shell/MainWindowClient.h"
#include "shell/MessageBox.h"
#include "shell/SystemTray.h"
#include "device/DriverInstance.h"
#include "markup/MarkupHost.h"
#include "markup/NmlController.h"
#include "markup/NmlObject.h"

namespace {

// Set by the constructor. The destructor clears it only if it still points at the dialog being
// destroyed. DriverEventCallback reads it from the library's thread.
CGlimmoraDlg* g_mainDialog = nullptr;
// Set to true by OnDestroy and by the first OnCloseNow, and reset to false by the constructor and
// OnInitDialog. It is atomic because DriverEventCallback reads it off the UI thread.
std::atomic<bool> g_closing{false};
// Set from the callback thread on a UM_DEVICE_EVENT_128 and consumed by OnMainTimer. Several
// events before one tick cause a single re-check.
std::atomic<bool> g_timerRecheck{false};

// Milliseconds that OnDeviceArrivalOrRemoval waits, through PanelClock, before querying a newly
// arrived device.
constexpr DWORD kDeviceArrivalSettleMs = 500;

// Registered in the constructor to get the message id that the tray icon uses to call back into
// this window.
const wchar_t kTrayMessageName[] = L"Glimmora tray notification";
// Sent by winmm before Vista when the default audio device changes.
const wchar_t kWinmmDeviceChangeMessage[] = L"winmm_devicechange";
// KSCATEGORY_AUDIO: the device-interface class of every audio device.
constexpr GUID kAudioInterfaceClass = {0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
// OpenMixer opens and watches only this mixer, even when several exist.
constexpr UINT kFirstMixer = 0;
// ApplyCommandFlags applies set flags in this order, whatever their bit values. For example,
// delete-data together with quit deletes the files before ID_EXIT is posted.
constexpr UINT kCommandFlagOrder[] = {CMDFLAG_NO_DEVICE, CMDFLAG_HIDDEN, CMDFLAG_DELETE_DATA, CMDFLAG_REINITIALISE,
                                      CMDFLAG_QUIT};

// May return null; every caller in this file checks before using the record.
CAppSettings* Settings() { return AppServices().GetSettings(); }

// Hiding to the tray is allowed only when this is true; otherwise close falls back to closing and
// a hidden start falls back to minimising.
bool SystemTrayOn() { return Settings() != nullptr && Settings()->SystemTray != 0; }

// GDI+ reports the byte size of the codec array together with the strings it points into, so the
// buffer is sized by bytes rather than by count. Returns false, leaving clsid untouched, when GDI+
// fails or lists no encoder with the image/png MIME type.
bool GetPngEncoder(CLSID& clsid)
{
    UINT count = 0, bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0) return false;
    std::vector<BYTE> buffer(bytes);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, bytes, codecs) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i) {
        if (std::wstring(codecs[i].MimeType) == L"image/png") {
            clsid = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

// An unset variable gives length 0. A value too long for the buffer makes GetEnvironmentVariableW
// return the size it needs, which is at least MAX_PATH. Both cases yield an empty string, so a
// truncated value is never returned.
std::wstring EnvironmentValue(const wchar_t* name)
{
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

}  // namespace

bool IsMainDialogClosing() { return g_closing; }

void SetTimerRecheck() { g_timerRecheck = true; }

// Reads and clears the request in one atomic step, so a request that arrives between the read and
// the clear is not lost.
bool TakeTimerRecheck() { return g_timerRecheck.exchange(false); }

// Empty when the variable is unset or too long; an empty path turns snapshots off in OnInitDialog
// and SnapshotExitCode.
std::wstring SnapshotPathFromEnvironment() { return EnvironmentValue(L"QYX_PANEL_SNAPSHOT"); }

namespace {
// Why the snapshot asked for was not written; empty once it was. Set by the main window.
std::wstring g_snapshotFailure = L"the main window never opened";

// EnumWindows callback. It stops at the first top-level window of another process that carries the
// instance property, and stores that process id in the DWORD behind lParam. Returning FALSE ends
// the enumeration, which makes EnumWindows itself return FALSE.
BOOL CALLBACK FindOtherInstanceWindow(HWND hWnd, LPARAM lParam)
{
    DWORD process = 0;
    ::GetWindowThreadProcessId(hWnd, &process);
    if (process == ::GetCurrentProcessId() || ::GetPropW(hWnd, kInstanceWindowProperty) == nullptr) return TRUE;
    *reinterpret_cast<DWORD*>(lParam) = process;
    return FALSE;
}

// Writes the text as UTF-8 to the standard error handle and does nothing when the process has
// none. The first conversion only measures the output; the second fills a buffer of exactly that
// size.
void WriteToErrorOutput(const std::wstring& text)
{
    HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
    const int bytes =
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), bytes, nullptr,
                          nullptr);
    DWORD written = 0;
    ::WriteFile(error, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}
}  // namespace

// When a snapshot was asked for and g_snapshotFailure is not empty, reports the reason on standard
// error. It then turns a zero exit code into kSnapshotNotWritten and keeps a nonzero one. Without
// a snapshot path, or after a successful write, the code passes through unchanged.
int SnapshotExitCode(int exitCode)
{
    const std::wstring path = SnapshotPathFromEnvironment();
    if (path.empty() || g_snapshotFailure.empty()) return exitCode;
    std::wstring why = g_snapshotFailure;
    // The usual reason for a start that never opens its window: it was a second instance.
    DWORD other = 0;
    // Only the initial reason, which OnInitDialog replaces once the markup loads, leads to the
    // search. A FALSE result from EnumWindows means the callback found a marked window of another
    // process.
    if (why == L"the main window never opened" &&
        !::EnumWindows(&FindOtherInstanceWindow, reinterpret_cast<LPARAM>(&other)))
        why += L": another instance of the program runs (process " + std::to_wstring(other) + L")";
    WriteToErrorOutput(L"QyxKlenora: the snapshot " + path + L" was not written: " + why + L"\n");
    return exitCode != 0 ? exitCode : kSnapshotNotWritten;
}

// The event type is checked first, and the kind is read only when the type matches none of the
// listed cases. For example, type 3 with kind 16 gives UM_DEVICE_ARRIVED, while type 8 gives
// UM_TEST_SOUND_DONE whatever its kind. Anything unmapped yields 0, which the callback drops.
UINT DriverEventMessage(int eventType, unsigned int eventKind)
{
    switch (eventType) {
        case 0:
        case 1:
        case 2:
            return UM_RELAY_NOTIFY;
        case 5:
        case 14:
            return UM_REFRESH_NAMED_SIDE_PANEL;
        case 8:
            return UM_TEST_SOUND_DONE;
        case 12:
        case 13:
            return UM_DEVICE_EVENT_128;
        default:
            break;
    }
    // Kinds are compared as exact values, so a kind with two bits set, such as 2|64, matches no
    // case and yields 0.
    switch (eventKind) {
        case 0:
            return UM_DEVICE_EVENT_0;
        case 1:
        case 16:
            return UM_DEVICE_ARRIVED;
        case 2:
        case 4:
        case 8:
        case 32:
            return UM_DEVICE_REMOVED;
        case 64:
            return UM_DEFAULT_DEVICE_CHANGED;
        case 128:
            return UM_DEVICE_EVENT_128;
        case 256:
            return UM_DEVICE_EVENT_256;
        case 512:
            return UM_DEVICE_EVENT_512;
        default:
            return 0;
    }
}

// The configuration library calls this on a thread of its own: it only posts, so that every
// refresh runs on the UI thread and nothing here touches a handler.
void CALLBACK DriverEventCallback(void*, const DeviceKey*, int eventType, unsigned int eventKind)
{
    CGlimmoraDlg* main = CGlimmoraDlg::GetMainDialog();
    // Both closing flags and a live window handle are checked before posting, so no event is
    // queued for a window that is going away.
    if (g_closing || AppServices().IsClosing() || main == nullptr || main->GetSafeHwnd() == nullptr) return;
    const UINT message = DriverEventMessage(eventType, eventKind);
    // The event type rides along as wParam because OnDriverEventMessage picks the side panel from
    // it.
    if (message == UM_REFRESH_NAMED_SIDE_PANEL) {
        main->PostMessage(message, static_cast<WPARAM>(eventType), 0);
    } else if (message != 0) {
        // A thread sees only its own message queue, so a queued copy can be removed on the UI
        // thread alone: it re-posts the message there uniquely.
        main->PostMessage(UM_RELAY_NOTIFY, message == UM_RELAY_NOTIFY ? UM_VOLUME_CHANGED : message, 0);
    }
    if (message == UM_DEVICE_EVENT_128) SetTimerRecheck();
}

// --- construction ------------------------------------------------------------------------------

CGlimmoraDlg::CGlimmoraDlg(CWnd* pParent) : CUIDialog(IDD_MAIN_DIALOG, pParent)
{
    HINSTANCE module = ::GetModuleHandleW(nullptr);
    m_hAppIcon = ::LoadIconW(module, MAKEINTRESOURCEW(IDR_MAINFRAME));
    // The tray icon comes from the skin folder. When that file cannot be loaded, a copy of the
    // application icon is used instead, so the destructor can destroy m_hTrayIcon whichever source
    // it came from.
    const std::wstring trayIcon = AppServices().GetSkinFolder() + L"Main\\SystemTray.ico";
    m_hTrayIcon = static_cast<HICON>(::LoadImageW(nullptr, trayIcon.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
    if (m_hTrayIcon == nullptr) m_hTrayIcon = ::CopyIcon(m_hAppIcon);
    m_nTrayMessage = ::RegisterWindowMessageW(kTrayMessageName);
    // The welcome is shown at most once: the flag is cleared when OnInitDialog or OnRestore first
    // posts ID_WELCOME.
    m_bWelcomePending = Settings() != nullptr && Settings()->WelcomeMsg != 0;
    // Set before the window exists. DriverEventCallback still waits for a window handle before
    // posting anything.
    g_mainDialog = this;
    SetMarkupMainWindow(static_cast<CxSkinObject*>(this));
    // The program has one main dialog; a new one starts open.
    g_closing = false;
}

CGlimmoraDlg::~CGlimmoraDlg()
{
    m_pTray.reset();
    // The settings record holds a callback that captured this dialog; clearing it keeps the
    // settings dialog from calling into a destroyed one.
    if (Settings() != nullptr) Settings()->SetTrayIconHandler(nullptr);
    if (m_hTrayIcon != nullptr) ::DestroyIcon(m_hTrayIcon);
    m_childDialogs.clear();
    if (g_mainDialog == this) g_mainDialog = nullptr;
    if (GetMarkupMainWindow() == static_cast<CxSkinObject*>(this)) SetMarkupMainWindow(nullptr);
}

CGlimmoraDlg* CGlimmoraDlg::GetMainDialog() { return g_mainDialog; }

// --- child dialogs --------------------------------------------------------------------------------

void CGlimmoraDlg::RegisterChildDialog(CUIDialog* pDialog) { m_childDialogs.push_back(pDialog); }

// Removes only the first matching entry; a pointer that is not registered is ignored.
void CGlimmoraDlg::UnregisterChildDialog(CUIDialog* pDialog)
{
    const auto it = std::find(m_childDialogs.begin(), m_childDialogs.end(), pDialog);
    if (it != m_childDialogs.end()) m_childDialogs.erase(it);
}

// Matches by name, so any open child with that name counts.
BOOL CGlimmoraDlg::IsChildDialogOpen(const std::wstring& name) const
{
    return std::any_of(m_childDialogs.begin(), m_childDialogs.end(),
                       [&](const CUIDialog* dialog) { return dialog->GetName() == name; });
}

void CGlimmoraDlg::CloseChildDialogs()
{
    // Closing a popup unregisters it, so work on a copy.
    const std::vector<CUIDialog*> children = m_childDialogs;
    // Closes the newest child first. The list is cleared afterwards even if some child did not
    // unregister itself.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (IHandler* handler = (*it)->GetHandler()) handler->OnClose();
        (*it)->SendMessage(WM_COMMAND, IDCANCEL, 0);
    }
    m_childDialogs.clear();
}

// Zero hides the icon but keeps the tray object for later. Nonzero creates the tray object on
// first use and then shows it; its tip is the translated tray string, or the program title when no
// translation exists.
void CGlimmoraDlg::ShowTrayIcon(int nShow)
{
    if (!nShow) {
        if (m_pTray != nullptr) m_pTray->HideIcon();
        return;
    }
    if (m_pTray == nullptr) {
        m_pTray = std::make_unique<CSystemTray>();
        std::wstring tip = AppServices().GetLanguageString(L"ml_Main_TrayMenu_SystemTray");
        if (tip.empty()) tip = AppServices().GetTitle();
        m_pTray->Create(nullptr, m_nTrayMessage, tip, m_hTrayIcon, TRAY_ICON_ID);
    }
    m_pTray->ShowIcon();
}

void CGlimmoraDlg::ApplyCommandFlags(DWORD flags)
{
    for (UINT flag : kCommandFlagOrder) {
        if (flags & flag) ApplyCommandFlag(flag);
    }
}

void CGlimmoraDlg::ApplyCommandFlag(DWORD flag)
{
    switch (flag) {
        case CMDFLAG_NO_DEVICE:
            // Without a device the window hides and loses its tray icon, leaving the program
            // invisible until OnDeviceArrivalOrRemoval shows the icon again.
            PostMessage(WM_COMMAND, ID_HIDE, 0);
            ShowTrayIcon(0);
            break;
        case CMDFLAG_HIDDEN:
            if (SystemTrayOn()) {
                // While this is set, OnRestore ignores restore requests; OnHide clears it once the
                // window is actually hidden.
                m_bHidePending = TRUE;
                PostMessage(WM_COMMAND, ID_HIDE, 0);
            } else {
                CLayerDialog::Invalidate(TRUE);
                PostMessage(WM_COMMAND, ID_MINIMIZE, 0);
            }
            break;
        case CMDFLAG_DELETE_DATA:
            AppServices().DeleteDataFiles();
            break;
        case CMDFLAG_REINITIALISE:
            if (CMainHandler* main = Main()) main->Reinitialise();
            break;
        case CMDFLAG_QUIT:
            PostMessage(WM_COMMAND, ID_EXIT, 0);
            break;
        default:
            break;
    }
}

// --- start-up -----------------------------------------------------------------------------------------

BOOL CGlimmoraDlg::OnInitDialog()
{
    CUIDialog::OnInitDialog();

    HWND desktop = ::GetDesktopWindow();
    HDC desktopDC = ::GetWindowDC(desktop);
    // Falls back to 96 dots per inch when the desktop gives no device context.
    const int dpi = desktopDC != nullptr ? ::GetDeviceCaps(desktopDC, LOGPIXELSX) : 96;
    if (desktopDC != nullptr) ::ReleaseDC(desktop, desktopDC);
    AppServices().SetScreenDpi(dpi);
    SetMarkupScreenDpi(dpi);

    // The settings dialog switches the icon through the settings record; without the icon a
    // hidden window could not be brought back, so it is shown again.
    if (Settings() != nullptr) {
        Settings()->SetTrayIconHandler([this](int on) {
            ShowTrayIcon(on);
            if (!on && !IsWindowVisible()) SendMessage(WM_COMMAND, ID_RESTORE, 0);
        });
    }

    ModifyStyle(0, WS_SYSMENU | WS_MINIMIZEBOX);
    // A second start finds this window by the mark, whatever language either runs under.
    ::SetPropW(m_hWnd, kInstanceWindowProperty, reinterpret_cast<HANDLE>(1));
    SetIcon(m_hAppIcon, TRUE);
    SetIcon(m_hAppIcon, FALSE);
    // Kept so that transparency can be applied again if loading the markup changes it.
    const int transparency = Settings() != nullptr ? Settings()->UITransparent : 0;
    SetTransparency(transparency, FALSE);

    // On Vista and later, m_nWinmmDeviceChange stays 0, so WindowProc never compares against it.
    if (!AppServices().IsVistaOrLater()) {
        OpenMixer();
        RegisterAudioDeviceNotification();
        m_nWinmmDeviceChange = ::RegisterWindowMessageW(kWinmmDeviceChangeMessage);
    }

    IDriverInstance* driver = GetDriverInstance();
    // A main dialog made after an earlier one closed (tests make several) hears the driver again.
    g_closing = false;
    if (driver != nullptr) {
        // Events raised during the refresh below are only posted, so they wait in the queue until
        // the message loop runs.
        driver->RegisterNotificationCallback(DriverEventCallback);
        driver->RefreshDeviceList();
        // The worker it may start belongs to the driver-access object, which waits for it.
        driver->ApplyFeatureDefaults();
    }

    // If no handler is created, Main() returns null and OnDriverEventMessage swallows the driver
    // messages without acting on them.
    if (IHandler* handler = AppServices().CreateHandler(L"MainWindow")) {
        handler->SetWindow(GetLayerPart());
        AttachHandler(handler);
    }

    INmlController* controller = GetShellMarkupController();
    if (controller == nullptr ||
        !controller->CreateWindowFromFile(SkinMarkupPath(L"MainWindow"), static_cast<CxSkinObject*>(this), nullptr)) {
        // Posted rather than run directly so that OnInitDialog returns first. g_snapshotFailure
        // keeps its initial reason in this case.
        PostMessage(WM_COMMAND, ID_CLOSE_NOW, 0);
    } else {
        if (GetTransparency() != transparency) SetTransparency(transparency, FALSE);
        // The markup shapes the window only for a window handler; while the main window has
        // none in the program, shape it here so that it shows.
        if (GetHandler() == nullptr) CxSkinDialog::Create();
        const DWORD flags = AppServices().GetCommandFlags();
        // The UI is initialised and the welcome posted only when the window starts visible. A
        // hidden start leaves m_bWelcomePending set for OnRestore.
        if ((flags & (CMDFLAG_HIDDEN | CMDFLAG_NO_DEVICE)) == 0) {
            if (MainHandler() != nullptr) MainHandler()->InitUI();
            CLayerDialog::Invalidate(TRUE);
            // A device that came while the window was being built is shown at once.
            if (driver != nullptr && driver->CountSupportedDevices() > driver->GetDeviceCount()) {
                driver->RefreshDeviceList();
                if (CMainHandler* main = Main()) main->RefreshPanels(0);
            }
            if (m_bWelcomePending) {
                m_bWelcomePending = FALSE;
                PostMessage(WM_COMMAND, ID_WELCOME, 0);
            }
        }
        // The timer also runs for hidden starts; OnCloseNow kills it.
        m_nTimer = PanelClock().SetTimer(m_hWnd, kMainTimerId, kMainTimerPeriod);
        if (SystemTrayOn()) ShowTrayIcon(1);
        // Applied after the timer and tray icon exist, so a hidden start already has its icon when
        // ID_HIDE arrives.
        if (flags != 0) ApplyCommandFlags(flags);
        if (!SnapshotPathFromEnvironment().empty()) {
            g_snapshotFailure = L"the main window closed before saving it";
            PostMessage(UM_SAVE_SNAPSHOT, 0, 0);
        }
    }

    // Runs whether or not the markup loaded.
    if (driver != nullptr) driver->RestoreListenToDevice();

    // Registering as an appbar makes the shell send UM_APPBAR_NOTIFY, which is how full-screen
    // programs are noticed.
    APPBARDATA appBar{};
    appBar.cbSize = sizeof appBar;
    appBar.hWnd = m_hWnd;
    appBar.uCallbackMessage = UM_APPBAR_NOTIFY;
    ::SHAppBarMessage(ABM_NEW, &appBar);
    return TRUE;
}

// --- messages ------------------------------------------------------------------------------------------

LRESULT CGlimmoraDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Registered message ids are not constants, so they are compared before the switch. The check
    // against 0 keeps an id that was never obtained from matching message 0.
    if (message != 0 && message == AppServices().GetInstanceMessage()) {
        OnInstanceMessage(wParam);
    } else if (m_nWinmmDeviceChange != 0 && message == m_nWinmmDeviceChange) {
        // PostUniqueMessage merges bursts of winmm notices into one pending message.
        PostUniqueMessage(UM_DEFAULT_DEVICE_CHANGED, 0, 0);
    } else {
        switch (message) {
            case WM_TIMER:
                if (wParam == kMainTimerId) OnMainTimer();
                break;
            case WM_MOVE: {
                CRect window;
                GetWindowRect(&window);
                // A window is treated as off screen when either coordinate lies beyond
                // kOffScreenDistance, such as the far-off position Windows gives a minimised
                // window.
                if (std::abs(window.left) > kOffScreenDistance || std::abs(window.top) > kOffScreenDistance) {
                    OnMovedOffScreen();
                }
                break;
            }
            case WM_QUERYENDSESSION:
                // Settings are saved while the session may still end without a normal close.
                if (Settings() != nullptr) Settings()->Save();
                break;
            case WM_DISPLAYCHANGE:
                // Position refreshes wait while a full-screen program runs; the appbar notice
                // below catches up when it leaves.
                if (!m_bFullScreenApp) PostMessage(UM_REFRESH_POSITION, 0, 0);
                break;
            case UM_APPBAR_NOTIFY:
                if (wParam == ABN_FULLSCREENAPP) {
                    if (lParam != 0) {
                        m_bFullScreenApp = TRUE;
                    } else if (m_bFullScreenApp) {
                        m_bFullScreenApp = FALSE;
                        PostMessage(UM_REFRESH_POSITION, 0, 0);
                    }
                }
                break;
            case UM_REFRESH_POSITION:
                RefreshPosition();
                break;
            case WM_DEVICECHANGE:
                OnDeviceChange(wParam, lParam);
                break;
            case MM_MIXM_LINE_CHANGE:
            case MM_MIXM_CONTROL_CHANGE:
                if (!AppServices().IsVistaOrLater() && !g_closing) OnMixerChange();
                break;
            case UM_RELAY_NOTIFY:
                // Re-posting happens on the UI thread, where PostUniqueMessage can see a copy that
                // is already queued. A wParam of 0 is dropped.
                if (wParam != 0) PostUniqueMessage(static_cast<UINT>(wParam), 0, 0);
                break;
            case UM_DEVICE_REMOVED:
            case UM_DEVICE_ARRIVED:
            case UM_DEFAULT_DEVICE_CHANGED:
            case UM_VOLUME_CHANGED:
            case UM_TEST_SOUND_DONE:
            case UM_DEVICE_EVENT_128:
            case UM_DEVICE_EVENT_256:
            case UM_DEVICE_EVENT_512:
            case UM_DEVICE_EVENT_0:
            case UM_DEVICE_EVENT_CODE:
            case UM_REFRESH_NAMED_SIDE_PANEL:
            case UM_SHOW_SETTING_PANEL:
            case UM_SHOW_SURROUND_PANEL:
                // Returns without passing to CUIDialog, so these private messages never reach the
                // base class. They are also dropped once closing has begun.
                if (!g_closing) OnDriverEventMessage(message, wParam);
                return 0;
            case UM_SAVE_SNAPSHOT: {
                // WriteSnapshot returns an empty reason on success, which makes SnapshotExitCode
                // report nothing. The quit follows only when the second variable is exactly 1,
                // whether or not the write succeeded.
                g_snapshotFailure = WriteSnapshot(SnapshotPathFromEnvironment());
                if (EnvironmentValue(L"QYX_PANEL_SNAPSHOT_QUIT") == L"1") PostMessage(WM_COMMAND, ID_EXIT, 0);
                break;
            }
            default:
                break;
        }
    }
    return CUIDialog::WindowProc(message, wParam, lParam);
}

void CGlimmoraDlg::OnInstanceMessage(WPARAM wParam)
{
    // Values from 1 to 16 are treated as command flags from another start: they are stored and
    // applied. Any other value, such as 0, asks for the window instead.
    if (wParam >= 1 && wParam <= 16) {
        AppServices().SetCommandFlags(static_cast<DWORD>(wParam));
        ApplyCommandFlags(static_cast<DWORD>(wParam));
        return;
    }
    IDriverInstance* driver = GetDriverInstance();
    if (driver != nullptr && driver->GetActiveDeviceCount() > 0) {
        OnRestore();
        SetForegroundWindow();
        // Making the window topmost and then not topmost raises it above other windows without
        // leaving it always on top.
        SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetWindowPos(HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    } else if (driver != nullptr && driver->IsDeviceJackEmpty()) {
        ShowDeviceJackEmptyMessage();
    } else {
        ShowDeviceNotExistMessage();
    }
}

// Driver events that may have changed values outside the panel set the re-check flag.
void CGlimmoraDlg::OnMainTimer()
{
    if (!TakeTimerRecheck()) return;
    CMainHandler* main = Main();
    if (main == nullptr) return;
    int changedMain = 0, changedPage = 0, changedSide = 0;
    std::wstring key;
    // CheckModified fills the three counters and the key; ApplyModified runs only when it reports
    // a change.
    if (main->CheckModified(changedMain, changedPage, changedSide, key))
        main->ApplyModified(changedMain, changedPage, changedSide, key);
}

// Null when there is no handler or the handler is not a CMainHandler.
CMainHandler* CGlimmoraDlg::Main() const { return dynamic_cast<CMainHandler*>(GetHandler()); }

BOOL CGlimmoraDlg::OnDriverEventMessage(UINT message, WPARAM wParam)
{
    CMainHandler* main = Main();
    switch (message) {
        case UM_DEVICE_REMOVED:
            // Arrival and removal are handled even without a main handler;
            // OnDeviceArrivalOrRemoval checks for one itself.
            OnDeviceArrivalOrRemoval(0);
            return TRUE;
        case UM_DEVICE_ARRIVED:
            OnDeviceArrivalOrRemoval(1);
            return TRUE;
        default:
            break;
    }
    // Without a handler, known messages still count as handled, but nothing is done with them.
    if (main == nullptr) {
        return message == UM_DEFAULT_DEVICE_CHANGED || message == UM_VOLUME_CHANGED || message == UM_TEST_SOUND_DONE ||
               message == UM_DEVICE_EVENT_128 || message == UM_DEVICE_EVENT_256 || message == UM_DEVICE_EVENT_512 ||
               message == UM_DEVICE_EVENT_0 || message == UM_DEVICE_EVENT_CODE ||
               message == UM_REFRESH_NAMED_SIDE_PANEL || message == UM_SHOW_SETTING_PANEL ||
               message == UM_SHOW_SURROUND_PANEL;
    }
    switch (message) {
        case UM_DEFAULT_DEVICE_CHANGED:
            main->OnDefaultDeviceChanged();
            return TRUE;
        case UM_VOLUME_CHANGED:
            main->OnVolumeChanged();
            if (m_pTray != nullptr) m_pTray->RefreshPopup();
            return TRUE;
        case UM_TEST_SOUND_DONE:
            main->OnTestSoundDone();
            return TRUE;
        case UM_DEVICE_EVENT_128:
            main->OnDeviceEvent(0, 128);
            return TRUE;
        case UM_DEVICE_EVENT_256:
            main->OnDeviceEvent(0, 256);
            return TRUE;
        case UM_DEVICE_EVENT_512:
            main->OnDeviceEvent(0, 512);
            return TRUE;
        case UM_DEVICE_EVENT_0:
            main->OnDeviceEvent(0, 0);
            return TRUE;
        case UM_DEVICE_EVENT_CODE:
            // The code goes as the event and wParam as its value.
            main->OnDeviceEvent(static_cast<int>(UM_DEVICE_EVENT_CODE), static_cast<int>(wParam));
            return TRUE;
        case UM_REFRESH_NAMED_SIDE_PANEL:
            // wParam holds the driver event type from the callback: 5 selects Boost, and any other
            // type selects Vol.
            main->RefreshSidePanelIfNamed(wParam == 5 ? L"Boost" : L"Vol");
            return TRUE;
        case UM_SHOW_SETTING_PANEL:
            main->OnShowSettingPanel(static_cast<int>(wParam));
            return TRUE;
        case UM_SHOW_SURROUND_PANEL:
            main->OnShowSurroundPanel(static_cast<int>(wParam));
            return TRUE;
        default:
            return FALSE;
    }
}

void CGlimmoraDlg::OnDeviceArrivalOrRemoval(int nArrived)
{
    CMainHandler* main = Main();
    IDriverInstance* driver = GetDriverInstance();
    if (main == nullptr || driver == nullptr) return;
    if (nArrived) {
        // The new endpoints need a moment before the library lists them completely.
        PanelClock().Sleep(kDeviceArrivalSettleMs);
        // Listening is stopped while the list is rebuilt and restored at the end. If no supported
        // device is found, the early return leaves it stopped.
        driver->StopAllListenToDevice(0);
        if (driver->CountSupportedDevices() == 0) return;
        // An empty list means the window had been emptied for a removal, so any children still
        // open belong to a state that no longer exists.
        if (driver->GetDeviceCount() == 0) CloseChildDialogs();
        driver->RefreshDeviceList();
        driver->ApplyFeatureDefaults();
        // The default-device check is taken only once. The property is written back only when the
        // read succeeds and returns 0.
        if (AppServices().TakeDefaultDeviceCheck()) {
            int value = 0, parameter = 1;
            if (driver->GetMainOutputProperty(L"DefaultDeviceControl", &value, 0, sizeof value, &parameter, 0,
                                              sizeof parameter, 1, 0) == 0 &&
                value == 0) {
                parameter = 1;
                driver->SetMainOutputProperty(L"DefaultDeviceControl", &value, 0, sizeof value, &parameter, 0,
                                              sizeof parameter);
            }
            // When the current endpoint is not the main output, the side panel switches to the
            // main output's panel.
            if (driver->GetCurrentEndpointName() != driver->GetMainOutputEndpointName())
                main->ShowSidePanel(driver->GetEndpointPanelName(driver->GetMainOutputEndpointName()), 0);
        }
        main->RefreshPanels(1);
        if (SystemTrayOn()) ShowTrayIcon(1);
        main->RetryInitialSidePanel();
        driver->RestoreListenToDevice();
        return;
    }
    const int supported = driver->CountSupportedDevices();
    // Nothing is lost unless fewer devices are supported than listed. For example, with 3 listed
    // and 2 supported the code goes on, while 3 and 3 returns here.
    if (supported >= driver->GetDeviceCount()) return;
    // Read before the refresh, so the endpoint that was current can still be checked afterwards.
    const std::wstring current = driver->GetCurrentEndpointName();
    if (supported == 0) driver->StopAllListenToDevice(1);
    driver->RefreshDeviceList();
    if (supported == 0) {
        // The program stays running, hidden and without its icon, until a device comes back.
        CloseAsioPanels();
        OnHide();
        ShowTrayIcon(0);
        return;
    }
    // When the endpoint that was current is no longer in state 1, the panel of whichever endpoint
    // is current after the refresh is shown.
    if (driver->GetEndpointState(current) != 1)
        main->ShowSidePanel(driver->GetEndpointPanelName(driver->GetCurrentEndpointName()), 0);
    main->RefreshPanels(1);
}

void CGlimmoraDlg::OnDeviceChange(WPARAM event, LPARAM data)
{
    // Only arrival and removal notices that carry a broadcast record are read.
    if ((event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) || data == 0) return;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    // The class is read only from a record long enough to hold it.
    if (header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
        header->dbch_size < offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name))
        return;
    const auto* device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(data);
    if (!::IsEqualGUID(device->dbcc_classguid, kAudioInterfaceClass)) return;
    if (event == DBT_DEVICEARRIVAL) {
        // The new device may bring a mixer of its own.
        if (!AppServices().IsVistaOrLater()) OpenMixer();
        // Posted uniquely, so the several interfaces one device brings produce one refresh.
        PostUniqueMessage(UM_DEVICE_ARRIVED, 0, 0);
    } else {
        PostUniqueMessage(UM_DEVICE_REMOVED, 0, 0);
    }
}

// The mixer does not say what changed: the volume first, else the pages whose values the
// mixer also carries.
void CGlimmoraDlg::OnMixerChange()
{
    CMainHandler* main = Main();
    if (main == nullptr) return;
    if (main->IsVolumeModified()) {
        main->OnVolumeChanged();
        if (m_pTray != nullptr) m_pTray->RefreshPopup();
        return;
    }
    // Boost is tried only when no AGC panel was refreshed; HWEQ is refreshed in either case.
    if (!main->RefreshSidePanelIfNamed(L"AGC")) main->RefreshSidePanelIfNamed(L"Boost");
    main->RefreshSidePanelIfNamed(L"HWEQ");
}

BOOL CGlimmoraDlg::OpenMixer()
{
    // The previous mixer is closed first, so reopening after a device arrives does not leave a
    // handle open.
    CloseMixer();
    m_nMixerCount = ::mixerGetNumDevs();
    m_mixerCaps = MIXERCAPSW{};
    // No mixer counts as success, and m_hMixer stays null.
    if (m_nMixerCount == 0) return TRUE;
    HMIXER mixer = nullptr;
    // CALLBACK_WINDOW makes winmm send MM_MIXM_LINE_CHANGE and MM_MIXM_CONTROL_CHANGE to this
    // window. A failure to read the caps returns FALSE but leaves the mixer open.
    if (::mixerOpen(&mixer, kFirstMixer, reinterpret_cast<DWORD_PTR>(m_hWnd), 0, CALLBACK_WINDOW) != MMSYSERR_NOERROR)
        return FALSE;
    m_hMixer = mixer;
    return ::mixerGetDevCapsW(reinterpret_cast<UINT_PTR>(m_hMixer), &m_mixerCaps, sizeof m_mixerCaps) ==
           MMSYSERR_NOERROR;
}

BOOL CGlimmoraDlg::CloseMixer()
{
    if (m_hMixer == nullptr) return TRUE;
    const MMRESULT result = ::mixerClose(m_hMixer);
    // The handle is cleared even when closing fails, so the next call does not try again.
    m_hMixer = nullptr;
    return result == MMSYSERR_NOERROR;
}

// Any earlier registration is dropped first. On failure, a message box shows the error code and
// m_hDeviceNotify stays null.
BOOL CGlimmoraDlg::RegisterAudioDeviceNotification()
{
    UnregisterAudioDeviceNotification();
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kAudioInterfaceClass;
    m_hDeviceNotify = ::RegisterDeviceNotificationW(m_hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (m_hDeviceNotify != nullptr) return TRUE;
    const std::wstring text = FormatString(L"RegisterDeviceNotification failed: %d\n", ::GetLastError());
    ::MessageBoxW(m_hWnd, text.c_str(), L"Registration", MB_OK);
    return FALSE;
}

void CGlimmoraDlg::UnregisterAudioDeviceNotification()
{
    if (m_hDeviceNotify != nullptr) ::UnregisterDeviceNotification(m_hDeviceNotify);
    m_hDeviceNotify = nullptr;
}

// Windows are collected first and closed afterwards, so closing one does not disturb the
// enumeration. The match is case-sensitive and reads at most the first 100 characters of a title.
void CGlimmoraDlg::CloseAsioPanels()
{
    struct Search {
        HWND owner;
        std::vector<HWND> found;
    } search{m_hWnd, {}};
    ::EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto* s = reinterpret_cast<Search*>(context);
            wchar_t text[101] = {};
            // A top-level window's parent is its owner; GetParent names it only for popups.
            if (::GetWindow(window, GW_OWNER) == s->owner && ::GetWindowTextW(window, text, 101) > 0 &&
                std::wstring(text).find(L"ASIO") != std::wstring::npos)
                s->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    for (HWND window : search.found)
        ::SendMessageW(window, WM_CLOSE, 0, 0);
}

// Popups tied to the window's place (the device list, the tray's) would stay behind on screen.
void CGlimmoraDlg::OnMovedOffScreen()
{
    if (auto* client = dynamic_cast<IMainWindowClient*>(MainHandler())) client->CloseDeviceListPopup();
    if (m_pTray != nullptr) m_pTray->PostClosePopups();
}

BOOL CGlimmoraDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
        case ID_HIDE:
            OnHide();
            return TRUE;
        case ID_MINIMIZE:
            OnMinimize();
            return TRUE;
        case ID_WELCOME:
            OnShowWelcome();
            return TRUE;
        case ID_RESTORE:
            OnRestore();
            return TRUE;
        case ID_EXIT:
            OnExit();
            return TRUE;
        case ID_SETTINGS:
            OnShowSettings();
            return TRUE;
        case ID_CLOSE_NOW:
            OnCloseNow();
            return TRUE;
        default:
            return CUIDialog::OnCommand(wParam, lParam);
    }
}

void CGlimmoraDlg::OnHide()
{
    CloseChildDialogs();
    HWND active = ::GetActiveWindow();
    // An active popup parented to this window is hidden along with it.
    if (active != nullptr && active != m_hWnd && ::GetParent(active) == m_hWnd) ::ShowWindow(active, SW_HIDE);
    ShowWindow(SW_HIDE);
    // Cleared so that OnRestore works again once the window is hidden.
    m_bHidePending = FALSE;
}

void CGlimmoraDlg::OnMinimize()
{
    // The window does not minimise while any child dialog is open.
    if (m_childDialogs.empty()) ShowWindow(SW_MINIMIZE);
}

void CGlimmoraDlg::OnRestore()
{
    // A pending hide wins over a restore.
    if (m_bHidePending) return;
    if (CMainHandler* main = Main()) main->RefreshPanels(0);
    ShowWindow(SW_RESTORE);
    if (m_bWelcomePending) {
        m_bWelcomePending = FALSE;
        PostMessage(WM_COMMAND, ID_WELCOME, 0);
    }
}

void CGlimmoraDlg::OnExit()
{
    CloseChildDialogs();
    // Posted, so the current command finishes before the window is destroyed.
    PostMessage(WM_COMMAND, ID_CLOSE_NOW, 0);
}

void CGlimmoraDlg::OnCloseNow()
{
    if (m_nTimer != 0) {
        // The timer is killed on every call, including later ones.
        PanelClock().KillTimer(m_hWnd, kMainTimerId);
        m_nTimer = 0;
    }
    // The steps below run once. They are also skipped when OnDestroy has already set the flag.
    if (g_closing.exchange(true)) return;
    // Repaint the notification area so that no stale icon stays behind.
    if (HWND tray = ::FindWindowW(L"Shell_TrayWnd", nullptr)) {
        if (HWND notify = ::FindWindowExW(tray, nullptr, L"TrayNotifyWnd", nullptr)) {
            ::InvalidateRect(notify, nullptr, TRUE);
        }
    }
    m_pTray.reset();
    DestroyWindow();
}

void CGlimmoraDlg::OnShowSettings()
{
    // Nothing happens when settings are already open. Other children are closed and the command is
    // posted again, so the dialog opens after they are gone.
    if (IsChildDialogOpen(L"Dialog_AppSetting")) return;
    if (!m_childDialogs.empty()) {
        CloseChildDialogs();
        PostMessage(WM_COMMAND, ID_SETTINGS, 0);
    } else if (CMainHandler* main = Main()) {
        main->ShowSettingsDialog();
    }
}

void CGlimmoraDlg::OnShowWelcome()
{
    if (IsChildDialogOpen(L"Dialog_WelcomeMsg")) return;
    CloseChildDialogs();
    // The welcome is modal and lives on the stack, so this call returns only after it closes.
    CUIDialog welcome(IDD_POPUP_DIALOG, this);
    welcome.SetMarkupPath(SkinMarkupPath(L"Dialog_WelcomeMsg"));
    welcome.DoModal();
}

// Escape and close hide the window to the tray when the tray is on, and close the program
// otherwise.
void CGlimmoraDlg::OnCancel()
{
    if (SystemTrayOn()) {
        OnHide();
    } else {
        OnCloseNow();
    }
}

void CGlimmoraDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    // The low four bits of a system command are masked off as Windows requires. Close with
    // children open cancels only the newest child.
    if ((nID & 0xFFF0) == SC_CLOSE && !m_childDialogs.empty()) {
        CUIDialog* last = m_childDialogs.back();
        if (IHandler* handler = last->GetHandler()) handler->OnClose();
        last->SendMessage(WM_COMMAND, IDCANCEL, 0);
        return;
    }
    CUIDialog::OnSysCommand(nID, lParam);
}

void CGlimmoraDlg::OnPaint()
{
    if (!IsIconic()) {
        CUIDialog::OnPaint();
        return;
    }
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    CRect client;
    GetClientRect(&client);
    // Centres the icon in the minimised client area. For example, a 36-pixel width with a 32-pixel
    // icon gives x = (36 - 32 + 1) / 2 = 2.
    const int x = (client.Width() - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.Height() - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
    ::DrawIcon(dc, x, y, m_hAppIcon);
    ::EndPaint(m_hWnd, &paint);
}

void CGlimmoraDlg::OnSize(UINT nType, int cx, int cy)
{
    CUIDialog::OnSize(nType, cx, cy);
    if (nType == SIZE_MINIMIZED) {
        m_bMinimised = TRUE;
    } else if (m_bMinimised && (nType == SIZE_RESTORED || nType == SIZE_MAXIMIZED)) {
        m_bMinimised = FALSE;
        // A layered window shows only the picture it was last given, and wine does not always
        // keep that picture over a minimise (nor one given while the window was hidden): the
        // window stayed mostly black until a click repainted it. Give it the whole picture.
        CLayerDialog::Invalidate(TRUE);
    }
}

HCURSOR CGlimmoraDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hAppIcon); }

void CGlimmoraDlg::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CUIDialog::OnActivate(nState, pWndOther, bMinimized);
    // Mouse tracking stops when another window takes focus.
    if (nState == WA_INACTIVE) CancelMouseTracking();
}

void CGlimmoraDlg::OnDestroy()
{
    // No driver event may reach the main handler once it goes: drop them from now on and
    // unregister the callback before the handler is destroyed with the dialog.
    g_closing = true;
    if (IDriverInstance* driver = GetDriverInstance()) driver->RegisterNotificationCallback(nullptr);
    ::RemovePropW(m_hWnd, kInstanceWindowProperty);
    // The handler is told to close before the base class destroys the window.
    if (MainHandler() != nullptr) MainHandler()->OnClose();
    if (!AppServices().IsVistaOrLater()) {
        CloseMixer();
        UnregisterAudioDeviceNotification();
    }
    CUIDialog::OnDestroy();
}

void CGlimmoraDlg::RefreshPosition()
{
    // Works on a copy, newest child first, and then positions the dialog itself.
    const std::vector<CUIDialog*> children = m_childDialogs;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        (*it)->RefreshPosition();
    CUIDialog::RefreshPosition();
}

// TRUE only when WriteSnapshot returns no reason.
BOOL CGlimmoraDlg::SaveBackBufferPng(const std::wstring& path) const { return WriteSnapshot(path).empty(); }

// Returns why the snapshot failed, or an empty string once the PNG is written.
std::wstring CGlimmoraDlg::WriteSnapshot(const std::wstring& path) const
{
    if (path.empty()) return L"no file named";
    std::vector<DWORD> pixels;
    CSize size;
    if (!CopyBackBuffer(pixels, size) || size.cx <= 0 || size.cy <= 0) return L"the main window has no back buffer";
    CLSID png;
    if (!GetPngEncoder(png)) return L"GDI+ has no PNG encoder";
    // The bitmap wraps the vector's memory as premultiplied 32-bit pixels, four bytes per pixel; a
    // 400 by 300 buffer, for example, has a 1600-byte stride. The vector is declared first, so it
    // outlives the bitmap.
    Gdiplus::Bitmap bitmap(size.cx, size.cy, size.cx * 4, PixelFormat32bppPARGB,
                           reinterpret_cast<BYTE*>(pixels.data()));
    const Gdiplus::Status status = bitmap.Save(path.c_str(), &png, nullptr);
    return status == Gdiplus::Ok
               ? std::wstring()
               : L"GDI+ could not save it (status " + std::to_wstring(static_cast<int>(status)) + L")";
}
