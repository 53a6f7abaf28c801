// The bass-management page's re-check in the order the main window relies on, what a fill
// shows of the stored values, the switch button, and the hardware tone's notices.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EffectPageFixture.h"
#include "handlers/effects/SpeakerHWEQHandler.h"
#include "handlers/effects/WendralHandler.h"
#include "ui/SkinButton.h"
#include "ui/SkinComboBox.h"
#include "ui/SkinSlider.h"

using namespace effecttest;

namespace {

struct BassManagementChecksTest : EffectPageTest {
    CWendralHandler* OpenWith(const wchar_t* enabled)
    {
        SetValue(kSpeaker, L"DevChannelNumControl", L"8");
        SetValue(kSpeaker, L"Enable_BM_GFX", enabled);
        SetValue(kSpeaker, L"BM_Slider_BassLevel", L"15");
        SetValue(kSpeaker, L"BM_Slider_Frequency", L"100");
        SetValue(kSpeaker, L"BM_LargeSpeaker", L"0");
        auto* page = Page<CWendralHandler>(L"SpeakerWendral");
        if (page != nullptr) page->InitUI();
        return page;
    }
    int Selection(const wchar_t* combo) const
    {
        auto* box = ControlAs<IxSkinComboBox>(combo);
        return box != nullptr ? box->GetCurSel() : -1;
    }
};

}  // namespace

// The device's channel count comes first, then the switch; a page switched off (and left off)
// has nothing else to show, one switched on compares its three values.
TEST_F(BassManagementChecksTest, TheReCheckLooksAtTheChannelCountThenTheSwitchThenTheValues)
{
    const struct {
        const char* what;
        const wchar_t* enabled;  // at the fill
        const wchar_t* key;      // changed on the device afterwards; none: nothing changes
        const wchar_t* value;
        bool modified;
    } rows[] = {
        {"nothing changed, on", L"1", nullptr, nullptr, false},
        {"nothing changed, off", L"0", nullptr, nullptr, false},
        {"channel count, off", L"0", L"DevChannelNumControl", L"6", true},
        {"switched on", L"0", L"Enable_BM_GFX", L"1", true},
        {"switched off", L"1", L"Enable_BM_GFX", L"0", true},
        {"bass level, off", L"0", L"BM_Slider_BassLevel", L"20", false},
        {"frequency, off", L"0", L"BM_Slider_Frequency", L"150", false},
        {"large speakers, off", L"0", L"BM_LargeSpeaker", L"1", false},
        {"bass level, on", L"1", L"BM_Slider_BassLevel", L"20", true},
        {"frequency, on", L"1", L"BM_Slider_Frequency", L"150", true},
        {"large speakers, on", L"1", L"BM_LargeSpeaker", L"1", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CWendralHandler* page = OpenWith(row.enabled);
        ASSERT_NE(page, nullptr);
        ASSERT_FALSE(page->IsModified());
        if (row.key != nullptr) SetValue(kSpeaker, row.key, row.value);
        EXPECT_EQ(page->IsModified() != FALSE, row.modified);
    }
}

// A fill shows the stored values: the cut-off as sent, the bass level 12 lower, each pair's
// choice from its first speaker ("BM_LargeSpeaker" 0x211: front left, side left, back left).
TEST_F(BassManagementChecksTest, AFillShowsTheStoredValuesAndEachPairsChoice)
{
    CWendralHandler* page = OpenWith(L"1");
    ASSERT_NE(page, nullptr);
    SetValue(kSpeaker, L"BM_Slider_Frequency", L"120");
    SetValue(kSpeaker, L"BM_Slider_BassLevel", L"20");
    SetValue(kSpeaker, L"BM_LargeSpeaker", L"529");  // 0x211
    page->InitUI();
    EXPECT_EQ(page->GetBassLevel(), 8);
    auto* frequency = ControlAs<IxSkinSlider>(L"CutFrequency");
    auto* level = ControlAs<IxSkinSlider>(L"BassLevel");
    ASSERT_NE(frequency, nullptr);
    ASSERT_NE(level, nullptr);
    EXPECT_FLOAT_EQ(frequency->GetPos(), 120.0f);
    EXPECT_FLOAT_EQ(level->GetPos(), 8.0f);
    EXPECT_EQ(Selection(L"FrontLR"), 1);
    EXPECT_EQ(Selection(L"SideLR"), 1);
    EXPECT_EQ(Selection(L"BackLR"), 1);
    EXPECT_EQ(Selection(L"CenterCombox"), 0);
}

// The switch button turns the page off and on again, each time told with flag 1.
TEST_F(BassManagementChecksTest, TheSwitchButtonTogglesThePage)
{
    CWendralHandler* page = OpenWith(L"1");
    ASSERT_NE(page, nullptr);
    auto* button = ControlAs<IxSkinButton>(L"BtnEnableWendral");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->GetCheck());
    notifications.clear();
    EXPECT_EQ(page->OnButtonClicked(L"BtnEnableWendral"), 1);
    EXPECT_EQ(Value(kSpeaker, L"Enable_BM_GFX"), 0);
    EXPECT_FALSE(button->GetCheck());
    EXPECT_FALSE(Enabled(L"MainContent"));
    EXPECT_EQ(page->OnButtonClicked(L"BtnEnableWendral"), 1);
    EXPECT_EQ(Value(kSpeaker, L"Enable_BM_GFX"), 1);
    EXPECT_TRUE(Enabled(L"MainContent"));
    EXPECT_EQ(notifications, (std::vector<std::wstring>{L"Enable_BM_GFX=1", L"Enable_BM_GFX=1"}));
    // Other names write nothing but are answered all the same.
    ClearCalls();
    EXPECT_EQ(page->OnButtonClicked(L"WD_Logo"), 1);
    EXPECT_TRUE(Writes().empty());
}

// Both tone sliders write every position and tell the main window with flag 0.
TEST_F(BassManagementChecksTest, ToneWritesAreToldWithFlagZero)
{
    auto* page = Page<CSpeakerHWEQHandler>(L"SpeakerHWEQ");
    ASSERT_NE(page, nullptr);
    notifications.clear();
    EXPECT_EQ(page->OnSliderChanged(L"BassLevel", 2.5f, 0), 1);
    EXPECT_EQ(page->OnSliderChanged(L"TrebleLevel", -1.5f, 1), 1);
    EXPECT_EQ(page->OnSliderChanged(L"CutFrequency", 1.0f, 1), 0);
    EXPECT_FLOAT_EQ(FloatValue(kSpeaker, L"HWEQBassControl"), 2.5f);
    EXPECT_FLOAT_EQ(FloatValue(kSpeaker, L"HWEQTrebleControl"), -1.5f);
    EXPECT_EQ(notifications, (std::vector<std::wstring>{L"HWEQBassControl=0", L"HWEQTrebleControl=0"}));
}
