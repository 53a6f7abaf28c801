// Which features an endpoint supports, and the defaults given to every supported feature.
#include "DriverInstance.h"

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

#include <objbase.h>

namespace {

// The identity of the virtual-surround effect that the driver's effect unit reports.
const GUID VirtualSurroundEffectId = {0x6B2D94E0, 0x3F7A, 0x4C15, {0x8E, 0x6D, 0xA1, 0xC9, 0xF0, 0x4B, 0x27, 0xD8}};

constexpr UINT32 Bit(int n) { return 1u << n; }

}  // namespace

int CDriverInstance::IsFeatureSupported(const std::wstring& featureName)
{
    const int type = EndpointTypeFromPrefix(featureName);
    DeviceEntry* entry;
    std::wstring word;
    if (type <= 0) {
        entry = m_pCurrent;
        word = featureName;
    } else {
        entry = FirstOfType(type, false, true);
        word = featureName.substr(EndpointNameFromType(type).size());
    }
    if (entry == nullptr || word.empty()) {
        return 0;
    }
    return SupportsFeature(entry, word);
}

int CDriverInstance::SupportsFeature(DeviceEntry* entry, const std::wstring& word)
{
    const UINT32 a = entry->featureA;
    const UINT32 b = entry->featureB;
    const UINT32 c = entry->featureC;
    const int type = entry->key.EndpointType;
    const bool render = entry->key.DataFlow == 0;
    const bool micType = type == 2 || type == 10;
    auto flag = [](bool on) { return on ? 1 : 0; };
    // Single bits of word A answer with the masked word.
    struct BitRule {
        const wchar_t* word;
        int bit;
    };
    static const BitRule BitRules[] = {
        {L"Virtual", 0},
        {L"VirtualV2", 24},
        {L"EM", 1},
        {L"EQ", 2},
        {L"QeltSmartVolume", 20},
        {L"QeltDynamicBass", 19},
        {L"QeltLustrane", 21},
        {L"QeltVoiceClarity", 18},
        {L"BeamForming", 10},
        {L"AEC", 11},
        {L"PitchShifter", 13},
        {L"VocalFading", 14},
        {L"SingingEcho", 15},
        {L"Orlinde", 17},
    };
    for (const BitRule& rule : BitRules) {
        if (word == rule.word) {
            return static_cast<int>(a & Bit(rule.bit));
        }
    }
    if (word == L"Vol" || word == L"SamplingRate") {
        return 1;
    }
    if (word == L"Wendral") {
        return flag((type == 1 || type == 12) && (a & Bit(3)));
    }
    if (word == L"HWEQ") {
        return flag(entry->hardwareEq);
    }
    if (word == L"QeltSurroundHeadPhone") {
        return flag(render && (a & Bit(5)));
    }
    if (word == L"QeltSurroundSpeakers") {
        return flag(render && (a & Bit(6)));
    }
    if (word == L"Pelvaro") {
        return flag(render && (a & Bit(7)));
    }
    if (word == L"ENC") {
        return flag(micType && (a & Bit(12)));
    }
    if (word == L"NoiseReduction") {
        return flag(micType && (a & Bit(9)));
    }
    if (word == L"Karaoke") {
        return render ? flag(a & (Bit(13) | Bit(14))) : flag(micType && (a & Bit(17)) && (a & Bit(15)));
    }
    if (word == L"DTSNeoPC") {
        return flag(ProbeMaxChannels(entry) > 2 && (b & Bit(6)));
    }
    if (word == L"DTSSS") {
        return static_cast<int>(b & Bit(7));
    }
    if (word == L"ZT") {
        return flag(m_Host.isVistaOrLater && (c & Bit(0)));
    }
    if (word == L"SVN") {
        return flag((a & Bit(4)) && !(a & Bit(20)));
    }
    if (word == L"QeltOrlinde") {
        return flag(micType && (a & Bit(17)) && !(a & Bit(15)));
    }
    if (word == L"IsSupportDTSInteractive") {
        return flag(entry->dtsInteractive);
    }
    if (word == L"IsSupportQeltSurround71") {
        return flag(entry->surround71);
    }
    if (word == L"AAVolumeControl") {
        float level = 0;
        INT32 parameter = 0;
        return flag(GetProperty(L"AAVolumeControl", &level, 2, 4, &parameter, 0, 4, 1, 0) == 0);
    }
    if (word == L"Boost") {
        return flag(entry->boost);
    }
    if (word == L"AGC") {
        return flag(entry->agc);
    }
    if (word == L"VirtualQeltSurroundHeadPhone") {
        // The caller's 2048 bytes: the read copies no more than its 1024-byte buffer holds.
        wchar_t text[1025] = {};
        GUID effect = {};
        return flag(ReadProperty(entry, L"GetVirtualSurroundEffectGUID", text, 3, 2048, nullptr, 0, 0, 1, 0) == 0 &&
                    CLSIDFromString(text, &effect) == NOERROR && IsEqualGUID(effect, VirtualSurroundEffectId));
    }
    return 0;  // "Setting" and every unknown word
}

