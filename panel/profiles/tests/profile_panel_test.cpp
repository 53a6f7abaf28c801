// The profile page on the stand-in's product (Speaker 7.1 as the default output, HeadPhone,
// SPDIFOut, MicIn): the list, applying, matching, adding, deleting and the factory default.
#include <fstream>
#include <map>
#include <sstream>

#include "base/WindowMessages.h"
#include "profiles/ProfileAddingDlgHandler.h"
#include "profiles/ProfileDeletingDlgHandler.h"
#include "profiles_test_support.h"
#include "ui/ControlText.h"
#include "ui/SkinComboBox.h"
#include "ui/SkinTextBox.h"
#include "uitest/ui_test_support.h"
#include "devicetest/StandInScenario.h"

using devicetest::EndpointSection;

using namespace profilestest;

namespace {

constexpr int kSpeaker = 0;
constexpr int kHeadPhone = 1;

std::string ReadFile(const std::wstring& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Utf8(const std::wstring& text)
{
    std::string utf8(text.size() * 4 + 1, '\0');
    utf8.resize(
        static_cast<size_t>(::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(),
                                                  static_cast<int>(utf8.size()), nullptr, nullptr)));
    return utf8;
}

bool Exists(const std::wstring& path) { return std::filesystem::exists(std::filesystem::path(path)); }

class ProfilePanelTest : public Fixture {
protected:
    std::wstring UserFile(const std::wstring& name) { return data.Path() + L"Profile\\Speaker\\" + name; }

