/*
 * Implements a static skin control that shows an image or a background fill, optional one-pixel
 * border sides and text. Create gives a control with zero preset width or height its size from the
 * image or the measured text. Two behaviours rest on mouse flags. A text-only label beside a
 * checkbox forwards presses and releases to that box while holding capture (m_bLabelPressed). A
 * colour-picking control captures the mouse and reports the screen colour under the cursor on each
 * move until release (m_bPicking).
 */
#include "ui/SkinStatic.h"

#include <algorithm>
#include <vector>

#include "base/Helpers.h"
#include "ui/ControlText.h"
#include "ui/SkinCheckbox.h"
#include "ui/SkinHelpers.h"
#include "ui/SkinListeners.h"

using namespace Gdiplus;

namespace {

constexpr WORD kPickCursorId = 129;
// CAPTUREBLT makes the copy include layered windows lying over the point.
constexpr DWORD kCaptureCopy = SRCCOPY | CAPTUREBLT;

// The colour of the screen pixel under the pointer: the lower-right pixel of the 2 x 2 block
// that ends there.
COLORREF ScreenColorAt(POINT point)
{
    COLORREF color = 0;
    HDC screen = ::CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    // Returns 0 when the display DC cannot be opened; every GDI object created here is released
    // before returning.
    if (screen == nullptr) return color;
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 2, 2);
    if (memory != nullptr && bitmap != nullptr) {
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        ::BitBlt(memory, 0, 0, 2, 2, screen, point.x - 1, point.y - 1, kCaptureCopy);
        color = ::GetPixel(memory, 1, 1);
        ::SelectObject(memory, old);
    }
    if (bitmap != nullptr) ::DeleteObject(bitmap);
    if (memory != nullptr) ::DeleteDC(memory);
    ::DeleteDC(screen);
    return color;
}

// The box's centre in its own coordinates: where a click on its label lands.
CPoint BoxCentre(const CxSkinCheckbox& box)
{
    CRect client;
    box.GetClientRect(&client);
    return client.CenterPoint();
}

}  // namespace

CxSkinStatic::CxSkinStatic() = default;

CxSkinStatic::~CxSkinStatic() = default;

BOOL CxSkinStatic::SetSkin(const std::wstring& path)
{
    m_content.reset(LoadImageFile(path));
    if (m_content == nullptr) {
        throw new CxSkinControlsException(FormatString(L"SetSkin: failed to load content image (%s)!", path.c_str()));
    }
    return TRUE;
}

void CxSkinStatic::SetText(const std::wstring& text)
{
    if (text != m_text) m_text = text;
}

void CxSkinStatic::SetBorderLine(const std::wstring& text)
{
    std::vector<std::wstring> parts;
    SplitString(parts, text, L",");
    // The text must hold exactly four comma-separated numbers for left, top, right and bottom, and
    // each nonzero side is drawn, so "1,0,1,0" draws the left and right sides. Any other count
    // keeps the previous borders.
    if (parts.size() != 4) return;
    // The text is kept so CopyTo can replay it.
    m_borderText = text;
    m_borders = RECT{static_cast<LONG>(ParseDouble(parts[0])), static_cast<LONG>(ParseDouble(parts[1])),
                     static_cast<LONG>(ParseDouble(parts[2])), static_cast<LONG>(ParseDouble(parts[3]))};
}

BOOL CxSkinStatic::DrawBackgroundCache(CDC* pDC)
{
    CDC* cache = m_backgroundCache.GetDC();
    // Returns FALSE when there is no cache DC or no target.
    if (cache == nullptr || pDC == nullptr) return FALSE;
    return pDC->BitBlt(0, 0, m_rect.Width(), m_rect.Height(), cache, 0, 0, SRCCOPY);
}

CxSkinCtrl* CxSkinStatic::Clone()
{
    auto* copy = new CxSkinStatic;
    CopyTo(copy);
    return copy;
}

