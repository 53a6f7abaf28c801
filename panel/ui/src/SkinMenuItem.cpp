/*
 * Holds one skinned menu row: its per-state fonts, colours and images, its check, submenu and
 * separator images, and its hover effect. The owning menu measures rows with MeasureWidth and
 * GetHeight, places them with bounds, then calls DrawItem each frame and DrawHoverOverlay during
 * fades. Fonts are built lazily by CreateStateFonts and reset whenever a font setter changes a
 * state. The item owns its submenu and links it to its owner menu's handler.
 */
#include "ui/SkinMenuItem.h"

#include <algorithm>

#include "base/Helpers.h"
#include "ui/SkinControlsException.h"
#include "ui/SkinCtrl.h"
#include "ui/SkinHelpers.h"
#include "ui/SkinMenu.h"

using namespace Gdiplus;

namespace {

// Text colour for an inactive item that is not highlighted.
constexpr ARGB kInactiveTextColor = 0xFF808080;
// Space added after a content image when measuring; rows without an image get kNoContentGap
// instead.
constexpr int kContentGap = 14;
constexpr int kNoContentGap = 10;
constexpr float kTextGlowWidth = 6;
constexpr float kImageGlowWidth = 4;

int ScreenDpi()
{
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    // Falls back to 96 when the query fails, so scaled sizes stay finite.
    return dpi > 0 ? dpi : 96;
}

}  // namespace

CxSkinMenuItem::CxSkinMenuItem()
{
    // Every state starts with the control default face, so a look always has a family to build a
    // font from.
    for (StateLook& look : m_looks)
        look.family = CxSkinCtrl::DefaultFontFace();
}

CxSkinMenuItem::~CxSkinMenuItem()
{
    if (m_pSubMenu != nullptr) {
        if (m_pSubMenu->GetSafeHwnd() != nullptr) m_pSubMenu->DestroyWindow();
        // The item owns its submenu and frees both the window and the object.
        delete m_pSubMenu;
    }
}

CxSkinMenuItem::StateLook& CxSkinMenuItem::Look(int nState)
{
    // Any index outside 0 to kStateCount-1 throws.
    if (nState < 0 || nState >= kStateCount) {
        throw new CxSkinControlsException(FormatString(L"CxSkinMenuItem: state %d is out of range", nState));
    }
    return m_looks[nState];
}

void CxSkinMenuItem::SetStateFontName(int nState, const std::wstring& family)
{
    StateLook& look = Look(nState);
    look.family = family;
    // Dropping the cached font makes CreateStateFonts rebuild it with the new family; the style
    // and size setters do the same.
    look.font.reset();
}

void CxSkinMenuItem::SetStateFontStyle(int nState, int nStyle)
{
    StateLook& look = Look(nState);
    look.style = nStyle;
    look.font.reset();
}

void CxSkinMenuItem::SetStateFontSize(int nState, int nSize)
{
    StateLook& look = Look(nState);
    look.size = nSize;
    look.font.reset();
}

void CxSkinMenuItem::SetItemContentImage(int nState, const std::wstring& path)
{
    // The state is checked before the path, so a bad state throws even with an empty path. An
    // empty path keeps the current image.
    StateLook& look = Look(nState);
    if (path.empty()) return;
    look.content.reset(LoadImageFile(path));
    if (!look.content) {
        throw new CxSkinControlsException(FormatString(L"SetItemContentImage: failed to load %s", path.c_str()));
    }
}

void CxSkinMenuItem::SetItemBackgroundImage(int nState, const std::wstring& path)
{
    StateLook& look = Look(nState);
    if (path.empty()) return;
    look.background.reset(LoadImageFile(path));
    if (!look.background) {
        throw new CxSkinControlsException(FormatString(L"SetItemContentImage: failed to load %s", path.c_str()));
    }
}

void CxSkinMenuItem::LoadImage(int nIndex, const std::wstring& path)
{
    if (path.empty()) return;
    m_images[nIndex].reset(LoadImageFile(path));
    if (!m_images[nIndex]) {
        throw new CxSkinControlsException(FormatString(L"LoadImage: failed to load %s", path.c_str()));
    }
}

