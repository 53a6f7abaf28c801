/*
 * Holds one creation function per HAL variant in a zero-initialized table. SetHalFactory fills a
 * slot and ignores out-of-range variants. CreateHalVariant calls the slot's function, or returns
 * STATUS_NOT_SUPPORTED for an empty slot or an invalid variant.
 */
#include "HalFactory.h"

namespace {
PHAL_FACTORY g_HalFactories[HalVariantCount];
}

VOID SetHalFactory(HalVariant variant, PHAL_FACTORY factory)
{
    if (variant < HalVariantCount) {
        g_HalFactories[variant] = factory;
    }
}

NTSTATUS CreateHalVariant(HalVariant variant, PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, PUNKNOWN* out)
{
    *out = nullptr;
    if (variant >= HalVariantCount || !g_HalFactories[variant]) {
        return STATUS_NOT_SUPPORTED;
    }
    return g_HalFactories[variant](outerUnknown, vendorId, productId, out);
}
