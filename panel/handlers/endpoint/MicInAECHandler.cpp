#include "handlers/endpoint/MicInAECHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"
#include "handlers/endpoint/MicSwitchPage.h"
#include "handlers/endpoint/PageHelpers.h"

using namespace pagehelp;

namespace {
constexpr MicSwitchPage kPage{L"Enable_AEC_LFX", L"BtnEnableAEC", L"Diagram_AECOn", L"Diagram_AECOff"};
}

int CMicInAECHandler::s_nAEC = 0;

void CMicInAECHandler::ApplyDefaults(int endpointType)
{
    ApplyDefaultsIfUnset(endpointType, kPage.key, {{kPage.key, 0}});
}

void CMicInAECHandler::InitUI()
{
    s_nAEC = ReadSwitch(kPage.key) != 0;
    ShowSwitch(*this, kPage, s_nAEC);
    Repaint(*this);
}

BOOL CMicInAECHandler::IsModified() { return AnyLiveValueChanged({kPage.key}); }

int CMicInAECHandler::SetAEC(int nOn)
{
    if (WriteInt(kPage.key, nOn != 0 ? 1 : 0) != 0) return 0;
    if (nOn != 0) DisableENC();
    return 1;
}

int CMicInAECHandler::OnButtonClicked(const std::wstring&)
{
    s_nAEC = !s_nAEC;
    SetAEC(s_nAEC);
    NotifySettingChanged(kPage.key, 1);
    InitUI();
    return 1;
}
