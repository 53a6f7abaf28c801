/*
 * Builds skinned popup menus from markup files in the skin folder and tears them down.
 * LoadPopupMenu fills a menu the caller owns, and DestroyPopupMenu frees it and clears the
 * caller's pointer.
 */
#include "shell/PopupMenu.h"

#include "base/Resource.h"
#include "markup/NmlController.h"
#include "shell/AppServices.h"
#include "shell/AppSettings.h"
#include "shell/UIDialog.h"
#include "ui/SkinMenu.h"

bool LoadPopupMenu(CxSkinMenu& menu, CWnd* pParent, const std::wstring& markupName)
{
    // The menu's layers live until its window is gone: its items report after it hid.
    menu.SetReleaseLayersLate(TRUE);
    // After a false return the menu may already hold a window. DestroyPopupMenu handles both a
    // created and an uncreated menu.
    if (!menu.CDialog::Create(IDD_POPUP_DIALOG, pParent)) return false;
    INmlController* controller = GetShellMarkupController();
    const std::wstring path = AppServices().GetSkinFolder() + markupName + L".nml";
    if (controller == nullptr || !controller->CreateWindowFromFile(path, static_cast<CxSkinObject*>(&menu), nullptr))
        return false;
    const CAppSettings* settings = AppServices().GetSettings();
    // Without settings, the menu gets transparency 0.
    menu.SetTransparency(settings != nullptr ? settings->UITransparent : 0, FALSE);
    return true;
}

void DestroyPopupMenu(CxSkinMenu*& pMenu)
{
    if (pMenu == nullptr) return;
    if (pMenu->GetSafeHwnd() != nullptr) pMenu->DestroyWindow();
    delete pMenu;
    pMenu = nullptr;
}
