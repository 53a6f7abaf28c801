// The render path of one 10 ms URB: the fill from the WaveRT cyclic buffer, PCM to float, the
// processing list, float back to PCM. Reported per URB, that is per 10 ms of audio.
#include <benchmark/benchmark.h>
#include <kmodel.h>

#include <vector>

#include "MiniportCreators.h"
#include "StreamEngine.h"
#include "TopologyTestBed.h"
#include "WaveRTStream.h"
#include "WaveRTTestBed.h"

namespace {

// A processing-list member with the cost of a software volume: one gain per sample.
class GainProcessor : public IAudioProcessor {
public:
    NTSTATUS QueryInterface(REFIID, PVOID*) override { return STATUS_INVALID_PARAMETER; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    NTSTATUS ReservedOne() override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS ReservedTwo() override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS Start(const EngineFormat*) override { return STATUS_SUCCESS; }
    NTSTATUS Reset() override { return STATUS_SUCCESS; }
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

void RenderUrb(benchmark::State& state, WORD channels, WORD bits)
{
    kmodel::Reset();
    const EngineFormat format = wavetest::Pcm(channels, 48000, bits, bits);
    const ULONG urbBytes = format.Format.nAvgBytesPerSec / 100;

    // The WaveRT side: a running stream on an engine that raises the fill notifications.
    auto* hal = topotest::Make<topotest::FakeHal>(nullptr);
    auto* port = topotest::Make<topotest::FakePort>();
    auto* portStream = topotest::Make<wavetest::FakePortStream>();
    auto* fake = topotest::Make<wavetest::FakeEngine>(false, 1u);
    fake->formats = {format};
    hal->AddEngine(fake);
    PUNKNOWN unknown = nullptr;
    CreateMiniportWaveRT(&unknown, CLSID_PortWaveRT, nullptr, NonPagedPoolNx, 0);
    PVOID object = nullptr;
    unknown->QueryInterface(IID_IMiniportWaveRT, &object);
    unknown->Release();
    auto* miniport = static_cast<IMiniportWaveRT*>(object);
    miniport->Init(static_cast<IHalAdapter*>(hal), nullptr, static_cast<IPortWaveRT*>(port));
    KSDATAFORMAT_WAVEFORMATEXTENSIBLE ks = {};
    ks.DataFormat.FormatSize = sizeof(ks);
    ks.DataFormat.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
    ks.DataFormat.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    ks.DataFormat.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
    ks.WaveFormatExt = format;
    PMINIPORTWAVERTSTREAM stream = nullptr;
    miniport->NewStream(&stream, portStream, 0, FALSE, &ks.DataFormat);
    PMDL mdl = nullptr;
    ULONG size = 0, offset = 0;
    MEMORY_CACHING_TYPE cache;
    stream->AllocateAudioBuffer(urbBytes * 20, &mdl, &size, &offset, &cache);
    stream->SetState(KSSTATE_ACQUIRE);
    stream->SetState(KSSTATE_PAUSE);
    stream->SetState(KSSTATE_RUN);

    // The engine's processing of the filled URB.
    auto* engine = new (NonPagedPoolNx, PoolTag("Stre")) CStreamEngine(nullptr, 1);
    engine->AddRef();
    engine->Init(0);
    engine->AllocateDspBuffers();
    GainProcessor gain;
    engine->AddDspObject(&gain);
    engine->SetCurrentFormat(format);

    std::vector<UCHAR> urb(urbBytes);
    for (auto _ : state) {
        fake->Notify(kNotifyRenderFill, urbBytes, urb.data());
        engine->ProcessAll(urb.data(), urbBytes);
        benchmark::DoNotOptimize(urb.data());
    }
    state.SetLabel("per 10 ms URB");

    engine->Release();
    stream->SetState(KSSTATE_PAUSE);
    stream->SetState(KSSTATE_ACQUIRE);
    stream->SetState(KSSTATE_STOP);
    stream->FreeAudioBuffer(mdl, size);
    stream->Release();
    miniport->Release();
    fake->Release();
    portStream->Release();
    port->Release();
    hal->Release();
    kmodel::Reset();
}

void BM_RenderUrbStereo48k16(benchmark::State& state) { RenderUrb(state, 2, 16); }
void BM_RenderUrb8Channel48k24(benchmark::State& state) { RenderUrb(state, 8, 24); }

BENCHMARK(BM_RenderUrbStereo48k16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderUrb8Channel48k24)->Unit(benchmark::kMicrosecond);

}  // namespace
