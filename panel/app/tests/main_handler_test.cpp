// The main window's handler on a main window built from fixture markup, against the
// configuration-library stand-in's built-in product (Speaker 7.1, HeadPhone, SPDIFOut, MicIn)
// through the real DLL boundary.
#include "shell/MainHandler.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "base/Resource.h"
#include "basetest/FakeClock.h"
#include "basetest/TempFolder.h"
#include "device/DriverInstance.h"
#include "markup/NmlController.h"
#include "shell/AppServices.h"
#include "shell/AppSettings.h"
#include "shell/GlimmoraDlg.h"
#include "ui/SkinButton.h"
#include "ui/SkinSlider.h"
#include "devicetest/StandInLibrary.h"
#include "sidepaneltest/ShellWindow.h"
#include "uitest/ui_test_support.h"
#include "app_test_support.h"

namespace {

// Side-panel handlers record by panel name, so that a handler that is gone is never touched.
std::map<std::wstring, int> g_initCalls;
// Counts handler constructions per panel name; a count of 2 means the panel's markup was loaded
// twice.
std::map<std::wstring, int> g_created;

// Records each creation and each InitUI under the panel name, not the handler name. It reports the
// keep flag it was built with, which the cache test relies on.
class SidePanelHandler : public CBaseHandler {
public:
    // The handler's own name is the panel name with "Handler" appended, such as
    // "SpeakerVolHandler".
    SidePanelHandler(const std::wstring& name, BOOL keep) : CBaseHandler(name + L"Handler"), m_panel(name), m_keep(keep)
    {
        ++g_created[name];
    }
    void InitUI() override { ++g_initCalls[m_panel]; }
    BOOL KeepPanelLoaded() override { return m_keep; }

private:
    std::wstring m_panel;
    BOOL m_keep;
};

struct TestApp : sidepaneltest::WindowTestApp {
    std::wstring TranslateText(const std::wstring& text) const override { return text; }
    IHandler* CreateHandler(const std::wstring& name) override
    {
        // Any other name gets no handler, so only these four windows have one.
        if (name == L"MainWindow") return new CMainHandler;
        // Virtual-speaker pages ask to be kept loaded; volume pages do not.
        if (name == L"SpeakerVol" || name == L"HeadPhoneVol") return new SidePanelHandler(name, FALSE);
        if (name == L"SpeakerVirtual") return new SidePanelHandler(name, TRUE);
        return nullptr;
    }
};
TestApp g_app;

// Writes the text byte for byte into the skin folder, so g_app.skinFolder must already be set.
void WriteSkinFile(const std::wstring& name, const std::string& text)
{
    std::ofstream(std::filesystem::path(g_app.skinFolder + name), std::ios::binary) << text;
}

struct MainHandlerTest : sidepaneltest::MainDialogFixture {
    MainHandlerTest() : MainDialogFixture(L"qyx_main_handler") {}

    void SetUp() override
    {
        // A fatal failure while loading the product skips the rest of SetUp, so no dialog opens
        // without a driver.
        LoadProduct(nullptr);
        if (HasFatalFailure()) return;
        // g_app is filled before the dialog opens because the handlers reach the driver, settings
        // and skin folder through it; the maps are cleared so each test counts from zero.
        g_app.driver = driver;
        g_app.settings = settings.get();
        g_app.skinFolder = data.Path();
        g_initCalls.clear();
        g_created.clear();

        WriteSkinFile(L"DesignDictResource.nml", "<ResourceDictionary.MergedDictionaries/>");
        // The embed sits at (10, 5) inside the canvas at (100, 40), so the side panel lands at
        // (110, 45) in window coordinates.
        WriteSkinFile(L"MainWindow.nml", R"(<Window Name="MainWindow" Width="400" Height="200">
            <Button Name="SpeakerMute" Left="10" Top="10" Width="20" Height="20"/>
            <Slider Name="SpeakerVol" Left="40" Top="10" Width="120" Height="14"/>
            <Canvas Name="PageArea" Left="100" Top="40" Width="260" Height="150">
              <Embed Name="FrameContent" Left="10" Top="5" Width="240" Height="140"/>
            </Canvas></Window>)");
        // Each page is "apo" plus the panel name plus ".nml", for example apoSpeakerVol.nml, a
        // canvas the size of the embed. The narrow names widen char by char, which holds only for
        // ASCII.
        for (const char* name : {"SpeakerVol", "HeadPhoneVol", "SpeakerVirtual"}) {
            WriteSkinFile(std::wstring(L"apo") + std::wstring(name, name + strlen(name)) + L".nml",
                          std::string("<Canvas Name=\"") + name + "\" Width=\"240\" Height=\"140\"/>");
        }
        OpenMainDialog(g_app, g_app);
    }

