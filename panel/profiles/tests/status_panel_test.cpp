// The status page on a few stand-in products: endpoint names, channel and rate labels, the
// feature items and their layout, as the page shows them.
#include "profiles_test_support.h"
#include "profiles/StatusTables.h"
#include "devicetest/StandInScenario.h"

using devicetest::EndpointSection;
using devicetest::kDisabled;

using namespace profilestest;

namespace {

constexpr int kSpeaker = 0;

// The skin's accent (a lit item) and the grey of a disabled text.
bool Lit(int r, int g, int b) { return r < 110 && g > 150 && b > 140; }
bool Grey(int r, int g, int b) { return r > 100 && r < 160 && std::abs(r - g) < 8 && std::abs(g - b) < 8; }

// A stereo speaker at 44.1 kHz with the surround effect on in headphone mode, DTS effects on,
// and a microphone whose voice changer is on while its echo is off.
const std::wstring kStereoProduct = EndpointSection(L"Speaker", 0) +
                                    LR"(Default=1
Channels=2
ChannelCounts=2
Rates=44100,48000
Bits=16
Features=0x013860CE,0xC0,0x3
Value=Enable_VESKOR_HPSPK_LFX=1
Value=VESKOR_HPSPK_USEHP=1
Value=Enable_SURRSENS_LFX=1
Value=Enable_NEOPC_LFX=1

)" + EndpointSection(L"MicIn", 3) + LR"(Default=1
Channels=1
ChannelCounts=1
Features=0x00069E00,0,0
Value=Enable_ORLINDE=1
)";

class StatusPanelTest : public Fixture {
protected:
    bool Visible(const wchar_t* name)
    {
        CxSkinCtrl* control = Control(name);
        return control != nullptr && control->IsVisible();
    }
    bool Enabled(const wchar_t* name)
    {
        CxSkinCtrl* control = Control(name);
        return control != nullptr && control->IsEnabled(FALSE);
    }
    CPoint Position(const wchar_t* name) { return Control(name)->GetPosition(); }
};

}  // namespace

TEST_F(StatusPanelTest, TheDefaultProductShowsItsEndpointsSevenOneAndItsEffects)
{
    Start();
    ASSERT_NE(Status(), nullptr);
    Status()->InitUI();
    EXPECT_EQ(Control(L"Render_Method")->GetText(), L"Speakers Out");
    EXPECT_EQ(Control(L"Capture_Method")->GetText(), L"Mic In");
    // Only the device's largest layout is shown, at the first label's place.
    EXPECT_TRUE(Visible(L"7.1"));
    EXPECT_FALSE(Visible(L"2"));
    EXPECT_FALSE(Visible(L"5.1"));
    EXPECT_FALSE(Visible(L"5.1/"));
    EXPECT_EQ(Position(L"7.1").x, Position(L"2").x);
    EXPECT_GT(LightPixels(Control(L"Render_Method")), 10);

    // Supported items show; the speaker has no headphone surround and no microphone echo.
    EXPECT_TRUE(Visible(L"EQ"));
    EXPECT_TRUE(Visible(L"QSS"));
    EXPECT_FALSE(Visible(L"QSH"));
    EXPECT_FALSE(Visible(L"VirtualQeltSurroundHP") && !Status()->IsFeatureRowSupported(27));
    // Off until switched on: grey, then lit after the change notice.
    EXPECT_FALSE(Enabled(L"EQ"));
    EXPECT_GT(CountPixels(Control(L"EQ"), Grey), 5);
    EXPECT_EQ(CountPixels(Control(L"EQ"), Lit), 0);
    tarvex.Set(kSpeaker, L"Enable_EQ_GFX", L"1");
    EXPECT_TRUE(Status()->IsModified());
    Status()->OnSettingChanged(L"", L"Enable_EQ_GFX");
    EXPECT_TRUE(Enabled(L"EQ"));
    EXPECT_GT(CountPixels(Control(L"EQ"), Lit), 5);
    EXPECT_FALSE(Status()->IsModified());

    // Visible output items stand in columns of three, a third of the wrap panel apart.
    std::vector<std::wstring> shown;
    for (const wchar_t* name : {L"EQ", L"EM", L"VSS", L"WD", L"KS", L"VF", L"QSS", L"QSH", L"VirtualQeltSurroundHP",
                                L"LU", L"DB", L"SVN", L"VC", L"PVR"}) {
        if (Visible(name)) shown.push_back(name);
    }
    ASSERT_GE(shown.size(), 4u);
    const CPoint expected[] = {{0, 0}, {0, 18}, {0, 36}, {25, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Position(shown[i].c_str()), expected[i]) << std::string(shown[i].begin(), shown[i].end());
    }
    EXPECT_TRUE(Visible(L"Out"));
}

