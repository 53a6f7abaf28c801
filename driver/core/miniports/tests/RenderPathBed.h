// The render path of the benches, built once: a running WaveRT stream on an engine that raises
// the fill notifications, and a stream engine whose processing list holds one software gain.
// RenderUrb fills one transfer buffer from the cyclic buffer and runs the engine's processing
// of it, as the USB render streams do for each URB.
#pragma once
#include <kmodel.h>

#include "MiniportCreators.h"
#include "StreamEngine.h"
#include "TopologyTestBed.h"
#include "WaveRTStream.h"
#include "WaveRTTestBed.h"

namespace wavetest {

// A processing-list member with the cost of a software volume: one gain per sample.
class GainProcessor : public IAudioProcessor {
public:
    // Every interface query is refused, and AddRef and Release return 1 without counting, because
    // the processor lives as the bed's m_Gain member and is never freed through its reference
    // count.
    NTSTATUS QueryInterface(REFIID, PVOID*) override { return STATUS_INVALID_PARAMETER; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    NTSTATUS ReservedOne() override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS ReservedTwo() override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS Start(const EngineFormat*) override { return STATUS_SUCCESS; }
    NTSTATUS Reset() override { return STATUS_SUCCESS; }
    // Data is read as an array of float planes, one per channel in format->Format.nChannels, each
    // holding frames samples; every sample is halved, so 0.8 becomes 0.4.
    NTSTATUS Process(const EngineFormat* format, PVOID data, ULONG frames) override
    {
        auto** planes = static_cast<FLOAT**>(data);
        for (ULONG c = 0; c < format->Format.nChannels; ++c) {
            for (ULONG i = 0; i < frames; ++i) {
                planes[c][i] *= 0.5f;
            }
        }
        return STATUS_SUCCESS;
    }
    NTSTATUS Stop() override { return STATUS_SUCCESS; }
};

class RenderPathBed {
public:
    // cyclicBytes: the WaveRT stream's cyclic buffer.
    RenderPathBed(const EngineFormat& format, ULONG cyclicBytes)
    {
        kmodel::Reset();
        m_Hal = topotest::Make<topotest::FakeHal>(nullptr);
        m_Port = topotest::Make<topotest::FakePort>();
        m_PortStream = topotest::Make<FakePortStream>();
        // The fake engine offers exactly this one format, so the data format built below for
        // NewStream matches it.
        m_Fake = topotest::Make<FakeEngine>(false, 1u);
        m_Fake->formats = {format};
        m_Hal->AddEngine(m_Fake);
        PUNKNOWN unknown = nullptr;
        CreateMiniportWaveRT(&unknown, CLSID_PortWaveRT, nullptr, NonPagedPoolNx, 0);
        PVOID object = nullptr;
        unknown->QueryInterface(IID_IMiniportWaveRT, &object);
        // The miniport pointer holds the reference taken by QueryInterface, so the creation
        // reference can go now; the destructor releases the other one.
        unknown->Release();
        m_Miniport = static_cast<IMiniportWaveRT*>(object);
        m_Miniport->Init(static_cast<IHalAdapter*>(m_Hal), nullptr, static_cast<IPortWaveRT*>(m_Port));
        KSDATAFORMAT_WAVEFORMATEXTENSIBLE ks = {};
        // FormatSize covers the whole extensible structure, and the PCM subtype with the
        // WAVEFORMATEX specifier wraps the same format the engine offers.
        ks.DataFormat.FormatSize = sizeof(ks);
        ks.DataFormat.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
        ks.DataFormat.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
        ks.DataFormat.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
        ks.WaveFormatExt = format;
        m_Miniport->NewStream(&m_Stream, m_PortStream, 0, FALSE, &ks.DataFormat);
        ULONG offset = 0;
        MEMORY_CACHING_TYPE cache;
        // Offset and caching type are not used, but the MDL and size are kept because
        // FreeAudioBuffer needs them in the destructor.
        m_Stream->AllocateAudioBuffer(cyclicBytes, &m_Mdl, &m_Size, &offset, &cache);
        // The stream steps through each KS state in turn up to RUN; the destructor walks them back
        // in reverse before freeing the buffer.
        m_Stream->SetState(KSSTATE_ACQUIRE);
        m_Stream->SetState(KSSTATE_PAUSE);
        m_Stream->SetState(KSSTATE_RUN);

        m_Engine = new (NonPagedPoolNx, PoolTag("Stre")) CStreamEngine(nullptr, 1);
        m_Engine->AddRef();
        m_Engine->Init(0);
        // The DSP buffers are allocated before the gain joins the processing list and the format
        // is set.
        m_Engine->AllocateDspBuffers();
        m_Engine->AddDspObject(&m_Gain);
        m_Engine->SetCurrentFormat(format);
    }

    ~RenderPathBed()
    {
        // The stream engine goes first, before the WaveRT stream it was built beside is stopped
        // and freed.
        m_Engine->Release();
        m_Stream->SetState(KSSTATE_PAUSE);
        m_Stream->SetState(KSSTATE_ACQUIRE);
        m_Stream->SetState(KSSTATE_STOP);
        m_Stream->FreeAudioBuffer(m_Mdl, m_Size);
        m_Stream->Release();
        m_Miniport->Release();
        m_Fake->Release();
        m_PortStream->Release();
        m_Port->Release();
        m_Hal->Release();
        kmodel::Reset();
    }

    RenderPathBed(const RenderPathBed&) = delete;
    RenderPathBed& operator=(const RenderPathBed&) = delete;

    void RenderUrb(PUCHAR urb, ULONG bytes)
    {
        // The fill notification comes first so the transfer buffer holds cyclic-buffer data before
        // the gain runs over those same bytes.
        m_Fake->Notify(kNotifyRenderFill, bytes, urb);
        m_Engine->ProcessAll(urb, bytes);
    }

private:
    topotest::FakeHal* m_Hal = nullptr;
    topotest::FakePort* m_Port = nullptr;
    FakePortStream* m_PortStream = nullptr;
    FakeEngine* m_Fake = nullptr;
    IMiniportWaveRT* m_Miniport = nullptr;
    PMINIPORTWAVERTSTREAM m_Stream = nullptr;
    PMDL m_Mdl = nullptr;
    ULONG m_Size = 0;
    CStreamEngine* m_Engine = nullptr;
    // Held by value, so it lives exactly as long as the bed.
    GainProcessor m_Gain;
};

}  // namespace wavetest
