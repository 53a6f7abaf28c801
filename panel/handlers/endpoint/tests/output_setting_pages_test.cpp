// The output setting pages on the skin's markup: channel count, copy and swaps, the output
// jack, the headphone amplifier and the speaker test.
#include "endpoint_pages_support.h"

#include <algorithm>

#include "handlers/endpoint/HeadPhoneSettingHandler.h"
#include "handlers/endpoint/SPDIFOutSettingHandler.h"
#include "handlers/endpoint/SpeakerImages.h"
#include "handlers/endpoint/SpeakerSettingHandler.h"
#include "ui/SkinButton.h"
#include "ui/SkinComboBox.h"
#include "uitest/ui_test_support.h"

using namespace pagestest;

namespace {

// A 7.1 speaker output that can take every count, with surround headphone and Neo:PC, and a
// headphone whose amplifier runs from -6 to 6 in steps of 3.
const std::wstring kProduct = EndpointSection(L"Speaker", 0) +
                              LR"(Default=1
Channels=8
ChannelCounts=2,4,6,8
Features=0x013860EE,0xC0,0x3
Capabilities=Surround71
TerminalTypes=0x5
Value=OutputTerminalTypeControl=1

)" + EndpointSection(L"HeadPhone", 1) +
                              LR"(Channels=6
ChannelCounts=2,6
Features=0x003860A7,0x80,0x3
Capabilities=HPAmp
HPAmpRange=-6,6,3
TerminalTypes=0x2
Value=OutputTerminalTypeControl=2
Value=HPAmplifierControl=0

)" + EndpointSection(L"SPDIFOut", 2) +
                              LR"(Features=0x4,0,0
TerminalTypes=0x5
Value=OutputTerminalTypeControl=2
)";

const wchar_t* const kAllPictures[] = {L"ImgLF",     L"ImgRF",     L"ImgLB", L"ImgRB",
                                       L"ImgCenter", L"ImgWoofer", L"ImgLS", L"ImgRS"};

// The channel choices and switches of the speaker page's left column, and the most space the
// markup leaves between two of its rows.
const wchar_t* const kLeftColumnRows[] = {L"Canvas_Channels2",       L"Canvas_Channels4",    L"Canvas_Channels6",
                                          L"Canvas_Channels8",       L"Canvas_SideBackSwap", L"Canvas_ChannelCopy",
                                          L"Canvas_WooferCenterSwap"};
constexpr int kRowSpacing = 8;

struct OutputPagesTest : PagesTest {
    void SetUp() override { Open(kProduct); }

    std::vector<std::wstring> ShownPictures() const
    {
        std::vector<std::wstring> shown;
        for (const wchar_t* name : kAllPictures) {
            if (IsShown(name)) shown.push_back(name);
        }
        return shown;
    }
    // The lit (accent) pixels of a speaker picture in the back buffer.
    int LitPixels(const std::wstring& picture) const { return CountPixels(RectInWindow(picture), Accent); }
    // The product with some of its scenario lines replaced.
    static std::wstring ProductWith(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> edits)
    {
        std::wstring product = kProduct;
        for (const auto& [from, to] : edits) {
            const size_t at = product.find(from);
            EXPECT_NE(at, std::wstring::npos) << std::string(from, from + wcslen(from));
            if (at != std::wstring::npos) product.replace(at, wcslen(from), to);
        }
        return product;
    }
    // The device changes a value on its own; the main window's next re-check shows it.
    void ChangeOnDevice(int device, const wchar_t* key, const wchar_t* value)
    {
        ASSERT_NO_FATAL_FAILURE(SetDeviceValue(device, key, value));
        ASSERT_EQ(Bind<int(WINAPI*)(DWORD)>("TarvexTestWaitIdle")(uitest::kFailsafeMs), 0);
        uitest::PumpPending();
        clock.Advance(kMainTimerPeriod);
    }
};

}  // namespace

