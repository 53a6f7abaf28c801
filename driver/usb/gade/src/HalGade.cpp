/*
 * Builds the GADE HAL variant: feature-unit descriptors become CGADEFeatureUnit, other units go to
 * the Class 1.0 base, and CreateHalGADE creates it.
 */
#include "HalGade.h"

#include "GadeFeatureUnit.h"

NTSTATUS CHalGADE::CreateUnitObject(const UCHAR* descriptor, CUac10Unit** unit)
{
    *unit = nullptr;
    if (descriptor[2] == AcFeatureUnit) {
        return MakeUnit<CGADEFeatureUnit>(descriptor, kHalUac10Tag, unit);
    }
    return CHalUAC10::CreateUnitObject(descriptor, unit);
}

NTSTATUS CreateHalGADE(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, PUNKNOWN* variant)
{
    return CreateChipHal<CHalGADE>(outerUnknown, vendorId, productId, kHalGadeTag, variant);
}
