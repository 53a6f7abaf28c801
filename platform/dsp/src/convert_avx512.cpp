// AVX-512 kernels of the conversions (foundation, byte/word, vector-length and byte-permute
// instructions), used when the processor has them: sixteen samples a vector. As the AVX2
// kernels, each gives the plain kernels' results bit for bit: the same float products,
// rounding with the mode in the instruction (never the floating-point environment's), NaN and
// the int32 edge handled with masks as the plain kernels handle them, and the plain kernel for
// the tail of a block.
#include "convert_kernels.h"
#include "vector_clones.h"

#if QYX_KIT_MULTIVERSION
// GCC 12's AVX-512 headers pass an undefined vector as the unused source of their unmasked
// forms, which -Wmaybe-uninitialized reports in every caller.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <cstdint>

namespace qyx::dsp {
namespace {

#define QYX_KIT_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

constexpr int kLanes = 16;
constexpr int32_t kInt24Min = -(1 << 23);
constexpr int32_t kInt24Max = (1 << 23) - 1;
constexpr int kNearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
constexpr int kTowardZero = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;

// Packed 24-bit: sixteen samples are 48 bytes. Spreading puts sample j's bytes into bytes 1..3
// of dword j (byte 0 is dropped by the arithmetic shift that extends the sign); gathering takes
// bytes 0..2 of each dword.
QYX_KIT_AVX512 __m512i SpreadIndex()
{
    alignas(64) static const uint8_t index[64] = {0, 0,  1,  2,  0, 3,  4,  5,  0, 6,  7,  8,  0, 9,  10, 11,
                                                  0, 12, 13, 14, 0, 15, 16, 17, 0, 18, 19, 20, 0, 21, 22, 23,
                                                  0, 24, 25, 26, 0, 27, 28, 29, 0, 30, 31, 32, 0, 33, 34, 35,
                                                  0, 36, 37, 38, 0, 39, 40, 41, 0, 42, 43, 44, 0, 45, 46, 47};
    return _mm512_load_si512(index);
}

QYX_KIT_AVX512 __m512i GatherIndex()
{
    alignas(64) static const uint8_t index[64] = {0,  1,  2,  4,  5,  6,  8,  9,  10, 12, 13, 14, 16, 17, 18, 20,
                                                  21, 22, 24, 25, 26, 28, 29, 30, 32, 33, 34, 36, 37, 38, 40, 41,
                                                  42, 44, 45, 46, 48, 49, 50, 52, 53, 54, 56, 57, 58, 60, 61, 62,
                                                  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
    return _mm512_load_si512(index);
}

constexpr uint64_t kBytesOf16Samples = (uint64_t{1} << 48) - 1;

// The float-to-integer rounding of the plain kernels for values that are not NaN and inside the
// int32 range; the others come out as INT32_MIN.
template <IppRoundMode Mode>
QYX_KIT_AVX512 __m512i RoundToInt(__m512 v)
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

// Any lane the processor turned into INT32_MIN: NaN, a value at or beyond 2^31 in size, or
// -2^31 itself. Such a group goes to the plain kernel, which gives each its saturated value.
QYX_KIT_AVX512 bool AnyOutOfRange(__m512i r) { return _mm512_cmpeq_epi32_mask(r, _mm512_set1_epi32(INT32_MIN)) != 0; }

template <IppRoundMode Mode>
QYX_KIT_AVX512 __m512i ScaledToInt(const Ipp32f* src, __m512 scale)
{
    return RoundToInt<Mode>(_mm512_mul_ps(_mm512_loadu_ps(src), scale));
}

QYX_KIT_AVX512 void From16(const Ipp16s* src, Ipp32f* dst, int len, float scale)
{
    const __m512 s = _mm512_set1_ps(scale);
    int i = 0;
    for (; len - i >= kLanes; i += kLanes) {
        const __m512i v = _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)));
        _mm512_storeu_ps(dst + i, _mm512_mul_ps(_mm512_cvtepi32_ps(v), s));
    }
    if (i < len) {
        PlainConvertKernels().from16(src + i, dst + i, len - i, scale);
    }
}

QYX_KIT_AVX512 void From32Group(const Ipp32s* src, Ipp32f* dst, __m512 scale)
{
    // The same rounding as the plain kernel's int-to-float conversion: the environment's.
    _mm512_storeu_ps(dst, _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_loadu_si512(src)), scale));
}

QYX_KIT_AVX512 void From32(const Ipp32s* src, Ipp32f* dst, int len, float scale)
{
    const __m512 s = _mm512_set1_ps(scale);
    const int whole = len - len % kLanes;
    if (RunBackward(src, dst)) {
        for (int i = whole - kLanes; i >= 0; i -= kLanes) {
            From32Group(src + i, dst + i, s);
        }
    } else {
        for (int i = 0; i < whole; i += kLanes) {
            From32Group(src + i, dst + i, s);
        }
    }
    if (whole < len) {
        PlainConvertKernels().from32(src + whole, dst + whole, len - whole, scale);
    }
}

