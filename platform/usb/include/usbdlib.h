// USBD library of our stack model: size macros, URB builders and the configuration parsers.
#pragma once
#include <cstring>
#include "usbdi.h"

// Pairs an interface descriptor found in the configuration with the interface information that the
// configuration request builder assigns to it.
struct USBD_INTERFACE_LIST_ENTRY {
    PUSB_INTERFACE_DESCRIPTOR InterfaceDescriptor;
    PUSBD_INTERFACE_INFORMATION Interface;
};
typedef USBD_INTERFACE_LIST_ENTRY* PUSBD_INTERFACE_LIST_ENTRY;

// The minus one is because _URB_SELECT_INTERFACE already holds one pipe entry; per the assert
// below, 2 pipes give 56 + 48 = 104 bytes.
#define GET_SELECT_INTERFACE_REQUEST_SIZE(totalPipes) \
    (sizeof(struct _URB_SELECT_INTERFACE) + ((totalPipes)-1) * sizeof(USBD_PIPE_INFORMATION))
// Same rule for interface information, which embeds one pipe: 3 endpoints give 24 + 72 = 96.
#define GET_USBD_INTERFACE_SIZE(numEndpoints)                                                \
    (sizeof(USBD_INTERFACE_INFORMATION) + (sizeof(USBD_PIPE_INFORMATION) * (numEndpoints)) - \
     sizeof(USBD_PIPE_INFORMATION))
// Unlike the two sizes above, this adds n packet descriptors without subtracting one: 10 packets
// give 152 + 120 = 272.
#define GET_ISO_URB_SIZE(n) (sizeof(struct _URB_ISOCH_TRANSFER) + sizeof(USBD_ISO_PACKET_DESCRIPTOR) * (n))
// Both counts drop one, since the URB embeds one interface information that itself holds one pipe.
#define GET_SELECT_CONFIGURATION_REQUEST_SIZE(totalInterfaces, totalPipes)                                   \
    (sizeof(struct _URB_SELECT_CONFIGURATION) + ((totalInterfaces)-1) * sizeof(USBD_INTERFACE_INFORMATION) + \
     ((totalPipes)-1) * sizeof(USBD_PIPE_INFORMATION))

// These pin the model's structure sizes, so a layout change in usb.h fails here.
static_assert(GET_SELECT_INTERFACE_REQUEST_SIZE(2) == 56 + 24 * 2);
static_assert(GET_USBD_INTERFACE_SIZE(3) == 24 + 24 * 3);
static_assert(GET_ISO_URB_SIZE(10) == 152 + 12 * 10);

// Walks the descriptors of a block of TotalLength bytes from StartPosition and returns the first
// with the type (-1: any). Stops at the end of the block, at a descriptor with bLength 0 and at a
// descriptor that would run past the end.
PUSB_COMMON_DESCRIPTOR USBD_ParseDescriptors(PVOID DescriptorBuffer, ULONG TotalLength, PVOID StartPosition,
                                             LONG DescriptorType);

// First interface descriptor from StartPosition matching every criterion that is not -1; the walk is
// bounded by wTotalLength.
PUSB_INTERFACE_DESCRIPTOR USBD_ParseConfigurationDescriptorEx(PUSB_CONFIGURATION_DESCRIPTOR ConfigurationDescriptor,
                                                              PVOID StartPosition, LONG InterfaceNumber,
                                                              LONG AlternateSetting, LONG InterfaceClass,
                                                              LONG InterfaceSubClass, LONG InterfaceProtocol);

// Builds a SELECT_CONFIGURATION URB for the interfaces of the list (ended by a null descriptor) and
// points every list entry at its interface information. Pool memory: free it with ExFreePool.
PURB USBD_CreateConfigurationRequestEx(PUSB_CONFIGURATION_DESCRIPTOR ConfigurationDescriptor,
                                       PUSBD_INTERFACE_LIST_ENTRY InterfaceList);

