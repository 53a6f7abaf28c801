/*
 * A container layer that draws its background image and children through an offscreen bitmap, and
 * scrolls its CxSkinCtrl children by moving them. m_nScrollX/Y hold the target position and
 * m_nAppliedX/Y the offset already applied to the children. ScrollBy clamps the target to the
 * range, ScrollTo sets it without clamping, and AnimateScroll then moves the children by the
 * difference in steps from PanelScrollStepMoves before recording the new applied offset. Page and
 * wheel input call ScrollBy and then AnimateScroll, and only the wheel path notifies the handler.
 */
#include "panels/SkinPanel.h"

#include <gdiplus.h>

#include "ui/SkinHelpers.h"

using namespace Gdiplus;

IMPLEMENT_DYNAMIC(CxSkinPanel, CxSkinCtrl)

std::vector<int> PanelScrollStepMoves(int distance, int steps)
{
    // steps <= 0 yields an empty vector, so callers must pass a positive step count before
    // indexing the result.
    std::vector<int> moves;
    if (steps <= 0) return moves;
    // Integer division truncates toward zero, so for -45/20 base is -2, remainder -5 and share
    // -0.25, and the extra moves become base-1 through the negative branch.
    const int base = distance / steps;
    const int remainder = distance - base * steps;
    const float share = static_cast<float>(remainder) / static_cast<float>(steps);
    float accumulator = 0.0f;
    int moved = 0;
    for (int i = 0; i < steps; ++i) {
        int move = base;
        // The last step takes whatever is left, so the moves always sum to distance exactly. For
        // 45/20: base 2, share 0.25, and an extra pixel falls at i=4, 8, 12 and 16 (the
        // accumulator must exceed 1, not reach it). That makes 42 after 19 steps, so the last move
        // is 3.
        if (i == steps - 1) {
            move = distance - moved;
        } else {
            accumulator += share;
            if (accumulator > 1.0f) {
                move = base + 1;
                accumulator -= 1.0f;
            } else if (accumulator < -1.0f) {
                move = base - 1;
                accumulator += 1.0f;
            }
        }
        moved += move;
        moves.push_back(move);
    }
    return moves;
}

// The panel owns the image passed to SetBackgroundImage.
CxSkinPanel::~CxSkinPanel() { delete m_pBackgroundImage; }

BOOL CxSkinPanel::Create()
{
    // A second call returns TRUE and creates no second layer.
    if (IsCreated()) return TRUE;
    // A panel registers no tooltip, so the base's tooltip step is left out.
    return CxSkinCtrl::Create(GetPresetRect(), GetParent(), m_nPresetId);
}

// --- drawing ----------------------------------------------------------------------------

