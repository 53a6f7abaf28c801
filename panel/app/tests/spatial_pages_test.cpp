// The surround, DTS, upmix and environment pages as a user meets them: the main window on the
// skin staged beside the program shows each page through the program's handler table, against
// the configuration-library stand-in through the real DLL boundary. Clicks are posted to the
// window; what the device holds is read back from the stand-in.
#include "shell/MainHandler.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/GlimmoraApp.h"
#include "app/HandlerTable.h"
#include "base/Resource.h"
#include "basetest/FakeClock.h"
#include "basetest/TempFolder.h"
#include "device/DriverInstance.h"
#include "Tarvex.h"
#include "handlers/effects/PelvaroHandler.h"
#include "handlers/effects/QeltSurroundSpeakersHandler.h"
#include "handlers/effects/SpeakerDTSNeoPCHandler.h"
#include "markup/MarkupHost.h"
#include "markup/NmlController.h"
#include "shell/AppServices.h"
#include "shell/AppSettings.h"
#include "shell/GlimmoraDlg.h"
#include "ui/SkinButton.h"
#include "ui/SkinComboBox.h"
#include "ui/SkinSlider.h"
#include "ui/SkinStatic.h"
#include "uitest/ui_test_support.h"
#include "app_test_support.h"
#include "devicetest/StandInLibrary.h"
#include "sidepaneltest/ShellWindow.h"
#include "devicetest/StandInScenario.h"

using devicetest::EndpointSection;

namespace {

using apptest::ProgramFolder;

// Speaker (2 of up to 8 channels, every effect), SpeakerQuarter, HeadPhone, Headset, SPDIFOut.
const std::wstring kScenario =
    LR"([Library]
)" + EndpointSection(L"Speaker", 0) +
    LR"(Default=1
Channels=2
ChannelCounts=2,4,6,8
Features=0x013FFFFF,0xC0,0x3
Capabilities=Surround71,VirtualSurround
TerminalTypes=0x7
)" + EndpointSection(L"HeadPhone", 1) +
    LR"(Features=0x003860E7,0x80,0x3
)" + EndpointSection(L"Headset", 2) +
    LR"(Features=0x003860E7,0x80,0x3
)" + EndpointSection(L"SPDIFOut", 3) +
    LR"(Features=0x2,0,0
)" + EndpointSection(L"SpeakerQuarter", 4) +
    LR"(Channels=8
ChannelCounts=2,8
Features=0x013FFFFF,0xC0,0x3
)";

constexpr int kSpeaker = 0;
constexpr int kHeadPhone = 1;
constexpr int kSpeakerQuarter = 4;
constexpr int kNotSet = -999;

struct PagesApp : sidepaneltest::WindowTestApp {
    IHandler* CreateHandler(const std::wstring& name) override { return ::CreateHandler(name); }
    // The program's own language table, read from the staged en-US files.
    std::wstring GetLanguageString(const std::wstring& key) const override { return theApp.GetLanguageString(key); }
    std::wstring TranslateText(const std::wstring& text) const override { return theApp.TranslateText(text); }
};
PagesApp g_app;

struct SpatialPagesTest : sidepaneltest::MainDialogFixture {
    SpatialPagesTest() : MainDialogFixture(L"qyx_spatial_pages") {}
    int(WINAPI* getValue)(int, const wchar_t*, int, wchar_t*, int) = nullptr;
    int(WINAPI* setValue)(int, const wchar_t*, int, const wchar_t*) = nullptr;

    void SetUp() override
    {
        LoadProduct(kScenario.c_str());
        if (HasFatalFailure()) return;
        getValue = standIn.Bind<decltype(getValue)>("TarvexTestGetValue");
        setValue = standIn.Bind<decltype(setValue)>("TarvexTestSetValue");
        theApp.ApplicationFolder = ProgramFolder();
        ASSERT_TRUE(theApp.LoadLanguage(L"en-US"));
        settings->WelcomeMsg = 0;
        g_app.driver = driver;
        g_app.settings = settings.get();
        // The staged skin with a main window of its side area only, which the pages fill.
        StageSkin(g_app, ProgramFolder() + L"Skin\\Glimmora");
        std::ofstream(std::filesystem::path(g_app.skinFolder + L"MainWindow.nml"), std::ios::binary)
            << R"(<Window Name="MainWindow" Width="560" Height="280">
                 <Embed Name="FrameContent" Left="20" Top="20" Width="520" Height="250"/></Window>)";
        OpenMainDialog(g_app, g_app);
    }

    void TearDown() override
    {
        CloseMainDialog();
        standIn.Unload();
    }

    // What the device holds; kNotSet for a value never written.
    int Value(int device, const wchar_t* key)
    {
        wchar_t text[64] = {};
        if (getValue(device, key, 0, text, 64) != 0) return kNotSet;
        return std::stoi(text);
    }
    void Preset(int device, const wchar_t* key, int value)
    {
        ASSERT_EQ(setValue(device, key, 0, std::to_wstring(value).c_str()), 0) << key;
    }

    // Writes of the key are refused by the device from now on.
    void RefuseWrites(const wchar_t* key)
    {
        standIn.Bind<void(WINAPI*)(int, const wchar_t*, int, int, int, int)>("TarvexTestInjectFailure")(
            TVX_CALL_PROPERTY_CONTROL, key, -1, 1, TVX_E_NOT_SUPPORTED, -1);
    }

    IHandler* Show(const std::wstring& panel)
    {
        main->ShowSidePanel(panel, 1);
        uitest::PumpPending();
        CxSkinObject* object =
            main->GetSidePanel() != nullptr ? CxSkinObject::FromLayer(main->GetSidePanel()) : nullptr;
        return object != nullptr ? object->GetHandler() : nullptr;
    }
    CxSkinCtrl* Control(IHandler* page, const std::wstring& name)
    {
        return static_cast<CBaseHandler*>(page)->FindControl(name);
    }
    int Check(IHandler* page, const std::wstring& name)
    {
        auto* button = dynamic_cast<IxSkinButton*>(Control(page, name));
        return button != nullptr ? button->GetCheck() : -1;
    }
    bool Enabled(IHandler* page, const std::wstring& name)
    {
        CxSkinCtrl* control = Control(page, name);
        return control != nullptr && control->IsEnabled(FALSE);
    }
    bool Visible(IHandler* page, const std::wstring& name)
    {
        CxSkinCtrl* control = Control(page, name);
        return control != nullptr && control->IsVisible();
    }
    // A click as the mouse gives it, in the middle of the control.
    void Click(IHandler* page, const std::wstring& name)
    {
        CxSkinCtrl* control = Control(page, name);
        ASSERT_NE(control, nullptr) << name;
        const LPARAM at = uitest::CentreInHost(*control);
        dialog->PostMessage(WM_MOUSEMOVE, 0, at);
        dialog->PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        dialog->PostMessage(WM_LBUTTONUP, 0, at);
        uitest::PumpPending();
    }
    // Light or amber pixels (drawn text: captions, warnings) of a control's rectangle in the
    // back buffer.
    int LitPixels(IHandler* page, const std::wstring& name)
    {
        CxSkinCtrl* control = Control(page, name);
        if (control == nullptr) return -1;
        RECT rect{};
        control->GetRectInHost(&rect);
        return apptest::CountPixels(*dialog, rect, [](int r, int g, int) { return r > 150 && g > 150; });
    }
};

}  // namespace

