#include "ui/ControlText.h"

#include "ui/SkinCtrl.h"
#include "ui/SkinHelpers.h"

using namespace Gdiplus;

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
