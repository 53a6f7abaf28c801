#pragma once
// What the profile code takes from the program: its folders and the message box. The program
// sets the folders at start-up; tests replace the message box so that nothing blocks. The pause
// between output-terminal switches is the panel clock's (PanelClock().Sleep).
#include <windows.h>

#include <functional>
#include <string>

class CWnd;

struct ProfileEnvironment {
    // Each ends with a backslash.
    std::wstring moduleFolder;         // "FactoryDefault.xml"
    std::wstring dataFolder;           // "Profile\<endpoint>\" holds the user profiles
    std::wstring moduleProfileFolder;  // built-in profiles ("default\"), the list-entry template
    // (parent, text, caption, type) -> IDYES, IDNO, IDOK...
    std::function<int(CWnd*, const std::wstring&, const std::wstring&, UINT)> messageBox;
};

// The process-wide environment; without folders set, every path is relative.
ProfileEnvironment& Profiles();

class CLayerWnd;
class IProfileControllerListener;

// The message box with language texts of the keys.
int ShowProfileMessage(CWnd* pParent, const wchar_t* textKey, const wchar_t* captionKey, UINT type);

// The window that hosts a handler's layer; none without one.
CWnd* HostWindowOf(CLayerWnd* pLayer);
// Called by a listener going away: the process-wide profile controller must not call it.
void ForgetProfileListener(IProfileControllerListener* listener);
