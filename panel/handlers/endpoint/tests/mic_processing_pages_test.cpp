// The microphone processing pages on the skin's markup: echo cancellation, beam forming and
// noise cancellation exclude each other as they should, noise reduction with its level, and
// boost as a slider or a check box.
#include "endpoint_pages_support.h"

#include "handlers/endpoint/MicInAECHandler.h"
#include "handlers/endpoint/MicInBeamFormingHandler.h"
#include "handlers/endpoint/MicInBoostHandler.h"
#include "handlers/endpoint/MicInENCHandler.h"
#include "handlers/endpoint/MicInNoiseReductionHandler.h"
#include "ui/ControlText.h"
#include "ui/SkinSlider.h"
#include "ui/SkinStatic.h"
#include "ui/SkinTextBox.h"
#include "uitest/ui_test_support.h"

#include <algorithm>
#include <map>

using namespace pagestest;

namespace {

// A microphone array with every processing switch and a two-step boost, and a desktop
// microphone whose boost runs from 0 to 30 dB in steps of 10.
const std::wstring kProduct = EndpointSection(L"Speaker", 0) +
                              LR"(Default=1
Features=0x0,0,0

)" + EndpointSection(L"MicIn", 3) +
                              LR"(Default=1
Channels=1
ChannelCounts=1
Features=0x00001E00,0,0
Capabilities=Boost
BoostRange=0,20,20
Value=Enable_AEC_LFX=0
Value=Enable_ENC_LFX=0
Value=Enable_MICARRAY_LFX=0
Value=Enable_NOISEREDUCTION_LFX=1
Value=NoiseReduction_Level=5
Value=BoostControl=0

)" + EndpointSection(L"DesktopMic", 4) +
                              LR"(Channels=1
ChannelCounts=1
Features=0x00001E00,0,0
Capabilities=Boost
BoostRange=0,30,10
Value=BoostControl=10
)";

struct MicPagesTest : PagesTest {
    void SetUp() override { Open(kProduct); }
    void SetMic(const wchar_t* name, const wchar_t* value) const { SetDeviceValue(3, name, value); }
    std::vector<std::wstring> WrittenKeys() const
    {
        std::vector<std::wstring> keys;
        for (const Call& call : Writes())
            keys.push_back(call.name + L"=" + std::to_wstring(call.value));
        return keys;
    }
};

}  // namespace

TEST_F(MicPagesTest, EchoCancellationOnSwitchesNoiseCancellationOffOffLeavesItAlone)
{
    SetMic(L"Enable_ENC_LFX", L"1");
    ASSERT_NE(Page<CMicInAECHandler>(L"MicInAEC"), nullptr);
    EXPECT_EQ(Checked(L"BtnEnableAEC"), 0);
    EXPECT_TRUE(IsShown(L"Diagram_AECOff"));
    EXPECT_FALSE(IsShown(L"Diagram_AECOn"));
    const int offText = CountPixels(RectInWindow(L"Diagram_AECOff"), LightText);
    EXPECT_GT(offText, 50) << "the state is not drawn";

    ClearCalls();
    Click(L"BtnEnableAEC");
    EXPECT_EQ(WrittenKeys(), (std::vector<std::wstring>{L"Enable_AEC_LFX=1", L"Enable_ENC_LFX=0"}));
    EXPECT_EQ(Notifications(), (std::vector<std::wstring>{L"Enable_ENC_LFX/1", L"Enable_AEC_LFX/1"}));
    EXPECT_EQ(Checked(L"BtnEnableAEC"), 1);
    EXPECT_TRUE(IsShown(L"Diagram_AECOn"));
    EXPECT_FALSE(IsShown(L"Diagram_AECOff"));
    EXPECT_EQ(CMicInAECHandler::s_nAEC, 1);

    SetMic(L"Enable_ENC_LFX", L"1");
    ClearCalls();
    Click(L"BtnEnableAEC");
    EXPECT_EQ(WrittenKeys(), (std::vector<std::wstring>{L"Enable_AEC_LFX=0"}));
    EXPECT_EQ(Value(3, L"Enable_ENC_LFX"), L"1");
}

