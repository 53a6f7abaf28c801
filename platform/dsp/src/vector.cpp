// Fill, copy, element-wise arithmetic, statistics and spectrum products.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "checks.h"
#include "ipps.h"
#include "vector_clones.h"

using qyx::dsp::CheckVector;

IppStatus ippsSet_32f(Ipp32f val, Ipp32f* pDst, int len)
{
    const IppStatus status = CheckVector(len, pDst);
    if (status == ippStsNoErr) {
        for (int i = 0; i < len; ++i) {
            pDst[i] = val;
        }
    }
    return status;
}

IppStatus ippsZero_32f(Ipp32f* pDst, int len) { return ippsSet_32f(0.0f, pDst, len); }

IppStatus ippsCopy_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len)
{
    const IppStatus status = CheckVector(len, pSrc, pDst);
    if (status == ippStsNoErr) {
        std::memmove(pDst, pSrc, static_cast<size_t>(len) * sizeof(Ipp32f));
    }
    return status;
}

IppStatus ippsFlip_32f_I(Ipp32f* pSrcDst, int len)
{
    const IppStatus status = CheckVector(len, pSrcDst);
    if (status == ippStsNoErr) {
        for (int i = 0, j = len - 1; i < j; ++i, --j) {
            const Ipp32f t = pSrcDst[i];
            pSrcDst[i] = pSrcDst[j];
            pSrcDst[j] = t;
        }
    }
    return status;
}

namespace {

// dst[i] = src[len - 1 - i]; the arrays do not overlap. A loop the compiler turns into vector
// loads, lane reversals and stores.
QYX_KIT_VECTOR_CLONES void Reverse(const Ipp32f* __restrict src, Ipp32f* __restrict dst, int len)
{
    for (int i = 0; i < len; ++i) {
        dst[i] = src[len - 1 - i];
    }
}

}  // namespace

IppStatus ippsFlip_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len)
{
    if (pSrc == pDst) {
        return ippsFlip_32f_I(pDst, len);
    }
    const IppStatus status = CheckVector(len, pSrc, pDst);
    if (status == ippStsNoErr) {
        Reverse(pSrc, pDst, len);
    }
    return status;
}

namespace {

// dst[i] = op(a[i], b[i]) after the common checks.
template <typename Op>
IppStatus Binary(const Ipp32f* a, const Ipp32f* b, Ipp32f* dst, int len, Op op)
{
    const IppStatus status = CheckVector(len, a, b, dst);
    if (status == ippStsNoErr) {
        for (int i = 0; i < len; ++i) {
            dst[i] = op(a[i], b[i]);
        }
    }
    return status;
}

}  // namespace

IppStatus ippsAdd_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len)
{
    return Binary(pSrc1, pSrc2, pDst, len, [](Ipp32f a, Ipp32f b) { return a + b; });
}

IppStatus ippsAdd_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len)
{
    return ippsAdd_32f(pSrc, pSrcDst, pSrcDst, len);
}

IppStatus ippsSub_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len)
{
    return Binary(pSrc1, pSrc2, pDst, len, [](Ipp32f a, Ipp32f b) { return b - a; });
}

IppStatus ippsSub_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len)
{
    return ippsSub_32f(pSrc, pSrcDst, pSrcDst, len);
}

IppStatus ippsMul_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len)
{
    return Binary(pSrc1, pSrc2, pDst, len, [](Ipp32f a, Ipp32f b) { return a * b; });
}

IppStatus ippsMul_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len)
{
    return ippsMul_32f(pSrc, pSrcDst, pSrcDst, len);
}

IppStatus ippsMulC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len)
{
    const IppStatus status = CheckVector(len, pSrc, pDst);
    if (status == ippStsNoErr) {
        for (int i = 0; i < len; ++i) {
            pDst[i] = pSrc[i] * val;
        }
    }
    return status;
}

IppStatus ippsMulC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len) { return ippsMulC_32f(pSrcDst, val, pSrcDst, len); }

IppStatus ippsAddProductC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pSrcDst, int len)
{
    return Binary(pSrc, pSrcDst, pSrcDst, len, [val](Ipp32f a, Ipp32f b) { return b + a * val; });
}

IppStatus ippsAddProduct_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pSrcDst, int len)
{
    const IppStatus status = CheckVector(len, pSrc1, pSrc2, pSrcDst);
    if (status == ippStsNoErr) {
        for (int i = 0; i < len; ++i) {
            pSrcDst[i] += pSrc1[i] * pSrc2[i];
        }
    }
    return status;
}

