#pragma once
// The endpoint pages as a user meets them: the skin's own markup (staged beside the test
// program), the main window's real side area, and the configuration-library stand-in loaded
// with a scenario of the test's own through the real DLL boundary.
#include <windows.h>

#include <Tarvex.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basetest/TempFolder.h"
#include "device/DriverInstance.h"
#include "markup/MarkupHost.h"
#include "shell/AppServices.h"
#include "shell/AppSettings.h"
#include "shell/GlimmoraDlg.h"
#include "shell/MainHandler.h"
#include "ui/SkinCtrl.h"

namespace pagestest {

std::wstring ProgramFolder();

// The program as the pages see it: the skin beside the test program, the en-US texts of the
// skin, and the page handlers by panel name.
struct PagesApp : CNullAppServices, IMarkupHost {
    IDriverInstance* driver = nullptr;
    CAppSettings* settings = nullptr;
    std::map<std::wstring, std::wstring> language;
    int vista = 1;
    int defaultDeviceChecks = 0;
    int messageBoxes = 0;  // skinned message boxes shown (each sets its text first)

    IDriverInstance* GetDriver() const override { return driver; }
    CAppSettings* GetSettings() const override { return settings; }
    std::wstring GetSkinFolder() const override { return ProgramFolder() + L"Skin\\Glimmora\\"; }
    std::wstring GetLanguageString(const std::wstring& key) const override;
    void SetLanguageString(const std::wstring& key, const std::wstring& text) override;
    std::wstring TranslateText(const std::wstring& text) const override;
    int IsVistaOrLater() const override { return vista; }
    void RequestDefaultDeviceCheck() override { ++defaultDeviceChecks; }
    IHandler* CreateHandler(const std::wstring& name) override;
};
extern PagesApp g_app;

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

// The test's clock of the speaker-test debounce.
extern DWORD g_ticks;

class PagesTest : public ::testing::Test {
protected:
    // Loads the scenario and opens the main window; the panels then come through ShowPage.
    void Open(const std::wstring& scenario);
    void TearDown() override;

    // Shows the panel in the main window's side area; its handler, or none.
    IHandler* ShowPage(const std::wstring& panel);
    template <typename Handler>
    Handler* Page(const std::wstring& panel)
    {
        return dynamic_cast<Handler*>(ShowPage(panel));
    }
    CxSkinCtrl* Control(const std::wstring& name) const;
    // A left click in the middle of the control, through the window's mouse messages.
    void Click(const std::wstring& name);
    void ClickLayer(CLayerWnd* layer);
    bool IsShown(const std::wstring& name) const;  // the control and all its parents visible
    int Checked(const std::wstring& name) const;
    std::wstring Text(const std::wstring& name) const;
    RECT RectInWindow(const std::wstring& name) const;
    // Pixels of the rectangle (window coordinates) of the back buffer that pass the test.
    int CountPixels(const RECT& rect, const std::function<bool(int, int, int)>& test) const;

    // The stand-in's value of the endpoint without logging; empty when it has none.
    std::wstring Value(int device, const wchar_t* name, int param = 0) const;
    std::vector<Call> Calls() const;
    std::vector<Call> Writes() const;
    void ClearCalls() const;
    void Fail(const wchar_t* name, int set, int count = -1) const;
    // The playing test sound ends: what the main dialog does with the library's end event.
    void EndSound() const;

    // Notifications the main handler received, in order ("key/refresh").
    std::vector<std::wstring> Notifications() const;

    TempFolder data{L"qyx_endpoint_pages"};
    HMODULE library = nullptr;
    std::unique_ptr<CAppSettings> settings;
    INmlController* controller = nullptr;
    std::unique_ptr<CGlimmoraDlg> dialog;
    CMainHandler* main = nullptr;
    IDriverInstance* driver = nullptr;
};

// The skin's palette (tools/skingen).
bool LightText(int r, int g, int b);
bool Accent(int r, int g, int b);

}  // namespace pagestest
