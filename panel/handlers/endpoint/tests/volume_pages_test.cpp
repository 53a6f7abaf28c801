// The volume pages as a user sees them: each page loaded into the main window's side area from
// the skin's markup with the handler its name gets, against the configuration-library stand-in;
// values are checked in the stand-in's store and on the back buffer.
#include <climits>
#include <cwchar>
#include <sstream>

#include "endpoint_pages_support.h"
#include "handlers/endpoint/AGCHandler.h"
#include "handlers/endpoint/AnalogPathVolHandler.h"
#include "handlers/endpoint/EndpointVolHandlers.h"
#include "handlers/endpoint/MicrophoneVolHandler.h"
#include "handlers/endpoint/SpeakerVolHandler.h"
#include "ui/SkinButton.h"
#include "ui/SkinSlider.h"
#include "ui/SkinTextBox.h"
#include "uitest/ui_test_support.h"

using namespace pagestest;

namespace {

// Endpoint numbers of the scenarios.
constexpr int kSpeaker = 0, kHeadPhone = 1, kSpdifOut = 2, kMicIn = 3, kLineIn = 4;

// The product: a speaker with the given channel count and a jack switch, a headphone, an S/PDIF
// output, a microphone (mono, with every microphone effect) and a line input with an analog path.
constexpr wchar_t kMonoMicrophone[] = L"Channels=1\nFeatures=0x00069E00,0,0\n";
std::wstring Scenario(int speakerChannels, const std::wstring& micLines = kMonoMicrophone,
                      const wchar_t* micCapabilities = L"Boost,AGC")
{
    std::wostringstream text;
    text << L"[Endpoint Speaker]\nNumber=0\nType=1\nFlow=0\nState=1\nDefault=1\nChannels=" << speakerChannels
         << L"\nChannelCounts=2,6,8\nFeatures=0x013860CE,0xC0,0x3\nCapabilities=JackSwitch\nTerminalTypes=0x7\n"
         << L"[Endpoint HeadPhone]\nNumber=1\nType=7\nFlow=0\nState=1\nFeatures=0x003860A7,0x80,0x3\n"
         << L"[Endpoint SPDIFOut]\nNumber=2\nType=4\nFlow=0\nState=1\nFeatures=0x4,0,0\n"
         << L"[Endpoint MicIn]\nNumber=3\nType=2\nFlow=1\nState=1\nDefault=1\nCapabilities=" << micCapabilities << L"\n"
         << L"BoostRange=0,30,10\n"
         << micLines << L"[Endpoint LineIn]\nNumber=4\nType=3\nFlow=1\nState=1\nChannels=2\nCapabilities=AAVolume\n";
    return text.str();
}

// One endpoint of every type the volume pages serve.
std::wstring EveryEndpoint()
{
    const struct {
        const wchar_t* name;
        int type;
        int flow;
    } endpoints[] = {{L"Speaker", 1, 0},  {L"SpeakerQuarter", 12, 0}, {L"HeadPhone", 7, 0},
                     {L"Headset", 13, 0}, {L"SPDIFOut", 4, 0},        {L"HDMI", 9, 0},
                     {L"MicIn", 2, 1},    {L"DesktopMic", 10, 1},     {L"LineIn", 3, 1},
                     {L"SPDIFIn", 4, 1},  {L"StereoMix", 8, 1}};
    std::wostringstream text;
    int number = 0;
    for (const auto& endpoint : endpoints) {
        text << L"[Endpoint " << endpoint.name << L"]\nNumber=" << number++ << L"\nType=" << endpoint.type << L"\nFlow="
             << endpoint.flow << L"\nState=1\nChannels=2\nCapabilities=AGC\n";
    }
    return text.str();
}

template <typename Interface>
Interface* FindIn(CLayerWnd* parent, const std::wstring& name)
{
    for (CLayerWnd* child = parent->GetFirstChild(); child != nullptr; child = parent->GetNextChild(child)) {
        auto* control = dynamic_cast<CxSkinCtrl*>(child);
        if (control != nullptr && control->GetName() == name && dynamic_cast<Interface*>(control) != nullptr) {
            return dynamic_cast<Interface*>(control);
        }
        if (Interface* found = FindIn<Interface>(child, name)) return found;
    }
    return nullptr;
}

// Ends the skinned message box that the commit under test opens, from inside its modal loop.
HWND g_mainWindow = nullptr;
void CALLBACK CloseMessageBox(HWND, UINT, UINT_PTR timer, DWORD)
{
    struct Finder {
        static BOOL CALLBACK Visit(HWND window, LPARAM found)
        {
            wchar_t kind[16] = {};
            ::GetClassNameW(window, kind, 16);
            if (::IsWindowVisible(window) && ::GetWindow(window, GW_OWNER) == g_mainWindow &&
                std::wcscmp(kind, L"#32770") == 0) {
                *reinterpret_cast<HWND*>(found) = window;
            }
            return TRUE;
        }
    };
    HWND box = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), Finder::Visit, reinterpret_cast<LPARAM>(&box));
    if (box == nullptr) return;
    ::KillTimer(nullptr, timer);
    ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
}

// The volume pages group a switch with its label under the switch's name, and the analog and
// main channel groups under the name of their first slider: lookups by interface find the
// control itself.
struct VolumePagesTest : PagesTest {
    void Start(const std::wstring& scenario)
    {
        Open(scenario);
        g_mainWindow = dialog->GetSafeHwnd();
    }
    // Closes everything, so that Start may open another product.
    void Stop()
    {
        TearDown();
        main = nullptr;
    }

    template <typename Handler>
    Handler* Show(const std::wstring& panel)
    {
        return Page<Handler>(panel);
    }
    // Stores the balance link off in the device, as a profile applied meanwhile would.
    int StoreUnlinked(const wchar_t* balanceProperty)
    {
        const int unlinked = 0;
        return driver->SetProperty(balanceProperty, &unlinked, 0, 4, nullptr, 0, 0);
    }
    // The page shown again after its balance link was stored off behind it; null when the page
    // does not show or the store is refused.
    template <typename Handler>
    Handler* ReshowWithLinkStoredOff(const std::wstring& panel, const wchar_t* balanceProperty)
    {
        if (Show<Handler>(panel) == nullptr) {
            ADD_FAILURE() << "the page does not show";
            return nullptr;
        }
        if (StoreUnlinked(balanceProperty) != 0) {
            ADD_FAILURE() << "the device refuses the link";
            return nullptr;
        }
        return Show<Handler>(panel);
    }
    template <typename Interface>
    Interface* Find(const std::wstring& name)
    {
        return main->GetSidePanel() != nullptr ? FindIn<Interface>(main->GetSidePanel(), name) : nullptr;
    }
    std::wstring BoxText(const std::wstring& name)
    {
        auto* box = Find<IxSkinTextBox>(name);
        return box != nullptr ? box->GetText() : L"<none>";
    }
    float SliderPos(const std::wstring& name)
    {
        auto* slider = Find<IxSkinSlider>(name);
        return slider != nullptr ? slider->GetPos() : -1.0f;
    }
    int CheckOf(const std::wstring& name)
    {
        auto* button = Find<IxSkinButton>(name);
        return button != nullptr ? button->GetCheck() : -1;
    }