// A page the output cannot use shows its warning instead (blocked or replaced).
TEST_F(SpatialPagesTest, EveryPageOpensWithItsHandlerAndShowsItsTitleOrWarning)
{
    const struct {
        const wchar_t* panel;
        const wchar_t* handler;
        const wchar_t* title;
    } pages[] = {
        {L"SpeakerQeltSurroundHeadPhone", L"SpeakerQeltSurroundHeadPhoneHandler", L"SurroundTitle"},
        {L"SpeakerQuarterQeltSurroundHeadPhone", L"SpeakerQeltSurroundHeadPhoneHandler", L"WarningContent"},
        {L"HeadPhoneQeltSurroundHeadPhone", L"HeadPhoneQeltSurroundHeadPhoneHandler", L"SurroundTitle"},
        {L"HeadsetQeltSurroundHeadphone", L"HeadPhoneQeltSurroundHeadPhoneHandler", L"SurroundTitle"},
        {L"SpeakerVirtualQeltSurroundHeadPhone", L"SpeakerVirtualQeltSurroundHeadPhoneHandler", L"WarningContent"},
        {L"SpeakerQuarterVirtualQeltSurroundHeadPhone", L"SpeakerVirtualQeltSurroundHeadPhoneHandler",
         L"SurroundTitle"},
        {L"HeadsetQeltSurround", L"HeadsetQeltSurroundHandler", L"SurroundTitle"},
        {L"SpeakerQeltSurroundSpeakers", L"SpeakerQeltSurroundSpeakersHandler", L"SurroundTitle"},
        {L"SpeakerQuarterQeltSurroundSpeakers", L"SpeakerQeltSurroundSpeakersHandler", L"WarningContent"},
        {L"HeadPhoneQeltSurroundSpeakers", L"HeadPhoneQeltSurroundSpeakers", L"SurroundTitle"},
        {L"HeadsetQeltSurroundSpeakers", L"HeadsetQeltSurroundSpeakers", L"SurroundTitle"},
        {L"SpeakerDTSSS", L"SpeakerDTSSSHandler", L"DTSSSTitle"},
        {L"SpeakerQuarterDTSSS", L"SpeakerDTSSSHandler", L"DTSSSWarningTitle"},
        {L"HeadPhoneDTSSS", L"HeadPhoneDTSSSHandler", L"DTSSSTitle"},
        {L"HeadsetDTSSS", L"HeadsetDTSSSHandler", L"DTSSSTitle"},
        {L"SpeakerDTSNeoPC", L"SpeakerDTSNeoPC", L"NeoPCWarningTitle"},
        {L"SpeakerQuarterDTSNeoPC", L"SpeakerDTSNeoPC", L"NeoPCTitle"},
        {L"SpeakerPelvaro", L"SpeakerPelvaroHandler", L"WarningContent"},
        {L"SpeakerQuarterPelvaro", L"SpeakerPelvaroHandler", L"WarningContent"},
        {L"HeadPhonePelvaro", L"HeadPhonePelvaroHandler", L"WarningContent"},
        {L"HeadsetPelvaro", L"HeadsetPelvaroHandler", L"WarningContent"},
        {L"SpeakerEM", L"SpeakerEMHandler", L"EMTitle"},
        {L"SpeakerQuarterEM", L"SpeakerEMHandler", L"EMTitle"},
        {L"HeadPhoneEM", L"HeadPhoneEMHandler", L"EMTitle"},
        {L"SPDIFOutEM", L"SPDIFOutEMHandler", L"EMTitle"},
        {L"HeadsetEM", L"HeadsetEMHandler", L"EMTitle"},
    };
    for (const auto& page : pages) {
        IHandler* handler = Show(page.panel);
        ASSERT_NE(handler, nullptr) << page.panel;
        EXPECT_EQ(handler->GetHandlerName(), page.handler) << page.panel;
        EXPECT_EQ(main->GetSidePanelName(), page.panel);
        // The headset's container page holds the pages that carry the titles.
        if (std::wstring(page.panel) == L"HeadsetQeltSurround") continue;
        EXPECT_TRUE(Visible(handler, page.title)) << page.panel;
        EXPECT_GT(LitPixels(handler, page.title), 20) << page.panel;
    }
}

TEST_F(SpatialPagesTest, HeadphoneSurroundSwitchTurnsSurroundSensationOffAndSteersChannelCopy)
{
    IHandler* page = Show(L"SpeakerQeltSurroundHeadPhone");
    ASSERT_NE(page, nullptr);
    // A device without a listening mode hides the mode buttons and their labels.
    EXPECT_FALSE(Visible(page, L"BtnQeltMovie"));
    EXPECT_FALSE(Visible(page, L"BtnQeltMusic_Text"));
    Preset(kSpeaker, L"VESKOR_HPSPK_MODE", 0);
    Preset(kSpeaker, L"Enable_SURRSENS_LFX", 1);
    Preset(kSpeaker, L"Enable_Channel_COPY_LFX", 1);
    page = Show(L"SpeakerQeltSurroundHeadPhone");
    EXPECT_TRUE(Visible(page, L"BtnQeltMovie"));
    EXPECT_FALSE(Visible(page, L"SpeakerTestView"));
    EXPECT_FALSE(Enabled(page, L"RoomSizeS"));

    Click(page, L"BtnEnableQeltSurroundHeadPhone");
    EXPECT_EQ(Value(kSpeaker, L"Enable_VESKOR_HPSPK_LFX"), 1);
    EXPECT_EQ(Value(kSpeaker, L"VESKOR_HPSPK_USEHP"), 1);
    EXPECT_EQ(Value(kSpeaker, L"Enable_SURRSENS_LFX"), 0);
    EXPECT_EQ(Value(kSpeaker, L"GFSControl"), 1);
    EXPECT_EQ(Check(page, L"BtnEnableQeltSurroundHeadPhone"), 1);
    EXPECT_TRUE(Visible(page, L"SpeakerTestView"));
    EXPECT_TRUE(Enabled(page, L"RoomSizeS"));

    // Room size and mode are written and shown again by the next fill.
    Click(page, L"RoomSizeS");
    Click(page, L"BtnQeltMovie");
    EXPECT_EQ(Value(kSpeaker, L"VESKOR_HPSPK_ROOMSIZE"), 2);
    EXPECT_EQ(Value(kSpeaker, L"VESKOR_HPSPK_MODE"), 1);
    page = Show(L"SpeakerQeltSurroundHeadPhone");
    EXPECT_EQ(Check(page, L"RoomSizeS"), 1);
    EXPECT_EQ(Check(page, L"RoomSizeL"), 0);
    EXPECT_EQ(Check(page, L"BtnQeltMovie"), 1);

    // Off: "GFSControl" and, with the first virtual-speaker effect off, channel copy go off.
    Click(page, L"BtnEnableQeltSurroundHeadPhone");
    EXPECT_EQ(Value(kSpeaker, L"Enable_VESKOR_HPSPK_LFX"), 0);
    EXPECT_EQ(Value(kSpeaker, L"GFSControl"), 0);
    EXPECT_EQ(Value(kSpeaker, L"Enable_Channel_COPY_LFX"), 0);
}

