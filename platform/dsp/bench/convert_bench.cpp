// The conversions every render and capture block passes through: 512 frames x 8 channels,
// beside memcpy of the same PCM bytes (2, 3 or 4 per sample) as the yardstick. Every buffer is
// its own block of the kit's allocator, as the driver's buffers are: 64-byte aligned, placed
// where the heap puts them (no hand-picked offsets). The label names where the destination
// lies after the source modulo 4 KB, which decides whether stores meet loads of the same page
// offset.
#include <benchmark/benchmark.h>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 headers pass an undefined vector as the unused source of their unmasked
// forms, which the uninitialized-use warnings report in every caller.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#define QYX_BENCH_FLOORS 1
#endif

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

#if QYX_BENCH_FLOORS
// Floors: loops that do only part of what a conversion must do, written as the kit's AVX-512
// kernels are (sixteen samples a vector, four vectors a step), so that the kernels can be judged
// against what their instructions alone cost on this processor. None of them gives a correct
// result; none is used outside this bench.
#define QYX_BENCH_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

constexpr int kLanes = 16;
constexpr int kStep = 4 * kLanes;
constexpr int kGroupBytes = 3 * kLanes;
// Bytes 1..3 of every dword: a packed sample lands there, byte 0 stays zero.
constexpr uint64_t kHighThreeBytes = 0xEEEEEEEEEEEEEEEEull;

bool HasAvx512() { return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vbmi"); }

struct ByteIndex {
    alignas(64) uint8_t at[64];
};

// Unpacking: sample j's three bytes into bytes 1..3 of dword j (byte 0 is masked off).
constexpr ByteIndex UnpackIndex()
{
    ByteIndex index{};
    for (int j = 0; j < kLanes; ++j) {
        for (int b = 0; b < 3; ++b) {
            index.at[4 * j + 1 + b] = static_cast<uint8_t>(3 * j + b);
        }
    }
    return index;
}

// Packing vector q of a step: its 48 bytes at their offset modulo 64 in the output.
constexpr ByteIndex PackIndex(int q)
{
    ByteIndex index{};
    for (int k = 0; k < kGroupBytes; ++k) {
        index.at[(q * kGroupBytes + k) % 64] = static_cast<uint8_t>(4 * (k / 3) + k % 3);
    }
    return index;
}

constexpr ByteIndex kUnpack = UnpackIndex();
constexpr ByteIndex kPack[4] = {PackIndex(0), PackIndex(1), PackIndex(2), PackIndex(3)};

// Packed 24-bit to float without the scale: byte permute and convert only.
QYX_BENCH_AVX512 void Unpack24NoScale(const Ipp8u* src, Ipp32f* dst)
{
    const __m512i index = _mm512_load_si512(kUnpack.at);
    // The last step's wide loads would reach past the block: it is left out.
    for (int i = 0; i + kStep < kSamples; i += kStep) {
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q) {
            const __m512i bytes = _mm512_loadu_si512(src + 3 * i + q * kGroupBytes);
            const __m512i v = _mm512_maskz_permutexvar_epi8(kHighThreeBytes, index, bytes);
            _mm512_storeu_ps(dst + i + q * kLanes, _mm512_cvtepi32_ps(v));
        }
    }
}

// Float to packed 24-bit without clamps or a range check: scale, convert and pack as the kit
// does (four byte permutes and a blend fill three whole vectors with 64 samples).
QYX_BENCH_AVX512 void Pack24NoClamp(const Ipp32f* src, Ipp8u* dst)
{
    const __m512 scale = _mm512_set1_ps(8388608.0f);
    const __m512i index[4] = {_mm512_load_si512(kPack[0].at), _mm512_load_si512(kPack[1].at),
                              _mm512_load_si512(kPack[2].at), _mm512_load_si512(kPack[3].at)};
    constexpr __mmask64 kFirst = (uint64_t{1} << kGroupBytes) - 1;
    constexpr __mmask64 kTopHalf = ~uint64_t{0} << 32;
    constexpr __mmask64 kLast = ~uint64_t{0} << (64 - kGroupBytes);
    for (int i = 0; i < kSamples; i += kStep) {
        __m512i r[4];
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q) {
            r[q] = _mm512_cvtps_epi32(_mm512_mul_ps(_mm512_loadu_ps(src + i + q * kLanes), scale));
        }
        const __m512i second = _mm512_permutexvar_epi8(index[1], r[1]);
        const __m512i third = _mm512_permutexvar_epi8(index[2], r[2]);
        const __m512i middle = _mm512_mask_blend_epi8(kTopHalf, second, third);
        Ipp8u* out = dst + 3 * i;
        _mm512_storeu_si512(out, _mm512_mask_permutexvar_epi8(second, kFirst, index[0], r[0]));
        _mm512_storeu_si512(out + 64, middle);
        _mm512_storeu_si512(out + 128, _mm512_mask_permutexvar_epi8(third, kLast, index[3], r[3]));
    }
}

// Float to int16 without the range check: scale, convert, saturating pack and lane order.
QYX_BENCH_AVX512 void Pack16NoCheck(const Ipp32f* src, Ipp16s* dst)
{
    const __m512 scale = _mm512_set1_ps(32768.0f);
    const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    for (int i = 0; i < kSamples; i += kStep) {
        __m512i r[4];
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q) {
            r[q] = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_loadu_ps(src + i + q * kLanes), scale));
        }
        _mm512_storeu_si512(dst + i, _mm512_permutexvar_epi64(order, _mm512_packs_epi32(r[0], r[1])));
        _mm512_storeu_si512(dst + i + 2 * kLanes, _mm512_permutexvar_epi64(order, _mm512_packs_epi32(r[2], r[3])));
    }
}

template <typename Src, typename Dst, typename Prepare, typename Floor>
void RunFloor(benchmark::State& state, size_t srcCount, size_t dstCount, Prepare prepare, Floor floor)
{
    if (!HasAvx512()) {
        state.SkipWithError("the floors are AVX-512 loops");
        return;
    }
    RunConversion<Src, Dst>(state, srcCount, dstCount, prepare, floor);
}

void BM_Floor24sTo32f(benchmark::State& state)
{
    RunFloor<Ipp8u, Ipp32f>(
        state, 3 * kSamples, kSamples, [](Ipp8u* in) { Fill<Ipp8u>(in, 3 * kSamples, 0x5A); }, Unpack24NoScale);
}

void BM_Floor32fTo24s(benchmark::State& state)
{
    RunFloor<Ipp32f, Ipp8u>(state, kSamples, 3 * kSamples, Ramp, Pack24NoClamp);
}

void BM_Floor32fTo16s(benchmark::State& state)
{
    RunFloor<Ipp32f, Ipp16s>(state, kSamples, kSamples, Ramp, Pack16NoCheck);
}
#endif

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
#if QYX_BENCH_FLOORS
BENCHMARK(BM_Floor24sTo32f);
BENCHMARK(BM_Floor32fTo16s);
BENCHMARK(BM_Floor32fTo24s);
#endif