    // Runs the add dialog from the page's add button: the name and description typed, then Save.
    void AddProfile(const std::wstring& name, const std::wstring& description = L"")
    {
        CProfileDialog::SetShownHook([&](CProfileDialog& dialog) {
            auto* box = dynamic_cast<IxSkinTextBox*>(FindNamed(dialog.GetLayerPart(), L"AddProfileName"));
            auto* about = dynamic_cast<IxSkinTextBox*>(FindNamed(dialog.GetLayerPart(), L"AddProfileDescription"));
            ASSERT_NE(box, nullptr);
            ASSERT_NE(about, nullptr);
            box->SetText(name, FALSE);
            about->SetText(description, FALSE);
            dialog.GetHandler()->OnButtonClicked(L"AddProFileBtnYes");
            // An empty name keeps the dialog open: the user gives up.
            if (name.find_first_not_of(L' ') == std::wstring::npos) {
                dialog.GetHandler()->OnButtonClicked(L"AddProFileBtnNo");
            }
            dialogResult = dialog.GetProperty(L"AddingFile");
        });
        Profile()->OnButtonClicked(L"AddProfile");
        CProfileDialog::SetShownHook(nullptr);
    }
    // Runs the delete dialog and deletes its first profile.
    void DeleteFirstProfile()
    {
        CProfileDialog::SetShownHook([&](CProfileDialog& dialog) {
            auto* box = dynamic_cast<IxSkinComboBox*>(FindNamed(dialog.GetLayerPart(), L"DelProfileBox"));
            ASSERT_NE(box, nullptr);
            listed = box->GetCount();
            if (CxSkinCtrl* about = FindNamed(dialog.GetLayerPart(), L"PanelProfileSeletDescription")) {
                description = about->GetText();
            }
            dialog.GetHandler()->OnButtonClicked(L"DelProFileBtnYes");
            // Deleting the last item ends the dialog; otherwise the user closes it.
            if (listed == 0 || box->GetCount() > 0) dialog.GetHandler()->OnButtonClicked(L"DelProFileBtnNo");
        });
        Profile()->OnButtonClicked(L"DeleteProfile");
        CProfileDialog::SetShownHook(nullptr);
    }
    // The outside world changes a value; the main handler tells the page.
    BOOL ChangeFromOutside(const wchar_t* key, const wchar_t* value)
    {
        tarvex.Set(kSpeaker, key, value);
        const BOOL changed = Profile()->OnSettingChanged(std::wstring(L"Speaker.") + key);
        if (changed) Profile()->HighlightMatchingProfile(1);
        return changed;
    }
    RECT EntryRect(const std::wstring& name)
    {
        RECT rect{};
        if (CxSkinCtrl* entry = Profile()->FindEntry(name)) entry->GetWindowRect(&rect);
        return rect;
    }
    static bool CheckedFill(int r, int g, int b) { return r < 60 && g > 100 && g < 140 && b > 95 && b < 130; }
    // A user profile of the speakers stored on disk before the page starts: its list entry
    // and its "Property" lines.
    void StoreUserProfile(const std::wstring& name, const std::string& properties = "",
                          const std::wstring& folder = L"Speaker", const char* endpoint = "Speakers")
    {
        const std::wstring base = data.Path() + L"Profile\\" + folder + L"\\" + name;
        std::filesystem::create_directories(std::filesystem::path(data.Path() + L"Profile\\" + folder));
        std::ofstream(std::filesystem::path(base + L".profile"), std::ios::binary)
            << "<Profile Name=\"UserDefine\">\n  <Endpoint Name=\"" << endpoint << "\" DataFlow=\"Out\">\n"
            << "    <ApoEffect Name=\"SpeakerVol\">\n"
            << properties << "    </ApoEffect>\n  </Endpoint>\n</Profile>\n";
        std::filesystem::copy_file(std::filesystem::path(ProgramFolder() + L"Skin\\Glimmora\\UserDefineFormwork.nml"),
                                   std::filesystem::path(base + L".nml"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // A click of the mouse on a control of the page, as the window receives it.
    void Click(const std::wstring& name)
    {
        RECT rect{};
        Control(name)->GetRectInHost(&rect);
        const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        window->PostMessage(WM_MOUSEMOVE, 0, at);
        window->PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        window->PostMessage(WM_LBUTTONUP, 0, at);
        uitest::PumpPending();
    }
    // Caption pixels of a profile's button that the list lets through (the list clips the rest).
    int LightPixelsInList(const std::wstring& entry)
    {
        RECT button{};
        RECT list{};
        RECT seen{};
        Profile()->FindEntry(entry)->GetRectInHost(&button);
        Control(L"PanelProfileList")->GetRectInHost(&list);
        if (!::IntersectRect(&seen, &button, &list)) return 0;
        return CountPixelsIn(seen, uitest::LightText);
    }
    bool Enabled(const std::wstring& name) { return Control(name)->IsEnabled(TRUE) != FALSE; }

    std::wstring dialogResult;
    int listed = -1;
    std::wstring description;  // of the first profile the delete dialog offers
};

}  // namespace

TEST_F(ProfilePanelTest, ListsTheBuiltInProfilesThenTheUserDefinedButtonOnePitchApart)
{
    Start();
    ASSERT_NE(Profile(), nullptr);
    Profile()->Refresh();
    ASSERT_TRUE(Profile()->IsListBuilt());
    ASSERT_NE(Profile()->FindEntry(L"Gaming*"), nullptr);
    ASSERT_NE(Profile()->FindEntry(L"HiFi*"), nullptr);
    ASSERT_NE(Profile()->FindEntry(L"UserDefine$"), nullptr);
    EXPECT_EQ(EntryRect(L"Gaming*").left, 0);
    EXPECT_EQ(EntryRect(L"HiFi*").left, 114);
    EXPECT_EQ(EntryRect(L"UserDefine$").left, 228);
    // Nothing is set yet: no stored profile matches, the user-defined button holds the check.
    EXPECT_EQ(Profile()->GetSelectedProfile(), L"P_UD");
    EXPECT_TRUE(Checked(L"UserDefine$"));
    EXPECT_FALSE(Checked(L"Gaming*"));
    // As the user sees it: captions on every button, the checked look on the user-defined one.
    EXPECT_GT(LightPixels(Profile()->FindEntry(L"Gaming*")), 20);
    EXPECT_GT(LightPixels(Profile()->FindEntry(L"UserDefine$")), 20);
    EXPECT_GT(CountPixels(Profile()->FindEntry(L"UserDefine$"), CheckedFill), 1000);
    EXPECT_LT(CountPixels(Profile()->FindEntry(L"Gaming*"), CheckedFill), 100);
    // Three buttons fit the list: neither arrow scrolls.
    EXPECT_FALSE(Profile()->IsControlEnabled(L"ScrollLeft"));
}

TEST_F(ProfilePanelTest, ApplyingWritesOnlyWhatDiffersAndTheHighlightFollowsChangesAwayAndBack)
{
    Start();
    tarvex.Set(kSpeaker, L"EQ_Slider4", L"0");   // Gaming's value already
    tarvex.Set(kSpeaker, L"EQ_Slider1", L"-3");  // differs
    Profile()->Refresh();
    tarvex.ClearLog();

    ASSERT_EQ(Profile()->OnButtonClicked(L"Gaming*"), 1);
    EXPECT_EQ(tarvex.CountWrites(L"EQ_Slider1", kSpeaker), 1);
    EXPECT_EQ(tarvex.CountWrites(L"EQ_Slider4", kSpeaker), 0);
    // The switch is reset first, then set by the profile.
    EXPECT_EQ(tarvex.CountWrites(L"Enable_EQ_GFX", kSpeaker), 2);
    // Only the default output changes.
    EXPECT_TRUE(tarvex.Writes(kHeadPhone).empty());
    EXPECT_EQ(tarvex.Get(kSpeaker, L"EQ_Slider1"), L"6");
    EXPECT_EQ(tarvex.Get(kSpeaker, L"Enable_VIRTUALBASS_LFX"), L"1");
    EXPECT_EQ(Profile()->GetSelectedProfile(), L"Gaming*");

    // The same button again changes nothing in the driver.
    tarvex.ClearLog();
    Profile()->OnButtonClicked(L"Gaming*");
    EXPECT_TRUE(tarvex.Writes().empty());

    // Matching afresh finds the profile just applied.
    Profile()->Refresh();
    EXPECT_EQ(Profile()->GetSelectedProfile(), L"Gaming*");
    EXPECT_TRUE(Checked(L"Gaming*"));
    EXPECT_GT(CountPixels(Profile()->FindEntry(L"Gaming*"), CheckedFill), 1000);

    // A change made elsewhere moves the highlight to the user-defined button ...
    tarvex.Set(kSpeaker, L"EQ_Slider1", L"2");
    std::wstring key;
    EXPECT_TRUE(Profile()->FindChangedSetting(key));
    EXPECT_EQ(key, L"Speaker.EQ_Slider1");
    EXPECT_TRUE(Profile()->OnSettingChanged(key));
    Profile()->HighlightMatchingProfile(1);
    EXPECT_EQ(Profile()->GetSelectedProfile(), L"P_UD");
    EXPECT_TRUE(Checked(L"UserDefine$"));
    EXPECT_FALSE(Checked(L"Gaming*"));
    EXPECT_FALSE(Profile()->FindChangedSetting(key));  // the cache followed
    // ... and back when the value returns.
    EXPECT_TRUE(ChangeFromOutside(L"EQ_Slider1", L"6"));
    EXPECT_EQ(Profile()->GetSelectedProfile(), L"Gaming*");
    EXPECT_TRUE(Checked(L"Gaming*"));
    // A key of another endpoint is not this page's business.
    EXPECT_FALSE(Profile()->OnSettingChanged(L"HeadPhone.EQ_Slider1"));
}

// Applying resets every effect switch of the output first, the speaker layout (the second
// virtual-speaker effect) included, which neither built-in profile names.
TEST_F(ProfilePanelTest, ApplyingSwitchesTheSpeakerLayoutEffectOff)
{
    Start();
    tarvex.Set(kSpeaker, L"SpeakerShifterControl", L"1,10,-20,11,21,12,-150,13,150,14,0,15,-100,16,100,17,15");
    Profile()->Refresh();
    ASSERT_EQ(Profile()->OnButtonClicked(L"Gaming*"), 1);
    EXPECT_EQ(tarvex.Get(kSpeaker, L"SpeakerShifterControl").substr(0, 2), L"0,");
}

// A profile naming an effect the output lacks cannot be chosen: its button is disabled and
// it never takes the highlight.
TEST_F(ProfilePanelTest, AProfileNeedingAMissingEffectIsNotApplicable)
{
    Start(EndpointSection(L"Speaker", 0) +
          LR"(Default=1
Channels=2
Features=0x013060CE,0,0
)");  // no dynamic bass, which Gaming names
    Profile()->Refresh();
    ASSERT_NE(Profile()->FindEntry(L"Gaming*"), nullptr);
    ASSERT_NE(Profile()->FindEntry(L"HiFi*"), nullptr);
    EXPECT_FALSE(Profile()->FindEntry(L"Gaming*")->IsEnabled(FALSE));
    EXPECT_TRUE(Profile()->FindEntry(L"HiFi*")->IsEnabled(FALSE));
    // Gaming's own values on the device still do not select it.
    tarvex.Set(kSpeaker, L"Enable_EQ_GFX", L"1");
    const wchar_t* const bands[] = {L"6", L"4", L"2", L"0", L"-2", L"0", L"2", L"4", L"6", L"4"};
    for (int band = 0; band < 10; ++band) {
        tarvex.Set(kSpeaker, (L"EQ_Slider" + std::to_wstring(band + 1)).c_str(), bands[band]);
    }
    Profile()->HighlightMatchingProfile(1);
    EXPECT_NE(Profile()->GetSelectedProfile(), L"Gaming*");
}

TEST_F(ProfilePanelTest, TheToggleSwitchesBetweenTheBuiltInProfiles)
{
    Start();
    Profile()->Refresh();
    Profile()->ToggleGamingHiFi();
    EXPECT_EQ(Profile()->GetSelectedProfile(), L"HiFi*");
    EXPECT_EQ(tarvex.Get(kSpeaker, L"Enable_LUSTRANE_LFX"), L"1");
    Profile()->ToggleGamingHiFi();
    EXPECT_EQ(Profile()->GetSelectedProfile(), L"Gaming*");
    // Applying Gaming turned HiFi's effect off: switches a profile does not name are off.
    EXPECT_EQ(tarvex.Get(kSpeaker, L"Enable_LUSTRANE_LFX"), L"0");
}

TEST_F(ProfilePanelTest, AUserProfileIsAddedAppliedAndDeletedOnDisk)
{
    Start();
    tarvex.Set(kSpeaker, L"Enable_EQ_GFX", L"1");
    tarvex.Set(kSpeaker, L"EQ_Slider2", L"5");
    tarvex.Set(kSpeaker, L"SpeakerShifterControl", L"1,10,-20,11,21,12,-150,13,150,14,0,15,-100,16,100,17,15");
    tarvex.Set(kHeadPhone, L"SpeakerShifterControl", L"0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16");
    driver->SelectDeviceByPanel(L"HeadPhoneVol");
    Profile()->Refresh();
    ASSERT_TRUE(Checked(L"UserDefine$"));

    AddProfile(L"  My <Mix> & \"more\"  ", L"");
    // The markup characters of the name are refused; a plain one is saved.
    EXPECT_EQ(messages.back().text, L"ml_PanelProfile_ProfileName_Invalid");
    int manual = 1;  // a panel setting, kept by the panel itself
    ASSERT_EQ(driver->SetPropertyByType(1, L"__Manual", &manual, 0, 0, nullptr, 0, 0), 0);
    AddProfile(L"  Evening  ", L"Late & <quiet>");
    EXPECT_EQ(dialogResult, L"Evening");
    ASSERT_TRUE(Exists(UserFile(L"Evening.profile")));
    ASSERT_TRUE(Exists(UserFile(L"Evening.nml")));
    const std::string profile = ReadFile(UserFile(L"Evening.profile"));
    EXPECT_NE(profile.find(R"(<Endpoint Name="Speakers" DataFlow="Out">)"), std::string::npos);
    EXPECT_NE(profile.find(R"(<Property Name="EQ_Slider2" Value="5" UIName="" ValueType="" Args="" ArgsType="" />)"),
              std::string::npos);
    // The speaker layout is the default output's, even while another endpoint's page is shown.
    EXPECT_NE(
        profile.find(
            R"(<Property Name="SpeakerShifterControl" Value="1_10_-20_11_21_12_-150_13_150_14_0_15_-100_16_100_17_15")"),
        std::string::npos);
    // A tone is stored with the channel it was read for; a panel setting under its own name.
    EXPECT_NE(
        profile.find(
            R"(<Property Name="HWEQBassControl" Value="0.000000" UIName="" ValueType="" Args="0" ArgsType="" />)"),
        std::string::npos);
    EXPECT_NE(profile.find(R"(<Property Name="" Value="1" UIName="__Manual" ValueType="" Args="" ArgsType="" />)"),
              std::string::npos);
    EXPECT_EQ(profile.find("VolumeControl"), std::string::npos);
    EXPECT_EQ(profile.find("MuteControl"), std::string::npos);
    // The description is escaped in the list entry, which stays well-formed markup.
    const std::string entry = ReadFile(UserFile(L"Evening.nml"));
    EXPECT_NE(entry.find(R"(<RadioButton Name="Evening" )"), std::string::npos);
    EXPECT_NE(entry.find(R"( Tooltip="Late &amp; &lt;quiet&gt;" Tooltip.Check="Late &amp; &lt;quiet&gt;")"),
              std::string::npos);

    CxSkinCtrl* button = Profile()->FindEntry(L"Speaker_Evening");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(Profile()->GetSelectedProfile(), L"Speaker_Evening");
    EXPECT_TRUE(Checked(L"Speaker_Evening"));
    EXPECT_EQ(EntryRect(L"Speaker_Evening").left, 228);  // after the built-in ones
    EXPECT_EQ(EntryRect(L"UserDefine$").left, 342);
    EXPECT_GT(LightPixels(button), 20);  // its name as caption

    // Matching settings hold the highlight: adding again is refused with a warning.
    const size_t shown = messages.size();
    EXPECT_EQ(Profile()->AddProfile(), 0);
    ASSERT_EQ(messages.size(), shown + 1);
    EXPECT_EQ(messages.back().text, L"ml_PanelProfile_HasTheSameSettingInProfileList");

    // Away and back: the user profile is applied from its button.
    Profile()->OnButtonClicked(L"Gaming*");
    EXPECT_EQ(tarvex.Get(kSpeaker, L"EQ_Slider2"), L"4");
    Profile()->OnButtonClicked(L"Speaker_Evening");
    EXPECT_EQ(tarvex.Get(kSpeaker, L"EQ_Slider2"), L"5");
    EXPECT_EQ(tarvex.Get(kSpeaker, L"Enable_VIRTUALBASS_LFX"), L"0");

    DeleteFirstProfile();
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(description, L"Late & <quiet>");
    EXPECT_FALSE(Exists(UserFile(L"Evening.profile")));
    EXPECT_FALSE(Exists(UserFile(L"Evening.nml")));
    EXPECT_EQ(Profile()->FindEntry(L"Speaker_Evening"), nullptr);
    EXPECT_EQ(Profile()->GetSelectedProfile(), L"P_UD");
    EXPECT_TRUE(Checked(L"UserDefine$"));
}

TEST_F(ProfilePanelTest, EachClassOfInvalidNameIsRefusedAndNothingIsWritten)
{
    Start();
    Profile()->Refresh();
    const std::wstring names[] = {L"a/b",      L"C:x",        L"CON",   L"com1.txt",
                                  L"\tTabbed", L"Line\x0001", L"ends.", std::wstring(240, L'x')};
    for (const std::wstring& name : names) {
        messages.clear();
        AddProfile(name);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().text, L"ml_PanelProfile_ProfileName_Invalid") << messages.back().text;
        EXPECT_EQ(dialogResult, L"");
    }
    messages.clear();
    AddProfile(L"   ");
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front().text, L"ml_PanelProfile_ProfileName_Prompt");
    std::vector<std::wstring> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(data.Path() + L"Profile\\Speaker"))) {
        files.push_back(entry.path().wstring());
    }
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(Profile()->CollectUserProfileNames(0).size(), 0u);
}

