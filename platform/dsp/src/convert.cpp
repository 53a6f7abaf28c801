// Scaled integer/float conversions, interleave and deinterleave.
#include <cmath>
#include <cstdint>

#include "checks.h"
#include "convert_kernels.h"
#include "ipps.h"
#include "vector_clones.h"

using qyx::dsp::CheckVector;

namespace {

constexpr int32_t kInt24Min = -(1 << 23);
constexpr int32_t kInt24Max = (1 << 23) - 1;

// 2^-scaleFactor; products with it are exact in double for every sample value.
double ScaleOf(int scaleFactor) { return std::ldexp(1.0, -scaleFactor); }

int32_t LoadInt24(const Ipp8u* p)
{
    const int32_t raw = p[0] | (p[1] << 8) | (p[2] << 16);
    return (raw ^ 0x800000) - 0x800000;
}

void StoreInt24(int32_t v, Ipp8u* p)
{
    p[0] = static_cast<Ipp8u>(v);
    p[1] = static_cast<Ipp8u>(v >> 8);
    p[2] = static_cast<Ipp8u>(v >> 16);
}

// The rounding functions see values already bounded to the target range plus one, so the
// truncating conversion to int64_t is exact and cheap.
int64_t RoundTowardZero(double v) { return static_cast<int64_t>(v); }

int64_t RoundHalfEven(double v)
{
    int64_t t = static_cast<int64_t>(v);
    const double rest = v - static_cast<double>(t);
    if (rest > 0.5 || (rest == 0.5 && (t & 1) != 0)) {
        ++t;
    } else if (rest < -0.5 || (rest == -0.5 && (t & 1) != 0)) {
        --t;
    }
    return t;
}

int64_t RoundHalfAway(double v)
{
    int64_t t = static_cast<int64_t>(v);
    const double rest = v - static_cast<double>(t);
    if (rest >= 0.5) {
        ++t;
    } else if (rest <= -0.5) {
        --t;
    }
    return t;
}

// Scales, rounds and saturates one float to [lo, hi]; NaN gives 0. The value is bounded
// before rounding so that huge inputs and infinities saturate without overflow.
template <int64_t (*Round)(double)>
int32_t ToInteger(Ipp32f x, double scale, int32_t lo, int32_t hi)
{
    double v = static_cast<double>(x) * scale;
    if (v != v) {
        return 0;
    }
    v = v < lo - 1.0 ? lo - 1.0 : (v > hi + 1.0 ? hi + 1.0 : v);
    const int64_t r = Round(v);
    return r < lo ? lo : (r > hi ? hi : static_cast<int32_t>(r));
}

template <int64_t (*Round)(double), typename Store>
void FromFloat(const Ipp32f* src, int len, double scale, int32_t lo, int32_t hi, Store store)
{
    for (int i = 0; i < len; ++i) {
        store(i, ToInteger<Round>(src[i], scale, lo, hi));
    }
}

// Converts len floats with the given rounding; store(i, value) writes element i.
template <typename Store>
IppStatus FromFloatRounded(const Ipp32f* src, int len, IppRoundMode mode, int scaleFactor, int32_t lo, int32_t hi,
                           Store store)
{
    const double scale = ScaleOf(scaleFactor);
    switch (mode) {
        case ippRndZero:
            FromFloat<RoundTowardZero>(src, len, scale, lo, hi, store);
            return ippStsNoErr;
        case ippRndNear:
            FromFloat<RoundHalfEven>(src, len, scale, lo, hi, store);
            return ippStsNoErr;
        case ippRndFinancial:
            FromFloat<RoundHalfAway>(src, len, scale, lo, hi, store);
            return ippStsNoErr;
    }
    return ippStsBadArgErr;
}

// ---- Fast paths ----
// Scaling by a power of two is exact in float while 2^-scaleFactor is a normal float, so the
// conversions can run in float, branch-free per element, in loops the compiler turns into
// vector code; the results equal those of the double-precision path above. These are the
// plain kernels; convert_avx2.cpp holds the AVX2 ones that match them bit for bit.

constexpr int kChunk = 256;

bool FloatScaleExact(int scaleFactor) { return scaleFactor >= -126 && scaleFactor <= 126; }

float FloatScaleOf(int scaleFactor) { return std::ldexp(1.0f, -scaleFactor); }

// The largest float below 0.5. An odd integer part means |v| >= 1, where v - trunc(v) moves
// in steps of at least 2^-23, so "above this" is "at least 0.5" there.
constexpr float kBelowHalf = 0.49999997f;

// v scaled, not NaN, within [lo, hi]; rounds as the mode says. v - trunc(v) is exact here.
// Written as selects between numbers so the loop becomes vector code.
template <IppRoundMode Mode>
int32_t RoundClamped(float v)
{
    const int32_t t = static_cast<int32_t>(v);
    if (Mode == ippRndZero) {
        return t;
    }
    const float f = v - static_cast<float>(t);
    if (Mode == ippRndNear) {
        // Ties go to the even neighbour: only an odd t moves on exactly one half.
        const float half = 0.5f - static_cast<float>(t & 1) * (0.5f - kBelowHalf);
        const float step = (f > half ? 1.0f : 0.0f) - (f < -half ? 1.0f : 0.0f);
        return t + static_cast<int32_t>(step);
    }
    const float step = (f >= 0.5f ? 1.0f : 0.0f) - (f <= -0.5f ? 1.0f : 0.0f);
    return t + static_cast<int32_t>(step);
}

// One float to an integer of [lo, hi] (hi below 2^31). Only the int32 range needs the check
// for values at or above 2^31, which its float clamp cannot hold: they give top.
template <IppRoundMode Mode, bool Wide>
int32_t FloatToInt(float x, float scale, float lo, float hi, int32_t top)
{
    const float scaled = x * scale;
    float v = scaled != scaled ? 0.0f : scaled;
    v = lo < v ? v : lo;
    v = v < hi ? v : hi;
    const int32_t r = RoundClamped<Mode>(v);
    if (!Wide) {
        return r;
    }
    return scaled >= 2147483648.0f ? top : r;
}

template <IppRoundMode Mode, typename Dst>
QYX_KIT_VECTOR_CLONES void FloatToIntRun(const Ipp32f* __restrict src, Dst* __restrict dst, int len, float scale,
                                         float lo, float hi, int32_t top)
{
    constexpr bool kWide = sizeof(Dst) == 4;
    for (int i = 0; i < len; ++i) {
        dst[i] = static_cast<Dst>(FloatToInt<Mode, kWide>(src[i], scale, lo, hi, top));
    }
}

// Largest float below 2^31: the top of the int32 clamp (2^31 and above saturate separately).
constexpr float kInt32ClampHigh = 2147483520.0f;

template <typename Src>
QYX_KIT_VECTOR_CLONES void IntToFloatRun(const Src* __restrict src, Ipp32f* __restrict dst, int len, float scale)
{
    for (int i = 0; i < len; ++i) {
        dst[i] = static_cast<float>(src[i]) * scale;
    }
}

// Packed 24-bit samples byte by byte: the stride-3 pattern the compiler vectorizes with
// shuffles. The sign comes from shifting the top byte into bit 31 and back.
QYX_KIT_VECTOR_CLONES void Unpack24ToFloat(const Ipp8u* __restrict src, Ipp32f* __restrict dst, int len, float scale)
{
    for (int i = 0; i < len; ++i) {
        const uint32_t raw = static_cast<uint32_t>(src[3 * i]) << 8 | static_cast<uint32_t>(src[3 * i + 1]) << 16 |
                             static_cast<uint32_t>(src[3 * i + 2]) << 24;
        dst[i] = static_cast<float>(static_cast<int32_t>(raw) >> 8) * scale;
    }
}

QYX_KIT_VECTOR_CLONES void Pack24(const int32_t* __restrict src, Ipp8u* __restrict dst, int len)
{
    for (int i = 0; i < len; ++i) {
        const uint32_t v = static_cast<uint32_t>(src[i]);
        dst[3 * i] = static_cast<Ipp8u>(v);
        dst[3 * i + 1] = static_cast<Ipp8u>(v >> 8);
        dst[3 * i + 2] = static_cast<Ipp8u>(v >> 16);
    }
}

template <IppRoundMode Mode>
void PlainTo16(const Ipp32f* src, Ipp16s* dst, int len, float scale)
{
    FloatToIntRun<Mode>(src, dst, len, scale, -32768.0f, 32767.0f, INT16_MAX);
}

template <IppRoundMode Mode>
void PlainTo32(const Ipp32f* src, Ipp32s* dst, int len, float scale)
{
    FloatToIntRun<Mode>(src, dst, len, scale, -2147483648.0f, kInt32ClampHigh, INT32_MAX);
}

// Packed 24-bit output goes through a chunk of 32-bit values.
void PlainTo24(const Ipp32f* src, Ipp8u* dst, int len, float scale)
{
    int32_t values[kChunk];
    for (int offset = 0; offset < len; offset += kChunk) {
        const int n = len - offset < kChunk ? len - offset : kChunk;
        FloatToIntRun<ippRndNear>(src + offset, values, n, scale, static_cast<float>(kInt24Min),
                                  static_cast<float>(kInt24Max), kInt24Max);
        Pack24(values, dst + 3 * static_cast<size_t>(offset), n);
    }
}

const qyx::dsp::ConvertKernels kPlainKernels = {
    IntToFloatRun<Ipp16s>,
    Unpack24ToFloat,
    IntToFloatRun<Ipp32s>,
    {PlainTo16<ippRndZero>, PlainTo16<ippRndNear>, PlainTo16<ippRndFinancial>},
    {PlainTo32<ippRndZero>, PlainTo32<ippRndNear>, PlainTo32<ippRndFinancial>},
    PlainTo24,
};

bool KnownMode(IppRoundMode mode) { return mode == ippRndZero || mode == ippRndNear || mode == ippRndFinancial; }

const qyx::dsp::ConvertKernels& Kernels() { return qyx::dsp::ActiveConvertKernels(); }

// Converts len integer samples to float, scaled by 2^-scaleFactor; load(i) reads element i.
template <typename Src, typename Load>
IppStatus ToFloat(const Src* src, Ipp32f* dst, int len, int scaleFactor, Load load)
{
    const IppStatus status = CheckVector(len, src, dst);
    if (status == ippStsNoErr) {
        const double scale = ScaleOf(scaleFactor);
        for (int i = 0; i < len; ++i) {
            dst[i] = static_cast<Ipp32f>(load(i) * scale);
        }
    }
    return status;
}

}  // namespace

