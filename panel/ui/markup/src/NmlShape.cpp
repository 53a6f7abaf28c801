/*
 * Maps markup attributes onto a shape control created together with the element: its type, its
 * fill, a solid color, and a gradient given by two points and a list of stops. Attributes that the
 * base element accepts are handled there first.
 */
#include "markup/NmlShape.h"

#include "base/Helpers.h"
#include "ui/SkinHelpers.h"
#include "ui/SkinShape.h"

namespace {

// Two decimals separated by a comma; false for any other number of pieces.
bool ParsePair(const std::wstring& text, double& x, double& y)
{
    std::vector<std::wstring> pieces;
    SplitString(pieces, text, L",");
    if (pieces.size() != 2) return false;
    x = ParseDouble(pieces[0]);
    y = ParseDouble(pieces[1]);
    return true;
}

}  // namespace

CNmlShape::CNmlShape() { m_pSkinObject = static_cast<CxSkinCtrl*>(new CxSkinShape); }

int CNmlShape::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (CNmlObject::SetAttribute(name, value)) return 1;
    auto* shape = dynamic_cast<CxSkinShape*>(m_pSkinObject);
    if (shape == nullptr || value.empty()) return 0;
    if (name == L"Type") {
        // Any type word other than Ellipse or Triangle gives a rectangle.
        shape->SetShapeType(value == L"Ellipse"    ? kShapeEllipse
                            : value == L"Triangle" ? kShapeTriangle
                                                   : kShapeRectangle);
    } else if (name == L"Fill") {
        // Any fill word other than Gradient or Solid gives an outline.
        shape->SetFillType(value == L"Gradient" ? kFillGradient : value == L"Solid" ? kFillSolid : kFillOutline);
    } else if (name == L"Solid.Color") {
        shape->SetColor(ParseColor(value));
    } else if (name == L"Gradient.StartPoint" || name == L"Gradient.EndPoint") {
        double x, y;
        // A point that does not split into exactly two pieces is ignored, yet the attribute still
        // counts as handled.
        if (ParsePair(value, x, y)) {
            if (name == L"Gradient.StartPoint") {
                shape->SetGradientStartPoint(x, y);
            } else {
                shape->SetGradientEndPoint(x, y);
            }
        }
    } else if (name == L"Gradient.Stops") {
        std::vector<std::wstring> stops;
        SplitString(stops, value, L";");
        // Stops are separated by ';' and each is written as offset,color; a stop with any other
        // number of pieces is skipped, so "0,c1;bad;1,c2" adds two stops.
        for (const std::wstring& stop : stops) {
            std::vector<std::wstring> pieces;
            SplitString(pieces, stop, L",");
            if (pieces.size() == 2) shape->AddGradientStop(ParseDouble(pieces[0]), ParseColor(pieces[1]));
        }
    } else {
        return 0;
    }
    return 1;
}
