// CHalGADE: the variant of the GADE firmware. The render endpoint is offered as 7.1 and folded
// to stereo by the family's render stream; every feature unit is the family's own.
#pragma once
#include "HalChipFamily.h"

constexpr ULONG kHalGadeTag = PoolTag("GADE");

class CHalGADE : public CHalChipFamily {
public:
    CHalGADE(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId)
        : CHalChipFamily(outerUnknown, vendorId, productId, HalVariantGade)
    {}

protected:
    NTSTATUS CreateUnitObject(const UCHAR* descriptor, CUac10Unit** unit) override;
    NTSTATUS CreateStream(BOOLEAN capture, ULONG interfaceNumber, ULONG terminalNodeId,
                          CUSBStreamBase** stream) override;
    BOOLEAN OffersEightChannelRender() const override { return TRUE; }
};

NTSTATUS CreateHalGADE(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, PUNKNOWN* variant);
