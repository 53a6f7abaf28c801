// The bass-management and hardware tone pages row by row: each speaker's image names and mask
// bit, the diagram and the choices at every channel count, what each change writes and tells,
// what a refused write leaves, and the tone's tolerance on both controls.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "EffectPageFixture.h"
#include "handlers/effects/SpeakerHWEQHandler.h"
#include "handlers/effects/WendralHandler.h"
#include "ui/SkinComboBox.h"
#include "ui/SkinSlider.h"

using namespace effecttest;

namespace {

// The speakers of the diagram as the markup names their images, with their channel-mask bits.
struct SpeakerRow {
    const wchar_t* large;
    const wchar_t* small;
    int mask;
};
const SpeakerRow kSpeakers[] = {
    {L"FrontL_LARGE", L"FrontL", 0x1},   {L"Center_LARGE", L"Center", 0x4},   {L"FrontR_LARGE", L"FrontR", 0x2},
    {L"SideLS_LARGE", L"SideLS", 0x200}, {L"SideRS_LARGE", L"SideRS", 0x400}, {L"BackLB_LARGE", L"BackLB", 0x10},
    {L"BackRB_LARGE", L"BackRB", 0x20},
};

struct BassManagementTest : EffectPageTest {
    // Every count from 2 to 8 may be set on the speakers.
    void AllowEveryCount()
    {
        std::wstring scenario = ScenarioText();
        const std::wstring counts = L"ChannelCounts=2,4,6,8";
        scenario.replace(scenario.find(counts), counts.size(), L"ChannelCounts=2,3,4,5,6,7,8");
        LoadScenario(scenario);
    }
    CWendralHandler* OpenAt(int channels)
    {
        SetValue(kSpeaker, L"DevChannelNumControl", std::to_wstring(channels));
        auto* page = Page<CWendralHandler>(L"SpeakerWendral");
        if (page != nullptr) page->InitUI();
        return page;
    }
    bool Shown(const wchar_t* name)
    {
        CxSkinCtrl* control = Control(name);
        return control != nullptr && control->IsVisible();
    }
    std::vector<int> LargeWrites()
    {
        std::vector<int> masks;
        for (const auto& write : Writes()) {
            if (write.first == L"BM_LargeSpeaker") masks.push_back(write.second);
        }
        return masks;
    }
};

}  // namespace

// Each speaker's own bit marks that speaker large and no other.
TEST_F(BassManagementTest, EachMaskBitMarksItsOwnSpeakerLarge)
{
    for (const SpeakerRow& speaker : kSpeakers) {
        SCOPED_TRACE(testing::Message() << std::string(speaker.small, speaker.small + wcslen(speaker.small)));
        SetValue(kSpeaker, L"BM_LargeSpeaker", std::to_wstring(speaker.mask));
        ASSERT_NE(OpenAt(8), nullptr);
        for (const SpeakerRow& other : kSpeakers) {
            const bool large = &other == &speaker;
            EXPECT_EQ(Shown(other.large), large) << other.large;
            EXPECT_EQ(Shown(other.small), !large) << other.small;
        }
    }
}

// Each combo box writes its speakers one by one with their own bits, any item but the first
// meaning large, and tells the main window with flag 0.
TEST_F(BassManagementTest, EachChoiceWritesTheBitsOfItsSpeakers)
{
    const struct {
        const wchar_t* combo;
        int item;
        std::vector<int> masks;
        const wchar_t* large;
        const wchar_t* small;
    } rows[] = {
        {L"FrontLR", 1, {0x1, 0x3}, L"FrontR_LARGE", L"FrontR"},
        {L"CenterCombox", 1, {0x4}, L"Center_LARGE", L"Center"},
        {L"SideLR", 2, {0x200, 0x600}, L"SideRS_LARGE", L"SideRS"},
        {L"BackLR", 1, {0x10, 0x30}, L"BackRB_LARGE", L"BackRB"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::string(row.combo, row.combo + wcslen(row.combo)));
        SetValue(kSpeaker, L"BM_LargeSpeaker", L"0");
        CWendralHandler* page = OpenAt(8);
        ASSERT_NE(page, nullptr);
        ClearCalls();
        notifications.clear();
        page->OnComboSelChanged(row.combo, row.item);
        EXPECT_EQ(LargeWrites(), row.masks);
        EXPECT_TRUE(Shown(row.large));
        EXPECT_FALSE(Shown(row.small));
        ASSERT_EQ(notifications.size(), row.masks.size());
        EXPECT_EQ(notifications.back(), L"BM_LargeSpeaker=0");
        // The first item makes them small again.
        ClearCalls();
        page->OnComboSelChanged(row.combo, 0);
        ASSERT_FALSE(LargeWrites().empty());
        EXPECT_EQ(LargeWrites().back(), 0);
        EXPECT_FALSE(Shown(row.large));
        EXPECT_TRUE(Shown(row.small));
    }
    CWendralHandler* page = OpenAt(8);
    ASSERT_NE(page, nullptr);
    ClearCalls();
    page->OnComboSelChanged(L"NoSuchCombo", 1);
    EXPECT_TRUE(LargeWrites().empty());
}

