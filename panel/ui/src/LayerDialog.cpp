/*
 * Hosts a tree of layers in a layered window. SetupWindow composes the background image into a
 * 32-bit bitmap, clipped to an optional outline and bordered, and ResizeBuffers turns it into a
 * premultiplied DIB section that is selected into m_memDC as the back buffer, keeping a copy as
 * well. Layers draw into that buffer through InvalidateRect, Present or PresentFlipFrame, and
 * PresentBackBuffer hands it to UpdateLayeredWindow with per-pixel alpha scaled by a constant
 * alpha taken from the transparency percentage. AttachHost must run before SetupWindow, because
 * without m_memDC no buffers are built. m_lock guards InvalidateRect and PresentFlipFrame. Mouse
 * moves track one hovered leaf layer.
 */
#include "ui/LayerDialog.h"

#include <gdiplus.h>

#include <cstring>

#include "base/Helpers.h"
#include "ui/SkinHelpers.h"

using namespace Gdiplus;

namespace {
// Opaque mid-grey, used when no background image is set.
constexpr ARGB kPlainBackground = 0xFF808080;
}

CLayerDialog::CLayerDialog() { LockInit(&m_lock); }

CLayerDialog::~CLayerDialog()
{
    // The back buffer is released while m_memDC still exists, so its old bitmap can be selected
    // back; the DC goes last.
    delete m_pBackgroundImage;
    delete m_pComposedBackground;
    ReleaseBackBuffer();
    m_backgroundCopy.Release();
    LockDelete(&m_lock);
    m_memDC.DeleteDC();
}

void CLayerDialog::AttachHost(CWnd* pWnd)
{
    if (pWnd == nullptr || pWnd->GetSafeHwnd() == nullptr) return;
    SetHostWnd(pWnd);
    // UpdateLayeredWindow works only on a window with WS_EX_LAYERED.
    pWnd->ModifyStyleEx(0, WS_EX_LAYERED);
    CDC* windowDC = pWnd->GetDC();
    m_memDC.DeleteDC();
    m_memDC.CreateCompatibleDC(windowDC);
    pWnd->ReleaseDC(windowDC);
    // Transparent background mode makes text drawn by layers leave the background around the
    // glyphs untouched.
    m_memDC.SetBkMode(TRANSPARENT);
}

// Stored as given; ConstantAlphaFor clamps it only when presenting.
void CLayerDialog::SetTransparencyValue(int nPercent) { m_nTransparency = nPercent; }

void CLayerDialog::SetBackgroundImage(LPCWSTR lpszPath)
{
    // A null or empty path keeps the current image.
    if (lpszPath == nullptr || *lpszPath == L'\0') return;
    delete m_pBackgroundImage;
    m_pBackgroundImage = LoadImageFile(lpszPath);
}

void CLayerDialog::SetupWindow(int nWidth, int nHeight, GraphicsPath* pOutline, int nBorderWidth, DWORD dwBorderColor)
{
    delete m_pComposedBackground;
    m_pComposedBackground = nullptr;
    if (m_pBackgroundImage != nullptr) {
        // A zero width or height takes the image's own: 0x0 with a 400x300 image gives a 400x300
        // window.
        if (nWidth == 0) nWidth = static_cast<int>(m_pBackgroundImage->GetWidth());
        if (nHeight == 0) nHeight = static_cast<int>(m_pBackgroundImage->GetHeight());
        m_size = CSize(nWidth, nHeight);
        m_pComposedBackground = new Bitmap(nWidth, nHeight, PixelFormat32bppARGB);
        Graphics g(m_pComposedBackground);
        g.SetInterpolationMode(InterpolationModeHighQualityBicubic);
        g.SetSmoothingMode(SmoothingModeAntiAlias);
        // With an outline, the image is drawn only inside it.
        if (pOutline != nullptr) g.SetClip(pOutline, CombineModeReplace);
        DrawImageMode(&g, m_pBackgroundImage, RECT{0, 0, nWidth, nHeight}, m_nStretchMode, 0, FALSE);
        if (nBorderWidth > 0 && pOutline != nullptr) {
            // The clip is dropped before the border is drawn, because the pen is centred on the
            // path and the clip would cut away its outer half.
            g.ResetClip();
            Pen pen(Color(dwBorderColor), static_cast<REAL>(nBorderWidth));
            g.DrawPath(&pen, pOutline);
        }
    } else {
        // Without an image the background is plain grey. If either size is zero or less there is
        // no background, and ResizeBuffers then builds no buffers.
        m_size = CSize(nWidth, nHeight);
        if (nWidth > 0 && nHeight > 0) {
            m_pComposedBackground = new Bitmap(nWidth, nHeight, PixelFormat32bppARGB);
            Graphics g(m_pComposedBackground);
            g.Clear(Color(kPlainBackground));
        }
    }
    ResizeBuffers(m_size.cx, m_size.cy);

    // The window is centred on its parent's window rectangle, or on the primary screen if it has
    // no parent.
    CWnd* wnd = GetHostWnd();
    if (wnd == nullptr || wnd->GetSafeHwnd() == nullptr) return;
    POINT centre;
    HWND parent = ::GetParent(wnd->GetSafeHwnd());
    if (parent != nullptr) {
        RECT rc;
        ::GetWindowRect(parent, &rc);
        centre = POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    } else {
        centre = POINT{::GetSystemMetrics(SM_CXSCREEN) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2};
    }
    // No repaint here, since the window's picture comes only from UpdateLayeredWindow.
    wnd->MoveWindow(centre.x - m_size.cx / 2, centre.y - m_size.cy / 2, m_size.cx, m_size.cy, FALSE);
}

