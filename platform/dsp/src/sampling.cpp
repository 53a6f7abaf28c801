// Up-sampling by zero insertion and down-sampling by decimation, with a kept phase.
#include "checks.h"
#include "ipps.h"

namespace {

// Null pointers are reported first, then the length, the factor, and a phase outside 0 to factor -
// 1.
IppStatus CheckSampling(const Ipp32f* src, int srcLen, const Ipp32f* dst, const int* dstLen, int factor,
                        const int* phase)
{
    if (qyx::dsp::AnyNull(src, dst, dstLen, phase)) {
        return ippStsNullPtrErr;
    }
    if (srcLen < 1) {
        return ippStsSizeErr;
    }
    if (factor < 1) {
        return ippStsSampleFactorErr;
    }
    return (*phase < 0 || *phase >= factor) ? ippStsSamplePhaseErr : ippStsNoErr;
}

}  // namespace

IppStatus ippsSampleUp_32f(const Ipp32f* pSrc, int srcLen, Ipp32f* pDst, int* pDstLen, int factor, int* pPhase)
{
    const IppStatus status = CheckSampling(pSrc, srcLen, pDst, pDstLen, factor, pPhase);
    if (status != ippStsNoErr) {
        return status;
    }
    const int phase = *pPhase;
    for (int i = 0; i < srcLen; ++i) {
        // Each input owns factor outputs: with factor 3, phase 1 and inputs a, b the output is 0 a
        // 0 0 b 0, with a length of 6.
        Ipp32f* group = pDst + static_cast<size_t>(i) * factor;
        for (int k = 0; k < factor; ++k) {
            group[k] = 0.0f;
        }
        group[phase] = pSrc[i];
    }
    *pDstLen = srcLen * factor;
    return ippStsNoErr;
}

IppStatus ippsSampleDown_32f(const Ipp32f* pSrc, int srcLen, Ipp32f* pDst, int* pDstLen, int factor, int* pPhase)
{
    const IppStatus status = CheckSampling(pSrc, srcLen, pDst, pDstLen, factor, pPhase);
    if (status != ippStsNoErr) {
        return status;
    }
    int written = 0;
    // Takes every factor-th input from the phase on, then keeps as the phase how far past this
    // block the next pick falls: srcLen 10, factor 4, phase 1 picks 1, 5, 9 and leaves phase 3.
    int i = *pPhase;
    for (; i < srcLen; i += factor) {
        pDst[written++] = pSrc[i];
    }
    *pDstLen = written;
    *pPhase = i - srcLen;
    return ippStsNoErr;
}
