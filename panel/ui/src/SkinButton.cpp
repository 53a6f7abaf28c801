#include "ui/SkinButton.h"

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

void CxSkinButton::LoadOrThrow(ImagePtr& image, const std::wstring& path, const wchar_t* message)
{
    image.reset(LoadImageFile(path));
    if (image == nullptr) throw new CxSkinControlsException(FormatString(message, path.c_str()));
}

void CxSkinButton::ReplaceIfGiven(ImagePtr& image, const std::wstring& path, const wchar_t* message)
{
    if (!path.empty()) LoadOrThrow(image, path, message);
}

void CxSkinButton::ReleaseThenLoad(ImagePtr& image, const std::wstring& path, const wchar_t* message)
{
    image.reset();
    if (!path.empty()) LoadOrThrow(image, path, message);
}

void CxSkinButton::SetPowerSkin(const std::wstring& power, const std::wstring& down, const std::wstring& over,
                                const std::wstring& disabled)
{
    ReplaceIfGiven(m_powerNormal, power, L"SetPowerSkin: failed to load power skin (%s)!");
    ReplaceIfGiven(m_powerDown, down, L"SetPowerSkin: failed to load down image (%s)!");
    ReplaceIfGiven(m_powerOver, over, L"SetPowerSkin: failed to load over image (%s)!");
    ReplaceIfGiven(m_powerDisabled, disabled, L"SetPowerSkin: failed to load disabled image (%s)!");
}

void CxSkinButton::SetContentSkin(const std::wstring& path)
{
    ReplaceIfGiven(m_content, path, L"SetContentSkin: failed to load content skin (%s)!");
}

void CxSkinButton::SetContentDownSkin(const std::wstring& path)
{
    ReplaceIfGiven(m_contentDown, path, L"SetContentDownSkin: failed to load content down skin (%s)!");
}

void CxSkinButton::SetContentOverSkin(const std::wstring& path)
{
    ReplaceIfGiven(m_contentOver, path, L"SetContentOverSkin: failed to load content over skin (%s)!");
}

void CxSkinButton::SetContentDisableSkin(const std::wstring& path)
{
    ReplaceIfGiven(m_contentDisabled, path, L"SetContentDisableSkin: failed to load content disable skin (%s)!");
}

void CxSkinButton::SetNormalSkin(const std::wstring& path)
{
    ReleaseThenLoad(m_normal, path, L"SetNormalSkin: failed to load normal skin (%s)!");
}

void CxSkinButton::SetOverSkin(const std::wstring& path)
{
    ReleaseThenLoad(m_over, path, L"SetSkin: failed to load over image (%s)!");
}

void CxSkinButton::SetDisableSkin(const std::wstring& path)
{
    ReleaseThenLoad(m_disabled, path, L"SetSkin: failed to load disabled image (%s)!");
}

void CxSkinButton::SetDownSkin(const std::wstring& path)
{
    ReleaseThenLoad(m_down, path, L"SetSkin: failed to load down image (%s)!");
}

void CxSkinButton::SetPowerNormalSkin(const std::wstring& path)
{
    ReplaceIfGiven(m_powerNormal, path, L"SetPowerSkin: failed to load power skin (%s)!");
}

void CxSkinButton::SetPowerOverSkin(const std::wstring& path)
{
    ReplaceIfGiven(m_powerOver, path, L"SetPowerSkin: failed to load over image (%s)!");
}

// --- state ---------------------------------------------------------------------------------

void CxSkinButton::SetCheckState(int nCheck, BOOL bRedraw)
{
    if (nCheck == m_nCheck) return;
    m_nCheck = nCheck;
    if (bRedraw) Invalidate(FALSE);
    if (!m_toolTipText.empty() && !m_checkToolTipText.empty()) {
        SetToolTipTextOfTool(nCheck ? m_checkToolTipText : m_toolTipText);
    }
}

void CxSkinButton::SetContentImageAlign(int nAlign)
{
    if (static_cast<unsigned>(nAlign) > kMaxAlign) {
        throw new CxSkinControlsException(
            FormatString(L"SetContentImageAlign: nAlign is invalid (nAlign=%d)!", nAlign));
    }
    m_nContentAlign = nAlign;
}

SIZE CxSkinButton::GetNormalImageSize() const
{
    if (m_normal == nullptr) return SIZE{0, 0};
    return SIZE{static_cast<LONG>(m_normal->GetWidth()), static_cast<LONG>(m_normal->GetHeight())};
}

