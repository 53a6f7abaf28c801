// The main window's device list on the skin's own markup, against the configuration-library
// stand-in with a 5.1 speaker scenario through the real DLL boundary: one icon per endpoint
// with the default marks, clicks that open and reuse side panels, the jack menu, the header's
// popups and the noise-cancellation prompt, and device events that reach the list coalesced.
#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "app/HandlerTable.h"
#include "base/Resource.h"
#include "basetest/FakeClock.h"
#include "basetest/TempFolder.h"
#include "device/DriverInstance.h"
#include "device/FeatureBits.h"
#include "markup/NmlController.h"
#include "panels/SkinPanel.h"
#include "shell/AppServices.h"
#include "shell/AppSettings.h"
#include "shell/GlimmoraDlg.h"
#include "shell/MainHandler.h"
#include "shell/PanelDeviceListHandler.h"
#include "shell/UIDialog.h"
#include "ui/SkinButton.h"
#include "ui/SkinCheckbox.h"
#include "ui/SkinMenu.h"
#include "ui/SkinSlider.h"
#include "app_test_support.h"
#include "stand_in_library.h"
#include "uitest/ui_test_support.h"

namespace {

// Speakers with six channels, headphones, an unplugged digital output, a microphone and a
// line input: five of the thirteen endpoints.
const wchar_t kScenario[] =
    LR"([Endpoint Speaker]
Number=0
Type=1
Flow=0
State=1
Default=1
Channels=6
ChannelCounts=2,6

[Endpoint HeadPhone]
Number=1
Type=7
Flow=0
State=1

[Endpoint SPDIFOut]
Number=2
Type=4
Flow=0
State=8

[Endpoint MicIn]
Number=3
Type=2
Flow=1
State=1
Default=1
Channels=1

[Endpoint LineIn]
Number=4
Type=3
Flow=1
State=8
)";

constexpr int kSpdifOutNumber = 2;
constexpr int kLineInNumber = 4;

using apptest::ProgramFolder;

// Side-panel handlers count by panel name, so a handler that is gone is never touched.
std::map<std::wstring, int> g_created;

class SidePanelHandler : public CBaseHandler {
public:
    SidePanelHandler(const std::wstring& name, BOOL keep) : CBaseHandler(name + L"Handler"), m_keep(keep)
    {
        ++g_created[name];
    }
    BOOL KeepPanelLoaded() override { return m_keep; }

private:
    BOOL m_keep;
};

// The side panels are fixtures; every other name gets the program's own handler.
const wchar_t* const kSidePanels[] = {L"SpeakerVol", L"HeadPhoneVol", L"MicInVol", L"LineInVol", L"SpeakerVirtual"};

struct TestApp : CNullAppServices, IMarkupHost {
    std::wstring skinFolder;
    IDriverInstance* driver = nullptr;
    CAppSettings* settings = nullptr;
    // Runs as a handler is asked for, before it is made.
    std::function<void(const std::wstring&)> onCreateHandler;
    IDriverInstance* GetDriver() const override { return driver; }
    CAppSettings* GetSettings() const override { return settings; }
    std::wstring GetSkinFolder() const override { return skinFolder; }
    std::wstring TranslateText(const std::wstring& text) const override { return text; }
    IHandler* CreateHandler(const std::wstring& name) override
    {
        if (onCreateHandler) onCreateHandler(name);
        for (const wchar_t* panel : kSidePanels) {
            if (name == panel) return new SidePanelHandler(name, name == L"SpeakerVirtual");
        }
        return ::CreateHandler(name);
    }
};
TestApp g_app;

using TarvexSetState = int(WINAPI*)(int, int);
using TarvexSetValue = int(WINAPI*)(int, const wchar_t*, int, const wchar_t*);
using TarvexWaitIdle = int(WINAPI*)(DWORD);
constexpr int kSpeakerNumber = 0;

