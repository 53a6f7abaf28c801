/*
 * Draws a skinned, owner-attached tooltip popup for the layers of a CxSkinDialog, and keeps a list
 * of owned CxSkinToolTipInfo records keyed by layer and id. The owner passes its input through
 * RelayEvent, and a mouse move onto a tool calls Activate, which starts the delay timer. When the
 * delay timer fires, OnTimer shows the tip near the cursor and starts the poll timer, which hides
 * the tip once the cursor leaves or the show limit passes. A text with a carriage return makes the
 * tip expandable: a click on it toggles between the part before the return and the part after it,
 * marked by the triangle DrawExpander paints. Create must run first, since it sets the owner and
 * the font.
 */
#include "ui/SkinToolTip.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "base/PanelClock.h"
#include "ui/SkinCtrl.h"
#include "ui/SkinDialog.h"

IMPLEMENT_DYNAMIC(CxSkinToolTipInfo, CObject)

namespace {

// Pixels left between the tip's bottom and the monitor's bottom when CalcWindowRect raises a tip
// that would run past it.
constexpr int kBottomGap = 25;
// Characters LoadStringW may copy for a resource-id text; the buffer has one slot more, so the
// terminator always fits.
constexpr int kStringResourceMax = 512;
// Two spaces added to the shown text to reserve room for the expander triangle; DrawExpander
// measures exactly these two characters.
const wchar_t kExpanderGap[] = L"  ";

// Only the low three bytes become red, green and blue, so the top byte is dropped, e.g. 0xFF336699
// gives RGB(0x33, 0x66, 0x99); the kSystemColor marker takes the system colour at systemIndex
// instead.
COLORREF ToColorRef(DWORD argb, int systemIndex)
{
    if (argb == CxSkinToolTip::kSystemColor) return ::GetSysColor(systemIndex);
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

// Compares only these fields when deciding whether a font is the status font; width, escapement,
// quality and pitch are not compared.
bool SameFont(const LOGFONTW& a, const LOGFONTW& b)
{
    return a.lfHeight == b.lfHeight && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
           a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
           std::wcscmp(a.lfFaceName, b.lfFaceName) == 0;
}

// Returns the status font from the non-client metrics; if that query fails, it builds a font of
// height 15 and weight 500 in the skin's default face.
LOGFONTW SystemStatusFont()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return metrics.lfStatusFont;
    LOGFONTW font{};
    font.lfHeight = 15;
    font.lfWeight = 500;
    ::lstrcpynW(font.lfFaceName, CxSkinCtrl::DefaultFontFace().c_str(), LF_FACESIZE);
    return font;
}

}  // namespace

CxSkinToolTip::CxSkinToolTip() = default;

// Tools are deleted and the current pointer cleared before the window goes, so handlers that run
// during DestroyWindow find no current tool.
CxSkinToolTip::~CxSkinToolTip()
{
    for (CxSkinToolTipInfo* tool : m_tools)
        delete tool;
    m_tools.clear();
    m_pCurrentTool = nullptr;
    // A real destruction (not a bare WM_DESTROY), so the window and its timers go away.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
    // The font handle is owned by the tip and freed last, after the window that selects it while
    // painting.
    if (m_hFont != nullptr) ::DeleteObject(m_hFont);
}

// Fails without an owner. The popup is topmost and owned by the dialog, and it starts hidden at
// 10x10; Show sizes it later. The font is set without a redraw, since nothing is shown yet.
BOOL CxSkinToolTip::Create(CxSkinDialog* pOwner)
{
    if (pOwner == nullptr) return FALSE;
    m_pOwner = pOwner;
    LPCWSTR windowClass = AfxRegisterWndClass(CS_SAVEBITS | CS_CLASSDC, ::LoadCursorW(nullptr, IDC_ARROW), nullptr);
    if (!CreateEx(WS_EX_TOPMOST, windowClass, L"", WS_POPUP, 0, 0, 10, 10, pOwner->GetSafeHwnd(), nullptr))
        return FALSE;
    SetSystemFont(FALSE);
    return TRUE;
}

// --- tools -------------------------------------------------------------------------------