TEST_F(StatusPanelTest, AStereoProductShowsItsRateAndTheItemsItsChannelsAllow)
{
    Start(kStereoProduct);
    Status()->InitUI();
    EXPECT_TRUE(Visible(L"2"));
    EXPECT_TRUE(Enabled(L"2"));
    EXPECT_FALSE(Visible(L"7.1"));
    EXPECT_EQ(Control(L"KHzVaule")->GetText(), L"44.1");
    EXPECT_TRUE(Visible(L"KHz2"));
    EXPECT_FALSE(Visible(L"KHz3"));
    EXPECT_FALSE(Visible(L"KHz"));
    // The surround effect in headphone mode on two channels lights the headphone item only;
    // that item is shown where the endpoint supports it.
    EXPECT_FALSE(Enabled(L"QSS"));
    EXPECT_NE(Status()->GetFeatureRowState(26), 0);
    EXPECT_EQ(Status()->GetFeatureRowState(25), 0);
    // DTS Surround Sensation needs two channels or fewer, Neo:PC more than two.
    EXPECT_TRUE(Enabled(L"SS"));
    EXPECT_EQ(tarvex.Get(kSpeaker, L"Enable_NEOPC_LFX"), L"1");
    EXPECT_EQ(Status()->GetFeatureRowState(34), 0);
    EXPECT_FALSE(Visible(L"Neo:PC") && Enabled(L"Neo:PC"));
    // The echo item stands for the voice changer too.
    if (Status()->IsFeatureRowSupported(12)) {
        EXPECT_TRUE(Enabled(L"CV"));
    }
    EXPECT_NE(Status()->GetFeatureRowState(12), 0);

    // The rate changes elsewhere: the notice refreshes the number and its unit.
    ASSERT_EQ(tarvex.Set(kSpeaker, L"DevSampleRateControl", L"48000"), 0);
    EXPECT_EQ(Control(L"KHzVaule")->GetText(), L"44.1");
    Status()->OnSettingChanged(L"", L"DevSampleRateControl");
    EXPECT_EQ(Control(L"KHzVaule")->GetText(), L"48");
    EXPECT_TRUE(Visible(L"KHz3"));
    EXPECT_FALSE(Visible(L"KHz2"));
}

TEST_F(StatusPanelTest, WithoutEndpointsTheLabelsAreEmptyAndTheItemsHidden)
{
    Start(EndpointSection(L"LineIn", 5, kDisabled) +
          LR"(Features=0,0,0
)");
    Status()->InitUI();
    EXPECT_EQ(Control(L"Render_Method")->GetText(), L"");
    EXPECT_EQ(Control(L"Capture_Method")->GetText(), L"");
    EXPECT_EQ(Control(L"KHzVaule")->GetText(), L"");
    for (const wchar_t* name : {L"EQ", L"CV", L"SS", L"KHz", L"KHz2", L"KHz3", L"Out", L"In", L"dts"}) {
        EXPECT_FALSE(Visible(name)) << std::string(name, name + wcslen(name));
    }
}

