#include "handlers/effects/DTSSSHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"

void CDTSSSHandler::ApplyDefaults(int endpointType)
{
    ApplyDefaultsIfUnset(endpointType, L"Enable_SURRSENS_LFX",
                         {{L"Enable_SURRSENS_LFX", 0},
                          {L"Enable_SURRSENS_USEHP", 0},
                          {L"SURRSENS_CONTENTTYPE", 0},
                          {L"SURRSENS_EXPFACTOR", 0},
                          {L"ENABLE_SURRSENS_DIALOGCLARITY", 0},
                          {L"SURRSENS_DIALOGCLARITY_GAIN", 0},
                          {L"SURRSENS_MIXLFE", 0},
                          {L"SURRSENS_SPEAKERANGLE", 5}});
}
