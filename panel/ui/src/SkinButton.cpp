/*
 * Skinned push button that draws a background image, an optional content image and text chosen
 * from its enabled, checked, hover and pressed state, and reports clicks, double-clicks,
 * right-clicks and hover to the listener looked up at creation. Images are set through one table
 * keyed by Look, which ties each look to its member slot, its release rule and its load error;
 * GetImage reads through the same table. Mouse handlers update m_bPressed and m_bHover and
 * invalidate, and Draw then reads those flags through ChooseBackground and ChooseContent. Create
 * sizes the window from the normal image and text, so images and text need to be set before it.
 */
#include "ui/SkinButton.h"

#include <iterator>

#include "base/Helpers.h"
#include "ui/ControlText.h"
#include "ui/SkinHelpers.h"
#include "ui/SkinListeners.h"

using namespace Gdiplus;

IMPLEMENT_DYNAMIC(CxSkinButton, CxSkinCtrl)

namespace {

constexpr int kSliceWidth = 15;  // unscaled columns at each end of a three-part background
constexpr int kContentLeftInset = 3;
constexpr int kTextInset = 2;
constexpr int kContentTextGap = 5;
constexpr int kTextPadWidth = 6;
constexpr int kTextPadHeight = 4;
constexpr int kAlignLeft = 1;
constexpr int kMaxAlign = 2;

// Returns the first non-empty image in argument order, or nullptr when all are empty. The comma
// fold keeps the first pointer found, because each later step only assigns while chosen is still
// null. For example, FirstOf(m_down, m_normal) with no down image yields the normal image.
template <typename... Images>
Bitmap* FirstOf(const Images&... images)
{
    Bitmap* chosen = nullptr;
    ((chosen = chosen != nullptr ? chosen : images.get()), ...);
    return chosen;
}

}  // namespace

CxSkinButton::CxSkinButton() = default;

CxSkinButton::~CxSkinButton() = default;

// --- image setters -----------------------------------------------------------------------

// How a setter treats the image it replaces, and what it throws when a file does not load.
struct CxSkinButton::ImageRow {
    // The look this row serves; ImageRowOf checks that it equals the row's index.
    Look look;
    // Pointer to the member slot this look loads into, applied with this->*.
    ImagePtr CxSkinButton::*image;
    // When true, an empty path clears the old image; when false, an empty path leaves the old
    // image in place.
    bool releaseFirst;
    // printf-style message that takes the path, used for the thrown exception.
    const wchar_t* failure;
};

const CxSkinButton::ImageRow& CxSkinButton::ImageRowOf(Look look)
{
    // Indexed directly by the look's integer value, so the static_assert below fails the build if
    // a row is out of order or a look lacks a row.
    static constexpr ImageRow rows[] = {
        {Look::Normal, &CxSkinButton::m_normal, true, L"SetNormalSkin: failed to load normal skin (%s)!"},
        {Look::Over, &CxSkinButton::m_over, true, L"SetSkin: failed to load over image (%s)!"},
        {Look::Down, &CxSkinButton::m_down, true, L"SetSkin: failed to load down image (%s)!"},
        {Look::Disabled, &CxSkinButton::m_disabled, true, L"SetSkin: failed to load disabled image (%s)!"},
        {Look::PowerNormal, &CxSkinButton::m_powerNormal, false, L"SetPowerSkin: failed to load power skin (%s)!"},
        {Look::PowerDown, &CxSkinButton::m_powerDown, false, L"SetPowerSkin: failed to load down image (%s)!"},
        {Look::PowerOver, &CxSkinButton::m_powerOver, false, L"SetPowerSkin: failed to load over image (%s)!"},
        {Look::PowerDisabled, &CxSkinButton::m_powerDisabled, false,
         L"SetPowerSkin: failed to load disabled image (%s)!"},
        {Look::Content, &CxSkinButton::m_content, false, L"SetContentSkin: failed to load content skin (%s)!"},
        {Look::ContentDown, &CxSkinButton::m_contentDown, false,
         L"SetContentDownSkin: failed to load content down skin (%s)!"},
        {Look::ContentOver, &CxSkinButton::m_contentOver, false,
         L"SetContentOverSkin: failed to load content over skin (%s)!"},
        {Look::ContentDisabled, &CxSkinButton::m_contentDisabled, false,
         L"SetContentDisableSkin: failed to load content disable skin (%s)!"},
    };
    // The rows stand in the order of the looks.
    static_assert([] {
        for (size_t i = 0; i < std::size(rows); ++i) {
            if (rows[i].look != static_cast<Look>(i)) return false;
        }
        return std::size(rows) == static_cast<size_t>(Look::ContentDisabled) + 1;
    }());
    // look must be one of the twelve enumerated looks; there is no run-time range check.
    return rows[static_cast<size_t>(look)];
}