// On the eight-channel speaker: the speaker layout's own switch lights its item, and of the
// DTS pair only the one for more than two channels is lit.
TEST_F(StatusPanelTest, TheLayoutSwitchLightsItsItemAndTheChannelCountPicksTheDtsItem)
{
    Start();
    tarvex.Set(kSpeaker, L"SpeakerShifterControl", L"1,30,-30,30,30,30,-150,30,150,30,0,30,-100,30,100,30,15");
    tarvex.Set(kSpeaker, L"Enable_SURRSENS_LFX", L"1");
    tarvex.Set(kSpeaker, L"Enable_NEOPC_LFX", L"1");
    Status()->InitUI();
    ASSERT_TRUE(Visible(L"VSS"));
    EXPECT_TRUE(Enabled(L"VSS"));
    EXPECT_GT(CountPixels(Control(L"VSS"), Lit), 5);
    ASSERT_TRUE(Visible(L"SS"));
    EXPECT_FALSE(Enabled(L"SS"));
    EXPECT_EQ(CountPixels(Control(L"SS"), Lit), 0);
    ASSERT_TRUE(Visible(L"Neo:PC"));
    EXPECT_TRUE(Enabled(L"Neo:PC"));

    // The layout switched off (its pairs kept) darkens the item at the change notice.
    tarvex.Set(kSpeaker, L"SpeakerShifterControl", L"0,30,-30,30,30,30,-150,30,150,30,0,30,-100,30,100,30,15");
    Status()->OnSettingChanged(L"", L"SpeakerShifterControl");
    EXPECT_FALSE(Enabled(L"VSS"));
    EXPECT_EQ(CountPixels(Control(L"VSS"), Lit), 0);
}

// The largest layout is lit only while the output uses all of its channels.
TEST_F(StatusPanelTest, TheLargestLayoutIsLitOnlyWhileEveryChannelIsUsed)
{
    Start();
    const struct {
        const wchar_t* channels;
        bool lit;
    } cases[] = {{L"2", false}, {L"6", false}, {L"8", true}};
    for (const auto& c : cases) {
        ASSERT_EQ(tarvex.Set(kSpeaker, L"DevChannelNumControl", c.channels), 0);
        Status()->InitUI();
        EXPECT_TRUE(Visible(L"7.1")) << c.channels;
        EXPECT_FALSE(Visible(L"2")) << c.channels;
        EXPECT_EQ(Enabled(L"7.1"), c.lit) << c.channels;
    }
}

// The endpoint labels speak the user's language, as the rest of the page does: each is the
// language's string for its endpoint, drawn on the page.
TEST_F(StatusPanelTest, TheEndpointLabelsAreInTheUsersLanguage)
{
    for (const wchar_t* tag : {L"de-DE", L"ja-JP", L"ar-AE", L"th-TH"}) {
        const std::string language(tag, tag + wcslen(tag));
        app.language = LoadLanguage(tag);
        Start();
        Status()->InitUI();
        const struct {
            const wchar_t* control;
            const wchar_t* key;  // the label's text in English
        } labels[] = {{L"Render_Method", L"Speakers Out"}, {L"Capture_Method", L"Mic In"}};
        for (const auto& label : labels) {
            const std::wstring expected = app.language[label.key];
            ASSERT_FALSE(expected.empty()) << language;
            EXPECT_NE(expected, label.key) << language;
            EXPECT_EQ(Control(label.control)->GetText(), expected) << language;
            EXPECT_GT(LightPixels(Control(label.control)), 10) << language;
        }
        // After a language switch the labels follow too.
        app.language = LoadLanguage(L"en-US");
        Status()->RefreshLanguage();
        EXPECT_EQ(Control(L"Render_Method")->GetText(), L"Speakers Out") << language;
        TearDown();
    }
}

// The speakers set to stereo and back, as the setting page tells the main handler: the largest
// layout stays the one shown (the device's), drawn grey while fewer channels are used and in
// the light text colour when all are.
TEST_F(StatusPanelTest, TheLargestLayoutTurnsGreyAtTheNoticeOfFewerChannels)
{
    Start();
    Status()->InitUI();
    const struct {
        const wchar_t* channels;
        bool light;
    } steps[] = {{L"2", false}, {L"8", true}, {L"6", false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.channels, step.channels + wcslen(step.channels)));
        ASSERT_EQ(tarvex.Set(kSpeaker, L"DevChannelNumControl", step.channels), 0);
        Status()->OnSettingChanged(L"", L"DevChannelNumControl");
        ASSERT_TRUE(Visible(L"7.1"));
        if (step.light) {
            EXPECT_GT(LightPixels(Control(L"7.1")), 10);
        } else {
            EXPECT_EQ(LightPixels(Control(L"7.1")), 0);
            EXPECT_GT(CountPixels(Control(L"7.1"), Grey), 5);
        }
    }
}
