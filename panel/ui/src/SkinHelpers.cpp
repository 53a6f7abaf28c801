/*
 * GDI+ helpers for the skinned controls: loading and saving images, drawing them with stretch
 * modes, three-slice widths, supersampling or a blurred glow, and parsing colour, point, rectangle
 * and number strings. The image drawing functions end in DrawFaded, which applies transparency and
 * the disabled fade through a shared colour matrix. Item text is laid out and measured with one
 * string format, so measured widths match what is drawn. RegionPathFromImage turns a colour-keyed
 * image into a path that DrawImageGlow blurs into a halo.
 */
#include "ui/SkinHelpers.h"

#include <cwchar>
#include <cstdlib>
#include <memory>

#include "base/Helpers.h"

using namespace Gdiplus;

namespace {

// Identity except the alpha scale, which every image draw sets before use.
ColorMatrix g_fadeMatrix = {{
    {1, 0, 0, 0, 0},
    {0, 1, 0, 0, 0},
    {0, 0, 1, 0, 0},
    {0, 0, 0, 1, 0},
    {0, 0, 0, 0, 1},
}};

// Alpha factor applied to images drawn in the disabled state.
constexpr float kDisabledFade = 0.4f;

// Draws the source part of the image into dest, faded by transparency and the disabled state.
void DrawFaded(Graphics* graphics, Image* image, const Rect& dest, int srcX, int srcY, int srcWidth, int srcHeight,
               int transparency, BOOL disabled)
{
    // Three cases: disabled always fades by kDisabledFade, a transparency below 1 with no disabled
    // state draws plainly, and otherwise only the transparency fades.
    float factor;
    if (disabled) {
        factor = kDisabledFade;
    } else if (transparency < 1) {
        graphics->DrawImage(image, dest, srcX, srcY, srcWidth, srcHeight, UnitPixel, nullptr);
        return;
    } else {
        factor = 1.0f;
    }
    // Alpha becomes (100 - transparency) / 100 times the factor, e.g. transparency 25 while
    // disabled gives 0.75 × 0.4 = 0.3; a transparency of 0 or less leaves just the factor.
    g_fadeMatrix.m[3][3] = transparency > 0 ? (100 - transparency) * factor / 100.0f : factor;
    ImageAttributes attributes;
    attributes.SetColorMatrix(&g_fadeMatrix, ColorMatrixFlagsDefault, ColorAdjustTypeDefault);
    graphics->DrawImage(image, dest, srcX, srcY, srcWidth, srcHeight, UnitPixel, &attributes);
}

}  // namespace

// Single line, ellipsis at the cut, left aligned and vertically centred; measuring uses the same
// format, so the truncation test in the drop list matches the drawing.
void SetItemTextFormat(StringFormat& format)
{
    format.SetFormatFlags(StringFormatFlagsNoWrap);
    format.SetTrimming(StringTrimmingEllipsisCharacter);
    format.SetAlignment(StringAlignmentNear);
    format.SetLineAlignment(StringAlignmentCenter);
}

REAL MeasureItemTextWidth(Graphics* graphics, const std::wstring& text, const Font* font)
{
    // A layout box no item text reaches, so that nothing is cut.
    constexpr REAL kUnboundedExtent = 65535;
    StringFormat format;
    SetItemTextFormat(format);
    RectF bounds;
    // The width of the whole text laid out on one line.
    graphics->MeasureString(text.c_str(), -1, font, RectF(0, 0, kUnboundedExtent, kUnboundedExtent), &format, &bounds);
    return bounds.Width;
}

// Each output colour channel becomes 0.299 R + 0.587 G + 0.114 B, and alpha is multiplied by
// alphaScale.
void SetGreyMatrix(ImageAttributes& attributes, REAL alphaScale, ColorAdjustType type)
{
    const ColorMatrix grey = {{
        {0.299f, 0.299f, 0.299f, 0, 0},
        {0.587f, 0.587f, 0.587f, 0, 0},
        {0.114f, 0.114f, 0.114f, 0, 0},
        {0, 0, 0, alphaScale, 0},
        {0, 0, 0, 0, 1},
    }};
    // GDI+ keeps its own copy of the matrix.
    attributes.SetColorMatrix(&grey, ColorMatrixFlagsDefault, type);
}

