#pragma once
// The handler of the main window's device list ("PanelDeviceList"): one icon per endpoint the
// device has, stacked in a scrolling list; marks the endpoint whose page is shown and the
// Windows default device of each direction; a click makes an endpoint the default and opens
// its page, a right or double click opens the endpoint's jack menu.
#include <string>

#include "shell/BaseHandler.h"
#include "shell/MainHandler.h"

class CxSkinMenu;
class CxSkinPanel;
struct EndpointElementNames;

class CPanelDeviceListHandler : public CBaseHandler, public IPanelDeviceListHandler {
public:
    CPanelDeviceListHandler();
    ~CPanelDeviceListHandler() override;

    static IHandler* Create() { return new CPanelDeviceListHandler; }

    // --- IHandler ----------------------------------------------------------------------------
    void OnPanelNotify(int nVertical, int nPos) override;
    void InitUI() override;
    BOOL IsControlEnabled(const std::wstring& name) override;
    int OnButtonClicked(const std::wstring& name) override;
    int OnButtonRClicked(const std::wstring& name) override { return OnIconMenuRequest(name); }
    int OnButtonDblClicked(const std::wstring& name) override { return OnIconMenuRequest(name); }

    // --- IPanelDeviceListHandler -------------------------------------------------------------
    void MarkCurrentEndpoint() override;
    void RefreshDefaultMarks(int nRedraw) override;
    void RefreshToolTips() override;
    void CheckLEDLightIcon() override;
    void CloseJackMenu() override;

    // Makes the endpoint of a clicked icon or default mark the Windows default and shows its
    // page; FALSE for any other name.
    BOOL SelectEndpoint(const std::wstring& name);
    void ShowJackMenu(const std::wstring& iconName);
    CxSkinMenu* GetJackMenu() const { return m_pJackMenu; }
    // The distance between two endpoint panels, measured once per process from the markup.
    static int GetIconPitch();

private:
    int OnIconMenuRequest(const std::wstring& name);
    // Places the panels of the present endpoints from rect down, one pitch apart, centred in
    // the list when they leave room; rect ends one pitch below the last one placed.
    void LayoutIcons(RECT& rect, int nPitch);
    void FilterJackMenu();
    CxSkinPanel* IconList() const;
    void UpdateScrollButtons(int nRedraw);

    CxSkinMenu* m_pJackMenu = nullptr;
};
