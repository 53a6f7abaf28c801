// AVX2 kernels of the conversions, used when the processor has AVX2. Each gives the plain
// kernels' results bit for bit: the same float products, rounding with an explicit mode (never
// the floating-point environment's), and the plain kernel itself for the tail of a block and
// for any group of samples that holds a value the vector rounding cannot take (NaN, or a
// scaled value outside the int32 range, both of which the processor turns into INT32_MIN).
#include "convert_kernels.h"
#include "vector_clones.h"

#if QYX_KIT_MULTIVERSION
#include <immintrin.h>

#include <cstdint>

namespace qyx::dsp {
namespace {

constexpr int kLanes = 8;
constexpr int32_t kInt24Min = -(1 << 23);
constexpr int32_t kInt24Max = (1 << 23) - 1;
constexpr int kRoundNearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
constexpr int kRoundTowardZero = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;

// Packed 24-bit, eight samples from 24 bytes: lane 0 takes bytes 0..15, lane 1 bytes 12..27
// (dwords 3..6), so each lane holds four samples at byte offsets 0, 3, 6, 9. Each sample goes to
// the top three bytes of its dword; the arithmetic shift right by 8 extends the sign.
constexpr int kNo = -128;  // a shuffle index with the top bit set writes 0

QYX_KIT_AVX2 __m256i Spread24(const Ipp8u* p)
{
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i lanes = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6));
    const __m256i spread =
        _mm256_shuffle_epi8(lanes, _mm256_setr_epi8(kNo, 0, 1, 2, kNo, 3, 4, 5, kNo, 6, 7, 8, kNo, 9, 10, 11, kNo, 0, 1,
                                                    2, kNo, 3, 4, 5, kNo, 6, 7, 8, kNo, 9, 10, 11));
    return _mm256_srai_epi32(spread, 8);
}

// The low three bytes of each of eight int32 into the low 24 bytes, in order.
QYX_KIT_AVX2 __m256i Gather24(__m256i v)
{
    const __m256i packed =
        _mm256_shuffle_epi8(v, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, kNo, kNo, kNo, kNo, 0, 1, 2, 4,
                                                5, 6, 8, 9, 10, 12, 13, 14, kNo, kNo, kNo, kNo));
    return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
}

template <IppRoundMode Mode>
QYX_KIT_AVX2 __m256i RoundToInt(__m256 v)
{
    if (Mode == ippRndZero) {
        return _mm256_cvttps_epi32(v);
    }
    if (Mode == ippRndNear) {
        return _mm256_cvttps_epi32(_mm256_round_ps(v, kRoundNearest));
    }
    // Ties away from zero: the truncated value moves one step where the rest is a half or more.
    const __m256 t = _mm256_round_ps(v, kRoundTowardZero);
    const __m256 f = _mm256_sub_ps(v, t);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 up = _mm256_and_ps(_mm256_cmp_ps(f, _mm256_set1_ps(0.5f), _CMP_GE_OQ), one);
    const __m256 down = _mm256_and_ps(_mm256_cmp_ps(f, _mm256_set1_ps(-0.5f), _CMP_LE_OQ), one);
    return _mm256_cvttps_epi32(_mm256_sub_ps(_mm256_add_ps(t, up), down));
}

QYX_KIT_AVX2 bool AnyOutOfRange(__m256i a, __m256i b)
{
    const __m256i indefinite = _mm256_set1_epi32(INT32_MIN);
    const __m256i hit = _mm256_or_si256(_mm256_cmpeq_epi32(a, indefinite), _mm256_cmpeq_epi32(b, indefinite));
    return !_mm256_testz_si256(hit, hit);
}

// Two vectors of samples scaled and rounded; false when a lane is one the vector rounding cannot
// take, and the group must go to the plain kernel.
template <IppRoundMode Mode>
QYX_KIT_AVX2 inline __attribute__((always_inline)) bool RoundPair(const Ipp32f* src, __m256 s, __m256i* a, __m256i* b)
{
    *a = RoundToInt<Mode>(_mm256_mul_ps(_mm256_loadu_ps(src), s));
    *b = RoundToInt<Mode>(_mm256_mul_ps(_mm256_loadu_ps(src + kLanes), s));
    return !AnyOutOfRange(*a, *b);
}

QYX_KIT_AVX2 void From16(const Ipp16s* src, Ipp32f* dst, int len, float scale)
{
    const __m256 s = _mm256_set1_ps(scale);
    int i = 0;
    for (; len - i >= 2 * kLanes; i += 2 * kLanes) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + kLanes));
        _mm256_storeu_ps(dst + i, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(a)), s));
        _mm256_storeu_ps(dst + i + kLanes, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(b)), s));
    }
    if (i < len) {
        PlainConvertKernels().from16(src + i, dst + i, len - i, scale);
    }
}