void CxSkinMenuItem::SetSubMenu(CxSkinMenu* pMenu)
{
    m_pSubMenu = pMenu;
    if (pMenu == nullptr) return;
    // The submenu reports to the same handler as its owner menu.
    auto* owner = dynamic_cast<CxSkinMenu*>(m_pOwner);
    // Sharing happens only if m_pOwner is already a CxSkinMenu when this is called.
    if (owner != nullptr) pMenu->ShareHandlerOf(owner);
}

void CxSkinMenuItem::CreateStateFonts()
{
    // Only states 0 (normal) and 1 (highlighted) get fonts, since only those are used to draw
    // text.
    for (int i = 0; i < 2; ++i) {
        StateLook& look = m_looks[i];
        if (look.font) continue;
        FontFamily family(look.family.c_str());
        // A family that fails to load falls back to the generic sans-serif family; the size is in
        // points.
        const FontFamily* use = family.GetLastStatus() == Ok ? &family : FontFamily::GenericSansSerif();
        look.font = std::make_unique<Font>(use, static_cast<REAL>(look.size), look.style, UnitPoint);
    }
}

int CxSkinMenuItem::MeasureWidth(HDC hdc)
{
    HWND desktop = nullptr;
    // Without a DC the desktop's DC is borrowed and released again below.
    if (hdc == nullptr) {
        desktop = ::GetDesktopWindow();
        hdc = ::GetDC(desktop);
    }
    REAL textWidth = 0;
    if (!m_text.empty()) {
        CreateStateFonts();
        Graphics graphics(hdc);
        // The wider of the highlighted and normal renderings is taken, so the column fits either
        // state.
        for (int i : {1, 0}) {
            textWidth = std::max(textWidth, MeasureItemTextWidth(&graphics, m_text, m_looks[i].font.get()));
        }
    }
    if (desktop != nullptr) ::ReleaseDC(desktop, hdc);
    int width = static_cast<int>(textWidth) + m_nTitleWidth;
    // Example: text 60.7 wide, title 20 and a 16-pixel image give 60 + 20 + 16 + 14 = 110; with no
    // image the result is 60 + 20 + 10 = 90.
    width += m_looks[0].content ? static_cast<int>(m_looks[0].content->GetWidth()) + kContentGap : kNoContentGap;
    return width;
}

int CxSkinMenuItem::GetHeight()
{
    if (!IsSeparator()) return m_nHeight;
    // A separator is as tall as its image, or zero if it has none.
    return m_images[kImageSeparator] ? static_cast<int>(m_images[kImageSeparator]->GetHeight()) : 0;
}

BOOL CxSkinMenuItem::HitTest(POINT point)
{
    // Separators, inactive items and items not yet laid out never accept a click.
    if (IsSeparator() || IsInactive() || m_size.cy <= 0) return FALSE;
    const RECT rect = GetRect();
    return ::PtInRect(&rect, point);
}

BOOL CxSkinMenuItem::HitTestHover(POINT point)
{
    if (IsSeparator() || IsInactive() || m_size.cy <= 0) return FALSE;
    const RECT rect = GetRect();
    m_bHighlighted = ::PtInRect(&rect, point);
    return m_bHighlighted;
}

Bitmap* CxSkinMenuItem::ContentFor(BOOL bHighlighted)
{
    // The highlighted state falls back to the normal image when it has none.
    if (bHighlighted && m_looks[1].content) return m_looks[1].content.get();
    return m_looks[0].content.get();
}

