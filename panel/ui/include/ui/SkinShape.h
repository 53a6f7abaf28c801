#pragma once
// A drawn rectangle, ellipse or upward-pointing triangle: filled with one colour, with a
// multi-stop linear gradient (vertical or horizontal), or only outlined.
#include <memory>
#include <vector>

#include "ui/SkinCtrl.h"

// One colour stop of a shape's gradient.
class CGradientStop : public CObject {
public:
    CGradientStop(double dOffset, Gdiplus::ARGB color) : offset(dOffset), color(color) {}
    double offset;  // 0 to 1 along the gradient
    Gdiplus::ARGB color;
};

enum ShapeType { kShapeRectangle = 0, kShapeEllipse = 1, kShapeTriangle = 2 };
enum ShapeFill { kFillOutline = 0, kFillSolid = 1, kFillGradient = 2 };

class IxSkinShape {
public:
    virtual void SetShapeType(int nType) = 0;
    virtual void SetFillType(int nFill) = 0;
    virtual void SetColor(Gdiplus::ARGB color) = 0;
    // Fractions of the control's width and height at the time of the call, not clamped.
    virtual void SetGradientStartPoint(double fx, double fy) = 0;
    virtual void SetGradientEndPoint(double fx, double fy) = 0;
    // 0 and nothing added when the offset does not exceed every existing stop's.
    virtual int AddGradientStop(double dOffset, Gdiplus::ARGB color) = 0;

protected:
    ~IxSkinShape() = default;
};

class CxSkinShape : public CxSkinCtrl, public IxSkinShape {
public:
    ~CxSkinShape() override = default;

    // --- IxSkinShape (none of them repaints) --------------------------------------------------
    void SetShapeType(int nType) override { m_nShapeType = nType; }
    void SetFillType(int nFill) override { m_nFillType = static_cast<UINT>(nFill); }
    void SetColor(Gdiplus::ARGB color) override { m_color = color; }
    void SetGradientStartPoint(double fx, double fy) override;
    void SetGradientEndPoint(double fx, double fy) override;
    int AddGradientStop(double dOffset, Gdiplus::ARGB color) override;

    // Moves a three-stop highlight: offsets pos - 0.4, pos, pos + 0.4 held to 0..1. Other
    // stop counts are left alone. No repaint.
    void SetGradientPosition(double dPos);

    void Draw(CDC* pDC, const RECT* pClip) override;

    // --- state, for tests --------------------------------------------------------------------------
    int GetShapeType() const { return m_nShapeType; }
    UINT GetFillType() const { return m_nFillType; }
    Gdiplus::ARGB GetColor() const { return m_color; }
    POINT GetGradientStart() const { return m_start; }
    POINT GetGradientEnd() const { return m_end; }
    size_t GetStopCount() const { return m_stops.size(); }
    const CGradientStop& GetStop(size_t nIndex) const { return *m_stops[nIndex]; }

private:
    void FillShape(Gdiplus::Graphics* pGraphics, const Gdiplus::Brush* pBrush, const Gdiplus::RectF& area) const;
    void DrawGradient(Gdiplus::Graphics* pGraphics, const Gdiplus::RectF& area) const;
    void DrawOutline(Gdiplus::Graphics* pGraphics, const Gdiplus::RectF& area) const;

    int m_nShapeType = kShapeRectangle;
    UINT m_nFillType = kFillSolid;
    Gdiplus::ARGB m_color = 0;
    POINT m_start{0, 0};
    POINT m_end{0, 0};
    std::vector<std::unique_ptr<CGradientStop>> m_stops;
};
