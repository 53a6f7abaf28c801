// CHalTIRP: the variant of the TIRP chips. Its probe sets the family's capability words and its
// topology uses the chip's own feature units and terminals; everything else is Class 1.0.
#pragma once
#include "HalChipFamily.h"

constexpr ULONG kHalTirpTag = PoolTag("TIRP");

class CHalTIRP : public CHalChipFamily {
public:
    CHalTIRP(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId)
        : CHalChipFamily(outerUnknown, vendorId, productId, HalVariantTirp)
    {}

protected:
    NTSTATUS CreateUnitObject(const UCHAR* descriptor, CUac10Unit** unit) override;
    // One vendor's headphone jack is described as a speaker output.
    VOID AdjustControlDescriptor(PUCHAR descriptor) override;
};

NTSTATUS CreateHalTIRP(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, PUNKNOWN* variant);