void CxSkinStatic::CopyTo(CxSkinCtrl* pOther)
{
    CxSkinCtrl::CopyTo(pOther);
    // The extra fields are copied only when the target is also a static.
    if (auto* other = dynamic_cast<CxSkinStatic*>(pOther)) {
        other->m_nFormatFlags = m_nFormatFlags;
        other->SetBorderLineColor(m_borderColor);
        other->SetBorderLine(m_borderText);
    }
}

BOOL CxSkinStatic::Create()
{
    const CRect rect(m_nPresetLeft, m_nPresetTop, m_nPresetLeft + m_nPresetWidth, m_nPresetTop + m_nPresetHeight);
    if (!Create(rect, GetParent(), m_nPresetId)) return FALSE;
    m_pListener = FindHandler();

    // Measured text is capped at kMaxAutoWidth by kMaxAutoHeight before it becomes the minimum
    // size.
    auto measureCapped = [this] {
        const SIZE text = MeasureText();
        SetMinSize(std::min<int>(text.cx, kMaxAutoWidth), std::min<int>(text.cy, kMaxAutoHeight));
    };
    // A one-line text always records its measured size as the minimum.
    if (m_nFormatFlags == kNoWrap && !m_text.empty()) measureCapped();
    if (m_nPresetWidth == 0 || m_nPresetHeight == 0) {
        // An image supplies a missing dimension: preset width 0 with a 64 x 32 image gives width
        // 64. Without an image, the text supplies it.
        if (m_content != nullptr) {
            if (m_nPresetWidth == 0) m_nPresetWidth = static_cast<int>(m_content->GetWidth());
            if (m_nPresetHeight == 0) m_nPresetHeight = static_cast<int>(m_content->GetHeight());
        } else if (!m_text.empty()) {
            // Text is measured here only if no minimum size is set yet.
            if (m_nMinWidth == 0 || m_nMinHeight == 0) measureCapped();
            if (m_nPresetWidth == 0) m_nPresetWidth = m_nMinWidth;
            if (m_nPresetHeight == 0) m_nPresetHeight = m_nMinHeight;
        }
        MoveWindow(CRect(m_nPresetLeft, m_nPresetTop, m_nPresetLeft + m_nPresetWidth, m_nPresetTop + m_nPresetHeight),
                   FALSE);
    }
    UpdateToolTip();
    return TRUE;
}

void CxSkinStatic::Draw(CDC* pDC, const RECT*)
{
    if (pDC == nullptr) return;
    Graphics graphics(pDC->GetSafeHdc());
    ApplyTransform(&graphics);
    const int width = m_nPresetWidth;
    const int height = m_nPresetHeight;
    const RECT rect{0, 0, width, height};
    const BOOL disabled = !IsEnabled(TRUE);

    if (m_content != nullptr) {
        // A wedge clip switches to supersampled drawing of the image.
        if (m_pSectorClip != nullptr) {
            DrawImageSupersampled(&graphics, m_content.get(), rect, m_nStretchMode, m_nTransparency, disabled,
                                  m_pSectorClip);
        } else {
            DrawImageMode(&graphics, m_content.get(), rect, m_nStretchMode, m_nTransparency, disabled);
        }
    } else if (m_bBackgroundFill) {
        SolidBrush fill{Color(m_backgroundColor)};
        graphics.FillRectangle(&fill, 0, 0, width, height);
    }

    // Each nonzero border side draws a one-pixel line along that edge of the preset box.
    if (m_borders.left || m_borders.top || m_borders.right || m_borders.bottom) {
        Pen pen(Color(m_borderColor), 1.0f);
        const auto w = static_cast<REAL>(width), h = static_cast<REAL>(height);
        if (m_borders.left) graphics.DrawLine(&pen, 0.0f, h, 0.0f, -1.0f);
        if (m_borders.top) graphics.DrawLine(&pen, 0.0f, -1.0f, w, -1.0f);
        if (m_borders.right) graphics.DrawLine(&pen, w, -1.0f, w, h);
        if (m_borders.bottom) graphics.DrawLine(&pen, w, h, 0.0f, h);
    }

    if (!m_text.empty()) {
        // A one-line text wider than the control is drawn at its full measured size.
        SIZE full{std::max(width, m_nMinWidth), std::max(height, m_nMinHeight)};
        const BOOL grow = m_nFormatFlags == kNoWrap && (m_nMinWidth > width || m_nMinHeight > height);
        DrawControlText(&graphics, *this, rect, static_cast<INT>(m_nFormatFlags), grow ? &full : nullptr);
    }
    graphics.ResetTransform();
}