IppStatus ippsVectorSlope_32f(Ipp32f* pDst, int len, Ipp64f offset, Ipp64f slope)
{
    const IppStatus status = CheckVector(len, pDst);
    if (status == ippStsNoErr) {
        for (int i = 0; i < len; ++i) {
            pDst[i] = static_cast<Ipp32f>(offset + slope * i);
        }
    }
    return status;
}

namespace {

constexpr int kExtremeLanes = 8;

// m = x > m ? x : m (Greater) or x < m ? x : m, element by element from m = src[0]: NaN past
// the first element is passed over, a NaN first element is the answer. Running values in the
// lanes of four vectors, each the first extreme of its elements, so the loop is vector code
// whose compares overlap; the vectors, then the lanes, are met pairwise. Only equal values of
// different sign (zeros) could tell that order from the element order; a zero answer is taken
// from the first zero, as the element loop does.
using Float8 = Ipp32f __attribute__((vector_size(32)));

// m = x > m ? x : m (or <) in every lane.
template <bool Greater>
__attribute__((always_inline)) inline void PickLanes(Float8& m, const Float8& x)
{
    m = (Greater ? x > m : x < m) ? x : m;
}

template <bool Greater>
QYX_KIT_VECTOR_CLONES Ipp32f Extreme(const Ipp32f* __restrict src, int len)
{
    auto pick = [](Ipp32f x, Ipp32f m) { return (Greater ? x > m : x < m) ? x : m; };
    Ipp32f m = src[0];
    int i = 1;
    bool lanesUsed = false;
    if (len - i >= 2 * kExtremeLanes) {
        const Float8 first = m - Float8{};  // m in every lane (m - 0 is m, NaN stays NaN)
        Float8 r0 = first, r1 = first, r2 = first, r3 = first;
        Float8 x0, x1, x2, x3;
        for (; len - i >= 4 * kExtremeLanes; i += 4 * kExtremeLanes) {
            std::memcpy(&x0, src + i, sizeof(x0));
            std::memcpy(&x1, src + i + kExtremeLanes, sizeof(x1));
            std::memcpy(&x2, src + i + 2 * kExtremeLanes, sizeof(x2));
            std::memcpy(&x3, src + i + 3 * kExtremeLanes, sizeof(x3));
            PickLanes<Greater>(r0, x0);
            PickLanes<Greater>(r1, x1);
            PickLanes<Greater>(r2, x2);
            PickLanes<Greater>(r3, x3);
        }
        for (; len - i >= kExtremeLanes; i += kExtremeLanes) {
            std::memcpy(&x0, src + i, sizeof(x0));
            PickLanes<Greater>(r0, x0);
        }
        PickLanes<Greater>(r0, r1);
        PickLanes<Greater>(r2, r3);
        PickLanes<Greater>(r0, r2);
        // Halves, quarters, then neighbouring lanes: lane 0 ends with the extreme of all.
        PickLanes<Greater>(r0, __builtin_shufflevector(r0, r0, 4, 5, 6, 7, 0, 1, 2, 3));
        PickLanes<Greater>(r0, __builtin_shufflevector(r0, r0, 2, 3, 0, 1, 6, 7, 4, 5));
        PickLanes<Greater>(r0, __builtin_shufflevector(r0, r0, 1, 0, 3, 2, 5, 4, 7, 6));
        m = pick(r0[0], m);
        lanesUsed = true;
    }
    for (; i < len; ++i) {
        m = pick(src[i], m);
    }
    if (lanesUsed && m == 0.0f) {
        // The element loop keeps the first element equal to the extreme: with zero, the first zero.
        int first = 0;
        while (src[first] != 0.0f) {
            ++first;
        }
        return src[first];
    }
    return m;
}

}  // namespace

IppStatus ippsMax_32f(const Ipp32f* pSrc, int len, Ipp32f* pMax)
{
    const IppStatus status = CheckVector(len, pSrc, pMax);
    if (status == ippStsNoErr) {
        *pMax = Extreme<true>(pSrc, len);
    }
    return status;
}

IppStatus ippsMin_32f(const Ipp32f* pSrc, int len, Ipp32f* pMin)
{
    const IppStatus status = CheckVector(len, pSrc, pMin);
    if (status == ippStsNoErr) {
        *pMin = Extreme<false>(pSrc, len);
    }
    return status;
}

IppStatus ippsAbs_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len)
{
    const IppStatus status = CheckVector(len, pSrc, pDst);
    if (status == ippStsNoErr) {
        for (int i = 0; i < len; ++i) {
            pDst[i] = std::fabs(pSrc[i]);
        }
    }
    return status;
}

IppStatus ippsAbs_32f_I(Ipp32f* pSrcDst, int len) { return ippsAbs_32f(pSrcDst, pSrcDst, len); }

