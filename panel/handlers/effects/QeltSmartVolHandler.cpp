#include "handlers/effects/QeltSmartVolHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"

void CQeltSmartVolHandler::ApplyDefaults(int endpointType)
{
    ApplyDefaultsPerKey(
        endpointType, {{L"Enable_ADAPTIVEVOLUME_GFX", 0}, {L"ADAPTIVEVOLUME_LEVEL", 70}, {L"ADAPTIVEVOLUME_MODE", 0}});
}
