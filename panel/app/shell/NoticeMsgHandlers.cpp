/*
 * Handles notice popups with an exit button that closes the dialog with IDCANCEL and a checkbox
 * that toggles a settings switch. Each subclass picks its switch through a pointer to a settings
 * member.
 */
#include "shell/NoticeMsgHandlers.h"

#include "shell/AppServices.h"
#include "shell/AppSettings.h"
#include "shell/HostDialog.h"
#include "ui/LayerWnd.h"

void CNoticeMsgHandler::InitUI()
{
    if (m_pWindow != nullptr) m_pWindow->Invalidate(FALSE);
}

int CNoticeMsgHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == L"BtnExit") {
        EndHostDialog(m_pWindow, IDCANCEL);
    } else if (name == m_checkBoxName) {
        // Each click flips the switch and saves at once. Without settings, only the handler's own
        // copy changes.
        m_nShow = !m_nShow;
        if (CAppSettings* settings = AppServices().GetSettings()) {
            settings->*m_switch = m_nShow;
            settings->Save();
        }
    }
    return 1;
}

CWelcomeMsgHandler::CWelcomeMsgHandler() : CNoticeMsgHandler(L"BtnDisableWelcomeMsg", &CAppSettings::WelcomeMsg) {}

// The ENC prompt's switch is not stored in setting.ini: Save leaves it out.
CENCPromptMsgHandler::CENCPromptMsgHandler() : CNoticeMsgHandler(L"BtnDisableENCPromptMsg", &CAppSettings::EncPrompt) {}
