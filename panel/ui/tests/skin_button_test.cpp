// The image button family driven through the skinned dialog: state images in the back
// buffer, clicks and their order, check boxes, radio groups and the repeat button's ticks.
#include <functional>
#include <tuple>

#include "uitest/controls_test_support.h"
#include "base/Helpers.h"
#include "ui/SkinButton.h"
#include "ui/SkinCheckbox.h"
#include "ui/SkinRepeatButton.h"
#include "ui/SkinStatic.h"
#include "ui/SkinToolTip.h"

using namespace uitest;

namespace {

// Opaque colours for the two checked images, kept apart from the red, green, blue and yellow of
// the state images so that one pixel read tells which image is drawn.
constexpr Gdiplus::ARGB kMagenta = 0xFFFF00FF;
constexpr Gdiplus::ARGB kCyan = 0xFF00FFFF;
constexpr Gdiplus::ARGB kWhite = 0xFFFFFFFF;
// The rectangle is 40 x 30, the size Image() gives every state picture, so each pixel inside the
// button shows the whole image's colour.
const CRect kButtonRect(20, 20, 60, 50);
// The centre of kButtonRect: (20 + 60) / 2 = 40 and (20 + 50) / 2 = 35.
constexpr int kX = 40, kY = 35;  // inside the button

using Events = std::vector<std::wstring>;

// A colour drawn at 40 % of its alpha over an opaque background, as a disabled image is.
Gdiplus::ARGB FadedOver(Gdiplus::ARGB color, DWORD background)
{
    // Alpha starts at 0xFF so the result is opaque; the loop blends only blue, green and red
    // (shifts 0, 8 and 16) and never touches alpha at 24.
    Gdiplus::ARGB result = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const double mixed = 0.4 * ((color >> shift) & 0xFF) + 0.6 * ((background >> shift) & 0xFF);
        // The cast truncates, so a blend can sit one step below the exact value; for example 0xFF
        // over a 0x00 channel gives 0.4 * 255 = 102, which is 0x66. The checks that use this allow
        // a small tolerance for that.
        result |= static_cast<Gdiplus::ARGB>(mixed) << shift;
    }
    return result;
}

class ButtonTest : public ControlsTest {
protected:
    // Every image is 40 x 30 and solid, matching kButtonRect, so no background shows through
    // inside the button.
    std::wstring Image(const wchar_t* name, Gdiplus::ARGB color) { return SolidImage(name, 40, 30, color); }
};

// The steps share one button and run in order, each starting from the state the one before left
// behind; reordering them changes what is expected.
TEST_F(ButtonTest, EachStateDrawsItsImage)
{
    auto* button = new CxSkinButton;
    button->SetNormalSkin(Image(L"normal.png", kRed));
    button->SetOverSkin(Image(L"over.png", kGreen));
    button->SetDownSkin(Image(L"down.png", kBlue));
    button->SetDisableSkin(Image(L"disabled.png", kYellow));
    button->SetPowerNormalSkin(Image(L"checked.png", kMagenta));
    button->SetPowerOverSkin(Image(L"checkedover.png", kCyan));
    Add(button, kButtonRect, L"B");
    dlg.CLayerDialog::Invalidate(TRUE);
    // 40 % of a colour over the dialog's own background.
    const DWORD background = dlg.Pixel(kX, 10);
    // Captures the background read above, at row 10, outside the button whose top is row 20.
    auto faded = [background](Gdiplus::ARGB color) { return FadedOver(color, background); };

    struct Step {
        const char* what;
        std::function<void()> act;
        Gdiplus::ARGB expected;
    };
    // "released" expects the normal red rather than the over green although the pointer has not
    // moved. "checked hover" moves one pixel so a fresh move message is sent. The button has no
    // disabled checked image, so it shows the checked picture faded, while disabled and unchecked
    // it shows its own disabled image unfaded.
    const Step steps[] = {
        {"normal", [] {}, kRed},
        {"hover", [&] { Mouse(WM_MOUSEMOVE, kX, kY); }, kGreen},
        {"pressed", [&] { Mouse(WM_LBUTTONDOWN, kX, kY, MK_LBUTTON); }, kBlue},
        {"released", [&] { Mouse(WM_LBUTTONUP, kX, kY); }, kRed},
        {"checked", [&] { button->SetCheck(1, TRUE); }, kMagenta},
        {"checked hover", [&] { Mouse(WM_MOUSEMOVE, kX + 1, kY); }, kCyan},
        {"left", [&] { Mouse(WM_MOUSEMOVE, 150, 120); }, kMagenta},
        {"disabled checked, no own image: faded", [&] { button->EnableWindow(FALSE, TRUE); }, faded(kMagenta)},
        {"disabled unchecked", [&] { button->SetCheck(0, TRUE); }, kYellow},
    };
    for (const Step& step : steps) {
        step.act();
        // A tolerance of 2 per read absorbs the truncation in FadedOver.
        EXPECT_TRUE(ArgbNear(dlg.Pixel(kX, kY), step.expected, 2)) << step.what;
    }
}

