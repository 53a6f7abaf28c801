#pragma once
// A panel as a user meets it: the program's main window from the skin's own markup (staged
// beside the test program with the en-US texts), the panel shown by name in the window's side
// area with its handler, and the configuration-library stand-in loaded with a scenario of the
// test's own through the real DLL boundary. Page tests derive their fixtures from SidePanelTest.
#include <windows.h>

#include <Tarvex.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basetest/FakeClock.h"
#include "basetest/TempFolder.h"
#include "device/DriverInstance.h"
#include "markup/MarkupHost.h"
#include "shell/AppServices.h"
#include "shell/AppSettings.h"
#include "shell/GlimmoraDlg.h"
#include "shell/MainHandler.h"
#include "ui/SkinCtrl.h"
#include "basetest/ProgramFolder.h"
#include "uitest/window_probe.h"
#include "sidepaneltest/ShellWindow.h"

namespace sidepaneltest {

using ::ProgramFolder;
// The texts of every .xaml file of the folder by key, read as UTF-8 with XML escapes undone.
std::map<std::wstring, std::wstring> LoadLanguage(const std::wstring& folder);

// The program as the panels see it: the skin and the en-US texts beside the test program, the
// handlers from the test's own maker.
struct SidePanelApp : CNullAppServices, IMarkupHost {
    IDriverInstance* driver = nullptr;
    CAppSettings* settings = nullptr;
    std::map<std::wstring, std::wstring> language;
    std::function<IHandler*(const std::wstring&)> makeHandler;

    IDriverInstance* GetDriver() const override { return driver; }
    CAppSettings* GetSettings() const override { return settings; }
    std::wstring GetSkinFolder() const override { return ProgramFolder() + L"Skin\\Glimmora\\"; }
    std::wstring GetLanguageString(const std::wstring& key) const override;
    void SetLanguageString(const std::wstring& key, const std::wstring& text) override { language[key] = text; }
    std::wstring TranslateText(const std::wstring& text) const override;
    IHandler* CreateHandler(const std::wstring& name) override { return makeHandler ? makeHandler(name) : nullptr; }
};

// One call of the stand-in's log.
struct Call {
    std::wstring name;
    bool set = false;
    int value = 0;         // the first four value bytes as an integer
    float floatValue = 0;  // the same bytes as a float
    int param = 0;         // the first four parameter bytes
    int arg1 = 0;          // PlayTestSound: the speaker mask
    int function = 0;
};

using uitest::PixelTest;

class SidePanelTest : public MainDialogFixture {
protected:
    explicit SidePanelTest(const std::wstring& dataFolderName) : MainDialogFixture(dataFolderName) {}

    // Loads the stand-in with the scenario, makes the driver-access object and the settings in
    // the test's data folder, installs the app as the program and creates the main window
    // (hidden) from the skin, with its speaker test playing from the data folder.
    void OpenMainWindow(SidePanelApp& app, const std::wstring& scenario);
    // Closes the window and releases what OpenMainWindow made, in reverse order.
    void TearDown() override;

    // Replaces the product; the driver-access object re-reads its device list.
    void LoadScenario(const std::wstring& scenario);
    // Shows the panel in the main window's side area; its handler, or none when the side
    // area shows no such panel.
    IHandler* ShowPanel(const std::wstring& panel);
    // The named control anywhere below the side area's panel; none when there is none.
    CxSkinCtrl* FindInPanel(const std::wstring& name) const;
    // A left click in the middle of the layer, through the window's mouse messages.
    void ClickLayer(CLayerWnd* layer);
    // Pixels of the rectangle (window coordinates) of the back buffer that pass the test; -1
    // when there is no back buffer.
    int CountPixels(const RECT& rect, const PixelTest& test) const;

    template <typename F>
    F Bind(const char* name) const
    {
        return standIn.Bind<F>(name);
    }
    // The stand-in's value of the endpoint, read without a log entry; false when it has none.
    bool ReadStandInValue(int device, const wchar_t* name, int param, std::wstring& text) const;
    // The stand-in's value changes as the device would change it; its events are delivered.
    void SetStandInValue(int device, const wchar_t* name, const std::wstring& text) const;
    std::vector<Call> Calls() const;
    std::vector<Call> PropertyWrites() const;
    std::vector<Call> TestSoundPlays() const;
    void ClearCalls() const;
    // Property calls of the name (set 1: writes, 0: reads) fail count times (-1: always).
    void FailProperty(const wchar_t* name, int set, int count) const;
};

}  // namespace sidepaneltest
