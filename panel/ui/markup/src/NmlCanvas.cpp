/*
 * Applies markup attributes to a panel-like skin object, either one the caller passes in or a new
 * panel the canvas creates itself. SetAttribute first hands every attribute to the common element
 * handling in CNmlObject, then to SetOwnAttribute for canvas-only names, and ORs the two results.
 * An attribute therefore counts as handled when either level takes it. A skin-controls exception
 * thrown while the canvas part runs is swallowed and reported as handled.
 */
#include "markup/NmlCanvas.h"

#include "panels/SkinPanel.h"
#include "ui/SkinHelpers.h"

CNmlCanvas* CNmlCanvas::CreateInstance(IxSkinObject* pExisting) { return new CNmlCanvas(pExisting); }

CNmlCanvas::CNmlCanvas(IxSkinObject* pExisting)
{
    // With no existing object the canvas makes its own panel; the cast through CxSkinObject
    // converts it to the stored interface type.
    m_pSkinObject = pExisting != nullptr ? pExisting : static_cast<CxSkinObject*>(new CxSkinPanel);
}

int CNmlCanvas::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    const int common = CNmlObject::SetAttribute(name, value);
    // Empty values, and canvases without a skin object, stop after the common handling.
    if (m_pSkinObject == nullptr || value.empty()) return common;
    try {
        // Both results are 0 or 1, so the OR gives 1 when either level recognised the name.
        return SetOwnAttribute(name, value) | common;
    } catch (CxSkinControlsException* e) {
        // The thrown exception object is freed through Delete. Returning 1 marks the attribute as
        // consumed even though applying it failed.
        e->Delete();
        return 1;
    }
}

int CNmlCanvas::SetOwnAttribute(const std::wstring& name, const std::wstring& value)
{
    // Either cast may be null, depending on the wrapped object's concrete type; each branch checks
    // the one it uses.
    auto* layer = dynamic_cast<CLayerWnd*>(m_pSkinObject);
    auto* panel = dynamic_cast<IxSkinPanel*>(m_pSkinObject);
    if (name == L"Name") {
        if (IHandler* handler = Host().CreateHandler(value)) {
            if (auto* object = dynamic_cast<CxSkinObject*>(m_pSkinObject)) object->AttachHandler(handler);
            // The handler gets the layer window even when the cast above gave null.
            handler->SetWindow(layer);
        }
    } else if (name == L"Background.Image") {
        // Without a panel, Background.Image is still reported as handled.
        if (panel == nullptr) return 1;
        if (Gdiplus::Bitmap* image = LoadImageFile(SkinPath(value))) panel->SetBackgroundImage(image);
    } else if (name == L"Stretch") {
        const int mode = NmlParseStretch(value);
        // NmlParseStretch gives -1 for unknown words, which leaves the stretch mode as it was.
        if (mode >= 0 && layer != nullptr) layer->SetStretchMode(mode);
    } else if (name == L"Scroll.cx" || name == L"Scroll.cy") {
        // The second argument picks the axis: true for Scroll.cy, false for Scroll.cx.
        if (panel != nullptr) panel->SetScrollMax(NmlParseInt(value), name == L"Scroll.cy");
    } else if (name == L"Page.cx" || name == L"Page.cy") {
        if (panel != nullptr) panel->SetPageSize(NmlParseInt(value), name == L"Page.cy");
    } else if (name == L"Animate.Style") {
        if (panel != nullptr)
            panel->SetAnimateStyle(value == L"D3D" ? kAnimateD3D : value == L"2D" ? kAnimate2D : kAnimateNone);
    } else if (name == L"Visibility") {
        // Only the exact word "Hidden" hides the layer; any other non-empty value shows it.
        if (layer != nullptr) layer->SetVisible(value != L"Hidden", TRUE);
    } else {
        // 0 tells the caller the name is not a canvas attribute.
        return 0;
    }
    return 1;
}
