/*
 * Builds, places and runs a skinned popup menu window that owns a list of CxSkinMenuItem objects.
 * TrackPopup measures the items, clamps the menu into the work area, traces an eight-point outline
 * with a pointer toward the anchor, and renders that outline into a background bitmap before
 * showing the window. Each frame copies that background and lays the items out top to bottom
 * through DrawItems. Mouse moves set the hovered item, open submenus and start a timer-driven
 * hover fade. A click records the chosen item and hides the menu, and the listener learns the
 * command only when the hide reaches OnShowWindow.
 */
#include "ui/SkinMenu.h"

#include <algorithm>

#include "base/PanelClock.h"
#include "ui/SkinHelpers.h"
#include "ui/SkinListeners.h"
#include "ui/SkinToolTip.h"

using namespace Gdiplus;

namespace {

CRect WorkArea()
{
    // Starts zeroed so a failed query yields an empty rectangle instead of garbage.
    RECT area{0, 0, 0, 0};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return CRect(area);
}

}  // namespace

// Until changed, no column may be wider than the work area.
CxSkinMenu::CxSkinMenu() : m_nMaxWidth(WorkArea().Width()) {}

CxSkinMenu::~CxSkinMenu()
{
    // Items are owned by the menu, so they are deleted here after the window is gone.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
    for (CxSkinMenuItem* item : m_items)
        delete item;
    m_items.clear();
}

// --- IxSkinMenu ----------------------------------------------------------------------------------

void CxSkinMenu::AddItem(CxSkinMenuItem* pItem)
{
    if (pItem == nullptr) return;
    // From here the menu owns the item: RemoveItem and the destructor delete it.
    pItem->SetOwner(static_cast<CxSkinObject*>(this));
    m_items.push_back(pItem);
}

IxSkinMenuItem* CxSkinMenu::GetItem(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetItemCount()) return nullptr;
    return m_items[static_cast<size_t>(nIndex)];
}

void CxSkinMenu::RemoveItem(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetItemCount()) return;
    CxSkinMenuItem* item = m_items[static_cast<size_t>(nIndex)];
    // Clearing the pending choice first stops OnShowWindow from reading a deleted item.
    if (m_pChosen == item) m_pChosen = nullptr;
    m_items.erase(m_items.begin() + nIndex);
    delete item;
}

void CxSkinMenu::EnableItem(const std::wstring& name, BOOL bEnable)
{
    // Every item with that name is updated, not only the first.
    for (CxSkinMenuItem* item : m_items) {
        if (item->GetName() == name) item->SetFlags(bEnable ? 0 : kMenuItemDisabled);
    }
}

void CxSkinMenu::SetBackgroundMargin(int left, int top, int right, int bottom)
{
    m_backgroundMargin = CRect(left, top, right, bottom);
}

void CxSkinMenu::SetItemMargin(int left, int top, int right, int bottom)
{
    m_itemMargin = CRect(left, top, right, bottom);
    // Keeps the unswapped margins so SetTrackingAlign can swap top and bottom again from the
    // original values.
    m_savedItemMargin = m_itemMargin;
}

void CxSkinMenu::SetTrackingAlign(int nAlign)
{
    // Because of this early return, calling SetItemMargin after the alignment is already set
    // leaves the margins unswapped until the alignment changes.
    if (nAlign == m_nTrackingAlign) return;
    m_nTrackingAlign = nAlign;
    // Below the anchor the pointer sits on the top edge, so the top and bottom margins trade
    // places to leave room for it.
    m_itemMargin.top = nAlign == kAlignBelow ? m_savedItemMargin.bottom : m_savedItemMargin.top;
    m_itemMargin.bottom = nAlign == kAlignBelow ? m_savedItemMargin.top : m_savedItemMargin.bottom;
}

// A parent that is not a CxSkinMenu leaves no parent menu, so a click or deactivation then closes
// only this menu.
void CxSkinMenu::SetParent(IxSkinObject* pParent) { m_pParentMenu = dynamic_cast<CxSkinMenu*>(pParent); }

