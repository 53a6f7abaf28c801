#include "handlers/effects/QeltVoiceClarityHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"

void CQeltVoiceClarityHandler::ApplyDefaults(int endpointType)
{
    ApplyDefaultsPerKey(
        endpointType,
        {{L"Enable_VOICECLARITY_LFX", 0}, {L"VOICECLARITY_LEVEL", 7}, {L"VOICECLARITY_NOISESUPP_LEVEL", 0}});
}
