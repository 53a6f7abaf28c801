/*
 * Ends the skin dialog hosting the window with nResult; without a window, dialog or handle nothing
 * happens.
 */
#include "shell/HostDialog.h"

#include "ui/SkinDialog.h"

void EndHostDialog(CLayerWnd* pWindow, int nResult)
{
    if (pWindow == nullptr) return;
    auto* dialog = dynamic_cast<CxSkinDialog*>(pWindow->GetHostLayer());
    if (dialog != nullptr && dialog->GetSafeHwnd() != nullptr) dialog->EndDialog(nResult);
}