    // The stand-in's stored value as a number, read without the panel.
    double Level(int device, const wchar_t* name, int param = 0)
    {
        const std::wstring text = Value(device, name, param);
        return text.empty() ? -999.0 : std::wcstod(text.c_str(), nullptr);
    }
    void SetValue(int device, const wchar_t* name, int param, const std::wstring& text)
    {
        ASSERT_EQ(Bind<int(WINAPI*)(int, const wchar_t*, int, const wchar_t*)>("TarvexTestSetValue")(
                      device, name, param, text.c_str()),
                  0);
        // The change's event reaches the main window as a posted message, handled at the next pump.
        ASSERT_EQ(Bind<int(WINAPI*)(DWORD)>("TarvexTestWaitIdle")(uitest::kFailsafeMs), 0);
    }
    int WriteCount(const wchar_t* name)
    {
        int count = 0;
        for (const Call& call : Writes())
            count += call.name == name;
        return count;
    }

    // A click as the mouse gives it, at the middle of the switch.
    void ClickSwitch(const std::wstring& name)
    {
        ASSERT_NE(Find<IxSkinButton>(name), nullptr) << "no button " << std::string(name.begin(), name.end());
        ClickLayer(dynamic_cast<CLayerWnd*>(Find<IxSkinButton>(name)));
    }
    // Text typed into a dB box and committed with Enter.
    void TypeInto(const std::wstring& box, const std::wstring& text)
    {
        auto* control = dynamic_cast<CLayerWnd*>(Find<IxSkinTextBox>(box));
        ASSERT_NE(control, nullptr);
        uitest::SendClick(*dialog, *control);
        uitest::PumpPending();
        for (wchar_t c : L"\x01" + text) {
            ::PostMessageW(dialog->GetSafeHwnd(), WM_CHAR, c, 0);
            uitest::PumpPending();
        }
        ::PostMessageW(dialog->GetSafeHwnd(), WM_KEYDOWN, VK_RETURN, 0);
        uitest::PumpPending();
    }
    // A commit whose refusal opens the range message: the box is closed from its own loop.
    int CommitExpectingMessage(IHandler* handler, const std::wstring& box, const std::wstring& text)
    {
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 1, CloseMessageBox);
        const int result = handler->OnTextBoxCommit(box, text);
        ::KillTimer(nullptr, timer);
        uitest::PumpPending();
        return result;
    }

    // Light pixels (text, thumbs, check marks) of the back buffer.
    int LightPixelsIn(const RECT& rect)
    {
        main->GetWindow()->Invalidate(FALSE);
        return CountPixels(rect, LightText);
    }
    int LightPixels(const std::wstring& name)
    {
        CLayerWnd* control = Control(name);
        if (control == nullptr) return -1;
        RECT rect{};
        control->GetRectInHost(&rect);
        return LightPixelsIn(rect);
    }
};

}  // namespace

// --- speaker page ---------------------------------------------------------------------------------

TEST_F(VolumePagesTest, SpeakerPageShowsTheChannelGroupsOfTheChannelCount)
{
    struct Case {
        int channels;
        bool rear, cw, side;
        int frontLeft;
    };
    // The skin's groups stand at 10, 135, 260 and 385: the shift is half the rear-to-side distance.
    const int shift = (385 - 135) / 2;
    for (const Case& c : {Case{2, false, false, false, 10 + 3 * shift / 2}, Case{4, true, false, false, 10 + shift},
                          Case{6, true, true, false, 10 + shift / 2}, Case{8, true, true, true, 10}}) {
        SCOPED_TRACE(c.channels);
        Start(Scenario(c.channels));
        // Every channel a level of its own, so each row shows its own channel.
        for (int channel = 0; channel < c.channels; ++channel)
            SetValue(kSpeaker, L"VolumeControl", channel, std::to_wstring(-6 * channel));
        auto* page = Show<CSpeakerVolHandler>(L"SpeakerVol");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetChannelCount(), c.channels);
        EXPECT_TRUE(Control(L"FrontChannels")->IsVisible());
        EXPECT_EQ(Control(L"RearChannels")->IsVisible(), c.rear);
        EXPECT_EQ(Control(L"CWChannels")->IsVisible(), c.cw);
        EXPECT_EQ(Control(L"SideChannels")->IsVisible(), c.side);
        RECT front{}, rear{};
        Control(L"FrontChannels")->GetWindowRect(&front);
        EXPECT_EQ(front.left, c.frontLeft);
        // The rear group moves by the front group's amount from its own place.
        Control(L"RearChannels")->GetWindowRect(&rear);
        if (c.rear) {
            EXPECT_EQ(rear.left - 135, c.frontLeft - 10);
        }
        // What the user sees: the shown groups' labels, boxes and thumbs; the strip at the
        // right edge, where only the side group reaches, is bare card unless it is shown.
        for (const wchar_t* group : {L"FrontChannels", L"RearChannels", L"CWChannels", L"SideChannels"}) {
            if (Control(group)->IsVisible()) {
                EXPECT_GT(LightPixels(group), 100);
            }
        }
        RECT panel{};
        main->GetSidePanel()->GetRectInHost(&panel);
        const RECT rightStrip{panel.left + 450, panel.top + 76, panel.left + 505, panel.top + 220};
        if (c.side) {
            EXPECT_GT(LightPixelsIn(rightStrip), 50);
        } else {
            EXPECT_EQ(LightPixelsIn(rightStrip), 0);
        }
        // Rows by Tag: front 0/1, centre/woofer 2/3, rear 4/5, side 6/7.
        EXPECT_EQ(BoxText(L"LFdB"), L"0.00");
        EXPECT_EQ(BoxText(L"RFdB"), L"-6.00");
        EXPECT_NEAR(SliderPos(L"FrontRight"), 90.0f, 0.1f);
        if (c.cw) {
            EXPECT_EQ(BoxText(L"CdB"), L"-12.00");
            EXPECT_EQ(BoxText(L"WdB"), L"-18.00");
            EXPECT_EQ(BoxText(L"LBdB"), L"-24.00");
            EXPECT_EQ(BoxText(L"RBdB"), L"-30.00");
        }
        if (c.side) {
            EXPECT_EQ(BoxText(L"RSdB"), L"-42.00");
        }
        // Four speakers are front and rear only: the rear pair is the endpoint's third and fourth.
        if (c.channels == 4) {
            EXPECT_EQ(BoxText(L"LBdB"), L"-12.00");
            EXPECT_EQ(BoxText(L"RBdB"), L"-18.00");
        }
        Stop();
    }
}

TEST_F(VolumePagesTest, ChannelCountsBeyondTheTablesFillEightRowsAndKeepTheMarkupLayout)
{
    Start(Scenario(12));
    auto* page = Show<CSpeakerVolHandler>(L"SpeakerVol");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetChannelCount(), 12);
    RECT front{};
    Control(L"FrontChannels")->GetWindowRect(&front);
    EXPECT_EQ(front.left, 10);
    // Eight rows filled from the device, none beyond.
    for (const wchar_t* box : {L"LFdB", L"RFdB", L"CdB", L"WdB", L"LBdB", L"RBdB", L"LSdB", L"RSdB"})
        EXPECT_EQ(BoxText(box), L"-30.00") << std::string(box, box + wcslen(box));
    EXPECT_FALSE(page->IsModified());
}