    void TearDown() override
    {
        CloseMainDialog();
        standIn.Unload();
    }

    float Volume(int type) { return apptest::EndpointValues{driver}.Volume(type); }
    void SetVolume(int type, float volume) { ASSERT_EQ(apptest::EndpointValues{driver}.SetVolume(type, volume), 0); }
    int Muted(int type) { return apptest::EndpointValues{driver}.Muted(type); }
    // A null result here, such as a control that is not a slider, is dereferenced by the tests
    // without a check.
    IxSkinSlider* Slider() { return dynamic_cast<IxSkinSlider*>(main->FindControl(L"SpeakerVol")); }
};

}  // namespace

TEST_F(MainHandlerTest, TheDefaultEndpointsPanelFillsTheSideAreaOfTheMarkup)
{
    EXPECT_EQ(main->GetSidePanelName(), L"SpeakerVol");
    ASSERT_NE(main->GetSidePanel(), nullptr);
    // The area is the embed's, in the main window's coordinates.
    RECT rect{};
    main->GetSidePanel()->GetWindowRect(&rect);
    // 110 = 100 + 10 and 45 = 40 + 5: the canvas offset plus the embed offset.
    EXPECT_EQ(rect.left, 110);
    EXPECT_EQ(rect.top, 45);
    EXPECT_EQ(settings->LastAPOName, L"SpeakerVol");
}

TEST_F(MainHandlerTest, KeptPanelsComeBackFromTheCacheOthersAreLoadedAgain)
{
    // SpeakerVol was created once in SetUp. Leaving it for SpeakerVirtual discards it, and showing
    // it again creates it a second time. SpeakerVirtual is kept, so it goes into the cache, which
    // holds 1 panel.
    main->ShowSidePanel(L"SpeakerVirtual", 0);
    CLayerWnd* virtualPanel = main->GetSidePanel();
    main->ShowSidePanel(L"SpeakerVol", 0);
    EXPECT_EQ(main->GetCachedPanelCount(), 1u);
    main->ShowSidePanel(L"SpeakerVol", 0);  // the same panel again: nothing happens
    main->ShowSidePanel(L"SpeakerVirtual", 0);
    EXPECT_EQ(main->GetSidePanel(), virtualPanel);
    EXPECT_TRUE(virtualPanel->IsVisible());
    EXPECT_EQ(g_created[L"SpeakerVirtual"], 1);    // loaded once
    EXPECT_EQ(g_created[L"SpeakerVol"], 2);        // not kept: loaded again
    EXPECT_EQ(g_initCalls[L"SpeakerVirtual"], 2);  // after its load, and when it came back

    // The forced reload drops the cached copy. SpeakerVol is never cached, so the cache ends
    // empty.
    main->ShowSidePanel(L"SpeakerVirtual", 1);  // forced: reloaded from markup
    EXPECT_EQ(g_created[L"SpeakerVirtual"], 2);
    EXPECT_EQ(main->GetCachedPanelCount(), 0u);
}

