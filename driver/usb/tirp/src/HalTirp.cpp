/*
 * Builds the TIRP variant. Feature units 9, 10 and 13 and all terminals become the family's own
 * unit classes, and other units come from the Class 1.0 builder. One vendor's output terminal has
 * its type rewritten before use.
 */
#include "HalTirp.h"

#include "TirpUnits.h"

namespace {
constexpr USHORT kHeadphoneRelabelVendor = 0x3E17;
constexpr UCHAR kHeadphoneRelabelTerminal = 6;
}  // namespace

VOID CHalTIRP::AdjustControlDescriptor(PUCHAR descriptor)
{
    // Only that vendor's output terminal with id 6 and type 0x0301 (little-endian bytes 4 and 5)
    // is changed, and only when it is long enough to hold wTerminalType. Rewriting the low byte
    // makes the type 0x0302.
    if (m_VendorId == kHeadphoneRelabelVendor && descriptor[2] == AcOutputTerminal &&
        descriptor[0] >= kOutputTerminalLength && descriptor[3] == kHeadphoneRelabelTerminal && descriptor[4] == 0x01 &&
        descriptor[5] == 0x03) {
        descriptor[4] = 0x02;
    }
}

NTSTATUS CHalTIRP::CreateUnitObject(const UCHAR* descriptor, CUac10Unit** unit)
{
    *unit = nullptr;
    switch (descriptor[2]) {
        case AcInputTerminal:
            return MakeUnit<CTIRPInputTerminal>(descriptor, kHalTirpTag, unit);
        case AcOutputTerminal:
            return MakeUnit<CTIRPOutputTerminal>(descriptor, kHalTirpTag, unit);
        case AcFeatureUnit:
            // The length check guarantees that byte 3, the unit id, exists; other feature unit ids
            // fall through to the Class 1.0 unit.
            if (descriptor[0] > 3) {
                switch (descriptor[3]) {
                    case 9:
                        return MakeUnit<CTIRPFeatureUnit9>(descriptor, kHalTirpTag, unit);
                    case 10:
                        return MakeUnit<CTIRPFeatureUnit10>(descriptor, kHalTirpTag, unit);
                    case 13:
                        return MakeUnit<CTIRPFeatureUnit13>(descriptor, kHalTirpTag, unit);
                    default:
                        break;
                }
            }
            return CHalUAC10::CreateUnitObject(descriptor, unit);
        default:
            return CHalUAC10::CreateUnitObject(descriptor, unit);
    }
}

NTSTATUS CreateHalTIRP(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, PUNKNOWN* variant)
{
    return CreateChipHal<CHalTIRP>(outerUnknown, vendorId, productId, kHalTirpTag, variant);
}
