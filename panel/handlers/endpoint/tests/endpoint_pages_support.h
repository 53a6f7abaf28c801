#pragma once
// The endpoint pages as a user meets them: the skin's own markup (staged beside the test
// program), the main window's real side area, and the configuration-library stand-in loaded
// with a scenario of the test's own through the real DLL boundary.
#include <windows.h>

#include <string>
#include <vector>

#include "devicetest/StandInScenario.h"
#include "sidepaneltest/SidePanelTest.h"

namespace pagestest {

using devicetest::EndpointSection;
using sidepaneltest::Call;
using sidepaneltest::ProgramFolder;

// The program as the pages see it: the skin beside the test program, the en-US texts of the
// skin, and the page handlers by panel name.
struct PagesApp : sidepaneltest::SidePanelApp {
    int vista = 1;
    int defaultDeviceChecks = 0;
    int messageBoxes = 0;  // skinned message boxes shown (each sets its text first)

    void SetLanguageString(const std::wstring& key, const std::wstring& text) override;
    int IsVistaOrLater() const override { return vista; }
    void RequestDefaultDeviceCheck() override { ++defaultDeviceChecks; }
    IHandler* CreateHandler(const std::wstring& name) override;
};
extern PagesApp g_app;

class PagesTest : public sidepaneltest::SidePanelTest {
protected:
    PagesTest() : SidePanelTest(L"qyx_endpoint_pages") {}
    // Loads the scenario and opens the main window; the panels then come through ShowPage.
    void Open(const std::wstring& scenario);

    // Shows the panel in the main window's side area; its handler, or none.
    IHandler* ShowPage(const std::wstring& panel) { return ShowPanel(panel); }
    template <typename Handler>
    Handler* Page(const std::wstring& panel)
    {
        return dynamic_cast<Handler*>(ShowPage(panel));
    }
    CxSkinCtrl* Control(const std::wstring& name) const { return FindInPanel(name); }
    // A left click in the middle of the control, through the window's mouse messages.
    void Click(const std::wstring& name);
    bool IsShown(const std::wstring& name) const;  // the control and all its parents visible
    int Checked(const std::wstring& name) const;
    std::wstring Text(const std::wstring& name) const;
    RECT RectInWindow(const std::wstring& name) const;

    // The stand-in's value of the endpoint without logging; empty when it has none.
    std::wstring Value(int device, const wchar_t* name, int param = 0) const;
    // The stand-in's value changes, its events not yet delivered.
    void SetDeviceValue(int device, const wchar_t* name, const wchar_t* text) const;
    std::vector<Call> Writes() const { return PropertyWrites(); }
    void Fail(const wchar_t* name, int set, int count = -1) const { FailProperty(name, set, count); }
    // The playing test sound ends: what the main dialog does with the library's end event.
    void EndSound() const;

    // Notifications the main handler received, in order ("key/refresh").
    std::vector<std::wstring> Notifications() const;
};

// The skin's palette (tools/skingen).
using uitest::LightText;
bool Accent(int r, int g, int b);

}  // namespace pagestest
