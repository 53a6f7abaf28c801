// The main window's device list on the skin's own markup, against the configuration-library
// stand-in with a 5.1 speaker scenario through the real DLL boundary: one icon per endpoint
// with the default marks, clicks that open and reuse side panels, the jack menu, the header's
// popups and the noise-cancellation prompt, and device events that reach the list coalesced.
#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/GlimmoraApp.h"
#include "app/HandlerTable.h"
#include "base/Resource.h"
#include "basetest/FakeClock.h"
#include "basetest/TempFolder.h"
#include "device/DriverInstance.h"
#include "device/FeatureBits.h"
#include "markup/NmlController.h"
#include "panels/SkinPanel.h"
#include "profiles/ProfileEnvironment.h"
#include "shell/AppServices.h"
#include "shell/AppSettings.h"
#include "shell/GlimmoraDlg.h"
#include "shell/InstanceNames.h"
#include "shell/MainHandler.h"
#include "shell/PanelDeviceListHandler.h"
#include "shell/UIDialog.h"
#include "ui/SkinButton.h"
#include "ui/SkinCheckbox.h"
#include "ui/SkinMenu.h"
#include "ui/SkinSlider.h"
#include "ui/SkinToolTip.h"
#include "app_test_support.h"
#include "devicetest/StandInLibrary.h"
#include "sidepaneltest/ShellWindow.h"
#include "uitest/ui_test_support.h"
#include "devicetest/StandInScenario.h"

using devicetest::EndpointSection;
using devicetest::kUnplugged;

namespace {

// Speakers with six channels, headphones, an unplugged digital output, a microphone and a
// line input: five of the thirteen endpoints.
const std::wstring kScenario = EndpointSection(L"Speaker", 0) +
                               LR"(Default=1
Channels=6
ChannelCounts=2,6

)" + EndpointSection(L"HeadPhone", 1) +
                               EndpointSection(L"SPDIFOut", 2, kUnplugged) + EndpointSection(L"MicIn", 3) +
                               LR"(Default=1
Channels=1

)" + EndpointSection(L"LineIn", 4, kUnplugged);

constexpr int kSpdifOutNumber = 2;
constexpr int kLineInNumber = 4;

using apptest::ProgramFolder;

// Side-panel handlers count by panel name, so a handler that is gone is never touched.
std::map<std::wstring, int> g_created;
// The fixture pages stand in for the program's own; a test of the program's pages turns them off.
bool g_fixturePages = true;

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

// The side panels are fixtures, each drawing a block of its own colour, so that the page on
// screen can be told from the back buffer; every other name gets the program's own handler.
struct FixturePage {
    const wchar_t* name;
    COLORREF colour;
};
const FixturePage kSidePanels[] = {{L"SpeakerVol", RGB(255, 0, 0)},
                                   {L"HeadPhoneVol", RGB(0, 255, 0)},
                                   {L"MicInVol", RGB(0, 0, 255)},
                                   {L"LineInVol", RGB(255, 255, 0)},
                                   {L"SpeakerVirtual", RGB(255, 0, 255)}};

struct TestApp : sidepaneltest::WindowTestApp {
    // Runs as a handler is asked for, before it is made.
    std::function<void(const std::wstring&)> onCreateHandler;
    std::wstring TranslateText(const std::wstring& text) const override { return text; }
    IHandler* CreateHandler(const std::wstring& name) override
    {
        if (onCreateHandler) onCreateHandler(name);
        for (const FixturePage& page : kSidePanels) {
            if (g_fixturePages && name == page.name) return new SidePanelHandler(name, name == L"SpeakerVirtual");
        }
        return ::CreateHandler(name);
    }
    // A second start ("QyxKlenora /i") hands its flags over with the program's own message.
    UINT GetInstanceMessage() const override { return ::RegisterWindowMessageW(kInstanceName); }
};
TestApp g_app;

using TarvexSetState = int(WINAPI*)(int, int);
using TarvexSetValue = int(WINAPI*)(int, const wchar_t*, int, const wchar_t*);
using TarvexWaitIdle = int(WINAPI*)(DWORD);
constexpr int kSpeakerNumber = 0;

struct DeviceListTest : sidepaneltest::MainDialogFixture {
    DeviceListTest() : MainDialogFixture(L"qyx_device_list") {}

    std::wstring scenario = kScenario;
    bool fixturePages = true;
    bool flipPages = true;  // the profile page keeps the skin's Direct3D flip
    CPanelDeviceListHandler* list = nullptr;