QYX_KIT_AVX2 void From32(const Ipp32s* src, Ipp32f* dst, int len, float scale)
{
    const __m256 s = _mm256_set1_ps(scale);
    int i = 0;
    for (; len - i >= 2 * kLanes; i += 2 * kLanes) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + kLanes));
        _mm256_storeu_ps(dst + i, _mm256_mul_ps(_mm256_cvtepi32_ps(a), s));
        _mm256_storeu_ps(dst + i + kLanes, _mm256_mul_ps(_mm256_cvtepi32_ps(b), s));
    }
    if (i < len) {
        PlainConvertKernels().from32(src + i, dst + i, len - i, scale);
    }
}

// Each 32-byte load reads 8 bytes past its 24: the loops stop while that is inside the block.
constexpr int kLoadSlack = 3;  // samples

QYX_KIT_AVX2 void From24(const Ipp8u* src, Ipp32f* dst, int len, float scale)
{
    const __m256 s = _mm256_set1_ps(scale);
    int i = 0;
    for (; len - i >= 2 * kLanes + kLoadSlack; i += 2 * kLanes) {
        const Ipp8u* p = src + 3 * i;
        _mm256_storeu_ps(dst + i, _mm256_mul_ps(_mm256_cvtepi32_ps(Spread24(p)), s));
        _mm256_storeu_ps(dst + i + kLanes, _mm256_mul_ps(_mm256_cvtepi32_ps(Spread24(p + 3 * kLanes)), s));
    }
    if (i < len) {
        PlainConvertKernels().from24(src + 3 * i, dst + i, len - i, scale);
    }
}

template <IppRoundMode Mode>
QYX_KIT_AVX2 void To16(const Ipp32f* src, Ipp16s* dst, int len, float scale)
{
    const __m256 s = _mm256_set1_ps(scale);
    int i = 0;
    for (; len - i >= 2 * kLanes; i += 2 * kLanes) {
        __m256i a, b;
        if (!RoundPair<Mode>(src + i, s, &a, &b)) {
            PlainConvertKernels().to16[Mode](src + i, dst + i, 2 * kLanes, scale);
            continue;
        }
        // Saturating to int16 is the plain kernels' clamp: rounding and clamping to whole
        // bounds commute.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), packed);
    }
    if (i < len) {
        PlainConvertKernels().to16[Mode](src + i, dst + i, len - i, scale);
    }
}

template <IppRoundMode Mode>
QYX_KIT_AVX2 void To32(const Ipp32f* src, Ipp32s* dst, int len, float scale)
{
    const __m256 s = _mm256_set1_ps(scale);
    int i = 0;
    for (; len - i >= 2 * kLanes; i += 2 * kLanes) {
        __m256i a, b;
        if (!RoundPair<Mode>(src + i, s, &a, &b)) {
            PlainConvertKernels().to32[Mode](src + i, dst + i, 2 * kLanes, scale);
            continue;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + kLanes), b);
    }
    if (i < len) {
        PlainConvertKernels().to32[Mode](src + i, dst + i, len - i, scale);
    }
}

// Eight floats to 24-bit values as the plain kernel does: NaN to 0, clamped in float to the
// 24-bit range (so no value reaches the int32 edge), then nearest with ties to even.
QYX_KIT_AVX2 __m256i To24Values(const Ipp32f* src, __m256 s)
{
    __m256 v = _mm256_mul_ps(_mm256_loadu_ps(src), s);
    v = _mm256_and_ps(v, _mm256_cmp_ps(v, v, _CMP_ORD_Q));
    v = _mm256_max_ps(v, _mm256_set1_ps(static_cast<float>(kInt24Min)));
    v = _mm256_min_ps(v, _mm256_set1_ps(static_cast<float>(kInt24Max)));
    return _mm256_cvttps_epi32(_mm256_round_ps(v, kRoundNearest));
}

QYX_KIT_AVX2 void To24(const Ipp32f* src, Ipp8u* dst, int len, float scale)
{
    const __m256 s = _mm256_set1_ps(scale);
    int i = 0;
    // Each 32-byte store writes 8 bytes past its 24, which the next group writes again.
    for (; len - i >= 2 * kLanes + kLoadSlack; i += 2 * kLanes) {
        Ipp8u* p = dst + 3 * i;
        const __m256i a = Gather24(To24Values(src + i, s));
        const __m256i b = Gather24(To24Values(src + i + kLanes, s));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 3 * kLanes), b);
    }
    if (i < len) {
        PlainConvertKernels().to24(src + i, dst + 3 * i, len - i, scale);
    }
}

constexpr ConvertKernels kAvx2Kernels = MakeConvertKernels(From16, From24, From32, To24, [](auto mode) {
    return RoundingKernels{To16<decltype(mode)::value>, To32<decltype(mode)::value>};
});

}  // namespace

const ConvertKernels* Avx2ConvertKernels() { return KitHasAvx2() ? &kAvx2Kernels : nullptr; }

}  // namespace qyx::dsp

#endif
