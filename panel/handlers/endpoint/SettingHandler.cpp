#include "handlers/endpoint/SettingHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"

void CSettingHandler::ApplyDefaults(int endpointType)
{
    ApplyDefaultsIfUnset(endpointType, L"DevChannelNumControl",
                         {{L"DevChannelNumControl", 2},
                          {L"Enable_SwapSrBk_LFX", 0},
                          {L"Enable_SwapLfeCn_LFX", 0},
                          {L"Enable_Channel_COPY_LFX", 0},
                          {L"OutputTerminalTypeControl", 1, 0, true}});
}