void CxSkinButton::SetLookImage(Look look, const std::wstring& path)
{
    const ImageRow& row = ImageRowOf(look);
    ImagePtr& image = this->*row.image;
    if (row.releaseFirst) image.reset();
    if (path.empty()) return;
    // Even for looks that keep their image on an empty path, a failed load here leaves the slot
    // empty before the throw.
    image.reset(LoadImageFile(path));
    // The exception is thrown by pointer and carries the path in its message.
    if (image == nullptr) throw new CxSkinControlsException(FormatString(row.failure, path.c_str()));
}

void CxSkinButton::SetPowerSkin(const std::wstring& power, const std::wstring& down, const std::wstring& over,
                                const std::wstring& disabled)
{
    // Each image is set in turn, so a failed load throws with the earlier images already replaced
    // and the later ones untouched. An empty argument keeps that look's current image.
    SetLookImage(Look::PowerNormal, power);
    SetLookImage(Look::PowerDown, down);
    SetLookImage(Look::PowerOver, over);
    SetLookImage(Look::PowerDisabled, disabled);
}

// --- state ---------------------------------------------------------------------------------

void CxSkinButton::SetCheckState(int nCheck, BOOL bRedraw)
{
    // Setting the same value returns early, so neither a redraw nor a tooltip switch happens.
    if (nCheck == m_nCheck) return;
    m_nCheck = nCheck;
    if (bRedraw) Invalidate(FALSE);
    // The tooltip switches only when both texts are set; any nonzero check shows the check text.
    if (!m_toolTipText.empty() && !m_checkToolTipText.empty()) {
        SetToolTipTextOfTool(nCheck ? m_checkToolTipText : m_toolTipText);
    }
}

void CxSkinButton::SetContentImageAlign(int nAlign)
{
    // Casting to unsigned turns negatives into large values, so one comparison rejects both -1 and
    // 3. Accepted values are 0 to 2: 1 left-aligns the content image, and the others centre it in
    // Draw.
    if (static_cast<unsigned>(nAlign) > kMaxAlign) {
        throw new CxSkinControlsException(
            FormatString(L"SetContentImageAlign: nAlign is invalid (nAlign=%d)!", nAlign));
    }
    m_nContentAlign = nAlign;
}

SIZE CxSkinButton::GetNormalImageSize() const
{
    // Without a normal image the size is 0 x 0.
    if (m_normal == nullptr) return SIZE{0, 0};
    return SIZE{static_cast<LONG>(m_normal->GetWidth()), static_cast<LONG>(m_normal->GetHeight())};
}

Bitmap* CxSkinButton::GetImage(Look look) const { return (this->*ImageRowOf(look).image).get(); }

BOOL CxSkinButton::IsInside(CPoint point) const
{
    CRect client;
    GetClientRect(&client);
    return client.PtInRect(point);
}

// --- creation and drawing ------------------------------------------------------------------

