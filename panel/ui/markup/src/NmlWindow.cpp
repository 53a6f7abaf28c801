/*
 * Applies window markup directly to the skinned dialog the element wraps. Unlike the other
 * elements, SetAttribute does not pass names to the base element first. It handles the name,
 * title, images, layering, placement and size itself, and returns 0 for anything else.
 */
#include "markup/NmlWindow.h"

#include "ui/SkinDialog.h"
#include "ui/SkinHelpers.h"

CNmlWindow* CNmlWindow::CreateInstance(IxSkinObject* pDialog) { return new CNmlWindow(pDialog); }

CxSkinDialog* CNmlWindow::GetDialog() const { return dynamic_cast<CxSkinDialog*>(m_pSkinObject); }

int CNmlWindow::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    CxSkinDialog* dialog = GetDialog();
    if (dialog == nullptr || value.empty()) return 0;

    if (name == L"Name") {
        // A handler is attached only when the host makes one for this name; the dialog's name is
        // set either way.
        if (IHandler* handler = Host().CreateHandler(value)) {
            dialog->AttachHandler(handler);
            handler->SetWindow(dialog->GetLayerPart());
        }
        dialog->SetName(value);
    } else if (name == L"Title") {
        dialog->SetWindowText(Host().TranslateText(value).c_str());
    } else if (name == L"Background.Image") {
        dialog->SetBackgroundImage(SkinPath(value).c_str());
    } else if (name == L"Stretch") {
        const int mode = NmlParseStretch(value);
        if (mode >= 0) dialog->GetLayerPart()->SetStretchMode(mode);
    } else if (name == L"AllowsTransparency") {
        // Recognised; every skinned window is layered anyway.
    } else if (name == L"Opacity") {
        dialog->SetTransparency(NmlOpacityToTransparency(value), FALSE);
    } else if (name == L"Topmost") {
        // Before the window exists, Topmost is dropped, though the attribute still counts as
        // handled.
        if (dialog->GetSafeHwnd() != nullptr) {
            ::SetWindowPos(dialog->GetSafeHwnd(), value == L"True" ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                           SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
        }
    } else if (name == L"AutoHidden") {
        dialog->SetAutoHide(value == L"True");
    } else if (name == L"Width") {
        // Both sizes are kept, so setting either Width or Height resizes using the other's last
        // value.
        m_nWidth = NmlParseInt(value);
        dialog->SetSize(m_nWidth, m_nHeight);
    } else if (name == L"Height") {
        m_nHeight = NmlParseInt(value);
        dialog->SetSize(m_nWidth, m_nHeight);
    } else if (name == L"CornerRadius") {
        dialog->SetCornerRadius(NmlParseInt(value));
    } else {
        return 0;
    }
    return 1;
}
