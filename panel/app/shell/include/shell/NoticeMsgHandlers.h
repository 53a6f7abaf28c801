#pragma once
// The welcome and ENC prompt notices: a close button and a check box that turns the notice
// off (or on again) in the settings record at once.
#include "shell/BaseHandler.h"

class CAppSettings;

class CNoticeMsgHandler : public CBaseHandler {
public:
    void InitUI() override;
    int OnButtonClicked(const std::wstring& name) override;

    int IsShown() const { return m_nShow; }

protected:
    // The check box's name and the switch of the settings record it toggles.
    CNoticeMsgHandler(const wchar_t* checkBoxName, int CAppSettings::*settingSwitch)
        : m_checkBoxName(checkBoxName), m_switch(settingSwitch)
    {}

private:
    const wchar_t* m_checkBoxName;
    int CAppSettings::*m_switch;
    // Starts on: the notice is shown only while its switch is on.
    int m_nShow = 1;
};

class CWelcomeMsgHandler : public CNoticeMsgHandler {
public:
    CWelcomeMsgHandler();
    static IHandler* Create() { return new CWelcomeMsgHandler; }
};

class CENCPromptMsgHandler : public CNoticeMsgHandler {
public:
    CENCPromptMsgHandler();
    static IHandler* Create() { return new CENCPromptMsgHandler; }
};