TEST_F(MicPagesTest, BeamFormingOnSwitchesNoiseCancellationOffAndNoiseCancellationTouchesNeither)
{
    SetMic(L"Enable_ENC_LFX", L"1");
    ASSERT_NE(Page<CMicInBeamFormingHandler>(L"MicInBeamForming"), nullptr);
    Click(L"BtnEnableBeamForming");
    EXPECT_EQ(Value(3, L"Enable_MICARRAY_LFX"), L"1");
    EXPECT_EQ(Value(3, L"Enable_ENC_LFX"), L"0");
    EXPECT_EQ(Notifications(), (std::vector<std::wstring>{L"Enable_MICARRAY_LFX/1", L"Enable_ENC_LFX/1"}));
    EXPECT_TRUE(IsShown(L"Diagram_BEAMOn"));

    SetMic(L"Enable_AEC_LFX", L"1");
    ASSERT_NE(Page<CMicInENCHandler>(L"MicInENC"), nullptr);
    EXPECT_FALSE(Control(L"MicInENC_Logo_Image")->IsEnabled(FALSE));
    Click(L"BtnEnableENC");
    EXPECT_EQ(Value(3, L"Enable_ENC_LFX"), L"1");
    EXPECT_EQ(Value(3, L"Enable_AEC_LFX"), L"1");
    EXPECT_EQ(Value(3, L"Enable_MICARRAY_LFX"), L"1");
    EXPECT_TRUE(Control(L"MicInENC_Logo_Image")->IsEnabled(FALSE));
    EXPECT_TRUE(IsShown(L"Diagram_ENCOn"));
}

// Each processing page explains its state in a sentence that in most languages needs two lines:
// on every page, in every language, it wraps inside its own box and is not cut.
TEST_F(MicPagesTest, ProcessingExplanationsWrapInsideTheirBoxesInEveryLanguage)
{
    const std::wstring folders = ProgramFolder() + L"lang\\";
    std::vector<std::pair<std::wstring, std::map<std::wstring, std::wstring>>> languages;
    WIN32_FIND_DATAW found{};
    const HANDLE find = ::FindFirstFileW((folders + L"*-*").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE) << "no language folders beside the test program";
    do {
        const std::wstring language = found.cFileName;
        languages.emplace_back(language, sidepaneltest::LoadLanguage(folders + language + L"\\"));
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    ASSERT_EQ(languages.size(), 18u);

    // Each explanation on its own page, with the box and format that page gives it.
    const auto check = [&](const wchar_t* name, const wchar_t* key) {
        SCOPED_TRACE(name);
        auto* label = dynamic_cast<CxSkinStatic*>(Control(name));
        ASSERT_NE(label, nullptr);
        const RECT rect = RectInWindow(name);
        const RECT box{0, 0, rect.right - rect.left, rect.bottom - rect.top};
        for (const auto& [language, texts] : languages) {
            SCOPED_TRACE(language);
            const auto text = texts.find(key);
            ASSERT_NE(text, texts.end());
            label->SetText(text->second);
            ControlTextFit fit;
            ASSERT_TRUE(MeasureControlText(*label, box, static_cast<INT>(label->GetStringFormatFlags()), fit));
            EXPECT_FALSE(fit.cut) << "needs " << fit.needed.Width << "x" << fit.needed.Height << ", the box is "
                                  << box.right << "x" << box.bottom;
            EXPECT_FALSE(fit.brokenInWord);
        }
    };
    ASSERT_NE(Page<CMicInAECHandler>(L"MicInAEC"), nullptr);
    check(L"Diagram_AECOn", L"ml_MicProc_AECOn");
    check(L"Diagram_AECOff", L"ml_MicProc_AECOff");
    ASSERT_NE(Page<CMicInBeamFormingHandler>(L"MicInBeamForming"), nullptr);
    check(L"Diagram_BEAMOn", L"ml_MicProc_BeamOn");
    check(L"Diagram_BEAMOff", L"ml_MicProc_BeamOff");
    ASSERT_NE(Page<CMicInNoiseReductionHandler>(L"MicInNoiseReduction"), nullptr);
    check(L"Diagram_NROn", L"ml_MicProc_NROn");
    check(L"Diagram_NROff", L"ml_MicProc_NROff");

    // Switched on, the noise-cancellation page draws the end of the German sentence on the
    // second line of its box.
    SetMic(L"Enable_ENC_LFX", L"1");
    ASSERT_NE(Page<CMicInENCHandler>(L"MicInENC"), nullptr);
    ASSERT_TRUE(IsShown(L"Diagram_ENCOn"));
    check(L"Diagram_ENCOn", L"ml_MicProc_ENCOn");
    auto* label = dynamic_cast<CxSkinStatic*>(Control(L"Diagram_ENCOn"));
    const auto german = std::find_if(languages.begin(), languages.end(),
                                     [](const auto& language) { return language.first == L"de-DE"; });
    ASSERT_NE(german, languages.end());
    label->SetText(german->second.at(L"ml_MicProc_ENCOn"));
    label->Invalidate(TRUE);
    const RECT rect = RectInWindow(L"Diagram_ENCOn");
    const RECT secondLine{rect.left, (rect.top + rect.bottom) / 2, rect.right, rect.bottom};
    EXPECT_GT(CountPixels(secondLine, LightText), 50) << "no second line drawn";
}

TEST_F(MicPagesTest, NoiseReductionLevelFollowsTheSliderAndTheResetButton)
{
    auto* page = Page<CMicInNoiseReductionHandler>(L"MicInNoiseReduction");
    ASSERT_NE(page, nullptr);
    auto* slider = dynamic_cast<CxSkinSlider*>(Control(L"SuppressionLevel"));
    ASSERT_NE(slider, nullptr);
    EXPECT_FLOAT_EQ(slider->GetPos(), 5.0f);
    EXPECT_TRUE(slider->IsEnabled(FALSE));
    EXPECT_EQ(page->OnSliderChanged(L"SuppressionLevel", 7.6f, 0), 1);
    EXPECT_EQ(Value(3, L"NoiseReduction_Level"), L"7");
    EXPECT_FLOAT_EQ(page->GetLevel(), 7.6f);

    Click(L"BtnSLReset");
    EXPECT_EQ(Value(3, L"NoiseReduction_Level"), L"14");
    EXPECT_FLOAT_EQ(page->GetLevel(), 14.0f);
    EXPECT_FLOAT_EQ(slider->GetPos(), 14.0f);

    // Switched off: the level and its reset are greyed.
    Click(L"BtnEnableNR");
    EXPECT_EQ(Value(3, L"Enable_NOISEREDUCTION_LFX"), L"0");
    EXPECT_FALSE(slider->IsEnabled(FALSE));
    EXPECT_FALSE(Control(L"BtnSLReset")->IsEnabled(FALSE));
    EXPECT_TRUE(IsShown(L"Diagram_NROff"));
    EXPECT_EQ(Notifications().back(), L"Enable_NOISEREDUCTION_LFX/1");
}

TEST_F(MicPagesTest, ABoostOfTwoStepsIsACheckBoxThatWritesTheLimits)
{
    auto* page = Page<CMicInBoostHandler>(L"MicInBoost");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->IsCheckBoxMode());
    EXPECT_TRUE(IsShown(L"BtnEnableBoost"));
    EXPECT_FALSE(IsShown(L"Boost"));
    EXPECT_GT(CountPixels(RectInWindow(L"ShowCheckBox"), LightText), 50) << "the check box text is not drawn";

    Click(L"BtnEnableBoost");
    EXPECT_EQ(Value(3, L"BoostControl"), L"20.000000");
    EXPECT_EQ(page->GetValue(), 20);
    EXPECT_EQ(dynamic_cast<CxSkinTextBox*>(Control(L"BoostValue"))->GetText(), L"20");
    Click(L"BtnEnableBoost");
    EXPECT_EQ(Value(3, L"BoostControl"), L"0.000000");
    EXPECT_EQ(dynamic_cast<CxSkinTextBox*>(Control(L"BoostValue"))->GetText(), L"0");
    // Boost is not a setting the status or profile pages follow.
    EXPECT_TRUE(Notifications().empty());
}

