// Which features an endpoint supports, and the defaults given to every supported feature.
#include "device/DriverInstance.h"
#include "device/EndpointTypes.h"
#include "device/FeatureBits.h"

#include <objbase.h>

namespace {

// The identity of the virtual-surround effect that the driver's effect unit reports.
const GUID VirtualSurroundEffectId = {0x6B2D94E0, 0x3F7A, 0x4C15, {0x8E, 0x6D, 0xA1, 0xC9, 0xF0, 0x4B, 0x27, 0xD8}};

}  // namespace

// The name is either a bare feature word for the current device, or an endpoint prefix followed by
// a word. For example, "HeadPhoneEQ" picks the first HeadPhone entry from FirstOfType and the word
// "EQ". A prefix result of 0 or below, which includes -1 for no match, uses the whole name on the
// current device.
int CDriverInstance::IsFeatureSupported(const std::wstring& featureName)
{
    CDeviceListGuard guard(this);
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
    // A bare endpoint name leaves an empty word and gives 0, as does having no matching device.
    if (entry == nullptr || word.empty()) {
        return 0;
    }
    return SupportsFeature(entry, word);
}

// Most words answer 0 or 1. Words in BitRules return the masked bit itself, which can be above 1,
// so callers must test for nonzero.
int CDriverInstance::SupportsFeature(DeviceEntry* entry, const std::wstring& word)
{
    const UINT32 a = entry->featureA;
    const UINT32 b = entry->featureB;
    const UINT32 c = entry->featureC;
    const int type = entry->key.EndpointType;
    const bool render = entry->key.DataFlow == Endpoint::Render;
    const bool micType = Endpoint::IsMicrophone(type);
    auto flag = [](bool on) { return on ? 1 : 0; };
    // Single bits of word A answer with the masked word.
    struct BitRule {
        const wchar_t* word;
        int bit;
    };
    static const BitRule BitRules[] = {
        {L"Virtual", FeatureA::Virtual},
        {L"VirtualV2", FeatureA::VirtualV2},
        {L"EM", FeatureA::EM},
        {L"EQ", FeatureA::EQ},
        {L"QeltSmartVolume", FeatureA::QeltSmartVolume},
        {L"QeltDynamicBass", FeatureA::QeltDynamicBass},
        {L"QeltLustrane", FeatureA::QeltLustrane},
        {L"QeltVoiceClarity", FeatureA::QeltVoiceClarity},
        {L"BeamForming", FeatureA::BeamForming},
        {L"AEC", FeatureA::AEC},
        {L"PitchShifter", FeatureA::PitchShifter},
        {L"VocalFading", FeatureA::VocalFading},
        {L"SingingEcho", FeatureA::SingingEcho},
        {L"Orlinde", FeatureA::Orlinde},
    };
    for (const BitRule& rule : BitRules) {
        if (word == rule.word) {
            return static_cast<int>(a & FeatureMask(rule.bit));
        }
    }
    // These two words count as supported on every entry.
    if (word == L"Vol" || word == L"SamplingRate") {
        return 1;
    }
    if (word == L"Wendral") {
        return flag(Endpoint::IsSpeaker(type) && (a & FeatureMask(FeatureA::Wendral)));
    }
    if (word == L"HWEQ") {
        return flag(entry->hardwareEq);
    }
    if (word == L"QeltSurroundHeadPhone") {
        return flag(render && (a & FeatureMask(FeatureA::QeltSurroundHeadPhone)));
    }
    if (word == L"QeltSurroundSpeakers") {
        return flag(render && (a & FeatureMask(FeatureA::QeltSurroundSpeakers)));
    }
    if (word == L"Pelvaro") {
        return flag(render && (a & FeatureMask(FeatureA::Pelvaro)));
    }
    if (word == L"ENC") {
        return flag(micType && (a & FeatureMask(FeatureA::ENC)));
    }
    if (word == L"NoiseReduction") {
        return flag(micType && (a & FeatureMask(FeatureA::NoiseReduction)));
    }
    // On render, Karaoke needs PitchShifter or VocalFading. On capture, it needs a microphone type
    // with both Orlinde and SingingEcho.
    if (word == L"Karaoke") {
        return render
                   ? flag(a & (FeatureMask(FeatureA::PitchShifter) | FeatureMask(FeatureA::VocalFading)))
                   : flag(micType && (a & FeatureMask(FeatureA::Orlinde)) && (a & FeatureMask(FeatureA::SingingEcho)));
    }
    if (word == L"DTSNeoPC") {
        // The DTSNeoPC bit counts only when ProbeMaxChannels reports more than two channels.
        return flag(ProbeMaxChannels(entry) > 2 && (b & FeatureMask(FeatureB::DTSNeoPC)));
    }
    if (word == L"DTSSS") {
        return static_cast<int>(b & FeatureMask(FeatureB::DTSSS));
    }
    if (word == L"ZT") {
        // The ZT bit counts only on Vista or later.
        return flag(m_Host.isVistaOrLater && (c & FeatureMask(FeatureC::ZT)));
    }
    if (word == L"SVN") {
        // SVN is reported only when QeltSmartVolume is absent.
        return flag((a & FeatureMask(FeatureA::SVN)) && !(a & FeatureMask(FeatureA::QeltSmartVolume)));
    }
    if (word == L"QeltOrlinde") {
        // The capture case opposite to Karaoke: Orlinde present but SingingEcho absent.
        return flag(micType && (a & FeatureMask(FeatureA::Orlinde)) && !(a & FeatureMask(FeatureA::SingingEcho)));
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
        // Asks GetProperty, which takes no entry, and counts a result of 0 as support.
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
        // Supported only when the read succeeds, its text parses as a GUID, and that GUID equals
        // VirtualSurroundEffectId.
        return flag(ReadProperty(entry, L"GetVirtualSurroundEffectGUID", text, 3, 2048, nullptr, 0, 0, 1, 0) == 0 &&
                    CLSIDFromString(text, &effect) == NOERROR && IsEqualGUID(effect, VirtualSurroundEffectId));
    }
    return 0;  // "Setting" and every unknown word
}

// For every device, each host defaults row whose flow matches is applied when its feature is null
// or supported. The call ends by starting the DirectX worker and returns 1 if it started, 0 if
// not.
int CDriverInstance::ApplyFeatureDefaults()
{
    for (DeviceEntry* entry : m_Devices) {
        const int type = entry->key.EndpointType;
        const std::wstring name = EndpointNameFromType(type);
        // Goes back through IsFeatureSupported with the endpoint name as prefix. The entry asked
        // is therefore the one FirstOfType picks for this type, not necessarily this one.
        const FeatureSupportQuery supported = [&](const wchar_t* word) { return IsFeatureSupported(name + word); };
        const FeatureFlow flow = entry->key.DataFlow == Endpoint::Render ? FeatureFlow::Render : FeatureFlow::Capture;
        for (const FeatureDefaultsRow& row : m_Host.featureDefaults) {
            if (row.flow != FeatureFlow::Any && row.flow != flow) {
                continue;
            }
            if (row.feature == nullptr || supported(row.feature)) {
                row.apply(type, supported);
            }
        }
    }
    return StartDirectXVersionWorker();
}