BOOL CxSkinToolTip::AddTool(CLayerWnd* pLayer, LPCWSTR lpszText, const RECT*, int nId)
{
    // The rect argument is ignored: the tool's area is the layer's rectangle in its host, read
    // here and again on every hit test.
    if (pLayer == nullptr) return FALSE;
    auto* tool = new CxSkinToolTipInfo;
    tool->pLayer = pLayer;
    tool->nId = nId;
    pLayer->GetRectInHost(&tool->rect);
    // A LPSTR_TEXTCALLBACKW tool asks the owner for its text through TTN_GETDISPINFOW each time it
    // is shown. A null text leaves the tool empty, so Show draws nothing for it.
    if (lpszText == LPSTR_TEXTCALLBACKW) {
        tool->bTextCallback = TRUE;
    } else if (lpszText != nullptr) {
        tool->text = lpszText;
    }
    // Width and colours are copied from the defaults now, so changing the defaults later leaves
    // tools that were already added as they are.
    tool->nMaxWidth = m_nDefaultMaxWidth;
    tool->textColor = m_defaultTextColor;
    tool->backgroundColor = m_defaultBackgroundColor;
    m_tools.push_back(tool);
    return TRUE;
}

// Linear search on the layer and id pair; when pairs repeat, the tool added first wins.
CxSkinToolTipInfo* CxSkinToolTip::FindTool(CLayerWnd* pLayer, int nId) const
{
    for (CxSkinToolTipInfo* tool : m_tools) {
        if (tool->pLayer == pLayer && tool->nId == nId) return tool;
    }
    return nullptr;
}

void CxSkinToolTip::RemoveTool(CLayerWnd* pLayer, int nId)
{
    CxSkinToolTipInfo* tool = FindTool(pLayer, nId);
    if (tool == nullptr) return;
    // The shown tool is hidden and forgotten before deletion, so OnTimer and OnPaint cannot reach
    // the freed record.
    if (tool == m_pCurrentTool) {
        Hide();
        m_pCurrentTool = nullptr;
    }
    m_tools.erase(std::find(m_tools.begin(), m_tools.end(), tool));
    delete tool;
}

// Matches on the layer alone, with no id, and updates only the first tool of that layer.
void CxSkinToolTip::SetToolText(CLayerWnd* pLayer, LPCWSTR lpszText)
{
    for (CxSkinToolTipInfo* tool : m_tools) {
        if (tool->pLayer != pLayer) continue;
        tool->bTextCallback = lpszText == LPSTR_TEXTCALLBACKW;
        tool->text = tool->bTextCallback || lpszText == nullptr ? L"" : lpszText;
        return;
    }
}

// Works in owner client coordinates: takes the deepest layer under the point, or the root when
// there is none, then returns the first tool of that layer if the layer is enabled and its host
// rectangle holds the point.
CxSkinToolTipInfo* CxSkinToolTip::ToolFromPoint(CPoint point) const
{
    if (m_pOwner == nullptr) return nullptr;
    // A point on no control lies on the dialog itself, whose own tools (the popup menu's
    // truncated items) cover it.
    CLayerWnd* root = m_pOwner->GetLayerPart();
    CLayerWnd* layer = root->LayerFromPoint(point);
    if (layer == nullptr) layer = root;
    for (CxSkinToolTipInfo* tool : m_tools) {
        if (tool->pLayer != layer || !layer->IsEnabled(TRUE)) continue;
        CRect inHost;
        layer->GetRectInHost(&inHost);
        if (inHost.PtInRect(point)) return tool;
    }
    return nullptr;
}

// Runs ToolFromPoint at the current cursor, after converting it from screen to owner client
// coordinates.
CxSkinToolTipInfo* CxSkinToolTip::ToolUnderCursor() const
{
    if (m_pOwner == nullptr) return nullptr;
    POINT cursor;
    ::GetCursorPos(&cursor);
    ::ScreenToClient(m_pOwner->GetSafeHwnd(), &cursor);
    return ToolFromPoint(cursor);
}

