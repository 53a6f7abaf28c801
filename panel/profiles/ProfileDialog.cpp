/*
 * A popup dialog built from a markup file. FromLayer lets a layer window reach the profile dialog
 * that hosts it, and a single process-wide hook runs on each dialog after the base initialization.
 */
#include "profiles/ProfileDialog.h"

#include "base/Resource.h"
#include "ui/LayerWnd.h"

namespace {

// A function-local static, so the hook exists on first use; it stays empty until SetShownHook
// assigns one.
std::function<void(CProfileDialog&)>& ShownHook()
{
    static std::function<void(CProfileDialog&)> hook;
    return hook;
}

}  // namespace

CProfileDialog::CProfileDialog(CWnd* pParent, const std::wstring& markupPath) : CUIDialog(IDD_POPUP_DIALOG, pParent)
{
    SetMarkupPath(markupPath);
}

CProfileDialog* CProfileDialog::FromLayer(CLayerWnd* pLayer)
{
    return pLayer != nullptr ? dynamic_cast<CProfileDialog*>(pLayer->GetHostLayer()) : nullptr;
}

void CProfileDialog::SetShownHook(std::function<void(CProfileDialog&)> hook) { ShownHook() = std::move(hook); }

BOOL CProfileDialog::OnInitDialog()
{
    const BOOL result = CUIDialog::OnInitDialog();
    if (ShownHook()) ShownHook()(*this);
    return result;
}
