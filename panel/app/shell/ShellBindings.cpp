/*
 * Fills the application's shell hooks with lambdas. They cover creating and releasing the markup
 * controller, showing the device message chosen by whether the jack is empty, and running the main
 * dialog modally.
 */
#include "app/shell/ShellBindings.h"

#include "app/GlimmoraApp.h"
#include "app/shell/GlimmoraDlg.h"
#include "app/shell/MessageBox.h"
#include "markup/NmlController.h"

void InstallShellBindings(CShellBindings& bindings)
{
    bindings.createNmlController = []() { return CreateNmlController(); };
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
        // m_pMainWnd points at the stack dialog only while it runs and is cleared before the
        // dialog leaves scope.
        theApp.m_pMainWnd = &dialog;
        dialog.DoModal();
        theApp.m_pMainWnd = nullptr;
    };
}