TEST_F(VolumePagesTest, SpeakerMasterAndChannelSlidersWriteTheirLevels)
{
    Start(Scenario(8));
    auto* page = Show<CSpeakerVolHandler>(L"SpeakerVol");
    ASSERT_NE(page, nullptr);
    page->OnSliderChanged(L"MasterVol", 75.0f, 1);
    EXPECT_NEAR(Level(kSpeaker, L"VolumeScalarControl", -1), 0.75, 1e-4);
    EXPECT_EQ(BoxText(L"MasterdB"), L"-15.00");

    // The rear pair is linked (the device model's first state): both move by the same step,
    // and the master is written back with its own level.
    ClearCalls();
    page->OnSliderChanged(L"RearLeft", 40.0f, 0);
    EXPECT_NEAR(Level(kSpeaker, L"VolumeScalarControl", 4), 0.4, 1e-4);
    EXPECT_NEAR(Level(kSpeaker, L"VolumeScalarControl", 5), 0.4, 1e-4);
    EXPECT_EQ(BoxText(L"LBdB"), L"-36.00");
    EXPECT_EQ(BoxText(L"RBdB"), L"-36.00");
    EXPECT_EQ(WriteCount(L"VolumeScalarControl"), 3);
    EXPECT_NEAR(Level(kSpeaker, L"VolumeScalarControl", -1), 0.75, 1e-4);
    // The front pair unlinked: its partner stays.
    ClickSwitch(L"FrontBalance");
    page->OnSliderChanged(L"FrontLeft", 20.0f, 1);
    EXPECT_NEAR(Level(kSpeaker, L"VolumeScalarControl", 0), 0.2, 1e-4);
    EXPECT_NEAR(Level(kSpeaker, L"VolumeScalarControl", 1), 0.5, 1e-4);

    TypeInto(L"MasterdB", L"-6");
    EXPECT_NEAR(Level(kSpeaker, L"VolumeControl", -1), -6.0, 1e-4);
    EXPECT_NEAR(SliderPos(L"MasterVol"), 90.0f, 0.1f);
    EXPECT_EQ(BoxText(L"MasterdB"), L"-6.00");
}

// While a channel's thumb is dragged the window shows at once what a full repaint would: the
// channel's dB box and, with the pair linked, the partner's slider and box.
TEST_F(VolumePagesTest, ADraggedChannelShowsItsBoxAndLinkedPartnerAtOnce)
{
    Start(Scenario(2));
    auto* page = Show<CSpeakerVolHandler>(L"SpeakerVol");
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(CheckOf(L"FrontBalance"), 1);
    uitest::PumpPending();
    const wchar_t* const watched[] = {L"LFdB", L"RFdB", L"FrontRight"};
    // The back-buffer pixels of each watched control, in scan order.
    auto look = [&] {
        std::vector<std::vector<COLORREF>> pixels;
        for (const wchar_t* name : watched) {
            auto* control = dynamic_cast<CxSkinCtrl*>(Find<IxSkinTextBox>(name));
            if (control == nullptr) control = dynamic_cast<CxSkinCtrl*>(Find<IxSkinSlider>(name));
            RECT rect{};
            if (control != nullptr) control->GetRectInHost(&rect);
            std::vector<COLORREF> seen;
            CountPixels(rect, [&](int r, int g, int b) {
                seen.push_back(RGB(r, g, b));
                return true;
            });
            pixels.push_back(seen);
        }
        return pixels;
    };
    const auto before = look();

    // What the slider does on a drag: it moves its thumb, then tells the page.
    Find<IxSkinSlider>(L"FrontLeft")->SetPos(30.0f, 1);
    page->OnSliderChanged(L"FrontLeft", 30.0f, 0);
    uitest::PumpPending();
    const auto during = look();
    main->GetWindow()->Invalidate(FALSE);
    uitest::PumpPending();
    const auto repainted = look();
    for (size_t i = 0; i < std::size(watched); ++i) {
        const std::string name(watched[i], watched[i] + std::wcslen(watched[i]));
        ASSERT_FALSE(repainted[i].empty()) << name;
        EXPECT_TRUE(repainted[i] != before[i]) << name << " does not change with the drag";
        EXPECT_TRUE(during[i] == repainted[i]) << name << " shows its old value until the window is repainted";
    }
}

TEST_F(VolumePagesTest, SpeakerMuteAndOutputJack)
{
    Start(Scenario(2));
    auto* page = Show<CSpeakerVolHandler>(L"SpeakerVol");
    ASSERT_NE(page, nullptr);
    ClickSwitch(L"BtnMute");
    EXPECT_EQ(Level(kSpeaker, L"MuteControl"), 1.0);
    EXPECT_EQ(CheckOf(L"BtnMute"), 1);
    ClickSwitch(L"BtnMute");
    EXPECT_EQ(Level(kSpeaker, L"MuteControl"), 0.0);

    ClickSwitch(L"BtnDeviceSpecificControlRCA");
    EXPECT_EQ(Level(kSpeaker, L"DeviceSpecificControl"), 1.0);
    // A refused write selects the stored jack again.
    Fail(L"DeviceSpecificControl", 1);
    ClickSwitch(L"BtnDeviceSpecificControlHP");
    EXPECT_EQ(Level(kSpeaker, L"DeviceSpecificControl"), 1.0);
    EXPECT_EQ(Find<IxSkinButton>(L"BtnDeviceSpecificControlRCA")->GetCheck(), 1);
    EXPECT_EQ(Find<IxSkinButton>(L"BtnDeviceSpecificControlHP")->GetCheck(), 0);
}

// The speakers are set up again with more channels (the library answers the new count, every
// level as it was): the main window's re-check finds the new count and lays the page out for it.
TEST_F(VolumePagesTest, ANewChannelCountIsLaidOutAtTheMainWindowsNextRecheck)
{
    Start(Scenario(6));
    auto* page = Show<CSpeakerVolHandler>(L"SpeakerVol");
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(Control(L"SideChannels")->IsVisible());
    clock.Advance(kMainTimerPeriod);  // a re-check with nothing changed

    std::wstring surround = Scenario(8);
    surround.replace(surround.find(L"Capabilities=JackSwitch\n"), 24,
                     L"Capabilities=JackSwitch\nValue=VolumeControl#7=-18\n");
    ASSERT_EQ(Bind<int(WINAPI*)(const wchar_t*, const wchar_t*)>("TarvexTestLoadScenario")(surround.c_str(), nullptr),
              0);
    constexpr int kFormatEvent = 13;
    Bind<int(WINAPI*)(int, int, unsigned)>("TarvexTestRaiseEvent")(kSpeaker, kFormatEvent, 0);
    ASSERT_EQ(Bind<int(WINAPI*)(DWORD)>("TarvexTestWaitIdle")(uitest::kFailsafeMs), 0);
    uitest::PumpPending();
    RECT panel{};
    main->GetSidePanel()->GetRectInHost(&panel);
    const RECT rightStrip{panel.left + 450, panel.top + 76, panel.left + 505, panel.top + 220};
    clock.Advance(kMainTimerPeriod - 1);
    EXPECT_EQ(LightPixelsIn(rightStrip), 0);
    clock.Advance(1);
    EXPECT_EQ(page->GetChannelCount(), 8);
    EXPECT_TRUE(Control(L"SideChannels")->IsVisible());
    // The side group is drawn at the right edge with the device's levels.
    EXPECT_GT(LightPixelsIn(rightStrip), 50);
    EXPECT_EQ(BoxText(L"RSdB"), L"-18.00");
    EXPECT_FALSE(page->IsModified());
}

// --- two-channel pages ---------------------------------------------------------------------------

