/*
 * Specializes the shared volume handler for the main output and the S/PDIF endpoints. The main
 * output passes each event to the base handler first. It then brings its mute button, or its
 * volume slider when m_bFollowsLevel is set, back in line. The S/PDIF handlers grey the channel
 * controls before the common fill when the level cannot be driven: for output when there is no
 * driver or the master-channel scalar read fails, and for input before Vista.
 */
#include "handlers/endpoint/EndpointVolHandlers.h"

#include "device/DriverInstance.h"
#include "device/EndpointTypes.h"
#include "shell/AppServices.h"
#include "ui/SkinCtrl.h"

namespace {

// The controls greyed while the S/PDIF level cannot be driven; the fill then shows full scale.
void DisableChannelControls(const CBaseHandler& handler)
{
    for (const wchar_t* name : {L"LeftChannel", L"RightChannel", L"Balance", L"LdB", L"RdB"}) {
        if (CxSkinCtrl* control = handler.FindControl(name)) control->EnableWindow(FALSE, FALSE);
    }
}

}  // namespace

int CMainOutputVolHandler::OnButtonClicked(const std::wstring& name)
{
    const int result = CVolHandler::OnButtonClicked(name);
    // This refresh runs after the base call, so the button shows the state that call left; the
    // base result is returned unchanged.
    RefreshMainMuteButton();
    return result;
}

int CMainOutputVolHandler::OnSliderChanged(const std::wstring& name, float fPos, int nFinal)
{
    const int result = CVolHandler::OnSliderChanged(name, fPos, nFinal);
    if (m_bFollowsLevel) RefreshMainVolumeSlider();
    return result;
}

int CMainOutputVolHandler::OnTextBoxCommit(const std::wstring& name, const std::wstring& text)
{
    const int result = CVolHandler::OnTextBoxCommit(name, text);
    if (m_bFollowsLevel) RefreshMainVolumeSlider();
    return result;
}

void CSPDIFOutVolHandler::InitUI()
{
    IDriverInstance* driver = GetDriverInstance();
    int master = kMasterChannel;
    float level = 0.0f;
    if (driver == nullptr ||
        driver->GetPropertyByType(Endpoint::SpdifOut, L"VolumeScalarControl", &level, 2, 4, &master, 0, 4, 1, 0) != 0) {
        DisableChannelControls(*this);
    }
    CVolHandler::InitUI();
}

void CSPDIFInVolHandler::InitUI()
{
    if (!AppServices().IsVistaOrLater()) DisableChannelControls(*this);
    CVolHandler::InitUI();
}
