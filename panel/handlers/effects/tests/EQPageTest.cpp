// The EQ page: built-in presets and their matching, the switch, and the user presets with
// their file.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "EffectPageFixture.h"
#include "base/Helpers.h"
#include "handlers/effects/EQHandler.h"
#include "handlers/effects/EQPresetFile.h"
#include "ui/SkinButton.h"
#include "ui/ControlText.h"
#include "ui/SkinComboBox.h"
#include "ui/SkinDropList.h"
#include "ui/SkinSlider.h"
#include "ui/SkinTextBox.h"
#include "uitest/ui_test_support.h"

using namespace effecttest;

namespace {

std::string Record(const std::wstring& name, const EqGains& gains, UINT32 length)
{
    std::string bytes(reinterpret_cast<const char*>(&length), 4);
    for (wchar_t unit : name) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    bytes.append(reinterpret_cast<const char*>(gains.data()), sizeof(float) * gains.size());
    return bytes;
}
std::string Record(const std::wstring& name, const EqGains& gains)
{
    return Record(name, gains, static_cast<UINT32>(name.size()));
}

std::string ReadFile(const std::wstring& path)
{
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

const EqGains kCurveA{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
const EqGains kCurveB{{-1, -2, -3, -4, -5, -6, -7, -8, -9, -10}};
const EqGains kCurveC{{3, 3, 3, 3, 3, 3, 3, 3, 3, 3}};
// The least height the skin gives a row of the user-preset list, large enough to hit.
constexpr int kEqListItemHeight = 22;

struct EQPageTest : EffectPageTest {
    CEQHandler* page = nullptr;

    void OpenSpeaker()
    {
        page = Page<CEQHandler>(L"SpeakerEQ");
        ASSERT_NE(page, nullptr);
    }
    void SetBands(int device, const EqGains& gains)
    {
        for (int band = 0; band < kEqBandCount; ++band)
            SetValue(device, EqBandTable[band].key, std::to_wstring(static_cast<int>(gains[band])));
    }
    bool Checked(const std::wstring& name) { return ControlAs<IxSkinButton>(name)->GetCheck() != 0; }
    std::wstring PresetFile() { return data.Path() + L"\\EffectPlugins\\SpeakerEQProfile.dat"; }
    std::vector<std::wstring> ListItems()
    {
        std::vector<std::wstring> items;
        auto* list = ControlAs<IxSkinComboBox>(L"EQProfileList");
        for (int i = 0; i < list->GetCount(); ++i)
            items.push_back(list->GetItemName(i));
        return items;
    }
    // The user sets a curve by hand, types a name and saves.
    int SaveAs(const std::wstring& name)
    {
        ControlAs<IxSkinTextBox>(L"EQProfileName")->SetText(name, FALSE);
        return page->SaveUserPreset();
    }
    void Curve(const EqGains& gains)
    {
        for (int band = 0; band < kEqBandCount; ++band)
            page->OnSliderChanged(EqBandTable[band].slider, gains[band], 1);
    }
};

}  // namespace

TEST(EqPresets, EveryBuiltInCurveMatchesItsOwnIndexWithinTheTolerance)
{
    for (int preset = 0; preset < kEqBuiltInPresetCount; ++preset)
        EXPECT_EQ(FindEqPreset(EqPresetTable[preset]), preset);
    EqGains close = EqPresetTable[5];
    close[9] += 0.04f;
    EXPECT_EQ(FindEqPreset(close), 5);
    close[9] += 0.03f;  // 0.07 off
    EXPECT_EQ(FindEqPreset(close), kEqUserDefined);
    EXPECT_EQ(FindEqPreset(EqGains{}), 11);  // flat is "Default"
}

TEST(EqPresetFile, RecordsAreReadUpToTheFirstBadOne)
{
    // Two records of one name keep the first.
    EXPECT_EQ(ParseEqUserPresets(Record(L"A", kCurveA) + Record(L"A", kCurveB)).at(L"A"), kCurveA);
    // A length of 0 ends the file even when more follows.
    EXPECT_EQ(ParseEqUserPresets(Record(L"A", kCurveA) + std::string(4, '\0') + Record(L"B", kCurveB)).size(), 1u);
    // A record cut short by the end of the file, or of a name longer than 255 units, stops the
    // reading; the presets before it stay.
    const std::string whole = Record(L"A", kCurveA) + Record(L"B", kCurveB);
    for (size_t cut = 1; cut < Record(L"B", kCurveB).size(); cut += 7)
        EXPECT_EQ(ParseEqUserPresets(whole.substr(0, whole.size() - cut)).size(), 1u) << cut;
    EXPECT_EQ(ParseEqUserPresets(Record(L"A", kCurveA) + Record(std::wstring(256, L'x'), kCurveB)).size(), 1u);
    EXPECT_EQ(
        ParseEqUserPresets(Record(L"A", kCurveA) + Record(L"B", kCurveB, 0xFFFFFFFF) + Record(L"C", kCurveC)).size(),
        1u);
    EXPECT_EQ(ParseEqUserPresets(Record(std::wstring(255, L'x'), kCurveB)).size(), 1u);
    // A name ends at its first 0 unit.
    EXPECT_EQ(ParseEqUserPresets(Record(std::wstring(L"Ab\0cd", 5), kCurveA)).count(L"Ab"), 1u);
    // Written back in name order, byte for byte what was read.
    const std::string sorted = Record(L"A", kCurveA) + Record(L"B", kCurveB) + Record(L"C", kCurveC);
    EXPECT_EQ(SerializeEqUserPresets(ParseEqUserPresets(sorted)), sorted);
}

TEST_F(EQPageTest, BandsShowTheMatchingPresetAndAMovedBandTheUserCurve)
{
    SetValue(kSpeaker, L"Enable_EQ_GFX", L"1");
    SetBands(kSpeaker, EqPresetTable[0]);
    OpenSpeaker();
    EXPECT_EQ(page->GetCurrentPreset(), 0);
    EXPECT_TRUE(Checked(L"BtnDance"));
    EXPECT_FALSE(Checked(L"BtnUserDefine"));
    EXPECT_GT(CountPixels(L"BtnDance", CheckedPreset), 200);
    EXPECT_EQ(CountPixels(L"BtnRap", CheckedPreset), 0);
    EXPECT_FLOAT_EQ(ControlAs<IxSkinSlider>(L"Hz4K")->GetPos(), 12.0f);

    // The user drags the 30 Hz band: every reported position is written, truncated.
    EXPECT_EQ(page->OnSliderChanged(L"Hz30", 6.7f, 0), 1);
    EXPECT_EQ(Value(kSpeaker, L"EQ_Slider1"), 6);
    EXPECT_FLOAT_EQ(page->GetBandGains()[0], 6.7f);
    EXPECT_TRUE(Checked(L"BtnUserDefine"));
    EXPECT_FALSE(Checked(L"BtnDance"));
    EXPECT_GT(CountPixels(L"BtnUserDefine", CheckedPreset), 200);
    EXPECT_EQ(CountPixels(L"BtnDance", CheckedPreset), 0);
    EXPECT_EQ(notifications, std::vector<std::wstring>{L"EQ_Slider1=0"});
    EXPECT_EQ(page->OnSliderChanged(L"Hz30", -3.7f, 1), 1);
    EXPECT_EQ(Value(kSpeaker, L"EQ_Slider1"), -3);

    // A preset button writes its curve band by band.
    ClearCalls();
    Click(L"BtnRock");
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 10u);
    for (int band = 0; band < kEqBandCount; ++band) {
        EXPECT_EQ(writes[band].first, EqBandTable[band].key);
        EXPECT_EQ(writes[band].second, static_cast<int>(EqPresetTable[5][band]));
    }
    EXPECT_EQ(page->GetCurrentPreset(), 5);
    EXPECT_FLOAT_EQ(ControlAs<IxSkinSlider>(L"Hz250")->GetPos(), -12.0f);
    // The highlight moves to the clicked preset at once.
    EXPECT_TRUE(Checked(L"BtnRock"));
    EXPECT_FALSE(Checked(L"BtnUserDefine"));
    EXPECT_GT(CountPixels(L"BtnRock", CheckedPreset), 200);
    EXPECT_EQ(CountPixels(L"BtnUserDefine", CheckedPreset), 0);
    EXPECT_EQ(page->ApplyPreset(12), 0);
    EXPECT_EQ(page->GetCurrentPreset(), 5);
}

// A band the device refuses keeps the curve it had, so the preset buttons still show it; a
// preset button tells the main window of every band.
TEST_F(EQPageTest, ARefusedBandKeepsTheCurveAndAPresetTellsEveryBand)
{
    SetValue(kSpeaker, L"Enable_EQ_GFX", L"1");
    SetBands(kSpeaker, EqPresetTable[0]);
    OpenSpeaker();
    FailWrites(L"EQ_Slider1");
    EXPECT_EQ(page->OnSliderChanged(L"Hz30", 9.0f, 1), 0);
    EXPECT_EQ(Value(kSpeaker, L"EQ_Slider1"), 5);
    EXPECT_FLOAT_EQ(page->GetBandGains()[0], 5.0f);
    EXPECT_GT(CountPixels(L"BtnDance", CheckedPreset), 200);
    EXPECT_EQ(CountPixels(L"BtnUserDefine", CheckedPreset), 0);

    // The user-defined button and the delete button with no stored curve say so, and the page
    // stays as it was.
    messages.clear();
    Click(L"BtnDelete");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, AppServices().GetLanguageString(L"ml_SpeakerEQ_ProfileName_DeleteError"));
    messages.clear();
    Click(L"BtnUserDefine");
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(Checked(L"BtnDance"));
    EXPECT_EQ(CountPixels(L"BtnUserDefine", CheckedPreset), 0);

