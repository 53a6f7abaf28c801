/*
 * HSL colour picker. Each Draw paints a hue-by-saturation field, a luminance bar, a swatch of the
 * current colour and a pick cross into a 32-bit ARGB canvas whose pixels live in m_canvasPixels.
 * That canvas is drawn over the skin image, with two arrows marking the luminance. All HSL values
 * use a 0 to 240 scale. Pressing in the field or the bar starts a drag; each move recomputes
 * m_color, repaints and notifies the listener with 0, and the release notifies with 1. Create must
 * run before drawing, since it sizes the canvas.
 */
#include "ui/SkinColorSelect.h"

#include <algorithm>

#include "base/Helpers.h"
#include "ui/SkinHelpers.h"
#include "ui/SkinListeners.h"

using namespace Gdiplus;

namespace {

constexpr int kScale = 240;
constexpr int kFieldWidth = CxSkinColorSelect::kField.right - CxSkinColorSelect::kField.left;   // 177
constexpr int kFieldHeight = CxSkinColorSelect::kField.bottom - CxSkinColorSelect::kField.top;  // 174
constexpr int kFieldLuminance = 120;
constexpr int kCrossSize = 19;
constexpr int kSwatchLeft = 221;
constexpr int kSwatchTop = 4;
constexpr int kSwatchSize = 65;
constexpr ARGB kArrowColor = 0xFFD3D3D3;

// HSL helper for one channel. t is wrapped once into 0..1; the result ramps from m1 to m2 over the
// first sixth, holds m2 up to one half, then ramps back until two thirds. For example, m1 0, m2 1
// and t 1/3 gives 1.
double Channel(double m1, double m2, double t)
{
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (6 * t < 1) return m1 + (m2 - m1) * 6 * t;
    if (2 * t < 1) return m2;
    if (3 * t < 2) return m1 + (m2 - m1) * (2.0 / 3 - t) * 6;
    return m1;
}

// Truncates, so 0.5 gives 127, not 128.
BYTE ToByte(double v) { return static_cast<BYTE>(static_cast<int>(v * 255)); }

// The cross: three-pixel arms, five long, around an open 9 x 9 centre.
bool CrossPixel(int row, int column)
{
    const bool middleColumns = column >= 8 && column <= 10;
    const bool middleRows = row >= 8 && row <= 10;
    const bool armRows = row <= 4 || row >= 14;
    const bool armColumns = column <= 4 || column >= 14;
    return (armRows && middleColumns) || (armColumns && middleRows);
}

ARGB Opaque(COLORREF color)
{
    // COLORREF keeps red in the low byte while ARGB keeps blue there, so the channels are swapped
    // and alpha is set to 255.
    return 0xFF000000 | static_cast<ARGB>(GetRValue(color)) << 16 | static_cast<ARGB>(GetGValue(color)) << 8 |
           GetBValue(color);
}

}  // namespace

CxSkinColorSelect::CxSkinColorSelect() = default;

CxSkinColorSelect::~CxSkinColorSelect() = default;

// Pure red on the 0..240 scale: h 0, s 240 and l 120 give m2 1, m1 0 and RGB(255, 0, 0). With s 0
// and l 120 the result is gray 127.
COLORREF CxSkinColorSelect::HslToRgb(double h, double s, double l)
{
    const double sf = s / kScale;
    const double lf = l / kScale;
    if (sf == 0) {
        const BYTE v = ToByte(lf);
        return RGB(v, v, v);
    }
    const double m2 = lf <= 0.5 ? lf * (1 + sf) : lf + sf - lf * sf;
    const double m1 = 2 * lf - m2;
    const double hf = h / kScale;
    return RGB(ToByte(Channel(m1, m2, hf + 1.0 / 3)), ToByte(Channel(m1, m2, hf)),
               ToByte(Channel(m1, m2, hf - 1.0 / 3)));
}

// Fills h, s and l on the 0..240 scale; grays get hue and saturation 0, and pure red gives hue 0.
void CxSkinColorSelect::RgbToHsl(COLORREF color, double& h, double& s, double& l)
{
    const double r = GetRValue(color) / 255.0;
    const double g = GetGValue(color) / 255.0;
    const double b = GetBValue(color) / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    l = (max + min) / 2;
    if (max == min) {
        h = s = 0;
    } else {
        const double d = max - min;
        s = l < 0.5 ? d / (max + min) : d / (2 - max - min);
        if (r == max) {
            h = (g - b) / d;
        } else if (g == max) {
            h = (b - r) / d + 2;
        } else {
            h = (r - g) / d + 4;
        }
        h /= 6;
        // A negative sector, as for a red-dominant colour with more blue than green, wraps into
        // 0..1.
        if (h < 0) h += 1;
    }
    h *= kScale;
    s *= kScale;
    l *= kScale;
}

BOOL CxSkinColorSelect::SetSkin(const std::wstring& path)
{
    m_content.reset(LoadImageFile(path));
    // A failed load empties the image and throws; an empty path is also passed to the loader.
    if (!m_content) {
        throw new CxSkinControlsException(FormatString(L"SetSkin: failed to load content image (%s)!", path.c_str()));
    }
    return TRUE;
}