TEST_F(ButtonTest, DisabledWithoutItsOwnImageDrawsTheNormalOneFaded)
{
    auto* button = new CxSkinButton;
    button->SetNormalSkin(Image(L"white.png", kWhite));
    Add(button, kButtonRect, L"B");
    dlg.CLayerDialog::Invalidate(TRUE);
    // Read before disabling, because the faded colour is a blend over whatever lies under the
    // button.
    const DWORD background = dlg.Pixel(kX, 10);  // the dialog's own background
    button->EnableWindow(FALSE, TRUE);
    const DWORD faded = dlg.Pixel(kX, kY);
    // White is 0xFF in every channel, so only the blue byte is compared; with a background channel
    // of 240 the expected value is 102 + 144 = 246.
    const int expected = static_cast<int>(0.4 * 255 + 0.6 * (background & 0xFF));  // 40 % white over it
    EXPECT_NEAR(static_cast<int>(faded & 0xFF), expected, 3);
}

// The down image stands in for the normal one in the disabled rows: a disabled button without
// a disabled image of its own shows its pressed picture, faded; enabled and at rest it shows
// the normal one.
TEST_F(ButtonTest, DisabledWithADownImageDrawsThePressedPictureFaded)
{
    auto* button = new CxSkinButton;
    button->SetNormalSkin(Image(L"normal.png", kRed));
    button->SetDownSkin(Image(L"down.png", kBlue));
    Add(button, kButtonRect, L"B");
    dlg.CLayerDialog::Invalidate(TRUE);
    const DWORD background = dlg.Pixel(kX, 10);
    // The exact red confirms that the down image is not drawn while the button is enabled and at
    // rest.
    EXPECT_EQ(dlg.Pixel(kX, kY), kRed);
    struct Row {
        const char* what;
        int check;
        Gdiplus::ARGB expected;
    };
    const Row rows[] = {
        {"disabled unchecked", 0, FadedOver(kBlue, background)},
        {"disabled checked, no power image", 1, FadedOver(kBlue, background)},
    };
    // Disabled before the loop, so both check changes happen while the button is disabled; the
    // blue in each row proves the down picture stands in for the disabled one.
    button->EnableWindow(FALSE, TRUE);
    for (const Row& row : rows) {
        button->SetCheck(row.check, TRUE);
        EXPECT_TRUE(ArgbNear(dlg.Pixel(kX, kY), row.expected, 2)) << row.what;
    }
    // Re-enabling leaves the check set to 1 from the last row, which is what the comment on the
    // next check refers to.
    button->EnableWindow(TRUE, TRUE);
    EXPECT_EQ(dlg.Pixel(kX, kY), kRed);  // checked, enabled, at rest: the normal picture
}

// The content image sits at its own size: 3 pixels in from the left with alignment 1, else
// centred, and vertically centred; hovered it is the over picture, disabled the disabled one.
TEST_F(ButtonTest, TheContentImageIsPlacedByItsAlignmentAndFollowsTheLook)
{
    const std::wstring content = SolidImage(L"content.png", 10, 8, kBlue);
    const std::wstring over = SolidImage(L"contentover.png", 10, 8, kMagenta);
    // A third colour for the disabled content image, so each of the three content looks can be
    // told apart.
    const std::wstring disabled = SolidImage(L"contentdisabled.png", 10, 8, kCyan);
    struct Row {
        int align;
        int left;  // first column of the image in the 40 x 30 button
    };
    // Align 1 puts the image 3 pixels in; 2 and 0 centre it as (40 - 10) / 2 = 15. Vertical
    // centring gives (30 - 8) / 2 = 11 for every row.
    for (const Row row : {Row{1, 3}, Row{2, 15}, Row{0, 15}}) {
        auto* button = new CxSkinButton;
        button->SetNormalSkin(Image(L"white.png", kWhite));
        button->SetContentSkin(content);
        button->SetContentOverSkin(over);
        button->SetContentDisableSkin(disabled);
        button->SetContentImageAlign(row.align);
        Add(button, kButtonRect, L"B");
        dlg.CLayerDialog::Invalidate(TRUE);
        const int x = kButtonRect.left + row.left, y = kButtonRect.top + 11;  // rows 11 to 18
        EXPECT_EQ(dlg.Pixel(x, y), kBlue) << row.align;
        // (x + 9, y + 7) is the bottom-right pixel of the 10 x 8 image, so the image is drawn at
        // its own size and not stretched.
        EXPECT_EQ(dlg.Pixel(x + 9, y + 7), kBlue) << row.align;
        // The white pixels just left of and above the image pin its first column and row exactly.
        EXPECT_EQ(dlg.Pixel(x - 1, y), kWhite) << row.align;
        EXPECT_EQ(dlg.Pixel(x, y - 1), kWhite) << row.align;
        Mouse(WM_MOUSEMOVE, x + 2, y + 2);
        EXPECT_EQ(dlg.Pixel(x, y), kMagenta) << row.align;
        // The pointer leaves before the button is disabled, so the cyan read shows the disabled
        // look alone and not a hover.
        Mouse(WM_MOUSEMOVE, 150, 120);
        button->EnableWindow(FALSE, TRUE);
        EXPECT_EQ(dlg.Pixel(x, y), kCyan) << row.align;
        // Each row builds a new button at the same rectangle, so the previous one is removed and
        // freed first.
        dlg.RemoveChild(button);
        delete button;
    }
}

