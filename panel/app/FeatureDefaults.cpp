// The feature-defaults table: which handler writes the factory values of which feature.
#include "app/DriverInstanceHost.h"
#include "handlers/effects/DTSSSHandler.h"
#include "handlers/effects/EMHandler.h"
#include "handlers/effects/EQHandler.h"
#include "handlers/effects/KaraokeHandler.h"
#include "handlers/effects/MicInKaraokeHandler.h"
#include "handlers/effects/QeltDynamicBassHandler.h"
#include "handlers/effects/QeltLustraneHandler.h"
#include "handlers/effects/QeltSmartVolHandler.h"
#include "handlers/effects/QeltSurroundHeadPhoneHandler.h"
#include "handlers/effects/QeltSurroundSpeakersHandler.h"
#include "handlers/effects/QeltVoiceClarityHandler.h"
#include "handlers/effects/SpeakerDTSNeoPCHandler.h"
#include "handlers/effects/VirtualHandler.h"
#include "handlers/effects/VirtualV2Handler.h"
#include "handlers/effects/WendralHandler.h"
#include "handlers/endpoint/MicInAECHandler.h"
#include "handlers/endpoint/MicInBeamFormingHandler.h"
#include "handlers/endpoint/MicInBoostHandler.h"
#include "handlers/endpoint/MicInENCHandler.h"
#include "handlers/endpoint/MicInNoiseReductionHandler.h"
#include "handlers/endpoint/SettingHandler.h"

namespace {

// A row whose handler needs nothing but the endpoint type.
template <void (*Apply)(int)>
void ByType(int endpointType, const FeatureSupportQuery&)
{
    // The handler is bound as a template argument, so each row gets its own plain function of the
    // row's (endpoint type, support query) shape. The query is never consulted here, so these rows
    // depend only on the endpoint type.
    Apply(endpointType);
}

// The microphone's karaoke page holds the voice changer too: either feature brings its defaults.
void MicInKaraoke(int endpointType, const FeatureSupportQuery& supported)
{
    // The support query returns an int that counts as true when nonzero. Both answers are handed
    // on, so the handler can write defaults for just the parts that are present.
    const int karaoke = supported(L"Karaoke");
    const int voiceChanger = supported(L"QeltOrlinde");
    // With neither feature supported nothing is written for this page. With only the voice
    // changer, defaults still come: karaoke 0 and voice changer 1 call the handler with (type, 0,
    // 1).
    if (karaoke || voiceChanger) {
        CMicInKaraokeHandler::ApplyDefaults(endpointType, karaoke, voiceChanger);
    }
}

}  // namespace

const std::vector<FeatureDefaultsRow>& FeatureDefaultsTable()
{
    // Built once, on the first call, as a function-local static; the same vector is returned by
    // reference after that. Each row pairs a feature name and a flow with the function that writes
    // its defaults. Karaoke has two rows: the render row calls the karaoke handler directly, while
    // the nameless capture row runs MicInKaraoke, which checks Karaoke and QeltOrlinde itself.
    static const std::vector<FeatureDefaultsRow> table = {
        {L"Virtual", FeatureFlow::Any, ByType<CVirtualHandler::ApplyDefaults>},
        {L"VirtualV2", FeatureFlow::Any, ByType<CVirtualV2Handler::ApplyDefaults>},
        {L"Karaoke", FeatureFlow::Render, ByType<CKaraokeHandler::ApplyDefaults>},
        {nullptr, FeatureFlow::Capture, MicInKaraoke},
        {L"Setting", FeatureFlow::Any, ByType<CSettingHandler::ApplyDefaults>},
        {L"EQ", FeatureFlow::Any, ByType<CEQHandler::ApplyDefaults>},
        {L"EM", FeatureFlow::Any, ByType<CEMHandler::ApplyDefaults>},
        {L"DTSSS", FeatureFlow::Any, ByType<CDTSSSHandler::ApplyDefaults>},
        {L"DTSNeoPC", FeatureFlow::Any, ByType<CSpeakerDTSNeoPCHandler::ApplyDefaults>},
        {L"BeamForming", FeatureFlow::Any, ByType<CMicInBeamFormingHandler::ApplyDefaults>},
        {L"AEC", FeatureFlow::Any, ByType<CMicInAECHandler::ApplyDefaults>},
        {L"ENC", FeatureFlow::Any, ByType<CMicInENCHandler::ApplyDefaults>},
        {L"NoiseReduction", FeatureFlow::Any, ByType<CMicInNoiseReductionHandler::ApplyDefaults>},
        {L"Boost", FeatureFlow::Any, ByType<CMicInBoostHandler::ApplyDefaults>},
        {L"Wendral", FeatureFlow::Any, ByType<CWendralHandler::ApplyDefaults>},
        {L"QeltSmartVolume", FeatureFlow::Any, ByType<CQeltSmartVolHandler::ApplyDefaults>},
        {L"QeltDynamicBass", FeatureFlow::Any, ByType<CQeltDynamicBassHandler::ApplyDefaults>},
        {L"QeltLustrane", FeatureFlow::Any, ByType<CQeltLustraneHandler::ApplyDefaults>},
        {L"QeltVoiceClarity", FeatureFlow::Any, ByType<CQeltVoiceClarityHandler::ApplyDefaults>},
        {L"QeltSurroundHeadPhone", FeatureFlow::Any, ByType<CQeltSurroundHeadPhoneHandler::ApplyDefaults>},
        {L"QeltSurroundSpeakers", FeatureFlow::Any, ByType<CQeltSurroundSpeakersHandler::ApplyDefaults>},
    };
    return table;
}
