// CUSBStreamBase: common base of the isochronous stream objects, one per AudioStreaming
// interface that carries audio. It is a stream engine (its CStreamEngine part) and the owner of
// the USB transfer machinery of the interface: clients, transfer-record pools, the state
// machine, the client bus and the recovery thread that restarts the stream after a bus error.
#pragma once
#include <effects/DspLimiter.h>

#include "CaptureRing.h"
#include "StreamEngine.h"
#include "UsbDeviceIo.h"
#include "UsbStream.h"

constexpr ULONG kMaxUrbsInFlight = 50;
constexpr ULONG kUsbStreamTag = PoolTag("USBS");
constexpr ULONG kUrbTag = PoolTag("URB ");

class CUSBStreamBase;

// One isochronous transfer: its IRP and URB, the stream it belongs to, the bytes asked for,
// its buffer and its slot in the pool's arrays.
struct IrpRecord {
    PIRP Irp;
    PURB Urb;
    CUSBStreamBase* Stream;
    ULONG TransferLength;
    PVOID Buffer;
    ULONG SlotIndex;
};

enum UsbStreamState : LONG {
    StreamIdle = 0,
    StreamPrepared = 1,
    StreamRunning = 2,
};

enum UsbStreamError : LONG {
    ErrorNone = 0,
    ErrorSubmitNext = 1,  // the recovery thread is asked to submit the next transfer
    ErrorTransferFailed = 2,
};

// A pool of transfer records: slot i is either busy (on the bus) or idle.
struct IrpRecordPool {
    KSPIN_LOCK Lock;
    IrpRecord* volatile Busy[kMaxUrbsInFlight];
    IrpRecord* Idle[kMaxUrbsInFlight];
};

#pragma pack(push, 1)
// One format of the interface with its alternate setting.
struct StreamFormatNode {
    LIST_ENTRY Links;
    UCHAR AlternateSetting;
    EngineFormat Format;
};
#pragma pack(pop)

class CUSBStreamBase : public IUsbStream, public IUsbStreamDrm, public CStreamEngine {
public:
    CUSBStreamBase(PUNKNOWN outerUnknown, ULONG interfaceNumber, ULONG terminalNodeId);
    ~CUSBStreamBase() override;

    DECLARE_STD_UNKNOWN();

    // IUsbStream
    NTSTATUS RegisterClient(ULONG clientType, EngineFormat* format, ULONG msPerUrb, ULONG urbCount,
                            PCALLBACK_FUNCTION callback, PVOID callbackContext, StreamClient** client) override;
    NTSTATUS UnregisterClient(PVOID key) override;
    NTSTATUS StartClient(PVOID key, ULONG startFrame, PULONG msPerUrb, PVOID sink) override;
    NTSTATUS StopClient(PVOID key, PVOID sink) override;
    NTSTATUS ActivateClient(PVOID key, PULONG msPerUrb, PULONG currentFrame) override;
    NTSTATUS DeactivateClient(PVOID key) override;
    // Class 1.0 selection: the alternate setting, and the client's rate on the endpoint.
    NTSTATUS SelectInterface(UCHAR alternateSetting, StreamClient* client) override
    {
        return SelectInterface10(alternateSetting, client);
    }
    NTSTATUS FreeIrps() override;
    NTSTATUS AbortPipe() override;
    NTSTATUS Restart() override;
    NTSTATUS SelectZeroBandwidth() override { return SelectInterface(0, nullptr); }
    NTSTATUS Prepare() override;
    // Under the URB lock: nothing while the device is gone or the stream is not running, else the
    // direction's next transfer (SubmitRunningUrb).
    NTSTATUS SubmitNextUrb() override;
    NTSTATUS SendStartUrb() override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS UrbComplete(PDEVICE_OBJECT deviceObject, PIRP irp, IrpRecord* record) override;
    NTSTATUS ErrorThread() override;
    NTSTATUS AllocateResources(StreamClient* client, PULONG currentFrame) override
    {
        return AllocateForClient(client, currentFrame);
    }
    NTSTATUS FreeResources() override;
    NTSTATUS Start(ULONG startFrame, UCHAR explicitStart) override;
    NTSTATUS Stop() override;
    BOOLEAN IsAltSettingValid(UCHAR) override { return TRUE; }

    // IUsbStreamDrm
    NTSTATUS SetContentId(ULONG contentId, PDRMRIGHTS rights) override;

    // Used by the builders.
    using CStreamEngine::Init;
    NTSTATUS Init(ULONG direction, PUNKNOWN adapter);
    NTSTATUS AddFormat(const EngineFormat* format, UCHAR alternateSetting);
    NTSTATUS FindAltSetting(const EngineFormat* format, PUCHAR alternateSetting);
    // 0 when the data endpoint gives no whole packet per millisecond.
    ULONG GetPacketsPerMs(UCHAR alternateSetting);
    ULONG GetCurrentFrame();

