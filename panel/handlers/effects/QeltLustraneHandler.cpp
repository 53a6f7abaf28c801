#include "handlers/effects/QeltLustraneHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"

void CQeltLustraneHandler::ApplyDefaults(int endpointType)
{
    ApplyDefaultsPerKey(endpointType, {{L"Enable_LUSTRANE_LFX", 0}, {L"LUSTRANE_LEVEL", 7}});
}