BOOL CxSkinButton::Create()
{
    // Sizing only happens when a preset dimension is zero, and then both dimensions are replaced
    // from the normal image and the text.
    if (m_nPresetWidth == 0 || m_nPresetHeight == 0) {
        if (m_normal != nullptr) {
            m_nPresetWidth = static_cast<int>(m_normal->GetWidth());
            m_nPresetHeight = static_cast<int>(m_normal->GetHeight());
        }
        if (!m_text.empty()) {
            const SIZE text = MeasureText();
            if (m_nPresetWidth != 0 && m_nPresetHeight != 0) {
                // Text wider than the image widens the button to the text plus padding: an image
                // 40 wide with text 52 wide gives 58. Text exactly as wide as the image leaves the
                // width unchanged.
                if (m_nPresetWidth < text.cx) m_nPresetWidth = text.cx + kTextPadWidth;
                if (m_nPresetHeight < text.cy) m_nPresetHeight = text.cy + kTextPadHeight;
            } else {
                // With no normal image the text alone sizes the button, and auto-size is switched
                // on.
                m_nPresetWidth = text.cx + kTextPadWidth;
                m_nPresetHeight = text.cy + kTextPadHeight;
                SetAutoSize(TRUE);
            }
        }
    }
    const CRect rect(m_nPresetLeft, m_nPresetTop, m_nPresetLeft + m_nPresetWidth, m_nPresetTop + m_nPresetHeight);
    if (!Create(rect, GetParent(), m_nPresetId)) return FALSE;
    // The listener is looked up once here; handlers that find none send no notifications.
    m_pListener = FindHandler();
    UpdateToolTip();
    return TRUE;
}

// faded is set only when a disabled button falls back to a non-disabled image, which tells the
// drawer to render it as disabled. For example, a disabled, unchecked button with only a normal
// image returns that image with faded TRUE.
Bitmap* CxSkinButton::ChooseBackground(BOOL& faded) const
{
    faded = FALSE;
    const BOOL checked = m_nCheck != 0;
    if (!IsEnabled(TRUE)) {
        Bitmap* own = checked ? m_powerDisabled.get() : m_disabled.get();
        if (own != nullptr) return own;
        faded = TRUE;
        return checked ? FirstOf(m_powerNormal, m_down, m_normal) : FirstOf(m_down, m_normal);
    }
    // The pressed look shows while the left button is held on the button.
    if (m_bPressed && m_bHover) {
        // A checked button prefers its power images, then the plain ones, so an unset power look
        // falls back step by step down to the normal image.
        if (checked) return FirstOf(m_powerDown, m_powerOver, m_over, m_powerNormal, m_down, m_normal);
        return FirstOf(m_down, m_over, m_normal);
    }
    if (m_bHover) return checked ? FirstOf(m_powerOver, m_over, m_powerNormal, m_normal) : FirstOf(m_over, m_normal);
    // An idle unchecked button uses only the normal image, which may be null; in that case Draw
    // paints no background.
    return checked ? FirstOf(m_powerNormal, m_normal) : m_normal.get();
}

Bitmap* CxSkinButton::ChooseContent() const
{
    // Content images ignore the check state and never fade; with no content image, nothing is
    // drawn.
    if (!IsEnabled(TRUE)) return FirstOf(m_contentDisabled, m_content);
    if (m_bPressed && m_bHover) return FirstOf(m_contentDown, m_contentOver, m_content);
    if (m_bHover) return FirstOf(m_contentOver, m_content);
    return m_content.get();
}

void CxSkinButton::Draw(CDC* pDC, const RECT*)
{
    if (pDC == nullptr) return;
    CRect client;
    GetClientRect(&client);
    Graphics graphics(pDC->GetSafeHdc());
    ApplyTransform(&graphics);

    BOOL faded = FALSE;
    if (Bitmap* background = ChooseBackground(faded)) {
        DrawImageThreeSlice(&graphics, background, client, m_nTransparency, faded, m_nThreeSlice != 0, kSliceWidth,
                            kSliceWidth);
    }
    if (Bitmap* content = ChooseContent()) {
        const int iw = static_cast<int>(content->GetWidth());
        const int ih = static_cast<int>(content->GetHeight());
        // Left alignment puts the image 3 pixels in; otherwise it is centred. For example, a
        // client 100 wide with an image 20 wide gives x = 40.
        const int x =
            m_nContentAlign == kAlignLeft ? client.left + kContentLeftInset : client.left + (client.Width() - iw) / 2;
        // The +1 puts an odd leftover pixel above the image: a client 25 high with an image 20
        // high gives y = 3.
        const int y = client.top + (client.Height() - ih + 1) / 2;
        graphics.DrawImage(content, Rect(x, y, iw, ih), 0, 0, iw, ih, UnitPixel, nullptr);
    }
    const CRect textRect = GetTextRect();
    // Text is skipped when it is empty or when a left-aligned content image leaves no width for
    // it.
    if (!m_text.empty() && textRect.Width() > 0) DrawControlText(&graphics, *this, textRect);
    graphics.ResetTransform();
}

