// The level effect pages, bass management and the hardware tone; and every effect page of
// the skin opening with its handler.
#include "EffectPageFixture.h"
#include "handlers/effects/LevelEffectHandler.h"
#include "handlers/effects/QeltDynamicBassHandler.h"
#include "handlers/effects/QeltLustraneHandler.h"
#include "handlers/effects/QeltSmartVolHandler.h"
#include "handlers/effects/QeltVoiceClarityHandler.h"
#include "handlers/effects/SpeakerHWEQHandler.h"
#include "handlers/effects/WendralHandler.h"
#include "ui/SkinButton.h"
#include "ui/SkinComboBox.h"
#include "ui/SkinSlider.h"
#include "ui/SkinTextBox.h"

using namespace effecttest;

namespace {

// Lustrane switched on at a level the device sends, its page open.
class LustranePageTest : public EffectPageTest {
protected:
    // Sets both the switch and the level before the page opens, so the page's first read shows
    // them; sentLevel is on the device's scale, e.g. "10" is shown as 6.
    CQeltLustraneHandler* OpenAtLevel(const wchar_t* sentLevel)
    {
        SetValue(kSpeaker, L"Enable_LUSTRANE_LFX", L"1");
        SetValue(kSpeaker, L"LUSTRANE_LEVEL", sentLevel);
        return Page<CQeltLustraneHandler>(L"SpeakerQeltLustrane");
    }
    // Looked up afresh on each call, through the page currently shown.
    IxSkinTextBox* LevelBox() const { return ControlAs<IxSkinTextBox>(L"LevelTextBox"); }
};

}  // namespace

