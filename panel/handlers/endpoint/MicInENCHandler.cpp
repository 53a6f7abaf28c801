#include "handlers/endpoint/MicInENCHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"
#include "handlers/endpoint/MicSwitchPage.h"
#include "handlers/endpoint/PageHelpers.h"

using namespace pagehelp;

namespace {
constexpr MicSwitchPage kPage{L"Enable_ENC_LFX", L"BtnEnableENC", L"Diagram_ENCOn", L"Diagram_ENCOff"};
}

int CMicInENCHandler::s_nENC = 0;

void CMicInENCHandler::ApplyDefaults(int endpointType)
{
    ApplyDefaultsIfUnset(endpointType, kPage.key, {{kPage.key, 0}});
}

void CMicInENCHandler::InitUI()
{
    s_nENC = ReadSwitch(kPage.key) != 0;
    ShowSwitch(*this, kPage, s_nENC);
    Enable(*this, L"MicInENC_Logo_Image", s_nENC != 0, false);
    Repaint(*this);
}

BOOL CMicInENCHandler::IsModified() { return AnyLiveValueChanged({kPage.key}); }

int CMicInENCHandler::SetENC(int nOn) { return WriteInt(kPage.key, nOn != 0 ? 1 : 0) == 0 ? 1 : 0; }

int CMicInENCHandler::OnButtonClicked(const std::wstring&)
{
    s_nENC = !s_nENC;
    SetENC(s_nENC);
    NotifySettingChanged(kPage.key, 1);
    InitUI();
    return 1;
}