namespace {

// Converts edge coordinates to the position and size that GDI+ expects.
Rect ToRect(const RECT& r) { return Rect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// wcstol over a bounded piece of text (the piece need not be terminated).
long ReadLong(std::wstring_view text, int base)
{
    // The copy gives wcstol a terminated string; it stops at the first character that is not a
    // digit of the base.
    std::wstring piece(text);
    return std::wcstol(piece.c_str(), nullptr, base);
}

}  // namespace

HCURSOR SharedArrowCursor()
{
    // Loaded once, on the first call, and shared afterwards.
    static const HCURSOR arrow = ::LoadCursorW(nullptr, IDC_ARROW);
    return arrow;
}

BOOL ColorEquals(const Color& a, const Color& b) { return a.GetValue() == b.GetValue(); }

BOOL IsFloatNear(float a, float b, float epsilon)
{
    float d = a - b;
    if (d < 0) d = -d;
    // The test is strict: a difference equal to epsilon is not near.
    return epsilon > d;
}

Bitmap* LoadImageFile(LPCWSTR path)
{
    // A null or empty path, or any load failure, yields nullptr; on success the caller owns the
    // bitmap.
    if (!path || !*path) return nullptr;
    auto* image = new Bitmap(path);
    if (image->GetLastStatus() != Ok) {
        delete image;
        return nullptr;
    }
    return image;
}

BOOL SavePngFile(Bitmap* bitmap, LPCWSTR path)
{
    if (bitmap == nullptr || path == nullptr) return FALSE;
    UINT count = 0, bytes = 0;
    // GDI+ reports the byte size of the encoder list, and the codec records are read from a buffer
    // of that size; FALSE means no encoder list or no PNG encoder.
    if (GetImageEncodersSize(&count, &bytes) != Ok || bytes == 0) return FALSE;
    std::vector<BYTE> buffer(bytes);
    auto* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
    if (GetImageEncoders(count, bytes, codecs) != Ok) return FALSE;
    for (UINT i = 0; i < count; ++i) {
        if (std::wcscmp(codecs[i].MimeType, L"image/png") == 0)
            return bitmap->Save(path, &codecs[i].Clsid, nullptr) == Ok;
    }
    return FALSE;
}

void DrawImageMode(Graphics* graphics, Image* image, const RECT& rect, int mode, int transparency, BOOL disabled)
{
    if (!graphics || !image) return;
    // 64-bit values keep the cross products below, such as ih × rw, from overflowing.
    const long long iw = image->GetWidth();
    const long long ih = image->GetHeight();
    const long long rw = rect.right - rect.left;
    const long long rh = rect.bottom - rect.top;
    // An empty image or destination has nothing to draw, and the proportional modes would
    // divide by its zero side.
    if (iw <= 0 || ih <= 0 || rw <= 0 || rh <= 0) return;

    switch (mode) {
        case kStretchNone: {
            // The image keeps its natural size at the top-left, cut to the rectangle.
            const int w = static_cast<int>(iw < rw ? iw : rw);
            const int h = static_cast<int>(ih < rh ? ih : rh);
            DrawFaded(graphics, image, Rect(rect.left, rect.top, w, h), 0, 0, w, h, transparency, disabled);
            break;
        }
        case kStretchUniform: {
            Rect dest = ToRect(rect);
            // Aspects are compared by cross multiplication. Image 200×100 into 100×100: 10000 is
            // not above 20000, so height becomes 100 × 100 / 200 = 50, centred at top + 25.
            if (ih * rw > iw * rh) {
                dest.Width = static_cast<INT>(iw * rh / ih);
                dest.X = static_cast<INT>(rect.left + (rw - dest.Width) / 2);
            } else {
                dest.Height = static_cast<INT>(ih * rw / iw);
                dest.Y = static_cast<INT>(rect.top + (rh - dest.Height) / 2);
            }
            DrawFaded(graphics, image, dest, 0, 0, static_cast<int>(iw), static_cast<int>(ih), transparency, disabled);
            break;
        }
        case kStretchUniformToFill: {
            long long sx = 0, sy = 0, sw = iw, sh = ih;
            // The source is cropped to the destination aspect and centred. Image 200×100 into
            // 100×100: sw = 100 × 100 / 100 = 100 and sx = 50, so the middle half is drawn.
            if (ih * rw > iw * rh) {
                sh = iw * rh / rw;
                sy = (ih - sh) / 2;
            } else {
                sw = ih * rw / rh;
                sx = (iw - sw) / 2;
            }
            DrawFaded(graphics, image, ToRect(rect), static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(sw),
                      static_cast<int>(sh), transparency, disabled);
            break;
        }
        default:
            // Any other mode stretches the whole image over the rectangle.
            DrawFaded(graphics, image, ToRect(rect), 0, 0, static_cast<int>(iw), static_cast<int>(ih), transparency,
                      disabled);
            break;
    }
}

void DrawImageThreeSlice(Graphics* graphics, Image* image, const RECT& rect, int transparency, BOOL disabled,
                         BOOL threeSlice, int leftWidth, int rightWidth)
{
    if (!graphics || !image) return;
    const int iw = static_cast<int>(image->GetWidth());
    const int ih = static_cast<int>(image->GetHeight());
    const int rw = rect.right - rect.left;
    const int rh = rect.bottom - rect.top;
    // Only when the widths differ are the left and right slices kept at fixed widths while the
    // middle is stretched; all three are stretched to the rectangle height.
    if (threeSlice && rw != iw) {
        DrawFaded(graphics, image, Rect(rect.left, rect.top, leftWidth, rh), 0, 0, leftWidth, ih, transparency,
                  disabled);
        DrawFaded(graphics, image, Rect(rect.left + leftWidth, rect.top, rw - leftWidth - rightWidth, rh), leftWidth, 0,
                  iw - rightWidth - leftWidth, ih, transparency, disabled);
        DrawFaded(graphics, image, Rect(rect.right - rightWidth, rect.top, rightWidth, rh), iw - rightWidth, 0,
                  rightWidth, ih, transparency, disabled);
    } else {
        DrawFaded(graphics, image, ToRect(rect), 0, 0, iw, ih, transparency, disabled);
    }
}

void DrawImageSupersampled(Graphics* graphics, Image* image, const RECT& rect, int mode, int transparency,
                           BOOL disabled, GraphicsPath* clip)
{
    if (!graphics || !image) return;
    const int rw = rect.right - rect.left;
    const int rh = rect.bottom - rect.top;
    if (rw <= 0 || rh <= 0) return;
    // Drawn at three times the size and then shrunk into the rectangle, which smooths the edges;
    // the -3 offset moves the drawing one destination pixel up and left.
    Bitmap large(3 * rw, 3 * rh, graphics);
    {
        Graphics g(&large);
        g.SetSmoothingMode(SmoothingModeAntiAlias);
        g.SetInterpolationMode(InterpolationModeHighQualityBicubic);
        Matrix scale(3, 0, 0, 3, -3, -3);
        g.SetTransform(&scale);
        if (clip) g.SetClip(clip, CombineModeReplace);
        DrawImageMode(&g, image, RECT{0, 0, rw, rh}, mode, transparency, disabled);
    }
    graphics->DrawImage(&large, ToRect(rect), 0, 0, 3 * rw, 3 * rh, UnitPixel, nullptr);
}

namespace {

// Draws path (filled and outlined) into a fifth-size bitmap through transform, then
// stretches that bitmap over rect: the shrink and stretch blur it into a halo.
void DrawPathGlow(Graphics* graphics, const Rect& rect, GraphicsPath* path, Matrix* transform, BOOL smoothInterpolation,
                  const Color& color, float penWidth)
{
    // The glow is built at a fifth of the size; a rectangle under 5 pixels on a side draws
    // nothing.
    const int w = rect.Width / 5;
    const int h = rect.Height / 5;
    if (w <= 0 || h <= 0) return;
    Bitmap small(w, h, graphics);
    {
        Graphics g(&small);
        g.SetSmoothingMode(SmoothingModeAntiAlias);
        if (smoothInterpolation) g.SetInterpolationMode(InterpolationModeHighQualityBicubic);
        g.SetTransform(transform);
        if (path) {
            Pen pen(color, penWidth);
            SolidBrush brush(color);
            g.DrawPath(&pen, path);
            g.FillPath(&brush, path);
        }
    }
    graphics->SetSmoothingMode(SmoothingModeAntiAlias);
    graphics->SetInterpolationMode(InterpolationModeHighQualityBicubic);
    graphics->DrawImage(&small, rect);
    // The caller's graphics is left with anti-aliasing, bicubic interpolation and an identity
    // transform.
    graphics->ResetTransform();
}

}  // namespace

void DrawImageGlow(Graphics* graphics, const Rect& rect, Bitmap* image, const Color& color, float penWidth)
{
    if (!graphics || !image) return;
    std::unique_ptr<GraphicsPath> path(RegionPathFromImage(image));
    // The 0.2 scale maps the image onto the fifth-size bitmap.
    Matrix transform(0.2f, 0, 0, 0.2f, -0.2f, -0.2f);
    DrawPathGlow(graphics, rect, path.get(), &transform, TRUE, color, penWidth);
}

void DrawTextGlow(Graphics* graphics, const Rect& rect, LPCWSTR text, LPCWSTR fontFamily, float size,
                  const Color& color, float penWidth)
{
    if (!graphics || !text || !fontFamily) return;
    GraphicsPath path;
    FontFamily family(fontFamily);
    // The default format: some GDI+ implementations refuse a path string without one.
    const StringFormat format;
    // The text is outlined bold, 3 points larger, starting a fifth of the rectangle height down.
    path.AddString(text, -1, &family, FontStyleBold, size + 3, PointF(0, static_cast<REAL>(rect.Height / 5)), &format);
    Matrix transform(0.202f, 0, 0, 0.202f, -0.2f, -0.2f);
    DrawPathGlow(graphics, rect, &path, &transform, FALSE, color, penWidth);
}

GraphicsPath* RegionPathFromImage(Bitmap* image)
{
    if (!image) return nullptr;
    const int w = static_cast<int>(image->GetWidth());
    const int h = static_cast<int>(image->GetHeight());
    Color key;
    // The top-left pixel is the transparent key; when it cannot be read, opaque black is used.
    if (image->GetPixel(0, 0, &key) != Ok) key = Color(0xFF000000);

    auto* path = new GraphicsPath();
    // A key with alpha above 0xFA counts as no key: the path covers the whole image.
    if (key.GetAlpha() > 0xFA) {
        path->AddRectangle(Rect(0, 0, w, h));
        return path;
    }
    BitmapData data{};
    Rect all(0, 0, w, h);
    // If the pixels cannot be locked, the empty path is returned; the caller owns it in every
    // case.
    if (image->LockBits(&all, ImageLockModeRead, PixelFormat32bppARGB, &data) != Ok) return path;
    const ARGB keyValue = key.GetValue();
    for (int y = 0; y < h; ++y) {
        // Rows are Stride bytes apart, which may be more than four bytes per pixel.
        const auto* row = reinterpret_cast<const ARGB*>(static_cast<const BYTE*>(data.Scan0) + y * data.Stride);
        int x = 0;
        // Each row becomes one-pixel-high rectangles over runs of pixels that differ from the key,
        // e.g. key A A key B gives rectangles at x 1 width 2 and x 4 width 1.
        while (x < w) {
            if (row[x] == keyValue) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < w && row[x] != keyValue)
                ++x;
            path->AddRectangle(Rect(start, y, x - start, 1));
        }
    }
    image->UnlockBits(&data);
    return path;
}

