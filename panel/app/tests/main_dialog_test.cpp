// The main window's own commands and system messages as a user and Windows deliver them: the
// Escape key, the system menu's close, the settings command over the welcome dialog, the
// display and full-screen changes, and before Vista the mixer and device notifications that
// stand in for the configuration library's events.
#include <windows.h>
#include <dbt.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Tarvex.h"
#include "shell/MainHandler.h"
#include "shell/MessageBox.h"
#include "shell_window_fixture.h"
#include "ui/SkinButton.h"
#include "ui/SkinSlider.h"

using namespace shelltest;

namespace {

using MainDialogTest = ShellWindowTest;

// Runs a function on every message this thread takes from its queue, in any message loop
// (modal ones included), while it lives. Every dialog that opens gets a message queued, so
// that its modal loop takes one even when nothing else would come.
class MessageWatch {
public:
    explicit MessageWatch(std::function<void(const MSG&)> onMessage)
    {
        s_onMessage = std::move(onMessage);
        m_hook = ::SetWindowsHookExW(WH_GETMESSAGE, &MessageWatch::Hook, nullptr, ::GetCurrentThreadId());
        m_openHook = ::SetWindowsHookExW(WH_CALLWNDPROC, &MessageWatch::OpenHook, nullptr, ::GetCurrentThreadId());
    }
    ~MessageWatch()
    {
        ::UnhookWindowsHookEx(m_openHook);
        ::UnhookWindowsHookEx(m_hook);
        s_onMessage = nullptr;
    }
    bool Installed() const { return m_hook != nullptr && m_openHook != nullptr; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM removed, LPARAM message)
    {
        if (code == HC_ACTION && removed == PM_REMOVE && s_onMessage) s_onMessage(*reinterpret_cast<MSG*>(message));
        return ::CallNextHookEx(nullptr, code, removed, message);
    }
    static LRESULT CALLBACK OpenHook(int code, WPARAM sent, LPARAM data)
    {
        const auto* message = reinterpret_cast<const CWPSTRUCT*>(data);
        if (code == HC_ACTION && message->message == WM_INITDIALOG) ::PostMessageW(message->hwnd, WM_NULL, 0, 0);
        return ::CallNextHookEx(nullptr, code, sent, data);
    }
    static inline std::function<void(const MSG&)> s_onMessage;
    HHOOK m_hook = nullptr;
    HHOOK m_openHook = nullptr;
};

// Counts the times windows were hidden, as the window procedure sees it.
class HideCounter {
public:
    HideCounter()
    {
        s_hides.clear();
        m_hook = ::SetWindowsHookExW(WH_CALLWNDPROC, &HideCounter::Hook, nullptr, ::GetCurrentThreadId());
    }
    ~HideCounter() { ::UnhookWindowsHookEx(m_hook); }
    int Hides(HWND window) const
    {
        int count = 0;
        for (HWND hidden : s_hides)
            count += hidden == window ? 1 : 0;
        return count;
    }
    void Clear() { s_hides.clear(); }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM sent, LPARAM data)
    {
        const auto* message = reinterpret_cast<const CWPSTRUCT*>(data);
        if (code == HC_ACTION && message->message == WM_WINDOWPOSCHANGING &&
            (reinterpret_cast<const WINDOWPOS*>(message->lParam)->flags & SWP_HIDEWINDOW) != 0)
            s_hides.push_back(message->hwnd);
        return ::CallNextHookEx(nullptr, code, sent, data);
    }
    static inline std::vector<HWND> s_hides;
    HHOOK m_hook = nullptr;
};

std::wstring NamesOf(const std::vector<CUIDialog*>& dialogs)
{
    std::wstring names;
    for (const CUIDialog* d : dialogs)
        names += (names.empty() ? L"" : L"+") + d->GetName();
    return names;
}

}  // namespace

// Escape reaches the window as IDCANCEL: with the icon on it hides the window to the icon,
// with the icon off it ends the program.
TEST_F(MainDialogTest, EscapeHidesToTheIconOrWithoutTheIconEndsTheProgram)
{
    const HWND window = dialog->GetSafeHwnd();
    settings->SystemTray = 1;
    dialog->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    uitest::PumpPending();
    ASSERT_TRUE(::IsWindow(window));
    EXPECT_FALSE(dialog->IsWindowVisible());
    EXPECT_FALSE(IsMainDialogClosing());

    dialog->SendMessage(WM_COMMAND, ID_RESTORE, 0);
    ASSERT_TRUE(dialog->IsWindowVisible());
    settings->SystemTray = 0;
    dialog->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    uitest::PumpPending();
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(IsMainDialogClosing());
    // The icon went with it.
    ASSERT_FALSE(notifyCalls.empty());
    EXPECT_EQ(notifyCalls.back().message, static_cast<DWORD>(NIM_DELETE));
}