TEST_F(VolumePagesTest, SliderAndDbBoxMoveTogether)
{
    Start(Scenario(2));
    auto* page = Show<CHeadPhoneVolHandler>(L"HeadPhoneVol");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(BoxText(L"LdB"), L"-30.00");
    EXPECT_GT(LightPixels(L"LdB"), 10);
    // The pair starts linked (the device model's first state); unlinked, each channel moves alone.
    EXPECT_EQ(Find<IxSkinButton>(L"Balance")->GetCheck(), 1);
    ClickSwitch(L"Balance");
    EXPECT_EQ(Find<IxSkinButton>(L"Balance")->GetCheck(), 0);

    ClearCalls();
    page->OnSliderChanged(L"LeftChannel", 75.0f, 0);
    EXPECT_NEAR(Level(kHeadPhone, L"VolumeScalarControl", 0), 0.75, 1e-4);
    EXPECT_EQ(WriteCount(L"VolumeScalarControl"), 1);
    EXPECT_EQ(BoxText(L"LdB"), L"-15.00");
    // The other channel is not linked.
    EXPECT_NEAR(Level(kHeadPhone, L"VolumeScalarControl", 1), 0.5, 1e-4);

    ClearCalls();
    TypeInto(L"RdB", L"-3.5");
    EXPECT_NEAR(Level(kHeadPhone, L"VolumeControl", 1), -3.5, 1e-4);
    EXPECT_EQ(WriteCount(L"VolumeControl"), 1);
    EXPECT_EQ(BoxText(L"RdB"), L"-3.50");
    EXPECT_NEAR(SliderPos(L"RightChannel"), (60 - 3.5) / 60 * 100, 0.1f);
    // The limit itself is accepted.
    EXPECT_TRUE(page->OnTextBoxCommit(L"LdB", L"0"));
    EXPECT_NEAR(Level(kHeadPhone, L"VolumeControl", 0), 0.0, 1e-4);
    EXPECT_EQ(g_app.messageBoxes, 0);
}

TEST_F(VolumePagesTest, BalanceLinksThePairByScalarStepAndByDbStep)
{
    Start(Scenario(2));
    auto* page = Show<CHeadPhoneVolHandler>(L"HeadPhoneVol");
    ASSERT_NE(page, nullptr);
    // Linked from the start (the device model's first state).
    EXPECT_EQ(Find<IxSkinButton>(L"Balance")->GetCheck(), 1);
    EXPECT_TRUE(page->GetBalance(L"Balance"));

    // The partner keeps its scalar distance and stops at full scale.
    page->SetVolumeScalar(L"LeftChannel", 0, 0.5f);
    page->SetVolumeScalar(L"RightChannel", 1, 0.7f);
    page->OnSliderChanged(L"LeftChannel", 60.0f, 0);
    EXPECT_NEAR(Level(kHeadPhone, L"VolumeScalarControl", 1), 0.8, 1e-4);
    page->OnSliderChanged(L"LeftChannel", 100.0f, 1);
    EXPECT_NEAR(Level(kHeadPhone, L"VolumeScalarControl", 0), 1.0, 1e-4);
    EXPECT_NEAR(Level(kHeadPhone, L"VolumeScalarControl", 1), 1.0, 1e-4);
    EXPECT_NEAR(SliderPos(L"RightChannel"), 100.0f, 0.01f);
    EXPECT_EQ(BoxText(L"RdB"), L"0.00");

    // By dB: the partner moves by the same number of decibels, up to the limit.
    page->SetVolumeDb(L"LdB", 0, -10.0f);
    page->SetVolumeDb(L"RdB", 1, -20.0f);
    TypeInto(L"LdB", L"-3.5");
    EXPECT_NEAR(Level(kHeadPhone, L"VolumeControl", 0), -3.5, 1e-4);
    EXPECT_NEAR(Level(kHeadPhone, L"VolumeControl", 1), -13.5, 1e-4);
    EXPECT_EQ(BoxText(L"RdB"), L"-13.50");
    page->SetVolumeDb(L"RdB", 1, -1.0f);
    EXPECT_TRUE(page->OnTextBoxCommit(L"LdB", L"0"));
    EXPECT_NEAR(Level(kHeadPhone, L"VolumeControl", 1), 0.0, 1e-4);
    EXPECT_EQ(BoxText(L"RdB"), L"0.00");

    // Unlinked again: the partner stays.
    ClickSwitch(L"Balance");
    EXPECT_FALSE(page->GetBalance(L"Balance"));
    page->OnSliderChanged(L"LeftChannel", 20.0f, 1);
    EXPECT_NEAR(Level(kHeadPhone, L"VolumeScalarControl", 1), 1.0, 1e-4);
}

TEST_F(VolumePagesTest, MuteClickWritesTheSwitchAndTheMainWindowFollows)
{
    Start(Scenario(2));
    ASSERT_NE(Show<CHeadPhoneVolHandler>(L"HeadPhoneVol"), nullptr);
    ClickSwitch(L"Mute");
    EXPECT_EQ(Level(kHeadPhone, L"MuteControl"), 1.0);
    EXPECT_EQ(Find<IxSkinButton>(L"Mute")->GetCheck(), 1);
    ClickSwitch(L"Mute");
    EXPECT_EQ(Level(kHeadPhone, L"MuteControl"), 0.0);

    // A change from outside is found and shown again.
    auto* page = Show<CHeadPhoneVolHandler>(L"HeadPhoneVol");
    SetValue(kHeadPhone, L"MuteControl", 0, L"1");
    EXPECT_TRUE(page->IsModified());
    page->InitUI();
    EXPECT_EQ(Find<IxSkinButton>(L"Mute")->GetCheck(), 1);
    EXPECT_FALSE(page->IsModified());
}

TEST_F(VolumePagesTest, RefusedTextsLeaveTheDeviceValueUnchanged)
{
    Start(Scenario(2));
    auto* page = Show<CHeadPhoneVolHandler>(L"HeadPhoneVol");
    ASSERT_NE(page, nullptr);
    page->SetVolumeDb(L"LdB", 0, -12.0f);
    const wchar_t* const refused[] = {
        L"nan",   L"inf", L"-inf", L"abc",  L"",      L"-",    L".",
        L"1.2.3", L"5-",  L"1e3",  L"0x10", L"-60.5", L"0.01", L"999999999999999999999999999999999999999999"};
    for (const wchar_t* text : refused) {
        SCOPED_TRACE(std::string(text, text + wcslen(text)));
        ClearCalls();
        const int shown = g_app.messageBoxes;
        EXPECT_FALSE(CommitExpectingMessage(page, L"LdB", text));
        EXPECT_EQ(WriteCount(L"VolumeControl"), 0);
        EXPECT_NEAR(Level(kHeadPhone, L"VolumeControl", 0), -12.0, 1e-4);
        EXPECT_EQ(g_app.messageBoxes, shown + 1);
        EXPECT_EQ(g_app.language[L"Message_Text"], L"Enter a level from -60.00\u00A0dB to 0.00\u00A0dB.");
        // The box shows the device's level again.
        EXPECT_EQ(BoxText(L"LdB"), L"-12.00");
    }
    // A box left with an uncommitted text shows the device's level again.
    Find<IxSkinTextBox>(L"LdB")->SetText(L"-1", FALSE);
    page->ValidateText(L"LdB", L"-1");
    EXPECT_EQ(BoxText(L"LdB"), L"-12.00");
}

TEST_F(VolumePagesTest, SpdifOutputWhoseLevelCannotBeReadIsGreyedAtFullScale)
{
    Start(Scenario(2));
    Bind<void(WINAPI*)(int, const wchar_t*, int, int, int, int)>("TarvexTestInjectFailure")(
        TVX_CALL_PROPERTY_CONTROL, L"VolumeScalarControl", kSpdifOut, 0, TVX_E_NOT_SUPPORTED, -1);
    ASSERT_NE(Show<CSPDIFOutVolHandler>(L"SPDIFOutVol"), nullptr);
    for (const wchar_t* name : {L"LeftChannel", L"RightChannel", L"Balance", L"LdB", L"RdB"})
        EXPECT_FALSE(Control(name)->IsEnabled(FALSE));
    EXPECT_EQ(BoxText(L"LdB"), L"0.00");
    EXPECT_EQ(BoxText(L"RdB"), L"0.00");
    EXPECT_NEAR(SliderPos(L"LeftChannel"), 100.0f, 0.01f);
}

