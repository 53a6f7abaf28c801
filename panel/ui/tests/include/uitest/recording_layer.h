#pragma once
// A layer for tests: logs the operations it receives and paints itself as a solid colour.
#include <windows.h>
#include <gdiplus.h>

#include <string>
#include <vector>

#include "ui/LayerWnd.h"

namespace uitest {

class RecordingLayer : public CLayerWnd {
public:
    RecordingLayer(std::vector<std::string>* log, std::string name, BOOL container = FALSE,
                   Gdiplus::ARGB color = 0xFFFF0000)
        : m_log(log), m_name(std::move(name)), m_container(container), m_color(color)
    {}

    void Draw(CDC* pDC, const RECT* pClip) override
    {
        ++drawCount;
        lastOrigin = pDC->GetViewportOrg();
        if (!m_container) {
            Gdiplus::Graphics g(pDC->GetSafeHdc());
            Gdiplus::SolidBrush brush{Gdiplus::Color(m_color)};
            g.FillRectangle(&brush, 0, 0, m_rect.Width(), m_rect.Height());
        }
        CLayerWnd::Draw(pDC, pClip);
    }
    void OnLButtonDown(UINT f, CPoint p) override
    {
        Note("down", p);
        CLayerWnd::OnLButtonDown(f, p);
    }
    void OnLButtonUp(UINT f, CPoint p) override
    {
        Note("up", p);
        CLayerWnd::OnLButtonUp(f, p);
    }
    void OnRButtonDown(UINT f, CPoint p) override
    {
        Note("rdown", p);
        CLayerWnd::OnRButtonDown(f, p);
    }
    void OnRButtonUp(UINT f, CPoint p) override
    {
        Note("rup", p);
        CLayerWnd::OnRButtonUp(f, p);
    }
    void OnLButtonDblClk(UINT f, CPoint p) override
    {
        Note("dbl", p);
        CLayerWnd::OnLButtonDblClk(f, p);
    }
    void OnMouseMove(UINT f, CPoint p) override
    {
        Note("move", p);
        CLayerWnd::OnMouseMove(f, p);
    }
    LRESULT OnMouseLeave() override
    {
        Note("leave");
        return CLayerWnd::OnMouseLeave();
    }
    void OnKeyDown(UINT c, UINT r, UINT f) override
    {
        Note("key" + std::to_string(c));
        CLayerWnd::OnKeyDown(c, r, f);
    }
    void OnKillFocus(CLayerWnd* pNew) override { Note(pNew ? "killfocus" : "killfocus-none"); }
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
        layerMessageThread = ::GetCurrentThreadId();
        lastLayerParam = wParam;
        (void)lParam;
        return 0;
    }
    BOOL IsContainer() const override { return m_container; }
    BOOL NeedsStepRepaint() const override { return stepRepaint; }

    void SetColor(Gdiplus::ARGB color) { m_color = color; }
    const std::string& Name() const { return m_name; }

    int drawCount = 0;
    CPoint lastOrigin;
    BOOL acceptWheel = FALSE;
    BOOL stepRepaint = FALSE;
    std::vector<CRect> invalidations;
    BOOL lastErase = FALSE;
    DWORD layerMessageThread = 0;
    WPARAM lastLayerParam = 0;

private:
    void Note(const std::string& what, CPoint p) { Note(what + "@" + std::to_string(p.x) + "," + std::to_string(p.y)); }
    void Note(const std::string& what)
    {
        if (m_log) m_log->push_back(m_name + ":" + what);
    }

    std::vector<std::string>* m_log;
    std::string m_name;
    BOOL m_container;
    Gdiplus::ARGB m_color;
};

}  // namespace uitest