struct DeviceListTest : ::testing::Test {
    // Timers fire only when the test steps this clock.
    FakeClock clock;
    const wchar_t* scenario = kScenario;
    TempFolder data{L"qyx_device_list"};
    apptest::StandInLibrary standIn;
    CDriverInstance* driver = nullptr;
    std::unique_ptr<CAppSettings> settings;
    INmlController* controller = nullptr;
    std::unique_ptr<CGlimmoraDlg> dialog;
    CMainHandler* main = nullptr;
    CPanelDeviceListHandler* list = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(standIn.Load(scenario, data.Path()));
        driver = standIn.Driver();
        settings = std::make_unique<CAppSettings>(data.Path());
        settings->WelcomeMsg = 0;  // no modal welcome in the way of the test's own message pumping
        // The skin beside the program, with fixture pages for the side area.
        const std::filesystem::path skin = std::filesystem::path(data.Path()) / L"Skin";
        std::filesystem::copy(std::filesystem::path(ProgramFolder()) / L"Skin" / L"Glimmora", skin,
                              std::filesystem::copy_options::recursive);
        g_app.skinFolder = skin.wstring() + L"\\";
        for (const wchar_t* panel : kSidePanels) {
            std::wofstream(skin / (std::wstring(L"apo") + panel + L".nml"))
                << L"<Canvas Name=\"" << panel << L"\" Width=\"520\" Height=\"250\"/>";
        }
        g_app.driver = driver;
        g_app.settings = settings.get();
        g_created.clear();
        InstallAppServices(&g_app);
        controller = new CNmlController(g_app.skinFolder, g_app);
        SetShellMarkupController(controller);
        dialog = std::make_unique<CGlimmoraDlg>();
        ASSERT_TRUE(dialog->Create(IDD_MAIN_DIALOG, nullptr));
        main = dynamic_cast<CMainHandler*>(dialog->GetHandler());
        ASSERT_NE(main, nullptr);
        CxSkinCtrl* panel = main->FindControl(L"PanelDeviceList");
        ASSERT_NE(panel, nullptr);
        list = dynamic_cast<CPanelDeviceListHandler*>(panel->GetHandler());
        ASSERT_NE(list, nullptr);
        dialog->ShowWindow(SW_SHOW);
        uitest::PumpPending();
    }

    void TearDown() override
    {
        if (dialog != nullptr && dialog->GetSafeHwnd() != nullptr) dialog->DestroyWindow();
        dialog.reset();
        SetShellMarkupController(nullptr);
        if (controller != nullptr) controller->Release();
        InstallAppServices(nullptr);
        standIn.Unload();
    }

    CxSkinCtrl* Control(const wchar_t* name) { return main->FindControl(name); }
    int Checked(const wchar_t* name) { return dynamic_cast<CxSkinRadioButton*>(Control(name))->GetCheck(); }
    RECT InHost(const wchar_t* name)
    {
        RECT rect{};
        Control(name)->GetRectInHost(&rect);
        return rect;
    }
    // A click of the mouse in the middle of the control, as the main window receives it.
    void Click(const wchar_t* name, UINT down = WM_LBUTTONDOWN, UINT up = WM_LBUTTONUP)
    {
        const RECT rect = InHost(name);
        const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        uitest::PumpPending();
        dialog->SendMessage(down, down == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON, at);
        dialog->SendMessage(up, 0, at);
        uitest::PumpPending();
    }
    // A click whose release opens a modal popup: nothing queued is handled before it.
    void ClickOpeningPopup(const wchar_t* name)
    {
        const RECT rect = InHost(name);
        const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        dialog->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        dialog->SendMessage(WM_LBUTTONUP, 0, at);
        uitest::PumpPending();
    }
};

}  // namespace