// Text beside a left-aligned content image starts 5 pixels after the image.
TEST_F(ButtonTest, TextStartsAfterALeftAlignedContentImage)
{
    // Scans columns from the left and, within each, every row, returning the first column whose
    // blue byte is below 0x80: dark text over a white background. The content image is white too,
    // so it never counts as ink.
    auto firstInkColumn = [&](bool withContent) {
        auto* button = new CxSkinButton;
        button->SetNormalSkin(Image(L"white.png", kWhite));
        if (withContent) button->SetContentSkin(SolidImage(L"content.png", 10, 8, kWhite));
        button->SetContentImageAlign(1);
        button->SetText(L"W");
        button->SetTextColor(0xFF000000);
        button->SetTextHAlign(0);
        Add(button, kButtonRect, L"B");
        dlg.CLayerDialog::Invalidate(TRUE);
        int first = -1;
        for (int x = kButtonRect.left; x < kButtonRect.right && first < 0; ++x)
            for (int y = kButtonRect.top; y < kButtonRect.bottom; ++y)
                if ((dlg.Pixel(x, y) & 0xFF) < 0x80) {
                    first = x - kButtonRect.left;
                    break;
                }
        dlg.RemoveChild(button);
        delete button;
        return first;
    };
    const int plain = firstInkColumn(false);
    // The bare text is expected to start between 2 and 5 pixels in. With the image it moves by the
    // image's 10 pixels plus the 5-pixel gap, so a first column of 3 becomes 18.
    ASSERT_GE(plain, 2);
    EXPECT_LT(plain, 6);
    EXPECT_EQ(firstInkColumn(true), plain + 10 + 5);
}

// A stretched background keeps its 15-pixel ends and stretches only the middle.
TEST_F(ButtonTest, TheStretchModeKeepsTheEndsOfTheBackground)
{
    const std::wstring sliced = FixtureFolder() + L"sliced.png";
    // Columns 0 to 14 are red, 15 to 24 green and 25 to 39 blue, so the 15-pixel ends have their
    // own colours.
    auto bitmap = MakeBitmap(40, 30, [](int x, int) { return x < 15 ? kRed : x >= 25 ? kBlue : kGreen; });
    ASSERT_TRUE(SavePng(bitmap.get(), sliced));
    for (int mode : {0, 1}) {
        auto* button = new CxSkinButton;
        button->SetNormalSkin(sliced);
        button->SetStretchMode(mode);
        // Twice as wide as the image: 80 pixels.
        Add(button, CRect(20, 20, 100, 50), L"B");  // twice the image's width
        dlg.CLayerDialog::Invalidate(TRUE);
        // Columns 5 and 76 fall in the red and blue ends whichever mode is used.
        EXPECT_EQ(dlg.Pixel(20 + 5, 35), kRed) << mode;
        EXPECT_EQ(dlg.Pixel(20 + 76, 35), kBlue) << mode;
        // Column 20: the stretched middle in three parts, the left end stretched as a whole.
        EXPECT_EQ(dlg.Pixel(20 + 20, 35), mode ? kGreen : kRed) << mode;
        // In mode 0 column 60 maps to source column 30, which is blue. In mode 1 the right end
        // keeps columns 65 to 79, so column 60 is still in the green middle.
        EXPECT_EQ(dlg.Pixel(20 + 60, 35), mode ? kGreen : kBlue) << mode;
        dlg.RemoveChild(button);
        delete button;
    }
}

// No explicit invalidate here: each pixel read relies on the repaint that the mouse message
// brings.
TEST_F(ButtonTest, PressedLookOnlyWhileThePointerStaysOnTheButton)
{
    auto* button = new CxSkinButton;
    button->SetNormalSkin(Image(L"normal.png", kRed));
    button->SetDownSkin(Image(L"down.png", kBlue));
    Add(button, kButtonRect, L"B");
    Mouse(WM_LBUTTONDOWN, kX, kY, MK_LBUTTON);
    EXPECT_EQ(dlg.Pixel(kX, kY), kBlue);
    Mouse(WM_MOUSEMOVE, 150, 120, MK_LBUTTON);  // dragged off while held
    EXPECT_EQ(dlg.Pixel(kX, kY), kRed);
    // Coming back while the button is still held shows the pressed look again, so the press is not
    // dropped by the drag.
    Mouse(WM_MOUSEMOVE, kX, kY, MK_LBUTTON);
    EXPECT_EQ(dlg.Pixel(kX, kY), kBlue);
    Mouse(WM_LBUTTONUP, kX, kY);
    EXPECT_EQ(dlg.Pixel(kX, kY), kRed);
}

