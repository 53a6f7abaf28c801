#pragma once
// A test layer over any layer class that notes the mouse, key and focus input it receives in a
// log, as "<name>:<what>[@x,y]", before the layer class handles it. The right button and double
// clicks are noted only where the test asks for them (kEveryButton).
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/LayerWnd.h"

namespace uitest {

template <typename Layer, bool kEveryButton = false>
class LoggingLayer : public Layer {
public:
    LoggingLayer(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}

    void OnLButtonDown(UINT f, CPoint p) override
    {
        Note("down", p);
        Layer::OnLButtonDown(f, p);
    }
    void OnLButtonUp(UINT f, CPoint p) override
    {
        Note("up", p);
        Layer::OnLButtonUp(f, p);
    }
    void OnRButtonDown(UINT f, CPoint p) override
    {
        if constexpr (kEveryButton) Note("rdown", p);
        Layer::OnRButtonDown(f, p);
    }
    void OnRButtonUp(UINT f, CPoint p) override
    {
        if constexpr (kEveryButton) Note("rup", p);
        Layer::OnRButtonUp(f, p);
    }
    void OnLButtonDblClk(UINT f, CPoint p) override
    {
        if constexpr (kEveryButton) Note("dbl", p);
        Layer::OnLButtonDblClk(f, p);
    }
    void OnMouseMove(UINT f, CPoint p) override
    {
        Note("move", p);
        Layer::OnMouseMove(f, p);
    }
    LRESULT OnMouseLeave() override
    {
        Note("leave");
        return Layer::OnMouseLeave();
    }
    void OnKeyDown(UINT c, UINT r, UINT f) override
    {
        Note("key" + std::to_string(c));
        Layer::OnKeyDown(c, r, f);
    }
    // Noted only: the test sees where the focus went without the layer reacting.
    void OnKillFocus(CLayerWnd* pNew) override { Note(pNew ? "killfocus" : "killfocus-none"); }

    const std::string& Name() const { return m_name; }

protected:
    void Note(const std::string& what, CPoint p) { Note(what + "@" + std::to_string(p.x) + "," + std::to_string(p.y)); }
    void Note(const std::string& what)
    {
        if (m_log) m_log->push_back(m_name + ":" + what);
    }

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

}  // namespace uitest