// --- capture pages -------------------------------------------------------------------------------

TEST_F(VolumePagesTest, ListenToDeviceStartsAndStopsListeningAndIsSaved)
{
    Start(Scenario(2));
    ASSERT_NE(Show<CMicrophoneVolHandler>(L"MicInVol"), nullptr);
    auto listening = [&](int device) { return Bind<int(WINAPI*)(int)>("TarvexTestIsListening")(device); };
    EXPECT_EQ(listening(kMicIn), 0);
    ClickSwitch(L"ListenToDevice");
    EXPECT_EQ(listening(kMicIn), 1);
    EXPECT_EQ(CAppSettings(data.Path()).MicInListenToDevice, 1);
    ClickSwitch(L"ListenToDevice");
    EXPECT_EQ(listening(kMicIn), 0);
    EXPECT_EQ(CAppSettings(data.Path()).MicInListenToDevice, 0);

    // A page opened again shows the saved switch.
    ClickSwitch(L"ListenToDevice");
    ASSERT_NE(Show<CMicrophoneVolHandler>(L"DesktopMicVol"), nullptr);
    EXPECT_EQ(CheckOf(L"ListenToDevice"), 1);

    // The line input has its own switch; with its analog path shown it hides the check box.
    ASSERT_NE(Show<CLineInVolHandler>(L"LineInVol"), nullptr);
    EXPECT_FALSE(Control(L"ListenToDevice")->IsVisible());
    // Without the analog path the switch shows, and its own setting is saved.
    Fail(L"AAVolumeControl", 0);
    ASSERT_NE(Show<CLineInVolHandler>(L"LineInVol"), nullptr);
    ASSERT_TRUE(IsShown(L"ListenToDevice"));
    EXPECT_EQ(CheckOf(L"ListenToDevice"), 0);
    ClickSwitch(L"ListenToDevice");
    EXPECT_EQ(listening(kLineIn), 1);
    EXPECT_EQ(CAppSettings(data.Path()).LineInListenToDevice, 1);
    EXPECT_EQ(CAppSettings(data.Path()).MicInListenToDevice, 1);
}

// The analog path of the line input has its own mute, link and levels: the page shows the
// device's and writes its own keys.
TEST_F(VolumePagesTest, LineInAnalogPathShowsAndWritesItsOwnKeys)
{
    Start(Scenario(2));
    SetValue(kLineIn, L"AAMuteControl", 0, L"1");
    SetValue(kLineIn, L"AAVolumeControl", 0, L"-12");
    ASSERT_NE(ReshowWithLinkStoredOff<CLineInVolHandler>(L"LineInVol", L"__Balance"), nullptr);
    EXPECT_EQ(CheckOf(L"AAMute"), 1);
    EXPECT_EQ(CheckOf(L"Mute"), 0);
    EXPECT_EQ(CheckOf(L"AABalance"), 1);
    EXPECT_EQ(CheckOf(L"Balance"), 0);
    EXPECT_EQ(BoxText(L"AALdB"), L"-12.00");
    EXPECT_NEAR(SliderPos(L"AALeft"), 80.0f, 0.1f);

    ClickSwitch(L"AAMute");
    EXPECT_EQ(Level(kLineIn, L"AAMuteControl"), 0.0);
    EXPECT_EQ(Level(kLineIn, L"MuteControl"), 0.0);
}

// A value of the line input that the device changed without a volume event of its own (the
// library reports a property change) shows at the main window's next re-check: the page's
// changed check compares every switch and channel it shows.
TEST_F(VolumePagesTest, LineInValuesChangedOnTheDeviceShowAtTheNextRecheck)
{
    Start(Scenario(2));
    ASSERT_NE(Show<CLineInVolHandler>(L"LineInVol"), nullptr);
    clock.Advance(kMainTimerPeriod);
    const struct {
        const wchar_t* value;  // a scenario line of the line input
        const wchar_t* control;
        const wchar_t* shown;  // the box's text, or "1" for a checked switch
    } changes[] = {
        {L"Value=MuteControl=1", L"Mute", L"1"},
        {L"Value=AAMuteControl=1", L"AAMute", L"1"},
        {L"Value=VolumeControl#0=-29.5", L"LdB", L"-29.50"},
        {L"Value=VolumeControl#1=-22", L"RdB", L"-22.00"},
        {L"Value=AAVolumeControl#0=-23", L"AALdB", L"-23.00"},
        {L"Value=AAVolumeControl#1=-24", L"AARdB", L"-24.00"},
    };
    // Each step keeps the changes before it, so that only its own value differs.
    std::wstring scenario = Scenario(2);
    for (const auto& change : changes) {
        SCOPED_TRACE(std::string(change.control, change.control + wcslen(change.control)));
        scenario += std::wstring(change.value) + L"\n";
        ASSERT_EQ(
            Bind<int(WINAPI*)(const wchar_t*, const wchar_t*)>("TarvexTestLoadScenario")(scenario.c_str(), nullptr), 0);
        constexpr int kPropertyEvent = 12;
        Bind<int(WINAPI*)(int, int, unsigned)>("TarvexTestRaiseEvent")(kLineIn, kPropertyEvent, 0x80);
        ASSERT_EQ(Bind<int(WINAPI*)(DWORD)>("TarvexTestWaitIdle")(uitest::kFailsafeMs), 0);
        uitest::PumpPending();
        clock.Advance(kMainTimerPeriod);
        if (std::wstring(change.shown) == L"1") {
            EXPECT_EQ(CheckOf(change.control), 1);
        } else {
            EXPECT_EQ(BoxText(change.control), change.shown);
        }
    }
}

// A balance switch shows what was stored by the click, also when the stored link changed
// since the page was filled (a profile applied meanwhile).
TEST_F(VolumePagesTest, ABalanceClickShowsTheStoredLink)
{
    Start(Scenario(2));
    auto* page = Show<CHeadPhoneVolHandler>(L"HeadPhoneVol");
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(CheckOf(L"Balance"), 1);
    ASSERT_EQ(StoreUnlinked(L"__Balance"), 0);
    ClickSwitch(L"Balance");
    EXPECT_TRUE(page->GetBalance(L"Balance"));
    EXPECT_EQ(CheckOf(L"Balance"), 1);
}

TEST_F(VolumePagesTest, MonoMicrophoneShowsOneChannelAndTheAgcSwitch)
{
    Start(Scenario(2));
    auto* page = Show<CMicrophoneVolHandler>(L"MicInVol");
    ASSERT_NE(page, nullptr);
    for (const wchar_t* hidden : {L"RightChannel", L"RdB", L"Balance", L"AALeft"})
        EXPECT_FALSE(Control(hidden)->IsVisible()) << std::string(hidden, hidden + wcslen(hidden));
    EXPECT_TRUE(Find<IxSkinSlider>(L"LeftChannel") != nullptr && Control(L"LeftChannel")->IsVisible());
    EXPECT_EQ(Control(L"LeftChannel")->GetPosition(), CPoint(20, 12));
    EXPECT_GT(LightPixels(L"LdB"), 10);

    ClickSwitch(L"Mute");
    EXPECT_EQ(Level(kMicIn, L"MuteControl"), 1.0);

    // The gain control: shown because the microphone has it, written by its check box.
    EXPECT_TRUE(Control(L"BtnEnableAGC")->IsVisible());
    ClickSwitch(L"BtnEnableAGC");
    EXPECT_EQ(Level(kMicIn, L"AGCControl"), 1.0);
    EXPECT_FALSE(page->IsModified());
    SetValue(kMicIn, L"AGCControl", 0, L"0");
    EXPECT_TRUE(page->IsModified());
}