// The window's close from its system menu (Alt+F4) while a popup is open closes that popup and
// leaves the window as it was; with none open it is the window's close (to the icon here).
TEST_F(MainDialogTest, SystemMenuCloseWithAPopupOpenClosesOnlyThePopup)
{
    settings->SystemTray = 1;
    CUIDialog popup(IDD_POPUP_DIALOG, dialog.get());
    popup.SetMarkupPath(SkinMarkupPath(L"Dialog_WelcomeMsg"));
    ASSERT_TRUE(popup.Create(IDD_POPUP_DIALOG, dialog.get()));
    popup.ShowWindow(SW_SHOW);
    uitest::PumpPending();
    ASSERT_TRUE(dialog->IsChildDialogOpen(L"Dialog_WelcomeMsg"));

    dialog->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    uitest::PumpPending();
    EXPECT_FALSE(popup.IsWindowVisible());
    EXPECT_TRUE(dialog->IsWindowVisible());

    popup.DestroyWindow();
    dialog->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    uitest::PumpPending();
    EXPECT_FALSE(dialog->IsWindowVisible());
    EXPECT_FALSE(IsMainDialogClosing());
}

// "Settings" while the welcome dialog is open: the welcome dialog closes first, then the
// settings dialog opens on its own.
TEST_F(MainDialogTest, SettingsCommandClosesTheWelcomeDialogFirst)
{
    std::vector<std::wstring> seen;  // the open popups, each time they changed
    int settingsTextPixels = -1;
    MessageWatch watch([&](const MSG&) {
        const std::vector<CUIDialog*>& children = dialog->GetChildDialogs();
        const std::wstring names = NamesOf(children);
        if (seen.empty() || seen.back() != names) seen.push_back(names);
        if (!children.empty() && children.back()->GetName() == L"Dialog_AppSetting") {
            if (settingsTextPixels < 0)
                settingsTextPixels = CountPixels(*children.back(), RECT{0, 0, 600, 60}, LightText);
            for (CUIDialog* child : children)
                child->PostMessage(WM_COMMAND, IDCANCEL, 0);
        }
    });
    ASSERT_TRUE(watch.Installed());
    dialog->PostMessage(WM_COMMAND, ID_WELCOME, 0);
    dialog->PostMessage(WM_COMMAND, ID_SETTINGS, 0);
    uitest::PumpPending();
    // (The watch may see no message after the last close.)
    if (!seen.empty() && seen.back().empty()) seen.pop_back();
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"", L"Dialog_WelcomeMsg", L"", L"Dialog_AppSetting"}));
    EXPECT_TRUE(dialog->GetChildDialogs().empty());
    // The settings dialog drew its title.
    EXPECT_GT(settingsTextPixels, 20);
}

// A display change puts the shown windows again where they are (hidden and shown in place)
// unless a full-screen program runs; the end of that program does it instead.
TEST_F(MainDialogTest, DisplayAndFullScreenChangesRefreshTheWindowsInPlace)
{
    CUIDialog popup(IDD_POPUP_DIALOG, dialog.get());
    ASSERT_TRUE(popup.Create(IDD_POPUP_DIALOG, dialog.get()));
    popup.ShowWindow(SW_SHOWNOACTIVATE);
    CRect before;
    dialog->GetWindowRect(&before);
    const HWND window = dialog->GetSafeHwnd();
    HideCounter counter;
    const struct {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        int refreshes;
    } steps[] = {
        {WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768), 1},
        {UM_APPBAR_NOTIFY, ABN_FULLSCREENAPP, 1, 0},  // a full-screen program starts
        {WM_DISPLAYCHANGE, 32, MAKELPARAM(800, 600), 0},
        {UM_APPBAR_NOTIFY, ABN_STATECHANGE, 0, 0},
        {UM_APPBAR_NOTIFY, ABN_FULLSCREENAPP, 0, 1},  // and ends
        {UM_APPBAR_NOTIFY, ABN_FULLSCREENAPP, 0, 0},
        {WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768), 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::Message()
                     << "message " << step.message << " wParam " << step.wParam << " lParam " << step.lParam);
        counter.Clear();
        dialog->SendMessage(step.message, step.wParam, step.lParam);
        uitest::PumpPending();
        EXPECT_EQ(counter.Hides(window), step.refreshes);
        EXPECT_EQ(counter.Hides(popup.GetSafeHwnd()), step.refreshes);
        EXPECT_TRUE(dialog->IsWindowVisible());
        EXPECT_TRUE(popup.IsWindowVisible());
        CRect after;
        dialog->GetWindowRect(&after);
        EXPECT_EQ(after, before);
    }
    // A window hidden to the icon stays hidden.
    popup.DestroyWindow();
    dialog->SendMessage(WM_COMMAND, ID_HIDE, 0);
    dialog->SendMessage(WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
    uitest::PumpPending();
    EXPECT_FALSE(dialog->IsWindowVisible());
}