void CxSkinPanel::Draw(CDC* pDC, const RECT* pClip)
{
    if (pDC == nullptr) return;
    CRect client;
    GetClientRect(&client);
    const int width = client.Width();
    const int height = client.Height();
    if (width <= 0 || height <= 0) return;

    // The memory bitmap starts as a copy of what pDC already holds, so a partly transparent
    // background blends over what lies beneath.
    CDC memDC;
    if (!memDC.CreateCompatibleDC(pDC)) return;
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(pDC, width, height)) return;
    CBitmap* oldBitmap = memDC.SelectObject(&bitmap);
    memDC.BitBlt(0, 0, width, height, pDC, 0, 0, SRCCOPY);

    const CRect nominal(0, 0, m_nPresetWidth, m_nPresetHeight);
    // A background cached by SaveBackground takes precedence over redrawing the image.
    if (CDC* cache = m_backgroundCache.GetDC()) {
        memDC.BitBlt(0, 0, width, height, cache, 0, 0, SRCCOPY);
    } else if (m_pBackgroundImage != nullptr) {
        Graphics graphics(memDC.GetSafeHdc());
        DrawImageMode(&graphics, m_pBackgroundImage, nominal, GetStretchMode(), m_nTransparency, FALSE);
    }

    // Children draw into the same memory bitmap, on top of the background.
    CLayerWnd::Draw(&memDC, pClip);

    // Opacity 0 counts as not animating, so an untransformed panel goes back to the plain one-blit
    // path.
    const BOOL animating = GetAnimation() != nullptr && GetAnimationOpacity() > 0;
    if (IsTransformed() || animating) {
        int transparency = m_nTransparency;
        if (GetAnimation() != nullptr && GetAnimationOpacity() >= 1) {
            // Scales the panel's opacity by the animation. With m_nTransparency 0 and animation
            // opacity 50, transparency is 50, drawing half over the layer beneath.
            transparency = (100 - m_nTransparency) * GetAnimationOpacity() / 100;
        }
        // The memory bitmap goes through GDI+ as a 32-bit image so the transform applies.
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height makes the DIB top-down, so its rows match the memory DC's rows.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP copy = ::CreateDIBSection(memDC.GetSafeHdc(), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (copy != nullptr) {
            HDC copyDC = ::CreateCompatibleDC(memDC.GetSafeHdc());
            HGDIOBJ old = ::SelectObject(copyDC, copy);
            ::BitBlt(copyDC, 0, 0, width, height, memDC.GetSafeHdc(), 0, 0, SRCCOPY);
            ::SelectObject(copyDC, old);
            ::DeleteDC(copyDC);
            // The GDI+ bitmap wraps the DIB's bits directly (stride width*4), so it is used before
            // the DIB is deleted below.
            Bitmap image(width, height, width * 4, PixelFormat32bppPARGB, static_cast<BYTE*>(bits));
            Graphics graphics(pDC->GetSafeHdc());
            ApplyTransform(&graphics);
            DrawImageThreeSlice(&graphics, &image, nominal, transparency, FALSE, FALSE, 0, 0);
            graphics.ResetTransform();
            ::DeleteObject(copy);
        }
    } else {
        pDC->BitBlt(0, 0, width, height, &memDC, 0, 0, SRCCOPY);
    }
    // Restores the original bitmap so that memDC and bitmap can be destroyed.
    memDC.SelectObject(oldBitmap);
}

BOOL CxSkinPanel::SaveBackground(CDC* pDC)
{
    // Without an image nothing is cached, and Draw keeps drawing the image directly.
    if (m_pBackgroundImage == nullptr) return FALSE;
    if (!CxSkinCtrl::SaveBackground(pDC)) return FALSE;
    CDC* cache = m_backgroundCache.GetDC();
    if (cache == nullptr) return FALSE;
    Graphics graphics(cache->GetSafeHdc());
    // The cache is drawn with the panel's transform applied.
    ApplyTransform(&graphics);
    DrawImageMode(&graphics, m_pBackgroundImage, CRect(0, 0, m_nPresetWidth, m_nPresetHeight), GetStretchMode(),
                  m_nTransparency, FALSE);
    return TRUE;
}

// --- input ------------------------------------------------------------------------------

void CxSkinPanel::OnLButtonDown(UINT nFlags, CPoint point) { CLayerWnd::OnLButtonDown(nFlags, point); }

void CxSkinPanel::OnRButtonDown(UINT nFlags, CPoint point) { CLayerWnd::OnRButtonDown(nFlags, point); }

BOOL CxSkinPanel::OnMouseWheel(UINT nFlags, short zDelta, CPoint point)
{
    // A hidden or disabled panel returns FALSE, leaving the wheel to others.
    if (!IsVisible() || !IsEnabled(TRUE)) return FALSE;
    // Children get the wheel first, and a child that takes it keeps the panel still.
    if (CLayerWnd::OnMouseWheel(nFlags, zDelta, point)) return TRUE;

    CRect screen;
    GetClientRect(&screen);
    ClientToScreen(&screen);
    // The point arrives in screen coordinates, so the client rect is converted before the hit
    // test.
    if (!screen.PtInRect(point)) return FALSE;

    // One page per notch, whatever the notch size; toward the user scrolls forward.
    const int sign = zDelta < 0 ? 1 : -1;
    BOOL vertical = TRUE;
    // Scrolls vertically first and falls back to the horizontal axis when the vertical one cannot
    // move (at its end or with maximum 0).
    if (!ScrollBy(TRUE, sign * m_nPageY)) {
        if (!ScrollBy(FALSE, sign * m_nPageX)) return FALSE;
        vertical = FALSE;
    }
    AnimateScroll(kPanelScrollSteps);
    // Only wheel scrolls report the axis and new position. Page methods call no handler.
    if (IHandler* handler = FindHandler()) handler->OnPanelNotify(vertical, GetScrollPos(vertical));
    return TRUE;
}

