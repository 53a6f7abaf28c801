// The conversions every render and capture block passes through: 512 frames x 8 channels,
// beside memcpy of the same PCM bytes (2, 3 or 4 per sample) as the yardstick. Every buffer is
// its own block of the kit's allocator, as the driver's buffers are: 64-byte aligned, placed
// where the heap puts them (no hand-picked offsets). The label names where the destination
// lies after the source modulo 4 KB, which decides whether stores meet loads of the same page
// offset.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "ipps.h"

namespace {

constexpr int kFrames = 512;
constexpr int kChannels = 8;
constexpr int kSamples = kFrames * kChannels;
constexpr uintptr_t kPage = 4096;

// count elements of T in one block of the kit's allocator.
template <typename T>
class KitBuffer {
public:
    explicit KitBuffer(size_t count)
        : m_Data(reinterpret_cast<T*>(ippsMalloc_32f(static_cast<int>((count * sizeof(T) + 3) / 4))))
    {}
    ~KitBuffer() { ippsFree(m_Data); }
    KitBuffer(const KitBuffer&) = delete;
    KitBuffer& operator=(const KitBuffer&) = delete;

    T* data() const { return m_Data; }

private:
    T* m_Data;
};

// Bytes the destination lies after the source modulo 4 KB.
std::string Placement(const void* src, const void* dst)
{
    const uintptr_t ahead = (reinterpret_cast<uintptr_t>(dst) - reinterpret_cast<uintptr_t>(src)) & (kPage - 1);
    return "destination " + std::to_string(ahead) + " bytes after the source modulo 4 KB";
}

template <typename T>
void Fill(T* p, size_t count, T value)
{
    for (size_t i = 0; i < count; ++i) {
        p[i] = value;
    }
}

void Ramp(float* v)
{
    for (int i = 0; i < kSamples; ++i) {
        v[i] = static_cast<float>(i % 2000 - 1000) / 1000.0f;
    }
}

template <typename Src, typename Dst, typename Prepare, typename Convert>
void RunConversion(benchmark::State& state, size_t srcCount, size_t dstCount, Prepare prepare, Convert convert)
{
    KitBuffer<Src> in(srcCount);
    KitBuffer<Dst> out(dstCount);
    prepare(in.data());
    for (auto _ : state) {
        convert(in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
    state.SetLabel(Placement(in.data(), out.data()));
}

void BM_Convert16sTo32f(benchmark::State& state)
{
    RunConversion<Ipp16s, Ipp32f>(
        state, kSamples, kSamples, [](Ipp16s* in) { Fill<Ipp16s>(in, kSamples, 1234); },
        [](const Ipp16s* in, Ipp32f* out) { ippsConvert_16s32f_Sfs(in, out, kSamples, 15); });
}

void BM_Convert32fTo16s(benchmark::State& state)
{
    RunConversion<Ipp32f, Ipp16s>(state, kSamples, kSamples, Ramp, [](const Ipp32f* in, Ipp16s* out) {
        ippsConvert_32f16s_Sfs(in, out, kSamples, ippRndZero, -15);
    });
}

void BM_Convert24sTo32f(benchmark::State& state)
{
    RunConversion<Ipp8u, Ipp32f>(
        state, 3 * kSamples, kSamples, [](Ipp8u* in) { Fill<Ipp8u>(in, 3 * kSamples, 0x5A); },
        [](const Ipp8u* in, Ipp32f* out) { ippsConvert_24s32f_Sfs(in, out, kSamples, 23); });
}

void BM_Convert32fTo24s(benchmark::State& state)
{
    RunConversion<Ipp32f, Ipp8u>(state, kSamples, 3 * kSamples, Ramp,
                                 [](const Ipp32f* in, Ipp8u* out) { ippsConvert_32f24s_Sfs(in, out, kSamples, -23); });
}

void BM_Convert32sTo32f(benchmark::State& state)
{
    RunConversion<Ipp32s, Ipp32f>(
        state, kSamples, kSamples, [](Ipp32s* in) { Fill<Ipp32s>(in, kSamples, 123456789); },
        [](const Ipp32s* in, Ipp32f* out) { ippsConvert_32s32f_Sfs(in, out, kSamples, 31); });
}

void BM_Convert32fTo32s(benchmark::State& state)
{
    RunConversion<Ipp32f, Ipp32s>(state, kSamples, kSamples, Ramp, [](const Ipp32f* in, Ipp32s* out) {
        ippsConvert_32f32s_Sfs(in, out, kSamples, ippRndZero, -31);
    });
}

void BM_DeinterleaveInterleave(benchmark::State& state)
{
    KitBuffer<Ipp32f> inter(kSamples);
    Ramp(inter.data());
    Ipp32f* dst[kChannels];
    const Ipp32f* src[kChannels];
    KitBuffer<Ipp32f> planes(kSamples);
    for (int c = 0; c < kChannels; ++c) {
        dst[c] = planes.data() + c * kFrames;
        src[c] = dst[c];
    }
    for (auto _ : state) {
        ippsDeinterleave_32f(inter.data(), kChannels, kFrames, dst);
        ippsInterleave_32f(src, kChannels, kFrames, inter.data());
        benchmark::DoNotOptimize(inter.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

// memcpy of the PCM bytes of one block: bytesPerSample x 4096.
void BM_Memcpy(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(state.range(0)) * kSamples;
    KitBuffer<Ipp8u> in(bytes);
    KitBuffer<Ipp8u> out(bytes);
    Fill<Ipp8u>(in.data(), bytes, 0x5A);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), bytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
    state.SetLabel(std::to_string(state.range(0)) + " bytes per sample, " + Placement(in.data(), out.data()));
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
