// CStreamEngine: base of every stream engine. One audio endpoint of the device in one
// direction: its formats, the units on its signal path, its WaveRT subdevice, the clients that
// open, acquire and run it, and the software processing chain run over every block of audio.
#pragma once
#include "AudioProcessor.h"
#include "KernelMutex.h"
#include "ObjectList.h"
#include "PcmConversion.h"
#include "StreamClient.h"
#include "Unknown.h"

// Holds one endpoint's engine state and runs its processing. Builders fill the format, path-unit
// and processor lists and allocate the float buffers. UpdateWaveSubdevice installs or removes the
// WaveRT port as the endpoint's terminals report a connection. Clients move between the open,
// acquired and running lists under m_ListLock. ProcessAll and ProcessDspChain convert integer PCM
// into m_ChannelBuffers through m_WorkBuffer, run each processor in list order (ProcessAll then
// the A and B sinks) and convert back. m_CurrentFormat must be set before processing, since its
// nBlockAlign sizes every frame.
class CStreamEngine : public IStreamEngine, public CUnknown {
public:
    CStreamEngine(PUNKNOWN outerUnknown, ULONG id);
    ~CStreamEngine() override;

    DECLARE_STD_UNKNOWN();

    // IStreamEngine
    ULONG IsCapture() override { return m_Direction; }
    ULONG GetEndpointType() override;
    NTSTATUS SetName(PCWSTR name) override;
    NTSTATUS GetName(PWSTR name) override;
    ULONG GetFormatCount() override;
    NTSTATUS GetFormat(ULONG index, EngineFormat* format) override;
    ULONG GetPathUnitCount() override;
    NTSTATUS GetPathUnit(ULONG index, PAUDIOUNIT* unit) override;
    NTSTATUS SetMiniportCreator(PMINIPORT_CREATOR creator, REFCLSID portClassId) override;
    NTSTATUS SetTopology(PUNKNOWN topologyPort, PUNKNOWN topologyMiniport) override;
    NTSTATUS UpdateWaveSubdevice(PDEVICE_OBJECT fdo, PIRP irp, PUNKNOWN adapter) override;
    NTSTATUS RemoveWaveSubdevice(PDEVICE_OBJECT fdo, PIRP irp, PUNKNOWN adapter) override;
    // For non-extensible formats, a match overwrites the caller's structure with the head of the
    // matching record.
    NTSTATUS MatchFormat(PWAVEFORMATEX format) override;
    NTSTATUS RegisterCallback(PCALLBACK_FUNCTION function, PVOID context, PVOID* handle) override;
    NTSTATUS UnregisterCallback(PVOID handle) override;
    NTSTATUS SetPowerState(DEVICE_POWER_STATE) override { return static_cast<NTSTATUS>(ReturnZero()); }
    NTSTATUS ProcessAll(PVOID buffer, ULONG bytes) override;
    NTSTATUS ProcessDspChain(PVOID buffer, ULONG bytes) override;
    // For WAVE_FORMAT_PCM the processors receive m_ChannelBuffers, which must already hold the
    // block; other tags receive buffer itself.
    NTSTATUS ProcessDspChainRaw(PVOID buffer, ULONG frames, USHORT formatTag) override;
    NTSTATUS ProcessSinksA(PVOID buffer, ULONG bytes) override;
    // The float variants pass the planes filled by the last PcmToFloat, so frames must not exceed
    // one block.
    NTSTATUS ProcessSinksAFloat(ULONG frames) override;
    NTSTATUS ProcessSinksB(PVOID buffer, ULONG bytes) override;
    NTSTATUS ProcessSinksBFloat(ULONG frames) override;
    NTSTATUS Init(ULONG direction) override;

    // Built by the stream builders before streaming.
    NTSTATUS AllocateDspBuffers();
    NTSTATUS AddDspObject(PAUDIOPROCESSOR processor);
    NTSTATUS AddPathUnit(PAUDIOUNIT unit);
    NTSTATUS AddFormat(const EngineFormat* format);