BOOL CxSkinToolTip::CursorOverTool(const CxSkinToolTipInfo* pTool) const
{
    if (pTool == nullptr || m_pOwner == nullptr) return FALSE;
    POINT cursor;
    ::GetCursorPos(&cursor);
    ::ScreenToClient(m_pOwner->GetSafeHwnd(), &cursor);
    CRect inHost;
    pTool->pLayer->GetRectInHost(&inHost);
    return inHost.PtInRect(cursor);
}

// Compares the cursor in screen coordinates with the popup's window rectangle; a hidden or absent
// window never holds the cursor.
BOOL CxSkinToolTip::CursorInsideTip() const
{
    if (m_hWnd == nullptr || !::IsWindowVisible(m_hWnd)) return FALSE;
    POINT cursor;
    ::GetCursorPos(&cursor);
    RECT rc;
    ::GetWindowRect(m_hWnd, &rc);
    return ::PtInRect(&rc, cursor);
}

// --- show and hide -----------------------------------------------------------------------

void CxSkinToolTip::RelayEvent(const MSG* pMsg)
{
    // The owner passes each message before dispatching it; pt is in screen coordinates.
    if (pMsg == nullptr || m_pOwner == nullptr) return;
    switch (pMsg->message) {
        case WM_MOUSEMOVE: {
            POINT point = pMsg->pt;
            ::ScreenToClient(m_pOwner->GetSafeHwnd(), &point);
            CxSkinToolTipInfo* tool = ToolFromPoint(point);
            if (tool != nullptr) {
                // Moving onto another tool restarts the delay, unless the cursor is on the current
                // tip, so a tip that covers a neighbouring tool can still be reached and clicked.
                if (tool != m_pCurrentTool && !(m_pCurrentTool != nullptr && CursorInsideTip())) Activate(tool);
            } else if (!(m_bExpandable && !m_bHidden)) {
                // The tip itself stays until the poll timer removes it.
                m_pCurrentTool = nullptr;
            }
            break;
        }
        // A left click on the tip itself is left to OnLButtonDown, which toggles expansion; a
        // click anywhere else hides the tip.
        case WM_LBUTTONDOWN:
            if (!CursorInsideTip()) Hide();
            break;
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
        case WM_NCRBUTTONDOWN:
        case WM_NCRBUTTONDBLCLK:
        case WM_NCMBUTTONDOWN:
        case WM_NCMBUTTONDBLCLK:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            Hide();
            break;
        default:
            // Any keyboard message from WM_KEYFIRST up to that bound hides the tip.
            if (pMsg->message >= WM_KEYFIRST && pMsg->message <= 0x0109) Hide();
            break;
    }
}

// Stops both timers and hides the tip before switching, so at most one show is pending; the tip
// appears only when OnTimer handles the delay timer.
void CxSkinToolTip::Activate(CxSkinToolTipInfo* pTool)
{
    PanelClock().KillTimer(m_hWnd, kDelayTimer);
    PanelClock().KillTimer(m_hWnd, kPollTimer);
    Hide();
    // A false m_bHidden marks a tip that is pending or visible; whenever it is true, OnTimer kills
    // the timer that fired.
    m_bHidden = FALSE;
    m_pCurrentTool = pTool;
    PanelClock().SetTimer(m_hWnd, kDelayTimer, m_nInitialDelay);
}

void CxSkinToolTip::Hide()
{
    if (m_hWnd != nullptr) ShowWindow(SW_HIDE);
    m_bHidden = TRUE;
}

// For a callback tool, sends WM_NOTIFY with TTN_GETDISPINFOW to the owner and reads the reply in
// this order: a string resource id with hinst, then a text pointer, then the inline szText buffer.
std::wstring CxSkinToolTip::GetToolText(const CxSkinToolTipInfo* pTool)
{
    if (!pTool->bTextCallback) return pTool->text;
    NMTTDISPINFOW info{};
    info.hdr.hwndFrom = m_hWnd;
    info.hdr.idFrom = static_cast<UINT_PTR>(pTool->nId);
    info.hdr.code = TTN_GETDISPINFOW;
    ::SendMessageW(m_pOwner->GetSafeHwnd(), WM_NOTIFY, static_cast<WPARAM>(pTool->nId),
                   reinterpret_cast<LPARAM>(&info));
    if (info.hinst != nullptr && IS_INTRESOURCE(info.lpszText)) {
        wchar_t buffer[kStringResourceMax + 1] = {};
        ::LoadStringW(info.hinst, static_cast<UINT>(reinterpret_cast<UINT_PTR>(info.lpszText)), buffer,
                      kStringResourceMax);
        return buffer;
    }
    if (info.lpszText != nullptr && info.lpszText != LPSTR_TEXTCALLBACKW && !IS_INTRESOURCE(info.lpszText)) {
        return info.lpszText;
    }
    // Terminates the last slot, so a buffer the owner filled to the end still ends.
    info.szText[std::size(info.szText) - 1] = L'\0';
    return info.szText;
}