    void SetUp() override
    {
        LoadProduct(scenario.c_str());
        if (HasFatalFailure()) return;
        settings->WelcomeMsg = 0;  // no modal welcome in the way of the test's own message pumping
        // The skin beside the program, with fixture pages for the side area.
        StageSkin(g_app, ProgramFolder() + L"Skin\\Glimmora");
        const std::filesystem::path skin(g_app.skinFolder);
        if (!flipPages) {
            const std::filesystem::path page = skin / L"Main_ProfileArea.nml";
            std::ifstream in(page, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            in.close();
            const std::string flip = " Animate.Style=\"D3D\"";
            ASSERT_NE(text.find(flip), std::string::npos);
            text.erase(text.find(flip), flip.size());
            std::ofstream(page, std::ios::binary) << text;
        }
        g_fixturePages = fixturePages;
        for (const FixturePage& page : kSidePanels) {
            if (!fixturePages) break;
            wchar_t colour[16];
            ::swprintf(colour, 16, L"#FF%02X%02X%02X", GetRValue(page.colour), GetGValue(page.colour),
                       GetBValue(page.colour));
            std::wofstream(skin / (std::wstring(L"apo") + page.name + L".nml"))
                << L"<Canvas Name=\"" << page.name << L"\" Width=\"520\" Height=\"250\">"
                << L"<Shape Name=\"Mark\" Left=\"20\" Top=\"60\" Width=\"80\" Height=\"40\" Type=\"Rectangle\" "
                << L"Fill=\"Solid\" Solid.Color=\"" << colour << L"\"/></Canvas>";
        }
        g_app.driver = driver;
        g_app.settings = settings.get();
        g_created.clear();
        OpenMainDialog(g_app, g_app);
        if (HasFatalFailure()) return;
        ShowWithDeviceList(list);
    }

    void TearDown() override
    {
        CloseMainDialog();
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
    // The pixels of a rectangle of the main window's back buffer (window coordinates).
    std::vector<DWORD> Pixels(const RECT& rect)
    {
        std::vector<DWORD> all, part;
        CSize size;
        if (!dialog->CopyBackBuffer(all, size)) return part;
        for (int y = std::max<int>(rect.top, 0); y < std::min<int>(rect.bottom, size.cy); ++y)
            for (int x = std::max<int>(rect.left, 0); x < std::min<int>(rect.right, size.cx); ++x)
                part.push_back(all[static_cast<size_t>(y) * size.cx + x]);
        return part;
    }
    static int Differing(const std::vector<DWORD>& a, const std::vector<DWORD>& b)
    {
        if (a.size() != b.size()) return -1;
        int count = 0;
        for (size_t i = 0; i < a.size(); ++i)
            count += a[i] != b[i] ? 1 : 0;
        return count;
    }
    // Pixels of the main window drawn in a fixture page's colour: that page is on screen.
    int PagePixels(const wchar_t* page)
    {
        COLORREF colour = 0;
        for (const FixturePage& fixture : kSidePanels) {
            if (std::wcscmp(fixture.name, page) == 0) colour = fixture.colour;
        }
        RECT window{};
        dialog->GetClientRect(&window);
        return apptest::CountPixels(*dialog, window, [colour](int r, int g, int b) {
            return apptest::NearColour(r, g, b, GetRValue(colour), GetGValue(colour), GetBValue(colour), 8);
        });
    }
    // A default mark drawn in the accent colour on a full repaint.
    bool MarkLit(const wchar_t* mark)
    {
        dialog->CLayerDialog::Invalidate(FALSE);
        return apptest::CountPixels(*dialog, InHost(mark), apptest::Accent) > 40;
    }
    void CheckPageSwitch();
    // The pointer rests on a control of the main window for the tooltip's delay; whether a
    // tooltip shows then.
    bool TooltipAfterHovering(const wchar_t* name)
    {
        constexpr DWORD kToolTipDelayMs = 500;
        const RECT rect = InHost(name);
        const POINT at{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        POINT screen = at;
        ::ClientToScreen(dialog->GetSafeHwnd(), &screen);
        ::SetCursorPos(screen.x, screen.y);
        dialog->PostMessage(WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
        uitest::PumpPending();
        clock.Advance(kToolTipDelayMs);
        const bool shown = ::IsWindowVisible(dialog->GetToolTip()->GetSafeHwnd()) != FALSE;
        dialog->PostMessage(WM_MOUSEMOVE, 0, MAKELPARAM(400, 5));  // away again
        uitest::PumpPending();
        clock.Advance(kToolTipDelayMs);
        return shown;
    }
    // The library's events wait queued; the main window loses those of one kind.
    void DropQueued(UINT message)
    {
        ASSERT_EQ(standIn.Bind<TarvexWaitIdle>("TarvexTestWaitIdle")(uitest::kFailsafeMs), 0);
        MSG msg;
        while (::PeekMessageW(&msg, dialog->GetSafeHwnd(), message, message, PM_REMOVE)) {
        }
    }
    // The library's thread has delivered what it raised, and the main window has handled it.
    void DeliverLibraryEvents()
    {
        ASSERT_EQ(standIn.Bind<TarvexWaitIdle>("TarvexTestWaitIdle")(uitest::kFailsafeMs), 0);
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
    // Centred when the list is higher than five pitches; five fill it from the top.
    int top = listHeight > 5 * pitch ? (listHeight - 5 * pitch) / 2 : 0;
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
    ASSERT_TRUE(MarkLit(L"DefaultSpeakers"));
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
        EXPECT_TRUE(MarkLit(step.lit));
        EXPECT_FALSE(MarkLit(step.dark));
        EXPECT_TRUE(MarkLit(L"DefaultMicIn"));  // the capture side keeps its mark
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
                if (outside &&
                    after[static_cast<size_t>(y) * size.cx + x] != before[static_cast<size_t>(y) * size.cx + x])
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

// The header's buttons that the device does not offer leave no hole: those shown stand side by
// side from the first place, each drawn.
TEST_F(DeviceListTest, TheHeaderClosesUpAroundHiddenButtons)
{
    dialog->CLayerDialog::Invalidate(TRUE);
    uitest::PumpPending();
    std::vector<RECT> shown;
    for (const wchar_t* name : {L"BtnSetting", L"BtnInfo", L"BtnASIO", L"EnableSmartVol", L"EnableGX", L"EnableENC"}) {
        ASSERT_NE(Control(name), nullptr) << name;
        if (Control(name)->IsVisible()) shown.push_back(InHost(name));
    }
    // The stand-in's product lacks at least one of the optional buttons.
    ASSERT_LT(shown.size(), 6u);
    ASSERT_GE(shown.size(), 3u);
    const int pitch = shown[1].left - shown[0].left;
    ASSERT_GT(pitch, 0);
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_EQ(shown[i].left - shown[i - 1].left, pitch) << "a hole before button " << i;
    const auto drawn = [](int r, int g, int b) { return apptest::LightText(r, g, b) || apptest::Accent(r, g, b); };
    for (const RECT& button : shown)
        EXPECT_GT(apptest::CountPixels(*dialog, button, drawn), 10) << "a button not drawn at its place";
}

// The product with its ASIO driver, whose class id the library answers.
struct AsioProductTest : DeviceListTest {
    AsioProductTest()
    {
        scenario = L"[Library]\nAsioClsid={9E3B5A71-2C48-4F0D-8B16-D4A7E20C5F93}\n" + kScenario;
        const std::wstring header = L"[Endpoint Speaker]\n";
        scenario.insert(scenario.find(header) + header.size(), L"Features=0,0,0x2\n");
    }
};

// The ASIO button of the header opens the ASIO driver's own control panel: the program's
// ASIO.ini names the driver of the product.
TEST_F(AsioProductTest, TheAsioButtonOpensTheDriversPanel)
{
    const auto openPanels = standIn.Bind<int(WINAPI*)()>("TarvexTestGetAsioPanelCount");
    ASSERT_NE(Control(L"BtnASIO"), nullptr);
    ASSERT_TRUE(Control(L"BtnASIO")->IsVisible());
    ASSERT_EQ(openPanels(), 0);
    Click(L"BtnASIO");
    uitest::PumpPending();
    EXPECT_EQ(openPanels(), 1) << "the button opened nothing";
}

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
    EncPromptTest() { scenario = encScenario; }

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
        {"on: prompted, closed as it is", false, 1, true}, {"off", false, 0, false},
        {"on again: prompted, silenced", true, 1, true},   {"off", false, 0, false},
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

// The application object's prompt is the same popup, modal over the main window.
TEST_F(EncPromptTest, TheApplicationObjectOpensThePromptOverTheMainWindow)
{
    std::wstring opened;
    HWND owner = nullptr;
    InsideNextPopup inside([&](CUIDialog& d) {
        opened = d.GetMarkupPath();
        owner = ::GetWindow(d.GetSafeHwnd(), GW_OWNER);
        d.PostMessage(WM_COMMAND, IDCANCEL, 0);
    });
    theApp.ShowENCPromptDialog();
    EXPECT_TRUE(inside.ran);
    EXPECT_NE(opened.find(L"Dialog_ENCPromptMsg.nml"), std::wstring::npos) << std::string(opened.begin(), opened.end());
    EXPECT_EQ(owner, dialog->GetSafeHwnd());
    EXPECT_TRUE(dialog->GetChildDialogs().empty());
}

// Opening the noise-cancellation page of the microphone sets its listening to the device as
// the user last chose it.
TEST_F(EncPromptTest, TheNoiseCancellationPageRestoresListeningToTheMicrophone)
{
    const auto listening = standIn.Bind<int(WINAPI*)(int)>("TarvexTestIsListening");
    constexpr int kMicInNumber = 3;
    ASSERT_EQ(listening(kMicInNumber), 0);
    for (const int chosen : {1, 0}) {
        SCOPED_TRACE(chosen);
        settings->MicInListenToDevice = chosen;
        main->ShowSidePanel(L"MicInVol", 0);
        main->ShowSidePanel(L"MicInENC", 0);
        EXPECT_EQ(listening(kMicInNumber), chosen);
    }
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

// Speakers, quarter speakers and headphones with both virtual-speaker effects: each has its own
// entry in the jack menu, and no two entries read alike.
struct BothVirtualSpeakersTest : DeviceListTest {
    BothVirtualSpeakersTest()
    {
        scenario = kScenario + EndpointSection(L"SpeakerQuarter", 5) + L"Channels=8\nFeatures=0x01000001,0,0\n";
        for (const wchar_t* endpoint : {L"Speaker", L"HeadPhone"}) {
            const std::wstring header = L"[Endpoint " + std::wstring(endpoint) + L"]\n";
            scenario.insert(scenario.find(header) + header.size(), L"Features=0x01000001,0,0\n");
        }
    }
};

TEST_F(BothVirtualSpeakersTest, EachJackMenuEntryReadsDifferently)
{
    const struct {
        const wchar_t* icon;
        const wchar_t* virtualPages[2];
    } menus[] = {{L"MenuSpeakers", {L"SpeakerVirtual", L"SpeakerVirtualV2"}},
                 {L"MenuSpeakersQuarter", {L"SpeakerQuarterVirtual", L"SpeakerQuarterVirtualV2"}},
                 {L"MenuHeadPhone", {L"HeadPhoneVirtual", L"HeadPhoneVirtualV2"}}};
    for (const auto& m : menus) {
        SCOPED_TRACE(m.icon);
        Click(m.icon, WM_RBUTTONDOWN, WM_RBUTTONUP);
        CxSkinMenu* menu = list->GetJackMenu();
        ASSERT_NE(menu, nullptr);
        std::vector<std::wstring> names, captions;
        for (int i = 0; menu->GetItem(i) != nullptr; ++i) {
            names.push_back(menu->GetItem(i)->GetName());
            captions.push_back(menu->GetItem(i)->GetText());
        }
        for (const wchar_t* page : m.virtualPages)
            EXPECT_NE(std::find(names.begin(), names.end(), page), names.end()) << page;
        std::vector<std::wstring> sorted = captions;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "two entries read alike";
        main->CloseDeviceListPopup();
    }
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
const std::wstring kWithoutLineInScenario = EndpointSection(L"Speaker", 0) +
                                            LR"(Default=1
)" + EndpointSection(L"HeadPhone", 1) + EndpointSection(L"MicIn", 2) +
                                            LR"(Default=1
)";
const std::wstring kWithLineInScenario = kWithoutLineInScenario + EndpointSection(L"LineIn", 3);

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
const std::wstring kCrowdedScenario = EndpointSection(L"Speaker", 0) +
                                      LR"(Default=1
)" + EndpointSection(L"SpeakerQuarter", 1) +
                                      EndpointSection(L"HeadPhone", 2) + EndpointSection(L"Headset", 3) +
                                      EndpointSection(L"HDMI", 4) + EndpointSection(L"SPDIFOut", 5) +
                                      EndpointSection(L"MicIn", 6) +
                                      LR"(Default=1
)" + EndpointSection(L"LineIn", 7);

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

    // The list shows whole icons only, at the top, after each page and at the end, where the
    // last one is among them.
    auto* list = dynamic_cast<CxSkinPanel*>(Control(L"PanelDeviceIconList"));
    const RECT shown = InHost(L"PanelDeviceIconList");
    const auto isWhole = [&](const wchar_t* icon) {
        const RECT rect = InHost(icon);
        return rect.top >= shown.top && rect.bottom <= shown.bottom;
    };
    const auto expectNoneCut = [&] {
        for (const wchar_t* icon : {L"MenuSpeakers", L"MenuSpeakersQuarter", L"MenuHeadPhone", L"MenuHeadset",
                                    L"MenuHDMI", L"MenuSPDIFOut", L"MenuMicIn", L"MenuLineIn"}) {
            const RECT rect = InHost(icon);
            const bool hidden = rect.bottom <= shown.top || rect.top >= shown.bottom;
            EXPECT_TRUE(hidden || isWhole(icon)) << icon << " is cut at offset " << list->GetScrollPos(TRUE);
        }
    };
    expectNoneCut();
    for (int page = 0; page < 4 && down->IsEnabled(FALSE); ++page) {
        Click(L"ScrollDown");
        expectNoneCut();
    }
    EXPECT_FALSE(down->IsEnabled(FALSE));  // at the bottom
    EXPECT_TRUE(up->IsEnabled(FALSE));
    EXPECT_EQ(list->GetScrollPos(TRUE), list->GetScrollMax(TRUE));
    EXPECT_TRUE(isWhole(L"MenuLineIn"));
}

// --- the side area and the page area ------------------------------------------------------------

// Choosing an endpoint shows its page in the side area in place of the one before: the page
// that goes is no longer drawn, whether it is destroyed or kept for later.
TEST_F(DeviceListTest, ChoosingAnEndpointReplacesThePageDrawnInTheSideArea)
{
    ASSERT_GT(PagePixels(L"SpeakerVol"), 1000);
    main->ShowSidePanel(L"SpeakerVirtual", 0);  // a page that is kept when replaced
    const struct {
        const wchar_t* icon;
        const wchar_t* page;
    } steps[] = {
        {L"MenuHeadPhone", L"HeadPhoneVol"},
        {L"MenuMicIn", L"MicInVol"},
        {L"MenuSpeakers", L"SpeakerVirtual"},  // back from the cache
        {L"MenuHeadPhone", L"HeadPhoneVol"},   // the kept page goes to the cache again
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.icon);
        Click(step.icon);
        EXPECT_EQ(main->GetSidePanelName(), step.page);
        for (const FixturePage& page : kSidePanels) {
            if (std::wcscmp(page.name, step.page) == 0) {
                EXPECT_GT(PagePixels(page.name), 1000) << "the chosen page is not drawn";
            } else {
                EXPECT_EQ(PagePixels(page.name), 0) << page.name << " is still drawn";
            }
        }
    }
}

// The switch button flips the page area between the status and the profile page: each click
// draws the other page there, and the status page comes back as it was.
void DeviceListTest::CheckPageSwitch()
{
    RECT area = InHost(L"PanelStatus");
    const std::vector<DWORD> status = Pixels(area);
    ASSERT_FALSE(status.empty());
    ASSERT_TRUE(Control(L"PanelStatus")->IsVisible());
    ASSERT_FALSE(Control(L"PanelProfile")->IsVisible());

    Click(L"PanelSwitchButton");
    EXPECT_TRUE(Control(L"PanelProfile")->IsVisible());
    EXPECT_FALSE(Control(L"PanelStatus")->IsVisible());
    const std::vector<DWORD> profile = Pixels(area);
    EXPECT_GT(Differing(status, profile), 2000) << "the profile page is not drawn";
    RECT add = InHost(L"AddProfile");
    EXPECT_GT(apptest::CountPixels(*dialog, add, apptest::LightText), 20) << "the add button is not drawn";

    Click(L"PanelSwitchButton");
    EXPECT_TRUE(Control(L"PanelStatus")->IsVisible());
    EXPECT_FALSE(Control(L"PanelProfile")->IsVisible());
    EXPECT_EQ(Differing(status, Pixels(area)), 0) << "the status page is not drawn as it was";
}

// The skin's profile page flips in Direct3D (the 2D animation where no device can be made).
TEST_F(DeviceListTest, ThePageSwitchButtonShowsTheOtherPageInThePageArea) { CheckPageSwitch(); }

namespace {
// A profile page that asks for no flip switches with the item animation.
struct FadingPagesTest : DeviceListTest {
    FadingPagesTest() { flipPages = false; }
};
}  // namespace

TEST_F(FadingPagesTest, ThePageSwitchButtonShowsTheOtherPageInThePageArea) { CheckPageSwitch(); }

// Another program makes the headphones the default output: the default marks and the status
// page's output follow, while the page in the side area stays.
TEST_F(DeviceListTest, ADefaultChangedInTheLibraryMovesTheMarksAndTheStatusPage)
{
    CxSkinCtrl* output = Control(L"Render_Method");
    ASSERT_NE(output, nullptr);
    const std::wstring speakers = output->GetText();
    RECT outputRect = InHost(L"Render_Method");
    const std::vector<DWORD> before = Pixels(outputRect);
    ASSERT_TRUE(MarkLit(L"DefaultSpeakers"));
    ASSERT_FALSE(MarkLit(L"DefaultHeadPhone"));

    constexpr int kHeadPhoneNumber = 1;
    ASSERT_EQ(standIn.Bind<TarvexSetValue>("TarvexTestSetValue")(kHeadPhoneNumber, L"DefaultDeviceControl", 0, L"1"),
              0);
    DeliverLibraryEvents();

    EXPECT_TRUE(MarkLit(L"DefaultHeadPhone"));
    EXPECT_FALSE(MarkLit(L"DefaultSpeakers"));
    EXPECT_TRUE(MarkLit(L"DefaultMicIn"));
    EXPECT_NE(output->GetText(), speakers);
    EXPECT_GT(Differing(before, Pixels(outputRect)), 20) << "the status page still shows the old output";
    EXPECT_EQ(main->GetSidePanelName(), L"SpeakerVol");
    EXPECT_GT(PagePixels(L"SpeakerVol"), 1000);
}

// --- the main window's reactions to the library's events ---------------------------------------

namespace {

// The scenario with lines added at the top of one endpoint's section.
std::wstring ScenarioWith(const std::wstring& section, const std::wstring& lines)
{
    std::wstring text = kScenario;
    const std::wstring header = L"[Endpoint " + section + L"]\n";
    text.insert(text.find(header) + header.size(), lines);
    return text;
}

using TarvexGetValue = int(WINAPI*)(int, const wchar_t*, int, wchar_t*, int);
using TarvexRaiseEvent = int(WINAPI*)(int, int, unsigned int);
constexpr int kPropertyEvent = 12;
constexpr unsigned int kPropertyChangedKind = 128;

// Speakers with the headphone surround effect (both of its feature bits) and the speaker shifter.
struct SharedSwitchTest : DeviceListTest {
    std::wstring text = ScenarioWith(L"Speaker", L"Features=0x01000060,0,0\n");
    SharedSwitchTest() { scenario = text; }

    // The speakers' value as the library holds it; -1 when it holds none.
    int Value(const wchar_t* name)
    {
        wchar_t value[64] = {};
        if (standIn.Bind<TarvexGetValue>("TarvexTestGetValue")(kSpeakerNumber, name, 0, value, 64) != 0) return -1;
        return static_cast<int>(std::wcstol(value, nullptr, 10));
    }
    // The page shown is the speakers': the panel's own writes go to them and raise no event.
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
};

}  // namespace

namespace {

// Headphones with a rate of their own, and two channels, beside the 5.1 speakers.
struct StatusAfterIconTest : DeviceListTest {
    std::wstring text = ScenarioWith(L"HeadPhone", L"Rates=44100,96000\nValue=DevSampleRateControl=96000\n");
    StatusAfterIconTest() { scenario = text; }
};

}  // namespace

// A click on an icon makes its endpoint the default output, and the status page shows that
// endpoint's name, channels and rate on screen in the same moment: before any timer has run,
// drawn as a full repaint draws them, with nothing left for the half-second timer to change.
TEST_F(StatusAfterIconTest, TheStatusPageShowsTheClickedEndpointAtOnce)
{
    ASSERT_EQ(Control(L"Render_Method")->GetText(), L"Speakers Out");
    ASSERT_TRUE(Control(L"5.1")->IsVisible());
    ASSERT_EQ(Control(L"KHzVaule")->GetText(), L"44.1");
    const RECT status = InHost(L"PanelStatus");
    const RECT values[] = {InHost(L"Render_Method"), InHost(L"2"), InHost(L"KHzVaule")};
    std::vector<std::vector<DWORD>> before;
    for (const RECT& value : values)
        before.push_back(Pixels(value));

    Click(L"MenuHeadPhone");  // the test's clock stands still: no timer runs
    EXPECT_EQ(Control(L"Render_Method")->GetText(), L"HeadPhone");
    EXPECT_TRUE(Control(L"2")->IsVisible());
    EXPECT_FALSE(Control(L"5.1")->IsVisible());
    EXPECT_EQ(Control(L"KHzVaule")->GetText(), L"96");
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_GT(Differing(before[i], Pixels(values[i])), 10) << "value " << i << " still shows the speakers'";
    const std::vector<DWORD> clicked = Pixels(status);
    dialog->CLayerDialog::Invalidate(TRUE);
    EXPECT_EQ(Differing(clicked, Pixels(status)), 0) << "the status page on screen is behind its controls";

    // The library's notices of the new default and the main window's timer change nothing more.
    DeliverLibraryEvents();
    for (int tick = 0; tick < 4; ++tick) {
        clock.Advance(kMainTimerPeriod);
        uitest::PumpPending();
    }
    EXPECT_EQ(Differing(clicked, Pixels(status)), 0) << "the status page changed after the click";
}

// A property changed outside the panel makes the main window re-check the switches several
// effects share: the upmix follows the headphone surround and channel copy, and channel copy
// goes off with the speaker shifter.
TEST_F(SharedSwitchTest, APropertyChangedOutsideReChecksTheSharedSwitches)
{
    ASSERT_EQ(driver->GetCurrentEndpointName(), L"Speaker");
    constexpr int kUnset = -1;
    const struct {
        const char* step;
        int surround, shifter, channelCopy, upmix;
        const wchar_t* surroundOutside;  // the surround switched from outside, or only an event
        int channelCopyAfter, upmixAfter;
    } rows[] = {
        {"surround on, channel copy off: upmix on", 0, kUnset, 0, 0, L"1", 0, 1},
        {"surround on, channel copy on: upmix off", 0, kUnset, 1, 1, L"1", 1, 0},
        {"surround off: upmix off", 1, kUnset, 0, 1, L"0", 0, 0},
        {"surround off: an upmix other than 1 stays", 1, kUnset, 0, 2, L"0", 0, 2},
        {"speaker shifter off: channel copy and upmix off", 0, 0, 1, 2, nullptr, 0, 0},
        {"speaker shifter on: channel copy stays", 0, 1, 1, 0, nullptr, 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        Write(L"Enable_VESKOR_HPSPK_LFX", row.surround);
        if (row.shifter != kUnset) WriteShifter(row.shifter);
        Write(L"Enable_Channel_COPY_LFX", row.channelCopy);
        Write(L"GFSControl", row.upmix);
        if (row.surroundOutside != nullptr) {
            ASSERT_EQ(standIn.Bind<TarvexSetValue>("TarvexTestSetValue")(kSpeakerNumber, L"Enable_VESKOR_HPSPK_LFX", 0,
                                                                         row.surroundOutside),
                      0);
        } else {
            ASSERT_EQ(standIn.Bind<TarvexRaiseEvent>("TarvexTestRaiseEvent")(kSpeakerNumber, kPropertyEvent,
                                                                             kPropertyChangedKind),
                      0);
        }
        DeliverLibraryEvents();
        EXPECT_EQ(Value(L"Enable_Channel_COPY_LFX"), row.channelCopyAfter);
        EXPECT_EQ(Value(L"GFSControl"), row.upmixAfter);
    }
}

namespace {

// The program's own pages in the side area.
struct ProgramPagesTest : DeviceListTest {
    ProgramPagesTest() { fixturePages = false; }
};

}  // namespace

// The library's volume-page event re-reads a shown volume page whose values changed; its boost
// event leaves a page whose name does not say "Boost" alone; any other event of kind 0
// re-reads the shown page.
TEST_F(ProgramPagesTest, TheLibrarysVolumePageEventRefreshesAShownVolumePage)
{
    ASSERT_EQ(main->GetSidePanelName(), L"SpeakerVol");
    auto* mute = dynamic_cast<IxSkinButton*>(Control(L"BtnMute"));
    ASSERT_NE(mute, nullptr);
    ASSERT_EQ(mute->GetCheck(), 0);
    const RECT rect = InHost(L"BtnMute");
    const std::vector<DWORD> before = Pixels(rect);

    // Muted by another program; its mute event does not reach the window.
    ASSERT_EQ(standIn.Bind<TarvexSetValue>("TarvexTestSetValue")(kSpeakerNumber, L"MuteControl", 0, L"1"), 0);
    DropQueued(UM_RELAY_NOTIFY);
    const auto raise = standIn.Bind<TarvexRaiseEvent>("TarvexTestRaiseEvent");
    constexpr int kBoostEvent = 5;
    constexpr int kVolumePageEvent = 14;
    ASSERT_EQ(raise(kSpeakerNumber, kBoostEvent, 0), 0);
    DeliverLibraryEvents();
    EXPECT_EQ(mute->GetCheck(), 0);
    EXPECT_EQ(Differing(before, Pixels(rect)), 0);

    ASSERT_EQ(raise(kSpeakerNumber, kVolumePageEvent, 0), 0);
    DeliverLibraryEvents();
    EXPECT_EQ(mute->GetCheck(), 1);
    EXPECT_GT(Differing(before, Pixels(rect)), 20) << "the page does not draw the speakers muted";

    // Any other event of kind 0 re-reads the shown page, whatever its name.
    ASSERT_EQ(standIn.Bind<TarvexSetValue>("TarvexTestSetValue")(kSpeakerNumber, L"MuteControl", 0, L"0"), 0);
    DropQueued(UM_RELAY_NOTIFY);
    constexpr int kOtherEvent = 40;
    ASSERT_EQ(raise(kSpeakerNumber, kOtherEvent, 0), 0);
    DeliverLibraryEvents();
    EXPECT_EQ(mute->GetCheck(), 0);
    EXPECT_EQ(Differing(before, Pixels(rect)), 0);
}

namespace {

// Speakers with EQ, switched on before the program started.
struct ReinitialiseTest : DeviceListTest {
    std::wstring text = ScenarioWith(L"Speaker", L"Features=0x00000004,0,0\nValue=Enable_EQ_GFX=1\n");
    ProfileEnvironment saved;
    ReinitialiseTest() { scenario = text; }
    void SetUp() override
    {
        // The factory defaults beside the program; no message box may wait for an answer.
        saved = Profiles();
        Profiles().moduleFolder = ProgramFolder();
        Profiles().moduleProfileFolder = ProgramFolder() + L"profile\\";
        Profiles().dataFolder = data.Path();
        Profiles().messageBox = [](CWnd*, const std::wstring&, const std::wstring&, UINT) { return IDOK; };
        DeviceListTest::SetUp();
    }
    void TearDown() override
    {
        DeviceListTest::TearDown();
        Profiles() = saved;
    }
};

}  // namespace

// "QyxKlenora /i" while the program runs: the settings go back to the factory's, the side area
// shows the default output's page again, and the status page and default marks are redrawn.
TEST_F(ReinitialiseTest, ASecondStartWithSlashIRestoresTheFactorySettingsAndRedrawsThePages)
{
    CxSkinCtrl* eq = Control(L"EQ");
    ASSERT_NE(eq, nullptr);
    ASSERT_TRUE(eq->IsVisible());
    ASSERT_TRUE(eq->IsEnabled(FALSE));  // lit: EQ is on
    const RECT eqRect = InHost(L"EQ");
    const std::vector<DWORD> lit = Pixels(eqRect);
    Click(L"MenuMicIn");
    ASSERT_GT(PagePixels(L"MicInVol"), 1000);

    dialog->SendMessage(::RegisterWindowMessageW(kInstanceName), CMDFLAG_REINITIALISE, 0);
    uitest::PumpPending();

    int value = -1;
    EXPECT_EQ(driver->GetPropertyByType(1, L"Enable_EQ_GFX", &value, 1, sizeof value, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(eq->IsEnabled(FALSE));
    EXPECT_GT(Differing(lit, Pixels(eqRect)), 10) << "the status page still shows EQ on";
    EXPECT_EQ(main->GetSidePanelName(), L"SpeakerVol");
    EXPECT_GT(PagePixels(L"SpeakerVol"), 1000);
    EXPECT_EQ(PagePixels(L"MicInVol"), 0);
    EXPECT_EQ(Checked(L"MenuSpeakers"), 1);
    EXPECT_TRUE(MarkLit(L"DefaultSpeakers"));
}

// The master mute and the master slider act on every output; the speakers' page in the side
// area shows what they did.
TEST_F(ProgramPagesTest, MasterMuteAndVolumeShowOnTheVolumePageInTheSideArea)
{
    ASSERT_EQ(main->GetSidePanelName(), L"SpeakerVol");
    auto* pageMute = dynamic_cast<IxSkinButton*>(Control(L"BtnMute"));
    auto* pageVolume = dynamic_cast<IxSkinSlider*>(Control(L"MasterVol"));
    ASSERT_NE(pageMute, nullptr);
    ASSERT_NE(pageVolume, nullptr);
    const RECT muteRect = InHost(L"BtnMute");
    const std::vector<DWORD> unmuted = Pixels(muteRect);

    Click(L"SpeakerMute");
    EXPECT_EQ(apptest::EndpointValues{driver}.Muted(1), 1);
    EXPECT_EQ(pageMute->GetCheck(), 1);
    EXPECT_GT(Differing(unmuted, Pixels(muteRect)), 20) << "the page does not draw the speakers muted";
    Click(L"SpeakerMute");
    EXPECT_EQ(pageMute->GetCheck(), 0);
    EXPECT_EQ(Differing(unmuted, Pixels(muteRect)), 0);

    // Quiet outputs; a click on the master slider's bar right of its thumb turns them up.
    for (int type : {1, 7})
        ASSERT_EQ(apptest::EndpointValues{driver}.SetVolume(type, 0.1f), 0);
    main->RefreshMainControls(1);
    main->RefreshSidePanel();
    const float before = pageVolume->GetPos();
    const RECT pageRect = InHost(L"MasterVol");
    const std::vector<DWORD> quiet = Pixels(pageRect);
    const RECT bar = InHost(L"SpeakerVol");
    const LPARAM at = MAKELPARAM(bar.right - 3, (bar.top + bar.bottom) / 2);
    dialog->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    dialog->SendMessage(WM_LBUTTONUP, 0, at);
    uitest::PumpPending();
    const float speakers = apptest::EndpointValues{driver}.Volume(1);
    ASSERT_GT(speakers, 0.105f);
    EXPECT_GT(pageVolume->GetPos(), before);
    EXPECT_NEAR(pageVolume->GetPos(), speakers * 100.0f, 1.5f);
    EXPECT_GT(Differing(quiet, Pixels(pageRect)), 20) << "the page's slider is not drawn where the volume is";
}

// Unplugging the headphones while their page is shown brings the default output's page: at
// the removal, and at a refresh of the side area (after a profile was applied, or from the
// notification-area popup) that finds the page's endpoint gone.
TEST_F(DeviceListTest, APageWhoseEndpointGoesGivesWayToTheDefaultOutputsPage)
{
    const auto setState = standIn.Bind<TarvexSetState>("TarvexTestSetEndpointState");
    constexpr int kHeadPhoneNumber = 1;
    for (const bool removalSeen : {true, false}) {
        SCOPED_TRACE(removalSeen ? "removal" : "refresh");
        ASSERT_EQ(setState(kHeadPhoneNumber, 1), 0);
        DeliverLibraryEvents();
        main->ShowSidePanel(L"HeadPhoneVol", 0);
        ASSERT_GT(PagePixels(L"HeadPhoneVol"), 1000);
        ASSERT_EQ(setState(kHeadPhoneNumber, 8), 0);
        if (removalSeen) {
            DeliverLibraryEvents();
        } else {
            DropQueued(UM_RELAY_NOTIFY);
            driver->RefreshDeviceList();
            main->RefreshSidePanel();
        }
        EXPECT_EQ(main->GetSidePanelName(), L"SpeakerVol");
        EXPECT_GT(PagePixels(L"SpeakerVol"), 1000);
        EXPECT_EQ(PagePixels(L"HeadPhoneVol"), 0);
    }
}

namespace {

// Speakers and headphones with both surround effects and the Pelvaro surround.
struct SurroundPagesTest : DeviceListTest {
    std::wstring text = SurroundText();
    SurroundPagesTest() { scenario = text; }
    static std::wstring SurroundText()
    {
        const std::wstring features = L"Features=0x000000E0,0,0\n";
        std::wstring scenario = ScenarioWith(L"Speaker", features);
        const std::wstring header = L"[Endpoint HeadPhone]\n";
        scenario.insert(scenario.find(header) + header.size(), features);
        return scenario;
    }
};

}  // namespace

// The channel-setting button of a surround page opens the endpoint's output settings; that of
// the Pelvaro page opens the endpoint's surround page, the headphones' own effect first for
// headphones, the speakers' own for speakers.
TEST_F(SurroundPagesTest, ChannelSettingButtonsOpenTheEndpointsSettingOrSurroundPage)
{
    const struct {
        const wchar_t* page;
        const wchar_t* opened;
    } rows[] = {
        {L"SpeakerQeltSurroundSpeakers", L"SpeakerSetting"},
        {L"HeadPhoneQeltSurroundHeadPhone", L"HeadPhoneSetting"},
        {L"HeadPhonePelvaro", L"HeadPhoneQeltSurroundHeadPhone"},
        {L"SpeakerPelvaro", L"SpeakerQeltSurroundSpeakers"},
    };
    // The pages offer their buttons on a stereo output, and the Pelvaro page with a surround on.
    const int stereo = 2, on = 1;
    ASSERT_EQ(driver->SetPropertyByType(1, L"DevChannelNumControl", &stereo, 1, sizeof stereo, nullptr, 0, 0), 0);
    for (int type : {1, 7})
        ASSERT_EQ(driver->SetPropertyByType(type, L"Enable_VESKOR_HPSPK_LFX", &on, 1, sizeof on, nullptr, 0, 0), 0);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.page);
        main->ShowSidePanel(row.page, 0);
        ASSERT_EQ(main->GetSidePanelName(), row.page);
        ASSERT_NE(Control(L"ChannelsSetting"), nullptr);
        ASSERT_TRUE(Control(L"ChannelsSetting")->IsVisible());
        ASSERT_TRUE(Control(L"ChannelsSetting")->IsEnabled(TRUE));
        const RECT side = InHost(row.page);
        const std::vector<DWORD> before = Pixels(side);
        Click(L"ChannelsSetting");
        EXPECT_EQ(main->GetSidePanelName(), row.opened);
        EXPECT_GT(Differing(before, Pixels(side)), 500) << "the side area still shows the page before";
    }
}

namespace {

// Speakers with the header's smart volume and the ZT effect.
struct FeatureSwitchTest : DeviceListTest {
    std::wstring text = ScenarioWith(L"Speaker", L"Features=0x00000010,0,0x1\n");
    FeatureSwitchTest() { scenario = text; }
};

}  // namespace

// The header's switches of the default output: shown where it has the effect, a click switches
// the effect and the picture, and a change made elsewhere shows at the next re-check.
TEST_F(FeatureSwitchTest, TheDefaultOutputsSwitchesInTheHeaderFollowTheEffects)
{
    const auto switched = [&](const wchar_t* property) {
        int value = -1;
        driver->GetPropertyByType(1, property, &value, 1, sizeof value, nullptr, 0, 0, 0, 0);
        return value;
    };
    const struct {
        const wchar_t* button;
        const wchar_t* property;
    } rows[] = {{L"EnableSmartVol", L"Enable_SMART_VOLUME_GFX"}, {L"EnableGX", L"ZTControl"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.button);
        auto* button = dynamic_cast<IxSkinButton*>(Control(row.button));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(Control(row.button)->IsVisible());
        ASSERT_EQ(switched(row.property), 0);
        ASSERT_EQ(button->GetCheck(), 0);
        const RECT rect = InHost(row.button);
        const std::vector<DWORD> off = Pixels(rect);
        Click(row.button);
        EXPECT_EQ(switched(row.property), 1);
        EXPECT_EQ(button->GetCheck(), 1);
        EXPECT_GT(Differing(off, Pixels(rect)), 20) << "the switch is not drawn on";
        Click(row.button);
        EXPECT_EQ(switched(row.property), 0);
        EXPECT_EQ(Differing(off, Pixels(rect)), 0);
    }

    // Another program switches smart volume on: the switch follows at the next re-check.
    auto* smartVolume = dynamic_cast<IxSkinButton*>(Control(L"EnableSmartVol"));
    const RECT smartVolumeRect = InHost(L"EnableSmartVol");
    const std::vector<DWORD> off = Pixels(smartVolumeRect);
    ASSERT_EQ(standIn.Bind<TarvexSetValue>("TarvexTestSetValue")(kSpeakerNumber, L"Enable_SMART_VOLUME_GFX", 0, L"1"),
              0);
    DeliverLibraryEvents();
    EXPECT_EQ(smartVolume->GetCheck(), 0);
    clock.Advance(kMainTimerPeriod);
    EXPECT_EQ(smartVolume->GetCheck(), 1);
    EXPECT_GT(Differing(off, Pixels(smartVolumeRect)), 20) << "the switch is not drawn on";
}

// The mouse wheel over a list too long to show scrolls it, and the scroll buttons follow.
TEST_F(CrowdedDeviceListTest, TheWheelScrollsTheListAndTheScrollButtonsFollow)
{
    CxSkinCtrl* up = Control(L"ScrollUp");
    CxSkinCtrl* down = Control(L"ScrollDown");
    ASSERT_FALSE(up->IsEnabled(FALSE));
    const RECT listRect = InHost(L"PanelDeviceIconList");
    POINT at{(listRect.left + listRect.right) / 2, (listRect.top + listRect.bottom) / 2};
    ::ClientToScreen(dialog->GetSafeHwnd(), &at);
    const RECT upRect = InHost(L"ScrollUp");
    const std::vector<DWORD> upDisabled = Pixels(upRect);
    for (int notch = 0; notch < 4 && down->IsEnabled(FALSE); ++notch) {
        dialog->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(at.x, at.y));
        uitest::PumpPending();
    }
    auto* list = dynamic_cast<CxSkinPanel*>(Control(L"PanelDeviceIconList"));
    EXPECT_EQ(list->GetScrollPos(TRUE), list->GetScrollMax(TRUE));
    EXPECT_TRUE(up->IsEnabled(FALSE));
    EXPECT_FALSE(down->IsEnabled(FALSE));
    EXPECT_GT(Differing(upDisabled, Pixels(upRect)), 10) << "the up button is not drawn enabled";
}

namespace {

struct StartPageTest : DeviceListTest {
    // The main window opened again, as at the next start, with the settings it saved.
    void Reopen()
    {
        dialog->DestroyWindow();
        sidepaneltest::CreateMainDialog(dialog, main);
        if (HasFatalFailure()) return;
        dialog->ShowWindow(SW_SHOW);
        uitest::PumpPending();
    }
};

}  // namespace

// The main window opens on the page shown last, unless the device no longer offers it: then
// on the default output's page.
TEST_F(StartPageTest, TheLastPageShownComesBackUnlessTheDeviceNoLongerOffersIt)
{
    const struct {
        const wchar_t* last;
        const wchar_t* shown;
    } rows[] = {
        {L"HeadPhoneVol", L"HeadPhoneVol"},
        {L"MicInVol", L"MicInVol"},
        {L"HeadPhoneQeltSurroundHeadPhone", L"SpeakerVol"},  // this product's headphones have no surround
        {L"", L"SpeakerVol"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.last);
        settings->LastAPOName = row.last;
        Reopen();
        EXPECT_EQ(main->GetSidePanelName(), row.shown);
        EXPECT_GT(PagePixels(row.shown), 1000);
        EXPECT_EQ(settings->LastAPOName, row.shown);
    }
}

// The icons' tooltips name the audio device in brackets after the endpoint, once however often
// they are refreshed; the icon keeps its own text.
TEST_F(DeviceListTest, TheIconTooltipsNameTheAudioDevice)
{
    constexpr DWORD kToolTipDelayMs = 500;  // the tooltip's initial delay
    CxSkinToolTip* tip = dialog->GetToolTip();
    ASSERT_NE(tip, nullptr);
    settings->AudioDevice = L"Qyx USB Audio";
    main->RefreshDeviceListLabels();
    main->RefreshDeviceListLabels();
    for (const wchar_t* name : {L"MenuSpeakers", L"MenuMicIn"}) {
        SCOPED_TRACE(name);
        const std::wstring own = Control(name)->GetToolTipText();
        ASSERT_FALSE(own.empty());
        const RECT icon = InHost(name);
        const POINT at{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
        POINT screen = at;
        ::ClientToScreen(dialog->GetSafeHwnd(), &screen);
        ::SetCursorPos(screen.x, screen.y);
        dialog->PostMessage(WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
        uitest::PumpPending();
        clock.Advance(kToolTipDelayMs);
        EXPECT_TRUE(::IsWindowVisible(tip->GetSafeHwnd()));
        EXPECT_EQ(tip->GetShownText(), own + L"(Qyx USB Audio)");
        EXPECT_EQ(Control(name)->GetToolTipText(), own);
        // Away from the icons before the next.
        dialog->PostMessage(WM_MOUSEMOVE, 0, MAKELPARAM(400, 5));
        uitest::PumpPending();
        clock.Advance(kToolTipDelayMs);
    }
}

namespace {

// Speakers with the system's virtual surround effect.
struct VirtualSurroundTest : DeviceListTest {
    std::wstring text = ScenarioWith(L"Speaker", L"Capabilities=VirtualSurround\n");
    VirtualSurroundTest() { scenario = text; }
};

}  // namespace

// Another program switches the virtual surround of the default output on: the status page
// lights its item when the library reports the change, without waiting for a re-check.
TEST_F(VirtualSurroundTest, VirtualSurroundSwitchedElsewhereLightsItsStatusItem)
{
    CxSkinCtrl* item = Control(L"VirtualQeltSurroundHP");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->IsVisible());
    ASSERT_FALSE(item->IsEnabled(FALSE));
    const RECT rect = InHost(L"VirtualQeltSurroundHP");
    const std::vector<DWORD> off = Pixels(rect);
    ASSERT_EQ(
        standIn.Bind<TarvexSetValue>("TarvexTestSetValue")(kSpeakerNumber, L"EnableVirtualSurroundEffect", 0, L"1"), 0);
    DeliverLibraryEvents();
    EXPECT_TRUE(item->IsEnabled(FALSE));
    EXPECT_GT(Differing(off, Pixels(rect)), 10) << "the status item is not drawn lit";
}

// The device's own message 5120 with 3 asks the shown Pelvaro or second virtual-speaker page to
// read its values again: a surround switched on elsewhere opens the Pelvaro page's content.
TEST_F(SurroundPagesTest, TheDevicesSurroundMessageReReadsAShownPelvaroPage)
{
    constexpr int kHeadPhoneNumber = 1;
    constexpr WPARAM kRefreshSurround = 3;
    main->ShowSidePanel(L"HeadPhonePelvaro", 0);
    CxSkinCtrl* channels = Control(L"ChannelsSetting");
    ASSERT_NE(channels, nullptr);
    ASSERT_FALSE(channels->IsEnabled(TRUE));  // no surround on: the content is greyed
    const RECT rect = InHost(L"ChannelsSetting");
    const std::vector<DWORD> grey = Pixels(rect);
    ASSERT_EQ(standIn.Bind<TarvexSetValue>("TarvexTestSetValue")(kHeadPhoneNumber, L"Enable_VESKOR_HPSPK_LFX", 0, L"1"),
              0);
    DeliverLibraryEvents();
    ASSERT_FALSE(channels->IsEnabled(TRUE));  // the re-check has not come yet
    dialog->PostMessage(UM_DEVICE_EVENT_CODE, kRefreshSurround, 0);
    uitest::PumpPending();
    EXPECT_TRUE(channels->IsEnabled(TRUE));
    EXPECT_GT(Differing(grey, Pixels(rect)), 10) << "the page's content is still drawn greyed";
}

// While a jack menu is open the main window shows no tooltips; once it is closed it does.
TEST_F(DeviceListTest, NoTooltipsOfTheMainWindowWhileAJackMenuIsOpen)
{
    ASSERT_TRUE(TooltipAfterHovering(L"MenuSpeakers"));
    Click(L"MenuMicIn", WM_RBUTTONDOWN, WM_RBUTTONUP);
    CxSkinMenu* menu = list->GetJackMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->IsWindowVisible());
    EXPECT_FALSE(TooltipAfterHovering(L"MenuSpeakers"));
    // Chosen with the mouse: the menu hides.
    const RECT item = menu->GetItem(0)->GetRect();
    const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    menu->SendMessage(WM_MOUSEMOVE, 0, at);
    menu->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    menu->SendMessage(WM_LBUTTONUP, 0, at);
    uitest::PumpPending();
    ASSERT_FALSE(menu->IsWindowVisible());
    dialog->SetForegroundWindow();  // the pointer is back over the main window
    uitest::PumpPending();
    // A tip hidden while its tool was current waits for the pointer to reach another tool.
    EXPECT_TRUE(TooltipAfterHovering(L"MenuHeadPhone"));
    EXPECT_TRUE(TooltipAfterHovering(L"MenuSpeakers"));
}

// Choosing an input by its icon makes it the default input: its mark lights, the other input's
// goes dark, and the output's stays.
TEST_F(CrowdedDeviceListTest, ChoosingAnInputMakesItTheDefaultInput)
{
    // The inputs are at the end of the list.
    for (int page = 0; page < 4 && Control(L"ScrollDown")->IsEnabled(FALSE); ++page)
        Click(L"ScrollDown");
    ASSERT_TRUE(MarkLit(L"DefaultMicIn"));
    Click(L"MenuLineIn");
    EXPECT_EQ(driver->GetDefaultCaptureEndpointName(), L"LineIn");
    EXPECT_EQ(driver->GetDefaultRenderEndpointName(), L"Speaker");
    EXPECT_TRUE(MarkLit(L"DefaultLineIn"));
    EXPECT_FALSE(MarkLit(L"DefaultMicIn"));
    EXPECT_EQ(Checked(L"DefaultSpeakers"), 1);
    EXPECT_EQ(main->GetSidePanelName(), L"LineInVol");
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