void DrawTextViaBitmap(Graphics* graphics, LPCWSTR text, const RECT& rect, const Font* font, const Brush* brush,
                       const StringFormat* format, const SIZE* size)
{
    if (!graphics || !text) return;
    // With size given, the text is laid out in that box and only its top-left part the size of
    // rect is drawn.
    const int bw = size ? size->cx : rect.right - rect.left;
    const int bh = size ? size->cy : rect.bottom - rect.top;
    if (bw <= 0 || bh <= 0) return;
    Bitmap bitmap(bw, bh, PixelFormat32bppARGB);
    {
        Graphics g(&bitmap);
        g.SetTextRenderingHint(TextRenderingHintAntiAlias);
        g.DrawString(text, -1, font, RectF(0, 0, static_cast<REAL>(bw), static_cast<REAL>(bh)), format, brush);
    }
    graphics->DrawImage(&bitmap, Rect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top), 0, 0,
                        rect.right - rect.left, rect.bottom - rect.top, UnitPixel, nullptr);
}

SIZE MeasureTextSize(Graphics* graphics, LPCWSTR text, const Font* font, int extraWidth)
{
    RectF bounds;
    // When nothing is measured the bounds stay zero, so the result is extraWidth by 0.
    if (graphics && text) graphics->MeasureString(text, -1, font, PointF(0, 0), &bounds);
    return SIZE{static_cast<LONG>(extraWidth + bounds.Width), static_cast<LONG>(bounds.Height)};
}