// The diagram, the choices with their titles and the woofer at every channel count: 2, 4 and
// 6 channels show only their speakers, any other count all seven.
TEST_F(BassManagementTest, TheDiagramAndTheChoicesFollowEveryChannelCount)
{
    AllowEveryCount();
    const struct {
        int channels;
        bool front, back, centre, side;  // speakers on the diagram
        bool backCombo, centreCombo, sideCombo, woofer;
    } rows[] = {
        {2, true, false, false, false, false, false, false, false},
        {3, true, true, true, true, false, false, false, false},
        {4, true, true, false, false, true, false, false, false},
        {5, true, true, true, true, true, false, false, false},
        {6, true, true, true, false, true, true, false, true},
        {7, true, true, true, true, true, true, false, true},
        {8, true, true, true, true, true, true, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.channels);
        CWendralHandler* page = OpenAt(row.channels);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->GetChannelCount(), row.channels);
        const std::pair<const wchar_t*, bool> speakers[] = {
            {L"FrontL", row.front},  {L"FrontR", row.front}, {L"BackLB", row.back}, {L"BackRB", row.back},
            {L"Center", row.centre}, {L"SideLS", row.side},  {L"SideRS", row.side},
        };
        for (const auto& speaker : speakers)
            EXPECT_EQ(Shown(speaker.first), speaker.second) << speaker.first;
        EXPECT_TRUE(Shown(L"FrontLR"));
        EXPECT_EQ(Shown(L"BackLR"), row.backCombo);
        EXPECT_EQ(Shown(L"ComboxTitle_LbRb"), row.backCombo);
        EXPECT_EQ(Shown(L"CenterCombox"), row.centreCombo);
        EXPECT_EQ(Shown(L"ComboxTitle_C"), row.centreCombo);
        EXPECT_EQ(Shown(L"SideLR"), row.sideCombo);
        EXPECT_EQ(Shown(L"ComboxTitle_LsRs"), row.sideCombo);
        EXPECT_EQ(Shown(L"ImgWoofer"), row.woofer);
    }
}

// The bass level goes out 12 higher and both sliders tell the main window with flag 0; a
// refused write keeps what the page showed, though the slider's name is still answered.
TEST_F(BassManagementTest, LevelsAreToldAndARefusedWriteKeepsTheShownLevel)
{
    SetValue(kSpeaker, L"BM_Slider_BassLevel", L"15");
    CWendralHandler* page = OpenAt(8);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetBassLevel(), 3);
    EXPECT_EQ(page->OnSliderChanged(L"BassLevel", 0.0f, 1), 1);
    EXPECT_EQ(Value(kSpeaker, L"BM_Slider_BassLevel"), 12);
    ASSERT_FALSE(notifications.empty());
    EXPECT_EQ(notifications.back(), L"BM_Slider_BassLevel=0");
    EXPECT_EQ(page->GetBassLevel(), 0);

    notifications.clear();
    FailWrites(L"BM_Slider_BassLevel");
    EXPECT_EQ(page->OnSliderChanged(L"BassLevel", 6.0f, 0), 1);
    EXPECT_EQ(page->SetBassLevel(6), 0);
    EXPECT_EQ(page->GetBassLevel(), 0);
    EXPECT_EQ(Value(kSpeaker, L"BM_Slider_BassLevel"), 12);
    EXPECT_TRUE(notifications.empty());

    FailWrites(L"BM_Slider_Frequency");
    EXPECT_EQ(page->SetFrequency(150), 0);
    EXPECT_EQ(page->OnSliderChanged(L"CutFrequency", 150.0f, 0), 1);
    EXPECT_TRUE(notifications.empty());
}