// --- scrolling ----------------------------------------------------------------------------

BOOL CxSkinPanel::SetBackgroundImage(Image* pImage)
{
    // Skipping the delete when the same pointer is passed again avoids freeing the image that is
    // being kept.
    if (pImage != m_pBackgroundImage) delete m_pBackgroundImage;
    m_pBackgroundImage = pImage;
    return TRUE;
}

// A negative maximum becomes 0, which disables the axis in ScrollBy.
void CxSkinPanel::SetScrollMax(int nMax, BOOL bVertical)
{
    (bVertical ? m_nScrollMaxY : m_nScrollMaxX) = nMax < 0 ? 0 : nMax;
}

void CxSkinPanel::SetPageSize(int nSize, BOOL bVertical)
{
    // A negative size is ignored and the previous page size stays.
    if (nSize < 0) return;
    (bVertical ? m_nPageY : m_nPageX) = nSize;
}

void CxSkinPanel::ScrollTo(int nPos, BOOL bVertical, BOOL bAnimate)
{
    (bVertical ? m_nScrollY : m_nScrollX) = nPos;
    // Without animation the children jump in one step.
    AnimateScroll(bAnimate ? kPanelScrollSteps : 1);
}

BOOL CxSkinPanel::PageForward(BOOL bVertical)
{
    // A page size of 0 changes nothing, so ScrollBy returns FALSE and no animation runs.
    if (!ScrollBy(bVertical, GetPageSize(bVertical))) return FALSE;
    AnimateScroll(kPanelScrollSteps);
    return TRUE;
}

BOOL CxSkinPanel::PageBack(BOOL bVertical)
{
    if (!ScrollBy(bVertical, -GetPageSize(bVertical))) return FALSE;
    AnimateScroll(kPanelScrollSteps);
    return TRUE;
}

BOOL CxSkinPanel::ScrollBy(BOOL bVertical, int nDelta)
{
    const int maximum = GetScrollMax(bVertical);
    // Maximum 0 means the axis cannot scroll at all.
    if (maximum == 0) return FALSE;
    const int beforeX = m_nScrollX;
    const int beforeY = m_nScrollY;
    int& position = bVertical ? m_nScrollY : m_nScrollX;
    position += nDelta;
    if (position > maximum) {
        position = maximum;
    } else if (position < 0) {
        position = 0;
    }
    // TRUE only if the position changed. With maximum 120, 100+50 clamps to 120 (TRUE), and the
    // next page stays at 120 (FALSE).
    return beforeX != m_nScrollX || beforeY != m_nScrollY;
}

void CxSkinPanel::AnimateScroll(int nSteps)
{
    // The applied offset minus the target gives the children's displacement. Scrolling from 0 to
    // 50 moves them by -50 in total.
    const std::vector<int> movesX = PanelScrollStepMoves(m_nAppliedX - m_nScrollX, nSteps);
    const std::vector<int> movesY = PanelScrollStepMoves(m_nAppliedY - m_nScrollY, nSteps);
    for (int i = 0; i < nSteps; ++i) {
        for (CLayerWnd* child = GetFirstChild(); child != nullptr; child = GetNextChild(child)) {
            // Only CxSkinCtrl children move, and plain layers keep their place.
            if (!child->IsKindOf(RUNTIME_CLASS(CxSkinCtrl))) continue;
            CRect rect;
            child->GetWindowRect(&rect);
            rect.OffsetRect(movesX[i], movesY[i]);
            // MoveWindow does not repaint, so the panel and the host's step-repaint layers are
            // invalidated once per step instead.
            child->MoveWindow(rect, FALSE);
        }
        Invalidate(FALSE);
        if (CLayerWnd* host = GetHostLayer()) {
            std::vector<CLayerWnd*> layers;
            host->CollectStepRepaint(layers);
            for (CLayerWnd* layer : layers)
                layer->Invalidate(FALSE);
        }
    }
    // Recording the applied offset makes the next call move only by the new difference.
    m_nAppliedX = m_nScrollX;
    m_nAppliedY = m_nScrollY;
    Invalidate(FALSE);
}