TEST_F(OutputPagesTest, SpeakerPageShowsThePicturesOfItsChannelCountAndWritesANewCount)
{
    auto* page = Page<CSpeakerSettingHandler>(L"SpeakerSetting");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetHandlerName(), L"SpeakerSettingHandler");
    EXPECT_EQ(Checked(L"Channels8"), 1);
    EXPECT_EQ(ShownPictures().size(), 8u);
    EXPECT_TRUE(IsShown(L"Canvas_Channels4"));
    EXPECT_GT(CountPixels(RectInWindow(L"PageTitle"), LightText), 100) << "title not drawn";

    const struct {
        const wchar_t* button;
        int count;
        std::vector<std::wstring> pictures;
        bool wooferSwap;
    } cases[] = {
        {L"Channels2", 2, {L"ImgLF", L"ImgRF"}, false},
        {L"Channels4", 4, {L"ImgLF", L"ImgRF", L"ImgLB", L"ImgRB"}, false},
        {L"Channels6", 6, {L"ImgLF", L"ImgRF", L"ImgLB", L"ImgRB", L"ImgCenter", L"ImgWoofer"}, true},
        {L"Channels8", 8, {kAllPictures, kAllPictures + 8}, true},
    };
    for (const auto& c : cases) {
        ClearCalls();
        Click(c.button);
        EXPECT_EQ(Value(0, L"DevChannelNumControl"), std::to_wstring(c.count)) << c.button;
        EXPECT_EQ(page->GetChannelCount(), c.count);
        EXPECT_EQ(Checked(c.button), 1);
        EXPECT_EQ(ShownPictures(), c.pictures) << c.button;
        EXPECT_EQ(IsShown(L"Canvas_WooferCenterSwap"), c.wooferSwap) << c.button;
        EXPECT_EQ(IsShown(L"Canvas_ChannelCopy"), c.count >= 4) << c.button;
        // Hidden pictures are not drawn: the room shows as many speaker tiles as it has channels.
        const int drawn = CountPixels(RectInWindow(L"Room"), [](int r, int g, int b) {
            return std::abs(r - 58) <= 6 && std::abs(g - 70) <= 6 && std::abs(b - 88) <= 6;
        });
        EXPECT_GT(drawn, 300 * c.count) << c.button;
        EXPECT_LT(drawn, 900 * c.count) << c.button;
        // The rows of the left column that remain close up: no empty row between them, and
        // each one's text is drawn.
        std::vector<RECT> rows;
        for (const wchar_t* row : kLeftColumnRows) {
            if (IsShown(row)) rows.push_back(RectInWindow(row));
        }
        std::sort(rows.begin(), rows.end(), [](const RECT& a, const RECT& b) { return a.top < b.top; });
        for (size_t i = 1; i < rows.size(); ++i)
            EXPECT_LE(rows[i].top - rows[i - 1].bottom, kRowSpacing) << c.button << ": a gap above row " << i;
        for (const RECT& row : rows)
            EXPECT_GT(CountPixels(row, LightText), 20) << c.button << ": a row without its text";
    }
    // The same count again writes nothing.
    ClearCalls();
    Click(L"Channels8");
    EXPECT_TRUE(Writes().empty());
}

TEST_F(OutputPagesTest, MoreThanTwoSpeakersSwitchSurroundHeadphoneOffTwoLeaveItAlone)
{
    ASSERT_NE(Page<CSpeakerSettingHandler>(L"SpeakerSetting"), nullptr);
    Click(L"Channels6");
    const int one = 1;
    ASSERT_EQ(driver->SetProperty(L"Enable_VESKOR_HPSPK_LFX", &one, 1, 4, nullptr, 0, 0), 0);
    ASSERT_EQ(driver->SetProperty(L"GFSControl", &one, 1, 4, nullptr, 0, 0), 0);

    Click(L"Channels8");
    EXPECT_EQ(Value(0, L"Enable_VESKOR_HPSPK_LFX"), L"0");
    EXPECT_EQ(Value(0, L"GFSControl"), L"0");
    const std::vector<std::wstring> told = Notifications();
    ASSERT_GE(told.size(), 2u);
    EXPECT_EQ(told[told.size() - 2], L"Enable_VESKOR_HPSPK_LFX/1");
    EXPECT_EQ(told.back(), L"DevChannelNumControl/1");

    ASSERT_EQ(driver->SetProperty(L"Enable_VESKOR_HPSPK_LFX", &one, 1, 4, nullptr, 0, 0), 0);
    Click(L"Channels2");
    EXPECT_EQ(Value(0, L"Enable_VESKOR_HPSPK_LFX"), L"1");
    EXPECT_EQ(Notifications().back(), L"DevChannelNumControl/1");
}

