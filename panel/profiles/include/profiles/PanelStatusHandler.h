#pragma once
// The status page: the default endpoints' names, the render device's channel count and
// sample rate, and one lit or grey item per feature the default endpoints support.
#include <string>

#include "shell/BaseHandler.h"
#include "shell/MainHandler.h"

class CxSkinCtrl;

class CPanelStatusHandler : public CBaseHandler, public IStatusPanelHandler {
public:
    CPanelStatusHandler() : CBaseHandler(L"PanelStatus") {}

    static IHandler* Create() { return new CPanelStatusHandler; }

    void InitUI() override;
    BOOL IsModified() override;

    // --- IStatusPanelHandler -----------------------------------------------------------------
    void OnSettingChanged(const std::wstring& endpoint, const std::wstring& key) override;
    void RefreshLanguage() override;

    void RefreshEndpointNames();
    CxSkinCtrl* RefreshChannelItem();
    CxSkinCtrl* RefreshSampleRateItem();
    void RefreshFeatureItems();
    void LayoutFeatureGroups();
    int IsFeatureRowSupported(int row);
    int GetFeatureRowState(int row);
};
