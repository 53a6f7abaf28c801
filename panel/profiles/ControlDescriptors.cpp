/*
 * Finds descriptor rows by key, maps between endpoint type codes and single endpoint mask bits,
 * and resets effect switches on a driver. ResetEffectsForEndpoints walks the whole table. For each
 * Switch row and each endpoint bit in both the caller's mask and the row's mask, it turns the bit
 * back into a type and writes a zero or default block.
 */
#include "profiles/ControlDescriptors.h"

#include "device/DriverInstance.h"
#include "device/EndpointTypes.h"
#include "device/SpeakerShifterBlock.h"

namespace {

// Pairs one endpoint type code with its single mask bit; kTypeBits is read in both directions.
struct TypeBit {
    int type;
    uint32_t bit;
};
// Speaker is the answer for every code and bit not listed.
constexpr TypeBit kTypeBits[] = {
    {Endpoint::MicIn, EndpointBit::MicIn},           {Endpoint::LineIn, EndpointBit::LineIn},
    {Endpoint::SpdifOut, EndpointBit::SpdifOut},     {Endpoint::HeadPhone, EndpointBit::HeadPhone},
    {Endpoint::StereoMix, EndpointBit::StereoMix},   {Endpoint::DesktopMic, EndpointBit::DesktopMic},
    {Endpoint::SpdifInRca, EndpointBit::SpdifInRca}, {Endpoint::SpeakerQuarter, EndpointBit::SpeakerQuarter},
    {Endpoint::Headset, EndpointBit::Headset},       {Endpoint::SpdifIn, EndpointBit::SpdifIn},
};

constexpr int kIntegerValueType = 0;
constexpr int kBytesValueType = 4;

}  // namespace

int FindControlDescriptor(const std::wstring& key)
{
    for (int i = 0; i < ControlDescriptorCount; ++i) {
        // A linear search that returns the first match, so a key repeated in several groups always
        // yields its earliest row.
        if (key == ControlDescriptorTable[i].key) return i;
    }
    return -1;
}

const ControlDescriptor* FindControlDescriptorRow(const std::wstring& key)
{
    const int index = FindControlDescriptor(key);
    // A negative index means no row has this key, and callers get nullptr.
    return index < 0 ? nullptr : &ControlDescriptorTable[index];
}

uint32_t EndpointTypeToBit(int endpointType)
{
    for (const TypeBit& entry : kTypeBits) {
        if (entry.type == endpointType) return entry.bit;
    }
    return EndpointBit::Speaker;
}

int EndpointBitToType(uint32_t bit)
{
    for (const TypeBit& entry : kTypeBits) {
        // Only single bits match, so a combined mask such as Speakers falls through to Speaker.
        if (entry.bit == bit) return entry.type;
    }
    return Endpoint::Speaker;
}

bool IsPropertyCompared(const std::wstring& key)
{
    const ControlDescriptor* row = FindControlDescriptorRow(key);
    // An unknown key counts as not compared.
    return row != nullptr && (row->flags & DescriptorFlag::Compared);
}

void ResetEffectsForEndpoints(IDriverInstance* driver, uint32_t mask)
{
    if (driver == nullptr) return;
    for (const ControlDescriptor& row : ControlDescriptorTable) {
        if (!(row.flags & DescriptorFlag::EffectSwitch)) continue;
        // Walks single bits, so a mask of both halves, for example AnalogOuts and a caller mask,
        // resets each shared endpoint once per row.
        for (uint32_t bit : EndpointBitOrder) {
            if (!(bit & mask & row.endpointMask)) continue;
            const int type = EndpointBitToType(bit);
            if (row.valueKind == DescriptorKind::Bytes) {
                // Only the speaker-shifter property has a default block here; any other Bytes
                // switch is skipped.
                if (std::wstring(row.key) != SpeakerShifterProperty) continue;
                SpeakerShifterBlock block = DefaultShifterBlock;
                driver->SetPropertyByType(type, row.key, &block, kBytesValueType, sizeof block, nullptr, 0, 0);
            } else {
                // The two float tone rows get an integer 0 too: that is what the driver resets to.
                int off = 0;
                // The size passed is 0 with an integer value type.
                driver->SetPropertyByType(type, row.key, &off, kIntegerValueType, 0, nullptr, 0, 0);
            }
        }
    }
}