TEST_F(MicPagesTest, ABoostOfMoreStepsIsASliderWithItsLimitsAndValue)
{
    auto* page = Page<CMicInBoostHandler>(L"DesktopMicBoost");
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->IsCheckBoxMode());
    EXPECT_TRUE(IsShown(L"Boost"));
    EXPECT_FALSE(IsShown(L"BtnEnableBoost"));
    EXPECT_EQ(Text(L"BoostLowValue"), L"0");
    EXPECT_EQ(Text(L"BoostHighValue"), L"30");
    auto* slider = dynamic_cast<CxSkinSlider*>(Control(L"Boost"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetMaximum(), 30);
    EXPECT_FLOAT_EQ(slider->GetPos(), 10.0f);
    EXPECT_GT(CountPixels(RectInWindow(L"BoostHighValue"), LightText), 10) << "the limit is not drawn";

    EXPECT_EQ(page->OnSliderChanged(L"Boost", 12.7f, 0), 1);
    EXPECT_EQ(Value(4, L"BoostControl"), L"12.700000");
    EXPECT_EQ(dynamic_cast<CxSkinTextBox*>(Control(L"BoostValue"))->GetText(), L"12");
    EXPECT_GT(CountPixels(RectInWindow(L"BoostValue"), LightText), 10) << "the gain is not drawn";
    EXPECT_FALSE(page->IsModified());
    // The gain changed from outside by less than 0.03 dB is no change; by more it is.
    ASSERT_NO_FATAL_FAILURE(SetDeviceValue(4, L"BoostControl", L"12.72"));
    EXPECT_FALSE(page->IsModified());
    ASSERT_NO_FATAL_FAILURE(SetDeviceValue(4, L"BoostControl", L"12.75"));
    EXPECT_TRUE(page->IsModified());
    // A refused write keeps the value shown.
    Fail(L"BoostControl", 1);
    EXPECT_EQ(page->OnSliderChanged(L"Boost", 25.0f, 1), 0);
    EXPECT_EQ(dynamic_cast<CxSkinTextBox*>(Control(L"BoostValue"))->GetText(), L"12");
}