namespace qyx::dsp {

const ConvertKernels& PlainConvertKernels() { return kPlainKernels; }

const ConvertKernels& ActiveConvertKernels()
{
    static const ConvertKernels* const active =
        Avx512ConvertKernels() != nullptr ? Avx512ConvertKernels() : Avx2ConvertKernels();
    return active != nullptr ? *active : kPlainKernels;
}

}  // namespace qyx::dsp

IppStatus ippsConvert_16s32f_Sfs(const Ipp16s* pSrc, Ipp32f* pDst, int len, int scaleFactor)
{
    if (CheckVector(len, pSrc, pDst) == ippStsNoErr && FloatScaleExact(scaleFactor)) {
        Kernels().from16(pSrc, pDst, len, FloatScaleOf(scaleFactor));
        return ippStsNoErr;
    }
    return ToFloat(pSrc, pDst, len, scaleFactor, [pSrc](int i) { return pSrc[i]; });
}

IppStatus ippsConvert_24s32f_Sfs(const Ipp8u* pSrc, Ipp32f* pDst, int len, int scaleFactor)
{
    if (CheckVector(len, pSrc, pDst) == ippStsNoErr && FloatScaleExact(scaleFactor)) {
        Kernels().from24(pSrc, pDst, len, FloatScaleOf(scaleFactor));
        return ippStsNoErr;
    }
    return ToFloat(pSrc, pDst, len, scaleFactor, [pSrc](int i) { return LoadInt24(pSrc + 3 * i); });
}