TEST_F(ProfilePanelTest, AnExistingNameInAnotherCaseAsksBeforeItIsOverwritten)
{
    Start();
    tarvex.Set(kSpeaker, L"Enable_EQ_GFX", L"1");
    tarvex.Set(kSpeaker, L"EQ_Slider2", L"5");
    Profile()->Refresh();
    AddProfile(L"MyMix", L"first");
    ASSERT_NE(Profile()->FindEntry(L"Speaker_MyMix"), nullptr);
    ChangeFromOutside(L"EQ_Slider2", L"7");
    ASSERT_EQ(Profile()->GetSelectedProfile(), L"P_UD");

    messageAnswer = IDNO;
    AddProfile(L"mymix", L"second");
    EXPECT_EQ(messages.back().text, L"ml_PanelProfile_HasTheSameUserDefineName");
    EXPECT_NE(ReadFile(UserFile(L"MyMix.profile")).find(R"(Value="5")"), std::string::npos);

    messageAnswer = IDYES;
    AddProfile(L"MYMIX", L"second");
    EXPECT_EQ(dialogResult, L"MyMix");  // the stored spelling
    EXPECT_NE(ReadFile(UserFile(L"MyMix.profile")).find(R"(Name="EQ_Slider2" Value="7")"), std::string::npos);
    EXPECT_FALSE(Exists(UserFile(L"MYMIX.nml.tmp")));
    EXPECT_EQ(Profile()->CollectUserProfileNames(0), std::vector<std::wstring>{L"Speaker_MyMix"});
    EXPECT_EQ(Profile()->FindEntry(L"Speaker_MyMix")->GetToolTipText(), L"second");
    EXPECT_EQ(Profile()->GetSelectedProfile(), L"Speaker_MyMix");
}

