// The skinned UI dialog, the message box and the main dialog, on fixture markup.
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "basetest/FakeClock.h"
#include "shell/BaseHandler.h"
#include "shell/GlimmoraDlg.h"
#include "shell/MainWindowClient.h"
#include "shell/MessageBox.h"
#include "shell/UIDialog.h"
#include "markup/MarkupHost.h"
#include "markup/NmlController.h"
#include "shell/AppServices.h"
#include "uitest/ui_test_support.h"
#include "uitest/window_probe.h"
#include "sidepaneltest/ShellWindow.h"

namespace {

// A main handler that counts the device-list popups it was asked to close.
struct FakeMainHandler : CBaseHandler, IMainWindowClient {
    static inline int closedPopups = 0;
    void CloseDeviceListPopup() override { ++closedPopups; }
};

// A side panel's handler that counts its InitUI calls.
struct CountingHandler : CBaseHandler {
    int inits = 0;
    void InitUI() override { ++inits; }
};

// The application as far as the shell and the markup see it: a skin folder and nothing else
// (a main handler only when a test asks for one).
struct TestApp : CNullAppServices, IMarkupHost {
    using LanguageTable = std::map<std::wstring, std::wstring>;
    std::wstring skinFolder;
    bool withMainHandler = false;
    // The language in force, ordered by key as the program's; none keeps every text.
    const LanguageTable* language = nullptr;
    std::wstring GetSkinFolder() const override { return skinFolder; }
    IHandler* CreateHandler(const std::wstring& name) override
    {
        if (name == L"LanguageWindow") return new CBaseHandler(name);
        return withMainHandler && name == L"MainWindow" ? new FakeMainHandler : nullptr;
    }
    std::wstring GetLanguageString(const std::wstring& key) const override
    {
        const auto found = language != nullptr ? language->find(key) : LanguageTable::const_iterator{};
        return language != nullptr && found != language->end() ? found->second : std::wstring();
    }
    std::wstring FindLanguageKey(const std::wstring& text) const override
    {
        if (language == nullptr) return {};
        for (const auto& [key, value] : *language) {
            if (value == text) return key;
        }
        return {};
    }
    std::wstring TranslateText(const std::wstring& text) const override
    {
        const std::wstring found = text.rfind(L"ml_", 0) == 0 ? GetLanguageString(text) : std::wstring();
        return found.empty() ? text : found;
    }
};
TestApp g_app;

std::wstring WriteSkinFile(const std::wstring& name, const std::string& text)
{
    const std::wstring path = g_app.skinFolder + name;
    std::ofstream(std::filesystem::path(path), std::ios::binary) << text;
    return path;
}

// A skin folder with a dictionary, a main window and a message box whose window has no
// handler in the program yet.
struct ShellFixture : ::testing::Test {
    // Timers fire only when the test steps this clock.
    FakeClock clock;
    INmlController* controller = nullptr;

    void SetUp() override
    {
        static const std::wstring folder = uitest::FixtureFolder();
        g_app.skinFolder = folder;
        WriteSkinFile(L"DesignDictResource.nml", "<ResourceDictionary.MergedDictionaries/>");
        WriteSkinFile(L"MainWindow.nml", R"(<Window Name="MainWindow" Width="200" Height="120" CornerRadius="4">
            <Canvas Name="Area" Left="10" Top="10" Width="50" Height="50"/></Window>)");
        WriteSkinFile(L"DialogMessageBox.nml", R"(<Window Name="DialogMessageBox" Width="100" Height="60"/>)");
        controller = sidepaneltest::InstallShell(g_app, g_app);
    }
    void TearDown() override
    {
        sidepaneltest::UninstallShell(controller);
        g_app.language = nullptr;  // a test's table ends with it
    }
};

}  // namespace

TEST(MessageBoxTypes, IconAndButtonsFollowTheTypeBits)
{
    const struct {
        UINT type;
        const wchar_t* icon;
        bool close;
    } cases[] = {
        {0x10, L"ErrorIcon", true},   {0x24, nullptr, false}, {0x31, L"WarningIcon", false},
        {0x40, L"ConfirmIcon", true}, {0x20, nullptr, true},  {0, nullptr, true},
    };
    for (const auto& c : cases) {
        const MessageBoxLayout layout = MessageBoxLayoutForType(c.type);
        EXPECT_EQ(layout.icon == nullptr, c.icon == nullptr) << c.type;
        if (layout.icon != nullptr && c.icon != nullptr) {
            EXPECT_STREQ(layout.icon, c.icon);
        }
        EXPECT_EQ(layout.closeButton, c.close) << c.type;
        EXPECT_EQ(layout.yesNoButtons, !c.close) << c.type;
    }
    EXPECT_EQ(MessageBoxResultForButton(L"BtnClose"), IDOK);
    EXPECT_EQ(MessageBoxResultForButton(L"BtnWinClose"), IDCANCEL);
    EXPECT_EQ(MessageBoxResultForButton(L"BtnYes"), IDYES);
    EXPECT_EQ(MessageBoxResultForButton(L"BtnNo"), IDNO);
    EXPECT_EQ(MessageBoxResultForButton(L"BtnOther"), 0);
}