IppStatus ippsConvert_32s32f_Sfs(const Ipp32s* pSrc, Ipp32f* pDst, int len, int scaleFactor)
{
    // int32 to float rounds once, like the double path's final rounding; the scaling is exact.
    if (CheckVector(len, pSrc, pDst) == ippStsNoErr && FloatScaleExact(scaleFactor)) {
        Kernels().from32(pSrc, pDst, len, FloatScaleOf(scaleFactor));
        return ippStsNoErr;
    }
    return ToFloat(pSrc, pDst, len, scaleFactor, [pSrc](int i) { return pSrc[i]; });
}

IppStatus ippsConvert_32f16s_Sfs(const Ipp32f* pSrc, Ipp16s* pDst, int len, IppRoundMode rndMode, int scaleFactor)
{
    const IppStatus status = CheckVector(len, pSrc, pDst);
    if (status != ippStsNoErr) {
        return status;
    }
    if (KnownMode(rndMode) && FloatScaleExact(scaleFactor)) {
        Kernels().to16[rndMode](pSrc, pDst, len, FloatScaleOf(scaleFactor));
        return ippStsNoErr;
    }
    return FromFloatRounded(pSrc, len, rndMode, scaleFactor, INT16_MIN, INT16_MAX,
                            [pDst](int i, int32_t v) { pDst[i] = static_cast<Ipp16s>(v); });
}

