// CHalMOLK: the variant of the MOLK chips. Its probe sets the family's capability words and its
// topology uses the chip's own feature units and terminals; everything else is Class 1.0.
#pragma once
#include "HalChipFamily.h"

constexpr ULONG kHalMolkTag = PoolTag("MOLK");

class CHalMOLK : public CHalChipFamily {
public:
    CHalMOLK(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId)
        : CHalChipFamily(outerUnknown, vendorId, productId, HalVariantMolk)
    {}

protected:
    NTSTATUS CreateUnitObject(const UCHAR* descriptor, CUac10Unit** unit) override;
};

NTSTATUS CreateHalMOLK(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, PUNKNOWN* variant);
