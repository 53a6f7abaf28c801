// IUsbStream and IUsbStreamDrm: the interfaces of the isochronous stream objects, used by the
// WaveRT stream and the ASIO streaming code; the EngineNotification record the streams raise
// on their client bus "\Callback\CyclicControlAddr%p".
#pragma once
#include <drmk.h>
#include <portcls.h>
#include <usbdi.h>

#include "StreamClient.h"

// One isochronous transfer of a stream's pool; its layout is the stream's own.
struct IrpRecord;

// Notification codes.
constexpr ULONG kNotifyTransferDone = 1;  // payload: Done
constexpr ULONG kNotifyFormatChange = 2;  // payload: Timing
constexpr ULONG kNotifyRenderFill = 3;    // payload: Data (fill this buffer)
constexpr ULONG kNotifyCaptureData = 4;   // payload: Data (take these bytes)
// Set in Timing.MsPerUrb when the stream now runs this client's format.
constexpr ULONG kNotifyOwnFormat = 0x80000000;

// Passed by address as Argument1 of ExNotifyCallback; every registered client receives every
// record and tells its own by Client.
struct EngineNotification {
    StreamClient* Client;
    ULONG Code;
    union {
        struct {
            ULONG ByteCount;
        } Done;
        struct {
            ULONG MsPerUrb;
            ULONG UrbCount;
        } Timing;
        struct {
            PVOID Buffer;
            ULONG ByteCount;
        } Data;
    };
};

// {B1E7C3A9-5D2F-4C84-9A16-7E30D45F8B21}
DEFINE_GUID(IID_IUsbStream, 0xb1e7c3a9, 0x5d2f, 0x4c84, 0x9a, 0x16, 0x7e, 0x30, 0xd4, 0x5f, 0x8b, 0x21);
struct IUsbStream : public IUnknown {
    virtual NTSTATUS RegisterClient(ULONG clientType, EngineFormat* format, ULONG msPerUrb, ULONG urbCount,
                                    PCALLBACK_FUNCTION callback, PVOID callbackContext, StreamClient** client) = 0;
    virtual NTSTATUS UnregisterClient(PVOID key) = 0;
    virtual NTSTATUS StartClient(PVOID key, ULONG startFrame, PULONG msPerUrb, PVOID sink) = 0;
    virtual NTSTATUS StopClient(PVOID key, PVOID sink) = 0;
    virtual NTSTATUS ActivateClient(PVOID key, PULONG msPerUrb, PULONG currentFrame) = 0;
    virtual NTSTATUS DeactivateClient(PVOID key) = 0;
    virtual NTSTATUS SelectInterface(UCHAR alternateSetting, StreamClient* client) = 0;
    virtual NTSTATUS FreeIrps() = 0;
    virtual NTSTATUS AbortPipe() = 0;
    virtual NTSTATUS Restart() = 0;
    virtual NTSTATUS SelectZeroBandwidth() = 0;
    virtual NTSTATUS Prepare() = 0;
    virtual NTSTATUS SubmitNextUrb() = 0;
    virtual NTSTATUS SendStartUrb() = 0;
    virtual NTSTATUS UrbComplete(PDEVICE_OBJECT deviceObject, PIRP irp, IrpRecord* record) = 0;
    virtual NTSTATUS ErrorThread() = 0;
    virtual NTSTATUS AllocateResources(StreamClient* client, PULONG currentFrame) = 0;
    virtual NTSTATUS FreeResources() = 0;
    virtual NTSTATUS Start(ULONG startFrame, UCHAR explicitStart) = 0;
    virtual NTSTATUS Stop() = 0;
    virtual BOOLEAN IsAltSettingValid(UCHAR alternateSetting) = 0;
};
typedef IUsbStream* PUSBSTREAM;

// {C4F2D8B6-1A3E-4F57-8D29-60B1E7A3C542}
DEFINE_GUID(IID_IUsbStreamDrm, 0xc4f2d8b6, 0x1a3e, 0x4f57, 0x8d, 0x29, 0x60, 0xb1, 0xe7, 0xa3, 0xc5, 0x42);
struct IUsbStreamDrm : public IUnknown {
    virtual NTSTATUS SetContentId(ULONG contentId, PDRMRIGHTS rights) = 0;
};
typedef IUsbStreamDrm* PUSBSTREAMDRM;
