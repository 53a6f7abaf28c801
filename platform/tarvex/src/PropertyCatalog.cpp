/*
 * Builds the fixed table of properties once, on first use, and converts their values between text
 * and binary form. A private Catalog fills a vector of PropertyInfo through chained helpers: Add
 * creates an entry and returns it, and Ranged, ReadOnly, WithIndex and WithRecord each set one
 * trait on that entry and return it for further chaining. Each entry gets a gate (open, data flow,
 * feature-word bits or a named capability), a value type and a behavior. A name index is built
 * once all groups are added; FindProperty and AllProperties read this table, while TextToBinary,
 * BinaryToText and CanonicalText fix the stored text of each value.
 */
#include "PropertyCatalog.h"

#include "Scenario.h"

#include <climits>
#include <cmath>
#include <cstring>

#include <unordered_map>
#include <vector>

namespace tarvex {
namespace {

// Indices of the feature words a FeatureWord gate tests; each effect group below picks its word
// and bits.
constexpr int kWordA = 0, kWordB = 1, kWordC = 2;

// Always() is a default-constructed Gate; Render() differs only in setting flow 0.
Gate Always() { return {}; }
Gate Render()
{
    Gate g;
    g.flow = 0;
    return g;
}
// The mask may hold several bits of one word. flow defaults to -1, and the render-only effects
// pass 0.
Gate Bits(int word, uint32_t mask, int flow = -1)
{
    Gate g;
    g.kind = Gate::Kind::FeatureWord;
    g.word = word;
    g.mask = mask;
    g.flow = flow;
    return g;
}
// BitA(9), for example, gives mask 0x200 in word A.
Gate BitA(int bit, int flow = -1) { return Bits(kWordA, 1u << bit, flow); }
Gate Capability(const wchar_t* name)
{
    Gate g;
    g.kind = Gate::Kind::Capability;
    g.capability = name;
    return g;
}

class Catalog {
public:
    Catalog()
    {
        Identities();
        VolumeAndMute();
        Microphone();
        OutputAndFormat();
        Effects();
        // The name index is built only after every Add, since push_back can move the vector. For
        // the same reason, each helper chain below finishes with its entry before the next Add,
        // because the reference Add returned goes stale then. On a duplicate name, emplace keeps
        // the first entry.
        for (size_t i = 0; i < m_specs.size(); ++i)
            m_byName.emplace(m_specs[i].name, i);
    }

    const std::vector<PropertyInfo>& All() const { return m_specs; }

    // Returns null for an unknown name. The pointer stays valid because the static catalog is
    // const once constructed.
    const PropertyInfo* Find(const std::wstring& name) const
    {
        auto it = m_byName.find(name);
        return it == m_byName.end() ? nullptr : &m_specs[it->second];
    }

private:
    PropertyInfo& Add(const std::wstring& name, ValueType type, Gate gate, Behavior behavior = Behavior::Stored)
    {
        PropertyInfo propertySpec;
        propertySpec.name = name;
        propertySpec.type = type;
        propertySpec.gate = gate;
        propertySpec.behavior = behavior;
        m_specs.push_back(propertySpec);
        return m_specs.back();
    }
    // A setting of the library's own processing: unset until written.
    PropertyInfo& Setting(const std::wstring& name, Gate gate) { return Add(name, ValueType::Int, gate); }
    // A switch (0 off, 1 on).
    PropertyInfo& Switch(const std::wstring& name, Gate gate) { return Ranged(Setting(name, gate), 0, 1); }
    static PropertyInfo& Ranged(PropertyInfo& propertySpec, int32_t low, int32_t high)
    {
        propertySpec.hasRange = true;
        propertySpec.minimum = low;
        propertySpec.maximum = high;
        return propertySpec;
    }
    static PropertyInfo& ReadOnly(PropertyInfo& propertySpec)
    {
        propertySpec.readOnly = true;
        return propertySpec;
    }
    // The parameter is an index with these bounds, for example -1 to 255 for the volume channels.
    static PropertyInfo& WithIndex(PropertyInfo& propertySpec, int low, int high)
    {
        propertySpec.param = ParamUse::Index;
        propertySpec.indexLow = low;
        propertySpec.indexHigh = high;
        return propertySpec;
    }
    static PropertyInfo& WithRecord(PropertyInfo& propertySpec, int bytes)
    {
        propertySpec.param = ParamUse::Record;
        propertySpec.paramBytes = bytes;
        return propertySpec;
    }

