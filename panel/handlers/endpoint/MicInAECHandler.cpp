/*
 * Binds the shared microphone switch page to the AEC key, button and diagrams, and keeps its state
 * in the static s_nAEC.
 */
#include "handlers/endpoint/MicInAECHandler.h"

#include "handlers/endpoint/PageHelpers.h"

using namespace pagehelp;

namespace {
constexpr MicSwitchPage kPage{L"Enable_AEC_LFX", L"BtnEnableAEC", L"Diagram_AECOn", L"Diagram_AECOff"};
}

int CMicInAECHandler::s_nAEC = 0;

CMicInAECHandler::CMicInAECHandler() : CMicSwitchPageHandler(L"MicInAECHandler", kPage, s_nAEC) {}

void CMicInAECHandler::ApplyDefaults(int endpointType) { ApplySwitchDefaults(endpointType, kPage); }

int CMicInAECHandler::SetAEC(int nOn)
{
    // Turning AEC on also turns ENC off, but only after the write succeeded; a failed write
    // returns 0.
    if (WriteInt(kPage.key, nOn != 0 ? 1 : 0) != 0) return 0;
    if (nOn != 0) DisableENC();
    return 1;
}
