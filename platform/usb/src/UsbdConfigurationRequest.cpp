// The configuration request of the USBD library: pool memory the caller frees with ExFreePool.
#include <wdm.h>

#include <usbdlib.h>

// Builds a zeroed select-configuration URB for the listed interfaces, up to the first entry whose
// InterfaceDescriptor is null. It fills each interface entry and points the list entry's Interface
// at it. Null arguments, an empty list or a failed allocation give null.
PURB USBD_CreateConfigurationRequestEx(PUSB_CONFIGURATION_DESCRIPTOR ConfigurationDescriptor,
                                       PUSBD_INTERFACE_LIST_ENTRY InterfaceList)
{
    if (!ConfigurationDescriptor || !InterfaceList) return nullptr;
    ULONG interfaces = 0, pipes = 0;
    for (auto* e = InterfaceList; e->InterfaceDescriptor; ++e, ++interfaces)
        pipes += e->InterfaceDescriptor->bNumEndpoints;
    if (interfaces == 0) return nullptr;
    // The URB struct already holds one interface and one pipe, hence the minus ones; e.g. 2
    // interfaces with 3 endpoints add 1 interface and 2 pipes.
    const size_t size = sizeof(_URB_SELECT_CONFIGURATION) + (interfaces - 1) * sizeof(USBD_INTERFACE_INFORMATION) +
                        (pipes ? pipes - 1 : 0) * sizeof(USBD_PIPE_INFORMATION);
    // Four-character pool tag, first character in the low byte.
    constexpr ULONG kTag = ULONG('U') | ULONG('S') << 8 | ULONG('B') << 16 | ULONG('D') << 24;
    auto* urb = static_cast<PURB>(ExAllocatePoolWithTag(NonPagedPoolNx, size, kTag));
    if (!urb) return nullptr;
    RtlZeroMemory(urb, size);
    urb->UrbHeader.Function = URB_FUNCTION_SELECT_CONFIGURATION;
    urb->UrbHeader.Length = static_cast<USHORT>(size);
    urb->UrbSelectConfiguration.ConfigurationDescriptor = ConfigurationDescriptor;
    auto* info = &urb->UrbSelectConfiguration.Interface;
    for (auto* e = InterfaceList; e->InterfaceDescriptor; ++e) {
        const UCHAR endpoints = e->InterfaceDescriptor->bNumEndpoints;
        info->Length = static_cast<USHORT>(GET_USBD_INTERFACE_SIZE(endpoints));
        info->InterfaceNumber = e->InterfaceDescriptor->bInterfaceNumber;
        info->AlternateSetting = e->InterfaceDescriptor->bAlternateSetting;
        info->NumberOfPipes = endpoints;
        for (UCHAR p = 0; p < endpoints; ++p)
            info->Pipes[p].MaximumTransferSize = USBD_DEFAULT_MAXIMUM_TRANSFER_SIZE;
        e->Interface = info;
        info = reinterpret_cast<PUSBD_INTERFACE_INFORMATION>(reinterpret_cast<UCHAR*>(info) + info->Length);
    }
    return urb;
}
