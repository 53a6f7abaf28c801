#include "handlers/endpoint/MicInAECHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"

void CMicInAECHandler::ApplyDefaults(int endpointType)
{
    ApplyDefaultsIfUnset(endpointType, L"Enable_AEC_LFX", {{L"Enable_AEC_LFX", 0}});
}
