// The main handler's device events and setting notices against the configuration-library
// stand-in, with recording status and profile pages: the device's message 5120, the exit event,
// which event kinds re-check the shared switches, the keys the pages are told, the channel-copy
// check of every fill, and the pre-Vista volume re-post with the main output pulled.
#include <Tarvex.h>

#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/HandlerTable.h"
#include "app_test_support.h"
#include "base/WindowMessages.h"
#include "device/DriverInstance.h"
#include "devicetest/StandInScenario.h"
#include "shell/BaseHandler.h"
#include "shell/EffectLauncher.h"
#include "shell/MainHandler.h"
#include "sidepaneltest/ShellWindow.h"
#include "uitest/ui_test_support.h"

using devicetest::EndpointSection;

namespace {

// Speakers with the shifter, channel copy and surround headphone (current and default) and a
// microphone listened to.
const std::wstring kProduct = EndpointSection(L"Speaker", 0) + L"Default=1\nChannels=2\nChannelCounts=2\n" +
                              L"Features=0x01000060,0,0\n\n" + EndpointSection(L"MicIn", 1) +
                              L"Default=1\nChannels=1\n";
constexpr int kSpeakerNumber = 0;
// The device's own message and its kinds, and the exit of the notification-area menu.
constexpr UINT kDeviceMessage = 5120;
constexpr WPARAM kToggleBuiltInProfile = 6;
constexpr int kExitKind = 32888;

struct RecordingStatus : CBaseHandler, IStatusPanelHandler {
    RecordingStatus() : CBaseHandler(L"PanelStatusHandler") {}
    void InitUI() override { ++fills; }
    void OnSettingChanged(const std::wstring& endpoint, const std::wstring& property) override
    {
        told.push_back(endpoint + L"|" + property);
    }
    void RefreshLanguage() override {}
    int fills = 0;
    std::vector<std::wstring> told;
};

struct RecordingProfile : CBaseHandler, IProfilePanelHandler {
    RecordingProfile() : CBaseHandler(L"PanelProfileHandler") {}
    void ClearSelectedProfile() override {}
    BOOL OnProfileSettingChanged(const std::wstring& key) override
    {
        keys.push_back(key);
        return matches;
    }
    void HighlightMatchingProfile(int) override { ++highlights; }
    void Refresh() override { ++refreshes; }
    void MarkListForRebuild() override {}
    BOOL FindChangedControl(std::wstring&) override { return FALSE; }
    void ToggleGamingHiFi() override { ++toggles; }
    BOOL RestoreFactoryDefault() override { return FALSE; }
    BOOL matches = TRUE;
    std::vector<std::wstring> keys;
    int highlights = 0, refreshes = 0, toggles = 0;
};

RecordingStatus* g_status = nullptr;
RecordingProfile* g_profile = nullptr;

struct EventsApp : sidepaneltest::WindowTestApp {
    int vista = 1;
    std::vector<std::wstring> messages;  // texts of the message boxes asked for
    void SetLanguageString(const std::wstring& key, const std::wstring& text) override
    {
        if (key == L"Message_Text") messages.push_back(text);
    }
    int IsVistaOrLater() const override { return vista; }
    std::wstring TranslateText(const std::wstring& text) const override { return text; }
    IHandler* CreateHandler(const std::wstring& name) override
    {
        if (name == L"PanelStatus") return g_status = new RecordingStatus;
        if (name == L"PanelProfile") return g_profile = new RecordingProfile;
        return ::CreateHandler(name);
    }
};
EventsApp g_app;

using TarvexSetValue = int(WINAPI*)(int, const wchar_t*, int, const wchar_t*);
using TarvexGetValue = int(WINAPI*)(int, const wchar_t*, int, wchar_t*, int);

struct MainHandlerEventsTest : sidepaneltest::MainDialogFixture {
    MainHandlerEventsTest() : MainDialogFixture(L"qyx_main_handler_events") {}

