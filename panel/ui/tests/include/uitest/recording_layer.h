/*
 * Builds on the logging layer with every button noted, and adds readouts tests check afterwards:
 * how often it drew, where the viewport origin was, which rectangles reached it as a root, and
 * which thread delivered a layer message. Drawing fills the layer's rectangle with its colour
 * unless it is a container, then lets the base class draw its children over it. A root with
 * neither parent nor host layer keeps invalidations instead of forwarding them, which makes it a
 * sink for checking how invalidations climb the tree.
 */
#pragma once
// A layer for tests: logs the operations it receives and paints itself as a solid colour.
#include <windows.h>
#include <gdiplus.h>

#include <string>
#include <vector>

#include "ui/LayerWnd.h"
#include "uitest/logging_layer.h"

namespace uitest {

class RecordingLayer : public LoggingLayer<CLayerWnd, true> {
public:
    RecordingLayer(std::vector<std::string>* log, std::string name, BOOL container = FALSE,
                   Gdiplus::ARGB color = 0xFFFF0000)
        : LoggingLayer(log, std::move(name)), m_container(container), m_color(color)
    {}

    void Draw(CDC* pDC, const RECT* pClip) override
    {
        ++drawCount;
        // Taken before any painting; for a at (10,10) in the root the tests expect (10,10), the
        // offset the tree applied.
        lastOrigin = pDC->GetViewportOrg();
        if (!m_container) {
            Gdiplus::Graphics g(pDC->GetSafeHdc());
            Gdiplus::SolidBrush brush{Gdiplus::Color(m_color)};
            // Fills from (0,0) because the viewport origin already sits at the layer's place.
            g.FillRectangle(&brush, 0, 0, m_rect.Width(), m_rect.Height());
        }
        // Runs after the fill so children paint over their parent.
        CLayerWnd::Draw(pDC, pClip);
    }
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        Note("filter" + std::to_string(pMsg->message));
        return CLayerWnd::PreTranslateMessage(pMsg);
    }
    BOOL OnMouseWheel(UINT f, short d, CPoint p) override
    {
        if (acceptWheel) {
            Note("wheel");
            return TRUE;
        }
        return CLayerWnd::OnMouseWheel(f, d, p);
    }
    void InvalidateRect(const RECT* r, BOOL erase) override
    {
        // Only a topmost layer keeps the rectangle, in its own coordinates; any other layer passes
        // it on.
        if (GetParent() == nullptr && GetHostLayer() == nullptr) {
            invalidations.push_back(*r);
            lastErase = erase;
            return;
        }
        CLayerWnd::InvalidateRect(r, erase);
    }
    LRESULT OnLayerMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        Note("layermsg" + std::to_string(message));
        // Lets a test tell which thread delivered the message.
        layerMessageThread = ::GetCurrentThreadId();
        lastLayerParam = wParam;
        (void)lParam;
        return 0;
    }
    BOOL IsContainer() const override { return m_container; }
    BOOL NeedsStepRepaint() const override { return stepRepaint; }

    void SetColor(Gdiplus::ARGB color) { m_color = color; }

    int drawCount = 0;
    CPoint lastOrigin;
    BOOL acceptWheel = FALSE;
    BOOL stepRepaint = FALSE;
    std::vector<CRect> invalidations;
    BOOL lastErase = FALSE;
    DWORD layerMessageThread = 0;
    WPARAM lastLayerParam = 0;

private:
    // Drives both IsContainer and whether Draw fills.
    BOOL m_container;
    Gdiplus::ARGB m_color;
};

}  // namespace uitest
