/*
 * Shows one line of text in a borderless tool-window popup whose top-right corner sits at an
 * anchor point, and hides it again a fixed time after the last Show. SetText measures the text
 * with the window's own DC and font, and SetAnchor stores the point; each moves the window only
 * while it is visible, so a hidden tip picks up both at the next Show. Show makes the tip topmost
 * without activating it and restarts the hide timer on the panel clock, and OnTimer hides it. All
 * painting happens in OnEraseBkgnd through an off-screen bitmap. The DC and font come from
 * OnCreate, so text set before Create is measured as zero and the tip is only padding.
 */
#include "ui/IntelliTip.h"

#include "base/PanelClock.h"
#include "ui/SkinCtrl.h"

namespace {

// Global class, own device context, double clicks, redraw on both resizes.
constexpr UINT kClassStyle = CS_GLOBALCLASS | CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
// The padding gives the text an even margin: kTextLeft 4 is half of 8 and kTextTop 2 is half of 4,
// so a 100x16 extent makes a 108x20 window with the text centred.
constexpr int kPadWidth = 8;
constexpr int kPadHeight = 4;
constexpr int kTextLeft = 4;
constexpr int kTextTop = 2;
constexpr int kFallbackHeight = 15;
constexpr int kFallbackWeight = 500;

}  // namespace

CIntelliTip::~CIntelliTip() { Destroy(); }

BOOL CIntelliTip::Create(CWnd* pParent)
{
    LPCWSTR windowClass = AfxRegisterWndClass(kClassStyle);
    // Without a parent the popup is owned by the desktop window.
    const HWND owner = pParent != nullptr ? pParent->GetSafeHwnd() : ::GetDesktopWindow();
    // The window starts with no size; SetText computes it and Show or Place applies it.
    return CreateEx(WS_EX_TOOLWINDOW, windowClass, L"", WS_POPUP | WS_CLIPSIBLINGS, 0, 0, 0, 0, owner, nullptr);
}

int CIntelliTip::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTW font{};
    // If the system metrics cannot be read, a fixed height and weight with the skin's default face
    // are used instead.
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        font = metrics.lfStatusFont;
    } else {
        font.lfHeight = kFallbackHeight;
        font.lfWeight = kFallbackWeight;
        lstrcpynW(font.lfFaceName, CxSkinCtrl::DefaultFontFace().c_str(), LF_FACESIZE);
    }
    m_hFont = ::CreateFontIndirectW(&font);
    // With CS_OWNDC this DC stays valid for the window's life. SetText keeps using it for
    // measuring, and OnDestroy releases it.
    m_hdc = ::GetDC(m_hWnd);
    return CWnd::OnCreate(lpCreateStruct);
}

// The right edge goes to the anchor's x and the top to its y: an anchor of (500, 300) with a
// 120x20 size puts the window at (380, 300).
void CIntelliTip::Place(UINT nFlags)
{
    ::SetWindowPos(m_hWnd, nullptr, m_anchor.x - m_size.cx, m_anchor.y, m_size.cx, m_size.cy,
                   nFlags | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CIntelliTip::SetText(const std::wstring& text)
{
    // Unchanged text does no work and returns FALSE, so callers can tell whether anything changed.
    if (text == m_text) return FALSE;
    m_text = text;
    SIZE extent{0, 0};
    if (m_hdc != nullptr) {
        HGDIOBJ old = ::SelectObject(m_hdc, m_hFont);
        ::GetTextExtentPoint32W(m_hdc, m_text.c_str(), static_cast<int>(m_text.size()), &extent);
        ::SelectObject(m_hdc, old);
    }
    m_size = SIZE{extent.cx + kPadWidth, extent.cy + kPadHeight};
    // While the tip is hidden, only the stored size changes.
    if (IsWindow() && IsWindowVisible()) {
        Place(0);
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
    }
    return TRUE;
}

void CIntelliTip::SetAnchor(POINT point)
{
    if (point.x == m_anchor.x && point.y == m_anchor.y) return;
    m_anchor = point;
    if (IsWindow() && IsWindowVisible()) Place(0);
}

void CIntelliTip::Show()
{
    if (!IsWindow()) return;
    // A visible tip is only repainted where it stands; a hidden one is shown topmost at the
    // anchor.
    if (IsWindowVisible()) {
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
    } else {
        ::SetWindowPos(m_hWnd, HWND_TOPMOST, m_anchor.x - m_size.cx, m_anchor.y, m_size.cx, m_size.cy,
                       SWP_SHOWWINDOW | SWP_NOACTIVATE);
    }
    // Killing first restarts the countdown, so every Show keeps the tip up for a full kShowMs from
    // now.
    PanelClock().KillTimer(m_hWnd, kHideTimer);
    PanelClock().SetTimer(m_hWnd, kHideTimer, kShowMs);
}

void CIntelliTip::Destroy()
{
    if (!IsWindow()) return;
    PanelClock().KillTimer(m_hWnd, kHideTimer);
    DestroyWindow();
}

void CIntelliTip::OnTimer(UINT_PTR nIDEvent)
{
    // Timers other than the hide timer go to the base class.
    if (nIDEvent != kHideTimer) return CWnd::OnTimer(nIDEvent);
    PanelClock().KillTimer(m_hWnd, kHideTimer);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
}

// The tip is composed in a memory bitmap (background, black frame, text) and copied in one BitBlt,
// so the window never shows a half-drawn state.
BOOL CIntelliTip::OnEraseBkgnd(CDC* pDC)
{
    if (pDC == nullptr) return TRUE;
    HDC target = pDC->GetSafeHdc();
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    HDC memory = ::CreateCompatibleDC(target);
    HBITMAP bitmap = ::CreateCompatibleBitmap(target, client.right, client.bottom);
    HGDIOBJ oldBitmap = ::SelectObject(memory, bitmap);
    HBRUSH fill = ::CreateSolidBrush(::GetSysColor(COLOR_INFOBK));
    ::FillRect(memory, &client, fill);
    ::DeleteObject(fill);
    ::FrameRect(memory, &client, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    HGDIOBJ oldFont = ::SelectObject(memory, m_hFont);
    ::SetTextColor(memory, ::GetSysColor(COLOR_INFOTEXT));
    ::SetBkMode(memory, TRANSPARENT);
    ::TextOutW(memory, kTextLeft, kTextTop, m_text.c_str(), static_cast<int>(m_text.size()));
    ::SelectObject(memory, oldFont);
    ::BitBlt(target, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, oldBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    return TRUE;
}

// Painting is done in OnEraseBkgnd. Validating here ends the WM_PAINT; without it the message
// would keep arriving.
void CIntelliTip::OnPaint() { ::ValidateRect(m_hWnd, nullptr); }

// A tip destroyed without Destroy still loses its timer here. The DC and font from OnCreate are
// freed and their handles cleared.
void CIntelliTip::OnDestroy()
{
    PanelClock().KillTimer(m_hWnd, kHideTimer);
    if (m_hdc != nullptr) ::ReleaseDC(m_hWnd, m_hdc);
    m_hdc = nullptr;
    if (m_hFont != nullptr) ::DeleteObject(m_hFont);
    m_hFont = nullptr;
    CWnd::OnDestroy();
}
