// The render path of one 10 ms URB as the USB render streams run it: the transfer buffer zeroed,
// the isochronous packets sized from the feedback rate, the fill from the WaveRT cyclic buffer,
// PCM to float, the processing list and float back to PCM. The Class 2.0 case (high speed,
// 80 packets, 192 kHz, 8 channels, 32 bits) runs beside the Class 1.0 reference (full speed,
// 10 packets, 48 kHz stereo 16 bits) and the 8-channel 48 kHz 24-bit case.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "IsoPacketMath.h"
#include "RenderPathBed.h"

namespace {

constexpr ULONG kMsPerUrb = 10;

void RenderUrb(benchmark::State& state, WORD channels, ULONG rate, WORD bits, ULONG packetsPerMs)
{
    const EngineFormat format = wavetest::Pcm(channels, rate, bits, bits);
    const ULONG blockAlign = format.Format.nBlockAlign;
    // Room for the nominal share plus the top of the feedback window, as the streams plan it.
    const ULONG capacity = IsoPacketMath::MaxFramesPerUrb(rate + 1000, kMsPerUrb) * blockAlign + blockAlign * 16;

    wavetest::RenderPathBed bed(format, capacity * 20);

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
        bed.RenderUrb(urb.data(), bytes);
        benchmark::DoNotOptimize(urb.data());
        benchmark::DoNotOptimize(descriptors.data());
    }
    state.SetLabel("per 10 ms URB");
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