TEST_F(DeviceListTest, OneIconPerEndpointInTableOrderWithTheDefaultMarks)
{
    // Present endpoints are shown one pitch apart and centred in the list; unplugged ones disabled.
    const std::pair<const wchar_t*, BOOL> shown[] = {{L"PanelSpeaker", TRUE},
                                                     {L"PanelHeadPhone", TRUE},
                                                     {L"PanelSPDIFOut", FALSE},
                                                     {L"PanelMicIn", TRUE},
                                                     {L"PanelLineIn", FALSE}};
    const int pitch = CPanelDeviceListHandler::GetIconPitch();
    ASSERT_GT(pitch, 0);
    RECT listRect{};
    Control(L"PanelDeviceIconList")->GetWindowRect(&listRect);
    const int listHeight = listRect.bottom - listRect.top;
    int top = (listHeight - 5 * pitch) / 2;
    for (const auto& [name, enabled] : shown) {
        SCOPED_TRACE(name);
        CxSkinCtrl* panel = Control(name);
        EXPECT_TRUE(panel->IsVisible());
        EXPECT_EQ(panel->IsEnabled(FALSE), enabled);
        RECT rect{};
        panel->GetWindowRect(&rect);
        EXPECT_EQ(rect.top, top);
        top += pitch;
    }
    for (const wchar_t* hidden : {L"PanelSpeakerQuarter", L"PanelHeadset", L"PanelHDMI", L"PanelDesktopMic",
                                  L"PanelSPDIFIn", L"PanelSPDIFInRCA", L"PanelStereoMixer", L"PanelLEDLight"})
        EXPECT_FALSE(Control(hidden)->IsVisible()) << hidden;
    // All fit: no scroll buttons.
    EXPECT_FALSE(Control(L"ScrollUp")->IsVisible());
    EXPECT_FALSE(Control(L"ScrollDown")->IsVisible());

    EXPECT_EQ(Checked(L"DefaultSpeakers"), 1);
    EXPECT_EQ(Checked(L"DefaultMicIn"), 1);
    EXPECT_EQ(Checked(L"DefaultHeadPhone"), 0);
    // The side panel shown is the default render endpoint's, and its icon is marked.
    EXPECT_EQ(main->GetSidePanelName(), L"SpeakerVol");
    EXPECT_EQ(Checked(L"MenuSpeakers"), 1);
}

TEST_F(DeviceListTest, ClickingAnIconOpensItsPageAndASecondClickReusesTheKeptOne)
{
    main->ShowSidePanel(L"SpeakerVirtual", 0);  // the speaker page now shown is one that is kept
    CLayerWnd* speakerPage = main->GetSidePanel();
    ASSERT_NE(speakerPage, nullptr);

    Click(L"MenuHeadPhone");
    EXPECT_EQ(main->GetSidePanelName(), L"HeadPhoneVol");
    EXPECT_EQ(Checked(L"MenuHeadPhone"), 1);
    EXPECT_EQ(Checked(L"MenuSpeakers"), 0);
    EXPECT_EQ(driver->GetDefaultRenderEndpointName(), L"HeadPhone");
    EXPECT_EQ(main->GetCachedPanelCount(), 1u);

    Click(L"MenuSpeakers");
    EXPECT_EQ(main->GetSidePanelName(), L"SpeakerVirtual");
    EXPECT_EQ(main->GetSidePanel(), speakerPage);  // from the cache
    EXPECT_EQ(g_created[L"SpeakerVirtual"], 1);
    EXPECT_EQ(driver->GetDefaultRenderEndpointName(), L"Speaker");

    // A default mark: the Windows default of its direction, and the endpoint's page.
    Click(L"DefaultHeadPhone");
    EXPECT_EQ(driver->GetDefaultRenderEndpointName(), L"HeadPhone");
    EXPECT_EQ(main->GetSidePanelName(), L"HeadPhoneVol");
    EXPECT_EQ(Checked(L"DefaultHeadPhone"), 1);
    EXPECT_EQ(Checked(L"DefaultSpeakers"), 0);
    EXPECT_EQ(Checked(L"DefaultMicIn"), 1);  // the capture side keeps its mark
}

// Choosing an endpoint by its icon makes it the Windows default: the marks on screen follow,
// also back to an endpoint that stands before the old default in the list.
TEST_F(DeviceListTest, TheDefaultMarksFollowTheDefaultChosenByAnIcon)
{
    const auto markLit = [&](const wchar_t* mark) {
        dialog->CLayerDialog::Invalidate(FALSE);
        return apptest::CountPixels(*dialog, InHost(mark), apptest::Accent) > 40;
    };
    ASSERT_TRUE(markLit(L"DefaultSpeakers"));
    const struct {
        const wchar_t* icon;
        const wchar_t* endpoint;
        const wchar_t* lit;
        const wchar_t* dark;
    } steps[] = {
        {L"MenuHeadPhone", L"HeadPhone", L"DefaultHeadPhone", L"DefaultSpeakers"},
        {L"MenuSpeakers", L"Speaker", L"DefaultSpeakers", L"DefaultHeadPhone"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.icon);
        Click(step.icon);
        EXPECT_EQ(driver->GetDefaultRenderEndpointName(), step.endpoint);
        EXPECT_EQ(Checked(step.lit), 1);
        EXPECT_EQ(Checked(step.dark), 0);
        EXPECT_TRUE(markLit(step.lit));
        EXPECT_FALSE(markLit(step.dark));
        EXPECT_TRUE(markLit(L"DefaultMicIn"));  // the capture side keeps its mark
    }
}