namespace {

struct NamedColor {
    const wchar_t* name;
    ARGB value;
};

constexpr NamedColor kColorNames[] = {
    {L"White", 0xFFFFFFFF},     {L"Black", 0xFF000000},  {L"Red", 0xFFFF0000},    {L"Green", 0xFF008000},
    {L"Blue", 0xFF0000FF},      {L"Yellow", 0xFFFFFF00}, {L"Cyan", 0xFF00FFFF},   {L"Gray", 0xFF808080},
    {L"Silver", 0xFFC0C0C0},    {L"Purple", 0xFF800080}, {L"Maroon", 0xFF800000}, {L"Fuchsia", 0xFFFF00FF},
    {L"Lime", 0xFF00FF00},      {L"Olive", 0xFF808000},  {L"Navy", 0xFF000080},   {L"Teal", 0xFF008080},
    {L"LightGray", 0xFFD3D3D3},
};

}  // namespace

ARGB ParseColor(std::wstring_view text)
{
    // The same value as the White entry, returned for empty, malformed or unknown text.
    constexpr ARGB kDefault = 0xFFFFFFFF;
    if (text.empty()) return kDefault;
    // Accepts #RRGGBB and #AARRGGBB, the second with an explicit alpha, e.g. alpha 0x80 from
    // #80FF0000; other lengths fall through to the exact, case-sensitive name lookup.
    if (text[0] == L'#' && (text.size() == 7 || text.size() == 9)) {
        std::wstring_view digits = text.substr(1);
        ARGB alpha = 0xFF;
        if (digits.size() == 8) {
            alpha = static_cast<ARGB>(ReadLong(digits.substr(0, 2), 16)) & 0xFF;
            digits = digits.substr(2);
        }
        // Digits after an invalid character are ignored, since wcstol stops there.
        const ARGB color = static_cast<ARGB>(ReadLong(digits, 16)) & 0xFFFFFF;
        return alpha << 24 | color;
    }
    for (const auto& named : kColorNames) {
        if (text == named.name) return named.value;
    }
    return kDefault;
}