CRect CxSkinButton::GetTextRect() const
{
    CRect client;
    GetClientRect(&client);
    // The text area starts 2 pixels in from each side. A left-aligned content image pushes the
    // left edge past itself plus a 5-pixel gap: width 100 with a 20-wide image gives left 27 and
    // right 98. Centred content does not move the text.
    CRect textRect(kTextInset, 0, client.Width() - kTextInset, client.Height());
    if (m_content != nullptr && m_nContentAlign == kAlignLeft) {
        textRect.left += static_cast<int>(m_content->GetWidth()) + kContentTextGap;
    }
    return textRect;
}

// --- mouse -----------------------------------------------------------------------------------

void CxSkinButton::OnLButtonDown(UINT nFlags, CPoint point)
{
    CxSkinCtrl::OnLButtonDown(nFlags, point);
    // The base handler runs first; the pressed look then shows once the pointer is over the
    // button.
    m_bPressed = TRUE;
    m_bHover = IsInside(point);
    Invalidate(FALSE);
}

void CxSkinButton::OnMouseMove(UINT nFlags, CPoint point)
{
    const BOOL enabled = IsEnabled(TRUE);
    if (enabled) ShowCursor(TRUE);
    const BOOL inside = IsInside(point);
    if (inside && enabled && m_pListener != nullptr) {
        const std::wstring name = GetName();
        // The hover listener fires once per name change, not on each move. OnMouseLeave clears the
        // name, so re-entering fires again.
        if (name != m_lastHoverName) {
            m_lastHoverName = name;
            m_pListener->OnButtonHover(name);
            // The listener may destroy this button, so no member is touched after it returns.
            if (!IsLiveLayer(this)) return;
        }
    }
    // A held button dragged off shows plain again, and pressed once it comes back.
    if (m_bHover != inside) {
        m_bHover = inside;
        Invalidate(FALSE);
    }
    CLayerWnd::OnMouseMove(nFlags, point);
}

void CxSkinButton::OnLButtonUp(UINT nFlags, CPoint point)
{
    // Pressed and hover are cleared before the base handler and the click notification run, so the
    // next paint shows the plain look.
    m_bPressed = FALSE;
    m_bHover = FALSE;
    Invalidate(FALSE);
    CLayerWnd::OnLButtonUp(nFlags, point);
    // A click fires only when the button is armed and the release lands inside the client area. An
    // unarmed button spends the release on arming itself and sends nothing.
    if (m_nClickArmed) {
        if (IsInside(point)) NotifyClicked();
    } else {
        m_nClickArmed = 1;
    }
}

void CxSkinButton::OnLButtonDblClk(UINT, CPoint point)
{
    // Double-clicks reach the listener only when inside and enabled; no pressed or hover state
    // changes here.
    if (IsInside(point) && IsEnabled(TRUE) && m_pListener != nullptr) m_pListener->OnButtonDblClicked(GetName());
}

void CxSkinButton::OnRButtonUp(UINT nFlags, CPoint point)
{
    if (IsInside(point) && IsEnabled(TRUE) && m_pListener != nullptr) {
        m_pListener->OnButtonRClicked(GetName());
        // As with hover, the listener may destroy the button, so the function returns at once.
        if (!IsLiveLayer(this)) return;
    }
    m_bPressed = FALSE;
    CLayerWnd::OnRButtonUp(nFlags, point);
}

LRESULT CxSkinButton::OnMouseLeave()
{
    // Invalidates only when there is a look to undo; the cursor is hidden either way.
    if (m_bHover || m_bPressed) {
        m_bHover = FALSE;
        m_bPressed = FALSE;
        m_lastHoverName.clear();
        Invalidate(FALSE);
    }
    ShowCursor(FALSE);
    return CLayerWnd::OnMouseLeave();
}

void CxSkinButton::NotifyClicked()
{
    // Enabled is checked again here, so a disabled button never reports a click.
    if (m_pListener != nullptr && IsEnabled(TRUE)) m_pListener->OnButtonClicked(GetName());
}