// Switching between the status and the profile page (the profile frame flips in Direct3D
// where a device can be made) leaves nothing of the pages over the title and the device list.
TEST_F(DeviceListTest, SwitchingThePagesLeavesTheRestOfTheWindowAsItWas)
{
    dialog->CLayerDialog::Invalidate(TRUE);
    std::vector<DWORD> before;
    CSize size;
    ASSERT_TRUE(dialog->CopyBackBuffer(before, size));
    RECT content{};
    Control(L"PanelStatus")->GetRectInHost(&content);
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        main->TogglePage();
        uitest::PumpPending();
        std::vector<DWORD> after;
        ASSERT_TRUE(dialog->CopyBackBuffer(after, size));
        // Title, header and device list: the left 210 columns and the top 70 rows.
        int changed = 0;
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x) {
                const bool outside = x < 210 || y < 70;
                if (outside && after[static_cast<size_t>(y) * size.cx + x] != before[static_cast<size_t>(y) * size.cx + x])
                    ++changed;
            }
        EXPECT_EQ(changed, 0);
    }
    EXPECT_GT(content.right, content.left);
}

// Runs the action once the next modal popup of the main window has been built and drawn: a
// message queued before the popup opens is handled inside its modal loop. What the action
// queues for the popup is handled first; a popup still open after that is cancelled, so that a
// test never stays in its modal loop.
class InsideNextPopup {
public:
    explicit InsideNextPopup(std::function<void(CUIDialog&)> action) : m_action(std::move(action))
    {
        m_window = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ::SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        m_previous = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&InsideNextPopup::Proc)));
        ::PostMessageW(m_window, WM_APP, 0, 0);
    }
    ~InsideNextPopup() { ::DestroyWindow(m_window); }
    bool ran = false;
    bool leftOpen = false;  // the action's own input did not close the popup

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<InsideNextPopup*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (message == WM_APP && self != nullptr) {
            CGlimmoraDlg* main = CGlimmoraDlg::GetMainDialog();
            if (main != nullptr && !main->GetChildDialogs().empty()) {
                CUIDialog* popup = main->GetChildDialogs().back();
                self->ran = true;
                self->m_popup = popup;
                self->m_action(*popup);
                ::PostMessageW(hwnd, kCloseMessage, 0, 0);
            } else if (++self->m_tries < kMaxTries) {
                ::PostMessageW(hwnd, WM_APP, 0, 0);  // not open yet: ask again behind what is queued
            }
            return 0;
        }
        if (message == kCloseMessage && self != nullptr) {
            // A popup that has closed is no longer among the main window's children.
            CGlimmoraDlg* main = CGlimmoraDlg::GetMainDialog();
            const auto* open = main != nullptr ? &main->GetChildDialogs() : nullptr;
            if (open != nullptr && std::find(open->begin(), open->end(), self->m_popup) != open->end()) {
                self->leftOpen = true;
                self->m_popup->PostMessage(WM_COMMAND, IDCANCEL, 0);
            }
            return 0;
        }
        return ::CallWindowProcW(self->m_previous, hwnd, message, wParam, lParam);
    }
    static constexpr UINT kCloseMessage = WM_APP + 1;
    static constexpr int kMaxTries = 1000;
    std::function<void(CUIDialog&)> m_action;
    int m_tries = 0;
    CUIDialog* m_popup = nullptr;
    HWND m_window = nullptr;
    WNDPROC m_previous = nullptr;
};

