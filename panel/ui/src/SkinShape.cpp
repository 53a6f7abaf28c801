/*
 * Paints a preset-sized figure, an ellipse, a triangle or by default a rectangle. It is filled
 * with a solid colour or a multi-stop gradient, or is otherwise only outlined. Gradient end points
 * are fractions of the preset size. Stops are kept in strictly increasing offset order, so
 * DrawGradient can paint one linear band between each neighbouring pair by clipping to that band
 * and filling the whole figure through it. Draw applies the control transform and an optional
 * wedge clip, then works in a box two pixels smaller than the preset size.
 */
#include "ui/SkinShape.h"

#include <cstdlib>

using namespace Gdiplus;

namespace {
constexpr double kHighlightSpread = 0.4;
// Start and end x closer than this: the gradient runs vertically.
constexpr int kVerticalTolerance = 2;
constexpr REAL kOutlineWidth = 2.0f;
}  // namespace

void CxSkinShape::SetGradientStartPoint(double fx, double fy)
{
    // Fractions scale the preset size: 0.5 and 1.0 on a 100 x 40 control give (50, 40), and the
    // cast truncates.
    m_start = POINT{static_cast<LONG>(m_nPresetWidth * fx), static_cast<LONG>(m_nPresetHeight * fy)};
}

void CxSkinShape::SetGradientEndPoint(double fx, double fy)
{
    m_end = POINT{static_cast<LONG>(m_nPresetWidth * fx), static_cast<LONG>(m_nPresetHeight * fy)};
}

int CxSkinShape::AddGradientStop(double dOffset, ARGB color)
{
    for (const auto& stop : m_stops) {
        // A stop is accepted only past every existing offset, so offsets rise strictly; an equal
        // or smaller offset returns 0 and adds nothing.
        if (!(dOffset > stop->offset)) return 0;
    }
    m_stops.push_back(std::make_unique<CGradientStop>(dOffset, color));
    return 1;
}

void CxSkinShape::SetGradientPosition(double dPos)
{
    // Only a three-stop highlight moves. The outer stops sit 0.4 either side of dPos, clamped to
    // 0..1: 0.8 gives 0.4, 0.8, 1.0 and 0.1 gives 0, 0.1, 0.5.
    if (m_stops.size() != 3) return;
    m_stops[0]->offset = dPos - kHighlightSpread < 0 ? 0 : dPos - kHighlightSpread;
    m_stops[1]->offset = dPos;
    m_stops[2]->offset = dPos + kHighlightSpread > 1 ? 1 : dPos + kHighlightSpread;
}

void CxSkinShape::FillShape(Graphics* pGraphics, const Brush* pBrush, const RectF& area) const
{
    switch (m_nShapeType) {
        case kShapeEllipse:
            pGraphics->FillEllipse(pBrush, area);
            break;
        case kShapeTriangle: {
            // The apex is at top centre and the base runs along the bottom edge.
            GraphicsPath path(FillModeAlternate);
            const PointF points[3] = {PointF(area.X + area.Width * 0.5f, area.Y),
                                      PointF(area.X + area.Width, area.Y + area.Height),
                                      PointF(area.X, area.Y + area.Height)};
            path.AddPolygon(points, 3);
            Region region(&path);
            pGraphics->FillRegion(pBrush, &region);
            break;
        }
        default:
            pGraphics->FillRectangle(pBrush, area);
            break;
    }
}

void CxSkinShape::DrawGradient(Graphics* pGraphics, const RectF& area) const
{
    // Fewer than two stops make no band, so nothing is painted.
    if (m_stops.size() < 2) return;
    // The caller's clip is saved because each band replaces it.
    Region saved;
    pGraphics->GetClip(&saved);
    const bool vertical = std::abs(m_start.x - m_end.x) < kVerticalTolerance;
    for (size_t i = 1; i < m_stops.size(); ++i) {
        const REAL from = static_cast<REAL>(m_stops[i - 1]->offset);
        const REAL to = static_cast<REAL>(m_stops[i]->offset);
        RectF band;
        RectF brushArea;
        if (vertical) {
            // The band covers the figure between the two offsets: offsets 0.25 and 0.5 on a height
            // of 40 give rows 10 to 20.
            band = RectF(0, area.Height * from, area.Width, area.Height * to - area.Height * from);
            // The brush rectangle reaches one pixel past each end of the band, so the band's edge
            // rows fall inside the gradient run; tiling covers anything beyond.
            brushArea = RectF(band.X, band.Y - 1, band.Width, band.Height + 2);
        } else {
            band = RectF(area.Width * from, 0, area.Width * to - area.Width * from, area.Height);
            brushArea = RectF(band.X - 1, band.Y, band.Width + 2, band.Height);
        }
        pGraphics->SetClip(band, CombineModeReplace);
        LinearGradientBrush brush(brushArea, Color(m_stops[i - 1]->color), Color(m_stops[i]->color),
                                  vertical ? LinearGradientModeVertical : LinearGradientModeHorizontal);
        brush.SetWrapMode(WrapModeTile);
        FillShape(pGraphics, &brush, area);
    }
    // Restoring the saved clip keeps the wedge clip set in Draw for later drawing.
    pGraphics->SetClip(&saved, CombineModeReplace);
}

void CxSkinShape::DrawOutline(Graphics* pGraphics, const RectF& area) const
{
    Pen pen(Color(m_color), kOutlineWidth);
    switch (m_nShapeType) {
        case kShapeEllipse:
            pGraphics->DrawEllipse(&pen, area);
            break;
        case kShapeTriangle: {
            const int w = static_cast<int>(area.Width);
            const int h = static_cast<int>(area.Height);
            // The closing point repeats the apex, so DrawLines draws all three sides.
            const Point points[4] = {Point(static_cast<int>(area.Width * 0.5f), 0), Point(w, h), Point(0, h),
                                     Point(static_cast<int>(area.Width * 0.5f), 0)};
            pGraphics->DrawLines(&pen, points, 4);
            break;
        }
        default:
            pGraphics->DrawRectangle(&pen, area);
            break;
    }
}

void CxSkinShape::Draw(CDC* pDC, const RECT*)
{
    if (pDC == nullptr) return;
    Graphics graphics(pDC->GetSafeHdc());
    ApplyTransform(&graphics);
    // A wedge set on the control bounds the figure as it bounds a picture.
    if (m_pSectorClip != nullptr) graphics.SetClip(m_pSectorClip, CombineModeIntersect);
    const RectF area(0, 0, static_cast<REAL>(m_nPresetWidth - 2), static_cast<REAL>(m_nPresetHeight - 2));
    if (m_nFillType == kFillGradient) {
        DrawGradient(&graphics, area);
    } else if (m_nFillType == kFillSolid) {
        SolidBrush brush{Color(m_color)};
        FillShape(&graphics, &brush, area);
    } else {
        DrawOutline(&graphics, area);
    }
    graphics.ResetTransform();
}
