/*
 * Supplies the application's shell hooks as a set of function objects. DefaultShellBindings fills
 * every member, and InstallShellBindings later overwrites four of them with the real markup
 * controller, device messages and main dialog. The driver and message-box members keep their
 * defaults.
 */
#include "app/ShellBindings.h"

#include <afxwin.h>

#include "app/GlimmoraApp.h"
#include "app/DriverInstanceHost.h"
#include "markup/NmlController.h"
#include "shell/GlimmoraDlg.h"
#include "shell/MessageBox.h"

// Without InstallShellBindings the markup controller, the skinned message boxes and the main
// dialog do nothing: the start-up tests run the application object alone.
CShellBindings DefaultShellBindings()
{
    CShellBindings b;
    b.acquireDriver = []() { return CDriverInstance::GetInstance(MakeDriverInstanceHost); };
    // releaseDriver and both driver tests need a non-null driver; InitInstance checks for one
    // before each call.
    b.releaseDriver = [](IDriverInstance* driver) { driver->Release(); };
    b.isDriverAvailable = [](IDriverInstance* driver) { return driver->IsDriverAvailable() != 0; };
    b.isDeviceJackEmpty = [](IDriverInstance* driver) { return driver->IsDeviceJackEmpty() != 0; };
    b.createNmlController = []() -> INmlController* { return nullptr; };
    b.releaseNmlController = [](INmlController*) {};
    b.showDeviceMessage = [](bool) {};
    b.runMainDialog = []() {};
    b.messageBox = [](const wchar_t* text, UINT type) { return AfxMessageBox(text, type); };
    return b;
}

void InstallShellBindings(CShellBindings& bindings)
{
    bindings.createNmlController = []() { return CreateNmlController(theApp); };
    bindings.releaseNmlController = [](INmlController* controller) {
        if (controller != nullptr) controller->Release();
    };
    bindings.showDeviceMessage = [](bool jackEmpty) {
        if (jackEmpty) {
            ShowDeviceJackEmptyMessage();
        } else {
            ShowDeviceNotExistMessage();
        }
    };
    bindings.runMainDialog = []() {
        CGlimmoraDlg dialog;
        // m_pMainWnd points at the stack dialog only while DoModal runs, and it is cleared before
        // the dialog is destroyed.
        theApp.m_pMainWnd = &dialog;
        dialog.DoModal();
        theApp.m_pMainWnd = nullptr;
    };
}