BOOL CxSkinColorSelect::Create()
{
    // The window is created at the preset rect, which may still be zero. The size then comes from
    // the image if both preset dimensions are zero, and MoveWindow applies it.
    const BOOL created = CxSkinCtrl::Create(GetPresetRect(), GetParent(), m_nPresetId);
    m_pListener = FindHandler();
    if (m_nPresetWidth == 0 && m_nPresetHeight == 0 && m_content) {
        m_nPresetWidth = static_cast<int>(m_content->GetWidth());
        m_nPresetHeight = static_cast<int>(m_content->GetHeight());
    }
    MoveWindow(GetPresetRect(), FALSE);
    // Negative preset sizes become 0; a zero dimension leaves no canvas, and Draw then skips it.
    m_canvasSize = CSize(std::max(m_nPresetWidth, 0), std::max(m_nPresetHeight, 0));
    // The bitmap wraps the memory of m_canvasPixels with a stride of width times 4. It is
    // therefore released before the vector is reassigned and made again afterwards.
    m_canvas.reset();
    m_canvasPixels.assign(static_cast<size_t>(m_canvasSize.cx) * m_canvasSize.cy, 0);
    if (m_canvasSize.cx > 0 && m_canvasSize.cy > 0) {
        m_canvas = std::make_unique<Bitmap>(m_canvasSize.cx, m_canvasSize.cy, m_canvasSize.cx * 4, PixelFormat32bppARGB,
                                            reinterpret_cast<BYTE*>(m_canvasPixels.data()));
    }
    UpdateToolTip();
    return created;
}

BOOL CxSkinColorSelect::DrawBackgroundCache(CDC* pDC)
{
    CDC* cache = GetBackgroundCache().GetDC();
    // Returns FALSE when either context is missing; otherwise copies the cached background 1:1.
    if (pDC == nullptr || cache == nullptr) return FALSE;
    return pDC->BitBlt(0, 0, m_rect.Width(), m_rect.Height(), cache, 0, 0, SRCCOPY);
}

// --- choosing ----------------------------------------------------------------------------------

void CxSkinColorSelect::ChooseInField(CPoint point)
{
    // Hue grows left to right and tops out at 239 at column 176: x 88 gives 88 * 239 / 176 = 119.
    // Saturation grows toward the top.
    const int hue = point.x * 239 / (kFieldWidth - 1);
    const int saturation = (kField.bottom - point.y - kField.top + 2) * 240 / (kFieldHeight - 1);
    m_hue = std::min<BYTE>(static_cast<BYTE>(hue), 239);
    m_saturation = std::min<BYTE>(static_cast<BYTE>(saturation), 240);
    m_color = HslToRgb(m_hue, m_saturation, m_luminance);
    // Stored so PaintCanvas draws the cross here.
    m_pickPoint = point;
}

void CxSkinColorSelect::ChooseInBar(int y)
{
    // The bar is the field's 174 rows high. y is clamped to 0..173, then luminance is (174 - c) *
    // 240 / 174: c 0 gives 240, c 87 gives 120, and c 173 gives 1.
    const int c = std::clamp(y, 0, kFieldHeight - 1);
    // Kept for the arrows, which Draw places at kBarTop plus this offset.
    m_nLuminanceMarker = c;
    m_luminance = std::min<BYTE>(static_cast<BYTE>((kFieldHeight - c) * 240 / kFieldHeight), 240);
    m_color = HslToRgb(m_hue, m_saturation, m_luminance);
}

void CxSkinColorSelect::Notify(int nFinal)
{
    // nFinal is 0 while dragging and 1 on release.
    if (m_pListener != nullptr) m_pListener->OnColorChanged(GetName(), m_color, nFinal);
}

void CxSkinColorSelect::OnLButtonDown(UINT nFlags, CPoint point)
{
    // A press outside both areas starts no drag.
    if (::PtInRect(&kField, point)) {
        ChooseInField(point);
        m_bDragField = TRUE;
    } else if (::PtInRect(&kBar, point)) {
        ChooseInBar(point.y);
        m_bDragLuminance = TRUE;
    }
    CxSkinCtrl::OnLButtonDown(nFlags, point);
}

void CxSkinColorSelect::OnMouseMove(UINT nFlags, CPoint point)
{
    bool chosen = false;
    // A field drag pauses while the pointer is outside the field, but a luminance drag follows y
    // anywhere, clamped by ChooseInBar.
    if (m_bDragField && ::PtInRect(&kField, point)) {
        ChooseInField(point);
        chosen = true;
    } else if (m_bDragLuminance) {
        ChooseInBar(point.y);
        chosen = true;
    }
    if (chosen) {
        Invalidate(FALSE);
        Notify(0);
    }
    CLayerWnd::OnMouseMove(nFlags, point);
}

void CxSkinColorSelect::OnLButtonUp(UINT nFlags, CPoint point)
{
    // Only a release that ends a drag sends the final notification.
    if (m_bDragField || m_bDragLuminance) {
        m_bDragField = FALSE;
        m_bDragLuminance = FALSE;
        Invalidate(FALSE);
        Notify(1);
    }
    CLayerWnd::OnLButtonUp(nFlags, point);
}

