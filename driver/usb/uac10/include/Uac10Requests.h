// Class and vendor control requests of USB Audio Class 1.0 units, and the value encodings they
// carry. Every request is one synchronous control transfer on the AudioControl interface.
#pragma once
#include "LevelControl.h"
#include "UsbAudioClass.h"
#include "UsbDeviceIo.h"

inline BOOLEAN IsVendorSelector(ULONG selector) { return (selector & 0x80) != 0; }
inline BOOLEAN IsToneSelector(ULONG selector) { return selector >= FeatureBass && selector <= FeatureTreble; }

// Device-side values: 1/256 dB for volume (2 bytes), 1/4 dB for tone controls (1 byte); the
// driver holds 16.16 dB with kLevelMinusInfinity.
ULONG LevelValueSize(ULONG selector);
LONG LevelFromDevice(ULONG selector, const UCHAR* bytes);
VOID LevelToDevice(ULONG selector, LONG value, UCHAR* bytes);

// Channel number sent in wValue for a bmaControls position: the device numbers the surround
// and the centre/LFE pairs the other way round from the driver's channel order.
UCHAR Uac10ChannelNumber(ULONG position);

// One control request. `Vendor` selects URB_FUNCTION_VENDOR_INTERFACE, else the class function;
// `In` gives the transfer direction.
struct Uac10ControlRequest {
    BOOLEAN Vendor;
    BOOLEAN In;
    UCHAR Request;
    USHORT Value;
    UCHAR EntityId;
};

// Sends the request to entity `EntityId` of the AudioControl interface. transferred (optional)
// receives the bytes moved.
NTSTATUS SendUac10Request(IUsbDeviceIo* io, const Uac10ControlRequest& request, PVOID buffer, ULONG length,
                          PULONG transferred);
// An IN request that must return exactly `length` bytes; a shorter answer is
// STATUS_INVALID_BUFFER_SIZE and the buffer's content is not to be used.
NTSTATUS ReadUac10Exact(IUsbDeviceIo* io, const Uac10ControlRequest& request, PVOID buffer, ULONG length);

// Obtains IUsbDeviceIo from the device object's IUnknown for the duration of a request.
class CUsbIoReference {
public:
    explicit CUsbIoReference(PUNKNOWN device);
    ~CUsbIoReference();
    CUsbIoReference(const CUsbIoReference&) = delete;
    CUsbIoReference& operator=(const CUsbIoReference&) = delete;

    IUsbDeviceIo* Get() const { return m_Io; }
    NTSTATUS Status() const { return m_Status; }

private:
    IUsbDeviceIo* m_Io;
    NTSTATUS m_Status;
};