int CxSkinMenu::TrackPopup(int x, int y)
{
    if (m_items.empty()) return 0;
    const CRect& margin = m_itemMargin;
    const int ml = static_cast<int>(margin.left), mt = static_cast<int>(margin.top);
    const int mr = static_cast<int>(margin.right), mb = static_cast<int>(margin.bottom);
    int width = ml + mr;
    int height = mt + mb;
    for (CxSkinMenuItem* item : m_items) {
        const int measured = item->MeasureWidth(nullptr);
        // Example: with margins 4 and 4, items measuring 80 and 120, dynamic width on and a
        // maximum of 1920, the widest column is 120 and the menu is 128 wide. With dynamic width
        // off, every column is the maximum.
        const int column = m_nDynamicWidth && measured <= m_nMaxWidth ? measured : m_nMaxWidth;
        width = std::max(width, column + ml + mr);
        height += item->GetHeight();
        m_itemsArea = CRect(ml, mt, width - mr, height - mb);
        m_nItemWidth = width - ml - mr;
    }
    m_menuSize = CSize(width, height);

    const CRect work = WorkArea();
    // The anchor plus the tracking offset is the top-left corner; for kAlignAbove it is moved up
    // by the full height so the menu ends at the anchor.
    CRect r(CPoint(x + m_trackingOffset.x, y + m_trackingOffset.y), CSize(width, height));
    int dx = 0, dy = 0;
    if (m_nTrackingAlign == kAlignAbove) r.OffsetRect(0, -height);
    if (m_nTrackingAlign == kAlignAbove || m_nTrackingAlign == kAlignBelow) {
        // Above or below, only horizontal overflow is corrected: a menu from 1850 to 1978 on a
        // 1920-wide work area gets dx = -58. To the right, only the bottom edge is clamped.
        if (r.right > work.right) {
            dx = work.right - r.right;
        } else if (r.left < 0) {
            dx = -r.left;
        }
    } else if (r.bottom > work.bottom) {
        dy = work.bottom - r.bottom;
    }
    r.OffsetRect(dx, dy);

    const int w = width, h = height;
    if (m_nTrackingAlign == kAlignRight) {
        const int p = static_cast<int>(m_backgroundMargin.left);
        // The pointer base starts at kPointerLength on the left edge and moves down by -dy when
        // the menu was pushed up, so the tip still faces the anchor. The min keeps the whole
        // pointer between the top and bottom margins.
        const int u = std::min(kPointerLength - dy, h - 2 * p - kPointerLength);
        // Exactly eight points, which CreateBackground reads. The tip at (0, p+u) sticks out of
        // the body, whose left edge is at x = p.
        m_outline = {{p, 0}, {w - 1, 0}, {w - 1, h - 1}, {p, h - 1}, {p, 2 * p + u}, {0, p + u}, {p, u}, {p, 0}};
    } else {
        const int p = static_cast<int>(m_backgroundMargin.bottom);
        const int u = std::min(kPointerLength - dx, w - 2 * p - kPointerLength);
        if (m_nTrackingAlign == kAlignAbove) {
            const int d = h - p;
            // Above the anchor the body ends at h - p and the tip touches the bottom row.
            m_outline = {{0, 0}, {w - 1, 0}, {w - 1, d}, {2 * p + u, d}, {p + u, h - 1}, {u, d}, {0, d}, {0, 0}};
        } else {
            // Below the anchor the body starts at y = p and the tip sits at -1, one row above the
            // bitmap.
            m_outline = {{0, h - 1},  {w - 1, h - 1}, {w - 1, p}, {2 * p + u, p},
                         {p + u, -1}, {u, p},         {0, p},     {0, h - 1}};
        }
    }
    CreateBackground(w, h, m_outline.data(), m_nBorderWidth, m_borderColor);
    // Without a window the background is still rebuilt, and 1 is still returned.
    if (m_hWnd == nullptr) return 1;
    ::SetWindowPos(m_hWnd, nullptr, r.left, r.top, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    // The menu is sized and moved without activation or redraw, then shown, and only then raised
    // to topmost without moving it.
    ShowWindow(SW_SHOW);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    CLayerDialog::Invalidate(TRUE);
    return 1;
}

void CxSkinMenu::CreateBackground(int nWidth, int nHeight, const POINT* pOutline, int nBorderWidth, ARGB borderColor)
{
    // Any earlier bitmap is dropped first, so a zero or negative size leaves no background at all.
    delete m_pComposedBackground;
    m_pComposedBackground = nullptr;
    if (nWidth <= 0 || nHeight <= 0) return;
    m_pComposedBackground = new Bitmap(nWidth, nHeight, PixelFormat32bppARGB);
    {
        Graphics g(m_pComposedBackground);
        g.SetSmoothingMode(SmoothingModeAntiAlias);
        GraphicsPath outline;
        std::vector<Point> points;
        for (int i = 0; i < 8; ++i)
            points.emplace_back(pOutline[i].x, pOutline[i].y);
        outline.AddPolygon(points.data(), static_cast<INT>(points.size()));
        // The image or fill is clipped to the pointer outline, so pixels outside it stay fully
        // transparent.
        g.SetClip(&outline, CombineModeReplace);
        if (m_pBackgroundImage != nullptr) {
            g.DrawImage(m_pBackgroundImage, Rect(0, 0, nWidth, nHeight));
        } else {
            SolidBrush brush{Color(m_backgroundColor)};
            g.FillRectangle(&brush, 0, 0, nWidth, nHeight);
        }
        // The clip is removed so the border pen, centred on the outline, is not cut in half.
        g.ResetClip();
        if (nBorderWidth > 0) {
            Pen pen(Color(borderColor), static_cast<REAL>(nBorderWidth));
            g.DrawPolygon(&pen, points.data(), static_cast<INT>(points.size()));
        }
    }
    m_size = CSize(nWidth, nHeight);
    m_rect = CRect(0, 0, nWidth, nHeight);
    // The layer's size and buffers follow the new bitmap, so the window can show it at exactly
    // this size.
    ResizeBuffers(nWidth, nHeight);
}

// --- drawing ------------------------------------------------------------------------------------------

void CxSkinMenu::DrawItems(CDC* pDC, BOOL bForFade)
{
    // Fade frames pass null and keep the tooltip's tools as they are.
    CxSkinToolTip* tip = bForFade ? nullptr : GetToolTip();
    if (tip != nullptr) {
        // Tool ids run from 1 to m_nToolCount, so removing that range clears every tool added on
        // the previous full draw.
        for (int id = m_nToolCount; id >= 1; --id)
            tip->RemoveTool(GetLayerPart(), id);
        m_nToolCount = 0;
    }
    int y = m_itemsArea.top;
    for (size_t i = 0; i < m_items.size(); ++i) {
        CxSkinMenuItem* item = m_items[i];
        const int height = item->GetHeight();
        // Item bounds are assigned here and nowhere else in this file, so hit tests only work
        // after a first draw.
        item->SetBounds(POINT{m_itemsArea.left, y}, SIZE{m_nItemWidth, height});
        item->DrawItem(pDC->GetSafeHdc(), static_cast<int>(i) == m_nHover);
        if (tip != nullptr && item->IsTextTruncated()) {
            ++m_nToolCount;
            const RECT rect = item->GetRect();
            tip->AddTool(GetLayerPart(), item->GetText().c_str(), &rect, m_nToolCount);
        }
        y += height;
    }
}

void CxSkinMenu::DrawMenu(CDC* pDC, const RECT* pClip) { DrawFrame(pDC, pClip, FALSE); }

void CxSkinMenu::DrawFrame(CDC* pDC, const RECT* pClip, BOOL bForFade)
{
    if (pDC == nullptr) return;
    // A clip copies only that part of the background, at the same coordinates. Without one, the
    // whole menu size is copied.
    if (CDC* background = GetBackgroundCopy().GetDC()) {
        if (pClip != nullptr) {
            pDC->BitBlt(pClip->left, pClip->top, pClip->right - pClip->left, pClip->bottom - pClip->top, background,
                        pClip->left, pClip->top, SRCCOPY);
        } else {
            pDC->BitBlt(0, 0, m_size.cx, m_size.cy, background, 0, 0, SRCCOPY);
        }
    }
    DrawItems(pDC, bForFade);
}

void CxSkinMenu::PresentFrame() { PresentBackBuffer(); }

void CxSkinMenu::FadeTick()
{
    // Once all steps have run, a late tick only stops the timer.
    if (m_nFadeStep >= kFadeSteps) {
        if (m_hWnd != nullptr) PanelClock().KillTimer(m_hWnd, kFadeTimer);
        return;
    }
    if (m_nHover >= 0 && m_nHover < GetItemCount() && GetMemDC()->GetSafeHdc() != nullptr) {
        CDC* dc = GetMemDC();
        // The fade's frames leave the tooltip's tools alone: replacing them would drop the
        // tool the tip is waiting on, and a cut item's tip would never show.
        DrawFrame(dc, nullptr, TRUE);
        CxSkinMenuItem* item = m_items[static_cast<size_t>(m_nHover)];
        // Overlays build up: at step k the item gets k overlays here, and DrawItem's glow effect
        // adds one more, so the glow grows brighter each tick.
        for (int i = 0; i < m_nFadeStep; ++i)
            item->DrawHoverOverlay(dc->GetSafeHdc());
        item->DrawItem(dc->GetSafeHdc(), TRUE);
        PresentFrame();
    }
    // The step advances even when nothing was drawn, so the fade always ends after kFadeSteps
    // ticks.
    ++m_nFadeStep;
    if (m_nFadeStep >= kFadeSteps && m_hWnd != nullptr) PanelClock().KillTimer(m_hWnd, kFadeTimer);
}

// --- messages -------------------------------------------------------------------------------------------

IxSkinMenuListener* CxSkinMenu::CurrentListener() const
{
    // An own handler wins. Next comes the listener of the menu whose handler is shared, followed
    // up that chain. The menu's own listener is the last choice.
    if (m_pHandler != nullptr) return m_pHandler;
    if (m_pSharedHandlerMenu != nullptr && m_pSharedHandlerMenu->CurrentListener() != nullptr) {
        return m_pSharedHandlerMenu->CurrentListener();
    }
    return m_pListener;
}

void CxSkinMenu::HideMenu()
{
    if (m_hWnd != nullptr && IsWindowVisible()) ShowWindow(SW_HIDE);
}

void CxSkinMenu::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CxSkinDialog::OnShowWindow(bShow, nStatus);
    if (bShow) {
        // A freshly shown menu starts with nothing hovered.
        m_nHover = -1;
        SetFocus();
    } else {
        // Hiding this menu closes its open submenu as well, and stops any fade still running.
        if (m_pOpenSubMenu != nullptr) m_pOpenSubMenu->HideMenu();
        m_pOpenSubMenu = nullptr;
        PanelClock().KillTimer(m_hWnd, kFadeTimer);
    }
    IxSkinMenuListener* listener = CurrentListener();
    if (listener == nullptr) {
        // With no listener the choice is dropped unreported.
        if (!bShow) m_pChosen = nullptr;
        return;
    }
    listener->OnMenuShow(m_menuName, bShow ? 1 : 0);
    if (!bShow) {
        int id = 0;
        std::wstring name;
        if (m_pChosen != nullptr) {
            id = m_pChosen->GetId();
            name = m_pChosen->GetName();
            m_pChosen = nullptr;
        }
        // A hide without a chosen item reports id 0 and an empty name, so the listener can tell a
        // dismissal from a command.
        listener->OnMenuCommand(m_menuName, id, name);
    }
}