POINT ParsePoint(std::wstring_view text)
{
    // "x,y" sets both; a lone number sets only y, leaving x at 0.
    POINT pt{0, 0};
    const size_t comma = text.find(L',');
    if (comma != std::wstring_view::npos) {
        pt.x = ReadLong(text.substr(0, comma), 10);
        pt.y = ReadLong(text.substr(comma + 1), 10);
    } else {
        pt.y = ReadLong(text, 10);
    }
    return pt;
}

RECT ParseRect(std::wstring_view text)
{
    RECT rc{0, 0, 0, 0};
    // Up to three comma-terminated fields fill left, top and right in order, and the remainder is
    // always bottom, e.g. "1,2" gives left 1, top 0, right 0 and bottom 2.
    LONG* cuts[] = {&rc.left, &rc.top, &rc.right};
    for (LONG* field : cuts) {
        const size_t comma = text.find(L',');
        if (comma == std::wstring_view::npos) break;
        *field = ReadLong(text.substr(0, comma), 10);
        text = text.substr(comma + 1);
    }
    rc.bottom = ReadLong(text, 10);
    return rc;
}

double ParseDouble(std::wstring_view text)
{
    const std::wstring wide(text);
    // A failed conversion gives 0.0; atof reads the narrow text with the C runtime's current
    // locale.
    std::unique_ptr<char[]> narrow(WideToAnsi(wide.c_str()));
    return narrow ? std::atof(narrow.get()) : 0.0;
}