void CLayerDialog::ReleaseBackBuffer()
{
    // The DC's previous bitmap is selected back before the buffer is deleted, because a bitmap
    // still selected into a DC cannot be deleted.
    if (m_hBackBuffer == nullptr) return;
    if (m_memDC.GetSafeHdc() != nullptr && m_hPrevBitmap != nullptr) m_memDC.SelectObject(m_hPrevBitmap);
    m_hPrevBitmap = nullptr;
    ::DeleteObject(m_hBackBuffer);
    m_hBackBuffer = nullptr;
}

void CLayerDialog::ResizeBuffers(int nWidth, int nHeight)
{
    // Both buffers are rebuilt from scratch on every call.
    m_backgroundCopy.Release();
    ReleaseBackBuffer();
    if (m_pComposedBackground == nullptr || m_memDC.GetSafeHdc() == nullptr) return;

    std::memset(&m_bitmapHeader, 0, sizeof m_bitmapHeader);
    m_bitmapHeader.biSize = sizeof m_bitmapHeader;
    m_bitmapHeader.biWidth = nWidth;
    m_bitmapHeader.biHeight = nHeight;
    m_bitmapHeader.biPlanes = 1;
    m_bitmapHeader.biBitCount = 32;
    m_bitmapHeader.biCompression = BI_RGB;

    // The back buffer starts out as the composed background: a 32-bit premultiplied DIB
    // section converted from it, transparent where the background is.
    HBITMAP converted = nullptr;
    // If the conversion fails, neither a back buffer nor a copy exists, and CopyBackBuffer then
    // returns FALSE.
    if (m_pComposedBackground->GetHBITMAP(Color(0, 0, 0, 0), &converted) != Ok || converted == nullptr) return;
    m_hBackBuffer = converted;
    // Once selected, anything drawn into m_memDC lands in the back buffer.
    m_hPrevBitmap = m_memDC.SelectObject(m_hBackBuffer);

    // The saved copy from which dirty areas are wiped before the layers draw again.
    if (m_backgroundCopy.Create(&m_memDC, nWidth, nHeight)) {
        // The copy is taken right after conversion, before any layer draws, so it holds only the
        // background.
        m_backgroundCopy.GetDC()->BitBlt(0, 0, nWidth, nHeight, &m_memDC, 0, 0, SRCCOPY);
    }
}

BYTE CLayerDialog::ConstantAlphaFor(int nTransparency)
{
    // Percent values outside 0..100 (bad markup or settings) are held to that range.
    if (nTransparency < 0) nTransparency = 0;
    if (nTransparency > 100) nTransparency = 100;
    // The percentage is inverted into an alpha: 0 gives 255, 25 gives 75*255/100 = 191, and 100 or
    // more gives 0.
    return static_cast<BYTE>((100 - nTransparency) * 255 / 100);
}

