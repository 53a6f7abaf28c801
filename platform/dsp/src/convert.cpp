// Scaled integer/float conversions, interleave and deinterleave.
#include <cmath>
#include <cstdint>

#include "checks.h"
#include "ipps.h"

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

IppStatus ippsConvert_16s32f_Sfs(const Ipp16s* pSrc, Ipp32f* pDst, int len, int scaleFactor)
{
    return ToFloat(pSrc, pDst, len, scaleFactor, [pSrc](int i) { return pSrc[i]; });
}

IppStatus ippsConvert_24s32f_Sfs(const Ipp8u* pSrc, Ipp32f* pDst, int len, int scaleFactor)
{
    return ToFloat(pSrc, pDst, len, scaleFactor, [pSrc](int i) { return LoadInt24(pSrc + 3 * i); });
}

IppStatus ippsConvert_32s32f_Sfs(const Ipp32s* pSrc, Ipp32f* pDst, int len, int scaleFactor)
{
    return ToFloat(pSrc, pDst, len, scaleFactor, [pSrc](int i) { return pSrc[i]; });
}

IppStatus ippsConvert_32f16s_Sfs(const Ipp32f* pSrc, Ipp16s* pDst, int len, IppRoundMode rndMode, int scaleFactor)
{
    const IppStatus status = CheckVector(len, pSrc, pDst);
    if (status != ippStsNoErr) {
        return status;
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
    return FromFloatRounded(pSrc, len, ippRndNear, scaleFactor, kInt24Min, kInt24Max,
                            [pDst](int i, int32_t v) { StoreInt24(v, pDst + 3 * i); });
}

IppStatus ippsConvert_32f32s_Sfs(const Ipp32f* pSrc, Ipp32s* pDst, int len, IppRoundMode rndMode, int scaleFactor)
{
    const IppStatus status = CheckVector(len, pSrc, pDst);
    if (status != ippStsNoErr) {
        return status;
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

IppStatus ippsInterleave_32f(const Ipp32f* const pSrc[], int ch, int len, Ipp32f* pDst)
{
    const IppStatus status = CheckLayout(pSrc, ch, len, pDst);
    if (status == ippStsNoErr) {
        for (int c = 0; c < ch; ++c) {
            const Ipp32f* plane = pSrc[c];
            for (int i = 0; i < len; ++i) {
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
        for (int c = 0; c < ch; ++c) {
            Ipp32f* plane = pDst[c];
            for (int i = 0; i < len; ++i) {
                plane[i] = pSrc[static_cast<size_t>(i) * ch + c];
            }
        }
    }
    return status;
}
