#pragma once
// The program's main window as the notification-area icon and the settings dialog meet it:
// the real skin and language files staged beside the program, the real handler table, the
// configuration-library stand-in's product, and settings in a folder of the test's own. The
// shell's calls to the notification area and the taskbar are recorded instead of made.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/GlimmoraApp.h"
#include "app/HandlerTable.h"
#include "app/WindowsVersion.h"
#include "base/Resource.h"
#include "basetest/FakeClock.h"
#include "basetest/TempFolder.h"
#include "device/DriverInstance.h"
#include "markup/MarkupHost.h"
#include "markup/NmlController.h"
#include "shell/AppServices.h"
#include "shell/AppSettings.h"
#include "shell/GlimmoraDlg.h"
#include "shell/InstanceNames.h"
#include "shell/SystemTray.h"
#include "ui/SkinCtrl.h"
#include "uitest/ui_test_support.h"
#include "app_test_support.h"
#include "devicetest/StandInLibrary.h"
#include "devicetest/StandInScenario.h"
#include "sidepaneltest/ShellWindow.h"

namespace shelltest {

using namespace apptest;

// The language table is the program's own (theApp reads the staged language files); the
// rest answers as the program does for the test's driver and settings.
struct ShellApp : CNullAppServices, IMarkupHost {
    IDriverInstance* driver = nullptr;
    CAppSettings* settings = nullptr;
    std::vector<std::wstring> loadedLanguages;
    DWORD commandFlags = 0;
    int vistaOrLater = 1;
    int defaultDeviceCheck = 0;
    mutable int dataFilesDeleted = 0;

    IDriverInstance* GetDriver() const override { return driver; }
    CAppSettings* GetSettings() const override { return settings; }
    IHandler* CreateHandler(const std::wstring& name) override { return ::CreateHandler(name); }
    std::wstring skinFolder;  // empty: the skin staged beside the program
    std::wstring GetSkinFolder() const override
    {
        return skinFolder.empty() ? ProgramFolder() + L"Skin\\Glimmora\\" : skinFolder;
    }
    std::wstring GetLanguageString(const std::wstring& key) const override { return theApp.GetLanguageString(key); }
    void SetLanguageString(const std::wstring& key, const std::wstring& text) override
    {
        theApp.SetLanguageString(key, text);
    }
    std::wstring FindLanguageKey(const std::wstring& text) const override { return theApp.FindLanguageKey(text); }
    std::wstring TranslateText(const std::wstring& text) const override { return theApp.TranslateText(text); }
    std::wstring GetTitle() const override { return theApp.GetLanguageString(L"ml_Main_Title"); }
    BOOL LoadLanguage(const std::wstring& tag) override
    {
        loadedLanguages.push_back(tag);
        return theApp.LoadLanguage(tag);
    }
    void LaunchWindowsTool(WindowsTool tool) override { theApp.LaunchWindowsTool(tool); }
    int IsVistaOrLater() const override { return vistaOrLater; }
    int TakeDefaultDeviceCheck() override { return std::exchange(defaultDeviceCheck, 0); }
    void RequestDefaultDeviceCheck() override { defaultDeviceCheck = 1; }
    DWORD GetCommandFlags() const override { return commandFlags; }
    void SetCommandFlags(DWORD flags) override { commandFlags = flags; }
    UINT GetInstanceMessage() const override { return ::RegisterWindowMessageW(kInstanceName); }
    void DeleteDataFiles() const override { ++dataFilesDeleted; }
};

inline ShellApp& App()
{
    static ShellApp app;
    return app;
}

// One call of the shell's notification area.
struct NotifyCall {
    DWORD message;
    UINT id;
    UINT flags;
    UINT callbackMessage;
    HWND window;
    std::wstring tip;
};

// The stand-in's product of one stereo speaker output, default, with the library's lines and the
// speaker's feature text of the test.
inline std::wstring OneSpeakerProduct(const std::wstring& libraryLines, const std::wstring& features)
{
    return L"[Library]\n" + libraryLines + devicetest::EndpointSection(L"Speaker", 0) +
           L"Default=1\nChannels=2\nChannelCounts=2\nFeatures=" + features + L"\n";
}

// The main dialog opened as the program opens it, with the icon on.
struct ShellWindowTest : ::testing::Test {
    // Timers fire only when the test steps this clock.
    FakeClock clock;
    TempFolder data{L"qyx_shell_window"};
    devicetest::StandInLibrary standIn;
    CDriverInstance* driver = nullptr;
    std::unique_ptr<CAppSettings> settings;
    INmlController* controller = nullptr;
    std::unique_ptr<CGlimmoraDlg> dialog;
    std::vector<NotifyCall> notifyCalls;
    // Where the taskbar shows the icon, and the names asked for.
    RECT iconRect{900, 740, 916, 756};
    int taskbarEdge = kTaskbarBottom;
    std::vector<std::wstring> lookedUpNames;
    std::vector<std::wstring> launched;