    void SetUp() override
    {
        LoadProduct(kProduct.c_str());
        if (HasFatalFailure()) return;
        settings->WelcomeMsg = 0;
        g_app.vista = 1;
        g_app.messages.clear();
        g_app.driver = driver;
        g_app.settings = settings.get();
        g_app.skinFolder = apptest::ProgramFolder() + L"Skin\\Glimmora\\";
        OpenMainDialog(g_app, g_app);
        if (HasFatalFailure()) return;
        dialog->ShowWindow(SW_SHOW);
        uitest::PumpPending();
        ASSERT_NE(g_status, nullptr);
        ASSERT_NE(g_profile, nullptr);
        ASSERT_EQ(driver->GetCurrentEndpointName(), L"Speaker");
    }
    void TearDown() override
    {
        CloseMainDialog();
        standIn.Unload();
        g_status = nullptr;
        g_profile = nullptr;
        g_app.driver = nullptr;
        g_app.settings = nullptr;
    }

    void ShowPage(int page)
    {
        main->SwitchPanel(page, 0);
        uitest::PumpPending();
        // The page's own visibility, whatever the page area's swap shows.
        main->FindControl(L"PanelStatus")->SetVisible(page == 1, FALSE);
        main->FindControl(L"PanelProfile")->SetVisible(page == 2, FALSE);
        ASSERT_EQ(main->FindControl(L"PanelStatus")->IsVisible() != FALSE, page == 1);
        ASSERT_EQ(main->FindControl(L"PanelProfile")->IsVisible() != FALSE, page == 2);
    }
    int Value(const wchar_t* name)
    {
        wchar_t value[64] = {};
        if (standIn.Bind<TarvexGetValue>("TarvexTestGetValue")(kSpeakerNumber, name, 0, value, 64) != 0) return -1;
        return static_cast<int>(std::wcstol(value, nullptr, 10));
    }
    void Write(const wchar_t* name, int value)
    {
        ASSERT_EQ(driver->SetProperty(name, &value, 1, sizeof value, nullptr, 0, 0), 0) << name;
    }
    void WriteShifter(int on)
    {
        UINT32 block[17] = {};
        block[0] = static_cast<UINT32>(on);
        ASSERT_EQ(driver->SetProperty(L"SpeakerShifterControl", block, 4, sizeof block, nullptr, 0, 0), 0);
    }
    int CountCalls(int function)
    {
        int count = 0;
        const int calls = standIn.Bind<int(WINAPI*)()>("TarvexTestGetCallCount")();
        for (int i = 0; i < calls; ++i) {
            TvxCallRecord record{};
            standIn.Bind<int(WINAPI*)(int, TvxCallRecord*)>("TarvexTestGetCall")(i, &record);
            count += record.Function == function ? 1 : 0;
        }
        return count;
    }
    void ClearCalls() { standIn.Bind<void(WINAPI*)()>("TarvexTestClearCallLog")(); }
};

}  // namespace

// While the profile page shows, a bare property is told with the current endpoint before it, a
// key with an endpoint as it stands, none as empty; a match found is highlighted.
TEST_F(MainHandlerEventsTest, TheProfilePageIsToldTheKeyWithItsEndpoint)
{
    ShowPage(2);
    const struct {
        const wchar_t* key;
        const wchar_t* told;
    } rows[] = {
        {L"Enable_EQ_GFX", L"Speaker.Enable_EQ_GFX"},
        {L"HeadPhone.EQ_Slider1", L"HeadPhone.EQ_Slider1"},
        {L"", L""},
        {nullptr, L""},
    };
    for (const auto& row : rows) {
        g_profile->keys.clear();
        main->OnSettingChanged(row.key, 0);
        ASSERT_EQ(g_profile->keys.size(), 1u);
        EXPECT_EQ(g_profile->keys[0], row.told);
    }
    EXPECT_EQ(g_profile->highlights, 4);
    g_profile->matches = FALSE;
    main->OnSettingChanged(L"Enable_EQ_GFX", 1);
    EXPECT_EQ(g_profile->highlights, 4);
    EXPECT_TRUE(g_status->told.empty());
}

