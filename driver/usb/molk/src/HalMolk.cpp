/*
 * Chooses the unit object for each class-specific descriptor of a MOLK device. Input and output
 * terminals always get the family's terminal classes. Feature units with IDs 9 to 14 get the MOLK
 * level units. Every other descriptor goes to the Class 1.0 choice.
 */
#include "HalMolk.h"

#include "MolkUnits.h"

NTSTATUS CHalMOLK::CreateUnitObject(const UCHAR* descriptor, CUac10Unit** unit)
{
    *unit = nullptr;
    switch (descriptor[2]) {
        case AcInputTerminal:
            return MakeUnit<CMOLKInputTerminal>(descriptor, kHalMolkTag, unit);
        case AcOutputTerminal:
            return MakeUnit<CMOLKOutputTerminal>(descriptor, kHalMolkTag, unit);
        case AcFeatureUnit:
            // Byte 3, the unit ID, is read only when bLength shows the descriptor reaches it. A
            // shorter feature descriptor, or any other ID, takes the Class 1.0 unit.
            if (descriptor[0] > 3) {
                switch (descriptor[3]) {
                    case 9:
                        return MakeUnit<CMOLKFeatureUnit9>(descriptor, kHalMolkTag, unit);
                    case 10:
                    case 11:
                    case 12:
                        return MakeUnit<CMOLKFeatureUnit10>(descriptor, kHalMolkTag, unit);
                    case 13:
                    case 14:
                        return MakeUnit<CMOLKFeatureUnit13>(descriptor, kHalMolkTag, unit);
                    default:
                        break;
                }
            }
            return CHalUAC10::CreateUnitObject(descriptor, unit);
        default:
            return CHalUAC10::CreateUnitObject(descriptor, unit);
    }
}

NTSTATUS CreateHalMOLK(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, PUNKNOWN* variant)
{
    // Builds the MOLK variant with its pool tag and hands it back through variant.
    return CreateChipHal<CHalMOLK>(outerUnknown, vendorId, productId, kHalMolkTag, variant);
}
