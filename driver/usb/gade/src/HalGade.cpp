#include "HalGade.h"

#include "GadeFeatureUnit.h"
#include "UsbStreamGadeRender.h"

NTSTATUS CHalGADE::CreateUnitObject(const UCHAR* descriptor, CUac10Unit** unit)
{
    *unit = nullptr;
    if (descriptor[2] == AcFeatureUnit) {
        return MakeUnit<CGADEFeatureUnit>(descriptor, kHalUac10Tag, unit);
    }
    return CHalUAC10::CreateUnitObject(descriptor, unit);
}

NTSTATUS CHalGADE::CreateStream(BOOLEAN capture, ULONG interfaceNumber, ULONG terminalNodeId, CUSBStreamBase** stream)
{
    if (capture) {
        return CHalUAC10::CreateStream(capture, interfaceNumber, terminalNodeId, stream);
    }
    *stream = new (NonPagedPoolNx, kHalUac10Tag) CUSBStreamGADERender(nullptr, interfaceNumber, terminalNodeId);
    if (!*stream) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    (*stream)->AddRef();
    return (*stream)->Init(0, static_cast<IHalAdapter*>(this));
}

NTSTATUS CreateHalGADE(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, PUNKNOWN* variant)
{
    return CreateChipHal<CHalGADE>(outerUnknown, vendorId, productId, kHalGadeTag, variant);
}