TEST(DriverEvents, TypesAndKindsBecomeTheirMessages)
{
    EXPECT_EQ(DriverEventMessage(0, 0), UM_RELAY_NOTIFY);
    EXPECT_EQ(DriverEventMessage(2, 1), UM_RELAY_NOTIFY);
    // Boost and volume refreshes of the side panel run on the UI thread too.
    EXPECT_EQ(DriverEventMessage(5, 1), UM_REFRESH_NAMED_SIDE_PANEL);
    EXPECT_EQ(DriverEventMessage(14, 0), UM_REFRESH_NAMED_SIDE_PANEL);
    EXPECT_EQ(DriverEventMessage(8, 0), UM_TEST_SOUND_DONE);
    EXPECT_EQ(DriverEventMessage(13, 0), UM_DEVICE_EVENT_128);
    EXPECT_EQ(DriverEventMessage(3, 16), UM_DEVICE_ARRIVED);
    EXPECT_EQ(DriverEventMessage(3, 32), UM_DEVICE_REMOVED);
    EXPECT_EQ(DriverEventMessage(-1, 64), UM_DEFAULT_DEVICE_CHANGED);
    EXPECT_EQ(DriverEventMessage(20, 128), UM_DEVICE_EVENT_128);
    EXPECT_EQ(DriverEventMessage(3, 48), 0u);  // two bits: nothing
}

TEST_F(ShellFixture, PopupsWhoseMarkupFailsOrHasNoHandlerEndWithCancel)
{
    EXPECT_EQ(ShowSkinMessageBox(nullptr, L"text", L"caption", MB_ICONERROR), IDCANCEL);
    CUIDialog missing(201, nullptr);
    missing.SetMarkupPath(g_app.skinFolder + L"NoSuchDialog.nml");
    EXPECT_EQ(missing.DoModal(), IDCANCEL);
}

TEST_F(ShellFixture, PropertiesKeepTheLastValue)
{
    CUIDialog dialog(201, nullptr);
    EXPECT_EQ(dialog.GetProperty(L"Never"), L"");
    dialog.SetProperty(L"Key", L"one");
    dialog.SetProperty(L"Key", L"two");
    EXPECT_EQ(dialog.GetProperty(L"Key"), L"two");
    dialog.ClearProperties();
    EXPECT_EQ(dialog.GetProperty(L"Key"), L"");
}