// ParseLevelText accepts leading spaces, a sign and trailing junk, and clamps at INT_MAX.
// Non-digit text such as "abc" or "" succeeds with 0. Only the nan and inf spellings return false,
// and those cases skip the value check.
TEST(LevelTexts, ConvertLikeAnIntegerButRefuseNonNumbers)
{
    const struct {
        const wchar_t* text;
        bool number;
        int value;
    } cases[] = {
        {L"4", true, 4},
        {L"06", true, 6},
        {L"  -1", true, -1},
        {L"+7x", true, 7},
        {L"abc", true, 0},
        {L"", true, 0},
        {L"nan", false, 0},
        {L"INF", false, 0},
        {L" -inf", false, 0},
        {L"infinity", false, 0},
        {L"99999999999", true, INT_MAX},
    };
    for (const auto& c : cases) {
        // The value is seeded with -12345, so a case that expects 0 proves the parser wrote it.
        int value = -12345;
        EXPECT_EQ(ParseLevelText(c.text, value), c.number) << c.text;
        if (c.number) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // Shown 0..6 and sent 0 or 5..10.
    EXPECT_EQ(LevelShownToSent(4), 8);
    // The pairs used in these tests differ by 4: shown 3, 4 and 6 go with sent 7, 8 and 10, while
    // shown 0 stays 0.
    EXPECT_EQ(LevelShownToSent(0), 0);
    // Sent 3 lies in neither sent range and maps to shown 0.
    EXPECT_EQ(LevelSentToShown(3), 0);
    EXPECT_EQ(LevelSentToShown(10), 6);
    EXPECT_EQ(LevelSentToShown(-1), -5);  // taken as unsigned it is 5 or more
}

// Walks the Lustrane level through every entry path: a commit in the box, rejected commits, a
// slider drag, a device change, a focus loss without commit, the reset and the switch-off.
TEST_F(LustranePageTest, LustraneLevelsAreShownAndSentOnTheirScales)
{
    auto* page = OpenAtLevel(L"10");
    ASSERT_NE(page, nullptr);
    auto* box = LevelBox();
    // Sent 10 shows as 6, the top of the shown range.
    EXPECT_EQ(box->GetText(), L"6");
    EXPECT_GT(CountPixels(L"LevelTextBox", LightText), 5);
    EXPECT_TRUE(Enabled(L"MainContent"));

    // Typed and committed with Enter.
    page->OnTextBoxCommit(L"LevelTextBox", L"4");
    // Committing shown 4 writes sent 8 and moves the slider to the shown value.
    EXPECT_EQ(Value(kSpeaker, L"LUSTRANE_LEVEL"), 8);
    EXPECT_FLOAT_EQ(ControlAs<IxSkinSlider>(L"LustraLevel")->GetPos(), 4.0f);
    // In these tests the flag is 0 for levels, modes and speaker masks, and 1 for the Enable_
    // switches.
    EXPECT_EQ(notifications.back(), L"LUSTRANE_LEVEL=0");
    page->OnTextBoxCommit(L"LevelTextBox", L"0");
    EXPECT_EQ(Value(kSpeaker, L"LUSTRANE_LEVEL"), 0);
    page->OnTextBoxCommit(L"LevelTextBox", L"abc");  // taken as 0: already stored, nothing written
    EXPECT_EQ(box->GetText(), L"0");

    // Out of range and non-numbers: the box comes back first, then the fixed message.
    ClearCalls();
    // -1 and 7 fall outside 0..6, while nan and inf already fail ParseLevelText; each gives
    // exactly one message and leaves the box at the stored 0.
    for (const wchar_t* bad : {L"-1", L"7", L"nan", L"inf"}) {
        messages.clear();
        page->OnTextBoxCommit(L"LevelTextBox", bad);
        ASSERT_EQ(messages.size(), 1u) << bad;
        EXPECT_EQ(messages[0].text, L"Please input 0 -- 6");
        EXPECT_EQ(messages[0].title, AppServices().GetLanguageString(L"ml_Message_Caption"));
        EXPECT_EQ(messages[0].type, 64u);
        EXPECT_EQ(box->GetText(), L"0");
    }
    EXPECT_TRUE(Writes().empty());

    // A driver value of 3 is shown as 0; a dragged slider writes every position, truncated.
    EXPECT_EQ(page->OnSliderChanged(L"LustraLevel", 4.9f, 0), 1);
    EXPECT_EQ(Value(kSpeaker, L"LUSTRANE_LEVEL"), 8);
    EXPECT_EQ(box->GetText(), L"4");
    // The device now holds 3 while the page remembers 8, so IsModified reports the difference
    // until InitUI re-reads it.
    SetValue(kSpeaker, L"LUSTRANE_LEVEL", L"3");
    EXPECT_TRUE(page->IsModified());
    page->InitUI();
    EXPECT_EQ(box->GetText(), L"0");

    // A value typed but not committed is dropped when the box loses the focus.
    box->SetText(L"5", FALSE);
    // Acts as the focus loss: the uncommitted "5" is replaced by the stored level's text.
    page->ValidateText(L"LevelTextBox", L"5");
    EXPECT_EQ(box->GetText(), L"0");

    // The reset writes the sent 7, and nothing when the level already is 3.
    Click(L"ResetLustra");
    EXPECT_EQ(Value(kSpeaker, L"LUSTRANE_LEVEL"), 7);
    EXPECT_EQ(box->GetText(), L"3");
    ClearCalls();
    Click(L"ResetLustra");
    EXPECT_TRUE(Writes().empty());

    // Switched off, the content greys.
    Click(L"BtnEnableLustrane");
    EXPECT_EQ(Value(kSpeaker, L"Enable_LUSTRANE_LFX"), 0);
    // With the switch off, both the content and the logo are disabled.
    EXPECT_FALSE(Enabled(L"MainContent"));
    EXPECT_FALSE(Enabled(L"Lustrane_Logo"));
    EXPECT_EQ(notifications.back(), L"Enable_LUSTRANE_LFX=1");
}

// A value the device changed reaches the shown page through the main window's re-check timer:
// not before the timer's period has passed, and then without any other prompt.
TEST_F(LustranePageTest, ADeviceChangeShowsOnThePageAtTheMainWindowsNextRecheck)
{
    auto* page = OpenAtLevel(L"10");
    ASSERT_NE(page, nullptr);
    auto* box = LevelBox();
    ASSERT_EQ(box->GetText(), L"6");
    // This first re-check lines the timer up, so the next one falls exactly one period later.
    clock.Advance(kMainTimerPeriod);  // a re-check with nothing changed

    SetValue(kSpeaker, L"LUSTRANE_LEVEL", L"8");
    // One tick short of the period, the device differs from the page but nothing has been re-read
    // yet.
    clock.Advance(kMainTimerPeriod - 1);
    EXPECT_TRUE(page->IsModified());
    EXPECT_EQ(box->GetText(), L"6");
    // The last tick fires the re-check: sent 8 is read, shown as 4 on both box and slider, and the
    // page no longer reports a change.
    clock.Advance(1);
    EXPECT_FALSE(page->IsModified());
    EXPECT_EQ(box->GetText(), L"4");
    EXPECT_FLOAT_EQ(ControlAs<IxSkinSlider>(L"LustraLevel")->GetPos(), 4.0f);
}

TEST_F(EffectPageTest, DynamicBassRangesAndItsModeOnSwitchingOn)
{
    auto* page = Page<CQeltDynamicBassHandler>(L"HeadPhoneQeltDynamicBass");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ControlAs<IxSkinTextBox>(L"FrequencyTextBox")->GetText(), L"200");  // nothing read yet
    EXPECT_EQ(ControlAs<IxSkinTextBox>(L"LevelTextBox")->GetText(), L"5");
    // 100 and 400 are the inclusive bounds, so 99 and 401 each give the range message; an accepted
    // text is written as its own number.
    for (const auto& [text, accepted] : std::vector<std::pair<const wchar_t*, bool>>{
             {L"100", true}, {L"400", true}, {L"99", false}, {L"401", false}}) {
        messages.clear();
        page->OnTextBoxCommit(L"FrequencyTextBox", text);
        EXPECT_EQ(messages.empty(), accepted) << text;
        if (accepted) {
            EXPECT_EQ(Value(kHeadPhone, L"VIRTUALBASS_CutOffFrequency"), _wtoi(text));
        } else {
            EXPECT_EQ(messages[0].text, L"Please input 100 -- 400");
        }
    }
    // 11 is one above the 0..10 level range.
    page->OnTextBoxCommit(L"LevelTextBox", L"11");
    EXPECT_EQ(messages.back().text, L"Please input 0 -- 10");
    page->OnTextBoxCommit(L"LevelTextBox", L"7");  // sent as shown
    EXPECT_EQ(Value(kHeadPhone, L"VIRTUALBASS_Level"), 7);
    page->OnButtonClicked(L"ResetBassLevel");  // the page is off: no click reaches it
    // The reset writes 5, the same level the box showed before anything was read.
    EXPECT_EQ(Value(kHeadPhone, L"VIRTUALBASS_Level"), 5);

    // On writes the mode even when the switch write fails; off leaves the mode alone.
    FailWrites(L"Enable_VIRTUALBASS_LFX", 1);
    ClearCalls();
    // The first switch write fails, so SetEnable returns 0 and GetEnable stays 0; two writes are
    // still recorded, with VIRTUALBASS_Mode 1 as the second.
    EXPECT_EQ(page->SetEnable(1), 0);
    auto writes = Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1], (std::pair<std::wstring, int>{L"VIRTUALBASS_Mode", 1}));
    EXPECT_EQ(page->GetEnable(), 0);
    // Only one write was set to fail (count 1), so this click succeeds.
    Click(L"BtnEnableDynamicBass");
    EXPECT_EQ(Value(kHeadPhone, L"Enable_VIRTUALBASS_LFX"), 1);
    ClearCalls();
    Click(L"BtnEnableDynamicBass");
    writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].first, L"Enable_VIRTUALBASS_LFX");
    EXPECT_EQ(page->Reserved(3), 0);
}

