#include "handlers/effects/WendralHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"

void CWendralHandler::ApplyDefaults(int endpointType)
{
    ApplyDefaultsIfUnset(
        endpointType, L"Enable_BM_GFX",
        {{L"Enable_BM_GFX", 0}, {L"BM_Slider_Frequency", 100}, {L"BM_Slider_BassLevel", 12}, {L"BM_LargeSpeaker", 0}});
}
