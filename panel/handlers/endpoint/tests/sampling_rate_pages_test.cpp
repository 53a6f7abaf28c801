// The sampling-rate page on the skin's markup: the supported rates close up in the grid, the
// bit depths, DTS Interactive and what a click writes and tells.
#include "endpoint_pages_support.h"

#include "handlers/endpoint/SamplingRateHandler.h"
#include "uitest/ui_test_support.h"

using namespace pagestest;

namespace {

// One rate set per endpoint; the S/PDIF output has DTS Interactive switched on.
const std::wstring kProduct = EndpointSection(L"Speaker", 0) +
                              LR"(Default=1
Channels=2
ChannelCounts=2
Rates=48000,96000
Bits=16,24
Features=0x0,0,0

)" + EndpointSection(L"HeadPhone", 1) +
                              LR"(Channels=2
ChannelCounts=2
Rates=44100,48000,88200,96000,176400,192000,384000
Bits=24
Features=0x0,0,0

)" + EndpointSection(L"SPDIFOut", 2) +
                              LR"(Channels=2
ChannelCounts=2
Rates=44100,48000,192000
Bits=16,24,32
Features=0x0,0,0
Capabilities=DTSInteractive
Value=DTSInteractiveControl=1

)" + EndpointSection(L"MicIn", 3) +
                              LR"(Default=1
Channels=1
ChannelCounts=1
Rates=32000,48000
Bits=16
Features=0x0,0,0
Value=DevSampleRateControl=32000
)";

// Where the markup places the rate canvases, read row by row (content coordinates).
const POINT kGrid[7] = {{20, 68}, {130, 68}, {20, 94}, {130, 94}, {20, 120}, {130, 120}, {20, 146}};

// Fixture that opens the four-endpoint product before each test. Its helpers turn the markup's
// rate grid into control positions and window rectangles, so the tests can compare layout and
// count drawn pixels in each slot.
struct SamplingRatePagesTest : PagesTest {
    void SetUp() override { Open(kProduct); }

    // Reads the canvas's position as the control reports it and returns it as a plain POINT, so it
    // compares with kGrid through the operator== below.
    POINT PositionOf(const wchar_t* canvas) const
    {
        const CPoint p = Control(canvas)->GetPosition();
        return POINT{p.x, p.y};
    }
    // A grid cell in window coordinates.
    RECT Cell(int slot) const
    {
        // The cell is the slot's grid point offset by the content area's window rectangle,
        // spanning 105 by 22 pixels. For example, slot 3 at {130, 94} with the content at (200,
        // 50) gives {330, 144, 435, 166}.
        const RECT content = RectInWindow(L"SamplingRateContent");
        return RECT{content.left + kGrid[slot].x, content.top + kGrid[slot].y, content.left + kGrid[slot].x + 105,
                    content.top + kGrid[slot].y + 22};
    }
};

// Compares POINT values field by field for the EXPECT_TRUE checks. It is kept in the unnamed
// namespace so it stays local to these tests.
bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

// Each page must keep all seven slot positions as the markup places them and move only its
// supported rates into the first slots, in rate order. So the headphone's seven rates fill every
// cell, while the speaker's two rates leave cells 2 to 6 empty.
TEST_F(SamplingRatePagesTest, TheSupportedRatesClosUpInTheGridRowByRow)
{
    const struct {
        const wchar_t* panel;
        std::vector<const wchar_t*> shownInOrder;  // take slots 0, 1, 2 ...
    } cases[] = {
        {L"SpeakerSamplingRate", {L"Canvas48000", L"Canvas96000"}},
        {L"HeadPhoneSamplingRate",
         {L"Canvas44100", L"Canvas48000", L"Canvas88200", L"Canvas96000", L"Canvas176400", L"Canvas192000",
          L"Canvas384000"}},
        {L"SPDIFOutSamplingRate", {L"Canvas44100", L"Canvas48000", L"Canvas192000"}},
    };
    const wchar_t* const all[] = {L"Canvas44100",  L"Canvas48000",  L"Canvas88200", L"Canvas96000",
                                  L"Canvas176400", L"Canvas192000", L"Canvas384000"};
    for (const auto& c : cases) {
        auto* page = Page<CSamplingRateHandler>(c.panel);
        ASSERT_NE(page, nullptr) << std::string(c.panel, c.panel + wcslen(c.panel));
        // The page's slot table must match the grid for every slot, whatever rates the endpoint
        // offers.
        for (int slot = 0; slot < 7; ++slot)
            EXPECT_TRUE(page->GetRatePosition(slot) == kGrid[slot]) << slot;
        for (size_t slot = 0; slot < c.shownInOrder.size(); ++slot) {
            const wchar_t* canvas = c.shownInOrder[slot];
            EXPECT_TRUE(IsShown(canvas)) << std::wstring(canvas).size();
            EXPECT_TRUE(PositionOf(canvas) == kGrid[slot]) << slot;
            EXPECT_GT(CountPixels(Cell(static_cast<int>(slot)), LightText), 20) << "no rate drawn in cell " << slot;
        }
        // Slots after the last shown rate must hold no light text, which shows that hidden
        // canvases are not drawn there.
        for (size_t slot = c.shownInOrder.size(); slot < 7; ++slot)
            EXPECT_EQ(CountPixels(Cell(static_cast<int>(slot)), LightText), 0) << "cell " << slot << " not empty";
        // Counting over all seven rate canvases catches a rate shown beyond the expected list,
        // which the per-slot checks alone would miss.
        int shown = 0;
        for (const wchar_t* canvas : all)
            shown += IsShown(canvas) ? 1 : 0;
        EXPECT_EQ(shown, static_cast<int>(c.shownInOrder.size()));
    }
}