    notifications.clear();
    Click(L"BtnRock");
    std::vector<std::wstring> told;
    for (int band = 1; band <= kEqBandCount; ++band)
        told.push_back(L"EQ_Slider" + std::to_wstring(band) + L"=0");
    EXPECT_EQ(notifications, told);
}

TEST_F(EQPageTest, TheSwitchEnablesThePageAndOnlyItsBandsAreCompared)
{
    OpenSpeaker();  // nothing set yet: every read fails and counts as 0
    EXPECT_TRUE(Checked(L"BtnDefault"));
    for (const wchar_t* name : {L"Hz30", L"Text16K", L"EQ_Logo", L"BtnDance", L"BtnUserDefine", L"BtnSave",
                                L"BtnDelete", L"EQProfileName", L"EQProfileList"})
        EXPECT_FALSE(Enabled(name)) << name;
    EXPECT_TRUE(Enabled(L"BtnEnableEQ"));
    EXPECT_GT(CountPixels(L"Text16K", DimmedText), 0);
    EXPECT_EQ(CountPixels(L"BtnEnableEQ", AccentColour), 0);

    Click(L"BtnEnableEQ");
    EXPECT_EQ(Value(kSpeaker, L"Enable_EQ_GFX"), 1);
    EXPECT_TRUE(Enabled(L"Hz30"));
    EXPECT_TRUE(Enabled(L"EQProfileList"));
    EXPECT_GT(CountPixels(L"BtnEnableEQ", AccentColour), 20);
    EXPECT_GT(CountPixels(L"Text16K", LightText), 0);
    EXPECT_EQ(notifications.back(), L"Enable_EQ_GFX=1");

    // A band changed from outside is a change of the page only while the EQ is on.
    EXPECT_FALSE(page->IsModified());
    SetValue(kSpeaker, L"EQ_Slider4", L"5");
    EXPECT_TRUE(page->IsModified());
    SetValue(kSpeaker, L"Enable_EQ_GFX", L"0");
    EXPECT_TRUE(page->IsModified());  // the switch itself
    page->InitUI();
    SetValue(kSpeaker, L"EQ_Slider4", L"7");
    EXPECT_FALSE(page->IsModified());
}