TEST_F(ShellFixture, PostUniqueMessageLeavesOneCopyQueued)
{
    CUIDialog dialog(201, nullptr);
    ASSERT_TRUE(dialog.Create(201, nullptr));
    const UINT message = WM_APP + 7;
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(dialog.PostUniqueMessage(message, i, 0));
    MSG msg;
    ASSERT_TRUE(::PeekMessageW(&msg, dialog.GetSafeHwnd(), message, message, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 4u);
    EXPECT_EQ(uitest::TakeQueued(dialog.GetSafeHwnd(), message), 1);
    dialog.DestroyWindow();
}

TEST_F(ShellFixture, MainDialogLoadsItsMarkupRunsItsTimerAndHandlesItsMessages)
{
    CGlimmoraDlg main;
    ASSERT_TRUE(main.Create(102, nullptr));
    EXPECT_EQ(CGlimmoraDlg::GetMainDialog(), &main);
    EXPECT_EQ(main.GetName(), L"MainWindow");
    EXPECT_EQ(main.GetLayerPart()->GetChildCount(), 1);
    EXPECT_EQ(main.GetBufferSize(), CSize(200, 120));
    EXPECT_TRUE(main.IsTimerRunning());
    const HWND window = main.GetSafeHwnd();

    // A burst of relayed volume events becomes one volume message.
    for (int i = 0; i < 20; ++i)
        ::PostMessageW(window, UM_RELAY_NOTIFY, UM_VOLUME_CHANGED, 0);
    MSG msg;
    while (::PeekMessageW(&msg, window, UM_RELAY_NOTIFY, UM_RELAY_NOTIFY, PM_REMOVE))
        ::DispatchMessageW(&msg);
    EXPECT_EQ(uitest::TakeQueued(window, UM_VOLUME_CHANGED), 1);

    // Driver events of kind 128 ask the next timer tick for a re-check, which consumes it.
    // They come relayed: the library's thread cannot remove a copy queued for the UI thread.
    DriverEventCallback(nullptr, nullptr, 12, 0);
    DriverEventCallback(nullptr, nullptr, 13, 0);
    while (::PeekMessageW(&msg, window, UM_RELAY_NOTIFY, UM_RELAY_NOTIFY, PM_REMOVE))
        ::DispatchMessageW(&msg);
    EXPECT_EQ(uitest::TakeQueued(window, UM_DEVICE_EVENT_128), 1);
    clock.Advance(kMainTimerPeriod);
    EXPECT_FALSE(TakeTimerRecheck());

    // Popups register with the main dialog and are closed by it.
    CUIDialog popup(201, &main);
    ASSERT_TRUE(popup.Create(201, &main));
    popup.SetName(L"Popup");
    EXPECT_TRUE(main.IsChildDialogOpen(L"Popup"));
    EXPECT_FALSE(main.IsChildDialogOpen(L"popup"));
    main.SendMessage(WM_COMMAND, ID_MINIMIZE, 0);  // not while a popup is open
    EXPECT_FALSE(main.IsIconic());
    main.CloseChildDialogs();
    EXPECT_TRUE(main.GetChildDialogs().empty());
    popup.DestroyWindow();
    EXPECT_TRUE(main.GetChildDialogs().empty());

    // Hide, restore, snapshot, close.
    main.ShowWindow(SW_SHOW);
    main.SendMessage(WM_COMMAND, ID_HIDE, 0);
    EXPECT_FALSE(main.IsWindowVisible());
    main.SendMessage(WM_COMMAND, ID_RESTORE, 0);
    EXPECT_TRUE(main.IsWindowVisible());
    const std::wstring png = g_app.skinFolder + L"snapshot.png";
    EXPECT_TRUE(main.SaveBackBufferPng(png));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(png)));
    main.SendMessage(WM_COMMAND, ID_CLOSE_NOW, 0);
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(IsMainDialogClosing());
    DriverEventCallback(nullptr, nullptr, 0, 0);  // ignored once closing
}

// UM_HANDLER_INITUI waits in the queue while the side panel may change: only the handler of the
// side panel shown when it arrives runs, a replaced one (perhaps released) is left alone.
TEST_F(ShellFixture, InitUIRunsOnlyForTheCurrentSidePanelsHandler)
{
    CGlimmoraDlg main;
    ASSERT_TRUE(main.Create(102, nullptr));
    CountingHandler shown, replaced;
    main.SetSidePanelHandler(&shown);
    main.SendMessage(UM_HANDLER_INITUI, reinterpret_cast<WPARAM>(&shown), 0);
    main.SendMessage(UM_HANDLER_INITUI, reinterpret_cast<WPARAM>(&replaced), 0);
    EXPECT_EQ(shown.inits, 1);
    EXPECT_EQ(replaced.inits, 0);
    main.SetSidePanelHandler(nullptr);  // the side panel closed
    main.SendMessage(UM_HANDLER_INITUI, reinterpret_cast<WPARAM>(&shown), 0);
    main.SendMessage(UM_HANDLER_INITUI, 0, 0);
    EXPECT_EQ(shown.inits, 1);

    // A popup runs only its own handler's.
    CUIDialog popup(201, &main);
    ASSERT_TRUE(popup.Create(201, &main));
    popup.SendMessage(UM_HANDLER_INITUI, reinterpret_cast<WPARAM>(&replaced), 0);
    EXPECT_EQ(replaced.inits, 0);
    popup.DestroyWindow();
    main.DestroyWindow();
}