// The speaker offers 16 and 24 bits, so the depth choices and their diagram show, with 16 checked.
// The headphone has only 24 bits, so no choice is shown and only the 24-bit diagram remains.
TEST_F(SamplingRatePagesTest, BitDepthsShowOnlyWhenThereIsAChoice)
{
    ASSERT_NE(Page<CSamplingRateHandler>(L"SpeakerSamplingRate"), nullptr);
    EXPECT_TRUE(IsShown(L"Canvas16"));
    EXPECT_TRUE(IsShown(L"Canvas24"));
    EXPECT_FALSE(IsShown(L"Canvas32"));
    EXPECT_TRUE(IsShown(L"DiagramBits"));
    EXPECT_EQ(Checked(L"BitDepth16"), 1);
    EXPECT_TRUE(IsShown(L"Diagram16Bits"));

    ASSERT_NE(Page<CSamplingRateHandler>(L"HeadPhoneSamplingRate"), nullptr);
    for (const wchar_t* name : {L"Canvas16", L"Canvas24", L"Canvas32", L"DiagramBits"})
        EXPECT_FALSE(IsShown(name)) << std::wstring(name).size();
    EXPECT_TRUE(IsShown(L"Diagram24Bits"));
}

TEST_F(SamplingRatePagesTest, RateAndDepthClicksWriteAndTellTheMainWindow)
{
    ASSERT_NE(Page<CSamplingRateHandler>(L"SpeakerSamplingRate"), nullptr);
    EXPECT_EQ(Checked(L"Hz48000"), 1);
    EXPECT_TRUE(IsShown(L"Diagram48000"));

    Click(L"Hz96000");
    EXPECT_EQ(Value(0, L"DevSampleRateControl"), L"96000");
    EXPECT_EQ(Checked(L"Hz96000"), 1);
    EXPECT_EQ(Checked(L"Hz48000"), 0);
    EXPECT_TRUE(IsShown(L"Diagram96000"));
    EXPECT_FALSE(IsShown(L"Diagram48000"));
    EXPECT_GT(CountPixels(RectInWindow(L"Diagram96000"), LightText), 50) << "the chosen rate is not drawn";
    // One rate click yields three notifications in this order: the rate twice, then DTS
    // Interactive, each with 1.
    EXPECT_EQ(Notifications(), (std::vector<std::wstring>{L"DevSampleRateControl/1", L"DevSampleRateControl/1",
                                                          L"DTSInteractiveControl/1"}));

    Click(L"BitDepth24");
    EXPECT_EQ(Value(0, L"DevBitDepthControl"), L"24");
    EXPECT_TRUE(IsShown(L"Diagram24Bits"));
    EXPECT_FALSE(IsShown(L"Diagram16Bits"));
    const std::vector<std::wstring> told = Notifications();
    // Six in total: three from the rate click, then three from the depth click. The depth click
    // tells the depth with 0 and then the rate and DTS Interactive again with 1.
    ASSERT_EQ(told.size(), 6u);
    EXPECT_EQ(
        std::vector<std::wstring>(told.begin() + 3, told.end()),
        (std::vector<std::wstring>{L"DevBitDepthControl/0", L"DevSampleRateControl/1", L"DTSInteractiveControl/1"}));
}

