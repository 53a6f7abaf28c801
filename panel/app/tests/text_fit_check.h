#pragma once
// The text-fit check: every text the toolkit draws in a window, measured with the toolkit's own
// text measurement against the box it is drawn in. A text is wrong when it is cut (wider or
// taller than its box), when wrapping has to break a word because the word alone is wider than
// the box, or when it lands on another text or on another control. A text or control is wrong
// too when any canvas, panel or window around it cuts it, and a combo box when it shows none of
// its items; an open drop list when it cuts an item.
#include <windows.h>
#include <gdiplus.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/ControlText.h"
#include "ui/LayerWnd.h"
#include "ui/SkinButton.h"
#include "ui/SkinComboBox.h"
#include "ui/SkinDropList.h"
#include "ui/SkinMenu.h"
#include "ui/SkinMenuItem.h"
#include "ui/SkinSlider.h"
#include "ui/SkinStatic.h"
#include "ui/SkinTextBox.h"

namespace textfit {

// Texts and controls touch at their edges: a shared pixel row is no overlap.
constexpr LONG kOverlapSlack = 1;

struct DrawnText {
    std::wstring control;
    std::wstring text;
    RECT box;    // where the control draws it (window coordinates)
    RECT drawn;  // where it lands
    const CLayerWnd* owner;
};

struct Finding {
    std::wstring control;
    std::wstring text;
    std::wstring problem;
};

inline RECT Offset(const RECT& rect, LONG dx, LONG dy)
{
    return RECT{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

inline bool Overlap(const RECT& a, const RECT& b)
{
    return std::min(a.right, b.right) - std::max(a.left, b.left) > kOverlapSlack &&
           std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > kOverlapSlack;
}

inline bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

inline std::wstring NameOf(const CLayerWnd* layer)
{
    const auto* control = dynamic_cast<const CxSkinCtrl*>(layer);
    return control != nullptr && !control->GetName().empty() ? control->GetName() : L"(unnamed)";
}

inline std::wstring SizeText(const RECT& rect)
{
    return std::to_wstring(rect.right - rect.left) + L"x" + std::to_wstring(rect.bottom - rect.top) + L" at " +
           std::to_wstring(rect.left) + L"," + std::to_wstring(rect.top);
}

inline bool IsAncestor(const CLayerWnd* ancestor, const CLayerWnd* layer)
{
    for (const CLayerWnd* at = layer; at != nullptr; at = at->GetParent())
        if (at == ancestor) return true;
    return false;
}

// Controls a text must not land on: what the user works with.
inline bool IsInteractive(const CLayerWnd* layer)
{
    return dynamic_cast<const CxSkinButton*>(layer) != nullptr || dynamic_cast<const CxSkinSlider*>(layer) != nullptr ||
           dynamic_cast<const CxSkinComboBox*>(layer) != nullptr ||
           dynamic_cast<const CxSkinTextBox*>(layer) != nullptr;
}

class Checker {
public:
    // Every visible text below root (a window's layer part, or a page of it), and the
    // interactive controls; window is the client area of the window that shows them.
    void CollectWindow(CLayerWnd* root, const RECT& window)
    {
        RECT area{};
        root->GetRectInHost(&area);
        const Clip whole{window, {L"the window", L"the window", L"the window", L"the window"}};
        if (!Inside(area, window))
            m_findings.push_back({NameOf(root), L"", L"cut by " + whole.CutBy(area) + L": " + SizeText(area)});
        Collect(root, whole.Within(area, NameOf(root)));
    }

    // The items of an open drop list, each measured in both of its looks against the width the
    // list gives every item, shown or scrolled away.
    void CollectDropList(const std::wstring& combo, const CxSkinDropList& list)
    {
        Gdiplus::Bitmap canvas(1, 1, PixelFormat32bppARGB);
        Gdiplus::Graphics graphics(&canvas);
        const LONG width = list.GetListArea().Width();
        for (int i = 0; i < list.GetCount(); ++i) {
            const CDropListItem* item = list.GetItem(i);
            if (item == nullptr || item->text.empty()) continue;
            if (item->styles[0].font == nullptr && item->styles[1].font == nullptr) {
                m_findings.push_back({combo, item->text, L"the open list drew no font for its items"});
                return;
            }
            // MeasureWidth adds the pixel the list keeps free after the text.
            const int needed = item->MeasureWidth(&graphics) - 1;
            if (needed > width) {
                m_findings.push_back({combo, item->text,
                                      L"cut by the open list: needs " + std::to_wstring(needed) + L", list is " +
                                          std::to_wstring(width)});
            }
        }
    }

    // The items of an open popup menu (menu coordinates); the menu measures them as it draws.
    void CollectMenu(CxSkinMenu& menu)
    {
        for (int i = 0; i < menu.GetItemCount(); ++i) {
            IxSkinMenuItem* item = menu.GetItem(i);
            const std::wstring text = item->GetText();
            if (text.empty()) continue;
            if (item->IsTextTruncated()) m_findings.push_back({item->GetName(), text, L"cut by the menu's width"});
        }
    }

    // The findings, with the overlaps between the collected texts and controls.
    std::vector<Finding> Findings() const
    {
        std::vector<Finding> all = m_findings;
        for (size_t i = 0; i < m_texts.size(); ++i) {
            const DrawnText& a = m_texts[i];
            for (size_t j = i + 1; j < m_texts.size(); ++j) {
                const DrawnText& b = m_texts[j];
                if (a.owner == b.owner || !Overlap(a.drawn, b.drawn)) continue;
                all.push_back({a.control, a.text, L"overlaps the text \"" + b.text + L"\" of " + b.control});
            }
            for (const auto& [layer, rect] : m_controls) {
                if (IsAncestor(layer, a.owner) || IsAncestor(a.owner, layer) || !Overlap(a.drawn, rect)) continue;
                const auto* control = dynamic_cast<const CxSkinCtrl*>(layer);
                all.push_back({a.control, a.text, L"overlaps the control " + (control ? control->GetName() : L"?")});
            }
        }
        return all;
    }

private:
    // What every canvas, panel and the window around a layer leave visible of it, with the name
    // of the one that sets each edge (left, top, right, bottom).
    struct Clip {
        RECT rect;
        std::wstring edge[4];

        Clip Within(const RECT& inner, const std::wstring& name) const
        {
            Clip narrowed = *this;
            LONG* const edges[4] = {&narrowed.rect.left, &narrowed.rect.top, &narrowed.rect.right,
                                    &narrowed.rect.bottom};
            const LONG limits[4] = {inner.left, inner.top, inner.right, inner.bottom};
            for (int i = 0; i < 4; ++i) {
                const bool narrower = i < 2 ? limits[i] > *edges[i] : limits[i] < *edges[i];
                if (!narrower) continue;
                *edges[i] = limits[i];
                narrowed.edge[i] = name;
            }
            return narrowed;
        }
        // The names of the edges the rectangle crosses.
        std::wstring CutBy(const RECT& box) const
        {
            const bool crossed[4] = {
                box.left<rect.left, box.top<rect.top, box.right> rect.right, box.bottom> rect.bottom};
            const wchar_t* const side[4] = {L"left", L"top", L"right", L"bottom"};
            std::wstring names;
            for (int i = 0; i < 4; ++i) {
                if (!crossed[i]) continue;
                if (!names.empty()) names += L", ";
                names += edge[i] + L" (" + side[i] + L")";
            }
            return names;
        }
    };

    void Collect(CLayerWnd* parent, const Clip& clip)
    {
        for (CLayerWnd* child = parent->GetFirstChild(); child != nullptr; child = parent->GetNextChild(child)) {
            if (!child->IsVisible()) continue;
            RECT rect{};
            child->GetRectInHost(&rect);
            // What lies wholly outside its container (a scrolled list, a paged panel) is not
            // shown; what lies partly outside is cut by it.
            if (!Overlap(rect, clip.rect)) continue;
            if (auto* control = dynamic_cast<CxSkinCtrl*>(child)) {
                if (!Inside(rect, clip.rect) && (!control->GetText().empty() || IsInteractive(child))) {
                    m_findings.push_back({NameOf(child), control->GetText(),
                                          L"cut by " + clip.CutBy(rect) + L": its box is " + SizeText(rect) +
                                              L", the visible part " + SizeText(clip.rect)});
                }
                Measure(*control, rect);
            }
            if (IsInteractive(child)) m_controls.push_back({child, rect});
            Collect(child, clip.Within(rect, NameOf(child)));
        }
    }

    void Measure(CxSkinCtrl& control, const RECT& rect)
    {
        RECT box{};
        INT flags = 0;
        std::wstring text = control.GetText();
        ControlTextFit fit;
        if (auto* combo = dynamic_cast<CxSkinComboBox*>(&control)) {
            if (combo->GetCount() > 0 && combo->GetCurSel() < 0) {
                m_findings.push_back(
                    {control.GetName(), L"", L"shows none of its " + std::to_wstring(combo->GetCount()) + L" items"});
            }
            text = combo->GetDisplayText();
            box = combo->GetLabelRect();
            std::unique_ptr<Gdiplus::Font> font = CreateControlFont(control);
            if (text.empty() || font == nullptr) return;
            MeasureTextFit(text, *font, Gdiplus::StringFormatFlagsNoWrap, box.right - box.left, box.bottom - box.top, 0,
                           1, fit);
        } else if (auto* button = dynamic_cast<CxSkinButton*>(&control)) {
            box = button->GetTextRect();
            if (text.empty() || !MeasureControlText(control, box, flags, fit)) return;
        } else if (auto* label = dynamic_cast<CxSkinStatic*>(&control)) {
            box = RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top};
            flags = static_cast<INT>(label->GetStringFormatFlags());
            if (text.empty() || !MeasureControlText(control, box, flags, fit)) return;

        } else {
            return;
        }
        const RECT boxInWindow = Offset(box, rect.left, rect.top);
        const RECT drawn{boxInWindow.left + static_cast<LONG>(fit.drawn.X) + kOverlapSlack,
                         boxInWindow.top + static_cast<LONG>(fit.drawn.Y),
                         boxInWindow.left + static_cast<LONG>(fit.drawn.X + fit.drawn.Width) - kOverlapSlack,
                         boxInWindow.top + static_cast<LONG>(fit.drawn.Y + fit.drawn.Height)};
        const std::wstring name = control.GetName().empty() ? L"(unnamed)" : control.GetName();
        if (fit.cut) {
            m_findings.push_back({name, text,
                                  L"needs " + std::to_wstring(static_cast<int>(fit.needed.Width + 0.99f)) + L"x" +
                                      std::to_wstring(static_cast<int>(fit.needed.Height + 0.99f)) + L" (one line " +
                                      std::to_wstring(static_cast<int>(fit.oneLineWidth + 0.99f)) + L"), box is " +
                                      std::to_wstring(box.right - box.left) + L"x" +
                                      std::to_wstring(box.bottom - box.top)});
        }
        if (fit.brokenInWord) {
            m_findings.push_back({name, text,
                                  L"breaks inside the word \"" + fit.brokenWord + L"\" (box width " +
                                      std::to_wstring(box.right - box.left) + L")"});
        }
        m_texts.push_back({name, text, boxInWindow, drawn, &control});
    }

    std::vector<DrawnText> m_texts;
    std::vector<std::pair<const CLayerWnd*, RECT>> m_controls;
    std::vector<Finding> m_findings;
};

}  // namespace textfit
