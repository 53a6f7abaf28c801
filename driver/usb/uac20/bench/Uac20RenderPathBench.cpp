// The render path of one 10 ms URB as the USB render streams run it: the transfer buffer zeroed,
// the isochronous packets sized from the feedback rate, the fill from the WaveRT cyclic buffer,
// PCM to float, the processing list and float back to PCM. The Class 2.0 case (high speed,
// 80 packets, 192 kHz, 8 channels, 32 bits) runs beside the Class 1.0 reference (full speed,
// 10 packets, 48 kHz stereo 16 bits) and the 8-channel 48 kHz 24-bit case.
#include <benchmark/benchmark.h>
#include <kmodel.h>

#include <cstring>
#include <vector>

#include "IsoPacketMath.h"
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

constexpr ULONG kMsPerUrb = 10;

void RenderUrb(benchmark::State& state, WORD channels, ULONG rate, WORD bits, ULONG packetsPerMs)
{
    kmodel::Reset();
    const EngineFormat format = wavetest::Pcm(channels, rate, bits, bits);
    const ULONG blockAlign = format.Format.nBlockAlign;
    // Room for the nominal share plus the top of the feedback window, as the streams plan it.
    const ULONG capacity = IsoPacketMath::MaxFramesPerUrb(rate + 1000, kMsPerUrb) * blockAlign + blockAlign * 16;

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
    stream->AllocateAudioBuffer(capacity * 20, &mdl, &size, &offset, &cache);
    stream->SetState(KSSTATE_ACQUIRE);
    stream->SetState(KSSTATE_PAUSE);
    stream->SetState(KSSTATE_RUN);

    auto* engine = new (NonPagedPoolNx, PoolTag("Stre")) CStreamEngine(nullptr, 1);
    engine->AddRef();
    engine->Init(0);
    engine->AllocateDspBuffers();
    GainProcessor gain;
    engine->AddDspObject(&gain);
    engine->SetCurrentFormat(format);

    const ULONG packets = kMsPerUrb * packetsPerMs;
    std::vector<USBD_ISO_PACKET_DESCRIPTOR> descriptors(packets);
    std::vector<UCHAR> urb(capacity);
    const ULONG framesPerPacket = rate / (packetsPerMs * 1000);
    // A device running slightly fast, as the feedback reports it.
    const ULONG measured = rate + 7;
    LONG carry = 0;
    for (auto _ : state) {
        const ULONG bytes = IsoPacketMath::SizeRenderPackets(measured, packetsPerMs, framesPerPacket, &carry,
                                                             blockAlign, descriptors.data(), packets, capacity);
        std::memset(urb.data(), 0, bytes);
        fake->Notify(kNotifyRenderFill, bytes, urb.data());
        engine->ProcessAll(urb.data(), bytes);
        benchmark::DoNotOptimize(urb.data());
        benchmark::DoNotOptimize(descriptors.data());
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

// Class 1.0 references: full speed, one packet per millisecond.
void BM_Class10Stereo48k16(benchmark::State& state) { RenderUrb(state, 2, 48000, 16, 1); }
void BM_Class10EightChannel48k24(benchmark::State& state) { RenderUrb(state, 8, 48000, 24, 1); }
// Class 2.0: high speed, eight packets per millisecond.
void BM_Class20EightChannel192k32(benchmark::State& state) { RenderUrb(state, 8, 192000, 32, 8); }

BENCHMARK(BM_Class10Stereo48k16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Class10EightChannel48k24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Class20EightChannel192k32)->Unit(benchmark::kMicrosecond);

}  // namespace