TEST_F(MainHandlerTest, PostedRefreshReachesOnlyTheShownSidePanelsHandler)
{
    // The handler pointer travels as WPARAM, so the main handler has to match it against the shown
    // panel's handler before calling it.
    IHandler* volume = dynamic_cast<CxSkinObject*>(main->GetSidePanel())->GetHandler();
    const int loaded = g_initCalls[L"SpeakerVol"];
    dialog->PostMessage(UM_HANDLER_INITUI, reinterpret_cast<WPARAM>(volume), 0);
    uitest::PumpPending();
    EXPECT_EQ(g_initCalls[L"SpeakerVol"], loaded + 1);

    // The page goes (and its handler with it) while a refresh for it is queued.
    dialog->PostMessage(UM_HANDLER_INITUI, reinterpret_cast<WPARAM>(volume), 0);
    // Switching pages destroys SpeakerVol's handler, which is not kept, while its refresh is still
    // queued. The unchanged counts show the message is neither delivered to it nor redirected to
    // HeadPhoneVol.
    main->ShowSidePanel(L"HeadPhoneVol", 0);
    const int headphone = g_initCalls[L"HeadPhoneVol"];
    uitest::PumpPending();
    EXPECT_EQ(g_initCalls[L"SpeakerVol"], loaded + 1);
    EXPECT_EQ(g_initCalls[L"HeadPhoneVol"], headphone);
}

TEST_F(MainHandlerTest, MasterSliderMovesEveryMainOutputByTheSameStep)
{
    // The slider reads 50 from type 1's 0.5. Moving it to 60 is a step of +0.1 for every output:
    // 0.45 becomes 0.55 and 0.2 becomes 0.3.
    SetVolume(1, 0.5f);
    SetVolume(7, 0.45f);
    SetVolume(4, 0.2f);
    main->RefreshMainControls(0);
    EXPECT_NEAR(Slider()->GetPos(), 50.0f, 1.0f);
    main->OnSliderChanged(L"SpeakerVol", 60.0f, 0);
    EXPECT_NEAR(Volume(1), 0.6f, 0.01f);
    EXPECT_NEAR(Volume(7), 0.55f, 0.01f);
    EXPECT_NEAR(Volume(4), 0.3f, 0.01f);
    // A step of −0.5 takes type 1 from 0.6 to 0.1, and type 4 from 0.3 to −0.2, which is clamped
    // to 0.
    main->OnSliderChanged(L"SpeakerVol", 10.0f, 1);
    EXPECT_NEAR(Volume(4), 0.0f, 0.01f);  // never below 0
    EXPECT_NEAR(Volume(1), 0.1f, 0.01f);
}

TEST_F(MainHandlerTest, AVolumeChangedOutsideMovesTheMasterSlider)
{
    SetVolume(1, 0.8f);
    SetVolume(7, 0.3f);
    SetVolume(4, 0.3f);
    main->OnVolumeChanged();
    // The slider shows 80, type 1's 0.8 times 100, not the 0.3 of the other outputs.
    EXPECT_NEAR(Slider()->GetPos(), 80.0f, 1.0f);
    EXPECT_NEAR(main->GetMasterSliderValue(), 80, 1);
}

TEST_F(MainHandlerTest, MuteButtonMutesAllMainOutputsUnlessAllAreMuted)
{
    auto* button = dynamic_cast<IxSkinButton*>(main->FindControl(L"SpeakerMute"));
    ASSERT_NE(button, nullptr);
    // No output is muted at first, so the first click mutes all three and the second unmutes them.
    main->OnButtonClicked(L"SpeakerMute");
    for (int type : {1, 7, 4})
        EXPECT_EQ(Muted(type), 1) << type;
    EXPECT_EQ(button->GetCheck(), 1);
    main->OnButtonClicked(L"SpeakerMute");
    for (int type : {1, 7, 4})
        EXPECT_EQ(Muted(type), 0) << type;
    EXPECT_EQ(button->GetCheck(), 0);

    // Only one output unmuted: the button shows unmuted and a click mutes all.
    const int on = 1;
    driver->SetPropertyByType(1, L"MuteControl", &on, 1, 4, nullptr, 0, 0);
    driver->SetPropertyByType(7, L"MuteControl", &on, 1, 4, nullptr, 0, 0);
    // Types 1 and 7 are muted while 4 is not. Because not all are muted, the button stays
    // unchecked and the next click mutes the rest.
    main->RefreshMainControls(0);
    EXPECT_EQ(button->GetCheck(), 0);
    main->OnButtonClicked(L"SpeakerMute");
    EXPECT_EQ(Muted(4), 1);
}
