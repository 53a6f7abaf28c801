#include "app/ShellBindings.h"

#include <afxwin.h>

#include "device/DriverInstance.h"

// The markup controller, the skinned message boxes and the main dialog come with their own
// components; until those are linked in, these defaults do nothing.
CShellBindings DefaultShellBindings()
{
    CShellBindings b;
    b.acquireDriver = []() { return CDriverInstance::GetInstance(); };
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
