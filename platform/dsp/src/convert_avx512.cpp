// AVX-512 kernels of the conversions (foundation, doubleword/quadword, byte/word, vector-length
// and byte-permute instructions), used when the processor has them: sixteen samples a vector, four vectors a
// step. As the AVX2 kernels, each gives the plain kernels' results bit for bit: the same float
// products, rounding with the mode in the instruction (never the floating-point environment's),
// NaN and the int32 edge handled as the plain kernels handle them, and the plain kernel for the
// tail of a block.
//
// Cost: 512-bit code has two vector ports and stores one vector a cycle, so a kernel costs about
// half a cycle per vector operation of a group of sixteen samples: int32 to float takes two
// (convert, scale), int16 and packed 24-bit to float three (widen or byte permute, convert,
// scale), float to int32 three (scale, range check, convert), to int16 four (the same and half a
// pack and half a permute) and to packed 24-bit a little over four (scale, convert, permute, an
// eighth of a blend and, where a step has no sample out of range, seven eighths of a range check
// in place of the two clamps).
#include "convert_kernels.h"
#include "vector_clones.h"

#if QYX_KIT_MULTIVERSION
// GCC 12's AVX-512 headers pass an undefined vector as the unused source of their unmasked
// forms, which -Wmaybe-uninitialized (or -Wuninitialized once inlined into a loop) reports in
// every caller.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>

#include <cstdint>

namespace qyx::dsp {
namespace {

#define QYX_KIT_AVX512 __attribute__((target("avx512f,avx512dq,avx512bw,avx512vl,avx512vbmi")))
// The pieces of a step go inline into their loops: a call a step costs as much as the step.
#define QYX_KIT_AVX512_STEP QYX_KIT_AVX512 inline __attribute__((always_inline))

constexpr int kLanes = 16;
// Four vectors a step: 64 samples, 192 packed 24-bit bytes (three whole vectors).
constexpr int kStepVectors = 4;
constexpr int kStep = kLanes * kStepVectors;
constexpr int kVectorBytes = 64;
constexpr int kPackedBytes = 3;
constexpr int32_t kInt24Min = -(1 << 23);
constexpr int32_t kInt24Max = (1 << 23) - 1;
constexpr int kNearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
constexpr int kTowardZero = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
// 2^31: the first scaled value the int32 conversions cannot hold.
constexpr float kInt32Top = 2147483648.0f;

// ---- Packed 24-bit bytes ----
// Sixteen samples are 48 bytes. Unpacking puts sample j's bytes into bytes 1..3 of dword j (byte 0
// is zero, so the dword is the sample times 256); packing takes bytes 0..2 of each dword. One
// byte permute a vector either way; the 64-byte loads of a 48-byte group reach 16 bytes past it,
// which is the next group's (only the block's last group needs a mask).
struct ByteIndex {
    alignas(kVectorBytes) uint8_t at[kVectorBytes];
};

constexpr int kGroupBytes = kLanes * kPackedBytes;
constexpr uint64_t kGroupByteMask = (uint64_t{1} << kGroupBytes) - 1;
// Bytes 1..3 of every dword.
constexpr uint64_t kHighThreeBytes = 0xEEEEEEEEEEEEEEEEull;
// The groups whose wide loads stay inside the block end this many samples before it.
constexpr int kWideReach = (kVectorBytes - kGroupBytes + kPackedBytes - 1) / kPackedBytes;

constexpr ByteIndex UnpackIndex()
{
    ByteIndex index{};
    for (int j = 0; j < kLanes; ++j) {
        for (int b = 0; b < kPackedBytes; ++b) {
            index.at[4 * j + 1 + b] = static_cast<uint8_t>(kPackedBytes * j + b);
        }
    }
    return index;
}

constexpr ByteIndex kUnpack = UnpackIndex();
// A packed sample taken into bytes 1..3 of a dword is the sample times 256.
constexpr float kUnpackedWeight = 1.0f / 256.0f;
// The smallest scale whose 1/256th is still a normal float.
constexpr float kSmallestUnpackScale = 0x1p-118f;

QYX_KIT_AVX512_STEP __m512i Load(const ByteIndex& index) { return _mm512_load_si512(index.at); }

// ---- Rounding ----

// The float-to-integer rounding of the plain kernels for values that are not NaN and inside the
// int32 range; the others come out as INT32_MIN.
template <IppRoundMode Mode>
QYX_KIT_AVX512_STEP __m512i RoundToInt(__m512 v)
{
    if (Mode == ippRndZero) {
        return _mm512_cvt_roundps_epi32(v, kTowardZero);
    }
    if (Mode == ippRndNear) {
        return _mm512_cvt_roundps_epi32(v, kNearest);
    }
    // Ties away from zero: the truncated value moves one step where the rest is a half or more.
    const __m512 t = _mm512_roundscale_ps(v, kTowardZero);
    const __m512 f = _mm512_sub_ps(v, t);
    const __m512 one = _mm512_set1_ps(1.0f);
    __m512 r = _mm512_mask_add_ps(t, _mm512_cmp_ps_mask(f, _mm512_set1_ps(0.5f), _CMP_GE_OQ), t, one);
    r = _mm512_mask_sub_ps(r, _mm512_cmp_ps_mask(f, _mm512_set1_ps(-0.5f), _CMP_LE_OQ), r, one);
    return _mm512_cvt_roundps_epi32(r, kTowardZero);
}

// A step's four rounded vectors. The answer is false when a lane is NaN or at or above 2^31
// once scaled: the processor turns those into INT32_MIN, and the plain kernel gives them 0 or
// the top. Values at or below -2^31 come out as INT32_MIN, their saturated value, as they are.
template <IppRoundMode Mode>
QYX_KIT_AVX512_STEP bool RoundStep(const Ipp32f* src, __m512 scale, __m512i* r)
{
    const __m512 top = _mm512_set1_ps(kInt32Top);
    __mmask16 fine = 0xFFFF;
#pragma GCC unroll 4
    for (int q = 0; q < kStepVectors; ++q) {
        const __m512 v = _mm512_mul_ps(_mm512_loadu_ps(src + q * kLanes), scale);
        fine = _mm512_mask_cmp_ps_mask(fine, v, top, _CMP_LT_OQ);
        r[q] = RoundToInt<Mode>(v);
    }
    return _kortestc_mask16_u8(fine, fine) != 0;
}

// ---- Integer to float ----

QYX_KIT_AVX512 void From16(const Ipp16s* src, Ipp32f* dst, int len, float scale)
{
    const __m512 s = _mm512_set1_ps(scale);
    int i = 0;
    for (; len - i >= kStep; i += kStep) {
#pragma GCC unroll 4
        for (int q = 0; q < kStepVectors; ++q) {
            const int at = i + q * kLanes;
            const __m512i v = _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + at)));
            _mm512_storeu_ps(dst + at, _mm512_mul_ps(_mm512_cvtepi32_ps(v), s));
        }
    }
    if (i < len) {
        PlainConvertKernels().from16(src + i, dst + i, len - i, scale);
    }
}

