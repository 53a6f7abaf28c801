// IAsioPrivate: the ASIO driver's road into the device object, reached through the private
// device interface "\DVASIOPrivateInterface". Every operation takes the caller's file object.
// Also the records the interface shares with the device object's transfer routines.
#pragma once
#include <wdm.h>

struct StreamClient;

// {5D8E1A73-B24F-4096-AC37-0E9D6B2F48C1}
DEFINE_GUID(IID_IAsioPrivate, 0x5d8e1a73, 0xb24f, 0x4096, 0xac, 0x37, 0x0e, 0x9d, 0x6b, 0x2f, 0x48, 0xc1);

struct IAsioPrivate : public IUnknown {
    virtual NTSTATUS AsioOpen(PFILE_OBJECT file) = 0;
    virtual NTSTATUS AsioReserved(PFILE_OBJECT file) = 0;
    virtual NTSTATUS AsioClose(PFILE_OBJECT file) = 0;
    virtual NTSTATUS AsioGetDeviceName(PFILE_OBJECT file, PCHAR buffer, PULONG length) = 0;
    virtual NTSTATUS AsioGetChannelCounts(PFILE_OBJECT file, PVOID record, ULONG length) = 0;
    virtual NTSTATUS AsioGetChannelInfo(PFILE_OBJECT file, PVOID record, ULONG length) = 0;
    virtual NTSTATUS AsioSetResetEvent(PFILE_OBJECT file, PHANDLE handle) = 0;
    virtual NTSTATUS AsioReleaseResetEvent(PFILE_OBJECT file) = 0;
    virtual NTSTATUS AsioGetActiveState(PFILE_OBJECT file, PULONG active) = 0;
    virtual NTSTATUS AsioGetSampleTypes(PFILE_OBJECT file, PVOID record, PULONG length) = 0;
    virtual NTSTATUS AsioGetBufferSizes(PFILE_OBJECT file, PVOID record, PULONG length) = 0;
    virtual NTSTATUS AsioSetSampleType(PFILE_OBJECT file, ULONG sampleType) = 0;
    virtual NTSTATUS AsioSetLatency(PFILE_OBJECT file, ULONG latencyIndex) = 0;
    virtual NTSTATUS AsioGetBufferSize(PFILE_OBJECT file, PVOID record) = 0;
    virtual NTSTATUS AsioGetSampleRate(PFILE_OBJECT file, PULONG rate) = 0;
    virtual NTSTATUS AsioCanSampleRate(PFILE_OBJECT file, PULONG rate) = 0;
    virtual NTSTATUS AsioSetSampleRate(PFILE_OBJECT file, PULONG rate) = 0;
    virtual NTSTATUS AsioGetLatencies(PFILE_OBJECT file, PVOID record) = 0;
    virtual NTSTATUS AsioCreateBuffers(PFILE_OBJECT file, PVOID input, PVOID output, PULONG outputLength) = 0;
    virtual NTSTATUS AsioDisposeBuffers(PFILE_OBJECT file) = 0;
    virtual NTSTATUS AsioStart(PFILE_OBJECT file, PHANDLE handle) = 0;
    virtual NTSTATUS AsioStop(PFILE_OBJECT file, PIRP irp) = 0;
    virtual NTSTATUS AsioCanPlaybackMode(PFILE_OBJECT file, PULONG mode) = 0;
    virtual NTSTATUS AsioSetPlaybackMode(PFILE_OBJECT file, PULONG mode) = 0;
    virtual NTSTATUS AsioGetPlaybackMode(PFILE_OBJECT file, PULONG mode) = 0;
};
typedef IAsioPrivate* PASIOPRIVATE;

