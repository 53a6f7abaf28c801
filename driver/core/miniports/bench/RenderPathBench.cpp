// The render path of one 10 ms URB: the fill from the WaveRT cyclic buffer, PCM to float, the
// processing list, float back to PCM. Reported per URB, that is per 10 ms of audio.
#include <benchmark/benchmark.h>

#include <vector>

#include "RenderPathBed.h"

namespace {

void RenderUrb(benchmark::State& state, WORD channels, WORD bits)
{
    const EngineFormat format = wavetest::Pcm(channels, 48000, bits, bits);
    const ULONG urbBytes = format.Format.nAvgBytesPerSec / 100;
    wavetest::RenderPathBed bed(format, urbBytes * 20);

    std::vector<UCHAR> urb(urbBytes);
    for (auto _ : state) {
        bed.RenderUrb(urb.data(), urbBytes);
        benchmark::DoNotOptimize(urb.data());
    }
    state.SetLabel("per 10 ms URB");
}

void BM_RenderUrbStereo48k16(benchmark::State& state) { RenderUrb(state, 2, 16); }
void BM_RenderUrb8Channel48k24(benchmark::State& state) { RenderUrb(state, 8, 24); }

BENCHMARK(BM_RenderUrbStereo48k16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderUrb8Channel48k24)->Unit(benchmark::kMicrosecond);

}  // namespace