IppStatus ippsConvert_32f24s_Sfs(const Ipp32f* pSrc, Ipp8u* pDst, int len, int scaleFactor)
{
    const IppStatus status = CheckVector(len, pSrc, pDst);
    if (status != ippStsNoErr) {
        return status;
    }
    if (FloatScaleExact(scaleFactor)) {
        Kernels().to24(pSrc, pDst, len, FloatScaleOf(scaleFactor));
        return ippStsNoErr;
    }
    return FromFloatRounded(pSrc, len, ippRndNear, scaleFactor, kInt24Min, kInt24Max,
                            [pDst](int i, int32_t v) { StoreInt24(v, pDst + 3 * i); });
}

IppStatus ippsConvert_32f32s_Sfs(const Ipp32f* pSrc, Ipp32s* pDst, int len, IppRoundMode rndMode, int scaleFactor)
{
    const IppStatus status = CheckVector(len, pSrc, pDst);
    if (status != ippStsNoErr) {
        return status;
    }
    if (KnownMode(rndMode) && FloatScaleExact(scaleFactor)) {
        Kernels().to32[rndMode](pSrc, pDst, len, FloatScaleOf(scaleFactor));
        return ippStsNoErr;
    }
    return FromFloatRounded(pSrc, len, rndMode, scaleFactor, INT32_MIN, INT32_MAX,
                            [pDst](int i, int32_t v) { pDst[i] = v; });
}

namespace {

// Checks a channel array: the array and each of its ch pointers must exist.
template <typename P>
IppStatus CheckPlanes(P planes, int ch)
{
    if (planes == nullptr) {
        return ippStsNullPtrErr;
    }
    for (int c = 0; c < ch; ++c) {
        if (planes[c] == nullptr) {
            return ippStsNullPtrErr;
        }
    }
    return ippStsNoErr;
}

template <typename P>
IppStatus CheckLayout(P planes, int ch, int len, const void* interleaved)
{
    if (planes == nullptr || interleaved == nullptr) {
        return ippStsNullPtrErr;
    }
    if (ch < 1) {
        return ippStsNumChannelsErr;
    }
    if (len < 1) {
        return ippStsSizeErr;
    }
    return CheckPlanes(planes, ch);
}

}  // namespace