TEST_F(EQPageTest, UserPresetsAreSavedInNameOrderAppliedAndDeleted)
{
    SetValue(kSpeaker, L"Enable_EQ_GFX", L"1");
    OpenSpeaker();
    Curve(kCurveA);
    EXPECT_EQ(SaveAs(L"A"), 1);
    Curve(kCurveC);
    EXPECT_EQ(SaveAs(L"  C  "), 1);  // spaces around the name are dropped
    Curve(kCurveB);
    EXPECT_EQ(SaveAs(L"B"), 1);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(ListItems(), (std::vector<std::wstring>{L"A", L"B", L"C"}));
    EXPECT_EQ(ControlAs<IxSkinComboBox>(L"EQProfileList")->GetCurSel(), 1);
    EXPECT_EQ(settings->EQIndex, 1);
    EXPECT_EQ(ControlAs<IxSkinTextBox>(L"EQProfileName")->GetText(), L"");
    const EqUserPresetMap stored = ParseEqUserPresets(ReadFile(PresetFile()));
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored.at(L"C"), kCurveC);
    EXPECT_TRUE(GetFileAttributesW(PresetFile().c_str()) & FILE_ATTRIBUTE_HIDDEN);

    // Choosing an entry applies its curve; the page is then in the user-defined state.
    ClearCalls();
    page->OnComboSelChanged(L"EQProfileList", 0);
    EXPECT_EQ(Value(kSpeaker, L"EQ_Slider10"), 10);
    EXPECT_EQ(Writes().size(), 10u);
    EXPECT_EQ(settings->EQIndex, 0);
    EXPECT_TRUE(Checked(L"BtnUserDefine"));

    // A new page reads the file back and selects what the settings hold.
    // A choice beyond the list selects its last entry.
    settings->EQIndex = 7;
    page = Page<CEQHandler>(L"SpeakerEQ");
    EXPECT_EQ(page->GetUserPresets().size(), 3u);
    EXPECT_EQ(ControlAs<IxSkinComboBox>(L"EQProfileList")->GetCurSel(), 2);
    // An entry whose curve the bands already show writes nothing.
    page->OnComboSelChanged(L"EQProfileList", 0);
    ClearCalls();
    page->OnComboSelChanged(L"EQProfileList", 0);
    EXPECT_TRUE(Writes().empty());

    // Deleting the last entry selects the new last one and, in the user-defined state, applies it.
    page->OnComboSelChanged(L"EQProfileList", 2);
    EXPECT_EQ(Value(kSpeaker, L"EQ_Slider1"), 3);
    Click(L"BtnDelete");
    EXPECT_EQ(ListItems(), (std::vector<std::wstring>{L"A", L"B"}));
    EXPECT_EQ(ControlAs<IxSkinComboBox>(L"EQProfileList")->GetCurSel(), 1);
    EXPECT_EQ(Value(kSpeaker, L"EQ_Slider1"), -1);
    EXPECT_EQ(ParseEqUserPresets(ReadFile(PresetFile())).size(), 2u);

    // Only spaces are trimmed: a tab stays part of the name.
    Curve(kCurveC);
    EXPECT_EQ(SaveAs(L" \tD "), 1);
    EXPECT_EQ(ListItems(), (std::vector<std::wstring>{L"\tD", L"A", L"B"}));
}

