// CHalGADE: the variant of the GADE firmware. The render endpoint is offered as 7.1 and folded
// to stereo by the family's render stream; every feature unit is the family's own.
#pragma once
#include "FoldRenderChipHal.h"
#include "UsbStreamGadeRender.h"

constexpr ULONG kHalGadeTag = PoolTag("GADE");

class CHalGADE : public TFoldRenderChipHal<CUSBStreamGADERender> {
public:
    CHalGADE(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId)
        : TFoldRenderChipHal(outerUnknown, vendorId, productId, HalVariantGade)
    {}

protected:
    NTSTATUS CreateUnitObject(const UCHAR* descriptor, CUac10Unit** unit) override;
};

NTSTATUS CreateHalGADE(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, PUNKNOWN* variant);