QYX_KIT_AVX512_STEP void From32Step(const Ipp32s* src, Ipp32f* dst, __m512 scale)
{
    // The same rounding as the plain kernel's int-to-float conversion: the environment's.
#pragma GCC unroll 4
    for (int q = 0; q < kStepVectors; ++q) {
        const __m512 v = _mm512_cvtepi32_ps(_mm512_loadu_si512(src + q * kLanes));
        _mm512_storeu_ps(dst + q * kLanes, _mm512_mul_ps(v, scale));
    }
}

QYX_KIT_AVX512 void From32(const Ipp32s* src, Ipp32f* dst, int len, float scale)
{
    const __m512 s = _mm512_set1_ps(scale);
    const int whole = len - len % kStep;
    if (RunBackward(src, dst)) {
        for (int i = whole - kStep; i >= 0; i -= kStep) {
            From32Step(src + i, dst + i, s);
        }
    } else {
        for (int i = 0; i < whole; i += kStep) {
            From32Step(src + i, dst + i, s);
        }
    }
    if (whole < len) {
        PlainConvertKernels().from32(src + whole, dst + whole, len - whole, scale);
    }
}

// A step of unpacked samples; the last group of a block loads only its own 48 bytes.
template <bool kLast>
QYX_KIT_AVX512_STEP void From24Step(const Ipp8u* src, Ipp32f* dst, __m512i index, __m512 scale)
{
#pragma GCC unroll 4
    for (int q = 0; q < kStepVectors; ++q) {
        const Ipp8u* p = src + q * kGroupBytes;
        const __m512i bytes =
            kLast && q == kStepVectors - 1 ? _mm512_maskz_loadu_epi8(kGroupByteMask, p) : _mm512_loadu_si512(p);
        const __m512i v = _mm512_maskz_permutexvar_epi8(kHighThreeBytes, index, bytes);
        _mm512_storeu_ps(dst + q * kLanes, _mm512_mul_ps(_mm512_cvtepi32_ps(v), scale));
    }
}