TEST_F(EffectPageTest, SmartVolumeModeAndVoiceClarityLevels)
{
    SetValue(kSpeaker, L"Enable_ADAPTIVEVOLUME_GFX", L"1");
    SetValue(kSpeaker, L"ADAPTIVEVOLUME_MODE", L"2");
    SetValue(kSpeaker, L"ADAPTIVEVOLUME_LEVEL", L"35");
    auto* volume = Page<CQeltSmartVolHandler>(L"SpeakerQeltSmartVolume");
    ASSERT_NE(volume, nullptr);
    // Device mode 2 is read as member mode 1, and the combo shows index 1.
    EXPECT_EQ(volume->GetMode(), 1);
    EXPECT_EQ(ControlAs<IxSkinComboBox>(L"Mode")->GetCurSel(), 1);
    EXPECT_EQ(ControlAs<IxSkinTextBox>(L"LevelTextBox")->GetText(), L"35");  // shown as sent
    // 80.8 becomes 80 and is written unchanged, since this level is sent as shown.
    volume->OnSliderChanged(L"VolumeLevel", 80.8f, 0);
    EXPECT_EQ(Value(kSpeaker, L"ADAPTIVEVOLUME_LEVEL"), 80);
    volume->OnTextBoxCommit(L"LevelTextBox", L"101");
    EXPECT_EQ(messages.back().text, L"Please input 0 -- 100");
    // Index 0 writes mode 0 and notifies with flag 0.
    volume->OnComboSelChanged(L"Mode", 0);
    EXPECT_EQ(Value(kSpeaker, L"ADAPTIVEVOLUME_MODE"), 0);
    EXPECT_EQ(notifications.back(), L"ADAPTIVEVOLUME_MODE=0");
    EXPECT_EQ(volume->GetMode(), 1);  // the member follows reads only
    SetValue(kSpeaker, L"ADAPTIVEVOLUME_MODE", L"1");
    EXPECT_TRUE(volume->IsModified());

    SetValue(kMicIn, L"Enable_VOICECLARITY_LFX", L"1");
    SetValue(kMicIn, L"VOICECLARITY_LEVEL", L"9");
    auto* clarity = Page<CQeltVoiceClarityHandler>(L"MicInQeltVoiceClarity");
    ASSERT_NE(clarity, nullptr);
    // The device's voice level 9 shows as 5, while the noise-suppression level below is shown as
    // sent.
    EXPECT_EQ(ControlAs<IxSkinTextBox>(L"LevelTextBox")->GetText(), L"5");
    // 12.5 becomes 12; with a last argument of 1, the value is still written and shown.
    EXPECT_EQ(clarity->OnSliderChanged(L"SuppLevel", 12.5f, 1), 1);
    EXPECT_EQ(Value(kMicIn, L"VOICECLARITY_NOISESUPP_LEVEL"), 12);
    EXPECT_EQ(ControlAs<IxSkinTextBox>(L"SuppLevelTextBox")->GetText(), L"12");
    clarity->OnTextBoxCommit(L"SuppLevelTextBox", L"21");
    EXPECT_EQ(messages.back().text, L"Please input 0 -- 20");
    Click(L"ResetVoiceLevel");
    EXPECT_EQ(Value(kMicIn, L"VOICECLARITY_LEVEL"), 7);
    // A slider name this page does not own returns 0.
    EXPECT_EQ(clarity->OnSliderChanged(L"LustraLevel", 2, 0), 0);
}