QYX_KIT_AVX512 void From24(const Ipp8u* src, Ipp32f* dst, int len, float scale)
{
    const __m512 s = _mm512_set1_ps(scale);
    const __m512i spread = SpreadIndex();
    int i = 0;
    for (; len - i >= kLanes; i += kLanes) {
        const __m512i bytes = _mm512_maskz_loadu_epi8(kBytesOf16Samples, src + 3 * i);
        const __m512i v = _mm512_srai_epi32(_mm512_permutexvar_epi8(spread, bytes), 8);
        _mm512_storeu_ps(dst + i, _mm512_mul_ps(_mm512_cvtepi32_ps(v), s));
    }
    if (i < len) {
        PlainConvertKernels().from24(src + 3 * i, dst + i, len - i, scale);
    }
}

template <IppRoundMode Mode>
QYX_KIT_AVX512 void To16(const Ipp32f* src, Ipp16s* dst, int len, float scale)
{
    const __m512 s = _mm512_set1_ps(scale);
    int i = 0;
    for (; len - i >= kLanes; i += kLanes) {
        const __m512i r = ScaledToInt<Mode>(src + i, s);
        if (AnyOutOfRange(r)) {
            PlainConvertKernels().to16[Mode](src + i, dst + i, kLanes, scale);
            continue;
        }
        // Saturating to int16 is the plain kernels' clamp: rounding and clamping to whole bounds
        // commute.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm512_cvtsepi32_epi16(r));
    }
    if (i < len) {
        PlainConvertKernels().to16[Mode](src + i, dst + i, len - i, scale);
    }
}

template <IppRoundMode Mode>
QYX_KIT_AVX512 void To32Group(const Ipp32f* src, Ipp32s* dst, __m512 s, float scale)
{
    const __m512i r = ScaledToInt<Mode>(src, s);
    if (AnyOutOfRange(r)) {
        PlainConvertKernels().to32[Mode](src, dst, kLanes, scale);
        return;
    }
    _mm512_storeu_si512(dst, r);
}

template <IppRoundMode Mode>
QYX_KIT_AVX512 void To32(const Ipp32f* src, Ipp32s* dst, int len, float scale)
{
    const __m512 s = _mm512_set1_ps(scale);
    const int whole = len - len % kLanes;
    if (RunBackward(src, dst)) {
        for (int i = whole - kLanes; i >= 0; i -= kLanes) {
            To32Group<Mode>(src + i, dst + i, s, scale);
        }
    } else {
        for (int i = 0; i < whole; i += kLanes) {
            To32Group<Mode>(src + i, dst + i, s, scale);
        }
    }
    if (whole < len) {
        PlainConvertKernels().to32[Mode](src + whole, dst + whole, len - whole, scale);
    }
}

QYX_KIT_AVX512 void To24(const Ipp32f* src, Ipp8u* dst, int len, float scale)
{
    const __m512 s = _mm512_set1_ps(scale);
    const __m512i gather = GatherIndex();
    const __m512 lo = _mm512_set1_ps(static_cast<float>(kInt24Min));
    const __m512 hi = _mm512_set1_ps(static_cast<float>(kInt24Max));
    int i = 0;
    for (; len - i >= kLanes; i += kLanes) {
        // NaN to 0, clamped in float to the 24-bit range, then nearest with ties to even.
        const __m512 v = _mm512_mul_ps(_mm512_loadu_ps(src + i), s);
        const __mmask16 ordered = _mm512_cmp_ps_mask(v, v, _CMP_ORD_Q);
        const __m512 clamped = _mm512_min_ps(_mm512_max_ps(v, lo), hi);
        const __m512i r = _mm512_maskz_cvt_roundps_epi32(ordered, clamped, kNearest);
        _mm512_mask_storeu_epi8(dst + 3 * i, kBytesOf16Samples, _mm512_permutexvar_epi8(gather, r));
    }
    if (i < len) {
        PlainConvertKernels().to24(src + i, dst + 3 * i, len - i, scale);
    }
}

const ConvertKernels kAvx512Kernels = {
    From16,
    From24,
    From32,
    {To16<ippRndZero>, To16<ippRndNear>, To16<ippRndFinancial>},
    {To32<ippRndZero>, To32<ippRndNear>, To32<ippRndFinancial>},
    To24,
};

}  // namespace

const ConvertKernels* Avx512ConvertKernels() { return KitHasAvx512() ? &kAvx512Kernels : nullptr; }

}  // namespace qyx::dsp

#else

namespace qyx::dsp {

const ConvertKernels* Avx512ConvertKernels() { return nullptr; }

}  // namespace qyx::dsp

#endif
