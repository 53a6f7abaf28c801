// USBD library routines of the stack model.
#include <usbdlib.h>

namespace {
// True when a descriptor header at pos lies inside [start, end), and its bLength covers the header
// and fits. A bLength of 0 or 1 stops the walk, so it never loops in place.
bool FitsIn(const UCHAR* start, const UCHAR* end, const UCHAR* pos)
{
    if (pos < start || pos + sizeof(USB_COMMON_DESCRIPTOR) > end) return false;
    const UCHAR length = reinterpret_cast<const USB_COMMON_DESCRIPTOR*>(pos)->bLength;
    return length >= sizeof(USB_COMMON_DESCRIPTOR) && pos + length <= end;
}
}  // namespace

// Returns the first descriptor at or after StartPosition of DescriptorType (-1 matches any),
// stepping by bLength. Gives null when none fits within TotalLength.
PUSB_COMMON_DESCRIPTOR USBD_ParseDescriptors(PVOID DescriptorBuffer, ULONG TotalLength, PVOID StartPosition,
                                             LONG DescriptorType)
{
    auto* start = static_cast<UCHAR*>(DescriptorBuffer);
    UCHAR* end = start + TotalLength;
    for (auto* pos = static_cast<UCHAR*>(StartPosition); FitsIn(start, end, pos); pos += pos[0]) {
        auto* d = reinterpret_cast<PUSB_COMMON_DESCRIPTOR>(pos);
        if (DescriptorType == -1 || d->bDescriptorType == DescriptorType) return d;
    }
    return nullptr;
}

// Returns the first interface descriptor from StartPosition that matches every criterion not set
// to -1. Interface descriptors shorter than the full struct are skipped.
PUSB_INTERFACE_DESCRIPTOR USBD_ParseConfigurationDescriptorEx(PUSB_CONFIGURATION_DESCRIPTOR ConfigurationDescriptor,
                                                              PVOID StartPosition, LONG InterfaceNumber,
                                                              LONG AlternateSetting, LONG InterfaceClass,
                                                              LONG InterfaceSubClass, LONG InterfaceProtocol)
{
    if (!ConfigurationDescriptor) return nullptr;
    auto* base = reinterpret_cast<UCHAR*>(ConfigurationDescriptor);
    // The search is bounded by wTotalLength, not by the size of the buffer.
    const ULONG total = ConfigurationDescriptor->wTotalLength;
    auto* pos = static_cast<UCHAR*>(StartPosition ? StartPosition : base);
    auto matches = [](LONG want, UCHAR have) { return want == -1 || want == have; };
    while (auto* d = USBD_ParseDescriptors(base, total, pos, USB_INTERFACE_DESCRIPTOR_TYPE)) {
        auto* i = reinterpret_cast<PUSB_INTERFACE_DESCRIPTOR>(d);
        if (d->bLength >= sizeof(USB_INTERFACE_DESCRIPTOR) && matches(InterfaceNumber, i->bInterfaceNumber) &&
            matches(AlternateSetting, i->bAlternateSetting) && matches(InterfaceClass, i->bInterfaceClass) &&
            matches(InterfaceSubClass, i->bInterfaceSubClass) && matches(InterfaceProtocol, i->bInterfaceProtocol))
            return i;
        pos = reinterpret_cast<UCHAR*>(d) + d->bLength;
    }
    return nullptr;
}