TEST_F(ProfilePanelTest, AFailedSaveEndsWithoutAnEntry)
{
    Start();
    Profile()->Refresh();
    // A folder where the profile file should go: the save cannot replace it.
    std::filesystem::create_directories(std::filesystem::path(UserFile(L"Broken.profile")));
    AddProfile(L"Broken");
    EXPECT_EQ(messages.back().text, L"ml_PanelProfile_SaveFailed");
    EXPECT_EQ(dialogResult, L"");
    EXPECT_EQ(Profile()->FindEntry(L"Speaker_Broken"), nullptr);
    EXPECT_FALSE(Exists(UserFile(L"Broken.nml")));

    // Without the list-entry template nothing is added either.
    std::filesystem::remove(std::filesystem::path(skin.File(L"UserDefineFormwork.nml")));
    AddProfile(L"NoTemplate");
    EXPECT_EQ(messages.back().text, L"ml_PanelProfile_SaveFailed");
    EXPECT_EQ(Profile()->FindEntry(L"Speaker_NoTemplate"), nullptr);
    EXPECT_FALSE(Exists(UserFile(L"NoTemplate.nml")));
}

TEST_F(ProfilePanelTest, ALockedProfileIsNotReportedDeletedAndKeepsItsButton)
{
    Start();
    tarvex.Set(kSpeaker, L"Enable_EQ_GFX", L"1");
    Profile()->Refresh();
    AddProfile(L"Keep");
    ASSERT_NE(Profile()->FindEntry(L"Speaker_Keep"), nullptr);
    HANDLE lock = ::CreateFileW(UserFile(L"Keep.profile").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    DeleteFirstProfile();
    ::CloseHandle(lock);
    EXPECT_EQ(messages.back().text, L"ml_PanelProfile_DeleteFailed");
    EXPECT_NE(Profile()->FindEntry(L"Speaker_Keep"), nullptr);
    // Neither file went: the pair stays whole.
    EXPECT_TRUE(Exists(UserFile(L"Keep.profile")));
    EXPECT_TRUE(Exists(UserFile(L"Keep.nml")));

    DeleteFirstProfile();
    EXPECT_EQ(Profile()->FindEntry(L"Speaker_Keep"), nullptr);
    EXPECT_FALSE(Exists(UserFile(L"Keep.profile")));
    EXPECT_FALSE(Exists(UserFile(L"Keep.nml")));
}

TEST_F(ProfilePanelTest, WithoutADefaultOutputAddingIsRefused)
{
    Start(EndpointSection(L"MicIn", 3) +
          LR"(Default=1
Features=0x00069E00,0,0
)");
    EXPECT_EQ(Profile()->AddProfile(), 0);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text, L"ml_PanelProfile_NoOutputDevice");
    EXPECT_FALSE(Exists(data.Path() + L"Profile\\.profile"));
}

