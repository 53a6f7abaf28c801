#include "handlers/endpoint/MicInNoiseReductionHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"

void CMicInNoiseReductionHandler::ApplyDefaults(int endpointType)
{
    ApplyDefaultsIfUnset(endpointType, L"Enable_NOISEREDUCTION_LFX",
                         {{L"Enable_NOISEREDUCTION_LFX", 0}, {L"NoiseReduction_Level", 14}});
}