    ULONG State() const { return static_cast<ULONG>(StreamState()); }
    BOOLEAN DeviceGone() const { return m_DeviceGone; }
    ULONG TerminalNodeId() const { return m_TerminalNodeId; }

protected:
    // The state as Start, Stop and Prepare last set it: an interlocked read, since completion
    // DPCs read it while those change it.
    LONG StreamState() const { return InterlockedCompareExchange(const_cast<volatile LONG*>(&m_StreamState), 0, 0); }
    // The error flag, read as the recovery thread and the completions change it: interlocked.
    LONG ErrorFlag() const { return InterlockedCompareExchange(const_cast<volatile LONG*>(&m_ErrorFlag), 0, 0); }
    // Ends the recovery thread and waits for it. The most-derived destructor calls it first: the
    // thread calls virtual methods, which must not meet a half-destroyed object.
    VOID StopRecoveryThread();

    // Sizes of one allocation of the transfer resources.
    struct ResourcePlan {
        ULONG UrbBytes;
        ULONG BufferBytes;
        ULONG RingBytes;  // 0: no capture ring
    };

    // Transfer records.
    NTSTATUS AllocateIrpRecord(ULONG slot, IrpRecord** record);
    VOID ReleaseIrpRecord(IrpRecord* record);
    NTSTATUS FillPool(IrpRecordPool& pool);
    VOID ReleasePool(IrpRecordPool& pool);
    IrpRecord* TakeIdleRecord(IrpRecordPool& pool, ULONG slots);
    VOID ReturnIdleRecord(IrpRecordPool& pool, IrpRecord* record);
    // Hands a built transfer to the USB stack; the routine gets the record as context.
    NTSTATUS SubmitTransfer(IrpRecord* record, PIO_COMPLETION_ROUTINE routine);
    // The pending count up and down, with the all-done event set exactly while it is 0.
    VOID TransferStarted();
    VOID TransferFinished();
    static NTSTATUS TransferCompletion(PDEVICE_OBJECT deviceObject, PIRP irp, PVOID context);

    // The common frame of the concrete AllocateResources, under the engine mutex: validates the
    // client's format, takes its timing and hands the alternate setting to `plan`.
    NTSTATUS AllocateForClient(StreamClient* client, PULONG currentFrame);
    // Runs with the stream already marked prepared; sets the packet timing and sizes the pools.
    virtual NTSTATUS PlanResources(StreamClient* client, UCHAR alternateSetting, ResourcePlan* plan) = 0;
    // The next transfer of a running stream with a data pipe, under the URB lock;
    // STATUS_BUFFER_TOO_SMALL when no record is idle.
    virtual NTSTATUS SubmitRunningUrb(IUsbDeviceIo* io) = 0;
    // Records beyond pool A (the render streams' feedback pool).
    virtual NTSTATUS FillExtraPools() { return STATUS_SUCCESS; }
    // Start and Prepare: up to URBs-in-flight transfers; running out of records is no failure.
    NTSTATUS SubmitInitialUrbs();
    // Class 1.0 interface selection shared by both directions.
    NTSTATUS SelectInterface10(UCHAR alternateSetting, StreamClient* client);
    PUSBD_PIPE_INFORMATION DataPipe() const;
    PUSBD_PIPE_INFORMATION FeedbackPipe() const;
    ULONG PipeCount() const;

    // Notifications on the client bus.
    VOID Notify(StreamClient* client, ULONG code, PVOID buffer, ULONG bytes);
    VOID NotifyTiming(StreamClient* client, BOOLEAN ownFormat);
    // Puts a client's sink on the engine's sink list that its type names.
    NTSTATUS ChangeSink(StreamClient* client, PVOID sink, BOOLEAN add);
    // Raises recovery: error flag 2 and the work event unless it was 2 already.
    VOID RaiseTransferError();
    PUSBDEVICEIO QueryDeviceIo();

    volatile LONG m_StreamState;
    CaptureRing m_Ring;
    PUNKNOWN m_Adapter;
    LIST_ENTRY m_FormatList;
    ULONG m_PacketsPerMs;
    ULONG m_MsPerUrb;
    ULONG m_UrbsInFlight;
    ULONG m_FramesPerPacket;
    BOOLEAN m_DeviceGone;
    PUSBD_INTERFACE_INFORMATION m_InterfaceInfo;
    UCHAR m_DataPipeIndex;
    UCHAR m_FeedbackPipeIndex;
    ULONG m_NextStartFrame;
    UCHAR m_ExplicitStart;
    KSPIN_LOCK m_UrbLock;
    KSPIN_LOCK m_PendingLock;
    volatile LONG m_PendingCount;
    volatile LONG m_ErrorFlag;
    KEVENT m_AllDoneEvent;
    KEVENT m_StopEvent;
    KEVENT m_ThreadExitEvent;
    KEVENT m_WorkEvent;
    StreamClient* m_RunningClient;
    StreamClient* m_FormatOwner;
    IrpRecordPool m_PoolA;
    NPAGED_LOOKASIDE_LIST m_UrbPool;
    NPAGED_LOOKASIDE_LIST m_RecordPool;
    NPAGED_LOOKASIDE_LIST m_BufferPool;
    BOOLEAN m_PoolsReady;
    ULONG m_UrbBytes;
    ULONG m_BufferBytes;
    PKTHREAD m_RecoveryThread;
    PCALLBACK_OBJECT m_ClientBus;
    CDspLimiter* m_Limiter;
    ULONG m_TerminalNodeId;

private:
    static VOID RecoveryThreadStart(PVOID context);
    VOID FreeFormatNodes();
    VOID DeletePools();
};
