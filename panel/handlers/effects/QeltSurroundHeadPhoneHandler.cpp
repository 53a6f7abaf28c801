#include "handlers/effects/QeltSurroundHeadPhoneHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"

void CQeltSurroundHeadPhoneHandler::ApplyDefaults(int endpointType)
{
    ApplyDefaultsIfUnset(endpointType, L"Enable_VESKOR_HPSPK_LFX",
                         {{L"Enable_VESKOR_HPSPK_LFX", 0},
                          {L"VESKOR_HPSPK_USEHP", 1},
                          {L"Enable_Channel_COPY_LFX", 0},
                          {L"VESKOR_HPSPK_ROOMSIZE", 1},
                          {L"VESKOR_HPSPK_MODE", 0}});
}
