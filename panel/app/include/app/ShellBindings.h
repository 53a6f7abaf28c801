#pragma once
// The application object's links to parts of the panel that live in other components: the
// driver-access object, the markup controller, the device messages and the main dialog, plus
// the plain message box. Each has a default; tests replace them to drive start-up.
#include <windows.h>

#include <functional>

class IDriverInstance;
class INmlController;

struct CShellBindings {
    std::function<IDriverInstance*()> acquireDriver;
    std::function<void(IDriverInstance*)> releaseDriver;
    std::function<bool(IDriverInstance*)> isDriverAvailable;
    std::function<bool(IDriverInstance*)> isDeviceJackEmpty;
    std::function<INmlController*()> createNmlController;
    std::function<void(INmlController*)> releaseNmlController;
    // The skinned device-missing (false) or jack-empty (true) message box.
    std::function<void(bool jackEmpty)> showDeviceMessage;
    // Constructs the main dialog, makes it the main window, runs it modally and destroys it.
    std::function<void()> runMainDialog;
    std::function<int(const wchar_t* text, UINT type)> messageBox;
};

// The bindings of the program as built.
CShellBindings DefaultShellBindings();
// Fills the links with the shell: the markup controller, the skinned device messages and the
// main dialog.
void InstallShellBindings(CShellBindings& bindings);
