// CWaveRTMiniport: the WaveRT filter of one stream engine. A streaming pin and a bridge pin
// joined through one DAC, ADC or S/PDIF node; data ranges from the engine's formats; one stream
// at a time.
#pragma once
#include <portcls.h>

#include "AudioProcessor.h"
#include "ControlInterfaces.h"
#include "MiniportBase.h"
#include "Unknown.h"

constexpr ULONG kWaveRTTag = PoolTag("WAVC");

class CWaveRTMiniport : public IMiniportWaveRT, public IMiniportAudioSignalProcessing, public CMiniportBase {
public:
    CWaveRTMiniport(PUNKNOWN outerUnknown, ULONG engineIndex);
    ~CWaveRTMiniport() override;

    DECLARE_STD_UNKNOWN();

    // IMiniport / IMiniportWaveRT
    NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR* description) override;
    NTSTATUS DataRangeIntersection(ULONG pinId, PKSDATARANGE clientRange, PKSDATARANGE myRange, ULONG outputLength,
                                   PVOID resultFormat, PULONG resultLength) override;
    NTSTATUS Init(PUNKNOWN unknownAdapter, PRESOURCELIST resourceList, PPORTWAVERT port) override;
    NTSTATUS NewStream(PMINIPORTWAVERTSTREAM* stream, PPORTWAVERTSTREAM portStream, ULONG pin, BOOLEAN capture,
                       PKSDATAFORMAT format) override;
    NTSTATUS GetDeviceDescription(PDEVICE_DESCRIPTION description) override;

    // IMiniportAudioSignalProcessing
    NTSTATUS GetModes(ULONG pin, GUID* modes, ULONG* count) override;

    // ISubdeviceName: the unit id of the engine's host-side terminal; untouched when it has none.
    NTSTATUS GetTerminalPin(PULONG terminalId) override;

    // Used by the stream objects and the private property.
    PSTREAMENGINE Engine() const { return m_Engine; }
    PHALADAPTER Adapter() const { return m_Adapter; }
    ULONG EngineIndex() const { return m_EngineIndex; }
    VOID StreamOpened();
    VOID StreamClosed();
    BOOLEAN StreamOpen() const { return m_StreamOpen != 0; }
    static CWaveRTMiniport* FromTarget(PUNKNOWN majorTarget);

private:
    NTSTATUS BuildDataRanges();
    NTSTATUS BuildDescriptor();
    NTSTATUS CompleteFromEngine(WAVEFORMATEXTENSIBLE* wave, const GUID& subFormat);
    VOID FreeAll();

    PPCPIN_DESCRIPTOR m_Pins;
    PPCNODE_DESCRIPTOR m_Node;
    PPCCONNECTION_DESCRIPTOR m_Connections;
    PPORTWAVERT m_Port;
    PHALADAPTER m_Adapter;
    PSTREAMENGINE m_Engine;
    ULONG m_EngineIndex;
    volatile LONG m_StreamOpen;
    KEVENT m_NoStreamEvent;
    volatile LONG m_StreamCount;
    PKSDATARANGE_AUDIO m_DataRanges;
    ULONG m_DataRangeCount;
    PKSDATARANGE* m_DataRangeList;
    ULONG m_DataRangeListCount;
};

// The wave format of a KS data format, checked to lie inside the format: at byte 64 for sizes
// 82 and 104, at byte 72 for the DirectSound form (90). At most 40 bytes are copied.
NTSTATUS ExtractWaveFormat(const KSDATAFORMAT* format, EngineFormat* wave);