HANDLE CDriverInstance::ApplyFeatureDefaults()
{
    for (DeviceEntry* entry : m_Devices) {
        const int type = entry->key.EndpointType;
        const std::wstring name = EndpointNameFromType(type);
        auto supported = [&](const wchar_t* word) { return IsFeatureSupported(name + word); };
        if (supported(L"Virtual")) {
            CVirtualHandler::ApplyDefaults(type);
        }
        if (supported(L"VirtualV2")) {
            CVirtualV2Handler::ApplyDefaults(type);
        }
        if (entry->key.DataFlow == 0) {
            if (supported(L"Karaoke")) {
                CKaraokeHandler::ApplyDefaults(type);
            }
        } else {
            const int karaoke = supported(L"Karaoke");
            const int voiceChanger = supported(L"QeltOrlinde");
            if (karaoke || voiceChanger) {
                CMicInKaraokeHandler::ApplyDefaults(type, karaoke, voiceChanger);
            }
        }
        if (supported(L"Setting")) {
            CSettingHandler::ApplyDefaults(type);
        }
        if (supported(L"EQ")) {
            CEQHandler::ApplyDefaults(type);
        }
        if (supported(L"EM")) {
            CEMHandler::ApplyDefaults(type);
        }
        if (supported(L"DTSSS")) {
            CDTSSSHandler::ApplyDefaults(type);
        }
        if (supported(L"DTSNeoPC")) {
            CSpeakerDTSNeoPCHandler::ApplyDefaults(type);
        }
        if (supported(L"BeamForming")) {
            CMicInBeamFormingHandler::ApplyDefaults(type);
        }
        if (supported(L"AEC")) {
            CMicInAECHandler::ApplyDefaults(type);
        }
        if (supported(L"ENC")) {
            CMicInENCHandler::ApplyDefaults(type);
        }
        if (supported(L"NoiseReduction")) {
            CMicInNoiseReductionHandler::ApplyDefaults(type);
        }
        if (supported(L"Boost")) {
            CMicInBoostHandler::ApplyDefaults(type);
        }
        if (supported(L"Wendral")) {
            CWendralHandler::ApplyDefaults(type);
        }
        if (supported(L"QeltSmartVolume")) {
            CQeltSmartVolHandler::ApplyDefaults(type);
        }
        if (supported(L"QeltDynamicBass")) {
            CQeltDynamicBassHandler::ApplyDefaults(type);
        }
        if (supported(L"QeltLustrane")) {
            CQeltLustraneHandler::ApplyDefaults(type);
        }
        if (supported(L"QeltVoiceClarity")) {
            CQeltVoiceClarityHandler::ApplyDefaults(type);
        }
        if (supported(L"QeltSurroundHeadPhone")) {
            CQeltSurroundHeadPhoneHandler::ApplyDefaults(type);
        }
        if (supported(L"QeltSurroundSpeakers")) {
            CQeltSurroundSpeakersHandler::ApplyDefaults(type);
        }
    }
    return StartDirectXVersionWorker();
}