namespace {

// The screen's pixels in a rectangle, as the display shows them (0x00RRGGBB, top row first).
std::vector<DWORD> ScreenPixels(const RECT& rect)
{
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC memory = ::CreateCompatibleDC(nullptr);
    HBITMAP bitmap = ::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    HDC screen = ::GetDC(nullptr);
    ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    ::ReleaseDC(nullptr, screen);
    ::GdiFlush();
    const auto* first = static_cast<const DWORD*>(bits);
    std::vector<DWORD> pixels(first, first + static_cast<size_t>(width) * height);
    for (DWORD& pixel : pixels)
        pixel &= 0xFFFFFF;
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    return pixels;
}

// Pixels of the window's place on the screen that are not black.
int LitScreenPixels(HWND window)
{
    RECT rect{};
    ::GetWindowRect(window, &rect);
    const std::vector<DWORD> pixels = ScreenPixels(rect);
    return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [](DWORD pixel) { return pixel != 0; }));
}

// Of the opaque pixels of a layered window's back buffer, the share (percent) that the screen
// shows at the window's place: a window behind another, or one whose picture was lost, shows few.
int ShownPercent(const CxSkinDialog& window)
{
    std::vector<DWORD> picture;
    CSize size;
    if (!window.CopyBackBuffer(picture, size)) return 0;
    RECT rect{};
    ::GetWindowRect(window.GetSafeHwnd(), &rect);
    if (rect.right - rect.left != size.cx || rect.bottom - rect.top != size.cy) return 0;
    const std::vector<DWORD> shown = ScreenPixels(rect);
    constexpr int kTolerance = 8;  // the window's constant alpha may darken it a little
    int opaque = 0, same = 0;
    for (size_t i = 0; i < picture.size(); ++i) {
        if ((picture[i] >> 24) != 0xFF) continue;
        ++opaque;
        bool close = true;
        for (int shift : {0, 8, 16}) {
            const int a = static_cast<int>((picture[i] >> shift) & 0xFF);
            const int b = static_cast<int>((shown[i] >> shift) & 0xFF);
            close = close && std::abs(a - b) <= kTolerance;
        }
        same += close ? 1 : 0;
    }
    return opaque > 0 ? same * 100 / opaque : 0;
}

// Hands the layered window a black picture of its size, as a system that let the window's
// picture go while it was minimised shows it.
void ForgetShownPicture(HWND window, SIZE size)
{
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), size.cx, -size.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC memory = ::CreateCompatibleDC(nullptr);
    HBITMAP bitmap = ::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    auto* pixels = static_cast<DWORD*>(bits);
    for (int i = 0; i < size.cx * size.cy; ++i)
        pixels[i] = 0xFF000000;
    POINT source{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::UpdateLayeredWindow(window, nullptr, nullptr, &size, memory, &source, 0, &blend, ULW_ALPHA);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
}

}  // namespace

// Restored from minimised, the window shows its whole picture at once, however much of it the
// system kept (wine without a window manager showed most of it black until a click repainted).
TEST_F(MainDialogTest, RestoredFromMinimisedTheWindowShowsItsWholePicture)
{
    const HWND window = dialog->GetSafeHwnd();
    dialog->ShowWindow(SW_SHOW);
    uitest::PumpPending();
    RECT rect{};
    ::GetWindowRect(window, &rect);
    const SIZE size{rect.right - rect.left, rect.bottom - rect.top};
    const int area = size.cx * size.cy;
    ASSERT_GT(LitScreenPixels(window), area / 2) << "the window is not on the screen to begin with";

    // The system menu's (or the taskbar's) restore, and the icon's.
    const struct {
        const char* how;
        UINT message;
        WPARAM wParam;
    } restores[] = {{"system menu", WM_SYSCOMMAND, SC_RESTORE}, {"icon", WM_COMMAND, ID_RESTORE}};
    for (const auto& restore : restores) {
        SCOPED_TRACE(restore.how);
        dialog->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        uitest::PumpPending();
        ASSERT_TRUE(dialog->IsIconic());
        ForgetShownPicture(window, size);
        dialog->SendMessage(restore.message, restore.wParam, 0);
        uitest::PumpPending();
        ASSERT_FALSE(dialog->IsIconic());
        EXPECT_GT(LitScreenPixels(window), area / 2) << "most of the window is black";
    }
}

namespace {

// Runs an action once a skinned window other than the given one has been shown, from the
// message loop that runs then (the popup's modal loop).
class WhenOwnedWindowShown {
public:
    WhenOwnedWindowShown(HWND owner, std::function<void(HWND)> action)
    {
        s_owner = owner;
        s_action = std::move(action);
        s_shown = nullptr;
        s_ran = false;
        m_window = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        s_window = m_window;
        ::SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WhenOwnedWindowShown::Proc));
        m_hook = ::SetWindowsHookExW(WH_CALLWNDPROCRET, &WhenOwnedWindowShown::Hook, nullptr, ::GetCurrentThreadId());
    }
    ~WhenOwnedWindowShown()
    {
        ::UnhookWindowsHookEx(m_hook);
        ::DestroyWindow(m_window);
        s_action = nullptr;
    }
    bool Ran() const { return s_ran; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM sent, LPARAM data)
    {
        const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(data);
        if (code == HC_ACTION && message->message == WM_SHOWWINDOW && message->wParam != 0 && s_shown == nullptr &&
            message->hwnd != s_owner && dynamic_cast<CxSkinDialog*>(CWnd::FromHandlePermanent(message->hwnd))) {
            s_shown = message->hwnd;
            // Behind whatever the showing queued, so the window is on the screen by then.
            ::PostMessageW(s_window, WM_APP, 0, 0);
        }
        return ::CallNextHookEx(nullptr, code, sent, data);
    }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_APP && s_action) {
            s_ran = true;
            s_action(s_shown);
            return 0;
        }
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    static inline HWND s_owner = nullptr;
    static inline HWND s_shown = nullptr;
    static inline HWND s_window = nullptr;
    static inline bool s_ran = false;
    static inline std::function<void(HWND)> s_action;
    HWND m_window = nullptr;
    HHOOK m_hook = nullptr;
};

}  // namespace

