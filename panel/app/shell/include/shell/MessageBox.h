#pragma once
// The skinned message box, the fixed messages and the noise-cancellation notice of the shell.
#include <windows.h>

#include <string>

class CWnd;

// Runs the message box modally; IDOK, IDCANCEL, IDYES or IDNO as its handler ended it, and
// IDCANCEL when its markup cannot be loaded.
int ShowSkinMessageBox(CWnd* pParent, const std::wstring& text, const std::wstring& caption, UINT type);

// Each of these does nothing while its own box is open.
void ShowDeviceNotExistMessage();
void ShowDeviceJackEmptyMessage();
void ShowNahimicMissingMessage();

// The noise-cancellation notice, modal over the main window.
void ShowEncPromptDialog();

// What a message-box type shows: the icon control ("ErrorIcon", "WarningIcon", "ConfirmIcon"
// or none) and either the single close button or the Yes and No buttons.
struct MessageBoxLayout {
    const wchar_t* icon;
    bool closeButton;
    bool yesNoButtons;
};
MessageBoxLayout MessageBoxLayoutForType(UINT type);
// The dialog result of a message-box button; 0 for a name that is no button of the box.
int MessageBoxResultForButton(const std::wstring& name);
