// A wrapped control text is drawn in exactly the lines the toolkit broke it into, the lines the
// text-fit measure counts: GDI+ must not break a line again in the drawing box.
#include <algorithm>
#include <string>

#include "uitest/controls_test_support.h"
#include "ui/ControlText.h"
#include "ui/SkinStatic.h"

using namespace uitest;

namespace {

constexpr int kDialogWidth = 600;
constexpr int kDialogHeight = 220;
constexpr int kLeft = 10;
constexpr int kTop = 10;
// Tall enough for every line of the texts below: nothing is cut at the box bottom.
constexpr int kBoxHeight = 200;

class ControlTextTest : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(dlg.Open(kDialogWidth, kDialogHeight)); }
    void TearDown() override
    {
        if (dlg.GetSafeHwnd() != nullptr) dlg.DestroyWindow();
        PumpPending();
    }

    // The label as a skin places it: wrapping, in a box of the width, top-aligned.
    CxSkinStatic* AddLabel(const std::wstring& text, int fontSize, int hAlign, int width)
    {
        auto* label = new CxSkinStatic;
        label->SetText(text);
        label->SetTextColor(0xFFFFFFFF);
        label->SetFontSize(fontSize);
        label->SetTextHAlign(hAlign);
        label->SetTextVAlign(0);
        label->SetStringFormatFlags(0);
        label->SetParent(&dlg);
        label->SetName(L"Label");
        label->SetLeft(kLeft);
        label->SetTop(kTop);
        label->SetWidth(width);
        label->SetHeight(kBoxHeight);
        static_cast<IxSkinObject*>(label)->Create();
        return label;
    }

    void Remove(CxSkinStatic* label)
    {
        dlg.RemoveChild(label);
        delete label;
    }

    // The lines drawn: the line of the lowest row with ink in the box.
    int DrawnLines(int width, float lineHeight)
    {
        dlg.CLayerDialog::Invalidate(TRUE);
        std::vector<DWORD> pixels;
        CSize size;
        if (!dlg.CopyBackBuffer(pixels, size)) return -1;
        const DWORD background = pixels[static_cast<size_t>(size.cy - 1) * size.cx + size.cx - 1];
        int lowest = -1;
        for (int y = kTop; y < kTop + kBoxHeight; ++y)
            for (int x = kLeft; x < kLeft + width; ++x)
                if (pixels[static_cast<size_t>(y) * size.cx + x] != background) lowest = y - kTop;
        return lowest < 0 ? 0 : static_cast<int>(lowest / lineHeight) + 1;
    }

    TestDialog dlg;
};

struct Case {
    const char* what;
    const wchar_t* text;
    int fontSize;
    // Where the first line exactly fits: the width of this first line.
    const wchar_t* firstLine;
};

const Case kCases[] = {
    {"a German warning",
     L"Surround für Lautsprecher arbeitet an einem Zweikanalausgang. Stellen Sie den Ausgang auf zwei Kanäle.", 8,
     L"Surround für Lautsprecher arbeitet an einem Zweikanalausgang. Stellen Sie den Ausgang"},
    {"short words", L"Many short words in a box that holds some of them", 10, L"Many short words in a box"},
};

TEST_F(ControlTextTest, AWrappedTextIsDrawnInTheLinesItIsMeasuredIn)
{
    constexpr int kAlignments[] = {0, 1, 2};
    // Widths around the one where the first line just fits: there a line the toolkit let stand
    // is the tightest, and any other layout than its own shows.
    constexpr int kBelow = 3;
    constexpr int kAbove = 4;
    for (const Case& c : kCases) {
        for (int hAlign : kAlignments) {
            CxSkinStatic* label = AddLabel(c.text, c.fontSize, hAlign, 100);
            std::unique_ptr<Gdiplus::Font> font = CreateControlFont(*label);
            ASSERT_NE(font, nullptr);
            Remove(label);
            ControlTextFit one;
            ASSERT_TRUE(MeasureTextFit(L"X", *font, Gdiplus::StringFormatFlagsNoWrap, 1000, 100, 0, 0, one));
            const float lineHeight = one.needed.Height;
            ASSERT_TRUE(MeasureTextFit(c.firstLine, *font, Gdiplus::StringFormatFlagsNoWrap, 1000, 100, 0, 0, one));
            const int edge = static_cast<int>(std::ceil(one.oneLineWidth));
            ASSERT_LT(edge + kAbove, kDialogWidth - kLeft) << c.what;
            for (int width = edge - kBelow; width <= edge + kAbove; ++width) {
                ControlTextFit fit;
                ASSERT_TRUE(MeasureTextFit(c.text, *font, 0, width, kBoxHeight, hAlign, 0, fit));
                const int measured = static_cast<int>(std::lround(fit.needed.Height / lineHeight));
                label = AddLabel(c.text, c.fontSize, hAlign, width);
                EXPECT_EQ(DrawnLines(width, lineHeight), measured)
                    << c.what << ", aligned " << hAlign << ", " << width << " px wide (first line " << edge << " px)";
                Remove(label);
            }
        }
    }
}

}  // namespace