// The header offers settings and information (also with the notification-area icon off), ASIO
// only for a device that has it, and the switches the default endpoints support.
TEST_F(DeviceListTest, TheHeaderOpensSettingsAndInformationAndServesTheSwitches)
{
    settings->SystemTray = 0;
    dialog->CLayerDialog::Invalidate(TRUE);
    for (const wchar_t* name : {L"BtnSetting", L"BtnInfo", L"EnableENC", L"BtnMainLogo"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(Control(name), nullptr);
        EXPECT_TRUE(Control(name)->IsVisible());
        const auto drawn = [](int r, int g, int b) { return apptest::LightText(r, g, b) || apptest::Accent(r, g, b); };
        EXPECT_GT(apptest::CountPixels(*dialog, InHost(name), drawn), 10) << "not drawn";
    }
    // The stand-in's product has no ASIO driver; its speakers offer neither smart volume nor ZT.
    EXPECT_EQ(Control(L"BtnASIO")->IsVisible() != FALSE, driver->IsAsioSupported() != 0);
    EXPECT_EQ(Control(L"EnableSmartVol")->IsVisible() != FALSE, driver->IsFeatureSupported(L"SpeakerSVN") != 0);
    EXPECT_EQ(Control(L"EnableGX")->IsVisible() != FALSE, driver->IsFeatureSupported(L"SpeakerZT") != 0);

    const struct {
        const wchar_t* button;
        const wchar_t* markup;
    } popups[] = {{L"BtnSetting", L"Dialog_AppSetting.nml"}, {L"BtnInfo", L"DialogInfo.nml"}};
    for (const auto& popup : popups) {
        SCOPED_TRACE(popup.button);
        std::wstring opened;
        int drawn = -1;
        uitest::PumpPending();
        InsideNextPopup inside([&](CUIDialog& d) {
            opened = d.GetMarkupPath();
            drawn = apptest::CountPixels(d, RECT{0, 0, 400, 60}, apptest::LightText);
        });
        ClickOpeningPopup(popup.button);
        EXPECT_TRUE(inside.ran);
        EXPECT_NE(opened.find(popup.markup), std::wstring::npos) << std::string(opened.begin(), opened.end());
        EXPECT_GT(drawn, 40) << "the popup's title is not drawn";
    }

    EXPECT_TRUE(dialog->GetChildDialogs().empty());
}

// The same product with a microphone that offers noise cancellation.
std::wstring EncMicScenario()
{
    std::wstring text = kScenario;
    const std::wstring mic = L"[Endpoint MicIn]\n";
    wchar_t features[40];
    ::swprintf(features, 40, L"Features=0x%08X,0,0\n", FeatureMask(FeatureA::ENC));
    text.insert(text.find(mic) + mic.size(), features);
    return text;
}

struct EncPromptTest : DeviceListTest {
    std::wstring encScenario = EncMicScenario();
    EncPromptTest() { scenario = encScenario.c_str(); }

    int EncValue()
    {
        int value = -1;
        driver->GetPropertyByType(kMicInType, L"Enable_ENC_LFX", &value, 1, sizeof value, nullptr, 0, 0, 0, 0);
        return value;
    }
    static constexpr int kMicInType = 2;
};

// Switching noise cancellation on explains it in a prompt until the user asks not to see it
// again; switching it off never prompts.
TEST_F(EncPromptTest, SwitchingNoiseCancellationOnPromptsUntilTheUserSilencesThePrompt)
{
    ASSERT_TRUE(driver->IsFeatureSupported(L"MicInENC"));
    ASSERT_EQ(settings->EncPrompt, 1);
    const struct {
        const char* step;
        bool silence;  // the user ticks "do not show again" before closing
        int value;
        bool prompted;
    } steps[] = {
        {"on: prompted, closed as it is", false, 1, true},
        {"off", false, 0, false},
        {"on again: prompted, silenced", true, 1, true},
        {"off", false, 0, false},
        {"on after silencing", false, 1, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        std::wstring opened;
        int textPixels = -1;
        uitest::PumpPending();
        InsideNextPopup inside([&](CUIDialog& d) {
            opened = d.GetMarkupPath();
            CxSkinCtrl* text = apptest::FindNamed(d.GetLayerPart(), L"ENCPromptText");
            if (text != nullptr && !text->GetText().empty()) {
                RECT rect{};
                text->GetRectInHost(&rect);
                textPixels = apptest::CountPixels(d, rect, apptest::LightText);
            }
            // The user's clicks, queued to the popup as the mouse gives them.
            std::vector<const wchar_t*> clicks;
            if (step.silence) clicks.push_back(L"BtnDisableENCPromptMsg");
            clicks.push_back(L"BtnExit");
            for (const wchar_t* name : clicks) {
                CxSkinCtrl* control = apptest::FindNamed(d.GetLayerPart(), name);
                if (control == nullptr) continue;
                RECT rect{};
                control->GetRectInHost(&rect);
                const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
                d.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
                d.PostMessage(WM_LBUTTONUP, 0, at);
            }
        });
        ClickOpeningPopup(L"EnableENC");
        EXPECT_EQ(EncValue(), step.value);
        EXPECT_EQ(dynamic_cast<IxSkinButton*>(Control(L"EnableENC"))->GetCheck(), step.value);
        EXPECT_EQ(inside.ran, step.prompted);
        if (step.prompted) {
            EXPECT_NE(opened.find(L"Dialog_ENCPromptMsg.nml"), std::wstring::npos)
                << std::string(opened.begin(), opened.end());
            EXPECT_GT(textPixels, 100) << "the prompt's text is not drawn";
            EXPECT_FALSE(inside.leftOpen) << "its close button did not close the prompt";
        }
        EXPECT_TRUE(dialog->GetChildDialogs().empty());
    }
    EXPECT_EQ(settings->EncPrompt, 0);
}

TEST_F(DeviceListTest, TheJackMenuListsTheSupportedPagesAndOpensTheChosenOne)
{
    Click(L"MenuMicIn", WM_RBUTTONDOWN, WM_RBUTTONUP);
    CxSkinMenu* menu = list->GetJackMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsWindowVisible());
    // A microphone without feature bits keeps its volume and rate pages and the outside effects entry.
    std::vector<std::wstring> items;
    for (int i = 0; menu->GetItem(i) != nullptr; ++i)
        items.push_back(menu->GetItem(i)->GetName());
    EXPECT_EQ(items, (std::vector<std::wstring>{L"MicInVol", L"MicInSamplingRate", L"NahimicMicEffects"}));

    // Centred on the icon.
    RECT icon = InHost(L"MenuMicIn");
    POINT centre{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
    ::ClientToScreen(dialog->GetSafeHwnd(), &centre);
    RECT where{};
    menu->GetWindowRect(&where);
    EXPECT_LE(std::abs(where.top + (where.bottom - where.top) / 2 - centre.y), (where.bottom - where.top) / 2);

    // Chosen with the mouse: the menu hides and the page opens.
    RECT item = menu->GetItem(0)->GetRect();
    const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    menu->SendMessage(WM_MOUSEMOVE, 0, at);
    menu->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    menu->SendMessage(WM_LBUTTONUP, 0, at);
    uitest::PumpPending();
    EXPECT_FALSE(menu->IsWindowVisible());
    EXPECT_EQ(main->GetSidePanelName(), L"MicInVol");

    // Another menu replaces it; closing it leaves nothing open.
    Click(L"MenuHeadPhone", WM_RBUTTONDOWN, WM_RBUTTONUP);
    EXPECT_NE(list->GetJackMenu(), nullptr);
    main->CloseDeviceListPopup();
    EXPECT_EQ(list->GetJackMenu(), nullptr);
    EXPECT_EQ(main->GetSidePanelName(), L"MicInVol");
}

TEST_F(DeviceListTest, DeviceEventsFromTheLibraryCoalesceAndRefreshTheList)
{
    auto setState = standIn.Bind<TarvexSetState>("TarvexTestSetEndpointState");
    auto waitIdle = standIn.Bind<TarvexWaitIdle>("TarvexTestWaitIdle");
    EXPECT_FALSE(Control(L"PanelLineIn")->IsEnabled(FALSE));
    // Two endpoints arrive at once: the callback only posts, on the library's thread.
    ASSERT_EQ(setState(kLineInNumber, 1), 0);
    ASSERT_EQ(setState(kSpdifOutNumber, 1), 0);
    ASSERT_EQ(waitIdle(uitest::kFailsafeMs), 0);

    // The UI thread turns the relayed events into one arrival message.
    const HWND window = dialog->GetSafeHwnd();
    MSG msg;
    int relays = 0;
    while (::PeekMessageW(&msg, window, UM_RELAY_NOTIFY, UM_RELAY_NOTIFY, PM_REMOVE)) {
        ++relays;
        ::DispatchMessageW(&msg);
    }
    EXPECT_GE(relays, 2);
    int arrivals = 0;
    while (::PeekMessageW(&msg, window, UM_DEVICE_ARRIVED, UM_DEVICE_ARRIVED, PM_REMOVE)) {
        ++arrivals;
        ::DispatchMessageW(&msg);
    }
    EXPECT_EQ(arrivals, 1);
    uitest::PumpPending();
    EXPECT_TRUE(Control(L"PanelLineIn")->IsEnabled(FALSE));
    EXPECT_TRUE(Control(L"PanelLineIn")->IsVisible());
    EXPECT_TRUE(Control(L"PanelSPDIFOut")->IsEnabled(FALSE));

    // Two go away again: one removal message.
    ASSERT_EQ(setState(kLineInNumber, 8), 0);
    ASSERT_EQ(setState(kSpdifOutNumber, 8), 0);
    ASSERT_EQ(waitIdle(uitest::kFailsafeMs), 0);
    while (::PeekMessageW(&msg, window, UM_RELAY_NOTIFY, UM_RELAY_NOTIFY, PM_REMOVE))
        ::DispatchMessageW(&msg);
    int removals = 0;
    while (::PeekMessageW(&msg, window, UM_DEVICE_REMOVED, UM_DEVICE_REMOVED, PM_REMOVE))
        ++removals;
    EXPECT_EQ(removals, 1);
}

TEST_F(DeviceListTest, AVolumeChangedInTheLibraryMovesTheMasterSlider)
{
    auto setValue = standIn.Bind<TarvexSetValue>("TarvexTestSetValue");
    auto waitIdle = standIn.Bind<TarvexWaitIdle>("TarvexTestWaitIdle");
    auto* slider = dynamic_cast<IxSkinSlider*>(Control(L"SpeakerVol"));
    ASSERT_NE(slider, nullptr);
    for (int type : {1, 7}) {
        const float quiet = 0.1f;
        int channel = -1;
        driver->SetPropertyByType(type, L"VolumeScalarControl", &quiet, 2, 4, &channel, 0, 4);
    }
    main->RefreshMainControls(0);
    EXPECT_NEAR(slider->GetPos(), 10.0f, 1.0f);
    // Another program turns the speakers up: the event comes on the library's thread.
    ASSERT_EQ(setValue(kSpeakerNumber, L"VolumeScalarControl", -1, L"0.7"), 0);
    ASSERT_EQ(waitIdle(uitest::kFailsafeMs), 0);
    uitest::PumpPending();
    EXPECT_NEAR(slider->GetPos(), 70.0f, 1.0f);
}

namespace {

// Speakers, headphones and a microphone; a line input is plugged in while the main window is
// being built, after the window read the devices, and the library's event for it never comes.
const wchar_t kWithoutLineInScenario[] =
    LR"([Endpoint Speaker]
Number=0
Type=1
Flow=0
State=1
Default=1
[Endpoint HeadPhone]
Number=1
Type=7
Flow=0
State=1
[Endpoint MicIn]
Number=2
Type=2
Flow=1
State=1
Default=1
)";
const std::wstring kWithLineInScenario = std::wstring(kWithoutLineInScenario) +
                                         LR"([Endpoint LineIn]
Number=3
Type=3
Flow=1
State=1
)";

struct PluggedWhileOpeningTest : DeviceListTest {
    PluggedWhileOpeningTest() { scenario = kWithoutLineInScenario; }
    void SetUp() override
    {
        g_app.onCreateHandler = [this](const std::wstring& name) {
            if (name != L"MainWindow") return;
            using LoadScenario = int(WINAPI*)(const wchar_t*, const wchar_t*);
            standIn.Bind<LoadScenario>("TarvexTestLoadScenario")(kWithLineInScenario.c_str(), nullptr);
        };
        DeviceListTest::SetUp();
        g_app.onCreateHandler = nullptr;
    }
    void TearDown() override
    {
        g_app.onCreateHandler = nullptr;
        DeviceListTest::TearDown();
    }
};

}  // namespace