void CxSkinMenu::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kFadeTimer) {
        FadeTick();
        return;
    }
    CxSkinDialog::OnTimer(nIDEvent);
}

void CxSkinMenu::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CxSkinDialog::OnActivate(nState, pWndOther, bMinimized);
    if (nState != WA_INACTIVE || !IsWindowVisible()) return;
    // A submenu that is being shown takes the focus before it counts as visible: the
    // activation passing to it must not close this menu.
    const HWND activated = pWndOther != nullptr ? pWndOther->GetSafeHwnd() : nullptr;
    // Focus moving to this menu's own open submenu keeps it open. Any other deactivation closes
    // this menu and its direct parent.
    if (m_pOpenSubMenu != nullptr &&
        (m_pOpenSubMenu->IsWindowVisible() || (activated != nullptr && activated == m_pOpenSubMenu->GetSafeHwnd())))
        return;
    HideMenu();
    if (m_pParentMenu != nullptr) m_pParentMenu->HideMenu();
}

void CxSkinMenu::OnMouseMove(UINT nFlags, CPoint point)
{
    int hover = -1;
    if (m_itemsArea.PtInRect(point)) {
        for (size_t i = 0; i < m_items.size(); ++i) {
            // The first item hit wins. HitTestHover also updates each tested item's highlight
            // flag.
            if (!m_items[i]->HitTestHover(point)) continue;
            hover = static_cast<int>(i);
            CxSkinMenu* sub = m_items[i]->GetSubMenu();
            if (sub != m_pOpenSubMenu) {
                if (m_pOpenSubMenu != nullptr) m_pOpenSubMenu->HideMenu();
                m_pOpenSubMenu = sub;
                if (sub != nullptr) {
                    CRect rect(m_items[i]->GetRect());
                    CWnd::ClientToScreen(&rect);
                    sub->SetTrackingAlign(kAlignRight);
                    // The submenu opens at the item's right edge, vertically centred on it, in
                    // screen coordinates.
                    sub->TrackPopup(rect.right, (rect.top + rect.bottom) / 2);
                }
            }
            break;
        }
    }
    if (hover != m_nHover) {
        // Only the old item's rectangle is invalidated, to erase its highlight.
        if (m_nHover >= 0 && m_nHover < GetItemCount()) {
            const RECT old = m_items[static_cast<size_t>(m_nHover)]->GetRect();
            m_nHover = hover;
            CLayerDialog::InvalidateRect(&old, TRUE);
        }
        m_nHover = hover;
        if (hover != -1) {
            // A new hover restarts the fade from step 0. Leaving all items starts no fade.
            m_nFadeStep = 0;
            PanelClock().SetTimer(m_hWnd, kFadeTimer, kFadeStepMs);
        }
    }
    ::SetCursor(m_nHover == -1 || m_pOpenSubMenu != nullptr ? SharedArrowCursor() : ::LoadCursorW(nullptr, IDC_HAND));
    CxSkinDialog::OnMouseMove(nFlags, point);
}

// Presses are ignored so that a choice is made on release.
void CxSkinMenu::OnLButtonDown(UINT, CPoint) {}

void CxSkinMenu::OnLButtonUp(UINT, CPoint point)
{
    CRect client;
    CWnd::GetClientRect(&client);
    // A release outside the client area, for example after dragging out of the menu, closes the
    // menu without a choice.
    if (!client.PtInRect(point)) {
        HideMenu();
        return;
    }
    if (!m_itemsArea.PtInRect(point)) return;
    for (CxSkinMenuItem* item : m_items) {
        if (!item->HitTest(point)) continue;
        // The choice is only recorded here. Hiding the menu makes OnShowWindow send the command.
        m_pChosen = item;
        HideMenu();
        if (m_pParentMenu != nullptr) m_pParentMenu->HideMenu();
        return;
    }
}

// Only validates the update region so Windows stops sending WM_PAINT; nothing is drawn here.
void CxSkinMenu::OnPaint()
{
    PAINTSTRUCT paint;
    ::BeginPaint(m_hWnd, &paint);
    ::EndPaint(m_hWnd, &paint);
}