TEST_F(EQPageTest, ASaveIsRefusedWithItsMessage)
{
    SetValue(kSpeaker, L"Enable_EQ_GFX", L"1");
    OpenSpeaker();
    const auto lastMessage = [this] { return messages.empty() ? std::wstring() : messages.back().text; };
    const auto text = [](const wchar_t* key) { return AppServices().GetLanguageString(key); };

    // A built-in preset is shown: refused before the name is looked at.
    EXPECT_EQ(SaveAs(L"Mine"), 0);
    EXPECT_EQ(lastMessage(), text(L"ml_SpeakerEQ_ProfileName_ContentSameAsPreset"));
    EXPECT_EQ(messages.back().type, 16u);
    EXPECT_EQ(messages.back().title, text(L"ml_DialogMsgBox_Error"));

    Curve(kCurveA);
    for (const std::wstring& bad : {std::wstring(L"   "), std::wstring(L"a*b"), std::wstring(L"x|y"),
                                    text(L"ml_SpeakerEQ_ProfileName_Prompt"), std::wstring(256, L'n')}) {
        EXPECT_EQ(SaveAs(bad), 0);
        EXPECT_EQ(lastMessage(), text(L"ml_SpeakerEQ_ProfileName_Invalid")) << bad;
    }
    EXPECT_EQ(SaveAs(L" " + text(L"ml_EQ_Rock") + L" "), 0);  // a preset button's caption
    EXPECT_EQ(lastMessage(), text(L"ml_SpeakerEQ_ProfileName_NameSameAsPreset"));
    EXPECT_EQ(SaveAs(std::wstring(255, L'n')), 1);

    // The same curve under another name, or under the same name, is the same setting.
    EXPECT_EQ(SaveAs(L"Other"), 0);
    EXPECT_EQ(lastMessage(), text(L"ml_PanelProfile_HasTheSameSettingInProfileList"));
    EXPECT_EQ(ControlAs<IxSkinTextBox>(L"EQProfileName")->GetText(), L"");

    // A stored name with another curve asks; No keeps the old entry.
    Curve(kCurveB);
    messageAnswer = IDNO;
    EXPECT_EQ(SaveAs(std::wstring(255, L'n')), 0);
    EXPECT_EQ(lastMessage(), text(L"ml_SpeakerEQ_HasTheSameUserDefineName"));
    EXPECT_EQ(messages.back().type, 68u);
    EXPECT_EQ(page->GetUserPresets().at(std::wstring(255, L'n')), kCurveA);
    messageAnswer = IDYES;
    EXPECT_EQ(SaveAs(std::wstring(255, L'n')), 1);
    EXPECT_EQ(ParseEqUserPresets(ReadFile(PresetFile())).at(std::wstring(255, L'n')), kCurveB);
}