TEST_F(EffectPageTest, BassManagementLevelSpeakersAndDiagram)
{
    SetValue(kSpeaker, L"Enable_BM_GFX", L"1");
    SetValue(kSpeaker, L"BM_Slider_BassLevel", L"20");
    SetValue(kSpeaker, L"BM_LargeSpeaker", L"529");  // 0x211: front, side and back left
    auto* page = Page<CWendralHandler>(L"SpeakerWendral");
    ASSERT_NE(page, nullptr);
    // Sent 20 minus 12 gives shown 8 on both the member and the slider.
    EXPECT_EQ(page->GetBassLevel(), 8);
    EXPECT_FLOAT_EQ(ControlAs<IxSkinSlider>(L"BassLevel")->GetPos(), 8.0f);
    // The mask holds only left-speaker bits, yet each pair's combo shows large (index 1), while
    // the centre combo shows small.
    for (const wchar_t* combo : {L"FrontLR", L"SideLR", L"BackLR"})
        EXPECT_EQ(ControlAs<IxSkinComboBox>(combo)->GetCurSel(), 1) << combo;
    EXPECT_EQ(ControlAs<IxSkinComboBox>(L"CenterCombox")->GetCurSel(), 0);
    // The diagram draws each speaker from its own bit: front left large, front right small.
    EXPECT_TRUE(Control(L"FrontL_LARGE")->IsVisible());
    EXPECT_FALSE(Control(L"FrontL")->IsVisible());
    EXPECT_TRUE(Control(L"FrontR")->IsVisible());
    EXPECT_TRUE(Control(L"ImgWoofer")->IsVisible());

    // The shown level is sent 12 higher.
    page->OnSliderChanged(L"BassLevel", -5.5f, 0);
    // -5.5 becomes shown -5, sent as -5 + 12 = 7.
    EXPECT_EQ(Value(kSpeaker, L"BM_Slider_BassLevel"), 7);
    page->OnSliderChanged(L"CutFrequency", 120.9f, 0);
    EXPECT_EQ(Value(kSpeaker, L"BM_Slider_Frequency"), 120);

    // A pair is written speaker by speaker.
    SetValue(kSpeaker, L"BM_LargeSpeaker", L"0");
    // The mask is cleared and re-read, so the pair's writes start from 0.
    page->InitUI();
    ClearCalls();
    // Choosing large for the front pair writes two masks: first 0x1 with the left speaker alone,
    // then 0x3 with both.
    page->OnComboSelChanged(L"FrontLR", 1);
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].second, 0x1);
    EXPECT_EQ(writes[1].second, 0x3);
    EXPECT_TRUE(Control(L"FrontR_LARGE")->IsVisible());
    EXPECT_FALSE(Control(L"FrontR")->IsVisible());
    EXPECT_EQ(notifications.back(), L"BM_LargeSpeaker=0");
}