    // Clients, under the list lock.
    NTSTATUS AddOpenClient(StreamClient* client);
    StreamClient* FindOpenClient(PVOID key);
    StreamClient* FindAcquiredClient(PVOID key);
    StreamClient* RemoveOpenClient(PVOID key);
    StreamClient* RemoveAcquiredClient(PVOID key);
    StreamClient* RemoveRunningClient(PVOID key);
    NTSTATUS InsertAcquiredClient(StreamClient* client);
    NTSTATUS InsertRunningClient(StreamClient* client);
    StreamClient* GetTopAcquiredClient();
    StreamClient* GetTopRunningClient();

    // Sinks, under the list lock.
    NTSTATUS AddSinkA(PSTREAMSINK sink);
    NTSTATUS AddSinkB(PSTREAMSINK sink);
    NTSTATUS RemoveSinkA(PSTREAMSINK sink);
    NTSTATUS RemoveSinkB(PSTREAMSINK sink);

    // The three arguments are not used; presence comes only from the path units' terminals.
    BOOLEAN IsEndpointPresent(PDEVICE_OBJECT fdo, PIRP irp, PUNKNOWN adapter);

    ULONG GetId() const { return m_Id; }
    // The format the stream runs with; its nBlockAlign and tag drive processing.
    VOID SetCurrentFormat(const EngineFormat& format) { m_CurrentFormat = format; }
    const EngineFormat& CurrentFormat() const { return m_CurrentFormat; }
    PCALLBACK_OBJECT CallbackObject() const { return m_CallbackObject; }
    CKernelMutex& EngineLock() { return m_EngineLock; }

protected:
    ULONG m_Id;
    // 0 means render and any other value capture; it selects terminal kinds, offered formats and
    // the connection direction.
    ULONG m_Direction;
    PWSTR m_Name;  // 51 characters, paged
    // Null until InstallWaveSubdevice registers a port; it then holds that port's creation
    // reference.
    PPORT m_WavePort;
    GUID m_PortClassId;
    PMINIPORT_CREATOR m_MiniportCreator;
    PUNKNOWN m_TopologyPort;
    ISubdeviceName* m_TopologyName;  // no reference
    ULONG m_TopologyPin;
    CObjectList* m_ProcessorList;
    CObjectList* m_PathUnitList;
    CObjectList* m_FormatList;
    CObjectList* m_OpenClients;
    CObjectList* m_AcquiredClients;
    CObjectList* m_RunningClients;
    CObjectList* m_SinksA;
    CObjectList* m_SinksB;
    // Second copies of the two-channel formats, offered alone by stereo-only render endpoints.
    CObjectList* m_TwoChannelFormats;
    FLOAT* m_WorkBuffer;
    // One plane of kEngineBlockFrames floats for each channel slot; every slot is allocated
    // whatever the format's channel count.
    FLOAT* m_ChannelBuffers[kEngineMaxChannels];
    CKernelMutex m_EngineLock;
    // Guards the client and sink lists; ProcessAll holds it for a whole pass.
    KSPIN_LOCK m_ListLock;
    PCALLBACK_OBJECT m_CallbackObject;
    EngineFormat m_CurrentFormat;

private:
    enum class SinkList { A, B };
    BOOLEAN IsWholeFrames(ULONG bytes) const;
    BOOLEAN CanProcessPcm() const;
    CObjectList* OfferedFormats();
    // Splits frames into blocks of at most kEngineBlockFrames; withSinks adds the A and B sinks
    // after the processors.
    NTSTATUS ProcessBlocks(PUCHAR buffer, ULONG frames, BOOLEAN withSinks);
    NTSTATUS CallSinks(CObjectList* list, SinkList which, PVOID data, ULONG frames);
    NTSTATUS ProcessSinksPcm(CObjectList* list, SinkList which, PVOID buffer, ULONG bytes);
    NTSTATUS AddSink(CObjectList* list, PSTREAMSINK sink);
    NTSTATUS RemoveSink(CObjectList* list, PSTREAMSINK sink);
    // Keeps the list in descending ClientType order, newest first among equals.
    NTSTATUS InsertByType(CObjectList* list, StreamClient* client);
    StreamClient* FindClient(CObjectList* list, PVOID key, BOOLEAN remove);
    NTSTATUS InstallWaveSubdevice(PDEVICE_OBJECT fdo, PIRP irp, PUNKNOWN adapter);
    NTSTATUS UnregisterConnection(PDEVICE_OBJECT fdo);
    VOID FreeLists();
};
