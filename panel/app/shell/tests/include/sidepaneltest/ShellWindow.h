#pragma once
// The shell as the program sets it up for its windows: the application services and a markup
// controller on the skin folder, then the main dialog made from that skin. Window tests open
// them in this order and close them in the reverse one.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "basetest/FakeClock.h"
#include "basetest/TempFolder.h"
#include "devicetest/StandInLibrary.h"

#include "markup/MarkupHost.h"
#include "markup/NmlController.h"
#include "shell/AppServices.h"
#include "shell/AppSettings.h"
#include "shell/GlimmoraDlg.h"
#include "shell/MainHandler.h"
#include "shell/PanelDeviceListHandler.h"

namespace sidepaneltest {

// The services a handler reaches without a window: the test's driver-access object and the
// Windows version the program believes it runs on.
struct DriverServices : CNullAppServices {
    IDriverInstance* driver = nullptr;
    int vista = 1;
    IDriverInstance* GetDriver() const override { return driver; }
    int IsVistaOrLater() const override { return vista; }
};

// The program as a window test hands it to the shell: the test's driver-access object, settings
// and skin folder. The test's own app adds the handlers it makes and the texts it translates.
struct WindowTestApp : CNullAppServices, IMarkupHost {
    IDriverInstance* driver = nullptr;
    CAppSettings* settings = nullptr;
    std::wstring skinFolder;
    IDriverInstance* GetDriver() const override { return driver; }
    CAppSettings* GetSettings() const override { return settings; }
    std::wstring GetSkinFolder() const override { return skinFolder; }
};

// Installs the services as the program's and a markup controller on the host's skin folder for
// the shell's dialogs; the controller, which UninstallShell releases.
INmlController* InstallShell(IAppServices& services, IMarkupHost& host);
// Takes away what InstallShell installed; the controller ends empty.
void UninstallShell(INmlController*& controller);

// Creates the main dialog from the skin, hidden; main is its main handler. Fails the test when
// the dialog or the handler is missing.
void CreateMainDialog(std::unique_ptr<CGlimmoraDlg>& dialog, CMainHandler*& main);
// Destroys the main dialog, when there is one.
void DestroyMainDialog(std::unique_ptr<CGlimmoraDlg>& dialog);

// A window test of the main dialog against the configuration-library stand-in: what it holds,
// made by its SetUp through these steps and closed in the reverse order.
class MainDialogFixture : public ::testing::Test {
protected:
    explicit MainDialogFixture(const std::wstring& dataFolderName) : data(dataFolderName) {}

    // Loads the stand-in with the scenario (none: its built-in product) and the driver-access
    // object on it, and makes the settings in the data folder.
    void LoadProduct(const wchar_t* scenario);
    // Installs the shell for the app and creates the main dialog from the app's skin, hidden.
    void OpenMainDialog(IAppServices& services, IMarkupHost& host);
    // Destroys the main dialog and takes away the shell.
    void CloseMainDialog();
    // Copies the skin folder to "Skin" in the data folder, where the test may change it, and
    // gives the app that copy.
    void StageSkin(WindowTestApp& app, const std::wstring& from);
    // Shows the opened main dialog and gives its device list's handler; fails the test without.
    void ShowWithDeviceList(CPanelDeviceListHandler*& list);

    // Timers fire only when the test steps this clock.
    FakeClock clock;
    TempFolder data;
    devicetest::StandInLibrary standIn;
    CDriverInstance* driver = nullptr;
    std::unique_ptr<CAppSettings> settings;
    INmlController* controller = nullptr;
    std::unique_ptr<CGlimmoraDlg> dialog;
    CMainHandler* main = nullptr;
};

}  // namespace sidepaneltest