TEST_F(ButtonTest, EventsReachTheListenerOnceEach)
{
    struct Case {
        const char* what;
        std::vector<std::tuple<UINT, int, int, WPARAM>> input;
        Events expected;
    };
    // A double click reports click, dblclick and then a second click for the release after the
    // double-click message. Two moves over the button give one hover, and leaving in between gives
    // two. A release outside the button reports nothing.
    const Case cases[] = {
        {"click", {{WM_LBUTTONDOWN, kX, kY, MK_LBUTTON}, {WM_LBUTTONUP, kX, kY, 0}}, {L"click:B"}},
        {"right click", {{WM_RBUTTONDOWN, kX, kY, MK_RBUTTON}, {WM_RBUTTONUP, kX, kY, 0}}, {L"rclick:B"}},
        {"double click",
         {{WM_LBUTTONDOWN, kX, kY, MK_LBUTTON},
          {WM_LBUTTONUP, kX, kY, 0},
          {WM_LBUTTONDBLCLK, kX, kY, MK_LBUTTON},
          {WM_LBUTTONUP, kX, kY, 0}},
         {L"click:B", L"dblclick:B", L"click:B"}},
        {"hover twice", {{WM_MOUSEMOVE, kX, kY, 0}, {WM_MOUSEMOVE, kX + 2, kY, 0}}, {L"hover:B"}},
        {"hover, leave, hover",
         {{WM_MOUSEMOVE, kX, kY, 0}, {WM_MOUSEMOVE, 150, 120, 0}, {WM_MOUSEMOVE, kX, kY, 0}},
         {L"hover:B", L"hover:B"}},
        {"released outside", {{WM_LBUTTONDOWN, kX, kY, MK_LBUTTON}, {WM_LBUTTONUP, 150, 120, 0}}, {}},
    };
    for (const Case& c : cases) {
        // A fresh button for each case, and the event list is cleared, so no state carries over
        // between cases.
        auto* button = Add(new CxSkinButton, kButtonRect, L"B");
        handler->events.clear();
        for (const auto& [message, x, y, flags] : c.input)
            Mouse(message, x, y, flags);
        EXPECT_EQ(handler->events, c.expected) << c.what;
        // Every listener call recorded must have come on the test's own thread.
        for (DWORD thread : handler->threads)
            EXPECT_EQ(thread, ::GetCurrentThreadId());
        dlg.RemoveChild(button);
        delete button;
        // The pointer is parked off the button so the next case's first move counts as a new
        // hover.
        Mouse(WM_MOUSEMOVE, 150, 120);
    }
}

TEST_F(ButtonTest, ADisabledButtonReportsNothing)
{
    auto* button = Add(new CxSkinButton, kButtonRect, L"B");
    // Disabled before any input; the move, the click and the right release must produce no event
    // at all.
    button->EnableWindow(FALSE, FALSE);
    Mouse(WM_MOUSEMOVE, kX, kY);
    Click(kX, kY);
    Mouse(WM_RBUTTONUP, kX, kY);
    EXPECT_TRUE(handler->events.empty());
}

TEST_F(ButtonTest, SizesItselfToItsImageOrText)
{
    auto* sized = new CxSkinButton;
    sized->SetNormalSkin(SolidImage(L"small.png", 17, 11, kRed));
    // Sized to the image: 17 x 11 placed at (5, 5) gives (5, 5, 22, 16).
    EXPECT_EQ(AddUnsized(sized, 5, 5, L"Image"), CRect(5, 5, 22, 16));

    auto* text = new CxSkinButton;
    text->SetText(L"Word");
    const CRect rect = AddUnsized(text, 5, 40, L"Text");
    const SIZE measured = text->MeasureText();
    // A text button is 6 wider and 4 taller than its measured text; text measuring 30 x 16 gives
    // 36 x 20.
    EXPECT_EQ(rect.Size(), CSize(measured.cx + 6, measured.cy + 4));
    EXPECT_TRUE(text->IsAutoSize());
}

