// The karaoke pages: key shift and vocal cancel of the outputs, echo and voice changer of the
// microphones.
#include <fstream>

#include "EffectPageFixture.h"
#include "handlers/effects/KaraokeHandler.h"
#include "handlers/effects/MicInKaraokeHandler.h"
#include "ui/SkinButton.h"
#include "ui/SkinSlider.h"
#include "ui/SkinTextBox.h"

using namespace effecttest;

namespace {

// A short silent wave file, enough for the stand-in to play it.
std::string SilentWave()
{
    const UINT32 dataBytes = 4410 * 2;
    std::string wave = "RIFF";
    auto put32 = [&wave](UINT32 v) { wave.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&wave](UINT16 v) { wave.append(reinterpret_cast<const char*>(&v), 2); };
    put32(36 + dataBytes);
    wave += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(44100);
    put32(88200);
    put16(2);
    put16(16);
    wave += "data";
    put32(dataBytes);
    wave.append(dataBytes, '\0');
    return wave;
}

bool Checked(IxSkinButton* button) { return button != nullptr && button->GetCheck() != 0; }

}  // namespace

TEST_F(EffectPageTest, KeyShiftAndVocalCancelWriteTheirLevelsAndResets)
{
    auto* page = Page<CKaraokeHandler>(L"SpeakerKaraoke");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetHandlerName(), L"SpeakerKaraokeHandler");
    EXPECT_FALSE(Enabled(L"KeyShifting"));
    EXPECT_FALSE(Enabled(L"Chorvelle_Logo"));
    EXPECT_EQ(ControlAs<IxSkinTextBox>(L"VocalCancelValue")->GetText(), L"50");

    Click(L"BtnEnableKeyShifting");
    EXPECT_EQ(Value(kSpeaker, L"Enable_KEYSHIFT_GFX"), 1);
    EXPECT_TRUE(Enabled(L"KeyShifting"));
    EXPECT_TRUE(Enabled(L"Tick5"));
    EXPECT_FALSE(Enabled(L"Tick10"));
    EXPECT_TRUE(Enabled(L"Chorvelle_Logo"));
    EXPECT_GT(CountPixels(L"BtnEnableKeyShifting", AccentColour), 20);
    EXPECT_EQ(notifications.back(), L"Enable_KEYSHIFT_GFX=1");

    EXPECT_EQ(page->OnSliderChanged(L"KeyShifting", -2.9f, 0), 1);
    EXPECT_EQ(Value(kSpeaker, L"KEYSHIFT_LEVEL"), -2);
    EXPECT_EQ(ControlAs<IxSkinTextBox>(L"KeyShiftValue")->GetText(), L"-2");
    EXPECT_EQ(page->OnSliderChanged(L"VocalCanellation", 49.9f, 0), 1);
    EXPECT_EQ(Value(kSpeaker, L"VOCALCANCEL_LEVEL"), 49);
    EXPECT_EQ(page->OnSliderChanged(L"Other", 3, 0), 0);

    // The resets put the levels back: 0 for key shift, 50 for vocal cancel.
    Click(L"BtnKSReset");
    EXPECT_EQ(Value(kSpeaker, L"KEYSHIFT_LEVEL"), 0);
    EXPECT_FLOAT_EQ(ControlAs<IxSkinSlider>(L"KeyShifting")->GetPos(), 0.0f);
    EXPECT_EQ(ControlAs<IxSkinTextBox>(L"KeyShiftValue")->GetText(), L"0");
    EXPECT_EQ(page->OnButtonClicked(L"BtnVCReset"), 1);  // the group is off: the user cannot click it
    EXPECT_EQ(Value(kSpeaker, L"VOCALCANCEL_LEVEL"), 50);
    EXPECT_EQ(page->GetVocalCancelLevel(), 50);
    EXPECT_EQ(ControlAs<IxSkinTextBox>(L"VocalCancelValue")->GetText(), L"50");

    // Only a key shift that is on compares its level; vocal cancel's switch always counts.
    Click(L"BtnEnableKeyShifting");
    SetValue(kSpeaker, L"KEYSHIFT_LEVEL", L"3");
    EXPECT_FALSE(page->IsModified());
    SetValue(kSpeaker, L"Enable_VOCALCANCEL_GFX", L"1");
    EXPECT_TRUE(page->IsModified());
}

TEST_F(EffectPageTest, AnEffectTheDeviceLacksHasItsGroupDisabled)
{
    // Vocal cancel without key shift.
    LoadScenario(ScenarioText({{kSpeaker, 0x4000}}));
    SetValue(kSpeaker, L"Enable_VOCALCANCEL_GFX", L"1");
    auto* page = Page<CKaraokeHandler>(L"SpeakerQuarterKaraoke");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetHandlerName(), L"SpeakerKaraokeHandler");
    page = Page<CKaraokeHandler>(L"SpeakerKaraoke");
    EXPECT_FALSE(Enabled(L"BtnEnableKeyShifting"));
    EXPECT_FALSE(Checked(ControlAs<IxSkinButton>(L"BtnEnableKeyShifting")));
    EXPECT_FALSE(Enabled(L"KeyShifting"));
    EXPECT_TRUE(Enabled(L"VocalCanellation"));
    EXPECT_TRUE(Enabled(L"BtnVCReset"));
    EXPECT_TRUE(Enabled(L"Chorvelle_Logo"));
}