TEST_F(OutputPagesTest, CopyAndSwapsToggleTheirSwitchesAndARefusedWriteKeepsTheBox)
{
    ASSERT_NE(Page<CSpeakerSettingHandler>(L"SpeakerSetting"), nullptr);
    const int one = 1;
    ASSERT_EQ(driver->SetProperty(L"Enable_NEOPC_LFX", &one, 1, 4, nullptr, 0, 0), 0);
    const struct {
        const wchar_t* box;
        const wchar_t* key;
    } switches[] = {
        {L"ChannelCopy", L"Enable_Channel_COPY_LFX"},
        {L"WooferCenterSwap", L"Enable_SwapLfeCn_LFX"},
        {L"SideBackSwap", L"Enable_SwapSrBk_LFX"},
    };
    for (const auto& s : switches) {
        Click(s.box);
        EXPECT_EQ(Value(0, s.key), L"1") << s.key;
        EXPECT_EQ(Checked(s.box), 1) << s.key;
        EXPECT_EQ(Notifications().back(), std::wstring(s.key) + L"/1");
        Click(s.box);
        EXPECT_EQ(Value(0, s.key), L"0") << s.key;
        EXPECT_EQ(Checked(s.box), 0) << s.key;
    }
    // Channel copy on turns Neo:PC off, and says so before the copy itself.
    EXPECT_EQ(Value(0, L"Enable_NEOPC_LFX"), L"0");
    const std::vector<std::wstring> told = Notifications();
    EXPECT_NE(std::find(told.begin(), told.end(), L"Enable_NEOPC_LFX/1"), told.end());

    Fail(L"Enable_SwapSrBk_LFX", 1);
    Click(L"SideBackSwap");
    EXPECT_EQ(Value(0, L"Enable_SwapSrBk_LFX"), L"0");
    EXPECT_EQ(Checked(L"SideBackSwap"), 0) << "the box shows what the device holds";
}

TEST_F(OutputPagesTest, TerminalListShowsTheSupportedJacksAndAChoiceIsWritten)
{
    auto* page = Page<CSpeakerSettingHandler>(L"SpeakerSetting");
    ASSERT_NE(page, nullptr);
    auto* combo = dynamic_cast<CxSkinComboBox*>(Control(L"OutputTerminalTypeControl"));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->GetCount(), 2);  // mask 5: speaker and S/PDIF
    EXPECT_EQ(combo->GetItemName(0), L"Speaker");
    EXPECT_EQ(combo->GetItemName(1), L"SPDIF Out");
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_TRUE(IsShown(L"OutputTerminalTypeControl"));
    EXPECT_GT(CountPixels(RectInWindow(L"OutputTerminalTypeControl"), LightText), 20) << "no jack name drawn";

    ClearCalls();
    page->OnComboSelChanged(L"OutputTerminalTypeControl", 1);
    EXPECT_EQ(Value(0, L"OutputTerminalTypeControl"), L"3");
    EXPECT_EQ(g_app.defaultDeviceChecks, 1);
    // A refused write still asks for the check: the device may have changed on its own.
    Fail(L"OutputTerminalTypeControl", 1);
    page->OnComboSelChanged(L"OutputTerminalTypeControl", 0);
    EXPECT_EQ(Value(0, L"OutputTerminalTypeControl"), L"3");
    EXPECT_EQ(g_app.defaultDeviceChecks, 2);
}

TEST_F(OutputPagesTest, AClickOnASpeakerPlaysThatSpeakerAndLightsItsPictureUntilTheSoundEnds)
{
    ASSERT_NE(Page<CSpeakerSettingHandler>(L"SpeakerSetting"), nullptr);
    const int unlit = LitPixels(L"ImgRS");
    ClearCalls();
    clock.Advance(1000);
    Click(L"ImgRS");
    const std::vector<Call> plays = TestSoundPlays();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_NE(plays[0].name.find(L"R-Surround.wav"), std::wstring::npos)
        << std::string(plays[0].name.begin(), plays[0].name.end());
    EXPECT_EQ(Checked(L"ImgRS"), 1);
    EXPECT_GT(LitPixels(L"ImgRS"), unlit + 200) << "the playing speaker is not lit";
    // The pictures ignore the mouse while the sound plays.
    EXPECT_EQ(dynamic_cast<CxSkinButton*>(Control(L"ImgLF"))->GetClickArmed(), 0);

    EndSound();
    EXPECT_EQ(Checked(L"ImgRS"), 0);
    EXPECT_LE(LitPixels(L"ImgRS"), unlit);
    EXPECT_EQ(dynamic_cast<CxSkinButton*>(Control(L"ImgLF"))->GetClickArmed(), 1);
}