TEST_F(ButtonTest, ImageSettersKeepOrReleaseAndThrowWithThePath)
{
    // A button on the stack and never added to the dialog; only the setters and getters are
    // exercised.
    CxSkinButton button;
    const std::wstring red = Image(L"red.png", kRed);
    button.SetNormalSkin(red);
    button.SetContentSkin(red);
    // An empty path releases the image set just before, as the zero width read next shows.
    button.SetNormalSkin(L"");
    button.SetContentSkin(L"");
    EXPECT_EQ(button.GetNormalImageSize().cx, 0);  // released
    const std::wstring missing = FixtureFolder() + L"missing.png";
    struct Case {
        std::function<void()> call;
        const wchar_t* format;
    };
    // Each failing load throws a pointer to CxSkinControlsException whose message carries the
    // path. For SetPowerSkin a good first path and a missing second one report the down image.
    const Case cases[] = {
        {[&] { button.SetNormalSkin(missing); }, L"SetNormalSkin: failed to load normal skin (%s)!"},
        {[&] { button.SetOverSkin(missing); }, L"SetSkin: failed to load over image (%s)!"},
        {[&] { button.SetDownSkin(missing); }, L"SetSkin: failed to load down image (%s)!"},
        {[&] { button.SetDisableSkin(missing); }, L"SetSkin: failed to load disabled image (%s)!"},
        {[&] { button.SetContentSkin(missing); }, L"SetContentSkin: failed to load content skin (%s)!"},
        {[&] { button.SetPowerSkin(red, missing, L"", L""); }, L"SetPowerSkin: failed to load down image (%s)!"},
        {[&] { button.SetPowerOverSkin(missing); }, L"SetPowerSkin: failed to load over image (%s)!"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (CxSkinControlsException* e) {
            EXPECT_EQ(e->GetMessage(), FormatString(c.format, missing.c_str()));
            // The exception is thrown as a pointer, so the catch deletes it through Delete().
            e->Delete();
        }
    }
    try {
        button.SetContentImageAlign(3);
        ADD_FAILURE() << "no exception";
    } catch (CxSkinControlsException* e) {
        EXPECT_EQ(e->GetMessage(), L"SetContentImageAlign: nAlign is invalid (nAlign=3)!");
        e->Delete();
    }
    // The rejected 3 leaves the alignment read back as 2.
    EXPECT_EQ(button.GetContentImageAlign(), 2);
}

TEST_F(ButtonTest, CheckStateSwitchesTheTooltipText)
{
    auto* button = new CxSkinButton;
    button->SetToolTipText(L"Mute");
    button->SetCheckToolTipText(L"Unmute");
    Add(button, kButtonRect, L"B");
    CxSkinToolTip* tip = dlg.GetToolTip();
    ASSERT_NE(tip, nullptr);
    // The tip shows what the tool holds when the pointer has rested on the button.
    auto restAt = [&](int x, int y) {
        // The real cursor is moved too, as well as the message being posted.
        const POINT screen = Screen(x, y);
        ::SetCursorPos(screen.x, screen.y);
        dlg.Post(WM_MOUSEMOVE, 0, x, y);  // through the dialog's message loop, which relays it to the tip
        PumpPending();
    };
    // Leaves first so the tip starts over, rests on the button, steps the test clock 500 ms so the
    // tip shows, reads its text, then leaves again and parks the cursor at the corner, so each
    // call starts alike.
    auto shownText = [&] {
        restAt(150, 120);
        restAt(kX, kY);
        clock.Advance(500);
        const std::wstring text = tip->GetShownText();
        restAt(150, 120);
        ::SetCursorPos(0, 0);
        return text;
    };
    EXPECT_EQ(shownText(), L"Mute");
    // Checking with repaint requested must present the dialog at least once more.
    const int presents = dlg.GetPresentCount();
    button->SetCheck(1, TRUE);
    EXPECT_GT(dlg.GetPresentCount(), presents);
    EXPECT_EQ(shownText(), L"Unmute");
    const int unchanged = dlg.GetPresentCount();
    button->SetCheck(1, TRUE);  // unchanged: nothing happens
    EXPECT_EQ(dlg.GetPresentCount(), unchanged);
    // Unchecking without a repaint changes the state and the tooltip text while presenting
    // nothing.
    button->SetCheck(0, FALSE);
    EXPECT_EQ(button->GetCheck(), 0);
    EXPECT_EQ(dlg.GetPresentCount(), unchanged);  // no repaint asked
    EXPECT_EQ(shownText(), L"Mute");
}

// --- check box and radio button ---------------------------------------------------------------

TEST_F(ButtonTest, CheckBoxTogglesBeforeReportingTheClick)
{
    auto* box = Add(new CxSkinCheckbox, kButtonRect, L"Box");
    std::vector<int> seen;
    Click(kX, kY);
    // The check state is read only after each click has been delivered: 1 after the first, 0 after
    // the second.
    seen.push_back(box->GetCheck());
    Click(kX, kY);
    seen.push_back(box->GetCheck());
    EXPECT_EQ(seen, (std::vector<int>{1, 0}));
    EXPECT_EQ(handler->events, (Events{L"click:Box", L"click:Box"}));
    // Pressed, then released off the box: neither toggled nor reported.
    Mouse(WM_LBUTTONDOWN, kX, kY, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 150, 120);
    EXPECT_EQ(box->GetCheck(), 0);
    EXPECT_EQ(handler->events.size(), 2u);

    // With m_nAutoToggle cleared, a click is still reported but leaves the check as it was.
    box->m_nAutoToggle = 0;
    Click(kX, kY);
    EXPECT_EQ(box->GetCheck(), 0);
    EXPECT_EQ(handler->events.size(), 3u);
}

// As on Windows, the text beside a box is part of it: a click on the label toggles the box.
TEST_F(ButtonTest, ClickingTheLabelBesideABoxClicksTheBox)
{
    // Plain static texts that may act as labels for the box or radio beside them.
    auto label = [this](const wchar_t* text, const RECT& rect) {
        auto* control = new CxSkinStatic;
        control->SetText(text);
        return Add(control, rect, text);
    };
    // A 16 x 16 box whose centre is (18, 21); the label on its row spans y 10 to 32.
    auto* box = Add(new CxSkinCheckbox, CRect(10, 13, 26, 29), L"Copy");
    box->SetUncheckNormalSkin(SolidImage(L"unchecked.png", 16, 16, kWhite));
    box->SetCheckNormalSkin(SolidImage(L"checked.png", 16, 16, kMagenta));
    label(L"Copy the channels", CRect(34, 10, 200, 32));
    label(L"Another row", CRect(34, 40, 200, 60));
    auto* radio = Add(new CxSkinRadioButton, CRect(10, 80, 26, 96), L"Radio");
    radio->SetGroupName(L"Group");
    // This label starts exactly kMaxLabelGap past the radio's right edge at 26. The lone radio's
    // label starts one pixel further, just beyond the allowed gap.
    label(L"Choose", CRect(26 + CxSkinStatic::kMaxLabelGap, 78, 200, 100));
    auto* lone = Add(new CxSkinRadioButton, CRect(10, 120, 26, 136), L"Lone");
    label(L"Too far to label it", CRect(26 + CxSkinStatic::kMaxLabelGap + 1, 118, 200, 140));
    dlg.CLayerDialog::Invalidate(TRUE);

    EXPECT_TRUE(ArgbNear(dlg.Pixel(18, 21), kWhite, 2));
    Click(150, 21);
    EXPECT_EQ(box->GetCheck(), 1);
    EXPECT_TRUE(ArgbNear(dlg.Pixel(18, 21), kMagenta, 2));  // the user sees the tick
    EXPECT_EQ(handler->events, (Events{L"click:Copy"}));
    // Pressed on the label, released off it: nothing.
    Mouse(WM_LBUTTONDOWN, 150, 21, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 150, 150);
    // (150, 50) is inside "Another row", a label below the box's row.
    Click(150, 50);  // a text on another row
    EXPECT_EQ(box->GetCheck(), 1);
    EXPECT_EQ(handler->events.size(), 1u);
    // A second point on the same label also counts; the box unchecks and the event list reaches
    // two.
    Click(60, 21);
    EXPECT_EQ(box->GetCheck(), 0);
    EXPECT_TRUE(ArgbNear(dlg.Pixel(18, 21), kWhite, 2));

    Click(150, 89);
    // The lone radio's label is too far away, so this click checks nothing and reports nothing.
    Click(150, 129);
    EXPECT_EQ(radio->GetCheck(), 1);
    EXPECT_EQ(lone->GetCheck(), 0);
    EXPECT_EQ(handler->events, (Events{L"click:Copy", L"click:Copy", L"click:Radio"}));
    // A disabled box takes no click through its label either.
    box->EnableWindow(FALSE, TRUE);
    Click(150, 21);
    EXPECT_EQ(box->GetCheck(), 0);
    EXPECT_EQ(handler->events.size(), 3u);
}

TEST_F(ButtonTest, RadioGroupKeepsOneChoice)
{
    auto* a = new CxSkinRadioButton;
    auto* b = new CxSkinRadioButton;
    auto* c = new CxSkinRadioButton;
    auto* other = new CxSkinRadioButton;
    for (CxSkinRadioButton* r : {a, b, c})
        r->SetGroupName(L"Rate");
    other->SetGroupName(L"Depth");
    Add(a, CRect(10, 10, 40, 30), L"A");
    Add(b, CRect(50, 10, 80, 30), L"B");
    Add(c, CRect(90, 10, 120, 30), L"C");
    Add(other, CRect(130, 10, 160, 30), L"D");
    // The other group's radio is checked directly, to show a click in the first group leaves it
    // alone.
    other->SetCheck(1, FALSE);
    // Checks b and clears its group mates.
    b->CheckInGroup(FALSE);
    EXPECT_EQ(b->GetCheck(), 1);

    Click(20, 20);
    EXPECT_EQ(a->GetCheck(), 1);
    EXPECT_EQ(b->GetCheck(), 0);
    EXPECT_EQ(c->GetCheck(), 0);
    EXPECT_EQ(other->GetCheck(), 1);  // another group
    EXPECT_EQ(handler->events, (Events{L"click:A"}));
    Click(20, 20);  // already checked: ignored
    EXPECT_EQ(handler->events, (Events{L"click:A"}));

    // With repeat click set, a click on an already checked radio is reported again while it stays
    // checked.
    a->SetRepeatClick(1);
    Click(20, 20);
    Click(20, 20);
    EXPECT_EQ(handler->events, (Events{L"click:A", L"click:A", L"click:A"}));
    EXPECT_EQ(a->GetCheck(), 1);
}

TEST_F(ButtonTest, RadioOutsideAnyHandlerCannotBeChecked)
{
    // The dialog drops its handler, and the fixture pointer is cleared to match.
    dlg.ReleaseHandler();
    handler = nullptr;
    auto* a = new CxSkinRadioButton;
    Add(a, CRect(10, 10, 40, 30), L"A");
    // With no handler to hold the group, the radio stays unchecked.
    a->CheckInGroup(TRUE);
    EXPECT_EQ(a->GetCheck(), 0);
}

// --- repeat button ------------------------------------------------------------------------------

class RepeatButtonTest : public ButtonTest {
protected:
    void SetUp() override
    {
        ButtonTest::SetUp();
        button = Add(new CxSkinRepeatButton, kButtonRect, L"Up");
        // The fake timers' cursor is put over the button in screen coordinates, so ticks find the
        // pointer on it.
        timers.cursor = Screen(kX, kY);
        DWORD delay = 0, speed = 0;
        ::SystemParametersInfoW(SPI_GETKEYBOARDDELAY, 0, &delay, 0);
        ::SystemParametersInfoW(SPI_GETKEYBOARDSPEED, 0, &speed, 0);
        // Keyboard delay 0 to 3 maps to (delay + 1) * 250 ms, so a delay of 1 gives 500 ms; larger
        // values are clamped to 3.
        initialPeriod = (std::min<DWORD>(delay, 3) + 1) * 250;
        // Keyboard speed 0 to 31 maps to 400 - 12 * speed ms: 0 gives 400, 31 gives 28.
        repeatPeriod = 400 - 12 * std::min<DWORD>(speed, 31);
    }
    CxSkinRepeatButton* button = nullptr;
    UINT initialPeriod = 0;
    UINT repeatPeriod = 0;
};

TEST_F(RepeatButtonTest, AShortPressClicksOnceOnRelease)
{
    Mouse(WM_LBUTTONDOWN, kX, kY, MK_LBUTTON);
    // Pressing starts the first timer at the initial delay, in phase 1, and reports nothing yet.
    const UINT first = button->GetTimerId();
    ASSERT_TRUE(timers.IsRunning(first));
    EXPECT_EQ(timers.PeriodOf(first), initialPeriod);
    EXPECT_EQ(button->GetRepeatPhase(), 1);
    EXPECT_TRUE(handler->events.empty());
    Mouse(WM_LBUTTONUP, kX, kY);
    EXPECT_EQ(handler->events, (Events{L"click:Up"}));
    // A release before the delay ends clicks once, stops the timer and goes back to phase 0.
    EXPECT_FALSE(timers.IsRunning(first));
    EXPECT_EQ(button->GetRepeatPhase(), 0);
}

TEST_F(RepeatButtonTest, HoldingRepeatsAtTheKeyboardRateOnTheUiThread)
{
    Mouse(WM_LBUTTONDOWN, kX, kY, MK_LBUTTON);
    const UINT first = button->GetTimerId();
    // One millisecond short of the delay the first timer is still the current one.
    clock.Advance(initialPeriod - 1);
    EXPECT_EQ(button->GetTimerId(), first);
    clock.Advance(1);  // end of the delay: the rate timer takes over, no click
    const UINT repeat = button->GetTimerId();
    EXPECT_NE(repeat, first);
    EXPECT_FALSE(timers.IsRunning(first));
    EXPECT_EQ(timers.PeriodOf(repeat), repeatPeriod);
    EXPECT_EQ(button->GetRepeatPhase(), 2);
    EXPECT_TRUE(handler->events.empty());
    timers.Fire(first);  // a stale tick of the first timer changes nothing
    // Three repeat periods give three ticks, and each tick clicks once.
    clock.Advance(3 * repeatPeriod);
    EXPECT_EQ(handler->events, (Events{L"click:Up", L"click:Up", L"click:Up"}));
    for (DWORD thread : handler->threads)
        EXPECT_EQ(thread, ::GetCurrentThreadId());
    // The release after repeating adds no click of its own and leaves no timer running.
    Mouse(WM_LBUTTONUP, kX, kY);  // the release after repeating reports nothing
    EXPECT_EQ(handler->events.size(), 3u);
    EXPECT_EQ(timers.RunningCount(), 0);
    timers.Fire(repeat);  // queued before the release
    EXPECT_EQ(handler->events.size(), 3u);
    // After the release a plain click is reported again, so the button is ready for the next
    // press.
    Click(kX, kY);  // re-armed
    EXPECT_EQ(handler->events.size(), 4u);
}

TEST_F(RepeatButtonTest, SlidingOffStopsAndComingBackDoesNotResume)
{
    Mouse(WM_LBUTTONDOWN, kX, kY, MK_LBUTTON);
    // The first tick ends the delay and switches to the repeat timer without a click; the next
    // tick gives the one click expected below.
    timers.Fire(button->GetTimerId());
    const UINT repeat = button->GetTimerId();
    timers.Fire(repeat);
    timers.cursor = Screen(150, 120);
    // A tick with the pointer off the button stops the repeat, returns to phase 0 and stops all
    // timers.
    timers.Fire(repeat);
    EXPECT_EQ(button->GetRepeatPhase(), 0);
    EXPECT_EQ(timers.RunningCount(), 0);
    timers.cursor = Screen(kX, kY);
    // The pointer is back, but the stopped repeat does not start again and this tick adds no
    // click.
    timers.Fire(repeat);
    Mouse(WM_LBUTTONUP, 150, 120);
    EXPECT_EQ(handler->events, (Events{L"click:Up"}));
}

TEST_F(RepeatButtonTest, DisabledWhileHeldKeepsTheTimerButClicksNothing)
{
    Mouse(WM_LBUTTONDOWN, kX, kY, MK_LBUTTON);
    timers.Fire(button->GetTimerId());
    button->EnableWindow(FALSE, TRUE);
    // While disabled the repeat timer keeps running, but its ticks click nothing.
    timers.Fire(button->GetTimerId());
    EXPECT_TRUE(timers.IsRunning(button->GetTimerId()));
    EXPECT_TRUE(handler->events.empty());
}

TEST_F(RepeatButtonTest, LeavingOrDestroyingStopsTheTimer)
{
    Mouse(WM_LBUTTONDOWN, kX, kY, MK_LBUTTON);
    // Leaving stops the timer even with the button still held.
    button->OnMouseLeave();
    EXPECT_EQ(timers.RunningCount(), 0);
    Mouse(WM_LBUTTONDOWN, kX, kY, MK_LBUTTON);
    const UINT id = button->GetTimerId();
    dlg.RemoveChild(button);
    delete button;
    EXPECT_FALSE(timers.IsRunning(id));
    // A late tick carrying the old id reaches no one and records no event.
    timers.Fire(id);  // a tick for a button that is gone
    EXPECT_TRUE(handler->events.empty());
}

TEST(RepeatButtonTiming, PeriodsFollowTheKeyboardSettings)
{
    // The static periods use the same mapping as the SetUp formulas: delays 0, 1 and 3 give 250,
    // 500 and 1000; speeds 0 and 31 give 400 and 28.
    EXPECT_EQ(CxSkinRepeatButton::InitialPeriod(0), 250u);
    EXPECT_EQ(CxSkinRepeatButton::InitialPeriod(1), 500u);
    EXPECT_EQ(CxSkinRepeatButton::InitialPeriod(3), 1000u);
    EXPECT_EQ(CxSkinRepeatButton::RepeatPeriod(0), 400u);
    EXPECT_EQ(CxSkinRepeatButton::RepeatPeriod(31), 28u);
}

}  // namespace

