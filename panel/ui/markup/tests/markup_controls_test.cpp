// The control elements: Button, RepeatButton, CheckBox, RadioButton, Slider, TextBox, Image
// and TextBlock, loaded from markup files; a table of attributes per element.
#include <map>

#include "markup/NmlController.h"
#include "markup/NmlSlider.h"
#include "markup_test_support.h"
#include "panels/SkinPanel.h"
#include "ui/SkinButton.h"
#include "ui/SkinCheckbox.h"
#include "ui/SkinRepeatButton.h"
#include "ui/SkinSlider.h"
#include "ui/SkinStatic.h"
#include "ui/SkinTextBox.h"

using markuptest::Write;

namespace {

// Translates "ml_" keys from a small table, as the program's language table does.
struct TranslatingHost : IMarkupHost {
    // Set by the fixture to the test folder before the target is opened.
    std::wstring skinFolder;
    std::map<std::wstring, std::wstring> texts{{L"ml_Mute", L"Mute"}, {L"ml_Unmute", L"Unmute"}, {L"ml_Hint", L"Type"}};
    // No handler is ever made, so controls loaded here have none.
    IHandler* CreateHandler(const std::wstring&) override { return nullptr; }
    std::wstring GetSkinFolder() const override { return skinFolder; }
    // A key missing from the table comes back unchanged; "ml_Mute" becomes "Mute".
    std::wstring TranslateText(const std::wstring& text) const override
    {
        auto it = texts.find(text);
        return it != texts.end() ? it->second : text;
    }
};

// Images told apart by their width.
void WriteImage(const std::wstring& name, int width)
{
    // Every image is 6 high and red. Only the width differs, so a width of 11 to 19 tells which
    // file a control took.
    auto bitmap = uitest::MakeBitmap(width, 6, [](int, int) { return uitest::kRed; });
    uitest::SavePng(bitmap.get(), markuptest::Folder() + name);
}

// A translating host with a markup target, and nine images w11.png to w19.png written before the
// target opens.
struct ControlsMarkup : ::testing::Test {
    TranslatingHost host;
    markuptest::MarkupTarget target;
    // These references are bound to the target's own members, so they follow whatever Open stores
    // there.
    CNmlController*& controller = target.controller;
    CxSkinPanel*& owner = target.owner;

    ControlsMarkup()
    {
        // The skin folder must be set before Open so that image names in the markup are found in
        // the test folder.
        host.skinFolder = markuptest::Folder();
        Write(L"DesignDictResource.nml", "<ResourceDictionary.MergedDictionaries/>");
        for (int width = 11; width <= 19; ++width)
            WriteImage(L"w" + std::to_wstring(width) + L".png", width);
        target.Open(host);
    }

