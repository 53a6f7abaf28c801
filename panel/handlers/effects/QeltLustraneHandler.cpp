/*
 * Configures the level page for one mapped level from 0 to 6, with a reset to 3.
 */
#include "handlers/effects/QeltLustraneHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"

namespace {

const LevelSetting kLevels[] = {
    {L"LUSTRANE_LEVEL", L"LustraLevel", L"LevelTextBox", 0, 6, L"Please input 0 -- 6", L"ResetLustra", 3, true, 3},
};
const LevelPage kPage = {L"Enable_LUSTRANE_LFX", L"BtnEnableLustrane", L"Lustrane_Logo", kLevels, 1};

}  // namespace

CQeltLustraneHandler::CQeltLustraneHandler() : CLevelEffectHandler(L"QeltLustraneHandler", kPage) {}

void CQeltLustraneHandler::ApplyDefaults(int endpointType)
{
    // The level default 7 is in driver form: LevelSentToShown turns it into 3, the reset value.
    ApplyDefaultsPerKey(endpointType, {{L"Enable_LUSTRANE_LFX", 0}, {L"LUSTRANE_LEVEL", 7}});
}