// A room size or mode the device refuses: the buttons go back to what the device kept.
TEST_F(SpatialPagesTest, RefusedRoomSizeOrModeShowsTheDevicesValueAgain)
{
    Preset(kSpeaker, L"Enable_VESKOR_HPSPK_LFX", 1);
    Preset(kSpeaker, L"VESKOR_HPSPK_USEHP", 1);
    Preset(kSpeaker, L"VESKOR_HPSPK_ROOMSIZE", 1);
    Preset(kSpeaker, L"VESKOR_HPSPK_MODE", 0);
    Preset(kHeadPhone, L"Enable_RFX_GFX", 1);
    Preset(kHeadPhone, L"RFX_ROOMSIZE", 1);
    RefuseWrites(L"VESKOR_HPSPK_ROOMSIZE");
    RefuseWrites(L"VESKOR_HPSPK_MODE");
    RefuseWrites(L"RFX_ROOMSIZE");

    IHandler* page = Show(L"SpeakerQeltSurroundHeadPhone");
    ASSERT_NE(page, nullptr);
    Click(page, L"RoomSizeS");
    EXPECT_EQ(Value(kSpeaker, L"VESKOR_HPSPK_ROOMSIZE"), 1);
    EXPECT_EQ(Check(page, L"RoomSizeS"), 0);
    EXPECT_EQ(Check(page, L"RoomSizeM"), 1);
    Click(page, L"BtnQeltMovie");
    EXPECT_EQ(Check(page, L"BtnQeltMovie"), 0);
    EXPECT_EQ(Check(page, L"BtnQeltMusic"), 1);

    Preset(kSpeaker, L"VESKOR_HPSPK_USEHP", 0);
    page = Show(L"SpeakerQeltSurroundSpeakers");
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(Check(page, L"BtnQeltMusic"), 1);
    Click(page, L"BtnQeltMovie");
    EXPECT_EQ(Check(page, L"BtnQeltMovie"), 0);
    EXPECT_EQ(Check(page, L"BtnQeltMusic"), 1);

    page = Show(L"HeadPhoneEM");
    ASSERT_NE(page, nullptr);
    Click(page, L"BtnLargeRoom");
    EXPECT_EQ(Value(kHeadPhone, L"RFX_ROOMSIZE"), 1);
    EXPECT_EQ(Check(page, L"BtnLargeRoom"), 0);
    EXPECT_EQ(Check(page, L"BtnMediumRoom"), 1);
}

TEST_F(SpatialPagesTest, SurroundOffLeavesChannelCopyWhileTheVirtualSpeakersAreOn)
{
    Preset(kSpeaker, L"Enable_VESKOR_HPSPK_LFX", 1);
    Preset(kSpeaker, L"VESKOR_HPSPK_USEHP", 0);
    Preset(kSpeaker, L"Enable_Channel_COPY_LFX", 1);
    Preset(kSpeaker, L"Enable_SS_LFX", 1);
    IHandler* page = Show(L"SpeakerQeltSurroundSpeakers");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Check(page, L"BtnEnableQeltSurroundSpeakers"), 1);
    Click(page, L"BtnEnableQeltSurroundSpeakers");
    EXPECT_EQ(Value(kSpeaker, L"Enable_VESKOR_HPSPK_LFX"), 0);
    EXPECT_EQ(Value(kSpeaker, L"GFSControl"), 0);
    EXPECT_EQ(Value(kSpeaker, L"Enable_Channel_COPY_LFX"), 1);
}

TEST_F(SpatialPagesTest, TheTwoSurroundPagesShareOneSwitch)
{
    Preset(kSpeaker, L"Enable_VESKOR_HPSPK_LFX", 1);
    Preset(kSpeaker, L"VESKOR_HPSPK_USEHP", 1);
    IHandler* page = Show(L"SpeakerQeltSurroundSpeakers");
    ASSERT_NE(page, nullptr);
    // The headphone rendering is on: the speakers page shows the effect off.
    EXPECT_EQ(Check(page, L"BtnEnableQeltSurroundSpeakers"), 0);
    EXPECT_FALSE(Enabled(page, L"SFExpansion"));
    Click(page, L"BtnEnableQeltSurroundSpeakers");
    EXPECT_EQ(Value(kSpeaker, L"Enable_VESKOR_HPSPK_LFX"), 1);
    EXPECT_EQ(Value(kSpeaker, L"VESKOR_HPSPK_USEHP"), 0);
    EXPECT_TRUE(Enabled(page, L"SFExpansion"));

    page = Show(L"SpeakerQeltSurroundHeadPhone");
    EXPECT_EQ(Check(page, L"BtnEnableQeltSurroundHeadPhone"), 0);
    EXPECT_TRUE(Visible(page, L"Headphone_Diagram_Off"));
    EXPECT_FALSE(Visible(page, L"Headphone_Diagram_On"));
}

TEST_F(SpatialPagesTest, SpeakerSlidersAreWrittenAndReadBack)
{
    Preset(kSpeaker, L"Enable_VESKOR_HPSPK_LFX", 1);
    Preset(kSpeaker, L"VESKOR_HPSPK_USEHP", 0);
    IHandler* page = Show(L"SpeakerQeltSurroundSpeakers");
    ASSERT_NE(page, nullptr);
    page->OnSliderChanged(L"SFExpansion", 7.6f, 0);
    EXPECT_EQ(Value(kSpeaker, L"VESKOR_HPSPK_SFX"), 7);
    page->OnSliderChanged(L"SPKAngle", 25.0f, 0);
    EXPECT_EQ(Value(kSpeaker, L"VESKOR_HPSPK_SPKANGLE"), 4);
    page->OnSliderChanged(L"SPKAngle", 15.0f, 1);
    EXPECT_EQ(Value(kSpeaker, L"VESKOR_HPSPK_SPKANGLE"), 2);

    page = Show(L"SpeakerQeltSurroundSpeakers");
    EXPECT_FLOAT_EQ(dynamic_cast<IxSkinSlider*>(Control(page, L"SFExpansion"))->GetPos(), 7.0f);
    EXPECT_FLOAT_EQ(dynamic_cast<IxSkinSlider*>(Control(page, L"SPKAngle"))->GetPos(), 15.0f);
}

