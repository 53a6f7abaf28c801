/*
 * A CEndpoint holds one endpoint's record and a map from store keys to value text. The constructor
 * seeds the map from the property table's initial values, from defaults that depend on each
 * property's behavior, and finally from the record's own values. Get and Set branch on the
 * property's Behavior: they check the index or parameter bytes and the ranges, then read or write
 * the text store or answer from the record. CheckAccess and GatePasses decide whether a property
 * may be used, and Get and Set do not call them themselves. Store keys join the name and the
 * parameter with '#'.
 */
#include "Endpoint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarvex {
namespace {

// Identity of the virtual-surround effect that the driver's speaker-shaper unit reports.
const wchar_t kVirtualSurroundGuid[] = L"{6B2D94E0-3F7A-4C15-8E6D-A1C9F04B27D8}";

// Copies four bytes starting at offset, so the buffer may be unaligned; the caller must supply at
// least offset + 4 bytes.
int32_t ReadInt32(const unsigned char* bytes, size_t offset = 0)
{
    int32_t v;
    std::memcpy(&v, bytes + offset, 4);
    return v;
}

// An empty param gives the bare name, so "X" and "X#0" are different keys; StoreKey(L"Foo", L"3")
// gives "Foo#3".
std::wstring StoreKey(const std::wstring& name, const std::wstring& param = L"")
{
    return param.empty() ? name : name + L"#" + param;
}

}  // namespace

CEndpoint::CEndpoint(const EndpointRecord& record) : m_record(record)
{
    const EndpointRecord& r = m_record;
    // Hardware and OS values exist from the start; the library's own settings do not.
    for (const PropertyInfo& propertySpec : AllProperties()) {
        // A property the endpoint does not support gets no seeded entry, so a later Get of it
        // finds nothing stored.
        if (!GatePasses(propertySpec)) continue;
        // For indexed properties the initial value is stored only under indexLow; the other
        // indices stay unset and read as TVX_E_NOT_SET until they are written.
        if (propertySpec.initial)
            m_store[StoreKey(propertySpec.name,
                             propertySpec.param == ParamUse::Index ? std::to_wstring(propertySpec.indexLow) : L"")] =
                propertySpec.initial;
        if (propertySpec.behavior == Behavior::VolumeDb) {
            // Every volume starts at the middle of the range: with volumeMin -96 and volumeMax 0
            // this is -48. The loop seeds index -1 and each channel, so with 2 channels it writes
            // name#-1, name#0 and name#1.
            const float middle = static_cast<float>((r.volumeMin + r.volumeMax) / 2);
            for (int channel = -1; channel < r.channels; ++channel)
                m_store[StoreKey(propertySpec.name, std::to_wstring(channel))] = std::to_wstring(middle);
        } else if (propertySpec.behavior == Behavior::RangedLevel) {
            // at() throws when the record has no range under this detail. The stored level starts
            // at the range minimum.
            const double minimum = r.ranges.at(propertySpec.detail).minimum;
            m_store[propertySpec.name] = propertySpec.type == ValueType::Float
                                             ? std::to_wstring(static_cast<float>(minimum))
                                             : std::to_wstring(static_cast<int>(minimum));
        } else if (propertySpec.behavior == Behavior::TerminalType) {
            // Takes the lowest set bit of terminalMask as a 1-based type, so mask 0b110 gives type
            // 2. The mask must be non-zero, because the loop stops only at a set bit.
            int type = 1;
            while (!(r.terminalMask & (1u << (type - 1))))
                ++type;
            m_store[propertySpec.name] = std::to_wstring(type);
        } else if (propertySpec.behavior == Behavior::VirtualSurround) {
            // Group 4's three items start at 0. Group 1 item -1 is answered from a constant and is
            // never stored.
            for (const wchar_t* index : {L"4.-1", L"4.0", L"4.1"})
                m_store[StoreKey(propertySpec.name, index)] = L"0";
        }
    }
    // Keeps r.channels as the current count when channelCounts lists it, otherwise takes the first
    // listed count: channels 6 with counts {2, 8} gives 2. channelCounts, rates and bits must be
    // non-empty for front().
    const int channels =
        std::count(r.channelCounts.begin(), r.channelCounts.end(), r.channels) ? r.channels : r.channelCounts.front();
    m_store[L"DevChannelNumControl"] = std::to_wstring(channels);
    m_store[L"DevSampleRateControl"] = std::to_wstring(r.rates.front());
    m_store[L"DevBitDepthControl"] = std::to_wstring(r.bits.front());
    // The record's values are written last, so they override every seed above, the format keys
    // included.
    for (const auto& [key, text] : r.values)
        m_store[key] = text;
}

