#include "ui/ControlText.h"

#include <algorithm>

#include "ui/SkinCtrl.h"
#include "ui/SkinHelpers.h"

using namespace Gdiplus;

namespace {

// Far beyond any box of the skin: the measured extent of a text that is not limited.
constexpr REAL kUnlimited = 100000.0f;
// GDI+ measures in fractions of a pixel; the box is whole pixels.
constexpr REAL kPixelSlack = 0.5f;
// A line's height holds the font's internal leading above the glyphs: a box that shaves off
// that much of the last line still shows every glyph whole.
constexpr REAL kLeadingShare = 0.2f;

// Scripts written without spaces between words: a line may break between any two of their
// characters, so no break inside them is a broken word.
bool BreaksAnywhere(wchar_t c)
{
    return (c >= 0x0E00 && c <= 0x0E7F) ||  // Thai
           (c >= 0x2E80 && c <= 0x9FFF) ||  // CJK radicals, kana, ideographs
           (c >= 0xF900 && c <= 0xFAFF) ||  // CJK compatibility ideographs
           (c >= 0xFF00 && c <= 0xFFEF);    // full-width forms
}

bool IsBreakSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == 0x3000; }

REAL AlignedOffset(int align, REAL box, REAL extent)
{
    switch (align) {
        case 0:
            return 0;
        case 2:
            return box - extent;
        default:
            return (box - extent) / 2;
    }
}

}  // namespace

std::unique_ptr<Font> CreateControlFont(const CxSkinCtrl& control, int extraStyle)
{
    const REAL size = static_cast<REAL>(control.GetFontSize());
    const INT style = control.GetFontStyle() | extraStyle;
    FontFamily family(control.GetFontFamily().c_str());
    const FontFamily* use = family.GetLastStatus() == Ok ? &family : FontFamily::GenericSansSerif();
    auto font = std::make_unique<Font>(use, size > 0 ? size : 1.0f, style, UnitPoint);
    if (font->GetLastStatus() != Ok) return nullptr;
    return font;
}

StringAlignment ToStringAlignment(int nAlign)
{
    switch (nAlign) {
        case 0:
            return StringAlignmentNear;
        case 2:
            return StringAlignmentFar;
        default:
            return StringAlignmentCenter;
    }
}

void DrawControlText(Graphics* graphics, const CxSkinCtrl& control, const RECT& rect, INT formatFlags, const SIZE* size)
{
    if (graphics == nullptr || control.GetText().empty()) return;
    std::unique_ptr<Font> font = CreateControlFont(control);
    if (font == nullptr) return;
    SolidBrush brush{Color(control.IsEnabled(TRUE) ? control.GetTextColor() : control.GetDisabledTextColor())};
    StringFormat format(formatFlags);
    format.SetAlignment(ToStringAlignment(control.GetTextHAlign()));
    format.SetLineAlignment(ToStringAlignment(control.GetTextVAlign()));
    DrawTextViaBitmap(graphics, control.GetText().c_str(), rect, font.get(), &brush, &format, size);
}

BOOL MeasureTextFit(const std::wstring& text, const Font& font, INT formatFlags, int width, int height, int hAlign,
                    int vAlign, ControlTextFit& fit)
{
    fit = ControlTextFit{};
    if (text.empty() || width <= 0 || height <= 0) return FALSE;
    // The surface DrawTextViaBitmap draws on.
    Bitmap surface(1, 1, PixelFormat32bppARGB);
    Graphics graphics(&surface);
    graphics.SetTextRenderingHint(TextRenderingHintAntiAlias);
    const bool oneLine = (formatFlags & StringFormatFlagsNoWrap) != 0;
    StringFormat format(formatFlags);
    const RectF layout(0, 0, oneLine ? kUnlimited : static_cast<REAL>(width), kUnlimited);
    RectF bounds;
    if (graphics.MeasureString(text.c_str(), -1, &font, layout, &format, &bounds) != Ok) return FALSE;
    fit.needed = SizeF(bounds.Width, bounds.Height);
    const auto w = static_cast<REAL>(width);
    const auto h = static_cast<REAL>(height);
    const REAL leading = font.GetHeight(&graphics) * kLeadingShare;
    // Wider than the box, GDI+ drops the characters that do not fit (its measure is its own
    // decision); taller, the last line loses more than its leading.
    fit.cut = bounds.Width > w + kPixelSlack || bounds.Height > h + std::max(kPixelSlack, leading);
    fit.drawn = RectF(AlignedOffset(hAlign, w, bounds.Width), AlignedOffset(vAlign, h, bounds.Height), bounds.Width,
                      bounds.Height);
    if (oneLine) {
        fit.oneLineWidth = bounds.Width;
        return TRUE;
    }
    StringFormat single(StringFormatFlagsNoWrap);
    RectF line;
    graphics.MeasureString(text.c_str(), -1, &font, RectF(0, 0, kUnlimited, kUnlimited), &single, &line);
    fit.oneLineWidth = line.Width;

    // Wrapping breaks a word only when the word alone is wider than the box.
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsBreakSpace(text[at]))
            ++at;
        size_t end = at;
        while (end < text.size() && !IsBreakSpace(text[end]))
            ++end;
        const std::wstring word = text.substr(at, end - at);
        at = end;
        if (word.empty() || std::any_of(word.begin(), word.end(), BreaksAnywhere)) continue;
        RectF wordBounds;
        graphics.MeasureString(word.c_str(), -1, &font, RectF(0, 0, kUnlimited, kUnlimited), &single, &wordBounds);
        if (wordBounds.Width > w + kPixelSlack) {
            fit.brokenInWord = TRUE;
            fit.brokenWord = word;
            break;
        }
    }
    return TRUE;
}

BOOL MeasureControlText(const CxSkinCtrl& control, const RECT& rect, INT formatFlags, ControlTextFit& fit)
{
    std::unique_ptr<Font> font = CreateControlFont(control);
    if (font == nullptr) return FALSE;
    return MeasureTextFit(control.GetText(), *font, formatFlags, rect.right - rect.left, rect.bottom - rect.top,
                          control.GetTextHAlign(), control.GetTextVAlign(), fit);
}