// The noise-cancellation prompt is modal over the main window: it shows in front of it, with
// its whole picture, as the welcome and the message box do; behind the window (or shown
// without its picture) the program looked frozen, the window refusing clicks.
TEST_F(MainDialogTest, ThePromptsShowInFrontOfTheMainWindow)
{
    dialog->ShowWindow(SW_SHOW);
    uitest::PumpPending();
    const struct {
        const char* name;
        std::function<void()> open;
    } prompts[] = {
        {"noise-cancellation prompt", [] { ShowEncPromptDialog(); }},
        {"welcome", [this] { dialog->SendMessage(WM_COMMAND, ID_WELCOME, 0); }},
        {"message box", [] { ShowSkinMessageBox(nullptr, L"Some text", L"Caption", MB_ICONINFORMATION); }},
    };
    for (const auto& prompt : prompts) {
        SCOPED_TRACE(prompt.name);
        int shown = -1;
        WhenOwnedWindowShown check(dialog->GetSafeHwnd(), [&](HWND window) {
            auto* popup = dynamic_cast<CxSkinDialog*>(CWnd::FromHandlePermanent(window));
            if (popup != nullptr) shown = ShownPercent(*popup);
            ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        });
        prompt.open();
        ASSERT_TRUE(check.Ran()) << "no popup was shown";
        EXPECT_GE(shown, 90) << "the screen shows little of the popup";
    }
}

// Drawn while minimised (a tray menu opened, a device event), the window keeps its icon's place
// and size, and shows its whole picture again once restored.
TEST_F(MainDialogTest, DrawingWhileMinimisedLeavesTheIconAsItIs)
{
    const HWND window = dialog->GetSafeHwnd();
    dialog->ShowWindow(SW_SHOW);
    uitest::PumpPending();
    RECT shown{};
    ::GetWindowRect(window, &shown);
    const int area = (shown.right - shown.left) * (shown.bottom - shown.top);

    dialog->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    uitest::PumpPending();
    ASSERT_TRUE(dialog->IsIconic());
    RECT icon{};
    ::GetWindowRect(window, &icon);
    ASSERT_FALSE(::EqualRect(&icon, &shown)) << "minimised, the window kept its own rectangle";
    dialog->Invalidate(TRUE);
    uitest::PumpPending();
    RECT drawn{};
    ::GetWindowRect(window, &drawn);
    EXPECT_TRUE(::EqualRect(&drawn, &icon))
        << "the icon became " << drawn.right - drawn.left << "x" << drawn.bottom - drawn.top << " at " << drawn.left
        << "," << drawn.top << ", it was " << icon.right - icon.left << "x" << icon.bottom - icon.top;

    dialog->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    uitest::PumpPending();
    ASSERT_FALSE(dialog->IsIconic());
    RECT restored{};
    ::GetWindowRect(window, &restored);
    EXPECT_TRUE(::EqualRect(&restored, &shown));
    EXPECT_GT(LitScreenPixels(window), area / 2) << "most of the window is black";
}