    // Loads the tags into the owner panel; the owner's children in document order.
    template <typename Control = CxSkinCtrl>
    Control* Load(const std::string& tags, int index = 0)
    {
        EXPECT_TRUE(controller->CreateWindowFromFile(Write(L"Controls.nml", "<Canvas>" + tags + "</Canvas>"),
                                                     static_cast<CxSkinObject*>(owner), nullptr));
        // The index counts back from the newest child: with two tags, 0 is the second and 1 the
        // first. A child of another type gives null.
        return dynamic_cast<Control*>(owner->GetChild(owner->GetChildCount() - 1 - index));
    }
};

// A missing image counts as width 0, so "no image" can be compared against a number.
int Width(Gdiplus::Bitmap* image) { return image != nullptr ? static_cast<int>(image->GetWidth()) : 0; }

using Look = CxSkinButton::Look;

TEST_F(ControlsMarkup, ButtonAttributes)
{
    auto* button = Load<CxSkinButton>(R"(<Button Name="B" Text="Go" Image.Normal="w11.png" Image.MouseOver="w12.png"
        Image.Down="w13.png" Image.Disable="w14.png" Image.Content="w15.png" Image.Selected="w16.png"
        Image.Selected="w17.png" Tooltip="ml_Mute" Tooltip.Check="ml_Unmute"/>)");
    ASSERT_NE(button, nullptr);
    // Image.Selected is given twice and w17 wins over w16, giving PowerNormal 17. The power Over
    // and Disabled looks were never set, so they read 0.
    const std::pair<Look, int> looks[] = {{Look::Normal, 11},   {Look::Over, 12},        {Look::Down, 13},
                                          {Look::Disabled, 14}, {Look::Content, 15},     {Look::PowerNormal, 17},
                                          {Look::PowerOver, 0}, {Look::PowerDisabled, 0}};
    for (const auto& [look, width] : looks)
        EXPECT_EQ(Width(button->GetImage(look)), width) << static_cast<int>(look);
    EXPECT_EQ(button->GetName(), L"B");
    EXPECT_EQ(button->GetText(), L"Go");
    // Both tooltips pass through the host's table: "ml_Mute" becomes "Mute" and "ml_Unmute"
    // becomes "Unmute".
    EXPECT_EQ(button->GetToolTipText(), L"Mute");
    EXPECT_EQ(button->GetCheckToolTipText(), L"Unmute");
}

TEST_F(ControlsMarkup, AMissingImageIsSkippedAndTheLoadGoesOn)
{
    auto* button = Load<CxSkinButton>(R"(<Button Name="B" Image.Normal="missing.png" Image.MouseOver="w12.png"/>
        <Button Name="After"/>)",
                                      1);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetImage(Look::Normal), nullptr);
    EXPECT_EQ(Width(button->GetImage(Look::Over)), 12);
    // The missing Normal image left the first button null and did not stop the second button from
    // loading.
    EXPECT_EQ(owner->GetChildCount(), 2);
}

TEST_F(ControlsMarkup, RepeatButtonCheckBoxAndRadioButtonAttributes)
{
    auto* repeat = Load<CxSkinRepeatButton>(R"(<RepeatButton Image.Normal="w11.png" Tooltip.Check="ml_Mute"/>)");
    ASSERT_NE(repeat, nullptr);
    EXPECT_EQ(Width(repeat->GetImage(Look::Normal)), 11);
    EXPECT_EQ(repeat->GetCheckToolTipText(), L"Mute");

    // Image.Normal and Image.Uncheck.Normal both set the Normal look; w12 comes later and wins.
    // The Check images fill the power looks.
    auto* box = Load<CxSkinCheckbox>(R"(<CheckBox Image.Normal="w11.png" Image.Uncheck.Normal="w12.png"
        Image.Uncheck.MouseOver="w13.png" Image.Check.Normal="w14.png" Image.Check.MouseOver="w15.png"/>)");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Width(box->GetImage(Look::Normal)), 12);  // the later attribute wins
    EXPECT_EQ(Width(box->GetImage(Look::Over)), 13);
    EXPECT_EQ(Width(box->GetImage(Look::PowerNormal)), 14);
    EXPECT_EQ(Width(box->GetImage(Look::PowerOver)), 15);

    struct Case {
        const char* tag;
        const wchar_t* group;
        int repeat;
    };
    // "True" turns repeat clicking on; lower-case "true" leaves it off. The group name is kept
    // exactly as written in both cases.
    for (const Case& c :
         {Case{R"(<RadioButton GroupName="Rate" RepeatClick="True" Image.Check.Normal="w16.png"/>)", L"Rate", 1},
          Case{R"(<RadioButton GroupName="rate" RepeatClick="true"/>)", L"rate", 0}}) {
        auto* radio = Load<CxSkinRadioButton>(c.tag);
        ASSERT_NE(radio, nullptr);
        EXPECT_EQ(radio->GetGroupName(), c.group);
        EXPECT_EQ(radio->GetRepeatClick(), c.repeat);
    }
}

