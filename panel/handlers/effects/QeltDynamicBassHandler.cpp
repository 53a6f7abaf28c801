#include "handlers/effects/QeltDynamicBassHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"

void CQeltDynamicBassHandler::ApplyDefaults(int endpointType)
{
    ApplyDefaultsPerKey(
        endpointType,
        {{L"Enable_VIRTUALBASS_LFX", 0}, {L"VIRTUALBASS_Level", 5}, {L"VIRTUALBASS_CutOffFrequency", 200}});
    WriteDefault(endpointType, {L"VIRTUALBASS_Mode", 1});  // always, without a read
}