    void Identities()
    {
        // Detail: which text of the endpoint record answers.
        const wchar_t* const identities[][2] = {{L"GetDeviceID", L"DeviceID"},
                                                {L"GetSupportFeature", L"SupportFeature"},
                                                {L"GetDeviceFriendlyName", L"FriendlyName"},
                                                {L"GetAudioCodecName", L"CodecName"},
                                                {L"GetDriverVer", L"DriverVersion"},
                                                {L"GetFirmwareVer", L"FirmwareVersion"}};
        for (const auto& identity : identities) {
            // Six read-only text identities, each naming in detail the endpoint-record text that
            // answers. All six stay readable on an inactive endpoint.
            PropertyInfo& propertySpec = ReadOnly(Add(identity[0], ValueType::Text, Always(), Behavior::Identity));
            propertySpec.detail = identity[1];
            propertySpec.allowInactive = true;
        }
        // The DirectX version is readable when inactive too; the two capability probes below leave
        // allowInactive unset.
        PropertyInfo& dx = ReadOnly(Add(L"GetDirectXVer", ValueType::Text, Always(), Behavior::DirectXVersion));
        dx.allowInactive = true;
        ReadOnly(Add(L"IsSupportDTSInteractive", ValueType::Int, Always(), Behavior::CapabilityProbe)).detail =
            L"DTSInteractive";
        ReadOnly(Add(L"IsSupportQeltSurround71", ValueType::Int, Always(), Behavior::CapabilityProbe)).detail =
            L"Surround71";
        // The format query takes an 8-byte parameter record and answers an Int.
        WithRecord(ReadOnly(Add(L"IsSupportFormat", ValueType::Int, Always(), Behavior::FormatQuery)), 8);
    }

    void VolumeAndMute()
    {
        // The loop makes two passes. The empty path gives the plain names under an open gate, and
        // "AA" gives AAVolumeControl, GetAAMaxVol and so on, gated by the AAVolume capability.
        for (const wchar_t* path : {L"", L"AA"}) {
            Gate gate = *path ? Capability(L"AAVolume") : Always();
            std::wstring p = path;
            // Channel parameter: -1 master, then 0 to the endpoint's channel count - 1.
            WithIndex(Add(p + L"VolumeControl", ValueType::Float, gate, Behavior::VolumeDb), -1, 255).detail = path;
            // detail carries the path, empty or AA, so each behavior serves both sets of names.
            WithIndex(Add(p + L"VolumeScalarControl", ValueType::Float, gate, Behavior::VolumeScalar), -1, 255).detail =
                path;
            ReadOnly(Add(L"Get" + p + L"MaxVol", ValueType::Float, gate, Behavior::VolumeLimit)).detail = L"max";
            ReadOnly(Add(L"Get" + p + L"MinVol", ValueType::Float, gate, Behavior::VolumeLimit)).detail = L"min";
            Switch(p + L"MuteControl", gate).initial = L"0";
        }
        ReadOnly(Add(L"GetVolumeChannelCount", ValueType::Int, Always(), Behavior::VolumeChannelCount));
        // Index 0 to 2 matches the three roles of DefaultRoles: console, multimedia and
        // communications.
        WithIndex(Add(L"DefaultDeviceControl", ValueType::Int, Always(), Behavior::DefaultDevice), 0, 2);
    }

    void Microphone()
    {
        // Boost below is a Float level indexed 0 to 3, and its detail names its capability.
        Switch(L"AGCControl", Capability(L"AGC")).initial = L"0";
        PropertyInfo& boost = Add(L"BoostControl", ValueType::Float, Capability(L"Boost"), Behavior::RangedLevel);
        WithIndex(boost, 0, 3).detail = L"Boost";
        // Each LFX switch is gated by a single bit of word A, so Enable_AEC_LFX tests mask 0x800.
        Switch(L"Enable_AEC_LFX", BitA(11));
        Switch(L"Enable_MICARRAY_LFX", BitA(10));
        Switch(L"Enable_ENC_LFX", BitA(12));
        Switch(L"Enable_NOISEREDUCTION_LFX", BitA(9));
        // The level shares bit 9 with its switch, so both pass or fail the gate together.
        Setting(L"NoiseReduction_Level", BitA(9));
    }