// Positions outside the angle slider's range and indices outside the device's range stay in
// 0..4 (5 to 30 degrees), both ways.
TEST(SurroundSpeakerAngle, IndicesStayInTheirRange)
{
    const struct {
        float degrees;
        int index;
    } cases[] = {{5, 0}, {10, 1}, {15, 2}, {20, 3}, {25, 4}, {30, 4}, {4, 0}, {0, 0}, {-7, 0}, {35, 4}, {90, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(CQeltSurroundSpeakersHandler::AngleIndexOfDegrees(c.degrees), c.index) << c.degrees;
    EXPECT_FLOAT_EQ(CQeltSurroundSpeakersHandler::DegreesOfAngleIndex(4), 30.0f);
    EXPECT_FLOAT_EQ(CQeltSurroundSpeakersHandler::DegreesOfAngleIndex(0), 5.0f);
    EXPECT_FLOAT_EQ(CQeltSurroundSpeakersHandler::DegreesOfAngleIndex(9), 30.0f);
    EXPECT_FLOAT_EQ(CQeltSurroundSpeakersHandler::DegreesOfAngleIndex(-1), 5.0f);
}

TEST_F(SpatialPagesTest, SurroundSensationTurnsTheSurroundEffectOff)
{
    Preset(kSpeaker, L"Enable_VESKOR_HPSPK_LFX", 1);
    Preset(kSpeaker, L"GFSControl", 1);
    IHandler* page = Show(L"SpeakerDTSSS");
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(Enabled(page, L"CanvasEnableDTSSS"));
    Click(page, L"EnableDTSSS");
    EXPECT_EQ(Value(kSpeaker, L"Enable_SURRSENS_LFX"), 1);
    EXPECT_EQ(Value(kSpeaker, L"Enable_VESKOR_HPSPK_LFX"), 0);
    EXPECT_EQ(Value(kSpeaker, L"GFSControl"), 0);
    EXPECT_TRUE(Enabled(page, L"CanvasEnableDTSSS"));

    Click(page, L"ContentTypeMusic");
    Click(page, L"DTSVoiceClarity");
    page->OnSliderChanged(L"SoundStageExpansionFactor", 42.9f, 0);
    page->OnSliderChanged(L"DTSVoiceClarityGain", 12.0f, 1);
    EXPECT_EQ(Value(kSpeaker, L"SURRSENS_CONTENTTYPE"), 1);
    EXPECT_EQ(Value(kSpeaker, L"ENABLE_SURRSENS_DIALOGCLARITY"), 1);
    EXPECT_EQ(Value(kSpeaker, L"SURRSENS_EXPFACTOR"), 42);
    EXPECT_EQ(Value(kSpeaker, L"SURRSENS_DIALOGCLARITY_GAIN"), 12);

    // The headphone rendering has no expansion or speaker angle.
    Click(page, L"ModeHeadphone");
    EXPECT_EQ(Value(kSpeaker, L"Enable_SURRSENS_USEHP"), 1);
    EXPECT_FALSE(Enabled(page, L"CanvasExpanFactor"));
    EXPECT_FALSE(Enabled(page, L"CanvasSpeakerAngle"));
    page = Show(L"SpeakerDTSSS");
    EXPECT_EQ(Check(page, L"ContentTypeMusic"), 1);
    EXPECT_EQ(Check(page, L"ModeHeadphone"), 1);
    EXPECT_FLOAT_EQ(dynamic_cast<IxSkinSlider*>(Control(page, L"SoundStageExpansionFactor"))->GetPos(), 42.0f);
}

TEST_F(SpatialPagesTest, NeoPCTurnsChannelCopyOffAndItsSlidersFollowTheMode)
{
    Preset(kSpeakerQuarter, L"Enable_Channel_COPY_LFX", 1);
    Preset(kSpeakerQuarter, L"NEOPC_MODE", 0);
    IHandler* page = Show(L"SpeakerQuarterDTSNeoPC");
    ASSERT_NE(page, nullptr);
    Click(page, L"BtnEnableDTSNeoPC");
    EXPECT_EQ(Value(kSpeakerQuarter, L"Enable_NEOPC_LFX"), 1);
    EXPECT_EQ(Value(kSpeakerQuarter, L"Enable_Channel_COPY_LFX"), 0);
    // Movie mode: switch, logo and mode buttons only.
    EXPECT_TRUE(Enabled(page, L"BtnMusicMode"));
    EXPECT_FALSE(Enabled(page, L"CenterGain"));
    EXPECT_FALSE(Enabled(page, L"BtnReset"));
    Click(page, L"BtnMusicMode");
    EXPECT_EQ(Value(kSpeakerQuarter, L"NEOPC_MODE"), 1);
    EXPECT_TRUE(Enabled(page, L"CenterGain"));

    page->OnSliderChanged(L"CenterGain", 9.0f, 0);
    page->OnSliderChanged(L"Dimension", 2.0f, 1);
    EXPECT_EQ(Value(kSpeakerQuarter, L"NEOPC_SLIDER_CENTERGAIN"), 9);
    EXPECT_EQ(Value(kSpeakerQuarter, L"NEOPC_SLIDER_DIMENSION"), 2);
    Click(page, L"BtnReset");
    EXPECT_EQ(Value(kSpeakerQuarter, L"NEOPC_SLIDER_CENTERGAIN"), 5);
    EXPECT_EQ(Value(kSpeakerQuarter, L"NEOPC_SLIDER_DIMENSION"), 7);
    EXPECT_FLOAT_EQ(dynamic_cast<IxSkinSlider*>(Control(page, L"CenterGain"))->GetPos(), 5.0f);

    // A slider without a usable maximum leaves the drawing alone.
    auto* gain = dynamic_cast<IxSkinSlider*>(Control(page, L"CenterGain"));
    gain->SetMaximum(0);
    page->OnSliderChanged(L"CenterGain", 3.0f, 1);
    EXPECT_EQ(Value(kSpeakerQuarter, L"NEOPC_SLIDER_CENTERGAIN"), 3);
}

TEST(NeoPCSoundField, FanWedgeNarrowsWithTheCentreGain)
{
    EXPECT_EQ(CSpeakerDTSNeoPCHandler::FanAngleOf(0.0f, 10), 90);
    EXPECT_EQ(CSpeakerDTSNeoPCHandler::FanAngleOf(5.0f, 10), 50);
    EXPECT_EQ(CSpeakerDTSNeoPCHandler::FanAngleOf(10.0f, 10), 10);
    // No maximum to divide by: no wedge.
    EXPECT_LT(CSpeakerDTSNeoPCHandler::FanAngleOf(5.0f, 0), 0);
    EXPECT_LT(CSpeakerDTSNeoPCHandler::FanAngleOf(5.0f, -4), 0);
}

TEST_F(SpatialPagesTest, UpmixSteersGfsControl)
{
    Preset(kSpeaker, L"Enable_VESKOR_HPSPK_LFX", 1);
    Preset(kSpeaker, L"GFSControl", 1);
    IHandler* page = Show(L"SpeakerPelvaro");
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(Visible(page, L"WarningContent"));
    EXPECT_TRUE(Visible(page, L"Diagram_PV_Off"));

    Click(page, L"BtnEnablePV");
    EXPECT_EQ(Value(kSpeaker, L"Enable_Channel_COPY_LFX"), 1);
    EXPECT_EQ(Value(kSpeaker, L"GFSControl"), 0);
    EXPECT_EQ(CPelvaroHandler::GetSwitchState(), 1);
    // A stereo output is upmixed to eight channels.
    EXPECT_TRUE(Visible(page, L"Diagram_PV_8"));
    EXPECT_FALSE(Visible(page, L"Diagram_PV_4"));
    EXPECT_FALSE(Visible(page, L"Diagram_PV_Off"));

    // Off with the surround effect on: the surround effect takes "GFSControl" back.
    Click(page, L"BtnEnablePV");
    EXPECT_EQ(Value(kSpeaker, L"Enable_Channel_COPY_LFX"), 0);
    EXPECT_EQ(Value(kSpeaker, L"GFSControl"), 1);

    // With the surround effect off the page is blocked, and switching off leaves GFS alone.
    Preset(kSpeaker, L"Enable_VESKOR_HPSPK_LFX", 0);
    Preset(kSpeaker, L"Enable_Channel_COPY_LFX", 1);
    Preset(kSpeaker, L"GFSControl", 0);
    page = Show(L"SpeakerPelvaro");
    EXPECT_TRUE(Visible(page, L"WarningContent"));
    page->OnButtonClicked(L"BtnEnablePV");
    EXPECT_EQ(Value(kSpeaker, L"Enable_Channel_COPY_LFX"), 0);
    EXPECT_EQ(Value(kSpeaker, L"GFSControl"), 0);
}

TEST_F(SpatialPagesTest, EnvironmentListQuickButtonsAndSwitch)
{
    IHandler* page = Show(L"HeadPhoneEM");
    ASSERT_NE(page, nullptr);
    auto* list = dynamic_cast<IxSkinComboBox*>(Control(page, L"EffectList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 26);
    EXPECT_FALSE(Enabled(page, L"EffectList"));

    Click(page, L"BtnEnableEM");
    EXPECT_EQ(Value(kHeadPhone, L"Enable_RFX_GFX"), 1);
    EXPECT_TRUE(Enabled(page, L"EffectList"));
    EXPECT_TRUE(Enabled(page, L"BtnPsychotic"));

    const struct {
        const wchar_t* button;
        int environment;
    } quick[] = {{L"BtnBathroom", 4}, {L"BtnConcertHall", 8}, {L"BtnUnderWater", 23}, {L"BtnPsychotic", 26}};
    for (const auto& q : quick) {
        Click(page, q.button);
        EXPECT_EQ(Value(kHeadPhone, L"RFX_ENVIRONMENT"), q.environment) << q.button;
        EXPECT_EQ(list->GetCurSel(), q.environment - 1) << q.button;
        EXPECT_EQ(Check(page, q.button), 1) << q.button;
    }
    // Every environment of the list, and the quick button that goes with it.
    for (int index = 0; index < 26; ++index) {
        page->OnComboSelChanged(L"EffectList", index);
        EXPECT_EQ(Value(kHeadPhone, L"RFX_ENVIRONMENT"), index + 1);
        EXPECT_EQ(Check(page, L"BtnConcertHall"), index == 7 ? 1 : 0) << index;
        EXPECT_EQ(Check(page, L"BtnBathroom"), index == 3 ? 1 : 0) << index;
    }
    Click(page, L"BtnLargeRoom");
    EXPECT_EQ(Value(kHeadPhone, L"RFX_ROOMSIZE"), 2);

    page = Show(L"HeadPhoneEM");
    EXPECT_EQ(Check(page, L"BtnLargeRoom"), 1);
    EXPECT_EQ(dynamic_cast<IxSkinComboBox*>(Control(page, L"EffectList"))->GetCurSel(), 25);
    EXPECT_EQ(Check(page, L"BtnPsychotic"), 1);
    EXPECT_FALSE(page->IsModified());

    // A change from outside is seen; with the switch off only the switch counts.
    Preset(kHeadPhone, L"RFX_ROOMSIZE", 0);
    EXPECT_TRUE(page->IsModified());
    Preset(kHeadPhone, L"Enable_RFX_GFX", 0);
    page->InitUI();
    Preset(kHeadPhone, L"RFX_ENVIRONMENT", 3);
    EXPECT_FALSE(page->IsModified());
}

TEST_F(SpatialPagesTest, VirtualSurroundPageTouchesNoOtherEffect)
{
    Preset(kSpeaker, L"VirtualSurroundMode", 0);
    Preset(kSpeaker, L"Enable_SURRSENS_LFX", 1);
    Preset(kSpeaker, L"GFSControl", 1);
    IHandler* page = Show(L"SpeakerVirtualQeltSurroundHeadPhone");
    ASSERT_NE(page, nullptr);
    // A stereo output blocks the page, which is filled all the same.
    EXPECT_TRUE(Visible(page, L"WarningContent"));
    EXPECT_EQ(Check(page, L"BtnEnableQeltSurroundHeadPhone"), 0);

    page->OnButtonClicked(L"BtnEnableQeltSurroundHeadPhone");
    EXPECT_EQ(Value(kSpeaker, L"EnableVirtualSurroundEffect"), 1);
    EXPECT_EQ(Check(page, L"BtnEnableQeltSurroundHeadPhone"), 1);
    page->OnButtonClicked(L"RoomSizeL");
    page->OnButtonClicked(L"BtnQeltMovie");
    EXPECT_EQ(Value(kSpeaker, L"VirtualSurroundRoomSize"), 0);
    EXPECT_EQ(Value(kSpeaker, L"VirtualSurroundMode"), 1);
    EXPECT_EQ(Value(kSpeaker, L"Enable_SURRSENS_LFX"), 1);
    EXPECT_EQ(Value(kSpeaker, L"GFSControl"), 1);
    EXPECT_EQ(Value(kSpeaker, L"Enable_VESKOR_HPSPK_LFX"), kNotSet);

    // On an eight-channel output the page is not blocked.
    ASSERT_EQ(setValue(kSpeaker, L"DevChannelNumControl", 0, L"8"), 0);
    page = Show(L"SpeakerVirtualQeltSurroundHeadPhone");
    EXPECT_FALSE(Visible(page, L"WarningContent"));
    EXPECT_EQ(Check(page, L"RoomSizeL"), 1);
    EXPECT_EQ(Check(page, L"BtnQeltMovie"), 1);
    EXPECT_TRUE(Visible(page, L"SpeakerTestView"));
}

// The periodic re-check asks the shown page whether the device changed under it: with the
// effect on every key counts, with it off only the switch and the channel count.
TEST_F(SpatialPagesTest, PagesNoticeChangesMadeElsewhere)
{
    const struct {
        const wchar_t* panel;
        int device;
        const wchar_t* switchKey;
        const wchar_t* settingKey;
        int setting;
    } pages[] = {
        {L"SpeakerQeltSurroundHeadPhone", kSpeaker, L"Enable_VESKOR_HPSPK_LFX", L"VESKOR_HPSPK_ROOMSIZE", 0},
        {L"SpeakerQeltSurroundSpeakers", kSpeaker, L"Enable_VESKOR_HPSPK_LFX", L"VESKOR_HPSPK_SPKANGLE", 3},
        {L"SpeakerDTSSS", kSpeaker, L"Enable_SURRSENS_LFX", L"SURRSENS_MIXLFE", 1},
        {L"SpeakerQuarterDTSNeoPC", kSpeakerQuarter, L"Enable_NEOPC_LFX", L"NEOPC_SLIDER_DIMENSION", 3},
    };
    for (const auto& p : pages) {
        Preset(p.device, p.switchKey, 1);
        Preset(p.device, p.settingKey, 2);
        IHandler* page = Show(p.panel);
        ASSERT_NE(page, nullptr) << p.panel;
        EXPECT_FALSE(page->IsModified()) << p.panel;
        Preset(p.device, p.settingKey, p.setting);
        EXPECT_TRUE(page->IsModified()) << p.panel;
        page->InitUI();
        EXPECT_FALSE(page->IsModified()) << p.panel;
        Preset(p.device, p.switchKey, 0);
        EXPECT_TRUE(page->IsModified()) << p.panel;
        page->InitUI();
        Preset(p.device, p.settingKey, 2);
        EXPECT_FALSE(page->IsModified()) << p.panel;
    }
}

TEST_F(SpatialPagesTest, UpmixShowsTheDiagramOfTheOutputChannels)
{
    Preset(kSpeaker, L"Enable_VESKOR_HPSPK_LFX", 1);
    Preset(kSpeaker, L"Enable_Channel_COPY_LFX", 1);
    const struct {
        const wchar_t* channels;
        const wchar_t* diagram;
    } cases[] = {{L"4", L"Diagram_PV_4"}, {L"6", L"Diagram_PV_6"}, {L"8", L"Diagram_PV_8"}};
    for (const auto& c : cases) {
        ASSERT_EQ(setValue(kSpeaker, L"DevChannelNumControl", 0, c.channels), 0) << c.channels;
        IHandler* page = Show(L"SpeakerPelvaro");
        ASSERT_NE(page, nullptr);
        for (const wchar_t* diagram : {L"Diagram_PV_4", L"Diagram_PV_6", L"Diagram_PV_8"})
            EXPECT_EQ(Visible(page, diagram), std::wstring(diagram) == c.diagram) << c.channels << diagram;
        EXPECT_FALSE(Visible(page, L"Diagram_PV_Off"));
    }
}

TEST_F(SpatialPagesTest, SpeakerPicturesPlayThroughTheMainHandlersSequencer)
{
    Preset(kSpeaker, L"Enable_VESKOR_HPSPK_LFX", 1);
    Preset(kSpeaker, L"VESKOR_HPSPK_USEHP", 1);
    IHandler* page = Show(L"SpeakerQeltSurroundHeadPhone");
    ASSERT_NE(page, nullptr);
    page->OnButtonClicked(L"ImgRS");
    EXPECT_EQ(main->GetSpeakerTest().GetListener(), static_cast<ISoundPlayListener*>(page));
    // The sequencer reports the sound of a picture to the page, which marks the picture.
    page->OnSoundStarted(7);
    EXPECT_EQ(Check(page, L"ImgRS"), 1);
    page->OnSoundEnded(7);
    EXPECT_EQ(Check(page, L"ImgRS"), 0);
    // Closing the page leaves the sequencer without a listener.
    main->ShowSidePanel(L"SpeakerEM", 0);
    EXPECT_EQ(main->GetSpeakerTest().GetListener(), nullptr);
}

// The speaker test of the surround pages: every channel in the test's order, whatever the
// output's channel count, each picture lit while its sound plays; a second click stops it,
// and switching the effect off clears the pictures.
TEST_F(SpatialPagesTest, SpeakerTestPlaysEveryChannelInItsOrderAndStopsOnASecondClick)
{
    // No sound ends by itself: the test tells the sequencer when each one has ended.
    standIn.Bind<void(WINAPI*)(int)>("TarvexTestSetTestSoundDuration")(3600 * 1000);
    Preset(kSpeaker, L"Enable_VESKOR_HPSPK_LFX", 1);
    Preset(kSpeaker, L"VESKOR_HPSPK_USEHP", 1);
    IHandler* page = Show(L"SpeakerQeltSurroundHeadPhone");
    ASSERT_NE(page, nullptr);
    const wchar_t* const pictures[] = {L"ImgLF", L"ImgCenter", L"ImgRF", L"ImgRS",
                                       L"ImgRB", L"ImgLB",     L"ImgLS", L"ImgWoofer"};
    const auto lit = [&] {
        std::wstring names;
        for (const wchar_t* picture : pictures)
            if (Check(page, picture) == 1) names += picture;
        return names;
    };

    Click(page, L"BtnSpeakerTest");
    for (const wchar_t* picture : pictures) {
        EXPECT_EQ(Check(page, L"BtnSpeakerTest"), 1) << picture;
        EXPECT_EQ(lit(), picture);
        main->OnTestSoundDone();
    }
    EXPECT_EQ(Check(page, L"BtnSpeakerTest"), 0);
    EXPECT_EQ(lit(), L"");

    Click(page, L"BtnSpeakerTest");
    ASSERT_EQ(lit(), L"ImgLF");
    Click(page, L"BtnSpeakerTest");
    EXPECT_FALSE(main->GetSpeakerTest().IsPlaying());
    EXPECT_EQ(Check(page, L"BtnSpeakerTest"), 0);
    EXPECT_EQ(lit(), L"");

    // Switching the effect off clears the test's button and pictures.
    Click(page, L"BtnSpeakerTest");
    ASSERT_EQ(lit(), L"ImgLF");
    Click(page, L"BtnEnableQeltSurroundHeadPhone");
    ASSERT_EQ(Value(kSpeaker, L"Enable_VESKOR_HPSPK_LFX"), 0);
    EXPECT_EQ(Check(page, L"BtnSpeakerTest"), 0);
    EXPECT_EQ(lit(), L"");
}

// The channel-copy box of both surround pages writes the upmix switch, and the next fill
// shows what the device holds.
TEST_F(SpatialPagesTest, ChannelCopyBoxesOfTheSurroundPagesWriteTheUpmixSwitch)
{
    const struct {
        const wchar_t* panel;
        int rendering;
    } pages[] = {{L"SpeakerQeltSurroundHeadPhone", 1}, {L"SpeakerQeltSurroundSpeakers", 0}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.panel);
        Preset(kSpeaker, L"Enable_VESKOR_HPSPK_LFX", 1);
        Preset(kSpeaker, L"VESKOR_HPSPK_USEHP", p.rendering);
        Preset(kSpeaker, L"Enable_Channel_COPY_LFX", 0);
        IHandler* page = Show(p.panel);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(Check(page, L"ChannelCopy"), 0);
        Click(page, L"ChannelCopy");
        EXPECT_EQ(Value(kSpeaker, L"Enable_Channel_COPY_LFX"), 1);
        Click(page, L"ChannelCopy");
        EXPECT_EQ(Value(kSpeaker, L"Enable_Channel_COPY_LFX"), 0);
        Preset(kSpeaker, L"Enable_Channel_COPY_LFX", 1);
        page = Show(p.panel);
        EXPECT_EQ(Check(page, L"ChannelCopy"), 1);
    }
}

// DTS Surround Sensation's mix and speaker angle go to their own keys, voice clarity lights its
// gain, and switching the effect off touches no other effect.
TEST_F(SpatialPagesTest, SurroundSensationSettingsReachTheirKeysAndItsSwitchOffTouchesNothingElse)
{
    Preset(kSpeaker, L"Enable_SURRSENS_LFX", 1);
    Preset(kSpeaker, L"ENABLE_SURRSENS_DIALOGCLARITY", 0);
    Preset(kSpeaker, L"SURRSENS_EXPFACTOR", 3);
    IHandler* page = Show(L"SpeakerDTSSS");
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(Enabled(page, L"CanvasDTSVoiceClarityGain"));

    Click(page, L"MixLFEChanneltoOutput");
    EXPECT_EQ(Value(kSpeaker, L"SURRSENS_MIXLFE"), 1);
    page->OnSliderChanged(L"PhysicalSpeakerAngle", 20.7f, 0);
    EXPECT_EQ(Value(kSpeaker, L"SURRSENS_SPEAKERANGLE"), 20);
    EXPECT_EQ(Value(kSpeaker, L"SURRSENS_EXPFACTOR"), 3);
    Click(page, L"DTSVoiceClarity");
    EXPECT_TRUE(Enabled(page, L"CanvasDTSVoiceClarityGain"));

    page = Show(L"SpeakerDTSSS");
    EXPECT_EQ(Check(page, L"MixLFEChanneltoOutput"), 1);
    EXPECT_TRUE(Enabled(page, L"CanvasDTSVoiceClarityGain"));
    EXPECT_FLOAT_EQ(dynamic_cast<IxSkinSlider*>(Control(page, L"PhysicalSpeakerAngle"))->GetPos(), 20.0f);
    Click(page, L"MixLFEChanneltoOutput");
    EXPECT_EQ(Value(kSpeaker, L"SURRSENS_MIXLFE"), 0);

    // The surround effect came on elsewhere; switching DTS off leaves it and GFS as they are.
    Preset(kSpeaker, L"Enable_VESKOR_HPSPK_LFX", 1);
    Preset(kSpeaker, L"GFSControl", 1);
    Click(page, L"EnableDTSSS");
    EXPECT_EQ(Value(kSpeaker, L"Enable_SURRSENS_LFX"), 0);
    EXPECT_EQ(Value(kSpeaker, L"Enable_VESKOR_HPSPK_LFX"), 1);
    EXPECT_EQ(Value(kSpeaker, L"GFSControl"), 1);
    EXPECT_FALSE(Enabled(page, L"CanvasEnableDTSSS"));
}

// Neo:PC switched off leaves only its switch usable; in music mode the fan of the drawing
// narrows as the centre gain rises.
TEST_F(SpatialPagesTest, NeoPCOffLeavesOnlyItsSwitchAndTheFanFollowsTheCentreGain)
{
    Preset(kSpeakerQuarter, L"Enable_NEOPC_LFX", 0);
    Preset(kSpeakerQuarter, L"NEOPC_MODE", 1);
    IHandler* page = Show(L"SpeakerQuarterDTSNeoPC");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Enabled(page, L"BtnEnableDTSNeoPC"));
    for (const wchar_t* name : {L"NeoPC_Logo", L"BtnMusicMode", L"BtnMovieMode", L"CenterGain", L"BtnReset"})
        EXPECT_FALSE(Enabled(page, name)) << std::wstring(name);

    Click(page, L"BtnEnableDTSNeoPC");
    ASSERT_TRUE(Enabled(page, L"CenterGain"));
    // The drawing under the fan, as the window shows it after each position of the slider.
    RECT field{};
    Control(page, L"Shape")->GetRectInHost(&field);
    const auto greens = [&](float gain) {
        // The slider moves, then reports its place, as a drag ends.
        dynamic_cast<IxSkinSlider*>(Control(page, L"CenterGain"))->SetPos(gain, TRUE);
        page->OnSliderChanged(L"CenterGain", gain, 1);
        uitest::PumpPending();
        std::vector<DWORD> pixels;
        CSize size;
        EXPECT_TRUE(dialog->CopyBackBuffer(pixels, size));
        std::vector<int> green;
        for (int y = field.top; y < field.bottom; ++y)
            for (int x = field.left; x < field.right; ++x)
                green.push_back((pixels[static_cast<size_t>(y) * size.cx + x] >> 8) & 0xFF);
        return green;
    };
    const std::vector<int> wide = greens(0.0f);
    const std::vector<int> narrow = greens(10.0f);
    int tinted = 0;
    int darkened = 0;
    for (size_t i = 0; i < wide.size() && i < narrow.size(); ++i) {
        tinted += wide[i] > narrow[i] + 10 ? 1 : 0;
        darkened += narrow[i] > wide[i] + 10 ? 1 : 0;
    }
    // The fan's teal lies over more of the drawing at the low gain, never over less.
    EXPECT_GT(tinted, 1000);
    EXPECT_EQ(darkened, 0);
    EXPECT_EQ(greens(0.0f), wide);
}

// The channels button of a page opens the endpoint's output settings; the upmix page's opens
// the endpoint's surround page instead (speakers first for the speaker output, headphone first
// for the others).
TEST_F(SpatialPagesTest, ChannelsButtonsOpenTheSettingOrTheSurroundPage)
{
    Preset(kSpeaker, L"Enable_VESKOR_HPSPK_LFX", 1);
    Preset(kHeadPhone, L"Enable_VESKOR_HPSPK_LFX", 1);
    const struct {
        const wchar_t* panel;
        const wchar_t* opened;
    } pages[] = {
        {L"SpeakerPelvaro", L"SpeakerQeltSurroundSpeakers"},  {L"HeadPhonePelvaro", L"HeadPhoneQeltSurroundHeadPhone"},
        {L"SpeakerQeltSurroundHeadPhone", L"SpeakerSetting"}, {L"HeadsetQeltSurroundHeadphone", L"HeadPhoneSetting"},
        {L"SpeakerQeltSurroundSpeakers", L"SpeakerSetting"},
    };
    for (const auto& p : pages) {
        IHandler* page = Show(p.panel);
        ASSERT_NE(page, nullptr) << p.panel;
        Click(page, L"ChannelsSetting");
        EXPECT_EQ(main->GetSidePanelName(), p.opened) << p.panel;
    }
}

// On an output with the wrong channel count the page is greyed and its warning says to set the
// channels: the button that does it stays lit and opens the speaker setup.
TEST_F(SpatialPagesTest, ABlockedPagesChannelsButtonStaysUsable)
{
    const wchar_t* const blocked[] = {L"SpeakerQuarterQeltSurroundSpeakers", L"SpeakerQuarterQeltSurroundHeadPhone",
                                      L"SpeakerVirtualQeltSurroundHeadPhone"};
    for (const wchar_t* panel : blocked) {
        IHandler* page = Show(panel);
        ASSERT_NE(page, nullptr) << panel;
        ASSERT_TRUE(Visible(page, L"WarningContent")) << panel;
        EXPECT_TRUE(Enabled(page, L"ChannelsSetting")) << panel;
        EXPECT_GT(LitPixels(page, L"ChannelsSetting"), 20) << panel << ": the button's caption is greyed";
        Click(page, L"ChannelsSetting");
        EXPECT_EQ(main->GetSidePanelName(), L"SpeakerSetting") << panel;
    }
}

// An element name for a failure message.
static std::string Narrow(const std::wstring& name) { return std::string(name.begin(), name.end()); }

// Every control a page shows lies inside the page, and no caption is drawn over a picture.
TEST_F(SpatialPagesTest, PagesShowEveryControlWholeAndNoCaptionOverAPicture)
{
    const wchar_t* const panels[] = {L"SpeakerDTSSS", L"HeadPhoneDTSSS", L"HeadsetDTSSS", L"SpeakerQuarterDTSNeoPC"};
    for (const wchar_t* panel : panels) {
        ASSERT_NE(Show(panel), nullptr) << panel;
        CLayerWnd* root = main->GetSidePanel();
        RECT page{};
        root->GetRectInHost(&page);
        std::vector<CxSkinCtrl*> captions, pictures;
        std::function<void(CLayerWnd*)> visit = [&](CLayerWnd* layer) {
            for (CLayerWnd* child = layer->GetFirstChild(); child != nullptr; child = layer->GetNextChild(child)) {
                if (!child->IsVisible()) continue;
                if (child->GetFirstChild() != nullptr) {
                    visit(child);
                    continue;
                }
                auto* control = dynamic_cast<CxSkinCtrl*>(child);
                if (control == nullptr) continue;
                RECT rect{};
                control->GetRectInHost(&rect);
                EXPECT_TRUE(rect.left >= page.left && rect.top >= page.top && rect.right <= page.right &&
                            rect.bottom <= page.bottom)
                    << panel << ": " << Narrow(control->GetName()) << " reaches out of the page";
                if (auto* still = dynamic_cast<CxSkinStatic*>(control)) {
                    if (still->GetContentImage() != nullptr) {
                        pictures.push_back(control);
                    } else if (!control->GetText().empty()) {
                        captions.push_back(control);
                    }
                }
            }
        };
        visit(root);
        for (CxSkinCtrl* caption : captions) {
            for (CxSkinCtrl* picture : pictures) {
                RECT a{}, b{}, both{};
                caption->GetRectInHost(&a);
                picture->GetRectInHost(&b);
                EXPECT_FALSE(::IntersectRect(&both, &a, &b))
                    << panel << ": " << Narrow(caption->GetName()) << " lies over " << Narrow(picture->GetName());
            }
        }
    }
}

// A switch the device refuses shows the environment effect off again.
TEST_F(SpatialPagesTest, ARefusedEnvironmentSwitchShowsTheEffectOff)
{
    RefuseWrites(L"Enable_RFX_GFX");
    IHandler* page = Show(L"HeadPhoneEM");
    ASSERT_NE(page, nullptr);
    Click(page, L"BtnEnableEM");
    EXPECT_EQ(Value(kHeadPhone, L"Enable_RFX_GFX"), kNotSet);
    EXPECT_EQ(Check(page, L"BtnEnableEM"), 0);
    EXPECT_FALSE(Enabled(page, L"EffectList"));
}

// The speakers page greys its channel copy, captions and ticks while its rendering is off, and
// lights them when it comes on.
TEST_F(SpatialPagesTest, TheSpeakersPageLightsItsControlsWithItsSwitch)
{
    const wchar_t* const followers[] = {L"ChannelCopy",  L"QeltSurroundSpeakers_ChannelCopySF",
                                        L"Qelt_Logo_BW", L"QeltSurroundSpeakers_Sound_Field_Expansion",
                                        L"Tick4",        L"Angle30"};
    IHandler* page = Show(L"SpeakerQeltSurroundSpeakers");
    ASSERT_NE(page, nullptr);
    for (const wchar_t* name : followers)
        EXPECT_FALSE(Enabled(page, name)) << std::wstring(name);
    Click(page, L"BtnEnableQeltSurroundSpeakers");
    ASSERT_EQ(Value(kSpeaker, L"Enable_VESKOR_HPSPK_LFX"), 1);
    for (const wchar_t* name : followers)
        EXPECT_TRUE(Enabled(page, name)) << std::wstring(name);
}

// The upmix page lights its logo with the upmix, and notices the first virtual-speaker
// effect switched elsewhere, since that unblocks or blocks it.
TEST_F(SpatialPagesTest, TheUpmixPageFollowsItsSwitchAndTheVirtualSpeakers)
{
    Preset(kSpeaker, L"Enable_VESKOR_HPSPK_LFX", 1);
    Preset(kSpeaker, L"Enable_Channel_COPY_LFX", 0);
    IHandler* page = Show(L"SpeakerPelvaro");
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(Enabled(page, L"Pelvaro_Logo_Image"));
    EXPECT_FALSE(page->IsModified());
    Preset(kSpeaker, L"Enable_SS_LFX", 1);
    EXPECT_TRUE(page->IsModified());
    Click(page, L"BtnEnablePV");
    ASSERT_EQ(Value(kSpeaker, L"Enable_Channel_COPY_LFX"), 1);
    EXPECT_TRUE(Enabled(page, L"Pelvaro_Logo_Image"));
}