namespace {

// Eight channels move eight frames at a time as an 8 x 8 transpose of vectors (its own
// inverse: the same moves interleave and deinterleave); the values are only copied.
constexpr int kTransposeChannels = 8;

using Float8 = Ipp32f __attribute__((vector_size(32)));
using UnalignedFloat8 = Ipp32f __attribute__((vector_size(32), aligned(4), may_alias));

__attribute__((always_inline)) inline void Transpose8(Float8* r)
{
    Float8 t[8], u[8];
    for (int k = 0; k < 8; k += 2) {
        t[k] = __builtin_shufflevector(r[k], r[k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[k + 1] = __builtin_shufflevector(r[k], r[k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int k = 0; k < 8; k += 4) {
        u[k] = __builtin_shufflevector(t[k], t[k + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[k + 1] = __builtin_shufflevector(t[k], t[k + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[k + 2] = __builtin_shufflevector(t[k + 1], t[k + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[k + 3] = __builtin_shufflevector(t[k + 1], t[k + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int k = 0; k < 4; ++k) {
        r[k] = __builtin_shufflevector(u[k], u[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        r[k + 4] = __builtin_shufflevector(u[k], u[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// Frames [0, len - len % 8) of eight planes to interleaved samples; answers the frames done.
QYX_KIT_VECTOR_CLONES int InterleaveEight(const Ipp32f* const* planes, int len, Ipp32f* dst)
{
    int i = 0;
    for (; i + kTransposeChannels <= len; i += kTransposeChannels) {
        Float8 r[kTransposeChannels];
        for (int c = 0; c < kTransposeChannels; ++c) {
            r[c] = *reinterpret_cast<const UnalignedFloat8*>(planes[c] + i);
        }
        Transpose8(r);
        for (int f = 0; f < kTransposeChannels; ++f) {
            *reinterpret_cast<UnalignedFloat8*>(dst + static_cast<size_t>(i + f) * kTransposeChannels) = r[f];
        }
    }
    return i;
}

QYX_KIT_VECTOR_CLONES int DeinterleaveEight(const Ipp32f* src, int len, Ipp32f* const* planes)
{
    int i = 0;
    for (; i + kTransposeChannels <= len; i += kTransposeChannels) {
        Float8 r[kTransposeChannels];
        for (int f = 0; f < kTransposeChannels; ++f) {
            r[f] = *reinterpret_cast<const UnalignedFloat8*>(src + static_cast<size_t>(i + f) * kTransposeChannels);
        }
        Transpose8(r);
        for (int c = 0; c < kTransposeChannels; ++c) {
            *reinterpret_cast<UnalignedFloat8*>(planes[c] + i) = r[c];
        }
    }
    return i;
}

}  // namespace

IppStatus ippsInterleave_32f(const Ipp32f* const pSrc[], int ch, int len, Ipp32f* pDst)
{
    const IppStatus status = CheckLayout(pSrc, ch, len, pDst);
    if (status == ippStsNoErr) {
        const int done = ch == kTransposeChannels ? InterleaveEight(pSrc, len, pDst) : 0;
        for (int c = 0; c < ch; ++c) {
            const Ipp32f* plane = pSrc[c];
            for (int i = done; i < len; ++i) {
                pDst[static_cast<size_t>(i) * ch + c] = plane[i];
            }
        }
    }
    return status;
}

IppStatus ippsDeinterleave_32f(const Ipp32f* pSrc, int ch, int len, Ipp32f* const pDst[])
{
    const IppStatus status = CheckLayout(pDst, ch, len, pSrc);
    if (status == ippStsNoErr) {
        const int done = ch == kTransposeChannels ? DeinterleaveEight(pSrc, len, pDst) : 0;
        for (int c = 0; c < ch; ++c) {
            Ipp32f* plane = pDst[c];
            for (int i = done; i < len; ++i) {
                plane[i] = pSrc[static_cast<size_t>(i) * ch + c];
            }
        }
    }
    return status;
}