    void OutputAndFormat()
    {
        // Channels, rate and bits are separate Int properties. DevFormatControl carries a 12-byte
        // record, written as three comma-separated integers.
        Add(L"DevChannelNumControl", ValueType::Int, Always(), Behavior::FormatPart).detail = L"channels";
        Add(L"DevSampleRateControl", ValueType::Int, Always(), Behavior::FormatPart).detail = L"rate";
        Add(L"DevBitDepthControl", ValueType::Int, Always(), Behavior::FormatPart).detail = L"bits";
        Add(L"DevFormatControl", ValueType::Record, Always(), Behavior::FormatRecord).valueBytes = 12;

        WithIndex(Add(L"OutputTerminalTypeControl", ValueType::Int, Render(), Behavior::TerminalType), 0, 2);
        PropertyInfo& amp = Add(L"HPAmplifierControl", ValueType::Int, Capability(L"HPAmp"), Behavior::RangedLevel);
        WithIndex(amp, 0, 3).detail = L"HPAmp";
        // Index range 0 to 0 and value range 0 to 1, starting at 0.
        Ranged(WithIndex(Add(L"DeviceSpecificControl", ValueType::Int, Capability(L"JackSwitch")), 0, 0), 0, 1)
            .initial = L"0";
        Switch(L"Enable_Channel_COPY_LFX", Render());
        Switch(L"Enable_SwapLfeCn_LFX", Render());
        Switch(L"Enable_SwapSrBk_LFX", Render());
        Setting(L"GFSControl", Render());
        Setting(L"DTSInteractiveControl", Capability(L"DTSInteractive"));
        Add(L"HWEQBassControl", ValueType::Float, Capability(L"HWEQ")).initial = L"0";
        Add(L"HWEQTrebleControl", ValueType::Float, Capability(L"HWEQ")).initial = L"0";
    }