Bitmap* CxSkinButton::GetImage(Look look) const
{
    switch (look) {
        case Look::Normal:
            return m_normal.get();
        case Look::Over:
            return m_over.get();
        case Look::Down:
            return m_down.get();
        case Look::Disabled:
            return m_disabled.get();
        case Look::PowerNormal:
            return m_powerNormal.get();
        case Look::PowerDown:
            return m_powerDown.get();
        case Look::PowerOver:
            return m_powerOver.get();
        case Look::PowerDisabled:
            return m_powerDisabled.get();
        case Look::Content:
            return m_content.get();
    }
    return nullptr;
}

BOOL CxSkinButton::IsInside(CPoint point) const
{
    CRect client;
    GetClientRect(&client);
    return client.PtInRect(point);
}

// --- creation and drawing ------------------------------------------------------------------

BOOL CxSkinButton::Create()
{
    if (m_nPresetWidth == 0 || m_nPresetHeight == 0) {
        if (m_normal != nullptr) {
            m_nPresetWidth = static_cast<int>(m_normal->GetWidth());
            m_nPresetHeight = static_cast<int>(m_normal->GetHeight());
        }
        if (!m_text.empty()) {
            const SIZE text = MeasureText();
            if (m_nPresetWidth != 0 && m_nPresetHeight != 0) {
                if (m_nPresetWidth < text.cx) m_nPresetWidth = text.cx + kTextPadWidth;
                if (m_nPresetHeight < text.cy) m_nPresetHeight = text.cy + kTextPadHeight;
            } else {
                m_nPresetWidth = text.cx + kTextPadWidth;
                m_nPresetHeight = text.cy + kTextPadHeight;
                SetAutoSize(TRUE);
            }
        }
    }
    const CRect rect(m_nPresetLeft, m_nPresetTop, m_nPresetLeft + m_nPresetWidth, m_nPresetTop + m_nPresetHeight);
    if (!Create(rect, GetParent(), m_nPresetId)) return FALSE;
    m_pListener = FindHandler();
    UpdateToolTip();
    return TRUE;
}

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
        if (checked) return FirstOf(m_powerDown, m_powerOver, m_over, m_powerNormal, m_down, m_normal);
        return FirstOf(m_down, m_over, m_normal);
    }
    if (m_bHover) return checked ? FirstOf(m_powerOver, m_over, m_powerNormal, m_normal) : FirstOf(m_over, m_normal);
    return checked ? FirstOf(m_powerNormal, m_normal) : m_normal.get();
}

Bitmap* CxSkinButton::ChooseContent() const
{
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
        const int x =
            m_nContentAlign == kAlignLeft ? client.left + kContentLeftInset : client.left + (client.Width() - iw) / 2;
        const int y = client.top + (client.Height() - ih + 1) / 2;
        graphics.DrawImage(content, Rect(x, y, iw, ih), 0, 0, iw, ih, UnitPixel, nullptr);
    }
    const CRect textRect = GetTextRect();
    if (!m_text.empty() && textRect.Width() > 0) DrawControlText(&graphics, *this, textRect);
    graphics.ResetTransform();
}

CRect CxSkinButton::GetTextRect() const
{
    CRect client;
    GetClientRect(&client);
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
        if (name != m_lastHoverName) {
            m_lastHoverName = name;
            m_pListener->OnButtonHover(name);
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
    m_bPressed = FALSE;
    m_bHover = FALSE;
    Invalidate(FALSE);
    CLayerWnd::OnLButtonUp(nFlags, point);
    if (m_nClickArmed) {
        if (IsInside(point)) NotifyClicked();
    } else {
        m_nClickArmed = 1;
    }
}

void CxSkinButton::OnLButtonDblClk(UINT, CPoint point)
{
    if (IsInside(point) && IsEnabled(TRUE) && m_pListener != nullptr) m_pListener->OnButtonDblClicked(GetName());
}

void CxSkinButton::OnRButtonUp(UINT nFlags, CPoint point)
{
    if (IsInside(point) && IsEnabled(TRUE) && m_pListener != nullptr) {
        m_pListener->OnButtonRClicked(GetName());
        if (!IsLiveLayer(this)) return;
    }
    m_bPressed = FALSE;
    CLayerWnd::OnRButtonUp(nFlags, point);
}

LRESULT CxSkinButton::OnMouseLeave()
{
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
    if (m_pListener != nullptr && IsEnabled(TRUE)) m_pListener->OnButtonClicked(GetName());
}