TEST_F(ProfilePanelTest, ApplyingSkipsDamagedValuesAndCompletesTheFormatFromTheDevice)
{
    std::filesystem::create_directories(std::filesystem::path(data.Path() + L"Profile\\Speaker"));
    std::ofstream(std::filesystem::path(UserFile(L"Odd.profile")), std::ios::binary) << R"(<Profile Name="UserDefine">
  <Endpoint Name="Speakers" DataFlow="Out">
    <ApoEffect Name="SpeakerEQ">
      <Property Name="Enable_EQ_GFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider1" Value="abc" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider2" Value="1e999" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider3" Value="4" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="HWEQBassControl" Value="nan" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="SpeakerShifterControl" Value="1_2_3" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="DevSampleRateControl" Value="44100" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="DevBitDepthControl" Value="24" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
  </Endpoint>
</Profile>
)";
    std::filesystem::copy_file(std::filesystem::path(ProgramFolder() + L"Skin\\Glimmora\\UserDefineFormwork.nml"),
                               std::filesystem::path(UserFile(L"Odd.nml")));
    Start();
    tarvex.Set(kSpeaker, L"DevSampleRateControl", L"48000");
    tarvex.Set(kSpeaker, L"DevBitDepthControl", L"16");
    const std::wstring channels = tarvex.Get(kSpeaker, L"DevChannelNumControl");
    Profile()->Refresh();
    tarvex.ClearLog();
    ASSERT_EQ(Profile()->ApplyProfile(L"Speaker_Odd"), 1);
    EXPECT_EQ(tarvex.CountWrites(L"EQ_Slider1"), 0);
    EXPECT_EQ(tarvex.CountWrites(L"EQ_Slider2"), 0);
    EXPECT_EQ(tarvex.CountWrites(L"EQ_Slider3"), 1);
    // Reset writes the tone to 0 once; the damaged profile value adds nothing.
    EXPECT_EQ(tarvex.CountWrites(L"HWEQBassControl"), 1);
    // A damaged layout places the speakers at their defaults, switched off.
    EXPECT_EQ(tarvex.Get(kSpeaker, L"SpeakerShifterControl"),
              L"0,30,-30,30,30,30,-150,30,150,30,0,30,-100,30,100,30,15");
    // The channel count the profile does not carry is the device's, not 0.
    EXPECT_EQ(tarvex.CountWrites(L"DevFormatControl"), 1);
    EXPECT_EQ(tarvex.Get(kSpeaker, L"DevSampleRateControl"), L"44100");
    EXPECT_EQ(tarvex.Get(kSpeaker, L"DevBitDepthControl"), L"24");
    EXPECT_EQ(tarvex.Get(kSpeaker, L"DevChannelNumControl"), channels);
}

TEST_F(ProfilePanelTest, FactoryDefaultSwitchesEachOutputTerminalAndRestoresTheFirst)
{
    Start();
    tarvex.Set(kSpeaker, L"Enable_EQ_GFX", L"1");
    tarvex.Set(kHeadPhone, L"Enable_EQ_GFX", L"1");
    const std::wstring terminal = tarvex.Get(kSpeaker, L"OutputTerminalTypeControl");
    tarvex.ClearLog();
    EXPECT_EQ(Profile()->RestoreFactoryDefault(), 1);
    EXPECT_EQ(tarvex.Get(kSpeaker, L"Enable_EQ_GFX"), L"0");
    EXPECT_EQ(tarvex.Get(kHeadPhone, L"Enable_EQ_GFX"), L"0");
    // Terminals 1 and 2 of the mask, then the one before.
    EXPECT_EQ(tarvex.CountWrites(L"OutputTerminalTypeControl"), 3);
    EXPECT_EQ(tarvex.Get(kSpeaker, L"OutputTerminalTypeControl"), terminal);
    // Four pauses for the terminals to settle, none of them slept.
    EXPECT_EQ(clock.Slept(), 4u * 300u);
}

// "/i" brings every page back to one known state, not only EQ and the environment: surround,
// virtual speakers, level effects and bass on each output of the product.
TEST_F(ProfilePanelTest, FactoryDefaultResetsEveryPagesValuesOnEachOutput)
{
    Start();
    const struct {
        int device;
        const wchar_t* key;
        const wchar_t* changed;
        const wchar_t* factory;
    } values[] = {
        {kSpeaker, L"Enable_VESKOR_HPSPK_LFX", L"1", L"0"},  // surround
        {kSpeaker, L"VESKOR_HPSPK_SPKANGLE", L"2", L"0"},
        {kSpeaker, L"LUSTRANE_LEVEL", L"3", L"7"},  // level effects
        {kSpeaker, L"VIRTUALBASS_Level", L"9", L"5"},
        {kSpeaker, L"BM_Slider_BassLevel", L"4", L"12"},   // bass management
        {kSpeaker, L"SURRSENS_SPEAKERANGLE", L"1", L"5"},  // DTS
        {kSpeaker, L"VOCALCANCEL_LEVEL", L"10", L"50"},    // karaoke
        {kHeadPhone, L"VESKOR_HPSPK_ROOMSIZE", L"3", L"1"},
        {kHeadPhone, L"ADAPTIVEVOLUME_LEVEL", L"20", L"70"},
        {kHeadPhone, L"Enable_SS_LFX", L"1", L"0"},  // virtual speakers (the headphones have them)
        {kHeadPhone, L"SS_LF_ANGLE", L"-20", L"-45"},
        {kHeadPhone, L"SS_RB_ANGLE", L"100", L"135"},
    };
    for (const auto& v : values)
        tarvex.Set(v.device, v.key, v.changed);
    EXPECT_EQ(Profile()->RestoreFactoryDefault(), 1);
    for (const auto& v : values)
        EXPECT_EQ(tarvex.Get(v.device, v.key), v.factory) << v.device << " " << v.key;
}

