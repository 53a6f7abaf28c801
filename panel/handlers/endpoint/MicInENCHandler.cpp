/*
 * Binds the shared microphone switch page to the ENC key, adds a logo whose enabled state follows
 * the switch, and keeps its state in the static s_nENC.
 */
#include "handlers/endpoint/MicInENCHandler.h"

#include "handlers/endpoint/PageHelpers.h"

using namespace pagehelp;

namespace {
constexpr MicSwitchPage kPage{L"Enable_ENC_LFX", L"BtnEnableENC", L"Diagram_ENCOn", L"Diagram_ENCOff"};
}

int CMicInENCHandler::s_nENC = 0;

CMicInENCHandler::CMicInENCHandler() : CMicSwitchPageHandler(L"MicInENCHandler", kPage, s_nENC) {}

void CMicInENCHandler::ApplyDefaults(int endpointType) { ApplySwitchDefaults(endpointType, kPage); }

void CMicInENCHandler::ShowExtras(int nOn) { Enable(*this, L"MicInENC_Logo_Image", nOn != 0, false); }

// Returns 1 on success and 0 on failure, the reverse of the write's convention.
int CMicInENCHandler::SetENC(int nOn) { return WriteInt(kPage.key, nOn != 0 ? 1 : 0) == 0 ? 1 : 0; }