// A refused large-speaker write keeps the choice: the next speaker's write sends it along.
TEST_F(BassManagementTest, ARefusedSpeakerChoiceGoesOutWithTheNextOne)
{
    SetValue(kSpeaker, L"BM_LargeSpeaker", L"0");
    CWendralHandler* page = OpenAt(8);
    ASSERT_NE(page, nullptr);
    FailWrites(L"BM_LargeSpeaker", 1);
    ClearCalls();
    notifications.clear();
    EXPECT_EQ(page->SetCenterLarge(1), 0);
    EXPECT_TRUE(notifications.empty());
    EXPECT_TRUE(Shown(L"Center"));  // the picture stays as it was
    EXPECT_EQ(page->SetBackLarge(1), 1);
    EXPECT_EQ(Value(kSpeaker, L"BM_LargeSpeaker"), 0x34);
    const std::vector<int> masks = {0x4, 0x14, 0x34};
    EXPECT_EQ(LargeWrites(), masks);
}

// The switch is told with flag 1 and refused leaves the page off.
TEST_F(BassManagementTest, ARefusedSwitchLeavesThePageOff)
{
    SetValue(kSpeaker, L"Enable_BM_GFX", L"0");
    CWendralHandler* page = OpenAt(8);
    ASSERT_NE(page, nullptr);
    FailWrites(L"Enable_BM_GFX", 1);
    EXPECT_EQ(page->SetEnable(1), 0);
    EXPECT_FALSE(Enabled(L"MainContent"));
    EXPECT_TRUE(notifications.empty());
    EXPECT_EQ(page->SetEnable(1), 1);
    EXPECT_TRUE(Enabled(L"MainContent"));
    EXPECT_TRUE(Enabled(L"WD_Logo"));
    ASSERT_FALSE(notifications.empty());
    EXPECT_EQ(notifications.back(), L"Enable_BM_GFX=1");
}

namespace {

struct HardwareToneTest : EffectPageTest {};

}  // namespace

// Both tone controls count as changed from 0.03 apart; a read that fails leaves the slider.
TEST_F(HardwareToneTest, BothControlsCountAsChangedFromTheirTolerance)
{
    const struct {
        const wchar_t* key;
        const wchar_t* slider;
    } controls[] = {{L"HWEQBassControl", L"BassLevel"}, {L"HWEQTrebleControl", L"TrebleLevel"}};
    for (const auto& control : controls) {
        SCOPED_TRACE(testing::Message() << std::string(control.key, control.key + wcslen(control.key)));
        SetValue(kSpeaker, L"HWEQBassControl", L"1");
        SetValue(kSpeaker, L"HWEQTrebleControl", L"1");
        auto* page = Page<CSpeakerHWEQHandler>(L"SpeakerHWEQ");
        ASSERT_NE(page, nullptr);
        page->InitUI();
        EXPECT_FALSE(page->IsModified());
        SetValue(kSpeaker, control.key, L"1.025");
        EXPECT_FALSE(page->IsModified()) << "0.025 apart";
        SetValue(kSpeaker, control.key, L"1.035");
        EXPECT_TRUE(page->IsModified()) << "0.035 apart";
        page->InitUI();
        EXPECT_NEAR(ControlAs<IxSkinSlider>(control.slider)->GetPos(), 1.035f, 0.001f);

        FailProperty(control.key, 0, -1);
        SetValue(kSpeaker, control.key, L"-4");
        page->InitUI();
        EXPECT_NEAR(ControlAs<IxSkinSlider>(control.slider)->GetPos(), 1.035f, 0.001f);
        Bind<void(WINAPI*)()>("TarvexTestClearFailures")();
    }
}

// A refused tone write tells nobody.
TEST_F(HardwareToneTest, ARefusedWriteIsNotTold)
{
    auto* page = Page<CSpeakerHWEQHandler>(L"SpeakerQuarterHWEQ");
    ASSERT_NE(page, nullptr);
    for (const wchar_t* key : {L"HWEQBassControl", L"HWEQTrebleControl"})
        FailWrites(key);
    notifications.clear();
    EXPECT_EQ(page->OnSliderChanged(L"BassLevel", 2.0f, 1), 1);
    EXPECT_EQ(page->OnSliderChanged(L"TrebleLevel", 2.0f, 1), 1);
    EXPECT_TRUE(notifications.empty());
}