// The add dialog as the user sees it: both boxes stand out from the dialog and show what is
// typed into them.
TEST_F(ProfilePanelTest, TheAddDialogShowsItsBoxesAndWhatIsTypedInThem)
{
    Start();
    const auto pixels = [](CProfileDialog& dialog, const RECT& rect, const std::function<bool(int, int, int)>& test) {
        std::vector<DWORD> buffer;
        CSize size;
        if (!dialog.CopyBackBuffer(buffer, size)) return -1;
        int count = 0;
        for (int y = rect.top; y < rect.bottom && y < size.cy; ++y)
            for (int x = rect.left; x < rect.right && x < size.cx; ++x) {
                const DWORD p = buffer[static_cast<size_t>(y) * size.cx + x];
                count += test((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) ? 1 : 0;
            }
        return count;
    };
    const auto light = [](int r, int g, int b) { return r > 150 && g > 150 && b > 150; };
    struct Seen {
        int boxFace = -1, typed = -1;
    };
    std::map<std::wstring, Seen> seen;
    CProfileDialog::SetShownHook([&](CProfileDialog& dialog) {
        for (const wchar_t* name : {L"AddProfileName", L"AddProfileDescription"}) {
            auto* box = dynamic_cast<CxSkinTextBox*>(FindNamed(dialog.GetLayerPart(), name));
            ASSERT_NE(box, nullptr) << name;
            RECT rect{};
            box->GetRectInHost(&rect);
            // The box's face against the dialog's background just left of it.
            std::vector<DWORD> buffer;
            CSize size;
            ASSERT_TRUE(dialog.CopyBackBuffer(buffer, size));
            const int y = (rect.top + rect.bottom) / 2;
            const DWORD outside = buffer[static_cast<size_t>(y) * size.cx + rect.left - 3];
            const RECT middle{rect.left + 4, rect.top + 3, rect.right - 4, rect.bottom - 3};
            const RECT faceStrip{rect.right - 20, rect.top + 4, rect.right - 4, rect.bottom - 4};
            seen[name].boxFace = pixels(dialog, faceStrip, [outside](int r, int g, int b) {
                return std::abs(r - static_cast<int>((outside >> 16) & 0xFF)) +
                           std::abs(g - static_cast<int>((outside >> 8) & 0xFF)) +
                           std::abs(b - static_cast<int>(outside & 0xFF)) >
                       12;
            });
            box->SetFocus();
            for (wchar_t c : std::wstring(L"Evening")) {
                MSG msg{dialog.GetSafeHwnd(), WM_CHAR, c, 0, 0, {}};
                dialog.PreTranslateMessage(&msg);
            }
            dialog.CLayerDialog::Invalidate(FALSE);
            uitest::PumpPending();
            EXPECT_EQ(box->GetText(), L"Evening");
            seen[name].typed = pixels(dialog, middle, light);
            box->KillFocus();
        }
        dialog.GetHandler()->OnButtonClicked(L"AddProFileBtnNo");
    });
    Profile()->OnButtonClicked(L"AddProfile");
    CProfileDialog::SetShownHook(nullptr);
    for (const wchar_t* name : {L"AddProfileName", L"AddProfileDescription"}) {
        SCOPED_TRACE(name);
        EXPECT_GT(seen[name].boxFace, 100) << "the box is not drawn";
        EXPECT_GT(seen[name].typed, 30) << "the typed text is not drawn";
    }
}

// The dialog opens with the focus in the empty name box: its caret stands where the typed name
// starts, at the box's left, and what is typed grows from there.
TEST_F(ProfilePanelTest, TheAddDialogsNameStartsAtTheLeftOfItsBox)
{
    Start();
    // Columns of the box's middle row that stand out from the box's face.
    const auto markedColumns = [](CProfileDialog& dialog, const RECT& rect) {
        std::vector<int> columns;
        std::vector<DWORD> buffer;
        CSize size;
        if (!dialog.CopyBackBuffer(buffer, size)) return columns;
        const int y = (rect.top + rect.bottom) / 2;
        const auto at = [&](int x) { return buffer[static_cast<size_t>(y) * size.cx + x]; };
        const DWORD face = at(rect.right - 6);
        for (int x = rect.left + 3; x < rect.right - 3; ++x) {
            const DWORD p = at(x);
            int difference = 0;
            for (int shift : {0, 8, 16})
                difference +=
                    std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((face >> shift) & 0xFF));
            if (difference > 60) columns.push_back(x - rect.left);
        }
        return columns;
    };
    std::vector<int> caret, typed;
    int width = 0;
    CProfileDialog::SetShownHook([&](CProfileDialog& dialog) {
        auto* box = dynamic_cast<CxSkinTextBox*>(FindNamed(dialog.GetLayerPart(), L"AddProfileName"));
        ASSERT_NE(box, nullptr);
        RECT rect{};
        box->GetRectInHost(&rect);
        width = rect.right - rect.left;
        dialog.CLayerDialog::Invalidate(FALSE);
        uitest::PumpPending();
        caret = markedColumns(dialog, rect);
        for (wchar_t c : std::wstring(L"Night")) {
            MSG msg{dialog.GetSafeHwnd(), WM_CHAR, c, 0, 0, {}};
            dialog.PreTranslateMessage(&msg);
        }
        dialog.CLayerDialog::Invalidate(FALSE);
        uitest::PumpPending();
        typed = markedColumns(dialog, rect);
        dialog.GetHandler()->OnButtonClicked(L"AddProFileBtnNo");
    });
    Profile()->OnButtonClicked(L"AddProfile");
    CProfileDialog::SetShownHook(nullptr);
    ASSERT_GT(width, 0);
    const int nearLeft = width / 8;
    ASSERT_FALSE(caret.empty()) << "no caret in the focused name box";
    EXPECT_LT(caret.back(), nearLeft) << "the caret stands at " << caret.back() << " of " << width;
    ASSERT_FALSE(typed.empty()) << "the typed name is not drawn";
    EXPECT_LT(typed.front(), nearLeft) << "the typed name starts at " << typed.front() << " of " << width;
}

// Seven buttons do not fit the list: the arrows and the wheel page through it, and what the
// list shows follows.
TEST_F(ProfilePanelTest, AListTooLongToFitScrollsToItsLaterProfilesAndBack)
{
    for (const wchar_t* name : {L"Alpha", L"Bravo", L"Charlie", L"Delta"})
        StoreUserProfile(name);
    Start();
    Profile()->Refresh();
    ASSERT_NE(Profile()->FindEntry(L"Speaker_Delta"), nullptr);
    EXPECT_GT(LightPixelsInList(L"Gaming*"), 20);
    EXPECT_EQ(LightPixelsInList(L"Speaker_Delta"), 0);
    EXPECT_EQ(LightPixelsInList(L"UserDefine$"), 0);
    EXPECT_FALSE(Enabled(L"ScrollLeft"));
    EXPECT_TRUE(Enabled(L"ScrollRight"));

    // Three pages reach the end: the last profile and the user-defined button are in view.
    for (int page = 0; page < 3; ++page)
        Click(L"ScrollRight");
    EXPECT_GT(LightPixelsInList(L"Speaker_Delta"), 20);
    EXPECT_GT(LightPixelsInList(L"UserDefine$"), 20);
    EXPECT_EQ(LightPixelsInList(L"Gaming*"), 0);
    EXPECT_TRUE(Enabled(L"ScrollLeft"));
    EXPECT_FALSE(Enabled(L"ScrollRight"));

    // The wheel pages back toward the start, and the arrows follow it.
    RECT list{};
    Control(L"PanelProfileList")->GetRectInHost(&list);
    POINT over{(list.left + list.right) / 2, (list.top + list.bottom) / 2};
    ::ClientToScreen(window->GetSafeHwnd(), &over);
    for (int notch = 0; notch < 3; ++notch)
        window->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(over.x, over.y));
    EXPECT_GT(LightPixelsInList(L"Gaming*"), 20);
    EXPECT_EQ(LightPixelsInList(L"Speaker_Delta"), 0);
    EXPECT_FALSE(Enabled(L"ScrollLeft"));
    EXPECT_TRUE(Enabled(L"ScrollRight"));
}