TEST_F(EffectPageTest, TheSpeakerDiagramFollowsTheChannelCount)
{
    // With 4 channels, the diagram hides the centre, the side pair and the woofer with their
    // combos and titles, and keeps the front and back pairs.
    SetValue(kSpeaker, L"DevChannelNumControl", L"4");
    auto* page = Page<CWendralHandler>(L"SpeakerWendral");
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetChannelCount(), 4);
    for (const wchar_t* hidden : {L"Center", L"Center_LARGE", L"SideLS", L"SideRS_LARGE", L"CenterCombox",
                                  L"ComboxTitle_C", L"SideLR", L"ComboxTitle_LsRs", L"ImgWoofer"})
        EXPECT_FALSE(Control(hidden)->IsVisible()) << hidden;
    for (const wchar_t* shown : {L"FrontL", L"BackLB", L"BackRB", L"BackLR", L"ComboxTitle_LbRb", L"FrontLR"})
        EXPECT_TRUE(Control(shown)->IsVisible()) << shown;
    // Enable_BM_GFX was never set, so the content starts disabled until the switch is clicked.
    EXPECT_FALSE(Enabled(L"MainContent"));
    Click(L"BtnEnableWendral");
    EXPECT_EQ(Value(kSpeaker, L"Enable_BM_GFX"), 1);
    EXPECT_TRUE(Enabled(L"MainContent"));
    EXPECT_GT(CountPixels(L"BtnEnableWendral", AccentColour), 20);
}

