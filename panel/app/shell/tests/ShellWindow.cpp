#include "sidepaneltest/ShellWindow.h"

#include <gtest/gtest.h>

#include "base/Resource.h"
#include "shell/UIDialog.h"

namespace sidepaneltest {

INmlController* InstallShell(IAppServices& services, IMarkupHost& host)
{
    InstallAppServices(&services);
    INmlController* controller = new CNmlController(host.GetSkinFolder(), host);
    SetShellMarkupController(controller);
    return controller;
}

void UninstallShell(INmlController*& controller)
{
    SetShellMarkupController(nullptr);
    if (controller != nullptr) controller->Release();
    controller = nullptr;
    InstallAppServices(nullptr);
}

void CreateMainDialog(std::unique_ptr<CGlimmoraDlg>& dialog, CMainHandler*& main)
{
    dialog = std::make_unique<CGlimmoraDlg>();
    ASSERT_TRUE(dialog->Create(IDD_MAIN_DIALOG, nullptr));
    main = dynamic_cast<CMainHandler*>(dialog->GetHandler());
    ASSERT_NE(main, nullptr);
}

void DestroyMainDialog(std::unique_ptr<CGlimmoraDlg>& dialog)
{
    if (dialog != nullptr && dialog->GetSafeHwnd() != nullptr) dialog->DestroyWindow();
    dialog.reset();
}

void MainDialogFixture::LoadProduct(const wchar_t* scenario)
{
    ASSERT_TRUE(standIn.Load(scenario, data.Path()));
    driver = standIn.Driver();
    settings = std::make_unique<CAppSettings>(data.Path());
}

void MainDialogFixture::OpenMainDialog(IAppServices& services, IMarkupHost& host)
{
    controller = InstallShell(services, host);
    CreateMainDialog(dialog, main);
}

void MainDialogFixture::CloseMainDialog()
{
    DestroyMainDialog(dialog);
    UninstallShell(controller);
}

}  // namespace sidepaneltest