TEST_F(OutputPagesTest, TestClicksWithin500msOfTheLastAcceptedOneAreDropped)
{
    auto* page = Page<CSpeakerSettingHandler>(L"SpeakerSetting");
    ASSERT_NE(page, nullptr);
    clock.Advance(1000);
    EXPECT_EQ(page->AcceptTestClick(), 1);
    clock.Advance(500);
    EXPECT_EQ(page->AcceptTestClick(), 0);
    clock.Advance(1);  // 501 ms after the accepted one; the dropped click did not move the time
    EXPECT_EQ(page->AcceptTestClick(), 1);

    // A bounced click on a picture plays nothing and leaves the picture unchecked.
    clock.Advance(100);
    ClearCalls();
    Click(L"ImgLF");
    EXPECT_TRUE(TestSoundPlays().empty());
    EXPECT_EQ(Checked(L"ImgLF"), 0);
}

TEST_F(OutputPagesTest, TheTestButtonPlaysTheVisibleSpeakersAroundTheRoomAndStopsOnASecondClick)
{
    ASSERT_NE(Page<CSpeakerSettingHandler>(L"SpeakerSetting"), nullptr);
    Click(L"Channels4");
    clock.Advance(1000);
    Click(L"BtnSpeakerTest");
    CSpeakerTestSequencer& test = main->GetSpeakerTest();
    EXPECT_TRUE(test.IsPlaying());
    EXPECT_TRUE(test.IsSequenceMode());
    EXPECT_EQ(Checked(L"BtnSpeakerTest"), 1);
    EXPECT_EQ(Checked(L"ImgLF"), 1);
    // The pictures ignore the mouse for the whole sequence.
    auto* picture = dynamic_cast<CxSkinButton*>(Control(L"ImgRF"));
    EXPECT_EQ(picture->GetClickArmed(), 0);
    std::vector<std::wstring> order;
    for (int step = 0; step < 4 && test.IsPlaying(); ++step) {
        order.push_back(ChannelToSpeakerImage(test.GetCurrentId()));
        EndSound();
        if (test.IsPlaying()) {
            EXPECT_EQ(picture->GetClickArmed(), 0);
        }
    }
    EXPECT_EQ(order, (std::vector<std::wstring>{L"ImgLF", L"ImgRF", L"ImgRB", L"ImgLB"}));
    EXPECT_FALSE(test.IsPlaying());
    EXPECT_EQ(Checked(L"BtnSpeakerTest"), 0);

    clock.Advance(1000);
    Click(L"BtnSpeakerTest");
    ASSERT_TRUE(test.IsPlaying());
    clock.Advance(1000);
    Click(L"BtnSpeakerTest");
    EXPECT_FALSE(test.IsPlaying());
    EXPECT_EQ(Checked(L"BtnSpeakerTest"), 0);
    EXPECT_EQ(dynamic_cast<CxSkinButton*>(Control(L"ImgLF"))->GetClickArmed(), 1);

    // The page leaves the player when it closes.
    IHandler* page = dynamic_cast<CxSkinObject*>(main->GetSidePanel())->GetHandler();
    EXPECT_EQ(test.GetListener(), static_cast<ISoundPlayListener*>(page));
    ASSERT_NE(Page<CHeadPhoneSettingHandler>(L"HeadPhoneSetting"), nullptr);
    ASSERT_NE(Page<CSPDIFOutSettingHandler>(L"SPDIFOutSetting"), nullptr);
    EXPECT_EQ(test.GetListener(),
              static_cast<ISoundPlayListener*>(dynamic_cast<CxSkinObject*>(main->GetSidePanel())->GetHandler()));
    main->ShowSidePanel(L"NoSuchPanel", 1);
    EXPECT_EQ(test.GetListener(), nullptr);
}

TEST_F(OutputPagesTest, HeadphonePageKeepsTwoChannelsAndTheAmplifierListOfTheDevicesRange)
{
    auto* page = Page<CHeadPhoneSettingHandler>(L"HeadPhoneSetting");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetHandlerName(), L"HeadPhoneSettingHandler");
    // The device reported 6 channels: the page writes 2 back.
    EXPECT_EQ(Value(1, L"DevChannelNumControl"), L"2");
    EXPECT_EQ(Checked(L"HeadPhone"), 1);

    auto* amplifier = dynamic_cast<CxSkinComboBox*>(Control(L"Amplifier"));
    ASSERT_NE(amplifier, nullptr);
    EXPECT_EQ(amplifier->GetCount(), 5);   // -6 to 6 in steps of 3
    EXPECT_EQ(amplifier->GetCurSel(), 2);  // 0 dB
    page->OnComboSelChanged(L"Amplifier", 4);
    EXPECT_EQ(Value(1, L"HPAmplifierControl"), L"6");
    EXPECT_TRUE(IsShown(L"AmplifierTB"));
}