// The I/O controls of the ASIO interface: FILE_DEVICE_SOUND, METHOD_BUFFERED.
enum AsioIoControl : ULONG {
    IoctlAsioGetDeviceName = 0x1D6000,
    IoctlAsioGetChannelCounts = 0x1D6004,
    IoctlAsioGetChannelInfo = 0x1DE008,
    IoctlAsioGetSampleTypes = 0x1D600C,
    IoctlAsioGetBufferSizes = 0x1D6010,
    IoctlAsioSetResetEvent = 0x1DA014,
    IoctlAsioGetActiveState = 0x1D6018,
    IoctlAsioSetSampleType = 0x1DA01C,
    IoctlAsioSetLatency = 0x1DA020,
    IoctlAsioGetBufferSize = 0x1D6024,
    IoctlAsioGetSampleRate = 0x1D6028,
    IoctlAsioCanSampleRate = 0x1DA02C,
    IoctlAsioSetSampleRate = 0x1DA030,
    IoctlAsioGetLatencies = 0x1D6034,
    IoctlAsioCreateBuffers = 0x1DE038,
    IoctlAsioDisposeBuffers = 0x1DA03C,
    IoctlAsioStart = 0x1DA040,
    IoctlAsioStop = 0x1DA044,
    IoctlAsioReleaseResetEvent = 0x1DA04C,
    IoctlAsioCanPlaybackMode = 0x1DA050,
    IoctlAsioSetPlaybackMode = 0x1DA054,
    IoctlAsioGetPlaybackMode = 0x1D6058,
};

// ASIO sample type codes the interface speaks.
enum AsioSampleType : ULONG {
    AsioInt16LSB = 16,
    AsioInt24LSB = 17,
    AsioInt32LSB = 18,
    AsioInt32LSB16 = 24,
    AsioInt32LSB18 = 25,
    AsioInt32LSB20 = 26,
    AsioInt32LSB24 = 27,
    AsioDSDInt8MSB1 = 33,
};

enum AsioPlaybackMode : ULONG { AsioModePcm = 0, AsioModeDsd = 1 };

// One open of the ASIO interface (NonPagedPoolNx, 'USBd', zero-filled), on the device's list.
struct AsioOpenContext {
    LIST_ENTRY Links;
    PFILE_OBJECT FileObject;
    PKEVENT ResetEvent;         // referenced; signalled when the host must re-create its buffers
    PKEVENT BufferSwitchEvent;  // referenced; signalled at each buffer half
    ULONG SampleType;
    ULONG LatencyIndex;
    ULONG SampleRate;  // Hz; for DSD the bit rate
    ULONG PlaybackMode;
    ULONG Started;  // 1 once CreateBuffers opened the streams
};

// The shared buffer of one ASIO-capable engine, mapped into the host: a 40-byte header and the
// ring data behind it (NonPagedPoolNx, 'USBd').
struct AsioBufferState {
    ULONG Selected;      // the host selected at least one channel of this engine
    ULONG Direction;     // 0 render, 1 capture
    ULONG ChannelCount;  // channels of this engine
    ULONG FirstChannel;  // number of its first channel among the ASIO channels of its direction
    ULONG Size;          // data bytes
    ULONG Position;      // the transfer routines' ring position
    ULONG SecondPosition;
    ULONG FillThreshold;
    ULONG SignalFlag;   // this engine's completions signal the buffer switch
    ULONG PacketCount;  // completed packets since the last reset
    UCHAR Data[1];
};
constexpr ULONG kAsioBufferHeaderBytes = 40;
static_assert(FIELD_OFFSET(AsioBufferState, Data) == kAsioBufferHeaderBytes, "40-byte header before the data");

// The device object's record of one stream engine's part in ASIO. The host can write the
// mapped header at any time, so what the driver decides on is kept here as well.
struct AsioEngineEntry {
    AsioBufferState* State;  // null for an engine without ASIO
    PVOID UserAddress;       // the state's mapping in the host's process
    PMDL Mdl;
    StreamClient* Client;  // the engine's record of the ASIO client while the streams are open
    ULONG RingBytes;       // the state's data size as allocated
    ULONG Channels;
    BOOLEAN Capture;
    BOOLEAN Selected;
    BOOLEAN Signal;  // this engine's completions signal the buffer switch
};
