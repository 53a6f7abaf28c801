#include "handlers/endpoint/MicInENCHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"

void CMicInENCHandler::ApplyDefaults(int endpointType)
{
    ApplyDefaultsIfUnset(endpointType, L"Enable_ENC_LFX", {{L"Enable_ENC_LFX", 0}});
}