TEST_F(EQPageTest, AFailedSaveKeepsTheOldFileByteForByte)
{
    const std::string old = Record(L"Kept", kCurveA);
    data.Put(L"EffectPlugins\\SpeakerEQProfile.dat", old);
    // The temporary file cannot be made: a folder of its name is in the way.
    CreateDirectoryW((PresetFile() + L".tmp").c_str(), nullptr);
    SetValue(kSpeaker, L"Enable_EQ_GFX", L"1");
    OpenSpeaker();
    Curve(kCurveB);
    EXPECT_EQ(SaveAs(L"New"), 0);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text, AppServices().GetLanguageString(L"ml_SpeakerEQ_ProfileName_SaveError"));
    EXPECT_EQ(ReadFile(PresetFile()), old);
    EXPECT_EQ(ListItems(), std::vector<std::wstring>{L"Kept"});
    EXPECT_EQ(page->GetUserPresets().count(L"New"), 0u);
}

TEST_F(EQPageTest, ACorruptFileGivesThePresetsBeforeTheDamage)
{
    data.Put(L"EffectPlugins\\SpeakerEQProfile.dat",
             Record(L"Good", kCurveA) + Record(L"Long", kCurveB, 100000) + Record(L"Lost", kCurveC));
    SetValue(kSpeaker, L"Enable_EQ_GFX", L"1");
    OpenSpeaker();
    EXPECT_EQ(ListItems(), std::vector<std::wstring>{L"Good"});
}

TEST_F(EQPageTest, EachEndpointFamilyHasItsFileAndMessages)
{
    const struct {
        const wchar_t* panel;
        const wchar_t* handlerName;
        const wchar_t* file;
    } cases[] = {
        {L"SpeakerQuarterEQ", L"SpeakerQuarterEQHandler", L"SpeakerQuarterEQProfile.dat"},
        {L"HeadPhoneEQ", L"HeadPhoneEQHandler", L"HeadphoneEQProfile.dat"},
        {L"SPDIFOutEQ", L"SPDIFOutEQHandler", L"SPDIFOutEQProfile.dat"},
        {L"HeadsetEQ", L"HeadsetEQHandler", L"SPDIFOutEQProfile.dat"},
    };
    for (const auto& c : cases) {
        auto* eq = Page<CEQHandler>(c.panel);
        ASSERT_NE(eq, nullptr) << c.panel;
        EXPECT_EQ(eq->GetHandlerName(), c.handlerName);
        EXPECT_EQ(eq->GetPresetFilePath(), data.Path() + L"\\EffectPlugins\\" + c.file);
    }
    // The headset page speaks with the S/PDIF messages.
    messages.clear();
    page = Page<CEQHandler>(L"HeadsetEQ");
    page->LoadUserPreset(0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, AppServices().GetLanguageString(L"ml_SPDIFOutEQ_ProfileName_LoadError"));

    // The quarter page keeps its list choice under a setting of its own.
    SetValue(kSpeakerQuarter, L"Enable_EQ_GFX", L"1");
    page = Page<CEQHandler>(L"SpeakerQuarterEQ");
    ASSERT_NE(page, nullptr);
    Curve(kCurveA);
    ASSERT_EQ(SaveAs(L"A"), 1);
    Curve(kCurveB);
    ASSERT_EQ(SaveAs(L"B"), 1);
    EXPECT_EQ(settings->QuarterEQIndex, 1);
    EXPECT_EQ(settings->EQIndex, 0);
}