namespace {

// The program on a Windows before Vista.
struct PreVistaTest : ShellWindowTest {
    bool PreVista() const override { return true; }
};

const GUID kAudioInterfaceClass = {0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
const GUID kOtherInterfaceClass = {0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};

using uitest::TakeQueued;

using TarvexSetValue = int(WINAPI*)(int, const wchar_t*, int, const wchar_t*);
using TarvexWaitIdle = int(WINAPI*)(DWORD);

}  // namespace

TEST_F(MainDialogTest, FromVistaOnNoMixerOrDeviceNotificationIsUsed)
{
    EXPECT_FALSE(dialog->IsMixerOpen());
    EXPECT_FALSE(dialog->IsAudioDeviceNotificationRegistered());
    // "winmm_devicechange" means nothing here.
    const HWND window = dialog->GetSafeHwnd();
    dialog->SendMessage(::RegisterWindowMessageW(L"winmm_devicechange"), 0, 0);
    EXPECT_EQ(TakeQueued(window, UM_DEFAULT_DEVICE_CHANGED), 0);
}

TEST_F(PreVistaTest, TheMixerAndTheAudioDeviceNotificationLiveWithTheWindow)
{
    // wine offers winmm's mixers as its sound driver finds them; the first one is opened.
    EXPECT_EQ(dialog->GetMixerCount(), ::mixerGetNumDevs());
    EXPECT_EQ(dialog->IsMixerOpen(), dialog->GetMixerCount() > 0);
    EXPECT_TRUE(dialog->IsAudioDeviceNotificationRegistered());
    // The default device changed as winmm reports it.
    const HWND window = dialog->GetSafeHwnd();
    dialog->SendMessage(::RegisterWindowMessageW(L"winmm_devicechange"), 0, 0);
    EXPECT_EQ(TakeQueued(window, UM_DEFAULT_DEVICE_CHANGED), 1);

    dialog->DestroyWindow();
    EXPECT_FALSE(dialog->IsMixerOpen());
    EXPECT_FALSE(dialog->IsAudioDeviceNotificationRegistered());
}

TEST_F(PreVistaTest, AudioDeviceInterfacesArrivingOrGoingBecomeDeviceMessages)
{
    const HWND window = dialog->GetSafeHwnd();
    constexpr DWORD kFull = sizeof(DEV_BROADCAST_DEVICEINTERFACE_W);
    const struct {
        WPARAM event;
        DWORD deviceType;
        GUID interfaceClass;
        DWORD size;
        int arrived, removed;
    } cases[] = {
        {DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, kAudioInterfaceClass, kFull, 1, 0},
        {DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE, kAudioInterfaceClass, kFull, 0, 1},
        {DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, kOtherInterfaceClass, kFull, 0, 0},
        {DBT_DEVICEQUERYREMOVE, DBT_DEVTYP_DEVICEINTERFACE, kAudioInterfaceClass, kFull, 0, 0},
        {DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, kAudioInterfaceClass, kFull, 0, 0},
        // A record too short to hold a class is not read as one.
        {DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, kAudioInterfaceClass, sizeof(DEV_BROADCAST_HDR), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "event " << c.event << " type " << c.deviceType);
        DEV_BROADCAST_DEVICEINTERFACE_W data{};
        data.dbcc_size = c.size;
        data.dbcc_devicetype = c.deviceType;
        data.dbcc_classguid = c.interfaceClass;
        dialog->SendMessage(WM_DEVICECHANGE, c.event, reinterpret_cast<LPARAM>(&data));
        EXPECT_EQ(TakeQueued(window, UM_DEVICE_ARRIVED), c.arrived);
        EXPECT_EQ(TakeQueued(window, UM_DEVICE_REMOVED), c.removed);
    }
    // An arrival opens the mixer again (the new device may have brought it).
    EXPECT_EQ(dialog->IsMixerOpen(), ::mixerGetNumDevs() > 0);
}

// Before Vista the library tells nothing of a volume changed elsewhere; the mixer's change
// message makes the master slider follow. From Vista on the message is ignored.
TEST_F(PreVistaTest, AMixerChangeMovesTheMasterSliderToAVolumeChangedElsewhere)
{
    auto* slider = dynamic_cast<IxSkinSlider*>(FindNamed(dialog->GetLayerPart(), L"SpeakerVol"));
    ASSERT_NE(slider, nullptr);
    SetVolume(1, 0.1f);
    SetVolume(7, 0.1f);
    SetVolume(4, 0.1f);
    dynamic_cast<CMainHandler*>(dialog->GetHandler())->RefreshMainControls(0);
    ASSERT_NEAR(slider->GetPos(), 10.0f, 1.0f);

    const HMODULE library = ::GetModuleHandleW(L"Tarvex.dll");
    auto setValue = TarvexBind<TarvexSetValue>(library, "TarvexTestSetValue");
    auto waitIdle = TarvexBind<TarvexWaitIdle>(library, "TarvexTestWaitIdle");
    ASSERT_EQ(setValue(0, L"VolumeScalarControl", -1, L"0.7"), 0);
    ASSERT_EQ(waitIdle(uitest::kFailsafeMs), 0);
    // As an old system's library would: no event reaches the window.
    const HWND window = dialog->GetSafeHwnd();
    TakeQueued(window, UM_RELAY_NOTIFY);

    const RECT nearSeventy{600, 31, 640, 45};
    const int thumbBefore = CountPixels(*dialog, nearSeventy, LightText);
    App().vistaOrLater = 1;
    dialog->SendMessage(MM_MIXM_CONTROL_CHANGE, 0, 0);
    uitest::PumpPending();
    EXPECT_NEAR(slider->GetPos(), 10.0f, 1.0f);
    App().vistaOrLater = 0;
    dialog->SendMessage(MM_MIXM_CONTROL_CHANGE, 0, 0);
    uitest::PumpPending();
    EXPECT_NEAR(slider->GetPos(), 70.0f, 1.0f);
    EXPECT_GT(CountPixels(*dialog, nearSeventy, LightText), thumbBefore + 20) << "the thumb is not drawn at 70";
}

// With the volume as it was, a mixer change refreshes the shown AGC or hardware EQ page that
// the change made stale. (The stand-in models the boost as a level only, so the pre-Vista boost
// switch page cannot be driven from it.)
TEST_F(PreVistaTest, AMixerChangeRefreshesTheShownAgcOrHardwareEqPage)
{
    auto* main = dynamic_cast<CMainHandler*>(dialog->GetHandler());
    ASSERT_NE(main, nullptr);
    const HMODULE library = ::GetModuleHandleW(L"Tarvex.dll");
    auto setValue = TarvexBind<TarvexSetValue>(library, "TarvexTestSetValue");
    auto waitIdle = TarvexBind<TarvexWaitIdle>(library, "TarvexTestWaitIdle");
    const auto checked = [&](const wchar_t* name) {
        auto* box = dynamic_cast<IxSkinButton*>(main->FindControl(name));
        return box != nullptr ? static_cast<float>(box->GetCheck()) : -100.0f;
    };
    const auto position = [&](const wchar_t* name) {
        auto* slider = dynamic_cast<IxSkinSlider*>(main->FindControl(name));
        return slider != nullptr ? slider->GetPos() : -100.0f;
    };
    const struct {
        const wchar_t* page;
        int device;
        const wchar_t* key;
        const wchar_t* value;
        std::function<float()> shown;
        float expected;
    } cases[] = {
        {L"MicInAGC", 3, L"AGCControl", L"1", [&] { return checked(L"BtnEnableAGC"); }, 1.0f},
        {L"SpeakerHWEQ", 0, L"HWEQBassControl", L"6", [&] { return position(L"BassLevel"); }, 6.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.page);
        main->ShowSidePanel(c.page, 0);
        uitest::PumpPending();
        ASSERT_EQ(main->GetSidePanelName(), c.page);
        const float before = c.shown();
        ASSERT_NE(before, c.expected);
        ASSERT_EQ(setValue(c.device, c.key, 0, c.value), 0);
        ASSERT_EQ(waitIdle(uitest::kFailsafeMs), 0);
        // As an old system's library would: no event reaches the window.
        TakeQueued(dialog->GetSafeHwnd(), UM_RELAY_NOTIFY);
        uitest::PumpPending();
        EXPECT_EQ(c.shown(), before);
        dialog->SendMessage(MM_MIXM_CONTROL_CHANGE, 0, 0);
        EXPECT_EQ(c.shown(), c.expected);
    }
}

// A second start's flags as the running program applies them: "/h" hides to the icon (a
// restore queued before the hide ran is ignored) or, without the icon, minimises; "/q" ends it.
TEST_F(MainDialogTest, ASecondStartsHiddenAndQuitFlagsActOnTheRunningWindow)
{
    const UINT instanceMessage = App().GetInstanceMessage();
    const HWND window = dialog->GetSafeHwnd();
    settings->SystemTray = 1;
    dialog->SendMessage(instanceMessage, CMDFLAG_HIDDEN, 0);
    EXPECT_TRUE(dialog->IsHidePending());
    dialog->SendMessage(WM_COMMAND, ID_RESTORE, 0);  // a double click on the icon just then
    uitest::PumpPending();
    EXPECT_FALSE(dialog->IsWindowVisible());
    EXPECT_FALSE(dialog->IsHidePending());
    dialog->SendMessage(WM_COMMAND, ID_RESTORE, 0);
    EXPECT_TRUE(dialog->IsWindowVisible());

    settings->SystemTray = 0;
    dialog->SendMessage(instanceMessage, CMDFLAG_HIDDEN, 0);
    uitest::PumpPending();
    EXPECT_TRUE(dialog->IsIconic());
    dialog->SendMessage(WM_COMMAND, ID_RESTORE, 0);

    dialog->SendMessage(instanceMessage, CMDFLAG_QUIT, 0);
    uitest::PumpPending();
    EXPECT_FALSE(::IsWindow(window));
}

// "Exit" closes the open popups first, then the window, which ends the program.
TEST_F(MainDialogTest, ExitClosesThePopupsAndThenTheWindow)
{
    CUIDialog popup(IDD_POPUP_DIALOG, dialog.get());
    popup.SetMarkupPath(SkinMarkupPath(L"Dialog_WelcomeMsg"));
    ASSERT_TRUE(popup.Create(IDD_POPUP_DIALOG, dialog.get()));
    popup.ShowWindow(SW_SHOW);
    const HWND window = dialog->GetSafeHwnd();
    dialog->SendMessage(WM_COMMAND, ID_EXIT, 0);
    EXPECT_FALSE(popup.IsWindowVisible());
    EXPECT_TRUE(dialog->GetChildDialogs().empty());
    EXPECT_TRUE(::IsWindow(window));  // the close itself is queued
    uitest::PumpPending();
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(IsMainDialogClosing());
    popup.DestroyWindow();
}

// Windows ending the session: the settings are written before the program may be killed.
TEST_F(MainDialogTest, EndingTheSessionWritesTheSettings)
{
    settings->UITransparent = 42;
    settings->WelcomeMsg = 0;
    dialog->SendMessage(WM_QUERYENDSESSION, 0, 0);
    EXPECT_EQ(::GetPrivateProfileIntW(L"Setting", L"UITransparent", -1, settings->FilePath().c_str()), 42u);
    EXPECT_EQ(::GetPrivateProfileIntW(L"Setting", L"WelcomeMsg", -1, settings->FilePath().c_str()), 0u);
}

// Turning the icon off while the window is hidden to it brings the window back: without the
// icon nothing could.
TEST_F(MainDialogTest, TurningTheIconOffWhileHiddenShowsTheWindow)
{
    dialog->SendMessage(WM_COMMAND, ID_HIDE, 0);
    ASSERT_FALSE(dialog->IsWindowVisible());
    settings->SetSystemTray(0);
    EXPECT_TRUE(dialog->IsWindowVisible());
    EXPECT_EQ(notifyCalls.back().message, static_cast<DWORD>(NIM_DELETE));
    EXPECT_EQ(settings->SystemTray, 0);
}

namespace {

// A product of one speaker output with the ASIO driver.
struct OneSpeakerTest : ShellWindowTest {
    std::wstring Scenario() const override
    {
        return OneSpeakerProduct(L"DirectXVersion=DirectX 12\nAsioClsid={9E3B5A71-2C48-4F0D-8B16-D4A7E20C5F93}\n",
                                 L"0x013860CE,0xC0,0x3");
    }
};

using TarvexSetState = int(WINAPI*)(int, int);

}  // namespace

// Pulling the only device closes its ASIO panel, hides the window and takes the icon away;
// the program keeps running, and plugging the device back brings the icon after 500 ms.
TEST_F(OneSpeakerTest, PullingTheOnlyDeviceHidesEverythingAndPluggingItBackBringsTheIcon)
{
    const HMODULE library = ::GetModuleHandleW(L"Tarvex.dll");
    auto setState = TarvexBind<TarvexSetState>(library, "TarvexTestSetEndpointState");
    auto waitIdle = TarvexBind<TarvexWaitIdle>(library, "TarvexTestWaitIdle");
    const HWND window = dialog->GetSafeHwnd();
    // The ASIO driver's panel as the library opens it over the window, another window of the
    // program and an ASIO window of another program.
    const auto open = [](const wchar_t* title, HWND owner) {
        return ::CreateWindowExW(0, L"STATIC", title, WS_OVERLAPPED | WS_CAPTION, 0, 0, 200, 100, owner, nullptr,
                                 nullptr, nullptr);
    };
    const HWND asioPanel = open(L"Qyx ASIO Control Panel", window);
    const HWND otherOwned = open(L"Information", window);
    const HWND otherAsio = open(L"ASIO elsewhere", nullptr);

    ASSERT_EQ(setState(0, 8), 0);
    ASSERT_EQ(waitIdle(uitest::kFailsafeMs), 0);
    uitest::PumpPending();
    EXPECT_FALSE(::IsWindow(asioPanel));
    EXPECT_TRUE(::IsWindow(otherOwned));
    EXPECT_TRUE(::IsWindow(otherAsio));
    EXPECT_FALSE(dialog->IsWindowVisible());
    EXPECT_EQ(notifyCalls.back().message, static_cast<DWORD>(NIM_DELETE));
    EXPECT_TRUE(::IsWindow(window));

    const DWORD sleptBefore = clock.Slept();
    ASSERT_EQ(setState(0, 1), 0);
    ASSERT_EQ(waitIdle(uitest::kFailsafeMs), 0);
    uitest::PumpPending();
    EXPECT_EQ(clock.Slept() - sleptBefore, 500u);
    EXPECT_EQ(notifyCalls.back().message, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(driver->GetDeviceCount(), 1);
    ::DestroyWindow(otherOwned);
    ::DestroyWindow(otherAsio);
}

namespace {

using TarvexRaiseEvent = int(WINAPI*)(int, int, unsigned int);
using TarvexCallCount = int(WINAPI*)();
using TarvexGetCall = int(WINAPI*)(int, TvxCallRecord*);
using TarvexClearCalls = void(WINAPI*)();
constexpr int kDeviceEventType = 3;
constexpr unsigned int kArrivalKind = 1;

}  // namespace

// After the output terminal type was changed, the next device arrival writes the main output's
// default-device control when the main output is no longer the default; only once.
TEST_F(MainDialogTest, AnArrivalAfterTheOutputTypeChangedWritesTheMainOutputsDefaultDevice)
{
    const HMODULE library = ::GetModuleHandleW(L"Tarvex.dll");
    auto raiseEvent = TarvexBind<TarvexRaiseEvent>(library, "TarvexTestRaiseEvent");
    auto waitIdle = TarvexBind<TarvexWaitIdle>(library, "TarvexTestWaitIdle");
    auto callCount = TarvexBind<TarvexCallCount>(library, "TarvexTestGetCallCount");
    auto getCall = TarvexBind<TarvexGetCall>(library, "TarvexTestGetCall");
    auto clearCalls = TarvexBind<TarvexClearCalls>(library, "TarvexTestClearCallLog");
    // The headphones became the default of the role the check reads.
    constexpr int kHeadPhoneType = 7;
    int on = 1, role = 1;
    ASSERT_EQ(driver->SetPropertyByType(kHeadPhoneType, L"DefaultDeviceControl", &on, 1, 4, &role, 1, 4), 0);
    // The default-device writes of an arrival: (endpoint type, value, parameter).
    const auto arrive = [&] {
        clearCalls();
        EXPECT_EQ(raiseEvent(-1, kDeviceEventType, kArrivalKind), 0);
        EXPECT_EQ(waitIdle(uitest::kFailsafeMs), 0);
        uitest::PumpPending();
        std::vector<std::vector<int>> writes;
        for (int i = 0; i < callCount(); ++i) {
            TvxCallRecord call{};
            if (getCall(i, &call) == 0 && call.Function == TVX_CALL_PROPERTY_CONTROL && call.Set &&
                std::wstring(call.Name) == L"DefaultDeviceControl") {
                int value = -1, parameter = -1;
                std::memcpy(&value, call.Value, sizeof value);
                std::memcpy(&parameter, call.Param, sizeof parameter);
                writes.push_back({static_cast<int>(call.Key.EndpointType), value, parameter});
            }
        }
        return writes;
    };
    App().RequestDefaultDeviceCheck();
    EXPECT_EQ(arrive(), (std::vector<std::vector<int>>{{1, 0, 1}}));
    EXPECT_EQ(App().defaultDeviceCheck, 0);

    EXPECT_TRUE(arrive().empty());
}

// A second start while the device is there but nothing is plugged in: the running program
// answers with the jack message; another start while that box is open adds no second box.
TEST_F(OneSpeakerTest, SecondStartsWithNothingPluggedInShowOneJackMessage)
{
    const HMODULE library = ::GetModuleHandleW(L"Tarvex.dll");
    auto setState = TarvexBind<TarvexSetState>(library, "TarvexTestSetEndpointState");
    auto waitIdle = TarvexBind<TarvexWaitIdle>(library, "TarvexTestWaitIdle");
    ASSERT_EQ(setState(0, 8), 0);
    ASSERT_EQ(waitIdle(uitest::kFailsafeMs), 0);
    uitest::PumpPending();
    ASSERT_EQ(driver->GetActiveDeviceCount(), 0);
    ASSERT_TRUE(driver->IsDeviceJackEmpty());

    const std::wstring missing = theApp.GetLanguageString(L"ml_Main_DeviceJackEmpty");
    ASSERT_FALSE(missing.empty());
    int mostBoxes = 0;
    std::wstring shownText;
    int textPixels = -1;
    MessageWatch watch([&](const MSG&) {
        std::vector<CUIDialog*> boxes;
        for (CUIDialog* child : dialog->GetChildDialogs())
            if (child->GetName() == L"DialogMessageBox") boxes.push_back(child);
        mostBoxes = std::max<int>(mostBoxes, static_cast<int>(boxes.size()));
        for (CUIDialog* box : boxes) {
            if (CxSkinCtrl* text = FindNamed(box->GetLayerPart(), L"Message_Text")) shownText = text->GetText();
            textPixels = std::max(textPixels, CountPixels(*box, RECT{76, 50, 340, 114}, LightText));
            // Closed once the second start's message, queued behind, was handled.
            box->PostMessage(WM_COMMAND, IDCANCEL, 0);
        }
    });
    const UINT instanceMessage = App().GetInstanceMessage();
    dialog->PostMessage(instanceMessage, 0, 0);
    dialog->PostMessage(instanceMessage, 0, 0);
    uitest::PumpPending();
    EXPECT_EQ(mostBoxes, 1);
    EXPECT_EQ(shownText, missing);
    EXPECT_GT(textPixels, 50) << "the message is not drawn";
    EXPECT_FALSE(dialog->IsWindowVisible());
}

namespace {

// Started with "/h", the icon on and the welcome message still to be shown.
struct HiddenStartTest : ShellWindowTest {
    void BeforeOpen() override
    {
        App().commandFlags = CMDFLAG_HIDDEN;
        settings->WelcomeMsg = 1;
    }
};

}  // namespace

// A hidden start shows only the icon; the welcome dialog waits for the first time the window
// is really shown, and comes only then.
TEST_F(HiddenStartTest, OnlyTheIconShowsAndTheWelcomeComesWithTheFirstRestore)
{
    EXPECT_FALSE(dialog->IsWindowVisible());
    ASSERT_FALSE(notifyCalls.empty());
    EXPECT_EQ(notifyCalls.back().message, static_cast<DWORD>(NIM_ADD));
    EXPECT_TRUE(dialog->GetChildDialogs().empty());

    int welcomesOpened = 0;
    bool welcomeOpen = false;
    MessageWatch watch([&](const MSG&) {
        const bool open = dialog->IsChildDialogOpen(L"Dialog_WelcomeMsg");
        welcomesOpened += open && !welcomeOpen ? 1 : 0;
        welcomeOpen = open;
        for (CUIDialog* child : dialog->GetChildDialogs())
            child->PostMessage(WM_COMMAND, IDCANCEL, 0);
    });
    for (int restore = 0; restore < 2; ++restore) {
        dialog->SendMessage(WM_COMMAND, ID_RESTORE, 0);
        EXPECT_TRUE(dialog->IsWindowVisible());
        uitest::PumpPending();
        dialog->SendMessage(WM_COMMAND, ID_HIDE, 0);
    }
    EXPECT_EQ(welcomesOpened, 1);
}
