#pragma once
// The handler of an endpoint's jack menu: the popup of the endpoint's pages that the device
// list opens; the chosen page becomes the main window's side panel.
#include <string>

#include "shell/BaseHandler.h"

class CPanelJackMenuHandler : public CBaseHandler {
public:
    CPanelJackMenuHandler();

    static IHandler* Create() { return new CPanelJackMenuHandler; }

    void OnMenuShow(const std::wstring& menuName, int nShown) override;
    void OnMenuCommand(const std::wstring& menuName, int nItemId, const std::wstring& itemName) override;
};
