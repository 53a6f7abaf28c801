// The hardware-abstraction variants and their factories. A factory creates its variant
// aggregated by the device object and returns the variant's non-delegating IUnknown.
#pragma once
#include <wdm.h>

enum HalVariant : ULONG {
    HalVariantUac10,
    HalVariantUac20,
    HalVariantRavx,
    HalVariantMolk,
    HalVariantTirp,
    HalVariant417R,
    HalVariantGade,
    HalVariantCount
};

typedef NTSTATUS (*PHAL_FACTORY)(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, PUNKNOWN* variant);

// Installs the factory of one variant; the driver installs its variants at entry.
VOID SetHalFactory(HalVariant variant, PHAL_FACTORY factory);
// STATUS_NOT_SUPPORTED when no factory is installed for the variant.
NTSTATUS CreateHalVariant(HalVariant variant, PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, PUNKNOWN* out);