    // Text of the scenario; empty for the stand-in's built-in product.
    virtual std::wstring Scenario() const { return {}; }
    // The Windows version the program believes it runs on.
    virtual bool PreVista() const { return false; }
    // Runs just before the main dialog opens (start flags, settings of the start).
    virtual void BeforeOpen() {}

    void SetUp() override
    {
        const std::wstring scenario = Scenario();
        ASSERT_TRUE(standIn.Load(scenario.empty() ? nullptr : scenario.c_str(), data.Path()));
        driver = standIn.Driver();

        theApp.ApplicationFolder = ProgramFolder();
        ASSERT_TRUE(theApp.LoadLanguage(L"en-US"));
        settings = std::make_unique<CAppSettings>(data.Path());
        settings->MultiLanguage = L"en-US";
        settings->WelcomeMsg = 0;  // no welcome dialog in the way
        App().driver = driver;
        App().settings = settings.get();
        App().loadedLanguages.clear();
        App().commandFlags = 0;
        App().vistaOrLater = PreVista() ? 0 : 1;
        App().defaultDeviceCheck = 0;
        App().dataFilesDeleted = 0;
        App().skinFolder.clear();
        controller = sidepaneltest::InstallShell(App(), App());

        SetNotifyIconFunction([this](DWORD message, NOTIFYICONDATAW* data) {
            notifyCalls.push_back({message, data->uID, data->uFlags, data->uCallbackMessage, data->hWnd, data->szTip});
            return TRUE;
        });
        SetTrayIconLocator([this](const std::wstring& name, RECT& rect, int& edge) {
            lookedUpNames.push_back(name);
            rect = iconRect;
            edge = taskbarEdge;
            return TRUE;
        });
        SetShellOpenFunction([this](const std::wstring& file, const wchar_t* parameters) -> INT_PTR {
            launched.push_back(parameters != nullptr ? file + L" " + parameters : file);
            return 33;
        });

        BeforeOpen();
        dialog = std::make_unique<CGlimmoraDlg>();
        ASSERT_TRUE(dialog->Create(IDD_MAIN_DIALOG, nullptr));
        uitest::PumpPending();
    }

    void TearDown() override
    {
        sidepaneltest::DestroyMainDialog(dialog);
        SetShellOpenFunction(nullptr);
        SetTrayIconLocator(nullptr);
        SetNotifyIconFunction(nullptr);
        sidepaneltest::UninstallShell(controller);
        App().driver = nullptr;
        App().settings = nullptr;
        standIn.Unload();
        theApp.LoadLanguage(L"en-US");
    }

    CSystemTray* Tray() const { return dialog->GetTray(); }

    // A notification as the shell sends it for the icon.
    void TrayEvent(UINT mouseMessage)
    {
        ::SendMessageW(Tray()->GetSafeHwnd(), ::RegisterWindowMessageW(L"Glimmora tray notification"), TRAY_ICON_ID,
                       mouseMessage);
    }

    // The delay between a left click and the popup has passed.
    void PopupDelayPassed() { clock.Advance(kTrayPopupDelayMs); }

    float Volume(int type) { return EndpointValues{driver}.Volume(type); }
    void SetVolume(int type, float volume) { ASSERT_EQ(EndpointValues{driver}.SetVolume(type, volume), 0); }
    int Muted(int type) { return EndpointValues{driver}.Muted(type); }
    void SetMuted(int type, int muted) { ASSERT_EQ(EndpointValues{driver}.SetMuted(type, muted), 0); }
};

}  // namespace shelltest