TEST_F(OutputPagesTest, AnAmplifierThatReportsNoStepLeavesTheListAndWritesNothing)
{
    Fail(L"HPAmplifierControl", 0);  // every read fails: the step stays 0
    auto* page = Page<CHeadPhoneSettingHandler>(L"HeadPhoneSetting");
    ASSERT_NE(page, nullptr);
    auto* amplifier = dynamic_cast<CxSkinComboBox*>(Control(L"Amplifier"));
    ASSERT_NE(amplifier, nullptr);
    EXPECT_EQ(amplifier->GetCount(), 8);  // the markup's list, untouched
    ClearCalls();
    page->OnComboSelChanged(L"Amplifier", 3);
    for (const Call& call : Writes())
        EXPECT_NE(call.name, L"HPAmplifierControl");
}

TEST_F(OutputPagesTest, SPDIFPageHidesChannelCopyWithoutTheFeature)
{
    auto* page = Page<CSPDIFOutSettingHandler>(L"SPDIFOutSetting");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Checked(L"Channels2"), 1);
    EXPECT_FALSE(IsShown(L"Canvas_ChannelCopy"));
    EXPECT_FALSE(page->IsModified());
    // The headphone jack is current but not in the list (mask 5): the combo box stays as the
    // markup made it.
    auto* combo = dynamic_cast<CxSkinComboBox*>(Control(L"OutputTerminalTypeControl"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetCount(), 2);
    EXPECT_EQ(combo->GetCurSel(), -1);
}

TEST_F(OutputPagesTest, ChangesFromOutsideAreSeenByTheChangedCheck)
{
    auto* page = Page<CSpeakerSettingHandler>(L"SpeakerSetting");
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->IsModified());
    ASSERT_NO_FATAL_FAILURE(SetDeviceValue(0, L"Enable_SwapLfeCn_LFX", L"1"));
    EXPECT_TRUE(page->IsModified());
    page->InitUI();
    EXPECT_FALSE(page->IsModified());
    EXPECT_EQ(Checked(L"WooferCenterSwap"), 1);
}

// Where the jack cannot be read there is no jack list to show.
TEST_F(OutputPagesTest, TheJackListIsHiddenWhenTheJackCannotBeRead)
{
    ASSERT_NE(Page<CSpeakerSettingHandler>(L"SpeakerSetting"), nullptr);
    const RECT list = RectInWindow(L"OutputTerminalTypeControl");
    ASSERT_GT(CountPixels(list, LightText), 20);

    Fail(L"OutputTerminalTypeControl", 0);
    ASSERT_NE(Page<CSpeakerSettingHandler>(L"SpeakerSetting"), nullptr);
    EXPECT_FALSE(IsShown(L"OutputTerminalTypeControl"));
    EXPECT_EQ(CountPixels(list, LightText), 0);
}

// An S/PDIF output running six channels: its page checks no count until two are chosen, and
// its channel copy shows the device's switch.
TEST_F(OutputPagesTest, SpdifPageWritesTwoChannelsAndShowsItsChannelCopy)
{
    LoadScenario(ProductWith({{L"Type=4\nFlow=0\nState=1\nFeatures=0x4,0,0",
                               L"Type=4\nFlow=0\nState=1\nChannels=6\nChannelCounts=2,6\nFeatures=0x84,0,0\n"
                               L"Value=Enable_Channel_COPY_LFX=1"}}));
    ASSERT_NE(Page<CSPDIFOutSettingHandler>(L"SPDIFOutSetting"), nullptr);
    EXPECT_EQ(Checked(L"Channels2"), 0);
    EXPECT_TRUE(IsShown(L"Canvas_ChannelCopy"));
    EXPECT_EQ(Checked(L"ChannelCopy"), 1);
    Click(L"Channels2");
    EXPECT_EQ(Value(2, L"DevChannelNumControl"), L"2");
    EXPECT_EQ(Checked(L"Channels2"), 1);
    ASSERT_FALSE(Notifications().empty());
    EXPECT_EQ(Notifications().back(), L"DevChannelNumControl/1");
}