IppStatus ippsMulPerm_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len)
{
    const IppStatus status = CheckVector(len, pSrc1, pSrc2, pDst);
    if (status != ippStsNoErr) {
        return status;
    }
    if (len % 2 != 0) {
        return ippStsSizeErr;
    }
    // The first two entries are the real bins 0 and n/2; then complex pairs.
    pDst[0] = pSrc1[0] * pSrc2[0];
    pDst[1] = pSrc1[1] * pSrc2[1];
    for (int i = 2; i < len; i += 2) {
        const Ipp32f re = pSrc1[i] * pSrc2[i] - pSrc1[i + 1] * pSrc2[i + 1];
        const Ipp32f im = pSrc1[i] * pSrc2[i + 1] + pSrc1[i + 1] * pSrc2[i];
        pDst[i] = re;
        pDst[i + 1] = im;
    }
    return ippStsNoErr;
}

IppStatus ippsMulPerm_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len)
{
    return ippsMulPerm_32f(pSrc, pSrcDst, pSrcDst, len);
}

namespace {

// acc[i] += a[i] x b[i] over `pairs` complex values stored re, im; the arrays do not overlap
// (the accumulator may not be an operand). Four values at a time: the real and imaginary parts
// of b are spread over both lanes of each pair and a's pairs swapped, so the products are whole
// vectors; each element is the same expression as the one-value loop below.
QYX_KIT_VECTOR_CLONES void AddComplexProducts(const Ipp32f* __restrict a, const Ipp32f* __restrict b,
                                              Ipp32f* __restrict acc, int pairs)
{
    constexpr int kPairs = 4;
    int i = 0;
    // One value at a time up to a 32-byte boundary of the accumulator (Perm spectra start their
    // complex values two floats in), so the vector loads do not straddle cache lines.
    for (; i < pairs && (reinterpret_cast<uintptr_t>(acc + 2 * i) & 31) != 0; ++i) {
        const Ipp32f ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
        acc[2 * i] += ar * br - ai * bi;
        acc[2 * i + 1] += ar * bi + ai * br;
    }
    for (; i + kPairs <= pairs; i += kPairs) {
        Float8 va, vb, vacc;
        std::memcpy(&va, a + 2 * i, sizeof(va));
        std::memcpy(&vb, b + 2 * i, sizeof(vb));
        std::memcpy(&vacc, acc + 2 * i, sizeof(vacc));
        const Float8 bRe = __builtin_shufflevector(vb, vb, 0, 0, 2, 2, 4, 4, 6, 6);
        const Float8 bIm = __builtin_shufflevector(vb, vb, 1, 1, 3, 3, 5, 5, 7, 7);
        const Float8 aSwapped = __builtin_shufflevector(va, va, 1, 0, 3, 2, 5, 4, 7, 6);
        const Float8 p = va * bRe;        // ar br, ai br
        const Float8 q = aSwapped * bIm;  // ai bi, ar bi
        // Real parts ar br - ai bi from the difference, imaginary ai br + ar bi from the sum.
        vacc += __builtin_shufflevector(p - q, p + q, 0, 9, 2, 11, 4, 13, 6, 15);
        std::memcpy(acc + 2 * i, &vacc, sizeof(vacc));
    }
    for (; i < pairs; ++i) {
        const Ipp32f ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
        acc[2 * i] += ar * br - ai * bi;
        acc[2 * i + 1] += ar * bi + ai * br;
    }
}

}  // namespace

IppStatus ippsAddProductPerm_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pSrcDst, int len)
{
    const IppStatus status = CheckVector(len, pSrc1, pSrc2, pSrcDst);
    if (status != ippStsNoErr) {
        return status;
    }
    if (len % 2 != 0) {
        return ippStsSizeErr;
    }
    pSrcDst[0] += pSrc1[0] * pSrc2[0];
    pSrcDst[1] += pSrc1[1] * pSrc2[1];
    if (pSrcDst == pSrc1 || pSrcDst == pSrc2) {
        for (int i = 2; i < len; i += 2) {
            const Ipp32f re = pSrc1[i] * pSrc2[i] - pSrc1[i + 1] * pSrc2[i + 1];
            const Ipp32f im = pSrc1[i] * pSrc2[i + 1] + pSrc1[i + 1] * pSrc2[i];
            pSrcDst[i] += re;
            pSrcDst[i + 1] += im;
        }
        return ippStsNoErr;
    }
    AddComplexProducts(pSrc1 + 2, pSrc2 + 2, pSrcDst + 2, len / 2 - 1);
    return ippStsNoErr;
}
