// The hardware-abstraction variants and their factories. A factory creates its variant
// aggregated by the device object and returns the variant's non-delegating IUnknown.
#pragma once
#include <wdm.h>

// {1D7E3F25-8B4C-4A92-A6D3-E2F3A4B5C607}
DEFINE_GUID(IID_IAudioHal, 0x1d7e3f25, 0x8b4c, 0x4a92, 0xa6, 0xd3, 0xe2, 0xf3, 0xa4, 0xb5, 0xc6, 0x07);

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
NTSTATUS CreateHalVariant(HalVariant variant, PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId,
                          PUNKNOWN* out);
