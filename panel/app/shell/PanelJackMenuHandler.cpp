#include "shell/PanelJackMenuHandler.h"

#include "shell/MainHandler.h"

CPanelJackMenuHandler::CPanelJackMenuHandler() : CBaseHandler(L"PanelJackMenuHandler") {}

void CPanelJackMenuHandler::OnMenuShow(const std::wstring&, int nShown)
{
    // The main window's tooltips would cover the popup.
    if (auto* main = dynamic_cast<CMainHandler*>(GetMainHandler())) main->EnableHostToolTip(!nShown);
}

void CPanelJackMenuHandler::OnMenuCommand(const std::wstring&, int, const std::wstring& itemName)
{
    // A dismissed menu reports an empty name.
    if (itemName.empty()) return;
    if (auto* main = dynamic_cast<CMainHandler*>(GetMainHandler())) main->ShowSidePanel(itemName, 0);
}
