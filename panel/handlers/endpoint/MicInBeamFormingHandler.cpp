/*
 * Runs the beam-forming on/off page with its own member state rather than the shared switch
 * handler. InitUI reads the switch and shows the matching check box and diagram. A click flips the
 * state, writes it, notifies and refills.
 */
#include "handlers/endpoint/MicInBeamFormingHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"
#include "handlers/endpoint/MicSwitchPage.h"
#include "handlers/endpoint/PageHelpers.h"

using namespace pagehelp;

namespace {
constexpr MicSwitchPage kPage{L"Enable_MICARRAY_LFX", L"BtnEnableBeamForming", L"Diagram_BEAMOn", L"Diagram_BEAMOff"};
}

void CMicInBeamFormingHandler::ApplyDefaults(int endpointType)
{
    ApplyDefaultsIfUnset(endpointType, kPage.key, {{kPage.key, 0}});
}

void CMicInBeamFormingHandler::InitUI()
{
    m_nState = ReadSwitch(kPage.key);
    ShowSwitch(*this, kPage, m_nState);
    Repaint(*this);
}

BOOL CMicInBeamFormingHandler::IsModified() { return AnyLiveValueChanged({kPage.key}); }

int CMicInBeamFormingHandler::OnButtonClicked(const std::wstring&)
{
    m_nState = m_nState == 0 ? 1 : 0;
    // A refused write returns before notifying, switching ENC or refilling the page.
    if (WriteInt(kPage.key, m_nState) != 0) return 1;
    NotifySettingChanged(kPage.key, 1);
    // Enabling beam forming also turns ENC off.
    if (m_nState != 0) DisableENC();
    InitUI();
    return 1;
}
