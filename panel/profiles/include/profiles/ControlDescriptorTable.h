#pragma once
// The one table of the driver properties a profile can carry: on which endpoints each key
// exists, under which feature group it is offered, which switch it depends on, how its value
// is encoded, and whether it is reset, stored by name and compared.
#include <array>
#include <cstdint>

// Value kinds of a row.
namespace DescriptorKind {
enum : int32_t {
    Integer = 0,
    Float = 2,
    Bytes = 4,  // only "SpeakerShifterControl"
    Small = 5,  // a 16-bit value where the value cache is primed and checked
};
}  // namespace DescriptorKind

// Flag bits of a row.
namespace DescriptorFlag {
enum : uint32_t {
    EffectSwitch = 1,  // turned off before a profile is applied
    StoredByName = 2,  // a profile keeps it under "Name", else under "UIName"
    Compared = 4,      // recorded and compared when profiles are matched
};
}  // namespace DescriptorFlag

// Endpoint bits of a row's mask.
namespace EndpointBit {
enum : uint32_t {
    Speaker = 1,
    HeadPhone = 2,
    SpdifOut = 4,
    SpdifIn = 8,
    MicIn = 16,
    LineIn = 32,
    StereoMix = 64,
    DesktopMic = 128,
    SpdifInRca = 256,
    SpeakerQuarter = 512,
    Headset = 1024,
};
}  // namespace EndpointBit

struct ControlDescriptor {
    // The defaults are the empty row.
    const wchar_t* key = L"";
    uint32_t endpointMask = 0;
    const wchar_t* group = L"";      // feature word after the endpoint name, e.g. "EQ"
    const wchar_t* parentKey = L"";  // the switch the value depends on; "" when none
    int32_t value = 0;               // 0 in every row
    int32_t valueKind = 0;           // DescriptorKind
    uint32_t flags = 0;              // DescriptorFlag
};

constexpr int ControlDescriptorCount = 150;
// Rows 0 to 108 are filled; the rest are empty (key "", mask 0).
extern const std::array<ControlDescriptor, ControlDescriptorCount> ControlDescriptorTable;

// The endpoint bits in the order every loop over a mask visits them.
constexpr std::array<uint32_t, 11> EndpointBitOrder = {
    EndpointBit::Speaker,    EndpointBit::HeadPhone,  EndpointBit::Headset,        EndpointBit::SpdifOut,
    EndpointBit::SpdifIn,    EndpointBit::MicIn,      EndpointBit::LineIn,         EndpointBit::StereoMix,
    EndpointBit::DesktopMic, EndpointBit::SpdifInRca, EndpointBit::SpeakerQuarter,
};
