// CWaveRTMiniportStream: one audio application's stream on a WaveRT filter. The application
// writes into (render) or reads from (capture) a cyclic buffer; while running the stream is a
// client of its engine's USB stream, copies data on the engine's fill and capture
// notifications and advances its position on every finished packet.
#pragma once
#include <portcls.h>

#include "UsbStream.h"
#include "WaveRTMiniport.h"

constexpr ULONG kNotificationNodeTag = PoolTag("CCST");
constexpr ULONG kPacketRecordSlots = 100;

class CWaveRTMiniportStream : public IMiniportWaveRTStreamNotification,
                              public IMiniportWaveRTInputStream,
                              public IMiniportWaveRTOutputStream,
                              public IDrmAudioStream,
                              public CUnknown {
public:
    CWaveRTMiniportStream();
    ~CWaveRTMiniportStream() override;

    DECLARE_STD_UNKNOWN();

    NTSTATUS Init(CWaveRTMiniport* miniport, PPORTWAVERTSTREAM portStream, ULONG pin, BOOLEAN capture,
                  const EngineFormat& format);

    // IMiniportWaveRTStream
    NTSTATUS SetFormat(PKSDATAFORMAT format) override;
    NTSTATUS SetState(KSSTATE state) override;
    NTSTATUS GetPosition(PKSAUDIO_POSITION position) override;
    NTSTATUS AllocateAudioBuffer(ULONG requestedSize, PMDL* mdl, ULONG* actualSize, ULONG* offset,
                                 MEMORY_CACHING_TYPE* cacheType) override;
    VOID FreeAudioBuffer(PMDL mdl, ULONG size) override;
    VOID GetHWLatency(PKSRTAUDIO_HWLATENCY latency) override;
    NTSTATUS GetPositionRegister(PKSRTAUDIO_HWREGISTER) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS GetClockRegister(PKSRTAUDIO_HWREGISTER) override { return STATUS_NOT_IMPLEMENTED; }

    // IMiniportWaveRTStreamNotification
    NTSTATUS AllocateBufferWithNotification(ULONG notificationCount, ULONG requestedSize, PMDL* mdl, ULONG* actualSize,
                                            ULONG* offset, MEMORY_CACHING_TYPE* cacheType) override;
    VOID FreeBufferWithNotification(PMDL mdl, ULONG size) override;
    NTSTATUS RegisterNotificationEvent(PKEVENT event) override;
    NTSTATUS UnregisterNotificationEvent(PKEVENT event) override;

    // IMiniportWaveRTInputStream
    NTSTATUS GetReadPacket(ULONG* packetNumber, DWORD* flags, ULONG64* performanceCounter, BOOL* moreData) override;

    // IMiniportWaveRTOutputStream
    NTSTATUS SetWritePacket(ULONG packetNumber, DWORD flags, ULONG endOfStreamLength) override;
    NTSTATUS GetOutputStreamPresentationPosition(KSAUDIO_PRESENTATION_POSITION* position) override;
    NTSTATUS GetPacketCount(ULONG* packetCount) override;

    // IDrmAudioStream
    NTSTATUS SetContentId(ULONG contentId, PCDRMRIGHTS rights) override;

    // Registered with the stream client: every EngineNotification of the engine's USB stream.
    static VOID OnEngineNotify(PVOID context, PVOID argument1, PVOID argument2);

private:
    struct NotificationNode {
        NotificationNode* Next;
        PKEVENT Event;
    };

    NTSTATUS AllocateAndMap(ULONG size, PMDL* mdl);
    // Takes the event's node off the list and returns it; null when the event is not on it.
    // The stream lock is held.
    NotificationNode* UnlinkEvent(PKEVENT event);
    // The packet interface serves only streams that run in packets (notifications asked for);
    // missing outputs are refused first.
    NTSTATUS CheckPacketRequest(BOOLEAN outputsGiven) const;
    ULONG64 MaxBufferBytes() const;
    NTSTATUS StartClient(PUSBSTREAM usb);
    NTSTATUS StopClient(PUSBSTREAM usb);
    VOID ResetPositions();
    VOID PacketDone(ULONG count, const EngineFormat& format);
    VOID RenderFill(PVOID buffer, ULONG count, BOOLEAN copy, const EngineFormat& format);
    VOID CaptureStore(PVOID buffer, ULONG count);
    VOID RecordPacket(ULONG count);
    ULONG64 ElapsedBytes(ULONG64 now) const;
    ULONG RecordAtRead() const;
    BOOLEAN ClientActive() const { return m_Client && m_Client->Active; }

    CWaveRTMiniport* m_Miniport;  // one reference
    PSTREAMENGINE m_Engine;       // one reference
    ULONG m_Pin;
    KSSTATE m_State;
    ULONG m_MsPerUrb;
    PVOID m_Key;
    StreamClient* m_Client;
    PPORTWAVERTSTREAM m_PortStream;  // one reference
    EngineFormat m_Format;
    PUCHAR m_Buffer;
    ULONG m_Size;
    PMDL m_Mdl;
    ULONG m_BasePosition;
    ULONG m_FillPosition;
    ULONG m_PacketBytes;
    ULONG64 m_LastUpdate;  // 10-microsecond units
    KSPIN_LOCK m_Lock;
    BOOLEAN m_Capture;
    BOOLEAN m_Counted;
    KSAUDIO_POSITION m_Reported;
    ULONG64 m_PacketNumber;
    ULONG64 m_TotalBytes;
    ULONG m_LastReadPacket;
    ULONG m_LastWrittenPacket;
    BOOLEAN m_EndOfStream;
    ULONG m_WriteOffset;
    ULONG m_Record[kPacketRecordSlots];
    ULONG m_ReadIndex;
    ULONG m_WriteIndex;
    ULONG m_OwnBytesPerMs;
    ULONG m_OwnRemainderPerMs;
    ULONG m_EngineBytesPerMs;
    ULONG m_EngineRemainderPerMs;
    LONG64 m_EngineByteCarry;
    LONG64 m_EngineRemainderCarry;
    LONG64 m_OwnRemainderCarry;
    NotificationNode* m_Events;
    ULONG m_BytesPerNotification;
    ULONG m_BytesSinceNotification;
    ULONG m_NotificationCount;
};

// The performance counter in 10-microsecond units; split into seconds and remainder first so
// the scaling cannot overflow however long the system runs.
ULONG64 PerformanceCounterTo10us(ULONG64 counter, ULONG64 frequency);
// value * multiplier / divisor without overflow in the intermediate product.
ULONG64 ScaleSplit(ULONG64 value, ULONG64 multiplier, ULONG64 divisor);
