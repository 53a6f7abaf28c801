/*
 * Declares the voice clarity page as a level-effect page and gives its factory values. The page is
 * a switch with its button and logo, plus two level rows: the voice level (0 to 6) and noise
 * suppression (0 to 20). Each row names its property key, its slider, its text box, its range with
 * the prompt shown for it, and its reset button.
 */
#include "handlers/effects/QeltVoiceClarityHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"

namespace {

const LevelSetting kLevels[] = {
    {L"VOICECLARITY_LEVEL", L"VoiceClarityLevel", L"LevelTextBox", 0, 6, L"Please input 0 -- 6", L"ResetVoiceLevel", 3,
     true, 3},
    {L"VOICECLARITY_NOISESUPP_LEVEL", L"SuppLevel", L"SuppLevelTextBox", 0, 20, L"Please input 0 -- 20",
     L"ResetSuppLevel", 0, false, 0},
};
// The trailing 2 is the number of rows in kLevels and must change with it.
const LevelPage kPage = {L"Enable_VOICECLARITY_LFX", L"BtnEnableVoiceClarity", L"VoiceClarity_Logo", kLevels, 2};

}  // namespace

CQeltVoiceClarityHandler::CQeltVoiceClarityHandler() : CLevelEffectHandler(L"QeltVoiceClarityHandler", kPage) {}

void CQeltVoiceClarityHandler::ApplyDefaults(int endpointType)
{
    // Hands ApplyDefaultsPerKey the factory value of the switch and of both level keys for that
    // endpoint type.
    ApplyDefaultsPerKey(
        endpointType,
        {{L"Enable_VOICECLARITY_LFX", 0}, {L"VOICECLARITY_LEVEL", 7}, {L"VOICECLARITY_NOISESUPP_LEVEL", 0}});
}