TEST_F(EffectPageTest, HardwareToneWritesFloatsAndComparesWithATolerance)
{
    auto* page = Page<CSpeakerHWEQHandler>(L"HeadPhoneHWEQ");
    ASSERT_NE(page, nullptr);
    // All three HWEQ panels share this one handler name.
    EXPECT_EQ(page->GetHandlerName(), L"SpeakerHWEQ");
    EXPECT_EQ(page->OnSliderChanged(L"BassLevel", 3.5f, 0), 1);
    EXPECT_FLOAT_EQ(FloatValue(kHeadPhone, L"HWEQBassControl"), 3.5f);
    EXPECT_EQ(notifications.back(), L"HWEQBassControl=0");
    // A last argument of 1 still writes the float.
    EXPECT_EQ(page->OnSliderChanged(L"TrebleLevel", -2.25f, 1), 1);
    EXPECT_FLOAT_EQ(FloatValue(kHeadPhone, L"HWEQTrebleControl"), -2.25f);
    EXPECT_EQ(page->OnSliderChanged(L"Other", 1, 1), 0);

    // The tolerance lies between 0.02 and 0.05: 3.52 against the written 3.5 is no change, while
    // 3.55 is.
    EXPECT_FALSE(page->IsModified());
    SetValue(kHeadPhone, L"HWEQBassControl", L"3.52");
    EXPECT_FALSE(page->IsModified());
    SetValue(kHeadPhone, L"HWEQBassControl", L"3.55");
    EXPECT_TRUE(page->IsModified());
    page->InitUI();
    // InitUI takes the device's 3.55 as read.
    EXPECT_FLOAT_EQ(ControlAs<IxSkinSlider>(L"BassLevel")->GetPos(), 3.55f);
}

TEST_F(EffectPageTest, EveryEffectPageOfTheSkinOpensWithItsHandler)
{
    // Each page needs its skin file apo<panel>.nml in the skin folder, must open with a handler of
    // the listed name, and must become the side panel's current page.
    std::vector<std::pair<std::wstring, std::wstring>> pages = {
        {L"SpeakerEQ", L"SpeakerEQHandler"},
        {L"SpeakerQuarterEQ", L"SpeakerQuarterEQHandler"},
        {L"HeadPhoneEQ", L"HeadPhoneEQHandler"},
        {L"SPDIFOutEQ", L"SPDIFOutEQHandler"},
        {L"HeadsetEQ", L"HeadsetEQHandler"},
        {L"SpeakerKaraoke", L"SpeakerKaraokeHandler"},
        {L"SpeakerQuarterKaraoke", L"SpeakerKaraokeHandler"},
        {L"HeadPhoneQeltChorvelle", L"HeadPhoneKaraokeHandler"},
        {L"HeadsetQeltChorvelle", L"HeadsetKaraokeHandler"},
        {L"SPDIFOutKaraoke", L"SPDIFOutKaraokeHandler"},
        {L"MicInKaraoke", L"MicInKaraokeHandler"},
        {L"MicInQeltOrlinde", L"MicInKaraokeHandler"},
        {L"DesktopMicKaraoke", L"MicInKaraokeHandler"},
        {L"DesktopMicQeltOrlinde", L"MicInKaraokeHandler"},
        {L"SpeakerWendral", L"WendralHandler"},
        {L"SpeakerHWEQ", L"SpeakerHWEQ"},
        {L"SpeakerQuarterHWEQ", L"SpeakerHWEQ"},
        {L"HeadPhoneHWEQ", L"SpeakerHWEQ"},
        {L"MicInQeltVoiceClarity", L"QeltVoiceClarityHandler"},
        {L"DesktopMicQeltVoiceClarity", L"QeltVoiceClarityHandler"},
    };
    // Adds the four level effects for each of the five outputs, 20 more pages found by
    // MakeHandler's substring checks.
    for (const wchar_t* endpoint : {L"Speaker", L"SpeakerQuarter", L"HeadPhone", L"Headset", L"SPDIFOut"}) {
        pages.emplace_back(std::wstring(endpoint) + L"QeltLustrane", L"QeltLustraneHandler");
        pages.emplace_back(std::wstring(endpoint) + L"QeltDynamicBass", L"QeltDynamicBassHandler");
        pages.emplace_back(std::wstring(endpoint) + L"QeltSmartVolume", L"QeltSmartVolHandler");
        pages.emplace_back(std::wstring(endpoint) + L"QeltVoiceClarity", L"QeltVoiceClarityHandler");
    }
    for (const auto& [panel, handlerName] : pages) {
        const std::wstring file = AppServices().GetSkinFolder() + L"apo" + panel + L".nml";
        // An EXPECT rather than an ASSERT, so a missing skin file still lets the open be tried.
        EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES) << panel;
        IHandler* handler = Open(panel);
        ASSERT_NE(handler, nullptr) << panel;
        EXPECT_EQ(handler->GetHandlerName(), handlerName);
        EXPECT_EQ(main->GetSidePanelName(), panel);
    }
}