TEST_F(VolumePagesTest, MicrophoneEffectsKeepTheBalanceLinked)
{
    // Two channels, noise reduction on, no noise cancellation offered.
    Start(Scenario(2, L"Channels=2\nFeatures=0x00000E00,0,0\nValue=Enable_NOISEREDUCTION_LFX=1\n"));
    SetValue(kMicIn, L"VolumeControl", 0, L"-12");
    SetValue(kMicIn, L"VolumeControl", 1, L"-40");
    auto* page = Show<CMicrophoneVolHandler>(L"MicInVol");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Control(L"RightChannel")->IsVisible());
    EXPECT_FALSE(Control(L"Balance")->IsEnabled(FALSE));
    EXPECT_TRUE(page->GetBalance(L"Balance"));
    EXPECT_NEAR(Level(kMicIn, L"VolumeControl", 1), -12.0, 1e-3);
    EXPECT_EQ(BoxText(L"RdB"), L"-12.00");
    // A click on the locked balance changes nothing stored.
    page->OnButtonClicked(L"Balance");
    EXPECT_TRUE(page->GetBalance(L"Balance"));
}

TEST_F(VolumePagesTest, LineInWithoutTheAnalogPathCentresItsChannels)
{
    Start(Scenario(2));
    ASSERT_NE(Show<CLineInVolHandler>(L"LineInVol"), nullptr);
    EXPECT_TRUE(Control(L"AALeft")->IsVisible());
    EXPECT_EQ(Control(L"LeftChannel")->GetPosition(), CPoint(20, 12));
    EXPECT_GT(LightPixels(L"AALeft"), 50);

    // The device loses the path: the group goes, the main channels move half the way over.
    Fail(L"AAVolumeControl", 0);
    auto* page = Show<CLineInVolHandler>(L"LineInVol");
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(Control(L"AALeft")->IsVisible());
    EXPECT_EQ(Control(L"LeftChannel")->GetPosition(), CPoint(20 + (270 - 20) / 2, 12));
    EXPECT_TRUE(Control(L"ListenToDevice")->IsVisible());
    // It comes back: the channels return to their place.
    Bind<void(WINAPI*)()>("TarvexTestClearFailures")();
    page->InitUI();
    EXPECT_TRUE(Control(L"AALeft")->IsVisible());
    EXPECT_EQ(Control(L"LeftChannel")->GetPosition(), CPoint(20, 12));
}

TEST_F(VolumePagesTest, AgcPageSwitchAndSlider)
{
    Start(Scenario(2));
    auto* page = Show<CAGCHandler>(L"MicInAGC");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Find<IxSkinButton>(L"BtnEnableAGC")->GetCheck(), 0);
    EXPECT_GT(LightPixels(L"TxtEnableAGC"), 10);
    ClickSwitch(L"BtnEnableAGC");
    EXPECT_EQ(Level(kMicIn, L"AGCControl"), 1.0);
    // A slider position truncates: 0.7 switches the control off.
    EXPECT_TRUE(page->OnSliderChanged(L"AGC", 0.7f, 1));
    EXPECT_EQ(Level(kMicIn, L"AGCControl"), 0.0);
    EXPECT_FALSE(page->OnSliderChanged(L"Other", 1.0f, 1));
}

TEST_F(VolumePagesTest, EveryVolumePageOpensWithItsHandler)
{
    Start(EveryEndpoint());
    const struct {
        const wchar_t* panel;
        const wchar_t* handler;
    } pages[] = {
        {L"SpeakerVol", L"SpeakerVolHandler"},     {L"SpeakerQuarterVol", L"SpeakerVolHandler"},
        {L"HeadPhoneVol", L"HeadPhoneVolHandler"}, {L"HeadsetVol", L"HeadsetVolHandler"},
        {L"SPDIFOutVol", L"SPDIFOutVolHandler"},   {L"HDMIVol", L"HDMIVolHandler"},
        {L"MicInVol", L"MicrophoneVolHandler"},    {L"DesktopMicVol", L"MicrophoneVolHandler"},
        {L"LineInVol", L"LineInVolHandler"},       {L"SPDIFInVol", L"SPDIFInVolHandler"},
        {L"StereoMixVol", L"StereoMixVolHandler"}, {L"MicInAGC", L"AGCHandler"},
        {L"DesktopMicAGC", L"AGCHandler"},         {L"LineInAGC", L"AGCHandler"},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(std::string(page.panel, page.panel + wcslen(page.panel)));
        IHandler* handler = Show<IHandler>(page.panel);
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->GetHandlerName(), page.handler);
        // The page's endpoint is the current one, and its texts are drawn.
        EXPECT_EQ(driver->GetCurrentEndpointName() +
                      (std::wstring(page.panel).find(L"AGC") != std::wstring::npos ? L"AGC" : L"Vol"),
                  page.panel);
        RECT panel{};
        main->GetSidePanel()->GetRectInHost(&panel);
        EXPECT_GT(LightPixelsIn(panel), 200);
    }
}

TEST_F(VolumePagesTest, SingleSpeakerChannelLeavesOnlyTheMaster)
{
    Start(Scenario(1));
    auto* page = Show<CSpeakerVolHandler>(L"SpeakerVol");
    ASSERT_NE(page, nullptr);
    RECT front{};
    Control(L"FrontChannels")->GetWindowRect(&front);
    EXPECT_EQ(front.left, static_cast<int>(10 + 125 * 1.92));
    for (const wchar_t* name : {L"FrontLeft", L"FrontRight", L"LFdB", L"RFdB", L"FrontBalance", L"TXT_FRONT"})
        EXPECT_FALSE(Control(name)->IsVisible()) << std::string(name, name + wcslen(name));
    for (const wchar_t* group : {L"RearChannels", L"CWChannels", L"SideChannels"})
        EXPECT_FALSE(Control(group)->IsVisible());
    EXPECT_TRUE(Control(L"MasterVol")->IsVisible());
    EXPECT_GT(LightPixels(L"MasterdB"), 10);
}

TEST_F(VolumePagesTest, RangeMessageTextsByEndpoint)
{
    Start(Scenario(2));
    auto* page = Show<CHeadPhoneVolHandler>(L"HeadPhoneVol");
    ASSERT_NE(page, nullptr);
    // A headphone text missing under its own key comes from the older key.
    g_app.language.erase(L"ml_HeadPhoneVol_VoldB_Range_Error");
    g_app.language[L"ml_HeadphoneVol_VoldB_Range_Error"] = L"From {0:F2} to {1:F2}";
    CommitExpectingMessage(page, L"LdB", L"5");
    EXPECT_EQ(g_app.language[L"Message_Text"], L"From -60.00 to 0.00");
    // Without the first placeholder nothing is replaced.
    g_app.language[L"ml_HeadphoneVol_VoldB_Range_Error"] = L"At most {1:F2}";
    CommitExpectingMessage(page, L"LdB", L"5");
    EXPECT_EQ(g_app.language[L"Message_Text"], L"At most {1:F2}");
    // No text at all: no message.
    g_app.language.erase(L"ml_HeadphoneVol_VoldB_Range_Error");
    const int shown = g_app.messageBoxes;
    EXPECT_FALSE(page->OnTextBoxCommit(L"LdB", L"5"));
    EXPECT_EQ(g_app.messageBoxes, shown);
}

