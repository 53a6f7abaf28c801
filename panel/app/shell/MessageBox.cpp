/*
 * Shows skinned message boxes by passing text, caption and type to the message-box dialog through
 * language strings, and allows one open box per fixed message. ShowSkinMessageBox stores the three
 * values under Message_Text, Message_Title and Message_Type and runs the dialog modally. The
 * dialog's handler reads them back, lays itself out with MessageBoxLayoutForType and maps button
 * names to results with MessageBoxResultForButton.
 */
#include "shell/MessageBox.h"

#include "shell/AppServices.h"
#include "base/Resource.h"
#include "shell/GlimmoraDlg.h"
#include "shell/UIDialog.h"
#include "base/Helpers.h"

namespace {

// One guard per fixed message: a second request while its box is open does nothing.
void ShowFixedMessage(bool& open, const std::wstring& text)
{
    // The flag is cleared only after the modal box returns, so requests made while it is open are
    // dropped.
    if (open) return;
    open = true;
    ShowSkinMessageBox(nullptr, text, AppServices().GetLanguageString(L"ml_Main_Info"), MB_ICONERROR);
    open = false;
}

bool g_deviceMissingOpen = false;
bool g_jackEmptyOpen = false;
bool g_nahimicMissingOpen = false;

}  // namespace

int ShowSkinMessageBox(CWnd* pParent, const std::wstring& text, const std::wstring& caption, UINT type)
{
    AppServices().SetLanguageString(L"Message_Text", text);
    AppServices().SetLanguageString(L"Message_Title", caption);
    // The type travels as decimal text, and the handler parses it back.
    AppServices().SetLanguageString(L"Message_Type", FormatString(L"%d", static_cast<int>(type)));
    CUIDialog dialog(IDD_MESSAGE_BOX_DIALOG, pParent);
    dialog.SetMarkupPath(SkinMarkupPath(L"DialogMessageBox"));
    return static_cast<int>(dialog.DoModal());
}

void ShowDeviceNotExistMessage()
{
    ShowFixedMessage(g_deviceMissingOpen, AppServices().GetLanguageString(L"ml_Main_DeviceNotExist"));
}

void ShowDeviceJackEmptyMessage()
{
    ShowFixedMessage(g_jackEmptyOpen, AppServices().GetLanguageString(L"ml_Main_DeviceJackEmpty"));
}

void ShowNahimicMissingMessage() { ShowFixedMessage(g_nahimicMissingOpen, L"Can't find Nahimic CPL."); }

void ShowEncPromptDialog()
{
    CUIDialog prompt(IDD_POPUP_DIALOG, CGlimmoraDlg::GetMainDialog());
    prompt.SetMarkupPath(SkinMarkupPath(L"Dialog_ENCPromptMsg"));
    prompt.DoModal();
}

MessageBoxLayout MessageBoxLayoutForType(UINT type)
{
    const wchar_t* icon = nullptr;
    // The 0xF0 bits are the MB_ICON group: 0x10 is error, 0x30 is warning and 0x40 is information,
    // which shows as ConfirmIcon. Any other value, question included, gets no icon.
    switch (type & 0xF0) {
        case 0x10:
            icon = L"ErrorIcon";
            break;
        case 0x30:
            icon = L"WarningIcon";
            break;
        case 0x40:
            icon = L"ConfirmIcon";
            break;
        default:
            break;
    }
    // Only button bits 0 (MB_OK) get the single Close button, and any other value gets Yes and No.
    // For example, 0x34 gives WarningIcon with Yes and No.
    const bool single = (type & 7) == 0;
    return MessageBoxLayout{icon, single, !single};
}

int MessageBoxResultForButton(const std::wstring& name)
{
    if (name == L"BtnClose") return IDOK;
    if (name == L"BtnWinClose") return IDCANCEL;
    if (name == L"BtnYes") return IDYES;
    if (name == L"BtnNo") return IDNO;
    // An unknown name gives 0, which the handler's switch ignores.
    return 0;
}
