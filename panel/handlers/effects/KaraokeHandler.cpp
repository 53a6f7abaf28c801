#include "handlers/effects/KaraokeHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"

void CKaraokeHandler::ApplyDefaults(int endpointType)
{
    ApplyDefaultsIfUnset(endpointType, L"Enable_KEYSHIFT_GFX",
                         {{L"Enable_KEYSHIFT_GFX", 0},
                          {L"Enable_VOCALCANCEL_GFX", 0},
                          {L"VOCALCANCEL_LEVEL", 50},
                          {L"KEYSHIFT_LEVEL", 0, 0}});
}