// A speaker test stops when its page goes and when the speaker count changes under it.
TEST_F(OutputPagesTest, TheSpeakerTestStopsWithItsPageAndWithANewCount)
{
    CSpeakerTestSequencer& test = main->GetSpeakerTest();
    const auto soundPlaying = Bind<int(WINAPI*)()>("TarvexTestIsTestSoundPlaying");
    ASSERT_NE(Page<CSpeakerSettingHandler>(L"SpeakerSetting"), nullptr);
    clock.Advance(1000);
    Click(L"ImgRS");
    ASSERT_TRUE(test.IsPlaying());
    ASSERT_NE(Page<CHeadPhoneSettingHandler>(L"HeadPhoneSetting"), nullptr);
    EXPECT_FALSE(test.IsPlaying());
    EXPECT_EQ(soundPlaying(), 0);

    ASSERT_NE(Page<CSpeakerSettingHandler>(L"SpeakerSetting"), nullptr);
    clock.Advance(1000);
    Click(L"BtnSpeakerTest");
    ASSERT_TRUE(test.IsPlaying());
    Click(L"Channels6");
    EXPECT_EQ(Value(0, L"DevChannelNumControl"), L"6");
    EXPECT_FALSE(test.IsPlaying());
    EXPECT_EQ(soundPlaying(), 0);
}

// Every setting the page shows that the device changes on its own is shown again at the main
// window's next re-check.
TEST_F(OutputPagesTest, SettingsTheDeviceChangesShowAtTheNextRecheck)
{
    ASSERT_NE(Page<CSpeakerSettingHandler>(L"SpeakerSetting"), nullptr);
    clock.Advance(kMainTimerPeriod);
    const struct {
        const wchar_t* key;
        const wchar_t* value;
        const wchar_t* control;
    } speaker[] = {
        {L"DevChannelNumControl", L"4", L"Channels4"},
        {L"Enable_Channel_COPY_LFX", L"1", L"ChannelCopy"},
        {L"Enable_SwapLfeCn_LFX", L"1", L"WooferCenterSwap"},
        {L"Enable_SwapSrBk_LFX", L"1", L"SideBackSwap"},
    };
    for (const auto& change : speaker) {
        ChangeOnDevice(0, change.key, change.value);
        EXPECT_EQ(Checked(change.control), 1) << std::string(change.key, change.key + wcslen(change.key));
    }

    // The headphone's amplifier and channel copy.
    ASSERT_NE(Page<CHeadPhoneSettingHandler>(L"HeadPhoneSetting"), nullptr);
    clock.Advance(kMainTimerPeriod);
    ChangeOnDevice(1, L"HPAmplifierControl", L"3");
    EXPECT_EQ(dynamic_cast<CxSkinComboBox*>(Control(L"Amplifier"))->GetCurSel(), 3);
    ChangeOnDevice(1, L"Enable_Channel_COPY_LFX", L"1");
    EXPECT_EQ(Checked(L"ChannelCopy"), 1);
}

// A headphone without an amplifier hides the gain list; a speaker of at most six channels
// without the upmix offers no eight-channel choice and no channel copy.
struct ReducedOutputPagesTest : OutputPagesTest {
    void SetUp() override
    {
        Open(ProductWith({{L"Capabilities=HPAmp\n", L""},
                          {L"Channels=8\nChannelCounts=2,4,6,8", L"Channels=6\nChannelCounts=2,4,6"},
                          {L"Features=0x013860EE", L"Features=0x0138606E"}}));
    }
};

TEST_F(ReducedOutputPagesTest, ChoicesTheDeviceLacksAreHidden)
{
    ASSERT_NE(Page<CHeadPhoneSettingHandler>(L"HeadPhoneSetting"), nullptr);
    EXPECT_FALSE(IsShown(L"Amplifier"));
    EXPECT_FALSE(IsShown(L"AmplifierTB"));
    ASSERT_NE(Page<CSpeakerSettingHandler>(L"SpeakerSetting"), nullptr);
    EXPECT_EQ(Checked(L"Channels6"), 1);
    EXPECT_TRUE(IsShown(L"Canvas_Channels4"));
    EXPECT_TRUE(IsShown(L"Canvas_Channels6"));
    EXPECT_FALSE(IsShown(L"Canvas_Channels8"));
    // No upmix: channel copy and its text are gone, though six speakers could take it.
    EXPECT_FALSE(IsShown(L"ChannelCopy"));
    EXPECT_FALSE(IsShown(L"ChannelCopy_Text"));
    EXPECT_EQ(CountPixels(RectInWindow(L"ChannelCopy_Text"), LightText), 0);
}
