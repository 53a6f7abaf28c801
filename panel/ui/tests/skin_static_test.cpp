// The static text and image: sizing to image or text, border lines, text and image in the
// back buffer, the disabled look, copies, and the screen colour pick.
#include "uitest/controls_test_support.h"
#include "base/Helpers.h"
#include "ui/ControlText.h"
#include "ui/SkinStatic.h"

using namespace uitest;

namespace {

using Events = std::vector<std::wstring>;

// Adds nothing to ControlsTest; each test below builds its statics in the shared dialog and reads
// back the pixels they draw.
class StaticTest : public ControlsTest {};

// Whether any pixel of the rectangle differs from the colour.
bool AnyPixelOtherThan(TestDialog& dlg, const RECT& rect, DWORD color)
{
    // Scans rows top to bottom with right and bottom exclusive and stops at the first differing
    // pixel, so an empty rectangle gives false.
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            if (dlg.Pixel(x, y) != color) return true;
    return false;
}

TEST_F(StaticTest, WithoutASizeItTakesItsImagesOrItsTextsCapped)
{
    auto* image = new CxSkinStatic;
    image->SetSkin(SolidImage(L"logo.png", 23, 17, kRed));
    // Without a size the control takes its image's size, so a 23 by 17 image placed at (5, 5)
    // spans (5, 5, 28, 22).
    EXPECT_EQ(AddUnsized(image, 5, 5, L"Logo"), CRect(5, 5, 28, 22));

    auto* text = new CxSkinStatic;
    text->SetText(L"Qyx Klenora");
    const CRect rect = AddUnsized(text, 5, 40, L"Title");
    const SIZE measured = text->MeasureText();
    // A text-only static takes the size its own text measures to.
    EXPECT_EQ(rect.Size(), CSize(measured.cx, measured.cy));

    auto* wide = new CxSkinStatic;
    wide->SetText(std::wstring(400, L'W'));
    // Four hundred W's measure wider than the cap, so the width is clamped to kMaxAutoWidth rather
    // than following the text.
    EXPECT_EQ(AddUnsized(wide, 5, 80, L"Wide").Width(), CxSkinStatic::kMaxAutoWidth);
}

TEST_F(StaticTest, TextAndBorderLinesReachTheBackBuffer)
{
    auto* label = new CxSkinStatic;
    label->SetText(L"Volume");
    label->SetTextColor(0xFFFFFFFF);
    label->SetBorderLineColor(kYellow);
    // The checks below show which lines this draws: the first and fourth values give the left and
    // bottom lines, and the two zeros leave top and right bare.
    label->SetBorderLine(L"1,0,0,1");
    Add(label, CRect(20, 20, 120, 50), L"Caption");
    // Sampled at a point outside the label, so it gives the dialog's own background there.
    const DWORD background = dlg.Pixel(150, 100);
    dlg.CLayerDialog::Invalidate(TRUE);
    EXPECT_TRUE(AnyPixelOtherThan(dlg, CRect(30, 25, 110, 45), background));  // the text
    EXPECT_EQ(dlg.Pixel(20, 35), kYellow);                                    // left line
    // The bottom line lies at y = 50, the label's exclusive bottom edge, one row below its last
    // row; the left line at x = 20 lies inside.
    EXPECT_EQ(dlg.Pixel(70, 50), kYellow);                                    // bottom line, just below
    EXPECT_EQ(dlg.Pixel(70, 19), background);                                 // no top line
    EXPECT_EQ(dlg.Pixel(120, 35), background);                                // no right line

    // A string without four values is dropped, and the text from the previous call stays.
    label->SetBorderLine(L"1,1,1");  // three values: ignored
    EXPECT_EQ(label->GetBorderLineText(), L"1,0,0,1");

    // Disabled, the text takes the disabled colour.
    label->SetBorderLine(L"0,0,0,0");
    label->SetDisabledTextColor(kRed);
    label->EnableWindow(FALSE, TRUE);
    bool reddish = false;
    for (int y = 25; y < 45 && !reddish; ++y)
        for (int x = 30; x < 110 && !reddish; ++x) {
            const DWORD p = dlg.Pixel(x, y);
            // Pixels are ARGB, so bits 16 to 23 hold red and bits 8 to 15 hold green; a strong red
            // with weak green counts as the disabled colour.
            reddish = ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 100;
        }
    EXPECT_TRUE(reddish);
}

// Without an image a static with a background colour fills its rectangle with it.
TEST_F(StaticTest, WithoutAnImageTheBackgroundColourFillsIt)
{
    auto* box = new CxSkinStatic;
    box->SetBackgroundColor(kGreen);
    Add(box, CRect(20, 20, 60, 40), L"Box");
    dlg.CLayerDialog::Invalidate(TRUE);
    EXPECT_EQ(dlg.Pixel(20, 20), kGreen);
    EXPECT_EQ(dlg.Pixel(59, 39), kGreen);
    // The rectangle's right and bottom are exclusive: (59, 39) is its last pixel and x = 60 lies
    // outside.
    EXPECT_NE(dlg.Pixel(60, 39), kGreen);
}

// A wrapping text takes more lines in a narrow box than a one-line text.
TEST_F(StaticTest, AWrappingTextTakesMoreLines)
{
    // Each call adds a fresh label, counts the rows of the box holding any ink, then removes and
    // deletes it and redraws, so the next call starts from an empty dialog.
    auto inkRows = [&](UINT flags) {
        auto* label = new CxSkinStatic;
        label->SetText(L"Many short words");
        label->SetTextColor(0xFFFFFFFF);
        label->SetStringFormatFlags(flags);
        Add(label, CRect(20, 20, 60, 120), L"Label");
        dlg.CLayerDialog::Invalidate(TRUE);
        // Read after drawing, from a point the label does not cover.
        const DWORD background = dlg.Pixel(200, 150);
        int rows = 0;
        for (int y = 20; y < 120; ++y)
            rows += AnyPixelOtherThan(dlg, CRect(20, y, 60, y + 1), background) ? 1 : 0;
        dlg.RemoveChild(label);
        delete label;
        dlg.CLayerDialog::Invalidate(TRUE);
        return rows;
    };
    const int wrapped = inkRows(0);
    // 4096 is GDI+ StringFormatFlagsNoWrap, so this label keeps its text on one line.
    const int oneLine = inkRows(4096);
    // Wrapped into a 40-pixel width, the same text must ink more than twice the rows of the single
    // line.
    EXPECT_GT(wrapped, 2 * oneLine);
}

// The lines a user sees are the toolkit's: a product name in Chinese text moves to the next
// line whole, where GDI+ alone would break it at its space.
TEST_F(StaticTest, AWrappedLineKeepsALatinNameInChineseTextWhole)
{
    auto* label = new CxSkinStatic;
    label->SetText(L"使用 Qyx Klenora");
    label->SetTextColor(0xFFFFFFFF);
    label->SetTextHAlign(0);
    label->SetStringFormatFlags(0);
    // The control's own font, so the widths measured below match what the label draws.
    std::unique_ptr<Gdiplus::Font> font = CreateControlFont(*label);
    ASSERT_NE(font, nullptr);
    auto oneLineWidth = [&](const wchar_t* text) {
        ControlTextFit fit;
        MeasureTextFit(text, *font, Gdiplus::StringFormatFlagsNoWrap, 1000, 100, 0, 0, fit);
        return static_cast<int>(fit.oneLineWidth);
    };
    // Too narrow for the whole text, wide enough for the name.
    const int width = oneLineWidth(L"使用 Qyx Klenora") - 4;
    // Two pixels of margin, so the name alone fits on a line while the whole text does not.
    ASSERT_GT(width, oneLineWidth(L"Qyx Klenora") + 2);
    Add(label, CRect(10, 10, 10 + width, 110), L"Welcome");
    dlg.CLayerDialog::Invalidate(TRUE);

    std::vector<DWORD> pixels;
    CSize size;
    ASSERT_TRUE(dlg.CopyBackBuffer(pixels, size));
    // The back buffer is row-major, so pixel (x, y) sits at y times the width plus x.
    const DWORD background = pixels[static_cast<size_t>(150) * size.cx + 200];
    auto inked = [&](int x, int y) { return pixels[static_cast<size_t>(y) * size.cx + x] != background; };
    // The ink of each line: its left and right ends.
    std::vector<std::pair<int, int>> lines;
    bool inLine = false;
    // Consecutive inked rows are merged into one line, widening its left and right ends; a blank
    // row closes the line.
    for (int y = 10; y < 110; ++y) {
        int left = INT_MAX, right = -1;
        for (int x = 10; x < 10 + width; ++x) {
            if (!inked(x, y)) continue;
            left = std::min(left, x);
            right = std::max(right, x);
        }
        if (right < 0) {
            inLine = false;
            continue;
        }
        if (!inLine) lines.emplace_back(left, right);
        inLine = true;
        lines.back() = {std::min(lines.back().first, left), std::max(lines.back().second, right)};
    }
    // Exactly two lines: the Chinese words, then the name.
    ASSERT_EQ(lines.size(), 2u);
    const int nameInk = lines[1].second - lines[1].first;
    // The second line must carry almost the whole name, with two widths of x as slack for the
    // ink's edges.
    EXPECT_GT(nameInk, oneLineWidth(L"Qyx Klenora") - oneLineWidth(L"x") * 2) << "second line: Qyx Klenora";
    // The first line must be narrower than the Chinese words followed by Q, so no part of the name
    // stayed behind on it.
    EXPECT_LT(lines[0].second - lines[0].first, oneLineWidth(L"使用 Q")) << "first line: 使用";
}

TEST_F(StaticTest, ImageDrawsAndFadesWhenDisabled)
{
    auto* image = new CxSkinStatic;
    image->SetSkin(SolidImage(L"white.png", 30, 30, 0xFFFFFFFF));
    Add(image, CRect(20, 20, 50, 50), L"Picture");
    dlg.CLayerDialog::Invalidate(TRUE);
    EXPECT_EQ(dlg.Pixel(35, 35), 0xFFFFFFFF);
    image->EnableWindow(FALSE, TRUE);
    // Disabled, the white image no longer draws at full strength, and its blue channel drops below
    // 0xF0.
    EXPECT_LT(dlg.Pixel(35, 35) & 0xFF, 0xF0u);
}

TEST_F(StaticTest, SetSkinThrowsWithThePathAndCopiesKeepTheirLook)
{
    CxSkinStatic label;
    const std::wstring missing = FixtureFolder() + L"none.png";
    // Both a missing file and an empty path throw with the path in the message, and no content
    // image is left behind.
    for (const std::wstring& path : {missing, std::wstring()}) {
        try {
            label.SetSkin(path);
            ADD_FAILURE() << "no exception";
        } catch (CxSkinControlsException* e) {
            EXPECT_EQ(e->GetMessage(), FormatString(L"SetSkin: failed to load content image (%s)!", path.c_str()));
            // The exception is caught by pointer and released with Delete.
            e->Delete();
        }
        EXPECT_EQ(label.GetContentImage(), nullptr);
    }

    auto* source = new CxSkinStatic;
    source->SetText(L"Copy me");
    source->SetStringFormatFlags(0);
    source->SetBorderLineColor(kRed);
    source->SetBorderLine(L"1,1,0,0");
    source->SetName(L"Source");
    Add(source, CRect(10, 10, 60, 30), L"Source");
    CxSkinCtrl* copy = source->Clone();
    // Clone returns the base type; the cast checks that the copy really is a static.
    auto* copied = dynamic_cast<CxSkinStatic*>(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetText(), L"Copy me");
    EXPECT_EQ(copied->GetStringFormatFlags(), 0u);
    EXPECT_EQ(copied->GetBorderLineColor(), kRed);
    EXPECT_EQ(copied->GetBorderLineText(), L"1,1,0,0");
    // The name is the one thing not carried over, so a copy starts unnamed.
    EXPECT_EQ(copied->GetName(), L"");
}

TEST_F(StaticTest, APressOnAStaticOnTheWindowBackgroundDragsTheWindow)
{
    Add(new CxSkinStatic, CRect(20, 20, 60, 60), L"Label");
    Mouse(WM_LBUTTONDOWN, 30, 30, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 30, 30);
    // A plain static takes no press itself, so the single press and release ask the dialog for one
    // window drag.
    EXPECT_EQ(dlg.dragRequests.size(), 1u);
}

TEST_F(StaticTest, APickColourControlReportsWhileHeldAndEndsWithZero)
{
    // Inside a container that takes the press, as on the colour page.
    struct Frame : CxSkinCtrl {
        // Marking the frame as a container makes the press travel through it, as it does on the
        // colour page.
        BOOL IsContainer() const override { return TRUE; }
    };
    auto* container = Add(new Frame, CRect(0, 0, 200, 120), L"Frame");
    auto* picker = new CxSkinStatic;
    picker->SetPickColorControl(TRUE);
    picker->SetBackgroundColor(kGreen);
    Add(picker, CRect(20, 20, 60, 60), L"Pick", container);
    Mouse(WM_LBUTTONDOWN, 30, 30, MK_LBUTTON);
    EXPECT_TRUE(picker->IsPicking());
    // While held, the picker keeps reporting, even with the pointer outside its rectangle.
    Mouse(WM_MOUSEMOVE, 200, 150, MK_LBUTTON);  // anywhere, also outside the static
    Mouse(WM_MOUSEMOVE, 35, 35, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 35, 35);
    EXPECT_FALSE(picker->IsPicking());
    // Four messages give three events: two pick reports, then one pickend carrying 0 on release.
    EXPECT_EQ(handler->events, (Events{L"pick:Pick", L"pick:Pick", L"pickend:Pick=0"}));
}

}  // namespace