// Builds m_shownText, sizes the window to it at point and shows it without activation. Example:
// "Short\rLong detail" shows "Short  " with the triangle on the right when collapsed, and "  Long
// detail" with it on the left when expanded.
void CxSkinToolTip::Show(CPoint point, BOOL bExpanded)
{
    if (m_pCurrentTool == nullptr) return;
    m_bExpanded = bExpanded;
    const std::wstring text = GetToolText(m_pCurrentTool);
    const size_t cr = text.find(L'\r');
    m_bExpandable = cr != std::wstring::npos;
    if (m_bExpandable) {
        m_shownText = bExpanded ? kExpanderGap + text.substr(cr + 1) : text.substr(0, cr) + kExpanderGap;
    } else {
        m_shownText = text;
    }
    // An empty text leaves the window as it is.
    if (m_shownText.empty()) return;
    const CRect textRect = CalcTextRect(m_shownText, m_pCurrentTool->nMaxWidth);
    const CRect windowRect = CalcWindowRect(point, textRect);
    // Hidden first, so the move and the resize take place off screen before SWP_SHOWWINDOW shows
    // it again.
    ShowWindow(SW_HIDE);
    SetWindowPos(nullptr, windowRect.left, windowRect.top, windowRect.Width(), windowRect.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOCOPYBITS);
}

// Measures with the tip font on a screen DC. When nMaxWidth is 0, the width is that of the widest
// newline-separated line plus the expander gap; DrawTextW with DT_CALCRECT then gives the height
// at that width, and the margins are added on all four sides.
CRect CxSkinToolTip::CalcTextRect(const std::wstring& text, int nMaxWidth)
{
    HDC screen = ::GetDC(nullptr);
    HGDIOBJ oldFont = ::SelectObject(screen, m_hFont);
    if (nMaxWidth == 0) {
        size_t start = 0;
        // The <= comparison also measures the last line, which is empty after a trailing newline;
        // start moves past the size only after that line.
        while (start <= text.size()) {
            size_t end = text.find(L'\n', start);
            if (end == std::wstring::npos) end = text.size();
            const std::wstring line = text.substr(start, end - start) + kExpanderGap;
            SIZE extent{};
            ::GetTextExtentPoint32W(screen, line.c_str(), static_cast<int>(line.size()), &extent);
            nMaxWidth = std::max<int>(nMaxWidth, extent.cx);
            start = end + 1;
        }
    }
    CRect rect(0, 0, nMaxWidth, 0);
    ::DrawTextW(screen, text.c_str(), -1, &rect, DT_CALCRECT | m_nTextFormat);
    ::SelectObject(screen, oldFont);
    ::ReleaseDC(nullptr, screen);
    // The width is the requested or measured one, not the width DrawTextW reports, so the box
    // stays as wide as its widest line.
    return CRect(0, 0, nMaxWidth + m_margins.left + m_margins.right, rect.Height() + m_margins.top + m_margins.bottom);
}

// Puts the top-left corner at point, then shifts the box into the nearest monitor. Example: with
// the right edge at 1920, a 200-wide box at left 1850 moves to left 1720. The left edge is checked
// after the right, and a box past the bottom is raised to kBottomGap above it; the top edge is not
// checked.
CRect CxSkinToolTip::CalcWindowRect(CPoint point, const CRect& textRect)
{
    CRect rect(point, textRect.Size());
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // Without monitor information, the box stays at point.
    if (!::GetMonitorInfoW(::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), &info)) return rect;
    const RECT& monitor = info.rcMonitor;
    if (rect.right > monitor.right) rect.OffsetRect(monitor.right - rect.right, 0);
    if (rect.left < monitor.left) rect.OffsetRect(monitor.left - rect.left, 0);
    if (rect.bottom > monitor.bottom) rect.OffsetRect(0, monitor.bottom - kBottomGap - rect.bottom);
    return rect;
}