TEST_F(EffectPageTest, EchoAndVoiceChangerExcludeEachOther)
{
    data.Put(L"sound\\Chorvelle\\normal.wav", SilentWave());
    SetValue(kMicIn, L"Enable_MICECHO", L"1");
    SetValue(kMicIn, L"Orlinde_Selection", L"2");
    auto* page = Page<CMicInKaraokeHandler>(L"MicInKaraoke");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Checked(ControlAs<IxSkinButton>(L"BtnMan")));
    EXPECT_FALSE(Enabled(L"BtnMan"));
    EXPECT_TRUE(Control(L"MicEcho_Logo")->IsVisible());
    EXPECT_FALSE(Control(L"Orlinde_Logo")->IsVisible());

    // The voice changer goes on: the echo is switched off first, both are told.
    ClearCalls();
    Click(L"BtnEnableOrlinde");
    auto writes = Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], (std::pair<std::wstring, int>{L"Enable_MICECHO", 0}));
    EXPECT_EQ(writes[1], (std::pair<std::wstring, int>{L"Enable_ORLINDE", 1}));
    EXPECT_EQ(notifications, (std::vector<std::wstring>{L"Enable_ORLINDE=1", L"Enable_MICECHO=1"}));
    EXPECT_TRUE(Control(L"Orlinde_Logo")->IsVisible());
    EXPECT_FALSE(Control(L"MicEcho_Logo")->IsVisible());
    EXPECT_TRUE(Enabled(L"BtnMan"));
    EXPECT_EQ(PlayedSounds(L"normal.wav"), 0);

    // A voice is chosen by its radio button.
    Click(L"BtnCartoon");
    EXPECT_EQ(Value(kMicIn, L"Orlinde_Selection"), 1);
    EXPECT_TRUE(Checked(ControlAs<IxSkinButton>(L"BtnCartoon")));
    EXPECT_FALSE(Checked(ControlAs<IxSkinButton>(L"BtnMan")));

    // Switched off, the plain voice sample plays.
    Click(L"BtnEnableOrlinde");
    EXPECT_EQ(Value(kMicIn, L"Enable_ORLINDE"), 0);
    EXPECT_EQ(PlayedSounds(L"Chorvelle\\normal.wav"), 1);
    EXPECT_EQ(main->GetSpeakerTest().GetListener(), static_cast<ISoundPlayListener*>(page));

    // The echo goes on while the changer is on: the changer is switched off first, and a failed
    // echo write still tells both.
    Click(L"BtnEnableOrlinde");
    FailWrites(L"Enable_MICECHO");
    notifications.clear();
    ClearCalls();
    EXPECT_EQ(page->ToggleMicEcho(), 0);
    writes = Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], (std::pair<std::wstring, int>{L"Enable_ORLINDE", 0}));
    EXPECT_EQ(notifications, (std::vector<std::wstring>{L"Enable_ORLINDE=1", L"Enable_MICECHO=1"}));
    EXPECT_FALSE(Checked(ControlAs<IxSkinButton>(L"BtnEnableMircophoneEffects")));

    // The player outlives the page and then reports to nobody.
    page->ToggleOrlinde();
    Open(L"MicInQeltVoiceClarity");
    EXPECT_EQ(main->GetSpeakerTest().GetListener(), nullptr);
}

TEST_F(EffectPageTest, TheEchoLevelIsWrittenWhileDraggedAndToldOnRelease)
{
    SetValue(kMicIn, L"Enable_MICECHO", L"1");
    auto* page = Page<CMicInKaraokeHandler>(L"DesktopMicKaraoke");
    ASSERT_NE(page, nullptr);
    page = Page<CMicInKaraokeHandler>(L"MicInKaraoke");
    EXPECT_EQ(page->OnSliderChanged(L"EchoLevel", 30.6f, 0), 1);
    EXPECT_EQ(page->OnSliderChanged(L"EchoLevel", 41.2f, 0), 1);
    EXPECT_TRUE(notifications.empty());
    EXPECT_EQ(Value(kMicIn, L"MICECHO_Level"), 41);
    EXPECT_FLOAT_EQ(page->GetEchoLevel(), 41.2f);
    page->OnSliderChanged(L"EchoLevel", 41.2f, 1);
    EXPECT_EQ(notifications, std::vector<std::wstring>{L"MICECHO_Level=0"});
    Click(L"BtnMEReset");
    EXPECT_EQ(Value(kMicIn, L"MICECHO_Level"), 0);
    EXPECT_FLOAT_EQ(ControlAs<IxSkinSlider>(L"EchoLevel")->GetPos(), 0.0f);
}