TEST_F(ControlsMarkup, SliderAttributes)
{
    // "Horizontal" gives orientation 1 and Type "Slider" gives 0. In Ticks "0,,25,50" the empty
    // entry is dropped, leaving three ticks.
    auto* slider = Load<CxSkinSlider>(R"(<Slider Name="SpeakerVol" Width="110" Height="20" Orientation="Horizontal"
        Type="Slider" Image.Bar.Normal="w19.png" Image.Bar.Color="w18.png" Image.Bar.Disable="w17.png"
        Image.Thumb.Normal="w11.png" Minimum="-10" Maximum="90" SmallChange="5" Pos="40" Tooltip.Show="True"
        Ticks="0,,25,50"/>)");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetOrientation(), 1u);
    EXPECT_EQ(slider->GetType(), 0u);
    EXPECT_EQ(Width(slider->GetBarNormalImage()), 19);
    EXPECT_EQ(Width(slider->GetBarColorImage()), 18);
    EXPECT_EQ(Width(slider->GetBarDisableImage()), 17);
    EXPECT_EQ(Width(slider->GetThumbNormalImage()), 11);
    EXPECT_EQ(slider->GetMinimum(), -10);
    EXPECT_EQ(slider->GetMaximum(), 90);
    EXPECT_EQ(slider->GetSmallChange(), 5);
    EXPECT_EQ(slider->GetPos(), 40.0f);
    EXPECT_EQ(slider->GetValueTipShown(), 1);
    EXPECT_EQ(slider->GetTicks(), (std::vector<int>{0, 25, 50}));

    // The lower-case "horizontal" gives 0. "ProgressBar" gives type 1 and hides the thumb, and
    // "true" does not switch the value tip on.
    auto* other = Load<CxSkinSlider>(R"(<Slider Orientation="horizontal" Type="ProgressBar" Tooltip.Show="true"
        Image.Bar.Normal="missing.png" Image.Thumb.Normal="w11.png"/>)");
    ASSERT_NE(other, nullptr);  // a missing bar image no longer ends the load
    EXPECT_EQ(other->GetOrientation(), 0u);
    EXPECT_EQ(other->GetType(), 1u);
    EXPECT_FALSE(other->IsThumbShown());
    EXPECT_EQ(other->GetValueTipShown(), 0);
    EXPECT_EQ(other->GetBarNormalImage(), nullptr);
    EXPECT_EQ(Width(other->GetThumbNormalImage()), 11);
}

TEST_F(ControlsMarkup, SliderSmallChangeChoosesTheValueScale)
{
    struct Case {
        const wchar_t* text;
        unsigned scale;
        int smallChange;
    };
    // The scale follows the digits after the point: "0.25" has two, so scale 100 and step 25. "3."
    // has none, so scale 0 and step 3. "x" gives 0 for both.
    const Case cases[] = {{L"1", 0, 1},        {L"0.25", 100, 25}, {L"0.5", 10, 5},
                          {L"2.25", 100, 225}, {L"3.", 0, 3},      {L"x", 0, 0}};
    for (const Case& c : cases) {
        // Both outputs start at 99, so each row shows that both were written.
        unsigned scale = 99;
        int smallChange = 99;
        CNmlSlider::ParseSmallChange(c.text, scale, smallChange);
        // The text's length is printed to tell the failing row apart.
        EXPECT_EQ(scale, c.scale) << std::wstring(c.text).size();
        EXPECT_EQ(smallChange, c.smallChange);
    }
    // SmallChange 0.5 sets a scale of 10, so Maximum 10 is held as 100 and Pos 5 as 50. The tip
    // divides back and shows "5.0".
    auto* slider = Load<CxSkinSlider>(R"(<Slider SmallChange="0.5" Maximum="10" Pos="5"/>)");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetValueScale(), 10u);
    EXPECT_EQ(slider->GetMaximum(), 100);
    EXPECT_EQ(slider->GetPos(), 50.0f);
    EXPECT_EQ(slider->GetTipText(), L"5.0");
}

TEST_F(ControlsMarkup, SliderPosIsNotClampedByTheElement)
{
    // The element is made bare, with no host and no file, to set Pos on its own.
    CNmlSlider* element = CNmlSlider::CreateInstance();
    auto* slider = dynamic_cast<CxSkinSlider*>(element->GetSkinObject());
    element->SetAttribute(L"Pos", L"150");
    // 150 is kept as given even though no range was set on the slider.
    EXPECT_EQ(slider->GetPos(), 150.0f);
    element->Release();
    // Releasing the element leaves the slider to be deleted here.
    delete slider;
}