// What the user typed and the reset button, as the page shows them: an out-of-range text is
// replaced by the stored level, a text naming the stored level is only tidied, the reset
// moves the slider too, and with the effect off only the switch counts as a change.
TEST_F(LustranePageTest, LevelTextsResetAndChangesOfASwitchedOffEffect)
{
    // Sent 8 opens as shown 4.
    auto* page = OpenAtLevel(L"8");
    ASSERT_NE(page, nullptr);
    auto* box = LevelBox();
    ASSERT_EQ(box->GetText(), L"4");

    box->SetText(L"9", FALSE);
    // Shown 9 is out of range: one message, and the box returns to the stored 4.
    page->OnTextBoxCommit(L"LevelTextBox", L"9");
    EXPECT_EQ(box->GetText(), L"4");
    ASSERT_EQ(messages.size(), 1u);

    ClearCalls();
    box->SetText(L"04", FALSE);
    // "04" names the stored level, so nothing is written and the text becomes "4".
    page->OnTextBoxCommit(L"LevelTextBox", L"04");
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(box->GetText(), L"4");

    Click(L"ResetLustra");
    EXPECT_EQ(Value(kSpeaker, L"LUSTRANE_LEVEL"), 7);
    // Sent 7 puts the slider at shown 3.
    EXPECT_FLOAT_EQ(ControlAs<IxSkinSlider>(L"LustraLevel")->GetPos(), 3.0f);

    Click(L"BtnEnableLustrane");
    ASSERT_EQ(Value(kSpeaker, L"Enable_LUSTRANE_LFX"), 0);
    // With the switch off, a changed level alone does not count; turning the switch on does.
    SetValue(kSpeaker, L"LUSTRANE_LEVEL", L"10");
    EXPECT_FALSE(page->IsModified());
    SetValue(kSpeaker, L"Enable_LUSTRANE_LFX", L"1");
    EXPECT_TRUE(page->IsModified());
}