// No shift to extend the sign: the dwords hold the samples times 256, which the scale takes
// back exactly while 1/256th of it is a normal float (always, for the scales the driver uses).
QYX_KIT_AVX512 void From24(const Ipp8u* src, Ipp32f* dst, int len, float scale)
{
    int i = 0;
    if (scale >= kSmallestUnpackScale) {
        const __m512 s = _mm512_set1_ps(scale * kUnpackedWeight);
        const __m512i index = Load(kUnpack);
        for (; len - i >= kStep + kWideReach; i += kStep) {
            From24Step<false>(src + kPackedBytes * i, dst + i, index, s);
        }
        if (len - i >= kStep) {
            From24Step<true>(src + kPackedBytes * i, dst + i, index, s);
            i += kStep;
        }
    }
    if (i < len) {
        PlainConvertKernels().from24(src + kPackedBytes * i, dst + i, len - i, scale);
    }
}

// ---- Float to integer ----

template <IppRoundMode Mode>
QYX_KIT_AVX512 void To16(const Ipp32f* src, Ipp16s* dst, int len, float scale)
{
    const __m512 s = _mm512_set1_ps(scale);
    // Two-source word packing interleaves 128-bit lanes; this puts them back in order.
    const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    int i = 0;
    for (; len - i >= kStep; i += kStep) {
        __m512i r[kStepVectors];
        if (!RoundStep<Mode>(src + i, s, r)) {
            PlainConvertKernels().to16[Mode](src + i, dst + i, kStep, scale);
            continue;
        }
        // Saturating to int16 is the plain kernels' clamp: rounding and clamping to whole
        // bounds commute.
        const __m512i low = _mm512_permutexvar_epi64(order, _mm512_packs_epi32(r[0], r[1]));
        const __m512i high = _mm512_permutexvar_epi64(order, _mm512_packs_epi32(r[2], r[3]));
        _mm512_storeu_si512(dst + i, low);
        _mm512_storeu_si512(dst + i + 2 * kLanes, high);
    }
    if (i < len) {
        PlainConvertKernels().to16[Mode](src + i, dst + i, len - i, scale);
    }
}

template <IppRoundMode Mode>
QYX_KIT_AVX512_STEP void To32Step(const Ipp32f* src, Ipp32s* dst, __m512 s, float scale)
{
    __m512i r[kStepVectors];
    if (!RoundStep<Mode>(src, s, r)) {
        PlainConvertKernels().to32[Mode](src, dst, kStep, scale);
        return;
    }
#pragma GCC unroll 4
    for (int q = 0; q < kStepVectors; ++q) {
        _mm512_storeu_si512(dst + q * kLanes, r[q]);
    }
}

template <IppRoundMode Mode>
QYX_KIT_AVX512 void To32(const Ipp32f* src, Ipp32s* dst, int len, float scale)
{
    const __m512 s = _mm512_set1_ps(scale);
    const int whole = len - len % kStep;
    if (RunBackward(src, dst)) {
        for (int i = whole - kStep; i >= 0; i -= kStep) {
            To32Step<Mode>(src + i, dst + i, s, scale);
        }
    } else {
        for (int i = 0; i < whole; i += kStep) {
            To32Step<Mode>(src + i, dst + i, s, scale);
        }
    }
    if (whole < len) {
        PlainConvertKernels().to32[Mode](src + whole, dst + whole, len - whole, scale);
    }
}

// Sixteen floats to 24-bit values as the plain kernel does: clamped in float to the 24-bit
// range, then nearest with ties to even. NaN passes both clamps (it is their second operand)
// and comes out as INT32_MIN, whose low three bytes, the ones packed, are zero: NaN gives 0.
QYX_KIT_AVX512_STEP __m512i To24Clamped(__m512 v, __m512 lo, __m512 hi)
{
    return _mm512_cvt_roundps_epi32(_mm512_min_ps(hi, _mm512_max_ps(lo, v)), kNearest);
}

// Packing: four vectors of rounded samples (64 samples) fill three whole 64-byte vectors, so
// every store is one aligned line when the block is and nothing is stored past the samples.
// Vector q's 48 bytes are placed by one byte permute at their offset modulo 64 in the output
// (q x 48 bytes on); where two meet in an output vector, a merge-masked permute or a byte blend
// joins them: four permutes and one blend for 64 samples.
struct PackIndices {
    ByteIndex vector[kStepVectors];
};

constexpr PackIndices PackIndicesOf()
{
    PackIndices indices{};
    for (int q = 0; q < kStepVectors; ++q) {
        for (int k = 0; k < kGroupBytes; ++k) {
            indices.vector[q].at[(q * kGroupBytes + k) % kVectorBytes] =
                static_cast<uint8_t>(4 * (k / kPackedBytes) + k % kPackedBytes);
        }
    }
    return indices;
}

constexpr PackIndices kPackSteps = PackIndicesOf();
// Output byte masks: the first vector's 48 bytes, the third's top 32, the fourth's top 48.
constexpr uint64_t kFirstGroupBytes = kGroupByteMask;
constexpr uint64_t kTopHalfBytes = ~uint64_t{0} << (kVectorBytes / 2);
constexpr uint64_t kLastGroupBytes = ~uint64_t{0} << (kVectorBytes - kGroupBytes);

