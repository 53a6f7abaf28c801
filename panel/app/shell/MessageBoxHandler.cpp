/*
 * Sets up and answers the skinned message box. InitUI reads the title, text and type that
 * ShowSkinMessageBox left in the language strings. It hides every icon but the matching one, and
 * hides either the Close button or the Yes and No pair. OnButtonClicked then ends the host dialog
 * with the result for the clicked button.
 */
#include "shell/MessageBoxHandler.h"

#include <cwchar>

#include "shell/AppServices.h"
#include "shell/HostDialog.h"
#include "shell/MessageBox.h"
#include "ui/SkinCtrl.h"

namespace {

const wchar_t* const kIconControls[] = {L"ConfirmIcon", L"WarningIcon", L"ErrorIcon"};

// The stored type as decimal text; text without leading digits gives 0.
UINT ParseMessageType(const std::wstring& text) { return static_cast<UINT>(std::wcstol(text.c_str(), nullptr, 10)); }

}  // namespace

void CMessageBoxHandler::InitUI()
{
    for (const wchar_t* key : {L"Message_Title", L"Message_Text"}) {
        if (CxSkinCtrl* control = FindControl(key)) control->SetText(AppServices().GetLanguageString(key));
    }
    const MessageBoxLayout layout =
        MessageBoxLayoutForType(ParseMessageType(AppServices().GetLanguageString(L"Message_Type")));
    for (const wchar_t* icon : kIconControls) {
        // A type without an icon hides all three icon controls.
        const bool shown = layout.icon != nullptr && std::wcscmp(layout.icon, icon) == 0;
        if (CxSkinCtrl* control = FindControl(icon); control != nullptr && !shown) control->ShowWindow(SW_HIDE);
    }
    // Shown buttons keep the markup's visibility.
    const wchar_t* const hidden[] = {L"BtnYes", L"BtnNo"};
    // A Yes/No layout hides Close, and a single-button layout hides Yes and No.
    if (layout.yesNoButtons) {
        if (CxSkinCtrl* close = FindControl(L"BtnClose")) close->ShowWindow(SW_HIDE);
    } else {
        for (const wchar_t* name : hidden) {
            if (CxSkinCtrl* button = FindControl(name)) button->ShowWindow(SW_HIDE);
        }
    }
}

int CMessageBoxHandler::OnButtonClicked(const std::wstring& name)
{
    // The mapped result selects the method that ends the host dialog with that same code.
    switch (MessageBoxResultForButton(name)) {
        case IDOK:
            OK();
            break;
        case IDCANCEL:
            Cancel();
            break;
        case IDYES:
            Yes();
            break;
        case IDNO:
            No();
            break;
        default:
            break;
    }
    // Every name, known or not, is reported as handled.
    return 1;
}

void CMessageBoxHandler::Yes() { EndHostDialog(m_pWindow, IDYES); }
void CMessageBoxHandler::No() { EndHostDialog(m_pWindow, IDNO); }
void CMessageBoxHandler::Cancel() { EndHostDialog(m_pWindow, IDCANCEL); }
void CMessageBoxHandler::OK() { EndHostDialog(m_pWindow, IDOK); }