// While the status page shows, only a notice with the refresh flag counts: the page is told the
// property after the first ".", and a notice without a key fills it again.
TEST_F(MainHandlerEventsTest, TheStatusPageIsToldThePropertyOnlyWhenAskedToRefresh)
{
    ShowPage(1);
    g_profile->keys.clear();
    main->OnSettingChanged(L"Speaker.Enable_EQ_GFX", 0);
    EXPECT_TRUE(g_status->told.empty());
    main->OnSettingChanged(L"Speaker.Enable_EQ_GFX", 1);
    main->OnSettingChanged(L"A.B.C", 1);
    main->OnSettingChanged(L"ZTControl", 1);
    const std::vector<std::wstring> told = {L"|Enable_EQ_GFX", L"|B.C", L"|ZTControl"};
    EXPECT_EQ(g_status->told, told);
    const int fills = g_status->fills;
    main->OnSettingChanged(nullptr, 1);
    EXPECT_EQ(g_status->fills, fills + 1);
    EXPECT_TRUE(g_profile->keys.empty());
}

// Every fill of the main window keeps channel copy and the upmix consistent with the surround
// headphone and the speaker shifter, and tells the profile matching when it turns copy off.
TEST_F(MainHandlerEventsTest, EachFillKeepsChannelCopyAndTheUpmixConsistent)
{
    ShowPage(2);
    constexpr int kUnset = -1;
    const struct {
        const char* step;
        int surround, shifter, copy, upmix;
        int copyAfter, upmixAfter;
        bool told;
    } rows[] = {
        {"surround off, shifter off: copy off, upmix as it was", 0, 0, 1, 1, 0, 1, true},
        {"surround off, shifter on: copy stays", 0, 1, 1, 0, 1, 0, false},
        {"surround off, copy off: nothing", 0, 0, 0, 1, 0, 1, false},
        {"surround on, copy off, upmix off: upmix on", 1, kUnset, 0, 0, 0, 1, false},
        {"surround on, copy on, upmix on: upmix off", 1, kUnset, 1, 1, 1, 0, false},
        {"surround on, copy on, upmix off: stays", 1, kUnset, 1, 0, 1, 0, false},
        {"surround on, copy off, upmix 2: stays", 1, kUnset, 0, 2, 0, 2, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        Write(L"Enable_VESKOR_HPSPK_LFX", row.surround);
        if (row.shifter != kUnset) WriteShifter(row.shifter);
        Write(L"Enable_Channel_COPY_LFX", row.copy);
        Write(L"GFSControl", row.upmix);
        g_profile->keys.clear();
        main->InitUI();
        EXPECT_EQ(Value(L"Enable_Channel_COPY_LFX"), row.copyAfter);
        EXPECT_EQ(Value(L"GFSControl"), row.upmixAfter);
        const bool told = !g_profile->keys.empty() && g_profile->keys.back() == L"Speaker.Enable_Channel_COPY_LFX";
        EXPECT_EQ(told, row.told);
    }
}

// Kinds 128 and 256 re-check the shared switches; 512 does not.
TEST_F(MainHandlerEventsTest, Kinds128And256ReCheckTheSharedSwitches)
{
    const struct {
        int kind;
        int upmixAfter;
    } rows[] = {{128, 1}, {256, 1}, {512, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        Write(L"Enable_VESKOR_HPSPK_LFX", 1);
        Write(L"Enable_Channel_COPY_LFX", 0);
        Write(L"GFSControl", 0);
        main->OnDeviceEvent(0, row.kind);
        EXPECT_EQ(Value(L"GFSControl"), row.upmixAfter);
    }
}

// The device's message 5120 with 6 switches between the built-in profiles and fills the status
// page shown; other kinds of the message do nothing of it.
TEST_F(MainHandlerEventsTest, TheDevicesMessage5120With6TogglesTheBuiltInProfile)
{
    ShowPage(1);
    const int fills = g_status->fills;
    dialog->PostMessage(kDeviceMessage, 0, 0);
    dialog->PostMessage(kDeviceMessage, 5, 0);
    uitest::PumpPending();
    EXPECT_EQ(g_profile->toggles, 0);
    EXPECT_EQ(g_status->fills, fills);
    dialog->PostMessage(kDeviceMessage, kToggleBuiltInProfile, 0);
    uitest::PumpPending();
    EXPECT_EQ(g_profile->toggles, 1);
    EXPECT_EQ(g_status->fills, fills + 1);
    // On the profile page, that page is refreshed instead.
    ShowPage(2);
    const int refreshes = g_profile->refreshes;
    dialog->PostMessage(kDeviceMessage, kToggleBuiltInProfile, 0);
    uitest::PumpPending();
    EXPECT_EQ(g_profile->toggles, 2);
    EXPECT_EQ(g_profile->refreshes, refreshes + 1);
}

// The exit of the notification-area menu stops listening to the microphone; other kinds
// restore it instead.
TEST_F(MainHandlerEventsTest, TheExitEventStopsListeningToTheInputs)
{
    ClearCalls();
    main->OnDeviceEvent(0, kExitKind);
    EXPECT_EQ(CountCalls(TVX_CALL_STOP_LISTEN), 1);
    EXPECT_EQ(CountCalls(TVX_CALL_RUN_LISTEN), 0);
    ClearCalls();
    main->OnDeviceEvent(0, 512);
    EXPECT_EQ(CountCalls(TVX_CALL_STOP_LISTEN), 0);
}

// Before Vista a volume notice whose master value is stale asks for another one, but not with
// the main output pulled: there is nothing to follow, and the notice would repeat for ever.
TEST_F(MainHandlerEventsTest, BeforeVistaAPulledMainOutputStopsTheVolumeRepost)
{
    float volume = 0.1f;
    int channel = -1;
    ASSERT_EQ(driver->SetProperty(L"VolumeScalarControl", &volume, 2, sizeof volume, &channel, 0, sizeof channel), 0);
    main->RefreshMainControls(0);
    ASSERT_EQ(
        standIn.Bind<int(WINAPI*)(int, int)>("TarvexTestSetEndpointState")(kSpeakerNumber, devicetest::kUnplugged), 0);
    ASSERT_EQ(standIn.Bind<int(WINAPI*)(DWORD)>("TarvexTestWaitIdle")(uitest::kFailsafeMs), 0);
    uitest::PumpPending();
    ASSERT_EQ(driver->HasActiveMainOutput(), 0);
    const HWND window = dialog->GetSafeHwnd();
    uitest::TakeQueued(window, UM_VOLUME_CHANGED);
    g_app.vista = 0;
    main->OnVolumeChanged();
    g_app.vista = 1;
    EXPECT_EQ(uitest::TakeQueued(window, UM_VOLUME_CHANGED), 0);
}

// The two effect launcher names start the other firm's interface, from the programs folder with
// the argument of each, and leave the side area as it was.
TEST_F(MainHandlerEventsTest, TheEffectLauncherNamesStartTheOtherFirmsInterface)
{
    std::vector<std::wstring> started;
    SetEffectLauncherFunction([&](const std::wstring& path, const wchar_t* arguments) -> INT_PTR {
        started.push_back(path + L" " + arguments);
        return 33;
    });
    wchar_t programs[MAX_PATH] = {};
    ASSERT_GT(::ExpandEnvironmentStringsW(L"%ProgramFiles%", programs, MAX_PATH), 0u);
    const std::wstring launcher =
        std::wstring(programs) + L"\\Nahimic\\Nahimic2\\UserInterface\\Nahimic2UILauncher.exe";
    const std::wstring shown = main->GetSidePanelName();
    main->ShowSidePanel(L"NahimicAudioEffects", 0);
    main->ShowSidePanel(L"NahimicMicEffects", 1);
    SetEffectLauncherFunction(nullptr);
    const std::vector<std::wstring> expected = {launcher + L" /SHOW_AUDIO", launcher + L" /SHOW_MIC"};
    EXPECT_EQ(started, expected);
    EXPECT_EQ(main->GetSidePanelName(), shown);
    EXPECT_TRUE(g_app.messages.empty());
}
