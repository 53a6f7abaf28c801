#pragma once
// The root layer of a tree together with the per-pixel-alpha window that shows it: owns the
// 32-bit back buffer the tree draws into, composes the window background, and presents the
// buffer with UpdateLayeredWindow. Every repaint request of the tree ends here.
#include <vector>

#include "ui/LayerBuffer.h"
#include "ui/LayerWnd.h"

namespace Gdiplus {
class Bitmap;
class GraphicsPath;
}  // namespace Gdiplus

class CLayerDialog : public CLayerWnd {
public:
    CLayerDialog();
    ~CLayerDialog() override;

    // Present: redraws that layer alone into the back buffer and presents the window.
    void Update(CLayerWnd* pLayer) override;
    // Hover tracking: only the layer under the pointer is hovered. point is in window coordinates.
    void OnMouseMove(UINT nFlags, CPoint point) override;
    // Repaints the back buffer (all of it with bErase, else only the rectangle) and presents it.
    void InvalidateRect(const RECT* lpRect, BOOL bErase) override;

    // Window transparency percent (0 opaque, 100 invisible); used from the next present.
    virtual void SetTransparencyValue(int nPercent);
    // Loads the skin image behind the tree; it takes effect at the next SetupWindow.
    virtual void SetBackgroundImage(LPCWSTR lpszPath);
    // Composes the background (image or grey), builds the back buffer and centres the window.
    virtual void SetupWindow(int nWidth, int nHeight, Gdiplus::GraphicsPath* pOutline, int nBorderWidth,
                             DWORD dwBorderColor);

    // Makes the window layered and creates the memory DC; called before anything is drawn.
    void AttachHost(CWnd* pWnd);
    void Present(CLayerWnd* pLayer);
    int GetTransparencyValue() const { return m_nTransparency; }
    CSize GetBufferSize() const { return m_size; }
    CLayerWnd* GetHoveredLayer() const { return m_pHoveredLayer; }
    // Called when a layer of the tree goes away.
    void ForgetHoveredLayer(const CLayerWnd* pLayer);
    // Presents one frame of a panel animation made outside the layer tree: under the host's
    // lock the layers that repaint at every step are invalidated, the frame is drawn at the
    // panel's rectangle, the overlay layer (the switch button) on top, and the buffer is shown.
    void PresentFlipFrame(Gdiplus::Bitmap* pFrame, const RECT& panelRect, CLayerWnd* pOverlay,
                          const BLENDFUNCTION& blend);
    // SourceConstantAlpha for a transparency percent: 0 gives 255, 50 gives 127, 100 gives 0.
    static BYTE ConstantAlphaFor(int nTransparency);

    // --- test hooks ----------------------------------------------------------------------
    // A top-down copy of the back buffer as premultiplied ARGB; FALSE without one.
    BOOL CopyBackBuffer(std::vector<DWORD>& pixels, CSize& size) const;
    // The back buffer as a PNG file (what the window shows, with its alpha).
    BOOL SaveBackBufferPng(LPCWSTR lpszPath) const;
    // What the presents sent so far.
    int GetPresentCount() const { return m_nPresentCount; }
    BYTE GetLastPresentedAlpha() const { return m_nLastAlpha; }

protected:
    void PresentBackBuffer();
    void ResizeBuffers(int nWidth, int nHeight);
    void ReleaseBackBuffer();
    CDC* GetMemDC() { return &m_memDC; }
    CLayerBuffer& GetBackgroundCopy() { return m_backgroundCopy; }

    CLayerWnd* m_pHoveredLayer = nullptr;
    CDC m_memDC;
    HGDIOBJ m_hPrevBitmap = nullptr;
    HBITMAP m_hBackBuffer = nullptr;
    BITMAPINFOHEADER m_bitmapHeader{};
    Gdiplus::Bitmap* m_pBackgroundImage = nullptr;
    CLayerBuffer m_backgroundCopy;
    Gdiplus::Bitmap* m_pComposedBackground = nullptr;
    CSize m_size;
    int m_nTransparency = 0;
    CRITICAL_SECTION m_lock;

private:
    int m_nPresentCount = 0;
    BYTE m_nLastAlpha = 0;
};
