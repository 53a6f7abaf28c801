#pragma once
// The handler of the notification-area popups: the left-click window's master mute and
// volume, which act on every main output together, and the right-click menu's commands.
#include "shell/BaseHandler.h"

class CMainHandler;

class CSystemTrayHandler : public CBaseHandler {
public:
    CSystemTrayHandler() : CBaseHandler(L"SystemTrayHandler") {}
    static IHandler* Create() { return new CSystemTrayHandler; }

    void InitUI() override;
    int OnButtonClicked(const std::wstring& name) override;
    void OnMenuCommand(const std::wstring& menuName, int nId, const std::wstring& item) override;
    int OnSliderChanged(const std::wstring& name, float fPos, int nFinal) override;

    void RefreshControls(int nRedraw);

private:
    // The handler of the application's main dialog.
    static CMainHandler* MainWindowHandler();
};