TEST_F(SamplingRatePagesTest, DTSInteractiveOnSelectsItsButtonAndLocksTheDepths)
{
    // The S/PDIF output starts with DTS Interactive on, so that button is checked instead of any
    // rate and the depth area is not enabled.
    ASSERT_NE(Page<CSamplingRateHandler>(L"SPDIFOutSamplingRate"), nullptr);
    EXPECT_TRUE(IsShown(L"CanvasDTSInteractive"));
    EXPECT_EQ(Checked(L"DTSInteractive"), 1);
    for (const wchar_t* rate : {L"Hz44100", L"Hz48000", L"Hz192000"})
        EXPECT_EQ(Checked(rate), 0);
    EXPECT_FALSE(Control(L"CanvasBitDepth")->IsEnabled(FALSE));

    // Without the feature the area is hidden.
    ASSERT_NE(Page<CSamplingRateHandler>(L"SpeakerSamplingRate"), nullptr);
    EXPECT_FALSE(IsShown(L"CanvasDTSInteractive"));
    EXPECT_TRUE(Control(L"CanvasBitDepth")->IsEnabled(FALSE));
}

// 32000 has no rate canvas on the page, so the page keeps 32000 as its sample rate but checks and
// draws 48000. Because the page compares its stored rate with the device, a later device value of
// 48000 still counts as a change.
TEST_F(SamplingRatePagesTest, ARateOutsideTheTableChecks48000)
{
    auto* page = Page<CSamplingRateHandler>(L"MicInSamplingRate");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetHandlerName(), L"MicInSamplingRateHandler");
    EXPECT_EQ(page->GetSampleRate(), 32000);
    EXPECT_EQ(Checked(L"Hz48000"), 1);
    EXPECT_TRUE(IsShown(L"Diagram48000"));
    EXPECT_FALSE(page->IsModified());
    ASSERT_NO_FATAL_FAILURE(SetDeviceValue(3, L"DevSampleRateControl", L"48000"));
    EXPECT_TRUE(page->IsModified());
}

// A depth or rate the device takes on its own shows at the main window's next re-check; a DTS
// Interactive click writes the switch on.
TEST_F(SamplingRatePagesTest, AFormatTheDeviceChangesShowsAtTheNextRecheckAndDTSInteractiveIsWritten)
{
    ASSERT_NE(Page<CSamplingRateHandler>(L"SpeakerSamplingRate"), nullptr);
    ASSERT_EQ(Checked(L"BitDepth16"), 1);
    // Each value change is followed by a full timer period, so the main window's re-check runs and
    // redraws the checked choice and its diagram.
    clock.Advance(kMainTimerPeriod);
    SetStandInValue(0, L"DevBitDepthControl", L"24");
    clock.Advance(kMainTimerPeriod);
    EXPECT_EQ(Checked(L"BitDepth24"), 1);
    EXPECT_TRUE(IsShown(L"Diagram24Bits"));
    EXPECT_FALSE(IsShown(L"Diagram16Bits"));
    SetStandInValue(0, L"DevSampleRateControl", L"96000");
    clock.Advance(kMainTimerPeriod);
    EXPECT_EQ(Checked(L"Hz96000"), 1);
    EXPECT_TRUE(IsShown(L"Diagram96000"));
    EXPECT_FALSE(IsShown(L"Diagram48000"));

    // The switch is turned off on the device, and the wait for idle finishes before the page
    // opens. The wait returns 0 only when the device goes idle within the failsafe time. So the
    // page starts unchecked, and the click must write 1.
    SetDeviceValue(2, L"DTSInteractiveControl", L"0");
    ASSERT_EQ(Bind<int(WINAPI*)(DWORD)>("TarvexTestWaitIdle")(uitest::kFailsafeMs), 0);
    ASSERT_NE(Page<CSamplingRateHandler>(L"SPDIFOutSamplingRate"), nullptr);
    ASSERT_EQ(Checked(L"DTSInteractive"), 0);
    Click(L"DTSInteractive");
    EXPECT_EQ(Value(2, L"DTSInteractiveControl"), L"1");
    EXPECT_EQ(Checked(L"DTSInteractive"), 1);
}