    void Effects()
    {
        Switch(L"Enable_EQ_GFX", BitA(2));
        // Ten sliders, EQ_Slider1 to EQ_Slider10, share the EQ switch's bit 2.
        for (int band = 1; band <= 10; ++band)
            Setting(L"EQ_Slider" + std::to_wstring(band), BitA(2));

        Switch(L"Enable_RFX_GFX", BitA(1));
        Ranged(Setting(L"RFX_ROOMSIZE", BitA(1)), 0, 2);
        Ranged(Setting(L"RFX_ENVIRONMENT", BitA(1)), 1, 26);

        Switch(L"Enable_KEYSHIFT_GFX", BitA(13, 0));
        Setting(L"KEYSHIFT_LEVEL", BitA(13, 0));
        Switch(L"Enable_VOCALCANCEL_GFX", BitA(14, 0));
        Setting(L"VOCALCANCEL_LEVEL", BitA(14, 0));

        Switch(L"Enable_MICECHO", BitA(15));
        Setting(L"MICECHO_Level", BitA(15));
        Switch(L"Enable_ORLINDE", BitA(17));
        Ranged(Setting(L"Orlinde_Selection", BitA(17)), 0, 3);

        Switch(L"Enable_BM_GFX", BitA(3));
        for (const wchar_t* name : {L"BM_Slider_Frequency", L"BM_Slider_BassLevel", L"BM_LargeSpeaker"})
            Setting(name, BitA(3));

        // Mask 0x60 (bits 5 and 6) on data flow 0 covers the switch and all five VESKOR settings.
        const Gate veskor = Bits(kWordA, (1u << 5) | (1u << 6), 0);
        Switch(L"Enable_VESKOR_HPSPK_LFX", veskor);
        for (const wchar_t* name :
             {L"VESKOR_HPSPK_USEHP", L"VESKOR_HPSPK_ROOMSIZE", L"VESKOR_HPSPK_MODE", L"VESKOR_HPSPK_SFX"})
            Setting(name, veskor);
        Ranged(Setting(L"VESKOR_HPSPK_SPKANGLE", veskor), 0, 4);

        // Gated by a capability, and takes a 12-byte parameter record.
        WithRecord(Add(L"VirtualSurroundEffectControl", ValueType::Int, Capability(L"VirtualSurround"),
                       Behavior::VirtualSurround),
                   12);

        // Word B bit 7 is mask 0x80; NEOPC below uses bit 6, mask 0x40.
        const Gate sensation = Bits(kWordB, 1u << 7);
        Switch(L"Enable_SURRSENS_LFX", sensation);
        Switch(L"ENABLE_SURRSENS_DIALOGCLARITY", sensation);
        for (const wchar_t* name : {L"Enable_SURRSENS_USEHP", L"SURRSENS_CONTENTTYPE", L"SURRSENS_EXPFACTOR",
                                    L"SURRSENS_SPEAKERANGLE", L"SURRSENS_MIXLFE", L"SURRSENS_DIALOGCLARITY_GAIN"})
            Setting(name, sensation);
        const Gate neo = Bits(kWordB, 1u << 6);
        Switch(L"Enable_NEOPC_LFX", neo);
        for (const wchar_t* name : {L"NEOPC_MODE", L"NEOPC_SLIDER_CENTERGAIN", L"NEOPC_SLIDER_DIMENSION"})
            Setting(name, neo);

        Switch(L"Enable_LUSTRANE_LFX", BitA(21));
        Ranged(Setting(L"LUSTRANE_LEVEL", BitA(21)), 0, 10);
        Switch(L"Enable_VIRTUALBASS_LFX", BitA(19));
        for (const wchar_t* name : {L"VIRTUALBASS_Level", L"VIRTUALBASS_CutOffFrequency", L"VIRTUALBASS_Mode"})
            Setting(name, BitA(19));
        Switch(L"Enable_ADAPTIVEVOLUME_GFX", BitA(20));
        // The header's smart-volume switch (SVN) and the smart-volume level effect share the switch.
        Switch(L"Enable_SMART_VOLUME_GFX", Bits(kWordA, (1u << 4) | (1u << 20)));
        Setting(L"ADAPTIVEVOLUME_LEVEL", BitA(20));
        Setting(L"ADAPTIVEVOLUME_MODE", BitA(20));
        Switch(L"Enable_VOICECLARITY_LFX", BitA(18));
        Setting(L"VOICECLARITY_LEVEL", BitA(18));
        Setting(L"VOICECLARITY_NOISESUPP_LEVEL", BitA(18));
        // ZTControl is the only property gated on word C.
        Switch(L"ZTControl", Bits(kWordC, 1u << 0));

        Switch(L"Enable_SS_LFX", BitA(0));
        // Eight speakers times angle and distance give 16 settings, from SS_C_ANGLE through
        // SS_LFE_DIST.
        for (const wchar_t* speaker : {L"C", L"LF", L"LB", L"LS", L"RF", L"RB", L"RS", L"LFE"}) {
            Setting(std::wstring(L"SS_") + speaker + L"_ANGLE", BitA(0));
            Setting(std::wstring(L"SS_") + speaker + L"_DIST", BitA(0));
        }
        // The level conversions serve both virtual-speaker effects: the per-key one and the
        // speaker shifter.
        const Gate eitherVirtualSpeaker = Bits(kWordA, (1u << 0) | (1u << 24));
        // The mask 0x01000001 combines bits 0 and 24. Both conversions take an 8-byte parameter
        // record.
        WithRecord(ReadOnly(Add(L"GetSpeakerShiftDistanceByDB", ValueType::Int, eitherVirtualSpeaker,
                                Behavior::SpeakerShiftDistance)),
                   8);
        WithRecord(ReadOnly(Add(L"GetSpeakerShiftVolumeLevel", ValueType::Int, eitherVirtualSpeaker,
                                Behavior::SpeakerShiftLevel)),
                   8);
        // A 68-byte record holds 17 int32 values, written as 17 comma-separated integers.
        Add(L"SpeakerShifterControl", ValueType::Record, BitA(24)).valueBytes = 68;
    }