// Only the named fields are written; any other URB field keeps what the buffer held.
inline void UsbBuildGetDescriptorRequest(PURB urb, USHORT length, UCHAR descriptorType, UCHAR descriptorIndex,
                                         USHORT languageId, PVOID transferBuffer, MDL* transferBufferMdl,
                                         ULONG transferBufferLength, PURB link)
{
    urb->UrbHeader.Function = URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE;
    urb->UrbHeader.Length = length;
    urb->UrbControlDescriptorRequest.TransferBufferLength = transferBufferLength;
    urb->UrbControlDescriptorRequest.TransferBufferMDL = transferBufferMdl;
    urb->UrbControlDescriptorRequest.TransferBuffer = transferBuffer;
    urb->UrbControlDescriptorRequest.DescriptorType = descriptorType;
    urb->UrbControlDescriptorRequest.Index = descriptorIndex;
    urb->UrbControlDescriptorRequest.LanguageId = languageId;
    urb->UrbControlDescriptorRequest.UrbLink = link;
}

// function picks the vendor or class URB and its recipient; direction travels in transferFlags.
inline void UsbBuildVendorRequest(PURB urb, USHORT function, USHORT length, ULONG transferFlags, UCHAR reservedBits,
                                  UCHAR request, USHORT value, USHORT index, PVOID transferBuffer,
                                  MDL* transferBufferMdl, ULONG transferBufferLength, PURB link)
{
    urb->UrbHeader.Function = function;
    urb->UrbHeader.Length = length;
    urb->UrbControlVendorClassRequest.TransferBufferLength = transferBufferLength;
    urb->UrbControlVendorClassRequest.TransferBufferMDL = transferBufferMdl;
    urb->UrbControlVendorClassRequest.TransferBuffer = transferBuffer;
    urb->UrbControlVendorClassRequest.RequestTypeReservedBits = reservedBits;
    urb->UrbControlVendorClassRequest.Request = request;
    urb->UrbControlVendorClassRequest.Value = value;
    urb->UrbControlVendorClassRequest.Index = index;
    urb->UrbControlVendorClassRequest.TransferFlags = transferFlags;
    urb->UrbControlVendorClassRequest.UrbLink = link;
}

// pipeHandle comes from the pipe information of a completed select-configuration or
// select-interface request.
inline void UsbBuildInterruptOrBulkTransferRequest(PURB urb, USHORT length, USBD_PIPE_HANDLE pipeHandle,
                                                   PVOID transferBuffer, MDL* transferBufferMdl,
                                                   ULONG transferBufferLength, ULONG transferFlags, PURB link)
{
    urb->UrbHeader.Function = URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER;
    urb->UrbHeader.Length = length;
    urb->UrbBulkOrInterruptTransfer.PipeHandle = pipeHandle;
    urb->UrbBulkOrInterruptTransfer.TransferBufferLength = transferBufferLength;
    urb->UrbBulkOrInterruptTransfer.TransferBufferMDL = transferBufferMdl;
    urb->UrbBulkOrInterruptTransfer.TransferBuffer = transferBuffer;
    urb->UrbBulkOrInterruptTransfer.TransferFlags = transferFlags;
    urb->UrbBulkOrInterruptTransfer.UrbLink = link;
}

// Leaves the interface information's length and pipe entries to the caller, who sizes the URB with
// GET_SELECT_INTERFACE_REQUEST_SIZE.
inline void UsbBuildSelectInterfaceRequest(PURB urb, USHORT length, USBD_CONFIGURATION_HANDLE configurationHandle,
                                           UCHAR interfaceNumber, UCHAR alternateSetting)
{
    urb->UrbHeader.Function = URB_FUNCTION_SELECT_INTERFACE;
    urb->UrbHeader.Length = length;
    urb->UrbSelectInterface.Interface.AlternateSetting = alternateSetting;
    urb->UrbSelectInterface.Interface.InterfaceNumber = interfaceNumber;
    urb->UrbSelectInterface.ConfigurationHandle = configurationHandle;
}