// Moved far off screen (as a minimised window is), the main window closes the device-list
// popup, which would otherwise stay behind; an ordinary move does not.
TEST_F(ShellFixture, MovingFarOffScreenClosesTheDeviceListPopup)
{
    g_app.withMainHandler = true;
    FakeMainHandler::closedPopups = 0;
    CGlimmoraDlg main;
    ASSERT_TRUE(main.Create(102, nullptr));
    g_app.withMainHandler = false;
    struct Case {
        int x, y;
        int closed;
    } cases[] = {
        {100, 100, 0}, {-32000, -32000, 1}, {10000, 0, 1}, {0, -10000, 1}, {10001, 0, 2}, {50, -10001, 3},
    };
    for (const Case& c : cases) {
        main.SetWindowPos(nullptr, c.x, c.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_EQ(FakeMainHandler::closedPopups, c.closed) << c.x << ", " << c.y;
    }
    main.DestroyWindow();
}

namespace {

// The pixels of a rectangle of a window's back buffer, row by row.
std::vector<DWORD> BackBufferPixels(const CLayerDialog& window, const RECT& rect)
{
    std::vector<DWORD> all, part;
    CSize size;
    if (!window.CopyBackBuffer(all, size)) return part;
    for (int y = rect.top; y < rect.bottom && y < size.cy; ++y)
        for (int x = rect.left; x < rect.right && x < size.cx; ++x)
            part.push_back(all[static_cast<std::size_t>(y) * size.cx + x]);
    return part;
}

}  // namespace

// Two captions whose keys share their English text part again in a language where they
// differ: a language switch translates each by its own key, and the window draws each as a
// caption set to the expected text does. A caption that was no key stays as it was.
TEST_F(ShellFixture, ALanguageSwitchTranslatesEachTextByItsOwnKey)
{
    const TestApp::LanguageTable english{{L"ml_Jack_Volume", L"Volume"}, {L"ml_Main_Volume", L"Volume"}};
    const TestApp::LanguageTable other{{L"ml_Jack_Volume", L"Jack level"}, {L"ml_Main_Volume", L"Loudness"}};
    g_app.language = &english;
    WriteSkinFile(L"LanguageWindow.nml", R"(<Window Name="LanguageWindow" Width="160" Height="130">
        <Canvas Name="Card" Left="0" Top="0" Width="160" Height="130" Background="#FFFFFFFF">
          <TextBlock Name="MainCaption" Left="10" Top="10" Width="140" Height="20" Text="ml_Main_Volume"/>
          <TextBlock Name="JackCaption" Left="10" Top="40" Width="140" Height="20" Text="ml_Jack_Volume"/>
          <TextBlock Name="MainExpected" Left="10" Top="70" Width="140" Height="20" Text="Loudness"/>
          <TextBlock Name="JackExpected" Left="10" Top="100" Width="140" Height="20" Text="Jack level"/>
        </Canvas></Window>)");
    const RECT mainCaption{10, 10, 150, 30}, jackCaption{10, 40, 150, 60};
    const RECT mainExpected{10, 70, 150, 90}, jackExpected{10, 100, 150, 120};
    CUIDialog window(201, nullptr);
    window.SetMarkupPath(g_app.skinFolder + L"LanguageWindow.nml");
    ASSERT_TRUE(window.Create(201, nullptr));
    uitest::PumpPending();
    ASSERT_NE(window.GetHandler(), nullptr);
    EXPECT_EQ(BackBufferPixels(window, mainCaption), BackBufferPixels(window, jackCaption)) << "both read Volume";

    // As the settings dialog switches: texts back to keys under the old table, then forward.
    TranslatePanelTexts(window.GetLayerPart(), 0);
    g_app.language = &other;
    TranslatePanelTexts(window.GetLayerPart(), 1);
    window.Invalidate(TRUE);
    uitest::PumpPending();

    const std::vector<DWORD> main = BackBufferPixels(window, mainCaption);
    const std::vector<DWORD> jack = BackBufferPixels(window, jackCaption);
    ASSERT_FALSE(main.empty());
    EXPECT_NE(main, jack) << "the two captions read alike";
    EXPECT_EQ(main, BackBufferPixels(window, mainExpected)) << "the main caption does not read Loudness";
    EXPECT_EQ(jack, BackBufferPixels(window, jackExpected)) << "the jack caption does not read Jack level";
    window.DestroyWindow();
}

// A main window whose markup cannot be loaded closes right after it opened, and the program
// with it.
TEST_F(ShellFixture, AMainWindowWhoseMarkupFailsClosesAtOnce)
{
    std::filesystem::remove(std::filesystem::path(g_app.skinFolder + L"MainWindow.nml"));
    CGlimmoraDlg main;
    ASSERT_TRUE(main.Create(102, nullptr));
    const HWND window = main.GetSafeHwnd();
    EXPECT_FALSE(main.IsTimerRunning());
    uitest::PumpPending();
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(IsMainDialogClosing());
}