TEST_F(PluggedWhileOpeningTest, ADevicePluggedInWhileTheWindowOpensIsListedAtOnce)
{
    ASSERT_EQ(driver->GetDeviceCount(), 4);
    EXPECT_TRUE(Control(L"PanelLineIn")->IsVisible());
    EXPECT_TRUE(Control(L"PanelLineIn")->IsEnabled(FALSE));
    // Its icon and name are drawn as the others' are.
    EXPECT_GT(apptest::CountPixels(*dialog, InHost(L"PanelLineIn"), apptest::LightText), 200);
}

namespace {

// Eight endpoints: more than the list shows at once.
const wchar_t kCrowdedScenario[] =
    LR"([Endpoint Speaker]
Number=0
Type=1
Flow=0
State=1
Default=1
[Endpoint SpeakerQuarter]
Number=1
Type=12
Flow=0
State=1
[Endpoint HeadPhone]
Number=2
Type=7
Flow=0
State=1
[Endpoint Headset]
Number=3
Type=13
Flow=0
State=1
[Endpoint HDMI]
Number=4
Type=9
Flow=0
State=1
[Endpoint SPDIFOut]
Number=5
Type=4
Flow=0
State=1
[Endpoint MicIn]
Number=6
Type=2
Flow=1
State=1
Default=1
[Endpoint LineIn]
Number=7
Type=3
Flow=1
State=1
)";

