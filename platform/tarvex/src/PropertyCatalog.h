// The library's property catalogue: every name the panel uses, with how its value and
// parameter buffers are read, which feature of the endpoint it belongs to and what backs it.
// The panel passes no sizes or kinds, so this table is the only place they are known.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvex {

enum class ValueType { Int, Float, Text, Record };

// What goes in the parameter buffer: nothing (the buffer may hold stale bytes and is never
// read), a 32-bit index (channel, role, selector) or a record of fixed size.
enum class ParamUse { None, Index, Record };

// How a property's value comes about.
enum class Behavior {
    Stored,          // a value of the per-endpoint store
    Identity,        // text of the endpoint record (Detail names which)
    DirectXVersion,  // library-wide text; any key will do
    VolumeDb,        // per channel, -1 master; Detail "AA" selects the second path
    VolumeScalar,    // the same value on the 0..1 scale
    VolumeLimit,     // Detail "max" or "min"
    VolumeChannelCount,
    DefaultDevice,         // index = role 0..2
    FormatQuery,           // "IsSupportFormat": record {u16 ch, u16 bits, u32 rate}
    FormatPart,            // one field of the current format, checked against the lists
    FormatRecord,          // {u32 rate, u32 bits, u32 ch}
    RangedLevel,           // index 0 current, 1 maximum, 2 minimum, 3 step
    TerminalType,          // index 0 current type 1..3, 2 mask of the allowed types
    CapabilityProbe,       // 1 when the endpoint has capability Detail, else 0
    VirtualSurround,       // record {group, index, 0}
    SpeakerShiftDistance,  // record {28, dB} -> distance
    SpeakerShiftLevel,     // record {28, distance} -> dB
};

// Which endpoints have the property. A feature gate needs any bit of Mask set in the feature
// word; a capability gate needs the named capability; Flow restricts to render (0) or
// capture (1).
struct Gate {
    enum class Kind { Always, FeatureWord, Capability } kind = Kind::Always;
    int word = 0;  // 0 A, 1 B, 2 C
    uint32_t mask = 0;
    const wchar_t* capability = nullptr;
    int flow = -1;
};

struct PropertyInfo {
    std::wstring name;
    ValueType type = ValueType::Int;
    ParamUse param = ParamUse::None;
    int paramBytes = 0;  // Record parameters
    int valueBytes = 4;  // Record values; 4 for Int and Float
    Behavior behavior = Behavior::Stored;
    Gate gate;
    bool readOnly = false;
    bool allowInactive = false;  // answered for endpoints that are not active
    bool hasRange = false;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int indexLow = 0, indexHigh = 0;  // Index parameters of Stored properties
    const wchar_t* detail = L"";
    const wchar_t* initial = nullptr;  // hardware or OS value present from the start
};

// nullptr when the name is not a property of the library (case-sensitive).
const PropertyInfo* FindProperty(const std::wstring& name);

// Every property, for setting up the initial values of an endpoint.
const std::vector<PropertyInfo>& AllProperties();

// Size in bytes of a value of the property as it travels in a buffer.
int ValueBytes(const PropertyInfo& propertySpec);

// Values travel in buffers as binary (int32, float32, records of int32) and are kept and
// answered as text: decimal for Int and Float ("%d", "%f"), comma-separated integers for
// records. These convert between the two; false on malformed input.
bool CanonicalText(const PropertyInfo& propertySpec, const std::wstring& text, std::wstring& canonical);
bool TextToBinary(const PropertyInfo& propertySpec, const std::wstring& text, std::vector<unsigned char>& binary);
std::wstring BinaryToText(const PropertyInfo& propertySpec, const unsigned char* binary);

}  // namespace tarvex