// The desktop microphone and the quarter speaker output share the texts of their families.
TEST_F(VolumePagesTest, RangeMessagesOfDesktopMicAndSpeakerQuarterUseTheirFamilysTexts)
{
    Start(EveryEndpoint());
    g_app.language.erase(L"ml_DesktopMicVol_VoldB_Range_Error");
    g_app.language.erase(L"ml_SpeakerQuarterVol_VoldB_Range_Error");
    g_app.language[L"ml_MicInVol_VoldB_Range_Error"] = L"Microphone {0:F2} to {1:F2}";
    g_app.language[L"ml_SpeakerVol_VoldB_Range_Error"] = L"Speaker {0:F2} to {1:F2}";
    IHandler* microphone = Show<IHandler>(L"DesktopMicVol");
    ASSERT_NE(microphone, nullptr);
    CommitExpectingMessage(microphone, L"LdB", L"5");
    EXPECT_EQ(g_app.language[L"Message_Text"], L"Microphone -60.00 to 0.00");
    IHandler* speaker = Show<IHandler>(L"SpeakerQuarterVol");
    ASSERT_NE(speaker, nullptr);
    CommitExpectingMessage(speaker, L"MasterdB", L"5");
    EXPECT_EQ(g_app.language[L"Message_Text"], L"Speaker -60.00 to 0.00");
}

// A product with one output: the mute switch of its page is the main window's too.
TEST_F(VolumePagesTest, TheMainOutputsMuteShowsInTheMainWindowAtOnce)
{
    const struct {
        const wchar_t* endpoint;
        int type;
        const wchar_t* panel;
    } outputs[] = {{L"HeadPhone", 7, L"HeadPhoneVol"}, {L"SPDIFOut", 4, L"SPDIFOutVol"}};
    for (const auto& output : outputs) {
        SCOPED_TRACE(std::string(output.panel, output.panel + wcslen(output.panel)));
        Start(std::wstring(L"[Endpoint ") + output.endpoint + L"]\nNumber=0\nType=" + std::to_wstring(output.type) +
              L"\nFlow=0\nState=1\nDefault=1\nFeatures=0x4,0,0\n");
        ASSERT_NE(Show<IHandler>(output.panel), nullptr);
        auto* mainMute = dynamic_cast<IxSkinButton*>(main->FindControl(L"SpeakerMute"));
        ASSERT_NE(mainMute, nullptr);
        ASSERT_EQ(mainMute->GetCheck(), 0);
        ClickSwitch(L"Mute");
        EXPECT_EQ(Level(0, L"MuteControl"), 1.0);
        EXPECT_EQ(mainMute->GetCheck(), 1);
        Stop();
    }
}

TEST_F(VolumePagesTest, OlderSystemsStepTheSliderInWholeUnits)
{
    Start(Scenario(2));
    ASSERT_NE(Show<CHeadPhoneVolHandler>(L"HeadPhoneVol"), nullptr);
    auto* page = Show<CHeadPhoneVolHandler>(L"HeadPhoneVol");
    page->SetVolumeScalar(L"LeftChannel", 0, 0.496f);
    page->InitUI();
    EXPECT_NEAR(SliderPos(L"LeftChannel"), 49.6f, 0.01f);
    g_app.vista = 0;
    page->InitUI();
    EXPECT_NEAR(SliderPos(L"LeftChannel"), 49.0f, 0.01f);
}

TEST(VolumeTexts, DbTextsAndTheirDisplay)
{
    const struct {
        const wchar_t* text;
        bool accepted;
        float value;
    } cases[] = {
        {L"-3.5", true, -3.5f}, {L"12", true, 12.0f}, {L".5", true, 0.5f}, {L"-0", true, 0.0f},  {L"7.", true, 7.0f},
        {L"", false, 0},        {L"-", false, 0},     {L".", false, 0},    {L"-.", false, 0},    {L"1.2.3", false, 0},
        {L"1-2", false, 0},     {L"--1", false, 0},   {L"nan", false, 0},  {L"inf", false, 0},   {L"1e3", false, 0},
        {L" 1", false, 0},      {L"0x1A", false, 0},  {L"+1", false, 0},   {L"1e400", false, 0},
    };
    for (const auto& c : cases) {
        float value = 99.0f;
        EXPECT_EQ(CVolHandler::ParseDbText(c.text, value) != FALSE, c.accepted)
            << std::string(c.text, c.text + wcslen(c.text));
        if (c.accepted) {
            EXPECT_FLOAT_EQ(value, c.value);
        }
    }
    float huge = 0.0f;
    EXPECT_FALSE(CVolHandler::ParseDbText(std::wstring(60, L'9'), huge));
    EXPECT_EQ(CVolHandler::FormatDb(-0.004f), L"0.00");
    EXPECT_EQ(CVolHandler::FormatDb(-3.456f), L"-3.46");
    EXPECT_EQ(CVolHandler::ParseTag(L"-1"), -1);
    EXPECT_EQ(CVolHandler::ParseTag(L"7abc"), 7);
    EXPECT_EQ(CVolHandler::ParseTag(L"abc"), 0);
    EXPECT_EQ(CVolHandler::ParseTag(L"99999999999"), INT_MAX);
}

TEST_F(VolumePagesTest, WithoutGainControlTheSwitchIsHiddenAndThePageNeverChanges)
{
    // Two channels with noise cancellation: the balance is forced on and greyed whatever the
    // other effects say.
    Start(Scenario(2, L"Channels=2\nFeatures=0x00001000,0,0\n", L"Boost"));
    auto* page = Show<CMicrophoneVolHandler>(L"MicInVol");
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(Control(L"BtnEnableAGC")->IsVisible());
    EXPECT_FALSE(Control(L"TxtEnableAGC")->IsVisible());
    EXPECT_FALSE(Control(L"Balance")->IsEnabled(FALSE));
    EXPECT_TRUE(page->GetBalance(L"Balance"));
    // A link stored off is put on again.
    ASSERT_EQ(StoreUnlinked(L"__Balance"), 0);
    page = Show<CMicrophoneVolHandler>(L"MicInVol");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->GetBalance(L"Balance"));
    EXPECT_EQ(CheckOf(L"Balance"), 1);

    auto* agc = Show<CAGCHandler>(L"MicInAGC");
    ASSERT_NE(agc, nullptr);
    EXPECT_FALSE(agc->IsModified());
}

TEST_F(VolumePagesTest, MasterBoxRefusesLevelsOutsideTheMainLimits)
{
    Start(Scenario(2));
    auto* page = Show<CSpeakerVolHandler>(L"SpeakerVol");
    ASSERT_NE(page, nullptr);
    ClearCalls();
    for (const wchar_t* text : {L"0.5", L"-61", L"nan"}) {
        EXPECT_FALSE(CommitExpectingMessage(page, L"MasterdB", text));
        EXPECT_EQ(g_app.language[L"Message_Text"], L"Enter a level from -60.00\u00A0dB to 0.00\u00A0dB.");
        EXPECT_EQ(BoxText(L"MasterdB"), L"-30.00");
    }
    EXPECT_EQ(Writes().size(), 0u);
    EXPECT_NEAR(Level(kSpeaker, L"VolumeControl", -1), -30.0, 1e-4);
}

TEST_F(VolumePagesTest, SpdifInputBeforeVistaIsGreyedAtFullScale)
{
    Start(EveryEndpoint());
    g_app.vista = 0;
    ASSERT_NE(Show<CSPDIFInVolHandler>(L"SPDIFInVol"), nullptr);
    for (const wchar_t* name : {L"LeftChannel", L"RightChannel", L"Balance", L"LdB", L"RdB"})
        EXPECT_FALSE(Control(name)->IsEnabled(FALSE));
    EXPECT_EQ(BoxText(L"RdB"), L"0.00");
    EXPECT_NEAR(SliderPos(L"RightChannel"), 100.0f, 0.01f);
    g_app.vista = 1;
    ASSERT_NE(Show<CSPDIFInVolHandler>(L"SPDIFInVol"), nullptr);
    EXPECT_TRUE(Control(L"LeftChannel")->IsEnabled(FALSE));
    EXPECT_EQ(BoxText(L"RdB"), L"-30.00");
}