bool CEndpoint::GatePasses(const PropertyInfo& propertySpec) const
{
    const Gate& gate = propertySpec.gate;
    // A gate flow of -1 matches both render and capture.
    if (gate.flow != -1 && gate.flow != m_record.flow) return false;
    switch (gate.kind) {
        case Gate::Kind::Always:
            return true;
        case Gate::Kind::FeatureWord:
            return (m_record.words[gate.word] & gate.mask) != 0;
        case Gate::Kind::Capability:
            return m_record.Has(gate.capability);
    }
    // Reached only for a Kind value outside the three cases.
    return false;
}

int CEndpoint::CheckAccess(const PropertyInfo& propertySpec, bool set) const
{
    // The state is checked first, so an inactive endpoint reports TVX_E_NOT_ACTIVE even for a
    // property it lacks, unless allowInactive is set.
    if (!propertySpec.allowInactive && m_record.state != 1) return TVX_E_NOT_ACTIVE;
    if (!GatePasses(propertySpec)) return TVX_E_NOT_SUPPORTED;
    if (set && propertySpec.readOnly) return TVX_E_READ_ONLY;
    return TVX_OK;
}

int CEndpoint::Get(const PropertyInfo& propertySpec, const unsigned char* param, const DefaultRoles& defaults,
                   PropertyAnswer& answer) const
{
    const EndpointRecord& r = m_record;
    // For properties without ParamUse::Index, index is 0, so the volume, level and terminal cases
    // below take their index-0 path.
    const int index = propertySpec.param == ParamUse::Index ? ReadInt32(param) : 0;
    // Copies the stored text into the answer, or reports TVX_E_NOT_SET when the key was never
    // seeded or written.
    auto stored = [&](const std::wstring& key) {
        auto it = m_store.find(key);
        if (it == m_store.end()) return TVX_E_NOT_SET;
        answer.text = it->second;
        return TVX_OK;
    };
    switch (propertySpec.behavior) {
        case Behavior::Stored:
            if (propertySpec.param == ParamUse::Index &&
                (index < propertySpec.indexLow || index > propertySpec.indexHigh))
                return TVX_E_BAD_PARAMETER;
            // Record values are kept as comma-separated text and converted to bytes on each get,
            // with isText cleared.
            if (propertySpec.type == ValueType::Record) {
                auto it = m_store.find(propertySpec.name);
                if (it == m_store.end()) return TVX_E_NOT_SET;
                answer.isText = false;
                TextToBinary(propertySpec, it->second, answer.bytes);
                return TVX_OK;
            }
            return stored(
                StoreKey(propertySpec.name, propertySpec.param == ParamUse::Index ? std::to_wstring(index) : L""));
        case Behavior::Identity:
            answer.text = r.Text(propertySpec.detail);
            return TVX_OK;
        case Behavior::DirectXVersion:
            return TVX_E_NO_SUCH_DEVICE;  // library-wide: the library answers it, not an endpoint
        case Behavior::VolumeDb:
        case Behavior::VolumeScalar: {
            if (index < -1 || index >= r.channels) return TVX_E_BAD_PARAMETER;
            // The key is built from detail, so a VolumeDb and a VolumeScalar property with the
            // same detail read the same dB entry.
            int result = stored(StoreKey(std::wstring(propertySpec.detail) + L"VolumeControl", std::to_wstring(index)));
            if (result == TVX_OK && propertySpec.behavior == Behavior::VolumeScalar) {
                double db = 0;
                ParseDouble(answer.text, db);
                // Maps dB linearly onto 0..1: with range -96..0, a stored -48 becomes 0.5.
                answer.text = std::to_wstring(static_cast<float>((db - r.volumeMin) / (r.volumeMax - r.volumeMin)));
            }
            return result;
        }
        case Behavior::VolumeLimit:
            // A detail of "max" selects volumeMax; any other detail gives volumeMin.
            answer.text = std::to_wstring(
                static_cast<float>(std::wstring(propertySpec.detail) == L"max" ? r.volumeMax : r.volumeMin));
            return TVX_OK;
        case Behavior::VolumeChannelCount:
            answer.text = std::to_wstring(r.channels);
            return TVX_OK;
        case Behavior::DefaultDevice:
            if (index < 0 || index > 2) return TVX_E_BAD_PARAMETER;
            // defaults.number is indexed by flow, then by one of three roles. The answer is "1"
            // when this endpoint's number holds that role.
            answer.text = defaults.number[r.flow][index] == r.number ? L"1" : L"0";
            return TVX_OK;
        case Behavior::FormatQuery: {
            uint16_t channels, bits;
            uint32_t rate;
            // The parameter holds channels (uint16 at 0), bits (uint16 at 2) and rate (uint32 at
            // 4). The answer is "1" only when all three appear in the record's lists.
            std::memcpy(&channels, param, 2);
            std::memcpy(&bits, param + 2, 2);
            std::memcpy(&rate, param + 4, 4);
            auto listed = [](const std::vector<int>& list, uint32_t v) {
                return std::find(list.begin(), list.end(), static_cast<int>(v)) != list.end();
            };
            answer.text =
                listed(r.channelCounts, channels) && listed(r.bits, bits) && listed(r.rates, rate) ? L"1" : L"0";
            return TVX_OK;
        }
        case Behavior::FormatPart:
            return stored(propertySpec.name);
        case Behavior::FormatRecord: {
            long long rate = 0, bits = 0, channels = 0;
            // at() always finds these three keys, because the constructor seeds them. The text is
            // joined as rate, bits, channels, the same order that Set reads at offsets 0, 4 and 8.
            ParseInt(m_store.at(L"DevSampleRateControl"), rate);
            ParseInt(m_store.at(L"DevBitDepthControl"), bits);
            ParseInt(m_store.at(L"DevChannelNumControl"), channels);
            answer.isText = false;
            TextToBinary(propertySpec,
                         std::to_wstring(rate) + L"," + std::to_wstring(bits) + L"," + std::to_wstring(channels),
                         answer.bytes);
            return TVX_OK;
        }
        case Behavior::RangedLevel: {
            const LevelRange& range = r.ranges.at(propertySpec.detail);
            // Index 0 is the current value from the store; 1, 2 and 3 give the hardware maximum,
            // minimum and step.
            if (index == 0) return stored(propertySpec.name);
            if (index < 0 || index > 3) return TVX_E_BAD_PARAMETER;
            const double v = index == 1 ? range.maximum : index == 2 ? range.minimum : range.step;
            answer.text = propertySpec.type == ValueType::Float ? std::to_wstring(static_cast<float>(v))
                                                                : std::to_wstring(static_cast<int>(v));
            return TVX_OK;
        }
        case Behavior::TerminalType:
            // Index 2 gives the terminal mask and index 0 the current type. Any other index, 1
            // included, is rejected.
            if (index == 2) {
                answer.text = std::to_wstring(r.terminalMask);
                return TVX_OK;
            }
            return index == 0 ? stored(propertySpec.name) : TVX_E_BAD_PARAMETER;
        case Behavior::CapabilityProbe:
            answer.text = r.Has(propertySpec.detail) ? L"1" : L"0";
            return TVX_OK;
        case Behavior::VirtualSurround: {
            // The parameter holds three int32 values: group, item, and a third that must be 0.
            const int32_t group = ReadInt32(param), item = ReadInt32(param, 4);
            if (ReadInt32(param, 8) != 0) return TVX_E_BAD_PARAMETER;
            if (group == 1 && item == -1) {
                answer.text = kVirtualSurroundGuid;
                return TVX_OK;
            }
            if (group != 4 || item < -1 || item > 1) return TVX_E_BAD_PARAMETER;
            return stored(StoreKey(propertySpec.name, L"4." + std::to_wstring(item)));
        }
        case Behavior::SpeakerShiftDistance:
        case Behavior::SpeakerShiftLevel: {
            // distance = 30 * 10^(-dB / 40): 30 at 0 dB (the reference distance), 38 at -4 dB.
            const double x = ReadInt32(param, 4);
            if (propertySpec.behavior == Behavior::SpeakerShiftDistance) {
                answer.text = std::to_wstring(static_cast<int>(std::lround(30.0 * std::pow(10.0, -x / 40.0))));
            } else {
                if (x <= 0) return TVX_E_OUT_OF_RANGE;
                answer.text = std::to_wstring(static_cast<int>(std::lround(-40.0 * std::log10(x / 30.0))));
            }
            return TVX_OK;
        }
    }
    // Reached for behaviors that have no case above.
    return TVX_E_UNKNOWN_PROPERTY;
}