// --- painting ------------------------------------------------------------------------------------

void CxSkinColorSelect::SetCanvasPixel(int x, int y, COLORREF color)
{
    // Writes outside the canvas are dropped; pixels are stored row by row at index y * width + x.
    if (x < 0 || y < 0 || x >= m_canvasSize.cx || y >= m_canvasSize.cy) return;
    m_canvasPixels[static_cast<size_t>(y) * m_canvasSize.cx + x] = Opaque(color);
}

void CxSkinColorSelect::PaintCanvas()
{
    // Field rows are painted bottom-up at fixed luminance 120. Row i lands at y = 176 - i, so
    // saturation i * 240 / 173 reaches 240 on the top row at y 3, and hue j * 240 / 176 reaches
    // 240 at column 176.
    for (int i = 0; i < kFieldHeight; ++i) {
        for (int j = 0; j < kFieldWidth; ++j) {
            SetCanvasPixel(j, 176 - i, HslToRgb(j * 240 / 176, i * 240 / 173, kFieldLuminance));
        }
    }
    // The pick point is held inside the field's range before the cross is drawn around it.
    m_pickPoint.x = std::clamp<LONG>(m_pickPoint.x, 0, 177);
    m_pickPoint.y = std::clamp<LONG>(m_pickPoint.y, 3, 175);
    const COLORREF crossColor = ::GetSysColor(COLOR_WINDOW);
    for (int row = 0; row < kCrossSize; ++row) {
        for (int column = 0; column < kCrossSize; ++column) {
            if (!CrossPixel(row, column)) continue;
            // Offsets of -9 centre the 19 x 19 cross on the pick point, and pixels outside kField
            // are skipped.
            const POINT p{m_pickPoint.x + column - 9, m_pickPoint.y + row - 9};
            if (::PtInRect(&kField, p)) SetCanvasPixel(p.x, p.y, crossColor);
        }
    }
    double h, s, l;
    // The bar shows the current colour's hue and saturation at every luminance, from 0 at y 177 up
    // to 240 at y 4, across the ten columns right of kBarX.
    RgbToHsl(m_color, h, s, l);
    h = std::min(h, 240.0);
    s = std::min(s, 240.0);
    for (int i = 0; i < kFieldHeight; ++i) {
        const COLORREF color = HslToRgb(h, s, i / 173.0 * 240);
        for (int x = kBarX + 1; x <= kBarX + 10; ++x)
            SetCanvasPixel(x, 177 - i, color);
    }
    // The swatch is a 65 x 65 square at (221, 4) filled with m_color.
    for (int y = kSwatchTop; y < kSwatchTop + kSwatchSize; ++y) {
        for (int x = kSwatchLeft; x < kSwatchLeft + kSwatchSize; ++x)
            SetCanvasPixel(x, y, m_color);
    }
}

void CxSkinColorSelect::Draw(CDC* pDC, const RECT*)
{
    if (pDC == nullptr) return;
    Graphics graphics(pDC->GetSafeHdc());
    ApplyTransform(&graphics);
    const RECT area{0, 0, m_nPresetWidth, m_nPresetHeight};
    const BOOL disabled = !IsEnabled(TRUE);
    // A sector clip selects the supersampled path; without a skin image, an optional solid fill is
    // drawn instead.
    if (m_content) {
        if (GetSectorClip() != nullptr) {
            DrawImageSupersampled(&graphics, m_content.get(), area, GetStretchMode(), m_nTransparency, disabled,
                                  GetSectorClip());
        } else {
            DrawImageMode(&graphics, m_content.get(), area, GetStretchMode(), m_nTransparency, disabled);
        }
    } else if (HasBackgroundFill()) {
        SolidBrush brush{Color(GetBackgroundColor())};
        graphics.FillRectangle(&brush, 0, 0, m_nPresetWidth, m_nPresetHeight);
    }
    if (m_canvas) {
        // The canvas is repainted on every Draw, so the cross, bar and swatch follow m_color.
        PaintCanvas();
        CRect client;
        GetClientRect(&client);
        graphics.DrawImage(m_canvas.get(), Rect(client.left, client.top, client.Width(), client.Height()), 0, 0,
                           client.Width(), client.Height(), UnitPixel);
    }
    // Arrows on each side of the bar point at the marker row: the left one spans x 182 to 189, the
    // right one 209 to 202, and each is closed by repeating its first point.
    const int y = kBarTop + m_nLuminanceMarker;
    SolidBrush arrowBrush{Color(kArrowColor)};
    const Point left[4] = {Point(189, y), Point(182, y - 3), Point(182, y + 3), Point(189, y)};
    const Point right[4] = {Point(202, y), Point(209, y - 3), Point(209, y + 3), Point(202, y)};
    graphics.FillPolygon(&arrowBrush, left, 4, FillModeAlternate);
    graphics.FillPolygon(&arrowBrush, right, 4, FillModeAlternate);
    graphics.ResetTransform();
}