namespace {

// The system's multimedia timers: a tick arrives as a layer message carrying its timer id,
// delivered on the UI thread.
TEST(SystemControlTimers, TicksArriveAsLayerMessagesOnTheUiThread)
{
    // Runs without the fake clock, on the system's real timers, in a dialog of its own.
    uitest::TestDialog dlg;
    ASSERT_TRUE(dlg.Open(80, 60));
    uitest::Log log;
    uitest::LoggingCtrl* ctrl = dlg.AddCtrl(&log, "c", CRect(0, 0, 10, 10));
    IControlTimerSource& system = ControlTimers();
    // A 1 ms period, so the first tick arrives soon.
    const UINT id = system.StartTimer(1, ctrl->GetHostHwnd(), ctrl, kRepeatTickMessage);
    ASSERT_NE(id, 0u);
    // The log entry names the control, the message and the timer id, so one string checks all
    // three.
    const std::string expected = "c:layermsg" + std::to_string(kRepeatTickMessage) + "/" + std::to_string(id);
    // Waits for the event; the bound only keeps a broken timer from hanging the test.
    EXPECT_TRUE(uitest::PumpUntil([&] { return !log.empty(); }));
    system.StopTimer(id);
    // Anything already queued is delivered after the stop before the log is read.
    uitest::PumpPending();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), expected);
    EXPECT_EQ(ctrl->layerMessageThread, ::GetCurrentThreadId());
    // The id was already stopped just above, so this is the second stop.
    system.StopTimer(id);  // a second stop is harmless
    dlg.DestroyWindow();
}

