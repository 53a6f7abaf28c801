// Every output setting, sampling-rate and microphone processing page of every endpoint opens
// in the main window's side area from the skin beside the program, with the handler the
// program's table gives its name, and draws its texts.
#include <windows.h>

#include <Tarvex.h>

#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/HandlerTable.h"
#include "app_test_support.h"
#include "base/Resource.h"
#include "basetest/FakeClock.h"
#include "basetest/TempFolder.h"
#include "device/DriverInstance.h"
#include "markup/MarkupHost.h"
#include "markup/NmlController.h"
#include "shell/AppServices.h"
#include "shell/AppSettings.h"
#include "shell/GlimmoraDlg.h"
#include "shell/MainHandler.h"
#include "uitest/ui_test_support.h"
#include "devicetest/StandInLibrary.h"
#include "devicetest/StandInScenario.h"
#include "sidepaneltest/ShellWindow.h"

using devicetest::EveryEndpointProduct;

namespace {

using apptest::ProgramFolder;

// One active endpoint of every kind these pages serve.
const std::wstring kEveryEndpoint = EveryEndpointProduct(
    L"Features=0x0,0,0\n", {{L"Speaker", L"Default=1\nFeatures=0x0,0,0\n"},
                            {L"MicIn", L"Default=1\nFeatures=0x00001E00,0,0\nCapabilities=Boost\n"},
                            {L"DesktopMic", L"Features=0x00001E00,0,0\nCapabilities=Boost\n"}});

// Serves as both the application services and the markup host handed to the shell. GetDriver and
// GetSettings return whatever the test stored in the two fields, so those must be set before the
// shell and dialog are created. CreateHandler forwards to the program's own factory, so every page
// gets the handler the real program would build. TranslateText returns its input unchanged.
struct PagesApp : CNullAppServices, IMarkupHost {
    IDriverInstance* driver = nullptr;
    CAppSettings* settings = nullptr;
    IDriverInstance* GetDriver() const override { return driver; }
    CAppSettings* GetSettings() const override { return settings; }
    std::wstring GetSkinFolder() const override { return ProgramFolder() + L"Skin\\Glimmora\\"; }
    std::wstring TranslateText(const std::wstring& text) const override { return text; }
    IHandler* CreateHandler(const std::wstring& name) override { return ::CreateHandler(name); }
};
// A namespace-scope instance, so it lives for the whole run, longer than the shell installed with
// it and the dialog built on it.
PagesApp g_app;

}  // namespace

TEST(EndpointPages, EveryPageOpensWithItsHandlerAndDrawsItsTexts)
{
    TempFolder data{L"qyx_endpoint_pages_open"};
    devicetest::StandInLibrary standIn;
    ASSERT_TRUE(standIn.Load(kEveryEndpoint.c_str(), data.Path()));
    CDriverInstance* driver = standIn.Driver();
    // The settings object is held for the whole test, so it outlives the dialog, which is
    // destroyed in the inner block.
    auto settings = std::make_unique<CAppSettings>(data.Path());
    // No welcome or noise-cancellation notice pops up over the pages.
    settings->WelcomeMsg = 0;
    settings->EncPrompt = 0;
    // Both fields must be filled before InstallShell, because the shell and dialog read them
    // through GetDriver and GetSettings.
    g_app.driver = driver;
    g_app.settings = settings.get();
    // g_app is passed twice, once as services and once as markup host. The returned controller is
    // kept for UninstallShell at the end.
    INmlController* controller = sidepaneltest::InstallShell(g_app, g_app);
    {
        FakeClock clock;  // no timer of the window fires while the pages open
        CGlimmoraDlg dialog;
        // The assert stops the test if the main dialog cannot be built, so no later call touches a
        // missing window.
        ASSERT_TRUE(dialog.Create(IDD_MAIN_DIALOG, nullptr));
        dialog.ShowWindow(SW_SHOW);
        // dynamic_cast yields nullptr when the dialog's handler is not the main handler. The
        // assert guards every later main-> call.
        auto* main = dynamic_cast<CMainHandler*>(dialog.GetHandler());
        ASSERT_NE(main, nullptr);

        // 24 pages: five output settings, ten sampling-rate pages and nine microphone pages. The
        // leading part of each name picks the endpoint whose page it is.
        const wchar_t* const pages[] = {
            L"SpeakerSetting",
            L"SpeakerQuarterSetting",
            L"HeadPhoneSetting",
            L"HeadsetSetting",
            L"SPDIFOutSetting",
            L"HDMISamplingRate",
            L"HeadPhoneSamplingRate",
            L"HeadsetSamplingRate",
            L"LineInSamplingRate",
            L"MicInSamplingRate",
            L"DesktopMicSamplingRate",
            L"SPDIFInSamplingRate",
            L"SPDIFOutSamplingRate",
            L"SpeakerSamplingRate",
            L"StereoMixSamplingRate",
            L"MicInAEC",
            L"DesktopMicAEC",
            L"MicInENC",
            L"DesktopMicENC",
            L"MicInNoiseReduction",
            L"DesktopMicNoiseReduction",
            L"MicInBoost",
            L"DesktopMicBoost",
            L"MicInBeamForming",
        };
        for (const wchar_t* page : pages) {
            // Narrows each wide character to char, which is enough for these plain names. It is
            // used only to label failure messages.
            const std::string label(page, page + wcslen(page));
            // Looks up the table row before opening, so a page the table lacks fails here and not
            // deeper in the shell.
            const HandlerFactoryRow* row = FindHandlerFactoryRow(page);
            ASSERT_NE(row, nullptr) << label;
            // Opening the page only queues work. PumpPending runs it, so the panel is built and
            // drawn before the checks read it.
            main->ShowSidePanel(page, 1);
            uitest::PumpPending();
            ASSERT_EQ(main->GetSidePanelName(), page) << label;
            auto* panel = dynamic_cast<CxSkinObject*>(main->GetSidePanel());
            ASSERT_NE(panel, nullptr) << label;
            IHandler* handler = panel->GetHandler();
            ASSERT_NE(handler, nullptr) << label;
            // Several pages share one handler; for example, DesktopMicSamplingRate must carry
            // MicInSamplingRateHandler.
            EXPECT_EQ(handler->GetHandlerName(), row->handlerName) << label;
            // Opening a page also switches the driver's current endpoint. The expected name is
            // derived from the page's prefix in two steps, prefix to type, then type to name, so
            // DesktopMicAEC must leave the DesktopMic endpoint current.
            EXPECT_EQ(driver->GetCurrentEndpointName(),
                      driver->EndpointNameFromType(driver->EndpointTypeFromPrefix(page)))
                << label;

            // The page title, in the skin's light text, inside the side area.
            RECT area{};
            main->GetSidePanel()->GetRectInHost(&area);
            // Cuts the side area down to its top 40 pixels, the band where the title sits.
            area.bottom = area.top + 40;
            EXPECT_GT(apptest::CountPixels(dialog, area, apptest::LightText), 100) << label << ": no title drawn";
        }
        // The dialog is destroyed and its pending messages run inside the block, before the clock
        // goes out of scope and before the shell is uninstalled.
        dialog.DestroyWindow();
        uitest::PumpPending();
    }
    sidepaneltest::UninstallShell(controller);
    standIn.Unload();
}