// --- font --------------------------------------------------------------------------------

void CxSkinToolTip::SetSystemFont(BOOL bRedraw) { SetFont(SystemStatusFont(), bRedraw); }

// m_bSystemFont records whether the new font matches the status font, so OnSettingChange follows
// system changes only while the tip still uses that font.
void CxSkinToolTip::SetFont(const LOGFONTW& font, BOOL bRedraw)
{
    m_logFont = font;
    m_bSystemFont = SameFont(font, SystemStatusFont());
    if (m_hFont != nullptr) ::DeleteObject(m_hFont);
    m_hFont = ::CreateFontIndirectW(&m_logFont);
    if (bRedraw && m_hWnd != nullptr) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Handles WM_SETFONT by reading the font's LOGFONT; a null handle or a failed read falls back to
// the status font. The tip makes its own handle, so the passed one stays with the caller.
LRESULT CxSkinToolTip::OnSetFont(WPARAM wParam, LPARAM)
{
    LOGFONTW font{};
    if (wParam == 0 || ::GetObjectW(reinterpret_cast<HFONT>(wParam), sizeof font, &font) != sizeof font) {
        font = SystemStatusFont();
    }
    SetFont(font, TRUE);
    return 0;
}

LRESULT CxSkinToolTip::OnGetFont(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_hFont); }

void CxSkinToolTip::OnSettingChange(UINT uFlags, LPCWSTR lpszSection)
{
    if (m_bSystemFont) SetSystemFont(TRUE);
    CWnd::OnSettingChange(uFlags, lpszSection);
}

// --- messages ----------------------------------------------------------------------------

int CxSkinToolTip::OnMouseActivate(CWnd*, UINT, UINT) { return MA_NOACTIVATE; }

// Remembers the window that lost focus to the tip, so a click on the tip can give focus back to
// it.
void CxSkinToolTip::OnSetFocus(CWnd* pOldWnd)
{
    m_hFocusWnd = pOldWnd != nullptr ? pOldWnd->GetSafeHwnd() : nullptr;
    CWnd::OnSetFocus(pOldWnd);
}

// The timers are registered on this window's handle, so they are stopped here with it.
void CxSkinToolTip::OnDestroy()
{
    PanelClock().KillTimer(m_hWnd, kDelayTimer);
    PanelClock().KillTimer(m_hWnd, kPollTimer);
    CWnd::OnDestroy();
}

// On an expandable tip, a click toggles between the two parts and keeps the top-left corner in
// place; focus then goes back to the window the tip took it from.
void CxSkinToolTip::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (m_bExpandable && m_pCurrentTool != nullptr) {
        RECT rc;
        GetWindowRect(&rc);
        Show(CPoint(rc.left, rc.top), !m_bExpanded);
    }
    if (m_hFocusWnd != nullptr && ::IsWindow(m_hFocusWnd)) ::SetFocus(m_hFocusWnd);
    CWnd::OnLButtonDown(nFlags, point);
}

