// FIR and IIR filters whose state carries over from block to block.
#include <new>

#include "checks.h"
#include "ipps.h"
#include "kit_memory.h"

using qyx::dsp::CheckVector;

namespace {

constexpr int kMaxFirTaps = 1 << 20;
constexpr int kMaxIirOrder = 1024;

size_t RoundUp(size_t v) { return (v + 63) & ~static_cast<size_t>(63); }

}  // namespace

// The delay line is kept twice in a row (length 2 x taps) so that the newest taps inputs
// are always one contiguous run, oldest first, starting at position + 1.
struct IppsFIRState_32f {
    int tapsLen;
    int position;      // slot of the next input
    float* reversed;   // taps in reverse order, matching the oldest-first window
    float* delayLine;  // 2 x tapsLen
};

IppStatus ippsFIRInitAlloc_32f(IppsFIRState_32f** ppState, const Ipp32f* pTaps, int tapsLen, const Ipp32f* pDlyLine)
{
    if (ppState == nullptr || pTaps == nullptr) {
        return ippStsNullPtrErr;
    }
    if (tapsLen < 1 || tapsLen > kMaxFirTaps) {
        return ippStsFIRLenErr;
    }
    const size_t len = static_cast<size_t>(tapsLen);
    const size_t headerBytes = RoundUp(sizeof(IppsFIRState_32f));
    const size_t tapsBytes = RoundUp(len * sizeof(float));
    char* block = static_cast<char*>(qyx::dsp::KitAllocate(headerBytes + tapsBytes + 2 * len * sizeof(float)));
    if (block == nullptr) {
        return ippStsMemAllocErr;
    }
    auto* state = new (block) IppsFIRState_32f{};
    state->tapsLen = tapsLen;
    state->position = 0;
    state->reversed = reinterpret_cast<float*>(block + headerBytes);
    state->delayLine = reinterpret_cast<float*>(block + headerBytes + tapsBytes);
    for (int k = 0; k < tapsLen; ++k) {
        state->reversed[tapsLen - 1 - k] = pTaps[k];
    }
    // Slot 0 takes the first new input; slots 1..tapsLen-1 hold the given past, oldest first.
    for (int i = 0; i < tapsLen; ++i) {
        const float past = (i > 0 && pDlyLine != nullptr) ? pDlyLine[i - 1] : 0.0f;
        state->delayLine[i] = past;
        state->delayLine[i + tapsLen] = past;
    }
    *ppState = state;
    return ippStsNoErr;
}

IppStatus ippsFIRFree_32f(IppsFIRState_32f* pState) { return qyx::dsp::KitDelete(pState); }

IppStatus ippsFIR_32f(const Ipp32f* pSrc, Ipp32f* pDst, int numIters, IppsFIRState_32f* pState)
{
    const IppStatus status = CheckVector(numIters, pSrc, pDst, pState);
    if (status != ippStsNoErr) {
        return status;
    }
    const int taps = pState->tapsLen;
    float* line = pState->delayLine;
    int position = pState->position;
    for (int n = 0; n < numIters; ++n) {
        // Read the input before writing the output: source and destination may coincide.
        const float x = pSrc[n];
        line[position] = x;
        line[position + taps] = x;
        const float* window = line + position + 1;
        double sum = 0.0;
        for (int t = 0; t < taps; ++t) {
            sum += static_cast<double>(pState->reversed[t]) * window[t];
        }
        pDst[n] = static_cast<float>(sum);
        position = position + 1 == taps ? 0 : position + 1;
    }
    pState->position = position;
    return ippStsNoErr;
}

IppStatus ippsFIR_32f_I(Ipp32f* pSrcDst, int numIters, IppsFIRState_32f* pState)
{
    return ippsFIR_32f(pSrcDst, pSrcDst, numIters, pState);
}

// Transposed direct form II with coefficients normalised by a0.
struct IppsIIRState_32f {
    int order;
    double* b;      // order + 1
    double* a;      // order + 1, a[0] = 1
    double* state;  // order
};

IppStatus ippsIIRInitAlloc_32f(IppsIIRState_32f** ppState, const Ipp32f* pTaps, int order, const Ipp32f* pDlyLine)
{
    if (ppState == nullptr || pTaps == nullptr) {
        return ippStsNullPtrErr;
    }
    if (order < 1 || order > kMaxIirOrder) {
        return ippStsIIROrderErr;
    }
    const double a0 = pTaps[order + 1];
    if (a0 == 0.0) {
        return ippStsDivByZeroErr;
    }
    const size_t count = static_cast<size_t>(order) + 1;
    const size_t headerBytes = RoundUp(sizeof(IppsIIRState_32f));
    char* block = static_cast<char*>(qyx::dsp::KitAllocate(headerBytes + (3 * count - 1) * sizeof(double)));
    if (block == nullptr) {
        return ippStsMemAllocErr;
    }
    auto* state = new (block) IppsIIRState_32f{};
    state->order = order;
    state->b = reinterpret_cast<double*>(block + headerBytes);
    state->a = state->b + count;
    state->state = state->a + count;
    for (size_t k = 0; k < count; ++k) {
        state->b[k] = pTaps[k] / a0;
        state->a[k] = pTaps[count + k] / a0;
    }
    for (int k = 0; k < order; ++k) {
        state->state[k] = pDlyLine != nullptr ? pDlyLine[k] : 0.0;
    }
    *ppState = state;
    return ippStsNoErr;
}

IppStatus ippsIIRFree_32f(IppsIIRState_32f* pState) { return qyx::dsp::KitDelete(pState); }

IppStatus ippsIIR_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, IppsIIRState_32f* pState)
{
    const IppStatus status = CheckVector(len, pSrc, pDst, pState);
    if (status != ippStsNoErr) {
        return status;
    }
    const int order = pState->order;
    const double* b = pState->b;
    const double* a = pState->a;
    double* s = pState->state;
    for (int n = 0; n < len; ++n) {
        const double x = pSrc[n];
        const double y = b[0] * x + s[0];
        for (int k = 0; k + 1 < order; ++k) {
            s[k] = b[k + 1] * x - a[k + 1] * y + s[k + 1];
        }
        s[order - 1] = b[order] * x - a[order] * y;
        pDst[n] = static_cast<float>(y);
    }
    return ippStsNoErr;
}

IppStatus ippsIIR_32f_I(Ipp32f* pSrcDst, int len, IppsIIRState_32f* pState)
{
    return ippsIIR_32f(pSrcDst, pSrcDst, len, pState);
}
