#include "handlers/effects/MicInKaraokeHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"

void CMicInKaraokeHandler::ApplyDefaults(int endpointType, int echoWanted, int orlindeWanted)
{
    if (echoWanted) {
        ApplyDefaultsIfUnset(endpointType, L"Enable_MICECHO", {{L"Enable_MICECHO", 0}, {L"MICECHO_Level", 0}});
    }
    if (orlindeWanted) {
        ApplyDefaultsIfUnset(endpointType, L"Enable_ORLINDE", {{L"Enable_ORLINDE", 0}, {L"Orlinde_Selection", 0}});
    }
}