// The same timers run on the panel clock: under the test clock a tick comes only when the test
// steps the time past it, as a layer message delivered on the UI thread.
TEST(SystemControlTimers, TickOnlyWhenTheTestClockIsStepped)
{
    // The clock is created before the dialog, so the timers run on it rather than on real time.
    FakeClock clock;
    uitest::TestDialog dlg;
    ASSERT_TRUE(dlg.Open(80, 60));
    uitest::Log log;
    uitest::LoggingCtrl* ctrl = dlg.AddCtrl(&log, "c", CRect(0, 0, 10, 10));
    const UINT id = ControlTimers().StartTimer(100, ctrl->GetHostHwnd(), ctrl, kCaretTickMessage);
    ASSERT_NE(id, 0u);
    const std::string tick = "c:layermsg" + std::to_string(kCaretTickMessage) + "/" + std::to_string(id);
    // 99 ms of a 100 ms period: no tick yet.
    clock.Advance(99);
    EXPECT_TRUE(log.empty());
    clock.Advance(1);
    EXPECT_EQ(log, (uitest::Log{tick}));
    // 200 more ms reach 300 in all, which is two more ticks, three in total.
    clock.Advance(200);
    EXPECT_EQ(log, (uitest::Log{tick, tick, tick}));
    EXPECT_EQ(ctrl->layerMessageThread, ::GetCurrentThreadId());
    ControlTimers().StopTimer(id);
    // Stopping removes the last periodic timer from the test clock.
    EXPECT_EQ(clock.RunningPeriodicCount(), 0u);
    clock.Advance(1000);
    // A further second brings no tick after the stop.
    EXPECT_EQ(log.size(), 3u);
    dlg.DestroyWindow();
}

}  // namespace
