// The conversions every render and capture block passes through: 512 frames x 8 channels,
// beside memcpy of the same PCM bytes (2, 3 or 4 per sample) as the yardstick.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ipps.h"

namespace {

constexpr int kFrames = 512;
constexpr int kChannels = 8;
constexpr int kSamples = kFrames * kChannels;

std::vector<float> Ramp()
{
    std::vector<float> v(kSamples);
    for (int i = 0; i < kSamples; ++i)
        v[i] = static_cast<float>(i % 2000 - 1000) / 1000.0f;
    return v;
}

void BM_Convert16sTo32f(benchmark::State& state)
{
    std::vector<Ipp16s> in(kSamples, 1234);
    std::vector<float> out(kSamples);
    for (auto _ : state) {
        ippsConvert_16s32f_Sfs(in.data(), out.data(), kSamples, 15);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void BM_Convert32fTo16s(benchmark::State& state)
{
    const std::vector<float> in = Ramp();
    std::vector<Ipp16s> out(kSamples);
    for (auto _ : state) {
        ippsConvert_32f16s_Sfs(in.data(), out.data(), kSamples, ippRndZero, -15);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void BM_Convert24sTo32f(benchmark::State& state)
{
    std::vector<Ipp8u> in(3 * kSamples, 0x5A);
    std::vector<float> out(kSamples);
    for (auto _ : state) {
        ippsConvert_24s32f_Sfs(in.data(), out.data(), kSamples, 23);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void BM_Convert32fTo24s(benchmark::State& state)
{
    const std::vector<float> in = Ramp();
    std::vector<Ipp8u> out(3 * kSamples);
    for (auto _ : state) {
        ippsConvert_32f24s_Sfs(in.data(), out.data(), kSamples, -23);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void BM_Convert32sTo32f(benchmark::State& state)
{
    std::vector<Ipp32s> in(kSamples, 123456789);
    std::vector<float> out(kSamples);
    for (auto _ : state) {
        ippsConvert_32s32f_Sfs(in.data(), out.data(), kSamples, 31);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void BM_Convert32fTo32s(benchmark::State& state)
{
    const std::vector<float> in = Ramp();
    std::vector<Ipp32s> out(kSamples);
    for (auto _ : state) {
        ippsConvert_32f32s_Sfs(in.data(), out.data(), kSamples, ippRndZero, -31);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void BM_DeinterleaveInterleave(benchmark::State& state)
{
    std::vector<float> inter = Ramp();
    std::vector<float> planes(kSamples);
    Ipp32f* dst[kChannels];
    const Ipp32f* src[kChannels];
    for (int c = 0; c < kChannels; ++c) {
        dst[c] = planes.data() + c * kFrames;
        src[c] = dst[c];
    }
    for (auto _ : state) {
        ippsDeinterleave_32f(inter.data(), kChannels, kFrames, dst);
        ippsInterleave_32f(src, kChannels, kFrames, inter.data());
        benchmark::DoNotOptimize(inter.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

// memcpy of the PCM bytes of one block: bytesPerSample x 4096.
void BM_Memcpy(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(state.range(0)) * kSamples;
    std::vector<Ipp8u> in(bytes, 0x5A), out(bytes);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), bytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
    state.SetLabel(std::to_string(state.range(0)) + " bytes per sample");
}

}  // namespace

BENCHMARK(BM_Memcpy)->Arg(2)->Arg(3)->Arg(4);
BENCHMARK(BM_Convert16sTo32f);
BENCHMARK(BM_Convert32fTo16s);
BENCHMARK(BM_Convert24sTo32f);
BENCHMARK(BM_Convert32fTo24s);
BENCHMARK(BM_Convert32sTo32f);
BENCHMARK(BM_Convert32fTo32s);
BENCHMARK(BM_DeinterleaveInterleave);
