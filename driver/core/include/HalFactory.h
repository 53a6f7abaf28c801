// The hardware-abstraction variants and their factories. A factory creates its variant
// aggregated by the device object and returns the variant's non-delegating IUnknown.
#pragma once
#include <wdm.h>

// {0A9F3B6D-52E7-4C1A-B894-E6C2D07F1A35}
DEFINE_GUID(IID_IAudioHal, 0x0a9f3b6d, 0x52e7, 0x4c1a, 0xb8, 0x94, 0xe6, 0xc2, 0xd0, 0x7f, 0x1a, 0x35);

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
