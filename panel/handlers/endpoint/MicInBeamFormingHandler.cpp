#include "handlers/endpoint/MicInBeamFormingHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"

void CMicInBeamFormingHandler::ApplyDefaults(int endpointType)
{
    ApplyDefaultsIfUnset(endpointType, L"Enable_MICARRAY_LFX", {{L"Enable_MICARRAY_LFX", 0}});
}