// A bass-management value the device changes on its own shows at the main window's next
// re-check while the page is on; switched off, only the switch and the channel count count.
TEST_F(EffectPageTest, BassManagementValuesTheDeviceChangesShowAtTheNextRecheck)
{
    SetValue(kSpeaker, L"Enable_BM_GFX", L"1");
    SetValue(kSpeaker, L"DevChannelNumControl", L"4");
    ASSERT_NE(Page<CWendralHandler>(L"SpeakerWendral"), nullptr);
    // A quiet re-check first, so each ChangeOnDevice below lands on the next re-check.
    clock.Advance(kMainTimerPeriod);
    auto change = [this](const wchar_t* key, const wchar_t* value) { ChangeOnDevice(kSpeaker, key, value); };
    // Sent 15 minus 12 shows as 3.
    change(L"BM_Slider_BassLevel", L"15");
    EXPECT_FLOAT_EQ(ControlAs<IxSkinSlider>(L"BassLevel")->GetPos(), 3.0f);
    change(L"BM_Slider_Frequency", L"150");
    EXPECT_FLOAT_EQ(ControlAs<IxSkinSlider>(L"CutFrequency")->GetPos(), 150.0f);
    change(L"BM_LargeSpeaker", L"48");  // both back speakers large
    EXPECT_EQ(ControlAs<IxSkinComboBox>(L"BackLR")->GetCurSel(), 1);
    EXPECT_TRUE(Control(L"BackLB_LARGE")->IsVisible());
    // Going from 4 to 6 channels brings back the woofer and the centre combo.
    change(L"DevChannelNumControl", L"6");
    EXPECT_TRUE(Control(L"ImgWoofer")->IsVisible());
    EXPECT_TRUE(Control(L"CenterCombox")->IsVisible());
    change(L"Enable_BM_GFX", L"0");
    EXPECT_FALSE(Enabled(L"MainContent"));
    // Switched off, the page ignores this level, so the slider stays at 3.
    change(L"BM_Slider_BassLevel", L"20");
    EXPECT_FLOAT_EQ(ControlAs<IxSkinSlider>(L"BassLevel")->GetPos(), 3.0f);
}

// The hardware tone shows both of the device's values, tells of a treble move, and follows a
// treble the device changes.
TEST_F(EffectPageTest, HardwareTrebleIsShownToldAndFollowed)
{
    SetValue(kHeadPhone, L"HWEQTrebleControl", L"-2.5");
    auto* page = Page<CSpeakerHWEQHandler>(L"HeadPhoneHWEQ");
    ASSERT_NE(page, nullptr);
    EXPECT_FLOAT_EQ(ControlAs<IxSkinSlider>(L"TrebleLevel")->GetPos(), -2.5f);
    // A treble move notifies with flag 0, like the other levels.
    page->OnSliderChanged(L"TrebleLevel", 1.0f, 1);
    ASSERT_FALSE(notifications.empty());
    EXPECT_EQ(notifications.back(), L"HWEQTrebleControl=0");
    // One re-check passes first; the device's 1.5 then shows after the next one.
    clock.Advance(kMainTimerPeriod);
    SetValue(kHeadPhone, L"HWEQTrebleControl", L"1.5");
    clock.Advance(kMainTimerPeriod);
    EXPECT_FLOAT_EQ(ControlAs<IxSkinSlider>(L"TrebleLevel")->GetPos(), 1.5f);
}

// A channel count the diagram has no layout for shows every speaker; the switch and the cut-off
// frequency are told to the main window.
TEST_F(EffectPageTest, BassManagementShowsEverySpeakerForOtherCountsAndTellsItsChanges)
{
    std::wstring scenario = ScenarioText();
    // 21 is the length of "ChannelCounts=2,4,6,8", so the whole entry is replaced and a count of 3
    // becomes allowed.
    scenario.replace(scenario.find(L"ChannelCounts=2,4,6,8"), 21, L"ChannelCounts=2,3,4,6,8");
    LoadScenario(scenario);
    SetValue(kSpeaker, L"DevChannelNumControl", L"3");
    auto* page = Page<CWendralHandler>(L"SpeakerWendral");
    ASSERT_NE(page, nullptr);
    // For each entry of WendralSpeakerTable, at least one of its two images must be visible.
    for (const WendralSpeaker& speaker : WendralSpeakerTable) {
        EXPECT_TRUE(Control(speaker.smallImage)->IsVisible() || Control(speaker.largeImage)->IsVisible())
            << speaker.smallImage;
    }
    Click(L"BtnEnableWendral");
    ASSERT_FALSE(notifications.empty());
    EXPECT_EQ(notifications.back(), L"Enable_BM_GFX=1");
    // The cut-off frequency notifies with flag 0, as a level does.
    page->OnSliderChanged(L"CutFrequency", 80.0f, 0);
    EXPECT_EQ(notifications.back(), L"BM_Slider_Frequency=0");
}
