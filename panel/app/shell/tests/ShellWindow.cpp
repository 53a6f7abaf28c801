/*
 * Helpers the window tests share to bring up and take down the shell. InstallShell puts in the
 * application services and a markup controller for the host's skin folder, and the main dialog is
 * then created on top of them. Teardown runs in reverse: the dialog is destroyed first, then the
 * controller is cleared and released, then the services are removed. MainDialogFixture strings
 * these together as LoadProduct, then OpenMainDialog, then CloseMainDialog.
 */
#include "sidepaneltest/ShellWindow.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "base/Resource.h"
#include "shell/UIDialog.h"
#include "ui/SkinCtrl.h"
#include "uitest/ui_test_support.h"

namespace sidepaneltest {

INmlController* InstallShell(IAppServices& services, IMarkupHost& host)
{
    InstallAppServices(&services);
    // The caller keeps the returned reference and hands it back to UninstallShell, which releases
    // it.
    INmlController* controller = new CNmlController(host.GetSkinFolder(), host);
    SetShellMarkupController(controller);
    return controller;
}

void UninstallShell(INmlController*& controller)
{
    // The shell stops using the controller before it is released, so no dialog loads markup
    // through a released object; the services go last, the reverse of InstallShell.
    SetShellMarkupController(nullptr);
    if (controller != nullptr) controller->Release();
    controller = nullptr;
    InstallAppServices(nullptr);
}

void CreateMainDialog(std::unique_ptr<CGlimmoraDlg>& dialog, CMainHandler*& main)
{
    dialog = std::make_unique<CGlimmoraDlg>();
    // An ASSERT here returns only from this helper, so callers check HasFatalFailure before using
    // dialog or main.
    ASSERT_TRUE(dialog->Create(IDD_MAIN_DIALOG, nullptr));
    main = dynamic_cast<CMainHandler*>(dialog->GetHandler());
    ASSERT_NE(main, nullptr);
}

void DestroyMainDialog(std::unique_ptr<CGlimmoraDlg>& dialog)
{
    // A dialog whose Create failed, or whose window already closed itself, has no window to
    // destroy.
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

void MainDialogFixture::StageSkin(WindowTestApp& app, const std::wstring& from)
{
    app.skinFolder = data.Path() + L"Skin\\";
    std::filesystem::copy(std::filesystem::path(from), std::filesystem::path(app.skinFolder),
                          std::filesystem::copy_options::recursive);
}

void MainDialogFixture::ShowWithDeviceList(CPanelDeviceListHandler*& list)
{
    ASSERT_NE(main, nullptr);
    CxSkinCtrl* panel = main->FindControl(L"PanelDeviceList");
    ASSERT_NE(panel, nullptr);
    list = dynamic_cast<CPanelDeviceListHandler*>(panel->GetHandler());
    ASSERT_NE(list, nullptr);
    // The window is shown only after the list's handler was found; pumping afterwards lets queued
    // initialisation run before the test looks.
    dialog->ShowWindow(SW_SHOW);
    uitest::PumpPending();
}

}  // namespace sidepaneltest
