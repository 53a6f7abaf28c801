/*
 * Configures the level page for dynamic bass: a level from 0 to 10 and a cutoff frequency from 100
 * to 400. Both are unmapped, and each has a reset button. Turning the effect on also writes the
 * mode key.
 */
#include "handlers/effects/QeltDynamicBassHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"

namespace {

const LevelSetting kLevels[] = {
    {L"VIRTUALBASS_Level", L"BassLevel", L"LevelTextBox", 0, 10, L"Please input 0 -- 10", L"ResetBassLevel", 5, false,
     5},
    {L"VIRTUALBASS_CutOffFrequency", L"CutoffFrequency", L"FrequencyTextBox", 100, 400, L"Please input 100 -- 400",
     L"ResetFrequency", 200, false, 200},
};
const LevelPage kPage = {L"Enable_VIRTUALBASS_LFX", L"BtnEnableDynamicBass", L"DynamicBass_Logo", kLevels, 2};
const wchar_t kModeKey[] = L"VIRTUALBASS_Mode";
constexpr int kMode = 1;

}  // namespace

CQeltDynamicBassHandler::CQeltDynamicBassHandler() : CLevelEffectHandler(L"QeltDynamicBassHandler", kPage) {}

int CQeltDynamicBassHandler::SetEnable(int state)
{
    const int result = WriteEnable(state);
    // The effect needs its mode whenever it goes on, whatever the switch write answered.
    if (state != 0) WriteInt(kModeKey, kMode);
    return result;
}

void CQeltDynamicBassHandler::ApplyDefaults(int endpointType)
{
    // The level defaults match the pages' start and reset values, 5 and 200.
    ApplyDefaultsPerKey(
        endpointType,
        {{L"Enable_VIRTUALBASS_LFX", 0}, {L"VIRTUALBASS_Level", 5}, {L"VIRTUALBASS_CutOffFrequency", 200}});
    WriteDefault(endpointType, {kModeKey, kMode});  // always, without a read
}
