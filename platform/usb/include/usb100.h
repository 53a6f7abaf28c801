// USB 2.0 chapter 9 definitions of our USB stack model: descriptors and the setup packet,
// laid out byte for byte as they travel on the bus.
#pragma once
#include <ntdef.h>

// Descriptor type codes travel in the high byte of wValue of GET_DESCRIPTOR.
#define USB_DEVICE_DESCRIPTOR_TYPE 0x01
#define USB_CONFIGURATION_DESCRIPTOR_TYPE 0x02
#define USB_STRING_DESCRIPTOR_TYPE 0x03
#define USB_INTERFACE_DESCRIPTOR_TYPE 0x04
#define USB_ENDPOINT_DESCRIPTOR_TYPE 0x05
#define USB_DEVICE_QUALIFIER_DESCRIPTOR_TYPE 0x06
#define USB_INTERFACE_ASSOCIATION_DESCRIPTOR_TYPE 0x0B

// Example: (USB_STRING_DESCRIPTOR_TYPE, 2) gives (0x03 << 8) | 2 = 0x0302. The index is ORed in
// unmasked, so it must fit in one byte.
#define USB_DESCRIPTOR_MAKE_TYPE_AND_INDEX(d, i) (static_cast<USHORT>((static_cast<USHORT>(d) << 8) | (i)))

// Standard requests (bRequest).
#define USB_REQUEST_GET_STATUS 0x00
#define USB_REQUEST_CLEAR_FEATURE 0x01
#define USB_REQUEST_SET_FEATURE 0x03
#define USB_REQUEST_SET_ADDRESS 0x05
#define USB_REQUEST_GET_DESCRIPTOR 0x06
#define USB_REQUEST_SET_DESCRIPTOR 0x07
#define USB_REQUEST_GET_CONFIGURATION 0x08
#define USB_REQUEST_SET_CONFIGURATION 0x09
#define USB_REQUEST_GET_INTERFACE 0x0A
#define USB_REQUEST_SET_INTERFACE 0x0B
#define USB_REQUEST_SYNC_FRAME 0x0C

// Feature selectors go in wValue of CLEAR_FEATURE and SET_FEATURE: endpoint stall with an endpoint
// recipient, remote wakeup with the device.
#define USB_FEATURE_ENDPOINT_STALL 0x0000
#define USB_FEATURE_REMOTE_WAKEUP 0x0001

// bmAttributes of an endpoint descriptor.
#define USB_ENDPOINT_TYPE_MASK 0x03
// The type is bmAttributes & 0x03, so an attribute byte of 0x09 gives 1, isochronous, and sync
// bits 2 and 3 do not affect it.
#define USB_ENDPOINT_TYPE_CONTROL 0x00
#define USB_ENDPOINT_TYPE_ISOCHRONOUS 0x01
#define USB_ENDPOINT_TYPE_BULK 0x02
#define USB_ENDPOINT_TYPE_INTERRUPT 0x03
// Bit 7 of the endpoint address gives the direction: 0x82 is IN and 0x01 is OUT. The IN macro
// yields 0x80 rather than 1, so use it only as a truth value.
#define USB_ENDPOINT_DIRECTION_MASK 0x80
#define USB_ENDPOINT_DIRECTION_OUT(addr) (!((addr)&USB_ENDPOINT_DIRECTION_MASK))
#define USB_ENDPOINT_DIRECTION_IN(addr) ((addr)&USB_ENDPOINT_DIRECTION_MASK)

// Interface classes used by audio devices.
#define USB_DEVICE_CLASS_AUDIO 0x01
// Interface class of the HID interface some chips carry beside audio.
#define USB_DEVICE_CLASS_HUMAN_INTERFACE 0x03

#pragma pack(push, 1)

// Packing keeps the 8 bytes in bus order with no padding; wLength caps the IN answer.
struct USB_DEFAULT_PIPE_SETUP_PACKET {
    UCHAR bmRequestType;
    UCHAR bRequest;
    USHORT wValue;
    USHORT wIndex;
    USHORT wLength;
};
typedef USB_DEFAULT_PIPE_SETUP_PACKET* PUSB_DEFAULT_PIPE_SETUP_PACKET;

// A parser steps through a block by bLength and switches on bDescriptorType.
struct USB_COMMON_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
};
typedef USB_COMMON_DESCRIPTOR* PUSB_COMMON_DESCRIPTOR;

// idVendor sits at offset 8 and bcdUSB at offset 2; without packing the compiler would pad after
// the leading UCHAR fields.
struct USB_DEVICE_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    USHORT bcdUSB;
    UCHAR bDeviceClass;
    UCHAR bDeviceSubClass;
    UCHAR bDeviceProtocol;
    UCHAR bMaxPacketSize0;
    USHORT idVendor;
    USHORT idProduct;
    USHORT bcdDevice;
    UCHAR iManufacturer;
    UCHAR iProduct;
    UCHAR iSerialNumber;
    UCHAR bNumConfigurations;
};
typedef USB_DEVICE_DESCRIPTOR* PUSB_DEVICE_DESCRIPTOR;

// wTotalLength covers this descriptor plus every interface, endpoint and class-specific descriptor
// after it, and bounds the parsers' walk.
struct USB_CONFIGURATION_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    USHORT wTotalLength;
    UCHAR bNumInterfaces;
    UCHAR bConfigurationValue;
    UCHAR iConfiguration;
    UCHAR bmAttributes;
    UCHAR MaxPower;
};
typedef USB_CONFIGURATION_DESCRIPTOR* PUSB_CONFIGURATION_DESCRIPTOR;

struct USB_INTERFACE_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    UCHAR bInterfaceNumber;
    UCHAR bAlternateSetting;
    UCHAR bNumEndpoints;
    UCHAR bInterfaceClass;
    UCHAR bInterfaceSubClass;
    UCHAR bInterfaceProtocol;
    UCHAR iInterface;
};
typedef USB_INTERFACE_DESCRIPTOR* PUSB_INTERFACE_DESCRIPTOR;

// wMaxPacketSize sits at odd offset 4, so this layout relies on packing.
struct USB_ENDPOINT_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    UCHAR bEndpointAddress;
    UCHAR bmAttributes;
    USHORT wMaxPacketSize;
    UCHAR bInterval;
};
typedef USB_ENDPOINT_DESCRIPTOR* PUSB_ENDPOINT_DESCRIPTOR;

// bString is a variable tail holding (bLength - 2) / 2 UTF-16 units; bLength 10 gives 4 units.
// sizeof counts one unit.
struct USB_STRING_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    WCHAR bString[1];
};
typedef USB_STRING_DESCRIPTOR* PUSB_STRING_DESCRIPTOR;

#pragma pack(pop)

// These sizes fail to compile if packing is ever lost.
static_assert(sizeof(USB_DEFAULT_PIPE_SETUP_PACKET) == 8);
static_assert(sizeof(USB_DEVICE_DESCRIPTOR) == 18);
static_assert(sizeof(USB_CONFIGURATION_DESCRIPTOR) == 9);
static_assert(sizeof(USB_INTERFACE_DESCRIPTOR) == 9);
static_assert(sizeof(USB_ENDPOINT_DESCRIPTOR) == 7);
static_assert(sizeof(USB_STRING_DESCRIPTOR) == 4);