// The delay timer fires once: it shows the tip at the cursor plus m_cursorOffset and starts
// polling, or it forgets the tool if the cursor has left it. Each poll keeps the tip only while no
// other tool is under the cursor, and the cursor is either on the tool within the show limit or on
// the tip itself.
void CxSkinToolTip::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kDelayTimer && nIDEvent != kPollTimer) {
        CWnd::OnTimer(nIDEvent);
        return;
    }
    // If the tool was removed or the tip hidden in the meantime, the timer that fired is stopped.
    if (m_pCurrentTool == nullptr || m_bHidden) {
        PanelClock().KillTimer(m_hWnd, nIDEvent);
        Hide();
        return;
    }
    if (nIDEvent == kDelayTimer) {
        PanelClock().KillTimer(m_hWnd, kDelayTimer);
        if (!CursorOverTool(m_pCurrentTool)) {
            m_pCurrentTool = nullptr;
            return;
        }
        POINT cursor;
        ::GetCursorPos(&cursor);
        Show(CPoint(cursor.x + m_cursorOffset.x, cursor.y + m_cursorOffset.y), FALSE);
        m_nShownTime = 0;
        PanelClock().SetTimer(m_hWnd, kPollTimer, m_nPollPeriod);
        return;
    }
    // Example: with a period of 100 and a limit of 5000, the 50th poll reaches the limit, and the
    // tip hides unless the cursor is on it.
    m_nShownTime += m_nPollPeriod;
    CxSkinToolTipInfo* under = ToolUnderCursor();
    const BOOL stays = (under == nullptr || under == m_pCurrentTool) &&
                       ((CursorOverTool(m_pCurrentTool) && m_nShownTime < m_nShowLimit) || CursorInsideTip());
    if (!stays) {
        PanelClock().KillTimer(m_hWnd, kPollTimer);
        Hide();
    }
}

// Fills a triangle inside the two-space gap. Collapsed, it sits at the right edge and points
// right; expanded, it sits at the left edge and points left. Its base is inset half an average
// character from the gap's outer edge, and its corners are inset vertically by the larger of
// descent and leading.
void CxSkinToolTip::DrawExpander(HDC hdc, const CRect& textRect)
{
    SIZE gap{};
    ::GetTextExtentPoint32W(hdc, kExpanderGap, 2, &gap);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(hdc, &metrics);
    const int w = gap.cx;
    const int a = metrics.tmAveCharWidth / 2;
    // Clearing the low bit makes h / 2 an exact middle: a gap height of 17 becomes 16, and the tip
    // of the triangle sits at t + 8.
    const int h = gap.cy & ~1;
    const int m = std::max<int>(metrics.tmDescent, metrics.tmInternalLeading + metrics.tmExternalLeading);
    const int t = textRect.top;
    POINT points[3];
    if (!m_bExpanded) {
        const int r = textRect.right;
        points[0] = POINT{r - w + a, t + m};
        points[1] = POINT{r, t + h / 2};
        points[2] = POINT{r - w + a, t + h - m};
    } else {
        const int l = textRect.left;
        points[0] = POINT{l + w - a, t + m};
        points[1] = POINT{l, t + h / 2};
        points[2] = POINT{l + w - a, t + h - m};
    }
    HGDIOBJ oldBrush = ::SelectObject(hdc, ::GetStockObject(BLACK_BRUSH));
    HGDIOBJ oldPen = ::SelectObject(hdc, ::GetStockObject(BLACK_PEN));
    ::Polygon(hdc, points, 3);
    ::SelectObject(hdc, oldPen);
    ::SelectObject(hdc, oldBrush);
}

// Fills the tip with the tool's background, or with the info background when the colour is
// kSystemColor or there is no tool. It then frames it in black and draws m_shownText inside the
// margins, using the format CalcTextRect measured with.
void CxSkinToolTip::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    CRect client;
    GetClientRect(&client);
    const DWORD background = m_pCurrentTool != nullptr ? m_pCurrentTool->backgroundColor : kSystemColor;
    const DWORD textColor = m_pCurrentTool != nullptr ? m_pCurrentTool->textColor : kSystemColor;
    HBRUSH fill = ::CreateSolidBrush(ToColorRef(background, COLOR_INFOBK));
    ::FillRect(hdc, &client, fill);
    ::DeleteObject(fill);
    ::FrameRect(hdc, &client, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    CRect textRect(client.left + m_margins.left, client.top + m_margins.top, client.right - m_margins.right,
                   client.bottom - m_margins.bottom);
    HGDIOBJ oldFont = ::SelectObject(hdc, m_hFont);
    ::SetBkMode(hdc, TRANSPARENT);
    ::SetTextColor(hdc, ToColorRef(textColor, COLOR_INFOTEXT));
    ::DrawTextW(hdc, m_shownText.c_str(), -1, &textRect, m_nTextFormat);
    if (m_bExpandable) DrawExpander(hdc, textRect);
    ::SelectObject(hdc, oldFont);
    ::EndPaint(m_hWnd, &ps);
}
