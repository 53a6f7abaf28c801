#include "handlers/effects/EMHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"

void CEMHandler::ApplyDefaults(int endpointType)
{
    ApplyDefaultsIfUnset(endpointType, L"Enable_RFX_GFX",
                         {{L"Enable_RFX_GFX", 0}, {L"RFX_ROOMSIZE", 0}, {L"RFX_ENVIRONMENT", 1}});
}