// The name box shows its hint whole, in the italic it draws a hint with, in every language.
TEST_F(EQPageTest, TheNameHintFitsItsBoxInEveryLanguage)
{
    OpenSpeaker();
    auto* box = ControlAs<CxSkinTextBox>(L"EQProfileName");
    ASSERT_NE(box, nullptr);
    const std::unique_ptr<Gdiplus::Font> font = CreateControlFont(*box, Gdiplus::FontStyleItalic);
    ASSERT_NE(font, nullptr);
    const CRect text = box->GetTextRect();
    int languages = 0;
    for (const auto& folder : std::filesystem::directory_iterator(std::filesystem::path(ProgramFolder() + L"lang"))) {
        const std::wstring name = folder.path().filename().wstring();
        const std::wstring hint =
            sidepaneltest::LoadLanguage(folder.path().wstring() + L"\\")[L"ml_SpeakerEQ_ProfileName_Prompt"];
        ASSERT_FALSE(hint.empty()) << std::string(name.begin(), name.end());
        ++languages;
        ControlTextFit fit;
        ASSERT_TRUE(
            MeasureTextFit(hint, *font, Gdiplus::StringFormatFlagsNoWrap, text.Width(), text.Height(), 0, 1, fit));
        EXPECT_FALSE(fit.cut) << std::string(name.begin(), name.end()) << ": the hint needs " << fit.needed.Width
                              << " of " << text.Width() << " pixels";
    }
    EXPECT_GE(languages, 18);
}

// The dropped user-preset list draws its names in the skin's light text on its dark ground.
TEST_F(EQPageTest, TheUserPresetListShowsItsNamesReadably)
{
    SetValue(kSpeaker, L"Enable_EQ_GFX", L"1");
    OpenSpeaker();
    Curve(kCurveA);
    ASSERT_EQ(SaveAs(L"Alpha"), 1);
    Curve(kCurveB);
    ASSERT_EQ(SaveAs(L"Beta"), 1);
    uitest::PumpPending();
    auto* combo = ControlAs<CxSkinComboBox>(L"EQProfileList");
    ASSERT_NE(combo, nullptr);
    Click(L"EQProfileList");
    ASSERT_TRUE(combo->IsDroppedDown());
    CxSkinDropList* list = combo->GetDropList();
    list->Invalidate(FALSE);
    uitest::PumpPending();
    CRect client;
    list->GetClientRect(&client);
    EXPECT_GE(client.Height(), 2 * kEqListItemHeight) << "both names have a row of their own";
    EXPECT_GT(uitest::CountPixels(*list, client, LightText), 40) << "the names are not drawn light";
    combo->ToggleDropDown();
    uitest::PumpPending();
}

// The name box centres its text: the whole name is drawn and the caret after the last letter
// stands at its end, not inside the word.
TEST_F(EQPageTest, TheNameBoxShowsTheWholeNameWithTheCaretAtItsEnd)
{
    SetValue(kSpeaker, L"Enable_EQ_GFX", L"1");
    OpenSpeaker();
    Click(L"EQProfileName");
    for (wchar_t c : std::wstring(L"My preset")) {
        dialog->PostMessage(WM_CHAR, c, 0);
        uitest::PumpPending();
    }
    auto* box = ControlAs<CxSkinTextBox>(L"EQProfileName");
    ASSERT_EQ(box->GetText(), L"My preset");
    ASSERT_EQ(box->GetCaretIndex(), 9);
    RECT rect{};
    box->GetRectInHost(&rect);
    // The rightmost column of the name's letters, in box coordinates.
    int textRight = -1;
    for (int x = rect.left; x < rect.right; ++x) {
        if (CountPixels(RECT{x, rect.top, x + 1, rect.bottom}, LightText) > 0) textRight = x - rect.left;
    }
    ASSERT_GT(textRight, 0);
    const float caret = box->CaretXFromIndex(9);
    EXPECT_NEAR(caret, static_cast<float>(textRight), 3.0f);
    // The caret after "My pres" lies left of the last two letters.
    EXPECT_LT(box->CaretXFromIndex(7), static_cast<float>(textRight) - 8.0f);
    // A click just right of the name puts the caret at its end again.
    box->OnLButtonDown(0, CPoint(static_cast<int>(caret) + 2, 10));
    box->OnLButtonUp(0, CPoint(static_cast<int>(caret) + 2, 10));
    EXPECT_EQ(box->GetCaretIndex(), 9);
}