void CLayerDialog::PresentBackBuffer()
{
    CWnd* wnd = GetHostWnd();
    if (wnd == nullptr || wnd->GetSafeHwnd() == nullptr || m_memDC.GetSafeHdc() == nullptr) return;
    HWND hWnd = wnd->GetSafeHwnd();
    // A minimised window's rectangle is its icon's: presenting the picture there would grow the
    // icon to the window's size. The restore hands the whole picture again.
    if (::IsIconic(hWnd)) return;
    RECT windowRect;
    ::GetWindowRect(hWnd, &windowRect);
    // The window's current top-left is the destination, so presenting never moves it; the size is
    // the composed m_size.
    POINT destination{windowRect.left, windowRect.top};
    SIZE size = m_size;
    POINT source{0, 0};
    // AC_SRC_ALPHA applies the buffer's own premultiplied alpha per pixel, scaled by the constant
    // alpha.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, ConstantAlphaFor(m_nTransparency), AC_SRC_ALPHA};
    HDC windowDC = ::GetDC(hWnd);
    ::UpdateLayeredWindow(hWnd, windowDC, &destination, &size, m_memDC.GetSafeHdc(), &source, 0, &blend, ULW_ALPHA);
    ::ReleaseDC(hWnd, windowDC);
    // These record how often the window was presented and with which alpha.
    ++m_nPresentCount;
    m_nLastAlpha = blend.SourceConstantAlpha;
}

// Layers marked for step repaint are redrawn first. The frame bitmap is then drawn over panelRect,
// the overlay layer drawn on top at its host position, and the result presented at the window's
// full size with the caller's blend.
void CLayerDialog::PresentFlipFrame(Bitmap* pFrame, const RECT& panelRect, CLayerWnd* pOverlay,
                                    const BLENDFUNCTION& blend)
{
    CWnd* wnd = GetHostWnd();
    if (pFrame == nullptr || wnd == nullptr || m_memDC.GetSafeHdc() == nullptr) return;
    LockEnter(&m_lock);
    std::vector<CLayerWnd*> stepping;
    // CollectStepRepaint returns the topmost layers that need a repaint at each step, and
    // invalidating them draws them into the buffer before the frame is laid over it.
    CollectStepRepaint(stepping);
    for (CLayerWnd* layer : stepping)
        layer->Invalidate(FALSE);
    {
        // The scoped Graphics is destroyed at the end of the block, which flushes its drawing
        // before GDI draws the overlay on the same DC.
        Graphics g(m_memDC.GetSafeHdc());
        g.DrawImage(pFrame, Rect(panelRect.left, panelRect.top, panelRect.right - panelRect.left,
                                 panelRect.bottom - panelRect.top));
    }
    if (pOverlay != nullptr) {
        RECT button;
        pOverlay->GetRectInHost(&button);
        // The overlay draws as if its own top-left were (0, 0), so the viewport is moved to its
        // host rectangle and restored afterwards.
        const CPoint origin = m_memDC.GetViewportOrg();
        m_memDC.SetViewportOrg(button.left, button.top);
        pOverlay->Draw(&m_memDC, nullptr);
        m_memDC.SetViewportOrg(origin);
    }
    HWND hWnd = wnd->GetSafeHwnd();
    // A minimised window's rectangle is its icon's: presenting the picture there would grow the
    // icon to the window's size. The restore hands the whole picture again.
    if (::IsIconic(hWnd)) return;
    RECT windowRect;
    ::GetWindowRect(hWnd, &windowRect);
    POINT destination{windowRect.left, windowRect.top};
    // Unlike PresentBackBuffer, the size here is the window's current rectangle, not m_size.
    SIZE size{windowRect.right - windowRect.left, windowRect.bottom - windowRect.top};
    POINT source{0, 0};
    // UpdateLayeredWindow takes a non-const BLENDFUNCTION pointer, so it gets a local copy.
    BLENDFUNCTION copy = blend;
    HDC windowDC = ::GetDC(hWnd);
    ::UpdateLayeredWindow(hWnd, windowDC, &destination, &size, m_memDC.GetSafeHdc(), &source, 0, &copy, ULW_ALPHA);
    ::ReleaseDC(hWnd, windowDC);
    ++m_nPresentCount;
    m_nLastAlpha = blend.SourceConstantAlpha;
    LockLeave(&m_lock);
}

// A child's Update climbs to this host and is presented directly.
void CLayerDialog::Update(CLayerWnd* pLayer) { Present(pLayer); }

void CLayerDialog::Present(CLayerWnd* pLayer)
{
    if (pLayer == nullptr || m_memDC.GetSafeHdc() == nullptr) return;
    // The layer draws itself at its host position into the back buffer, and then the whole buffer
    // is presented.
    pLayer->DrawAt(&m_memDC);
    PresentBackBuffer();
}