    std::vector<PropertyInfo> m_specs;
    std::unordered_map<std::wstring, size_t> m_byName;
};

const Catalog& TheCatalog()
{
    // Constructed on the first call. C++ runs this initialization once even when first calls race,
    // and the table lives until exit.
    static const Catalog catalog;
    return catalog;
}

}  // namespace

const PropertyInfo* FindProperty(const std::wstring& name) { return TheCatalog().Find(name); }

const std::vector<PropertyInfo>& AllProperties() { return TheCatalog().All(); }

// Record types report their declared valueBytes; every other type reports 4.
int ValueBytes(const PropertyInfo& propertySpec)
{
    return propertySpec.type == ValueType::Record ? propertySpec.valueBytes : 4;
}

// Round-trips through binary so each accepted text has a single stored form: Float "0.5" becomes
// "0.500000". Text is kept as given, and canonical is left untouched on failure.
bool CanonicalText(const PropertyInfo& propertySpec, const std::wstring& text, std::wstring& canonical)
{
    std::vector<unsigned char> binary;
    if (!TextToBinary(propertySpec, text, binary)) return false;
    canonical = propertySpec.type == ValueType::Text ? text : BinaryToText(propertySpec, binary.data());
    return true;
}

bool TextToBinary(const PropertyInfo& propertySpec, const std::wstring& text, std::vector<unsigned char>& binary)
{
    binary.clear();
    switch (propertySpec.type) {
        case ValueType::Text:
            // Copies the UTF-16 units including the terminator, so on Windows L"abc" gives 8
            // bytes.
            binary.assign(reinterpret_cast<const unsigned char*>(text.c_str()),
                          reinterpret_cast<const unsigned char*>(text.c_str() + text.size() + 1));
            return true;
        case ValueType::Float: {
            double d;
            // Non-finite results are refused, and the double is then narrowed to float.
            if (!ParseDouble(text, d) || !std::isfinite(d)) return false;
            float f = static_cast<float>(d);
            binary.resize(4);
            std::memcpy(binary.data(), &f, 4);
            return true;
        }
        case ValueType::Int:
        case ValueType::Record: {
            // An Int is one whole piece; a Record is split at commas.
            std::vector<std::wstring> pieces =
                propertySpec.type == ValueType::Int ? std::vector<std::wstring>{text} : Split(text, L',');
            // The piece count must fill the value exactly: one piece for an Int, three for a
            // 12-byte record, so "2,48000" fails there.
            if (static_cast<int>(pieces.size()) * 4 != ValueBytes(propertySpec)) return false;
            for (const std::wstring& piece : pieces) {
                long long v;
                // Both signed and unsigned 32-bit values pass. 4294967295 keeps only its low 32
                // bits and reads back as -1.
                if (!ParseInt(piece, v) || v < INT32_MIN || v > UINT32_MAX) return false;
                int32_t i = static_cast<int32_t>(v);
                const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&i);
                binary.insert(binary.end(), bytes, bytes + 4);
            }
            return true;
        }
    }
    return false;
}

std::wstring BinaryToText(const PropertyInfo& propertySpec, const unsigned char* binary)
{
    switch (propertySpec.type) {
        case ValueType::Text:
            return reinterpret_cast<const wchar_t*>(binary);
        case ValueType::Float: {
            float f;
            std::memcpy(&f, binary, 4);
            // to_wstring prints six decimals, so 1.25f reads back as "1.250000".
            return std::to_wstring(f);
        }
        case ValueType::Int:
        case ValueType::Record: {
            std::wstring text;
            for (int offset = 0; offset < ValueBytes(propertySpec); offset += 4) {
                int32_t i;
                std::memcpy(&i, binary + offset, 4);
                // Signed values are joined by commas with none leading, for example "1,-2,3" for a
                // 12-byte record.
                text += (offset ? L"," : L"") + std::to_wstring(i);
            }
            return text;
        }
    }
    return {};
}

}  // namespace tarvex