// The library's boost event refreshes a shown boost page at once, without the main window's
// periodic re-check (its clock is never stepped here).
TEST_F(MicPagesTest, ABoostChangedOnTheDeviceShowsAtTheLibrarysBoostEvent)
{
    auto* page = Page<CMicInBoostHandler>(L"DesktopMicBoost");
    ASSERT_NE(page, nullptr);
    auto* slider = dynamic_cast<CxSkinSlider*>(Control(L"Boost"));
    ASSERT_NE(slider, nullptr);
    ASSERT_FLOAT_EQ(slider->GetPos(), 10.0f);
    ASSERT_NO_FATAL_FAILURE(SetDeviceValue(4, L"BoostControl", L"20"));
    ASSERT_FLOAT_EQ(slider->GetPos(), 10.0f);  // the change alone is no boost event

    constexpr int kBoostEvent = 5;
    Bind<int(WINAPI*)(int, int, unsigned)>("TarvexTestRaiseEvent")(4, kBoostEvent, 0);
    ASSERT_EQ(Bind<int(WINAPI*)(DWORD)>("TarvexTestWaitIdle")(uitest::kFailsafeMs), 0);
    uitest::PumpPending();
    EXPECT_FLOAT_EQ(slider->GetPos(), 20.0f);
    EXPECT_EQ(dynamic_cast<CxSkinTextBox*>(Control(L"BoostValue"))->GetText(), L"20");
    EXPECT_FALSE(page->IsModified());
}

// Every processing switch the device changes on its own shows on its page at the main
// window's next re-check, and so does a noise-reduction level while the reduction is on.
TEST_F(MicPagesTest, SwitchesTheDeviceChangesShowAtTheNextRecheck)
{
    const struct {
        const wchar_t* panel;
        const wchar_t* key;
        const wchar_t* value;
        const wchar_t* box;
    } changes[] = {
        {L"MicInAEC", L"Enable_AEC_LFX", L"1", L"BtnEnableAEC"},
        {L"MicInBeamForming", L"Enable_MICARRAY_LFX", L"1", L"BtnEnableBeamForming"},
        {L"MicInENC", L"Enable_ENC_LFX", L"1", L"BtnEnableENC"},
        {L"MicInNoiseReduction", L"Enable_NOISEREDUCTION_LFX", L"0", L"BtnEnableNR"},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(std::string(change.key, change.key + wcslen(change.key)));
        ASSERT_NE(ShowPage(change.panel), nullptr);
        clock.Advance(kMainTimerPeriod);
        SetMic(change.key, change.value);
        ASSERT_EQ(Bind<int(WINAPI*)(DWORD)>("TarvexTestWaitIdle")(uitest::kFailsafeMs), 0);
        uitest::PumpPending();
        clock.Advance(kMainTimerPeriod);
        EXPECT_EQ(Checked(change.box), change.value[0] - L'0');
    }
    // The level counts while the reduction is on.
    SetMic(L"Enable_NOISEREDUCTION_LFX", L"1");
    ASSERT_NE(ShowPage(L"MicInNoiseReduction"), nullptr);
    EXPECT_TRUE(Control(L"NR_Logo")->IsEnabled(FALSE));
    clock.Advance(kMainTimerPeriod);
    SetMic(L"NoiseReduction_Level", L"9");
    ASSERT_EQ(Bind<int(WINAPI*)(DWORD)>("TarvexTestWaitIdle")(uitest::kFailsafeMs), 0);
    uitest::PumpPending();
    clock.Advance(kMainTimerPeriod);
    EXPECT_FLOAT_EQ(dynamic_cast<CxSkinSlider*>(Control(L"SuppressionLevel"))->GetPos(), 9.0f);
    Click(L"BtnEnableNR");
    EXPECT_FALSE(Control(L"NR_Logo")->IsEnabled(FALSE));
}

// A refused beam-forming write tells nobody and leaves the switch as the device holds it.
TEST_F(MicPagesTest, ARefusedBeamFormingWriteTellsNobody)
{
    ASSERT_NE(ShowPage(L"MicInBeamForming"), nullptr);
    Fail(L"Enable_MICARRAY_LFX", 1);
    Click(L"BtnEnableBeamForming");
    EXPECT_EQ(Value(3, L"Enable_MICARRAY_LFX"), L"0");
    EXPECT_TRUE(Notifications().empty());
}
