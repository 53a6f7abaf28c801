#include "handlers/effects/SpeakerDTSNeoPCHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"

void CSpeakerDTSNeoPCHandler::ApplyDefaults(int endpointType)
{
    ApplyDefaultsIfUnset(endpointType, L"Enable_NEOPC_LFX",
                         {{L"Enable_NEOPC_LFX", 0},
                          {L"NEOPC_MODE", 0},
                          {L"NEOPC_SLIDER_CENTERGAIN", 5},
                          {L"NEOPC_SLIDER_DIMENSION", 7}});
}