CxSkinCheckbox* CxSkinStatic::GetLabelledBox() const
{
    // Only a text label with no image that is not picking colours can stand for a checkbox.
    if (m_pParent == nullptr || m_text.empty() || m_content != nullptr || m_bPickColor) return nullptr;
    CxSkinCheckbox* nearest = nullptr;
    LONG nearestGap = kMaxLabelGap + 1;
    for (int i = 0; i < m_pParent->GetChildCount(); ++i) {
        auto* box = dynamic_cast<CxSkinCheckbox*>(m_pParent->GetChild(i));
        if (box == nullptr || !box->IsVisible() || !box->IsEnabled(TRUE)) continue;
        CRect rect;
        box->GetWindowRect(&rect);
        const LONG gap = m_rect.left - rect.right;
        const LONG middle = (rect.top + rect.bottom) / 2;
        // A box qualifies when its right edge is at or left of the label's left edge, within
        // kMaxLabelGap pixels, and its vertical middle lies within the label's rows. The smallest
        // gap wins and ties keep the first box found: for a label at left 100, a box ending at 98
        // beats one ending at 95.
        if (gap < 0 || gap >= nearestGap || middle < m_rect.top || middle >= m_rect.bottom) continue;
        nearest = box;
        nearestGap = gap;
    }
    return nearest;
}

// A label claims direct hits only while it stands for a checkbox.
BOOL CxSkinStatic::HitTestDirect(CPoint point) const { return HitTest(point) && GetLabelledBox() != nullptr; }

void CxSkinStatic::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (CxSkinCheckbox* box = GetLabelledBox()) {
        // Pressed as if on the box; the label keeps the capture so that the release is judged
        // against the text the user pressed.
        box->OnLButtonDown(nFlags, BoxCentre(*box));
        // The box's handler may remove this label, so nothing more is done once it is no longer
        // live.
        if (!IsLiveLayer(this)) return;
        m_bLabelPressed = TRUE;
        CLayerWnd::SetCapture();
        return;
    }
    CRect client;
    GetClientRect(&client);
    // A colour picker captures the mouse, so moves outside the control keep reporting colours.
    if (m_bPickColor && client.PtInRect(point)) {
        SetCapture();
        ::SetCursor(::LoadCursorW(AfxGetResourceHandle(), MAKEINTRESOURCEW(kPickCursorId)));
        m_bPicking = TRUE;
    }
    CxSkinCtrl::OnLButtonDown(nFlags, point);
}

void CxSkinStatic::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_bPicking) {
        POINT cursor{};
        ::GetCursorPos(&cursor);
        // Each move reports the colour under the screen cursor rather than under the point passed
        // in.
        const COLORREF color = ScreenColorAt(cursor);
        if (m_pListener != nullptr) m_pListener->OnColorPicked(GetName(), color);
    }
    CLayerWnd::OnMouseMove(nFlags, point);
}

void CxSkinStatic::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (m_bLabelPressed) {
        m_bLabelPressed = FALSE;
        CRect client;
        GetClientRect(&client);
        // Released off the label: the box resets without a click.
        if (CxSkinCheckbox* box = GetLabelledBox()) {
            box->OnLButtonUp(nFlags, client.PtInRect(point) ? BoxCentre(*box) : CPoint(-1, -1));
        }
        return;
    }
    if (m_bPicking) {
        ReleaseCapture();
        m_bPicking = FALSE;
        // The end notification carries 0, not the last colour.
        if (m_pListener != nullptr) m_pListener->OnColorPickEnd(GetName(), 0);
    }
    CLayerWnd::OnLButtonUp(nFlags, point);
}
