// Rotation, scale and shear of a control about its pivot, the wedge clip and the text
// measure. A transformed control keeps two geometries: the preset rectangle, where its
// drawing origin lies, and the layer rectangle, the bounding box of the transformed shape
// that hit tests and repaints use.
#include <algorithm>
#include <cmath>

#include "ui/SkinCtrl.h"

using namespace Gdiplus;

namespace {
// Tolerance below which scale and skew count as unchanged.
constexpr double kNear = 0.001;
}

BOOL CxSkinCtrl::IsTransformed() const
{
    // An active animation transform counts as transformed whatever the static values are. Rotation
    // counts only when positive, scale when either axis differs from 1 by more than kNear, and
    // skew when it differs from 0 by more than kNear.
    if (m_pAnimation != nullptr && m_pAnimTransform != nullptr) return TRUE;
    return m_dRotation > 0 || std::abs(m_dScaleX - 1) > kNear || std::abs(m_dScaleY - 1) > kNear ||
           std::abs(m_dSkewX) > kNear || std::abs(m_dSkewY) > kNear;
}

// Recomputes the layer rectangle. It starts from the preset-size rectangle centred on the current
// one and, when transformed, takes the bounding box of that rectangle's corners after the matrix
// is applied about the pivot.
void CxSkinCtrl::RebuildTransform(BOOL bRedraw)
{
    const int width = m_nPresetWidth;
    const int height = m_nPresetHeight;
    CRect rect = m_rect;
    // Centring on the current rectangle keeps the control in place even when an earlier transform
    // had grown it. Example: a current span of 0 to 140 with preset width 100 gives left 70 - 50 =
    // 20 and right 120.
    rect.left = (rect.left + rect.right) / 2 - width / 2;
    rect.right = rect.left + width;
    rect.top = (rect.top + rect.bottom) / 2 - height / 2;
    rect.bottom = rect.top + height;

    if (IsTransformed()) {
        // Pivot in layer coordinates, found as the origin fractions times the preset size plus the
        // centred corner. Example: origin 0.5, width 100 and left 20 give 70.
        const REAL px = static_cast<REAL>(width * m_dOriginX + rect.left);
        const REAL py = static_cast<REAL>(height * m_dOriginY + rect.top);
        if (m_pTransform == nullptr) m_pTransform = new Matrix();
        m_pTransform->Reset();
        // Each step is prepended, so points are sheared first, then scaled, then rotated.
        if (m_dRotation > 0) m_pTransform->Rotate(static_cast<REAL>(m_dRotation), MatrixOrderPrepend);
        if (std::abs(m_dScaleX - 1) > kNear || std::abs(m_dScaleY - 1) > kNear) {
            m_pTransform->Scale(static_cast<REAL>(m_dScaleX), static_cast<REAL>(m_dScaleY), MatrixOrderPrepend);
        }
        if (std::abs(m_dSkewX) > kNear || std::abs(m_dSkewY) > kNear) {
            m_pTransform->Shear(static_cast<REAL>(m_dSkewX), static_cast<REAL>(m_dSkewY), MatrixOrderPrepend);
        }
        // Corners are moved to pivot-relative coordinates so that the matrix turns them about the
        // pivot.
        const REAL l = rect.left - px, t = rect.top - py, r = rect.right - px, b = rect.bottom - py;
        PointF corners[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
        m_pTransform->TransformPoints(corners, 4);
        // The extremes start from the rectangle's centre and are widened by each corner. The
        // rounding that follows allows 0.0005 of slack, so a corner a hair past a whole pixel does
        // not add a pixel.
        REAL minX = (l + r) / 2, maxX = minX, minY = (t + b) / 2, maxY = minY;
        for (const PointF& p : corners) {
            minX = std::min(minX, p.X);
            maxX = std::max(maxX, p.X);
            minY = std::min(minY, p.Y);
            maxY = std::max(maxY, p.Y);
        }
        // The smallest whole-pixel rectangle that holds them, back at the pivot.
        rect =
            CRect(static_cast<int>(std::floor(minX + px + 0.0005f)), static_cast<int>(std::floor(minY + py + 0.0005f)),
                  static_cast<int>(std::ceil(maxX + px - 0.0005f)), static_cast<int>(std::ceil(maxY + py - 0.0005f)));
    }
    // An untransformed control simply moves back to the centred preset rectangle.
    MoveWindow(rect, FALSE);
    if (bRedraw) Invalidate(FALSE);
}

void CxSkinCtrl::GetDrawRect(LPRECT lpRect) const
{
    if (IsTransformed()) {
        *lpRect = GetPresetRect();
    } else {
        *lpRect = m_rect;
    }
}

void CxSkinCtrl::ApplyTransform(Graphics* pGraphics) const
{
    if (pGraphics == nullptr) return;
    // The quality modes are set for every control, and text antialiasing only when the control has
    // text.
    pGraphics->SetInterpolationMode(InterpolationModeHighQualityBicubic);
    pGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
    if (!m_text.empty()) pGraphics->SetTextRenderingHint(TextRenderingHintAntiAlias);
    if (!IsTransformed()) return;
    // An animation transform replaces the static one entirely.
    if (m_pAnimation != nullptr && m_pAnimTransform != nullptr) {
        pGraphics->SetTransform(m_pAnimTransform);
        return;
    }
    if (m_pTransform == nullptr) return;
    // The three prepends move points to pivot-relative coordinates, apply the matrix, then move
    // them back, so the control turns about its origin in its own preset coordinates. Example:
    // origin 0.5, 0.5 on a 100 by 40 control pivots at 50, 20.
    const REAL ox = static_cast<REAL>(m_nPresetWidth * m_dOriginX);
    const REAL oy = static_cast<REAL>(m_nPresetHeight * m_dOriginY);
    pGraphics->TranslateTransform(ox, oy, MatrixOrderPrepend);
    pGraphics->MultiplyTransform(m_pTransform, MatrixOrderPrepend);
    pGraphics->TranslateTransform(-ox, -oy, MatrixOrderPrepend);
}

void CxSkinCtrl::SetSectorAngle(int nDegrees, BOOL bRedraw)
{
    if (nDegrees == m_nSectorAngle) return;
    m_nSectorAngle = nDegrees;
    // Angles above 179 drop the wedge clip, and negative angles change only the stored value.
    if (nDegrees > 179) {
        delete m_pSectorClip;
        m_pSectorClip = nullptr;
    } else if (nDegrees >= 0) {
        CRect client;
        GetClientRect(&client);
        const double w = client.Width();
        const double h = client.Height();
        if (m_pSectorClip == nullptr) {
            m_pSectorClip = new GraphicsPath();
        } else {
            m_pSectorClip->Reset();
        }
        constexpr double kPi = 3.14159;  // the product's own approximation; kept for identical wedges
        // d and e are the tangents of half the complement and of half the angle; the wedge's apex
        // sits at the bottom centre.
        const double d = std::tan((180 - nDegrees) * 0.5 / 180 * kPi);
        const double e = std::tan(nDegrees * 0.5 / 180 * kPi);
        const Point apex(m_nPresetWidth / 2, m_nPresetHeight);
        // When the wedge reaches the top edge before the sides, the clip is a triangle from the
        // top edge to the apex. Example: 90 degrees gives d = e ≈ 1, and a 100 by 40 client has
        // d*w = 100 > 40, so the top points are at 50 - 40 = 10 and 90.
        if (d * w > h) {
            const Point points[3] = {Point(static_cast<int>(w / 2 - e * h), 0), apex,
                                     Point(static_cast<int>(w / 2 + e * h), 0)};
            m_pSectorClip->AddPolygon(points, 3);
        } else {
            // side is how far down the left and right edges the wedge still covers. Example: 60
            // degrees gives d = tan 60° ≈ 1.73, and on a 20 by 100 client that is 100 - 34.6,
            // truncated to 65.
            const int side = static_cast<int>(h - d * w);
            const Point points[5] = {Point(0, 0), Point(0, side), apex, Point(static_cast<int>(w), side),
                                     Point(static_cast<int>(w), 0)};
            m_pSectorClip->AddPolygon(points, 5);
        }
    }
    if (bRedraw) Invalidate(FALSE);
}

SIZE CxSkinCtrl::MeasureText() const
{
    SIZE size{0, 0};
    // Empty text, or a missing DC, gives a size of 0 by 0.
    if (m_text.empty()) return size;
    CDC* dc = GetDC();
    if (dc == nullptr) return size;
    {
        FontFamily family(m_fontFamily.c_str());
        const FontFamily* use = family.GetLastStatus() == Ok ? &family : FontFamily::GenericSansSerif();
        Font font(use, static_cast<REAL>(m_dFontSize), m_nFontStyle, UnitPoint);
        Graphics graphics(dc->GetSafeHdc());
        RectF bounds;
        graphics.MeasureString(m_text.c_str(), -1, &font, PointF(0, 0), &bounds);
        // Five pixels of slack are added to the width; the height is the measured height,
        // truncated.
        size.cx = static_cast<LONG>(bounds.Width + 5);
        size.cy = static_cast<LONG>(bounds.Height);
    }
    ReleaseDC(dc);
    return size;
}
