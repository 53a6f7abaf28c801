#include "handlers/effects/QeltSurroundSpeakersHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"

void CQeltSurroundSpeakersHandler::ApplyDefaults(int endpointType)
{
    ApplyDefaultsIfUnset(endpointType, L"Enable_VESKOR_HPSPK_LFX",
                         {{L"Enable_VESKOR_HPSPK_LFX", 0},
                          {L"VESKOR_HPSPK_USEHP", 0},
                          {L"Enable_Channel_COPY_LFX", 0},
                          {L"VESKOR_HPSPK_SPKANGLE", 0},
                          {L"VESKOR_HPSPK_MODE", 0}});
}