// A profile that makes its output the default device: on a device without an output-terminal
// switch the profile writes it for the communications role and tells the main window; where
// the terminal decides the default device, the profile leaves it to the terminal.
TEST_F(ProfilePanelTest, AProfileMakesItsOutputTheDefaultDeviceUnlessTheTerminalDecides)
{
    StoreUserProfile(
        L"Desk", R"(      <Property Name="DefaultDeviceControl" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
)");
    const struct {
        bool terminalReadable;
        const wchar_t* speakerIsCommunicationsDefault;
        bool told;
    } cases[] = {{false, L"1", true}, {true, L"0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.terminalReadable ? "terminal switch" : "no terminal switch");
        Start();
        tarvex.Set(kSpeaker, L"Enable_EQ_GFX", L"1");  // so that the profile is not the one in use
        Profile()->Refresh();
        ASSERT_NE(Profile()->GetSelectedProfile(), L"Speaker_Desk");
        // The headphones became the default device from outside, for both roles, after the
        // page last looked at the device list.
        tarvex.Set(kHeadPhone, L"DefaultDeviceControl", L"1", 0);
        tarvex.Set(kHeadPhone, L"DefaultDeviceControl", L"1", 1);
        ASSERT_EQ(tarvex.Get(kSpeaker, L"DefaultDeviceControl", 1), L"0");
        if (!c.terminalReadable) tarvex.Fail(L"OutputTerminalTypeControl", 0, 299);
        MSG stale{};
        while (::PeekMessageW(&stale, window->GetSafeHwnd(), UM_DEFAULT_DEVICE_CHANGED, UM_DEFAULT_DEVICE_CHANGED,
                              PM_REMOVE)) {
        }
        ASSERT_EQ(Profile()->ApplyProfile(L"Speaker_Desk"), 1);
        EXPECT_EQ(tarvex.Get(kSpeaker, L"DefaultDeviceControl", 1), c.speakerIsCommunicationsDefault);
        // The write names the communications role only.
        EXPECT_EQ(tarvex.Get(kSpeaker, L"DefaultDeviceControl", 0), L"0");
        MSG told{};
        EXPECT_EQ(::PeekMessageW(&told, window->GetSafeHwnd(), UM_DEFAULT_DEVICE_CHANGED, UM_DEFAULT_DEVICE_CHANGED,
                                 PM_REMOVE) != FALSE,
                  c.told);
        TearDown();
    }
}

// Matching by the rules of each kind: a switched-off layout matches any stored layout that is
// switched off too, tones count as equal within 0.03, a setting below a switch the profile
// turns off does not count, and an effect the profile does not name must be off.
TEST_F(ProfilePanelTest, MatchingComparesLayoutsTonesAndSettingsBelowASwitchByTheirRules)
{
    StoreUserProfile(
        L"Layout",
        R"(      <Property Name="SpeakerShifterControl" Value="0_5_-10_5_10_5_-170_5_170_5_0_5_-90_5_90_5_0" UIName="" ValueType="" Args="0" ArgsType="" />
      <Property Name="HWEQBassControl" Value="1.500000" UIName="" ValueType="" Args="0" ArgsType="" />
      <Property Name="Enable_EQ_GFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider3" Value="4" UIName="" ValueType="" Args="" ArgsType="" />
)");
    const struct {
        const wchar_t* layout;
        const wchar_t* bass;
        const wchar_t* lustrane;
        const wchar_t* selected;
    } cases[] = {
        {L"0,30,-30,30,30,30,-150,30,150,30,0,30,-100,30,100,30,15", L"1.52", L"0", L"Speaker_Layout"},
        {L"0,30,-30,30,30,30,-150,30,150,30,0,30,-100,30,100,30,15", L"1.48", L"0", L"Speaker_Layout"},
        {L"0,30,-30,30,30,30,-150,30,150,30,0,30,-100,30,100,30,15", L"1.6", L"0", L"P_UD"},
        {L"1,5,-10,5,10,5,-170,5,170,5,0,5,-90,5,90,5,0", L"1.5", L"0", L"P_UD"},
        {L"0,30,-30,30,30,30,-150,30,150,30,0,30,-100,30,100,30,15", L"1.5", L"1", L"P_UD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.layout) + L" " + c.bass + L" " + c.lustrane);
        Start();
        tarvex.Set(kSpeaker, L"SpeakerShifterControl", c.layout);
        tarvex.Set(kSpeaker, L"HWEQBassControl", c.bass);
        tarvex.Set(kSpeaker, L"Enable_LUSTRANE_LFX", c.lustrane);
        tarvex.Set(kSpeaker, L"EQ_Slider3", L"-2");
        Profile()->Refresh();
        EXPECT_EQ(Profile()->GetSelectedProfile(), c.selected);
        EXPECT_EQ(Checked(L"Speaker_Layout"), std::wstring(c.selected) == L"Speaker_Layout");
        TearDown();
    }
}

// The user-defined button shows that no stored profile matches; a click on it neither applies
// nor selects anything.
TEST_F(ProfilePanelTest, ClickingTheUserDefinedButtonChangesNothing)
{
    Start();
    Profile()->Refresh();
    ASSERT_EQ(Profile()->OnButtonClicked(L"Gaming*"), 1);
    Profile()->Refresh();
    ASSERT_TRUE(Checked(L"Gaming*"));
    tarvex.ClearLog();
    Click(L"UserDefine$");
    EXPECT_TRUE(tarvex.Writes().empty());
    EXPECT_TRUE(Checked(L"Gaming*"));
    EXPECT_FALSE(Checked(L"UserDefine$"));
    EXPECT_EQ(Profile()->GetSelectedProfile(), L"Gaming*");
}

// A headphone profile is listed but shown only while the headphones are the default output.
TEST_F(ProfilePanelTest, AnotherOutputsProfileShowsOnlyWhileThatOutputIsTheDefault)
{
    StoreUserProfile(L"Night", "", L"HeadPhone", "Headphone");
    Start();
    Profile()->Refresh();
    CxSkinCtrl* night = Profile()->FindEntry(L"HeadPhone_Night");
    ASSERT_NE(night, nullptr);
    EXPECT_FALSE(night->IsVisible());
    EXPECT_EQ(EntryRect(L"UserDefine$").left, 228);  // right after the two built-in ones

    tarvex.Set(kHeadPhone, L"DefaultDeviceControl", L"1", 0);
    driver->RefreshDeviceList();
    Profile()->Refresh();
    EXPECT_TRUE(night->IsVisible());
    EXPECT_GT(LightPixelsInList(L"HeadPhone_Night"), 20);
}

// The delete dialog offers only the profiles the page lists, not files that appeared beside
// them later.
TEST_F(ProfilePanelTest, TheDeleteDialogOffersOnlyListedProfiles)
{
    StoreUserProfile(L"Known");
    Start();
    Profile()->Refresh();
    ASSERT_NE(Profile()->FindEntry(L"Speaker_Known"), nullptr);
    StoreUserProfile(L"Later");
    DeleteFirstProfile();
    EXPECT_EQ(listed, 1);
    EXPECT_FALSE(Exists(UserFile(L"Known.profile")));
    EXPECT_TRUE(Exists(UserFile(L"Later.profile")));
}

// The page's buttons in every language beside the program: each caption, the language's string
// of the button's key, fits its button and wraps between words only, as the toolkit measures
// the text it draws.
TEST_F(ProfilePanelTest, EveryCaptionOfThePageFitsItsButtonInEveryLanguage)
{
    Start();  // keys stand for their texts: each button shows its key
    Profile()->InitUI();
    std::vector<CxSkinButton*> buttons;
    for (const wchar_t* name : {L"AddProfile", L"DeleteProfile"})
        buttons.push_back(dynamic_cast<CxSkinButton*>(Control(name)));
    for (const wchar_t* name : {L"Gaming*", L"HiFi*", L"UserDefine$"})
        buttons.push_back(dynamic_cast<CxSkinButton*>(Profile()->FindEntry(name)));
    std::vector<std::wstring> keys;
    for (CxSkinButton* button : buttons) {
        ASSERT_NE(button, nullptr);
        keys.push_back(button->GetText());
    }
    for (const wchar_t* tag :
         {L"ar-AE", L"da-DK", L"de-DE", L"en-US", L"es-ES", L"fr-FR", L"id-ID", L"it-IT", L"ja-JP", L"ko-KR", L"nl-NL",
          L"pt-PT", L"ru-RU", L"sv-SE", L"th-TH", L"tr-TR", L"zh-CN", L"zh-TW"}) {
        const std::string language(tag, tag + wcslen(tag));
        const std::map<std::wstring, std::wstring> strings = LoadLanguage(tag);
        for (size_t i = 0; i < buttons.size(); ++i) {
            const auto text = strings.find(keys[i]);
            ASSERT_NE(text, strings.end()) << language << " " << Utf8(keys[i]);
            CxSkinButton* button = buttons[i];
            button->SetText(text->second);
            const std::string caption = Utf8(text->second);
            ControlTextFit fit;
            ASSERT_TRUE(MeasureControlText(*button, button->GetTextRect(), 0, fit)) << language << " " << caption;
            EXPECT_FALSE(fit.cut) << language << " \"" << caption << "\" needs " << fit.needed.Width << "x"
                                  << fit.needed.Height << " in " << button->GetTextRect().Width() << "x"
                                  << button->GetTextRect().Height();
            EXPECT_FALSE(fit.brokenInWord) << language << " \"" << caption << "\" breaks inside a word in "
                                           << button->GetTextRect().Width() << " (one line " << fit.oneLineWidth << ")";
        }
    }
}

// The add dialog's two captions start at one left edge, as drawn: the first column of text
// pixels of each caption, found in the dialog's back buffer.
TEST_F(ProfilePanelTest, TheAddDialogsCaptionsStartAtOneEdge)
{
    constexpr int kInsideBorder = 8;
    Start();
    std::map<std::wstring, int> firstColumn;
    CProfileDialog::SetShownHook([&](CProfileDialog& dialog) {
        std::vector<DWORD> buffer;
        CSize size;
        dialog.CLayerDialog::Invalidate(FALSE);
        uitest::PumpPending();
        ASSERT_TRUE(dialog.CopyBackBuffer(buffer, size));
        for (const wchar_t* name : {L"AddProfileNameCaption", L"AddProfileDescriptionCaption"}) {
            CxSkinCtrl* caption = FindNamed(dialog.GetLayerPart(), name);
            ASSERT_NE(caption, nullptr) << Utf8(name);
            RECT rect{};
            caption->GetRectInHost(&rect);
            // From just inside the dialog's border, so that a caption box moved left is seen too.
            for (int x = kInsideBorder; x < rect.right && firstColumn.count(name) == 0; ++x) {
                for (int y = rect.top; y < rect.bottom; ++y) {
                    const DWORD p = buffer[static_cast<size_t>(y) * size.cx + x];
                    if (uitest::LightText((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF)) {
                        firstColumn[name] = x;
                        break;
                    }
                }
            }
        }
        dialog.GetHandler()->OnButtonClicked(L"AddProFileBtnNo");
    });
    Profile()->OnButtonClicked(L"AddProfile");
    CProfileDialog::SetShownHook(nullptr);
    ASSERT_EQ(firstColumn.size(), 2u);
    EXPECT_EQ(firstColumn[L"AddProfileNameCaption"], firstColumn[L"AddProfileDescriptionCaption"]);
}
