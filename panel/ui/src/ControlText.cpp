#include "ui/ControlText.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string_view>

#include "ui/LineBreak.h"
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

// Lines as DrawTextViaBitmap lays them out: on an ARGB surface, anti-aliased, one line each.
class LineMeasure {
public:
    LineMeasure(const Font& font, INT formatFlags)
        : m_surface(1, 1, PixelFormat32bppARGB),
          m_graphics(&m_surface),
          m_format(formatFlags | StringFormatFlagsNoWrap),
          m_font(font)
    {
        m_graphics.SetTextRenderingHint(TextRenderingHintAntiAlias);
    }
    float operator()(std::wstring_view line)
    {
        if (line.empty()) return 0;
        RectF bounds;
        m_graphics.MeasureString(line.data(), static_cast<INT>(line.size()), &m_font,
                                 RectF(0, 0, kUnlimited, kUnlimited), &m_format, &bounds);
        return bounds.Width;
    }

private:
    Bitmap m_surface;
    Graphics m_graphics;
    StringFormat m_format;
    const Font& m_font;
};

// The lines of a wrapped text: WrapText measures the text many times, and a control paints the
// same text in the same box again and again. Keyed by the text, the font and the width; painting
// runs on the UI thread only.
const std::wstring& WrappedLines(const std::wstring& text, const Font& font, INT formatFlags, int width)
{
    constexpr size_t kMaxEntries = 256;
    static std::map<std::wstring, std::wstring> cache;
    FontFamily family;
    font.GetFamily(&family);
    WCHAR name[LF_FACESIZE] = L"";
    family.GetFamilyName(name);
    const std::wstring key = std::wstring(name) + L'|' + std::to_wstring(font.GetSize()) + L'|' +
                             std::to_wstring(font.GetStyle()) + L'|' + std::to_wstring(font.GetUnit()) + L'|' +
                             std::to_wstring(formatFlags) + L'|' + std::to_wstring(width) + L'|' + text;
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    if (cache.size() >= kMaxEntries) cache.clear();
    LineMeasure measure(font, formatFlags);
    return cache[key] = WrapText(text, static_cast<float>(width), std::ref(measure)).text;
}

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

// The toolkit's lines (WrapText), each drawn on its own in a format that does not wrap, as
// DrawTextViaBitmap draws a text. Given the whole text in a wrapping format, wine's GDI+ takes a
// line feed for a character with a width: a line that just fits, with its line feed, does not,
// and GDI+ breaks it again at its last space, drawing a line more than the toolkit measured.
void DrawLines(Graphics* graphics, const std::wstring& lines, const RECT& rect, const Font& font, const Brush& brush,
               INT formatFlags, int hAlign, int vAlign, const SIZE* size)
{
    const int bw = size ? size->cx : rect.right - rect.left;
    const int bh = size ? size->cy : rect.bottom - rect.top;
    if (bw <= 0 || bh <= 0 || lines.empty()) return;
    Bitmap bitmap(bw, bh, PixelFormat32bppARGB);
    {
        Graphics g(&bitmap);
        g.SetTextRenderingHint(TextRenderingHintAntiAlias);
        // The block's height as MeasureTextFit measures it: every line equally high.
        StringFormat block(formatFlags);
        RectF bounds;
        if (g.MeasureString(lines.c_str(), -1, &font, RectF(0, 0, kUnlimited, kUnlimited), &block, &bounds) != Ok)
            return;
        const auto count = static_cast<REAL>(std::count(lines.begin(), lines.end(), L'\n') + 1);
        const REAL lineHeight = bounds.Height / count;
        StringFormat format(formatFlags | StringFormatFlagsNoWrap);
        format.SetAlignment(ToStringAlignment(hAlign));
        format.SetLineAlignment(StringAlignmentNear);
        const auto width = static_cast<REAL>(bw);
        REAL top = AlignedOffset(vAlign, static_cast<REAL>(bh), bounds.Height);
        size_t start = 0;
        while (start <= lines.size() && top < static_cast<REAL>(bh)) {
            size_t end = lines.find(L'\n', start);
            if (end == std::wstring::npos) end = lines.size();
            // A line above the surface is not drawn; the surface cuts one that reaches beyond it.
            if (end > start && top + lineHeight > 0) {
                g.DrawString(lines.c_str() + start, static_cast<INT>(end - start), &font,
                             RectF(0, top, width, kUnlimited), &format, &brush);
            }
            top += lineHeight;
            start = end + 1;
        }
    }
    graphics->DrawImage(&bitmap, Rect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top), 0, 0,
                        rect.right - rect.left, rect.bottom - rect.top, UnitPixel, nullptr);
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
    if ((formatFlags & StringFormatFlagsNoWrap) == 0) {
        const std::wstring& lines =
            WrappedLines(control.GetText(), *font, formatFlags, size ? size->cx : rect.right - rect.left);
        DrawLines(graphics, lines, rect, *font, brush, formatFlags, control.GetTextHAlign(), control.GetTextVAlign(),
                  size);
        return;
    }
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
    // Wrapped as DrawControlText wraps it; then every line is a line of its own.
    WrappedText wrapped;
    wrapped.text = text;
    if (!oneLine) {
        LineMeasure measure(font, formatFlags);
        wrapped = WrapText(text, static_cast<float>(width), std::ref(measure));
    }
    // Unlimited, a wrapping format breaks only at the line feeds WrapText put in.
    StringFormat format(formatFlags);
    const RectF layout(0, 0, kUnlimited, kUnlimited);
    RectF bounds;
    if (graphics.MeasureString(wrapped.text.c_str(), -1, &font, layout, &format, &bounds) != Ok) return FALSE;
    fit.needed = SizeF(bounds.Width, bounds.Height);
    const auto w = static_cast<REAL>(width);
    const auto h = static_cast<REAL>(height);
    const REAL leading = font.GetHeight(&graphics) * kLeadingShare;
    // Wider than the box, GDI+ drops the characters that do not fit (its measure is its own
    // decision); taller, the last line loses more than its leading.
    fit.cut = bounds.Width > w + kPixelSlack || bounds.Height > h + std::max(kPixelSlack, leading);
    fit.drawn = RectF(AlignedOffset(hAlign, w, bounds.Width), AlignedOffset(vAlign, h, bounds.Height), bounds.Width,
                      bounds.Height);
    fit.brokenInWord = wrapped.brokenInWord;
    fit.brokenWord = wrapped.brokenWord;
    if (oneLine) {
        fit.oneLineWidth = bounds.Width;
        return TRUE;
    }
    RectF line;
    const StringFormat single(formatFlags | StringFormatFlagsNoWrap);
    graphics.MeasureString(text.c_str(), -1, &font, layout, &single, &line);
    fit.oneLineWidth = line.Width;
    return TRUE;
}

BOOL MeasureControlText(const CxSkinCtrl& control, const RECT& rect, INT formatFlags, ControlTextFit& fit)
{
    std::unique_ptr<Font> font = CreateControlFont(control);
    if (font == nullptr) return FALSE;
    return MeasureTextFit(control.GetText(), *font, formatFlags, rect.right - rect.left, rect.bottom - rect.top,
                          control.GetTextHAlign(), control.GetTextVAlign(), fit);
}