void CxSkinMenuItem::DrawItem(HDC hdc, BOOL bHighlighted)
{
    if (hdc == nullptr) return;
    Graphics graphics(hdc);
    graphics.SetTextRenderingHint(TextRenderingHintAntiAlias);
    const int x = m_position.x, y = m_position.y, w = m_size.cx, h = m_size.cy;
    if (IsSeparator()) {
        if (Bitmap* separator = m_images[kImageSeparator].get()) {
            // The separator image is stretched across the row, leaving the title column empty.
            graphics.DrawImage(separator, Rect(x + m_nTitleWidth, y, w - m_nTitleWidth, h));
        }
        return;
    }
    CreateStateFonts();
    m_bHighlighted = bHighlighted;
    if (bHighlighted) {
        // With m_nSkipTitle set, the highlight leaves the title column uncovered.
        const int left = m_nSkipTitle ? x + m_nTitleWidth : x;
        const Rect area(left, y, x + w - left, h);
        if (m_nEffect == kEffectImage && m_images[kImageEffect]) {
            graphics.DrawImage(m_images[kImageEffect].get(), area);
        } else if (m_nEffect == kEffectOutline) {
            Pen pen(Color(m_looks[1].backColor), 1.0f);
            graphics.DrawRectangle(&pen, area);
        } else if (m_nEffect == kEffectGlow) {
            DrawHoverOverlay(hdc);
        }
    }
    if ((m_nFlags & kMenuItemChecked) && m_images[kImageCheck]) {
        Bitmap* check = m_images[kImageCheck].get();
        const int iw = static_cast<int>(check->GetWidth()), ih = static_cast<int>(check->GetHeight());
        // The check mark is centred inside the title column.
        graphics.DrawImage(check, x + (m_nTitleWidth - iw) / 2, y + (h - ih) / 2, iw, ih);
    }
    if (m_pSubMenu != nullptr && m_images[kImageSubMenu]) {
        Bitmap* arrow = m_images[kImageSubMenu].get();
        const int iw = static_cast<int>(arrow->GetWidth()), ih = static_cast<int>(arrow->GetHeight());
        // The submenu arrow is right-aligned and vertically centred.
        graphics.DrawImage(arrow, x + w - iw, y + (h - ih) / 2, iw, ih);
    }
    int textLeft = x + m_nTitleWidth;
    if (Bitmap* content = ContentFor(bHighlighted)) {
        const int iw = static_cast<int>(content->GetWidth()), ih = static_cast<int>(content->GetHeight());
        if (IsInactive()) {
            ImageAttributes grey;
            // Inactive images are drawn grey and half transparent.
            SetGreyMatrix(grey, kGreyHalfOpaque, ColorAdjustTypeDefault);
            graphics.DrawImage(content, Rect(textLeft, y, iw, ih), 0, 0, iw, ih, UnitPixel, &grey);
        } else {
            graphics.DrawImage(content, textLeft, y, iw, ih);
        }
        textLeft += iw;
    }
    // Reset before the early return, so a row without drawn text never asks for a tooltip.
    m_bTruncated = FALSE;
    if (m_text.empty() || !m_nDrawText) return;
    const StateLook& look = bHighlighted ? m_looks[1] : m_looks[0];
    // Grey text is used only for inactive rows that are not highlighted.
    const ARGB color = !bHighlighted && IsInactive() ? kInactiveTextColor : look.textColor;
    SolidBrush brush{Color(color)};
    StringFormat format;
    SetItemTextFormat(format);
    const RECT layout{textLeft, y, x + w, y + h};
    DrawTextViaBitmap(&graphics, m_text.c_str(), layout, look.font.get(), &brush, &format, nullptr);
    // The flag is set when the full text is wider than the space from the text start to the row's
    // right edge; the menu then adds a tooltip for it.
    m_bTruncated = MeasureItemTextWidth(&graphics, m_text, look.font.get()) > static_cast<REAL>(x + w - textLeft);
}

void CxSkinMenuItem::DrawHoverOverlay(HDC hdc)
{
    // Draws only for the glow effect on a highlighted row, so repeated fade calls on other rows do
    // nothing.
    if (hdc == nullptr || m_nEffect != kEffectGlow || !m_bHighlighted) return;
    Graphics graphics(hdc);
    const int x = m_position.x, y = m_position.y, w = m_size.cx, h = m_size.cy;
    int x0 = x + m_nTitleWidth;
    if (Bitmap* content = ContentFor(TRUE)) {
        DrawImageGlow(&graphics, Rect(x0 - 2, y, x + w - x0, h - 4), content, Color(m_lightColor), kImageGlowWidth);
        x0 += static_cast<int>(content->GetWidth());
    }
    if (!m_text.empty() && m_nDrawText) {
        // Points become pixels at the screen DPI: size 9 at 144 DPI gives 13.5.
        const float size = static_cast<float>(m_looks[1].size) * ScreenDpi() / 96;
        DrawTextGlow(&graphics, Rect(x0, y, x + w - x0, h), m_text.c_str(), m_looks[1].family.c_str(), size,
                     Color(m_lightColor), kTextGlowWidth);
    }
}
