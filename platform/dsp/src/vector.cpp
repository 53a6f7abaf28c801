// Fill, copy, element-wise arithmetic, statistics and spectrum products.
#include <cmath>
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

IppStatus ippsFlip_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len)
{
    if (pSrc == pDst) {
        return ippsFlip_32f_I(pDst, len);
    }
    const IppStatus status = CheckVector(len, pSrc, pDst);
    if (status == ippStsNoErr) {
        for (int i = 0; i < len; ++i) {
            pDst[i] = pSrc[len - 1 - i];
        }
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

IppStatus ippsMax_32f(const Ipp32f* pSrc, int len, Ipp32f* pMax)
{
    const IppStatus status = CheckVector(len, pSrc, pMax);
    if (status == ippStsNoErr) {
        Ipp32f m = pSrc[0];
        for (int i = 1; i < len; ++i) {
            m = pSrc[i] > m ? pSrc[i] : m;
        }
        *pMax = m;
    }
    return status;
}

IppStatus ippsMin_32f(const Ipp32f* pSrc, int len, Ipp32f* pMin)
{
    const IppStatus status = CheckVector(len, pSrc, pMin);
    if (status == ippStsNoErr) {
        Ipp32f m = pSrc[0];
        for (int i = 1; i < len; ++i) {
            m = pSrc[i] < m ? pSrc[i] : m;
        }
        *pMin = m;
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
// (the accumulator may not be an operand).
QYX_KIT_VECTOR_CLONES void AddComplexProducts(const Ipp32f* __restrict a, const Ipp32f* __restrict b,
                                              Ipp32f* __restrict acc, int pairs)
{
    // Four values at a time, gathered into real and imaginary lanes, so that the products run
    // as whole vectors rather than one complex value per register.
    int i = 0;
    for (; i + 4 <= pairs; i += 4) {
        Ipp32f ar[4], ai[4], br[4], bi[4];
        for (int j = 0; j < 4; ++j) {
            ar[j] = a[2 * (i + j)];
            ai[j] = a[2 * (i + j) + 1];
            br[j] = b[2 * (i + j)];
            bi[j] = b[2 * (i + j) + 1];
        }
        Ipp32f re[4], im[4];
        for (int j = 0; j < 4; ++j) {
            re[j] = ar[j] * br[j] - ai[j] * bi[j];
            im[j] = ar[j] * bi[j] + ai[j] * br[j];
        }
        for (int j = 0; j < 4; ++j) {
            acc[2 * (i + j)] += re[j];
            acc[2 * (i + j) + 1] += im[j];
        }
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