void CLayerDialog::InvalidateRect(const RECT* lpRect, BOOL bErase)
{
    if (GetHostWnd() == nullptr || m_memDC.GetSafeHdc() == nullptr) return;
    LockEnter(&m_lock);
    // An erase redraws every layer with no clip; otherwise only layers that meet lpRect are drawn,
    // clipped to it.
    if (bErase) {
        Draw(&m_memDC, nullptr);
    } else {
        if (lpRect != nullptr) {
            // SelectClipRgn keeps its own copy of the region, so the handle can be deleted at
            // once.
            HRGN clip = ::CreateRectRgnIndirect(lpRect);
            m_memDC.SelectClipRgn(clip);
            ::DeleteObject(clip);
        }
        Draw(&m_memDC, lpRect);
        // No clip at all afterwards: a rectangle of today's size would stay on the DC and cut
        // every later frame short once the window grows (a panel filled while its window is
        // still being built repaints before the window has its final size).
        if (lpRect != nullptr) m_memDC.SelectClipRgn(nullptr);
    }
    PresentBackBuffer();
    LockLeave(&m_lock);
}

void CLayerDialog::OnMouseMove(UINT nFlags, CPoint point)
{
    // LayerFromPoint returns only leaves, so a container or empty spot counts as hovering over
    // nothing.
    CLayerWnd* layer = LayerFromPoint(point);
    if (layer == nullptr || layer->IsContainer()) {
        if (m_pHoveredLayer != nullptr) {
            CLayerWnd* old = m_pHoveredLayer;
            m_pHoveredLayer = nullptr;
            old->OnMouseLeave();
        } else {
            ::SetCursor(SharedArrowCursor());
        }
        return;
    }
    CRect inHost;
    layer->GetRectInHost(&inHost);
    // The point becomes relative to the layer's top-left in host coordinates.
    const CPoint local = point - inHost.TopLeft();
    if (layer == m_pHoveredLayer) {
        layer->OnMouseMove(nFlags, local);
        return;
    }
    if (m_pHoveredLayer != nullptr) m_pHoveredLayer->OnMouseLeave();
    // A disabled layer leaves the old record in place; it is told again at the next move.
    if (layer->IsEnabled(TRUE)) {
        layer->SetHovered(TRUE);
        m_pHoveredLayer = layer;
        layer->OnMouseMove(nFlags, local);
    }
}

// A layer's destructor calls this so that no dangling hover pointer is kept.
void CLayerDialog::ForgetHoveredLayer(const CLayerWnd* pLayer)
{
    if (m_pHoveredLayer == pLayer) m_pHoveredLayer = nullptr;
}

BOOL CLayerDialog::CopyBackBuffer(std::vector<DWORD>& pixels, CSize& size) const
{
    if (m_hBackBuffer == nullptr) return FALSE;
    ::GdiFlush();
    DIBSECTION section{};
    if (::GetObjectW(m_hBackBuffer, sizeof section, &section) != sizeof section || section.dsBm.bmBits == nullptr ||
        section.dsBm.bmBitsPixel != 32) {
        return FALSE;
    }
    const int width = section.dsBm.bmWidth;
    const int height = section.dsBm.bmHeight;
    const bool bottomUp = section.dsBmih.biHeight > 0;
    const auto* bits = static_cast<const BYTE*>(section.dsBm.bmBits);
    pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // A positive biHeight means the DIB stores rows bottom-up. The copy is always top-down:
        // with height 3, output row 0 comes from stored row 2.
        const int row = bottomUp ? height - 1 - y : y;
        std::memcpy(&pixels[static_cast<size_t>(y) * width],
                    bits + static_cast<size_t>(row) * section.dsBm.bmWidthBytes, static_cast<size_t>(width) * 4);
    }
    size = CSize(width, height);
    return TRUE;
}

BOOL CLayerDialog::SaveBackBufferPng(LPCWSTR lpszPath) const
{
    std::vector<DWORD> pixels;
    CSize size;
    if (!CopyBackBuffer(pixels, size)) return FALSE;
    // The buffer holds premultiplied alpha, so it is wrapped as PARGB with a stride of four bytes
    // per pixel.
    Bitmap bitmap(size.cx, size.cy, size.cx * 4, PixelFormat32bppPARGB, reinterpret_cast<BYTE*>(pixels.data()));
    return SavePngFile(&bitmap, lpszPath);
}