// The speaker page shows the device's mute, jack and links, tells the main window of a jack
// choice, and every value it shows that the device changes without a volume event of its own
// shows at the main window's next re-check.
TEST_F(VolumePagesTest, SpeakerPageShowsTheDevicesSwitchesAndSeesEveryChange)
{
    Start(Scenario(8));
    SetValue(kSpeaker, L"MuteControl", 0, L"1");
    SetValue(kSpeaker, L"DeviceSpecificControl", 0, L"1");
    auto* page = ReshowWithLinkStoredOff<CSpeakerVolHandler>(L"SpeakerVol", L"__RearBalance");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(CheckOf(L"BtnMute"), 1);
    EXPECT_EQ(CheckOf(L"BtnDeviceSpecificControlRCA"), 1);
    EXPECT_EQ(CheckOf(L"BtnDeviceSpecificControlHP"), 0);
    EXPECT_EQ(CheckOf(L"FrontBalance"), 1);
    EXPECT_EQ(CheckOf(L"RearBalance"), 0);
    ClickSwitch(L"BtnDeviceSpecificControlHP");
    ASSERT_FALSE(Notifications().empty());
    EXPECT_EQ(Notifications().back(), L"DeviceSpecificControl/0");

    // A master box left without Enter shows the device's level again.
    Find<IxSkinTextBox>(L"MasterdB")->SetText(L"-1", FALSE);
    page->ValidateText(L"MasterdB", L"-1");
    EXPECT_EQ(BoxText(L"MasterdB"), L"-30.00");

    clock.Advance(kMainTimerPeriod);
    const struct {
        const wchar_t* value;  // a scenario line of the speaker
        const wchar_t* control;
        const wchar_t* shown;  // the box's text, or "1" for a checked switch
    } changes[] = {
        {L"Value=MuteControl=0", L"BtnMute", L"0"},
        {L"Value=VolumeControl#-1=-20", L"MasterdB", L"-20.00"},
        {L"Value=VolumeControl#5=-25", L"RBdB", L"-25.00"},
        {L"Value=DeviceSpecificControl#0=1", L"BtnDeviceSpecificControlRCA", L"1"},
    };
    // Each step keeps the changes before it, so that only its own value differs.
    std::wstring scenario = Scenario(8);
    std::wstring lines;
    for (const auto& change : changes) {
        SCOPED_TRACE(std::string(change.control, change.control + wcslen(change.control)));
        lines += std::wstring(change.value) + L"\n";
        std::wstring text = scenario;
        text.replace(text.find(L"Capabilities=JackSwitch\n"), 24, L"Capabilities=JackSwitch\n" + lines);
        ASSERT_EQ(Bind<int(WINAPI*)(const wchar_t*, const wchar_t*)>("TarvexTestLoadScenario")(text.c_str(), nullptr),
                  0);
        constexpr int kPropertyEvent = 12;
        Bind<int(WINAPI*)(int, int, unsigned)>("TarvexTestRaiseEvent")(kSpeaker, kPropertyEvent, 0x80);
        ASSERT_EQ(Bind<int(WINAPI*)(DWORD)>("TarvexTestWaitIdle")(uitest::kFailsafeMs), 0);
        uitest::PumpPending();
        clock.Advance(kMainTimerPeriod);
        if (std::wstring(change.shown) == L"1" || std::wstring(change.shown) == L"0") {
            EXPECT_EQ(CheckOf(change.control), std::stoi(change.shown));
        } else {
            EXPECT_EQ(BoxText(change.control), change.shown);
        }
    }
}

// A speaker output alone: its page's mute button is the main window's too.
TEST_F(VolumePagesTest, TheSpeakerPagesMuteShowsInTheMainWindowAtOnce)
{
    Start(
        L"[Endpoint "
        L"Speaker]\nNumber=0\nType=1\nFlow=0\nState=1\nDefault=1\nChannels=2\nFeatures=0x013860CE,0xC0,0x3\n");
    ASSERT_NE(Show<CSpeakerVolHandler>(L"SpeakerVol"), nullptr);
    auto* mainMute = dynamic_cast<IxSkinButton*>(main->FindControl(L"SpeakerMute"));
    ASSERT_NE(mainMute, nullptr);
    ASSERT_EQ(mainMute->GetCheck(), 0);
    ClickSwitch(L"BtnMute");
    EXPECT_EQ(Level(0, L"MuteControl"), 1.0);
    EXPECT_EQ(mainMute->GetCheck(), 1);
}

// The microphone effects that need both channels alike grey the balance as the device
// switches them, seen at the main window's next re-check; noise cancellation forces the link.
TEST_F(VolumePagesTest, MicrophoneEffectsSwitchedOnTheDeviceLockTheBalanceAtTheNextRecheck)
{
    Start(Scenario(2, L"Channels=2\nFeatures=0x00000E00,0,0\n"));
    ASSERT_NE(Show<CMicrophoneVolHandler>(L"MicInVol"), nullptr);
    ASSERT_TRUE(Control(L"Balance")->IsEnabled(FALSE));
    clock.Advance(kMainTimerPeriod);
    for (const wchar_t* key : {L"Enable_AEC_LFX", L"Enable_MICARRAY_LFX", L"Enable_NOISEREDUCTION_LFX"}) {
        SCOPED_TRACE(std::string(key, key + wcslen(key)));
        SetValue(kMicIn, key, 0, L"1");
        uitest::PumpPending();
        clock.Advance(kMainTimerPeriod);
        EXPECT_FALSE(Control(L"Balance")->IsEnabled(FALSE));
        SetValue(kMicIn, key, 0, L"0");
        uitest::PumpPending();
        clock.Advance(kMainTimerPeriod);
        EXPECT_TRUE(Control(L"Balance")->IsEnabled(FALSE));
    }
}

// The gain-control page shows the device's switch and follows a change the device makes.
TEST_F(VolumePagesTest, AgcPageShowsTheDevicesSwitchAndFollowsIt)
{
    Start(Scenario(2));
    SetValue(kMicIn, L"AGCControl", 0, L"1");
    ASSERT_NE(Show<CAGCHandler>(L"MicInAGC"), nullptr);
    EXPECT_EQ(CheckOf(L"BtnEnableAGC"), 1);
    clock.Advance(kMainTimerPeriod);
    SetValue(kMicIn, L"AGCControl", 0, L"0");
    uitest::PumpPending();
    clock.Advance(kMainTimerPeriod);
    EXPECT_EQ(CheckOf(L"BtnEnableAGC"), 0);
}

// A master level a hair beyond a limit (as a device may report it) is shown as it is; one
// further out is shown at the limit.
TEST_F(VolumePagesTest, TheMasterBoxShowsALevelNearALimitAsItIs)
{
    const struct {
        const wchar_t* level;
        const wchar_t* shown;
    } cases[] = {{L"0.03", L"0.03"}, {L"-60.04", L"-60.04"}, {L"0.2", L"0.00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.level, c.level + wcslen(c.level)));
        std::wstring scenario = Scenario(2);
        scenario.replace(scenario.find(L"Capabilities=JackSwitch\n"), 24,
                         std::wstring(L"Capabilities=JackSwitch\nValue=VolumeControl#-1=") + c.level + L"\n");
        Start(scenario);
        ASSERT_NE(Show<CSpeakerVolHandler>(L"SpeakerVol"), nullptr);
        EXPECT_EQ(BoxText(L"MasterdB"), c.shown);
        Stop();
    }
}