TEST_F(ControlsMarkup, TextBoxAttributes)
{
    // IsReadOnly is given as "True" and then "Yes". MaxLength 0 is kept as 0, and the hint key
    // goes through the host's table.
    auto* box = Load<CxSkinTextBox>(R"(<TextBox Name="Value" BackgroundImage="w13.png" ClearText="True" Password="True"
        IsNumberOnly="True" IsNatural="True" IsReadOnly="True" IsReadOnly="Yes" MaxLength="0"
        InputHintText="ml_Hint" SelectedBackColor="#FF102030" CaretColor="#FF405060" Text="typed"/>)");
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->GetBackgroundImage(), nullptr);
    EXPECT_TRUE(box->GetClearText());
    EXPECT_TRUE(box->IsPassword());
    EXPECT_TRUE(box->IsNumberOnly());
    EXPECT_TRUE(box->IsNatural());
    // The earlier "True" stays, because "Yes" is not one of the two words.
    EXPECT_TRUE(box->IsReadOnly());  // a word other than True or False leaves it
    EXPECT_EQ(box->GetMaxLength(), 0);
    EXPECT_EQ(box->GetInputHintText(), L"Type");
    EXPECT_EQ(box->GetSelectedBackColor(), 0xFF102030u);
    EXPECT_EQ(box->GetCaretColor(), 0xFF405060u);
    EXPECT_EQ(box->CxSkinCtrl::GetText(), L"typed");  // the control's text, not the box's
    EXPECT_EQ(box->GetText(), L"");                   // the word hint does not fit number-only mode

    // A later "False" overrides an earlier "True". With no MaxLength given, the box keeps its
    // default.
    auto* off = Load<CxSkinTextBox>(R"(<TextBox IsReadOnly="True" IsReadOnly="False" Password="False"/>)");
    ASSERT_NE(off, nullptr);
    EXPECT_FALSE(off->IsReadOnly());
    EXPECT_FALSE(off->IsPassword());
    EXPECT_EQ(off->GetMaxLength(), CxSkinTextBox::kDefaultMaxLength);
}

TEST_F(ControlsMarkup, ImageAndTextBlockAttributes)
{
    // Both tags take the same attributes: "Uniform" gives stretch mode 2, "Wrap" clears the format
    // flags, and a four-number BorderLine is kept as text.
    const std::string attributes = R"(Source="w14.png" Stretch="Uniform" TextWrapping="Wrap" BorderLine="1,0,0,1"
        BorderLineColor="#FF112233" PickColorControl="True")";
    auto* image = Load<CxSkinStatic>("<Image " + attributes + "/>");
    // Index 0 picks the newest child each time, so image keeps pointing at the Image control made
    // by the previous call.
    auto* text = Load<CxSkinStatic>("<TextBlock " + attributes + "/>");
    for (CxSkinStatic* s : {image, text}) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Width(s->GetContentImage()), 14);
        EXPECT_EQ(s->GetStretchMode(), 2);
        EXPECT_EQ(s->GetStringFormatFlags(), 0u);
        EXPECT_EQ(s->GetBorderLineText(), L"1,0,0,1");
        EXPECT_EQ(s->GetBorderLineColor(), 0xFF112233u);
        EXPECT_TRUE(s->IsPickColorControl());
    }
    // Lower-case words change nothing here: "none" gives 0, "wrap" gives kNoWrap and "true" leaves
    // picking off. A three-number BorderLine is dropped.
    auto* plain = Load<CxSkinStatic>(R"(<TextBlock Source="missing.png" Stretch="none" TextWrapping="wrap"
        BorderLine="1,2,3" PickColorControl="true" Text="Title"/>)");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetContentImage(), nullptr);
    EXPECT_EQ(plain->GetStretchMode(), 0);
    EXPECT_EQ(plain->GetStringFormatFlags(), CxSkinStatic::kNoWrap);
    EXPECT_EQ(plain->GetBorderLineText(), L"");
    EXPECT_FALSE(plain->IsPickColorControl());
    EXPECT_EQ(plain->GetText(), L"Title");
}

}  // namespace