TEST_F(EffectPageTest, WithoutTheEchoTheVoiceChangerTakesItsPlace)
{
    LoadScenario(ScenarioText({{kMicIn, 0x20000}}));
    auto* page = Page<CMicInKaraokeHandler>(L"MicInQeltOrlinde");
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(Control(L"CanvasMicEcho")->IsVisible());
    EXPECT_TRUE(Control(L"CanvasOrlinde")->IsVisible());
    RECT echo{}, orlinde{};
    Control(L"CanvasMicEcho")->GetWindowRect(&echo);
    Control(L"CanvasOrlinde")->GetWindowRect(&orlinde);
    EXPECT_EQ(orlinde.top, echo.top);
    EXPECT_EQ(orlinde.bottom - orlinde.top, 100);
    // What a user sees where the echo was: the voice changer's caption.
    EXPECT_GT(CountPixels(L"OrlindeCaption", LightText), 10);
    EXPECT_FALSE(page->IsModified());
}

// A karaoke value the device changes on its own shows at the main window's next re-check; a key
// shift level counts only while key shift is on.
TEST_F(EffectPageTest, KaraokeValuesTheDeviceChangesShowAtTheNextRecheck)
{
    auto* page = Page<CKaraokeHandler>(L"SpeakerKaraoke");
    ASSERT_NE(page, nullptr);
    clock.Advance(kMainTimerPeriod);
    auto change = [this](const wchar_t* key, const wchar_t* value) { ChangeOnDevice(kSpeaker, key, value); };
    EXPECT_FALSE(Enabled(L"BtnKSReset"));
    change(L"Enable_KEYSHIFT_GFX", L"1");
    EXPECT_TRUE(Checked(ControlAs<IxSkinButton>(L"BtnEnableKeyShifting")));
    // Each reset button goes with its own switch.
    EXPECT_TRUE(Enabled(L"BtnKSReset"));
    EXPECT_FALSE(Enabled(L"BtnVCReset"));
    change(L"KEYSHIFT_LEVEL", L"3");
    EXPECT_EQ(ControlAs<IxSkinTextBox>(L"KeyShiftValue")->GetText(), L"3");
    change(L"Enable_VOCALCANCEL_GFX", L"1");
    EXPECT_TRUE(Checked(ControlAs<IxSkinButton>(L"BtnEnableVocalCanellation")));
    change(L"VOCALCANCEL_LEVEL", L"40");
    EXPECT_EQ(ControlAs<IxSkinTextBox>(L"VocalCancelValue")->GetText(), L"40");
    change(L"Enable_KEYSHIFT_GFX", L"0");
    EXPECT_FALSE(Checked(ControlAs<IxSkinButton>(L"BtnEnableKeyShifting")));
    change(L"KEYSHIFT_LEVEL", L"5");
    EXPECT_EQ(ControlAs<IxSkinTextBox>(L"KeyShiftValue")->GetText(), L"3");

    // A level the user moves is told to the main window as a level.
    notifications.clear();
    EXPECT_EQ(page->OnSliderChanged(L"VocalCanellation", 30.0f, 0), 1);
    EXPECT_EQ(notifications, std::vector<std::wstring>{L"VOCALCANCEL_LEVEL=0"});
}

// The same for the microphone's echo and voice changer.
TEST_F(EffectPageTest, EchoAndVoiceValuesTheDeviceChangesShowAtTheNextRecheck)
{
    ASSERT_NE(Page<CMicInKaraokeHandler>(L"MicInKaraoke"), nullptr);
    clock.Advance(kMainTimerPeriod);
    auto change = [this](const wchar_t* key, const wchar_t* value) { ChangeOnDevice(kMicIn, key, value); };
    EXPECT_FALSE(Enabled(L"Low"));
    change(L"Enable_MICECHO", L"1");
    EXPECT_TRUE(Checked(ControlAs<IxSkinButton>(L"BtnEnableMircophoneEffects")));
    // The echo's scale goes with its switch.
    for (const wchar_t* label : {L"Tick", L"Low", L"Defaul", L"High"})
        EXPECT_TRUE(Enabled(label)) << label;
    change(L"MICECHO_Level", L"30");
    EXPECT_FLOAT_EQ(ControlAs<IxSkinSlider>(L"EchoLevel")->GetPos(), 30.0f);
    // The reset puts the level and its slider back to 0.
    Click(L"BtnMEReset");
    EXPECT_EQ(Value(kMicIn, L"MICECHO_Level"), 0);
    EXPECT_FLOAT_EQ(ControlAs<IxSkinSlider>(L"EchoLevel")->GetPos(), 0.0f);
    change(L"Enable_ORLINDE", L"1");
    EXPECT_TRUE(Checked(ControlAs<IxSkinButton>(L"BtnEnableOrlinde")));
    change(L"Orlinde_Selection", L"3");
    EXPECT_TRUE(Checked(ControlAs<IxSkinButton>(L"BtnWoman")));

    // A click the device refuses leaves the switch off on the page too.
    FailWrites(L"Enable_ORLINDE");
    change(L"Enable_ORLINDE", L"0");
    Click(L"BtnEnableOrlinde");
    EXPECT_FALSE(Checked(ControlAs<IxSkinButton>(L"BtnEnableOrlinde")));
    EXPECT_EQ(CountPixels(L"BtnEnableOrlinde", AccentColour), 0);
}