struct CrowdedDeviceListTest : DeviceListTest {
    CrowdedDeviceListTest() { scenario = kCrowdedScenario; }
};

}  // namespace

TEST_F(CrowdedDeviceListTest, MoreEndpointsThanFitBringTheScrollButtonsThatFollowTheScrolling)
{
    CxSkinCtrl* up = Control(L"ScrollUp");
    CxSkinCtrl* down = Control(L"ScrollDown");
    EXPECT_TRUE(up->IsVisible());
    EXPECT_TRUE(down->IsVisible());
    EXPECT_FALSE(up->IsEnabled(FALSE));  // at the top
    EXPECT_TRUE(down->IsEnabled(FALSE));
    // Eight panels one pitch apart from the top of the list.
    RECT last{};
    Control(L"PanelLineIn")->GetWindowRect(&last);
    EXPECT_EQ(last.top, 7 * CPanelDeviceListHandler::GetIconPitch());

    for (int page = 0; page < 4 && down->IsEnabled(FALSE); ++page)
        Click(L"ScrollDown");
    EXPECT_FALSE(down->IsEnabled(FALSE));  // at the bottom
    EXPECT_TRUE(up->IsEnabled(FALSE));
    auto* list = dynamic_cast<CxSkinPanel*>(Control(L"PanelDeviceIconList"));
    EXPECT_EQ(list->GetScrollPos(TRUE), list->GetScrollMax(TRUE));
}

// Pulling the headphones while their page is shown: their icon is disabled and the side area
// turns to the page of the endpoint that is current now.
TEST_F(DeviceListTest, PullingTheShownEndpointTurnsTheSideAreaToTheCurrentOne)
{
    constexpr int kHeadPhoneNumber = 1;
    auto setState = standIn.Bind<TarvexSetState>("TarvexTestSetEndpointState");
    auto waitIdle = standIn.Bind<TarvexWaitIdle>("TarvexTestWaitIdle");
    Click(L"MenuHeadPhone");
    ASSERT_EQ(main->GetSidePanelName(), L"HeadPhoneVol");
    ASSERT_EQ(setState(kHeadPhoneNumber, 8), 0);
    ASSERT_EQ(waitIdle(uitest::kFailsafeMs), 0);
    uitest::PumpPending();
    EXPECT_FALSE(Control(L"PanelHeadPhone")->IsEnabled(FALSE));
    EXPECT_EQ(main->GetSidePanelName(), driver->GetEndpointPanelName(driver->GetCurrentEndpointName()));
    EXPECT_NE(main->GetSidePanelName(), L"HeadPhoneVol");
}