QYX_KIT_AVX512_STEP void Pack24(const __m512i r[kStepVectors], const __m512i index[kStepVectors], Ipp8u* dst)
{
    const __m512i second = _mm512_permutexvar_epi8(index[1], r[1]);
    const __m512i third = _mm512_permutexvar_epi8(index[2], r[2]);
    _mm512_storeu_si512(dst, _mm512_mask_permutexvar_epi8(second, kFirstGroupBytes, index[0], r[0]));
    _mm512_storeu_si512(dst + kVectorBytes, _mm512_mask_blend_epi8(kTopHalfBytes, second, third));
    _mm512_storeu_si512(dst + 2 * kVectorBytes, _mm512_mask_permutexvar_epi8(third, kLastGroupBytes, index[3], r[3]));
}

// A step of kVectors x 16 samples. The clamps cost two operations a vector and most steps need
// none: one range operation gives the larger magnitude of two vectors, so kVectors - 1 give the
// step's largest, and where that is within 2^23 - 1, rounding alone gives what clamping and
// rounding give.
template <int kVectors>
QYX_KIT_AVX512_STEP void To24Step(const Ipp32f* src, Ipp8u* dst, const __m512i index[kStepVectors], __m512 s, __m512 lo,
                                  __m512 hi)
{
    static_assert(kVectors == kStepVectors || kVectors == 2 * kStepVectors, "whole packing groups, one or two");
    // Range: the larger of |a| and |b| (bits 1:0), sign bit cleared (bits 3:2).
    constexpr int kLargerMagnitude = 0x0B;
    __m512 v[kVectors];
#pragma GCC unroll 8
    for (int q = 0; q < kVectors; ++q) {
        v[q] = _mm512_mul_ps(_mm512_loadu_ps(src + q * kLanes), s);
    }
    __m512 largest[kVectors];
#pragma GCC unroll 8
    for (int q = 0; q < kVectors; ++q) {
        largest[q] = v[q];
    }
#pragma GCC unroll 4
    for (int width = kVectors / 2; width > 0; width /= 2) {
#pragma GCC unroll 4
        for (int q = 0; q < width; ++q) {
            largest[q] = _mm512_range_ps(largest[q], largest[q + width], kLargerMagnitude);
        }
    }
    const bool inRange = _mm512_cmp_ps_mask(largest[0], hi, _CMP_LE_OQ) == 0xFFFF;
#pragma GCC unroll 2
    for (int g = 0; g < kVectors; g += kStepVectors) {
        __m512i r[kStepVectors];
        if (inRange) {
#pragma GCC unroll 4
            for (int q = 0; q < kStepVectors; ++q) {
                r[q] = _mm512_cvt_roundps_epi32(v[g + q], kNearest);
            }
        } else {
#pragma GCC unroll 4
            for (int q = 0; q < kStepVectors; ++q) {
                r[q] = To24Clamped(v[g + q], lo, hi);
            }
        }
        Pack24(r, index, dst + kPackedBytes * kLanes * g);
    }
}

QYX_KIT_AVX512 void To24(const Ipp32f* src, Ipp8u* dst, int len, float scale)
{
    const __m512 s = _mm512_set1_ps(scale);
    const __m512 lo = _mm512_set1_ps(static_cast<float>(kInt24Min));
    const __m512 hi = _mm512_set1_ps(static_cast<float>(kInt24Max));
    const __m512i index[kStepVectors] = {Load(kPackSteps.vector[0]), Load(kPackSteps.vector[1]),
                                         Load(kPackSteps.vector[2]), Load(kPackSteps.vector[3])};
    int i = 0;
    for (; len - i >= 2 * kStep; i += 2 * kStep) {
        To24Step<2 * kStepVectors>(src + i, dst + kPackedBytes * i, index, s, lo, hi);
    }
    if (len - i >= kStep) {
        To24Step<kStepVectors>(src + i, dst + kPackedBytes * i, index, s, lo, hi);
        i += kStep;
    }
    if (i < len) {
        PlainConvertKernels().to24(src + i, dst + kPackedBytes * i, len - i, scale);
    }
}

constexpr ConvertKernels kAvx512Kernels = MakeConvertKernels(From16, From24, From32, To24, [](auto mode) {
    return RoundingKernels{To16<decltype(mode)::value>, To32<decltype(mode)::value>};
});

}  // namespace

const ConvertKernels* Avx512ConvertKernels() { return KitHasAvx512() ? &kAvx512Kernels : nullptr; }

}  // namespace qyx::dsp

#endif