int CEndpoint::SetStored(const PropertyInfo& propertySpec, const std::wstring& storeKey, const unsigned char* value)
{
    if (propertySpec.hasRange) {
        const int32_t v = ReadInt32(value);
        // The range is checked on the first four bytes read as an int32, whatever the property's
        // type.
        if (v < propertySpec.minimum || v > propertySpec.maximum) return TVX_E_OUT_OF_RANGE;
    }
    if (propertySpec.type == ValueType::Float) {
        float f;
        std::memcpy(&f, value, 4);
        // Rejects NaN and infinities before anything is stored.
        if (!std::isfinite(f)) return TVX_E_OUT_OF_RANGE;
    }
    // Stored as text, so a later Get returns text converted from these bytes.
    m_store[storeKey] = BinaryToText(propertySpec, value);
    return TVX_OK;
}

int CEndpoint::Set(const PropertyInfo& propertySpec, const unsigned char* value, const unsigned char* param,
                   DefaultRoles& defaults)
{
    const EndpointRecord& r = m_record;
    const int index = propertySpec.param == ParamUse::Index ? ReadInt32(param) : 0;
    // f and i are the same four bytes read as a float and as an int32; each case uses the reading
    // its type needs.
    float f = 0;
    std::memcpy(&f, value, 4);
    const int32_t i = ReadInt32(value);
    switch (propertySpec.behavior) {
        case Behavior::Stored:
            if (propertySpec.param == ParamUse::Index &&
                (index < propertySpec.indexLow || index > propertySpec.indexHigh))
                return TVX_E_BAD_PARAMETER;
            return SetStored(
                propertySpec,
                StoreKey(propertySpec.name, propertySpec.param == ParamUse::Index ? std::to_wstring(index) : L""),
                value);
        case Behavior::VolumeDb:
        case Behavior::VolumeScalar: {
            if (index < -1 || index >= r.channels) return TVX_E_BAD_PARAMETER;
            if (!std::isfinite(f)) return TVX_E_OUT_OF_RANGE;
            double db = f;
            if (propertySpec.behavior == Behavior::VolumeScalar) {
                if (f < 0.0f || f > 1.0f) return TVX_E_OUT_OF_RANGE;
                // Maps 0..1 linearly onto the dB range: 0.25 with -96..0 gives -72. It is stored
                // in dB, so a VolumeDb get reads the same entry.
                db = r.volumeMin + f * (r.volumeMax - r.volumeMin);
            } else if (db < r.volumeMin || db > r.volumeMax) {
                return TVX_E_OUT_OF_RANGE;
            }
            m_store[StoreKey(std::wstring(propertySpec.detail) + L"VolumeControl", std::to_wstring(index))] =
                std::to_wstring(static_cast<float>(db));
            return TVX_OK;
        }
        case Behavior::DefaultDevice:
            if (index < 0 || index > 2) return TVX_E_BAD_PARAMETER;
            // Windows has no "not default": writing 0 changes nothing.
            if (i == 1) defaults.number[r.flow][index] = r.number;
            // Values other than 0 and 1 change nothing and report TVX_E_OUT_OF_RANGE.
            return i == 0 || i == 1 ? TVX_OK : TVX_E_OUT_OF_RANGE;
        case Behavior::FormatPart: {
            // A detail of "rate" or "bits" picks that list; any other detail picks the channel
            // counts.
            const std::vector<int>& list = std::wstring(propertySpec.detail) == L"rate"   ? r.rates
                                           : std::wstring(propertySpec.detail) == L"bits" ? r.bits
                                                                                          : r.channelCounts;
            if (std::find(list.begin(), list.end(), i) == list.end()) return TVX_E_OUT_OF_RANGE;
            // Writes only its own key, and FormatRecord reads that same key, so a part set shows
            // up in the record get.
            return SetStored(propertySpec, propertySpec.name, value);
        }
        case Behavior::FormatRecord: {
            // The three values sit at offsets 0, 4 and 8. If any of them is not listed, none of
            // the three keys is written.
            const int32_t rate = ReadInt32(value), bits = ReadInt32(value, 4), channels = ReadInt32(value, 8);
            if (std::find(r.rates.begin(), r.rates.end(), rate) == r.rates.end() ||
                std::find(r.bits.begin(), r.bits.end(), bits) == r.bits.end() ||
                std::find(r.channelCounts.begin(), r.channelCounts.end(), channels) == r.channelCounts.end())
                return TVX_E_OUT_OF_RANGE;
            m_store[L"DevSampleRateControl"] = std::to_wstring(rate);
            m_store[L"DevBitDepthControl"] = std::to_wstring(bits);
            m_store[L"DevChannelNumControl"] = std::to_wstring(channels);
            return TVX_OK;
        }
        case Behavior::RangedLevel: {
            if (index < 0 || index > 3) return TVX_E_BAD_PARAMETER;
            if (index != 0) return TVX_E_READ_ONLY;  // maximum, minimum and step belong to the hardware
            const LevelRange& range = r.ranges.at(propertySpec.detail);
            // Float properties use the float reading and the others the int32 reading; the finite
            // check rejects a NaN float.
            const double v = propertySpec.type == ValueType::Float ? f : i;
            if (!std::isfinite(v) || v < range.minimum || v > range.maximum) return TVX_E_OUT_OF_RANGE;
            return SetStored(propertySpec, propertySpec.name, value);
        }
        case Behavior::TerminalType:
            // Index 2 is the hardware's terminal mask and cannot be written.
            if (index == 2) return TVX_E_READ_ONLY;
            if (index != 0) return TVX_E_BAD_PARAMETER;
            // The type must be 1 to 3 and its bit must be set in the mask: mask 0b101 accepts 1
            // and 3.
            if (i < 1 || i > 3 || !(r.terminalMask & (1u << (i - 1)))) return TVX_E_OUT_OF_RANGE;
            return SetStored(propertySpec, propertySpec.name, value);
        case Behavior::VirtualSurround: {
            const int32_t group = ReadInt32(param), item = ReadInt32(param, 4);
            if (ReadInt32(param, 8) != 0) return TVX_E_BAD_PARAMETER;
            if (group == 1 && item == -1) return TVX_E_READ_ONLY;
            if (group != 4 || item < -1 || item > 1) return TVX_E_BAD_PARAMETER;
            // Enable and mode are switches, the room size is one of three shaper types.
            if (i < 0 || i > (item == 0 ? 2 : 1)) return TVX_E_OUT_OF_RANGE;
            return SetStored(propertySpec, StoreKey(propertySpec.name, L"4." + std::to_wstring(item)), value);
        }
        default:
            // Identity, VolumeLimit, CapabilityProbe, the speaker-shift conversions and the other
            // get-only behaviors above have no write path.
            return TVX_E_READ_ONLY;
    }
}

}  // namespace tarvex
