// FIR and IIR filters whose state carries over from block to block.
#include <cstring>
#include <new>

#include "checks.h"
#include "ipps.h"
#include "kit_memory.h"
#include "vector_clones.h"

using qyx::dsp::CheckVector;

namespace {

constexpr int kMaxFirTaps = 1 << 20;
constexpr int kMaxIirOrder = 1024;

size_t RoundUp(size_t v) { return (v + 63) & ~static_cast<size_t>(63); }

}  // namespace

// Blocks are filtered a chunk at a time from one contiguous run of inputs (the tapsLen - 1
// past ones, oldest first, then the chunk), tap by tap over the whole chunk: the inner loop is
// a plain multiply-add over consecutive samples that the compiler turns into vector code.
struct IppsFIRState_32f {
    int tapsLen;
    float* taps;  // as given
    float* run;   // tapsLen - 1 past inputs, then up to kFirChunk new ones
};

namespace {

constexpr int kFirChunk = 256;

using Float8 = float __attribute__((vector_size(32)));
// The same at any float's address: plain unaligned vector loads.
using UnalignedFloat8 = float __attribute__((vector_size(32), aligned(4), may_alias));

// acc[i] = sum over k of taps[k] x run[history + i - k] for i < len. Groups of 32 outputs stay
// in registers for all taps; each output adds its products in tap order from zero, as the
// loop for the rest of the chunk does.
QYX_KIT_VECTOR_CLONES void FirChunk(const float* __restrict taps, int tapsLen, const float* __restrict run, int len,
                                    float* __restrict acc)
{
    constexpr int kGroup = 32;
    const int history = tapsLen - 1;
    int start = 0;
    for (; start + kGroup <= len; start += kGroup) {
        Float8 s0 = {}, s1 = {}, s2 = {}, s3 = {};
        for (int k = 0; k < tapsLen; ++k) {
            const float h = taps[k];
            const auto* x = reinterpret_cast<const UnalignedFloat8*>(run + history - k + start);
            s0 += h * x[0];
            s1 += h * x[1];
            s2 += h * x[2];
            s3 += h * x[3];
        }
        std::memcpy(acc + start, &s0, sizeof(s0));
        std::memcpy(acc + start + 8, &s1, sizeof(s1));
        std::memcpy(acc + start + 16, &s2, sizeof(s2));
        std::memcpy(acc + start + 24, &s3, sizeof(s3));
    }
    for (int i = start; i < len; ++i) {
        acc[i] = 0.0f;
    }
    for (int k = 0; k < tapsLen; ++k) {
        const float h = taps[k];
        const float* x = run + history - k;  // x[i] is input i - k of the chunk
        for (int i = start; i < len; ++i) {
            acc[i] += h * x[i];
        }
    }
}

#if QYX_KIT_MULTIVERSION
using Float16 = float __attribute__((vector_size(64)));
using UnalignedFloat16 = float __attribute__((vector_size(64), aligned(4), may_alias));

// FirChunk with AVX-512: groups of 64 outputs in four 16-float registers; the same products and
// sums in the same order (the kit is built without contraction into fused multiply-adds).
__attribute__((target("avx512f"))) void FirChunkWide(const float* __restrict taps, int tapsLen,
                                                     const float* __restrict run, int len, float* __restrict acc)
{
    constexpr int kGroup = 64;
    const int history = tapsLen - 1;
    int start = 0;
    for (; start + kGroup <= len; start += kGroup) {
        Float16 s0 = {}, s1 = {}, s2 = {}, s3 = {};
        for (int k = 0; k < tapsLen; ++k) {
            const float h = taps[k];
            const auto* x = reinterpret_cast<const UnalignedFloat16*>(run + history - k + start);
            s0 += h * x[0];
            s1 += h * x[1];
            s2 += h * x[2];
            s3 += h * x[3];
        }
        auto* out = reinterpret_cast<UnalignedFloat16*>(acc + start);
        out[0] = s0;
        out[1] = s1;
        out[2] = s2;
        out[3] = s3;
    }
    if (start < len) {
        FirChunk(taps, tapsLen, run + start, len - start, acc + start);
    }
}
#endif

// The FIR chunk kernel for this processor.
void (*FirChunkKernel())(const float*, int, const float*, int, float*)
{
#if QYX_KIT_MULTIVERSION
    if (qyx::dsp::KitHasAvx512()) {
        return FirChunkWide;
    }
#endif
    return FirChunk;
}

}  // namespace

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
    const size_t runBytes = (len - 1 + kFirChunk) * sizeof(float);
    char* block = static_cast<char*>(qyx::dsp::KitAllocate(headerBytes + tapsBytes + runBytes));
    if (block == nullptr) {
        return ippStsMemAllocErr;
    }
    auto* state = new (block) IppsFIRState_32f{};
    state->tapsLen = tapsLen;
    state->taps = reinterpret_cast<float*>(block + headerBytes);
    state->run = reinterpret_cast<float*>(block + headerBytes + tapsBytes);
    for (int k = 0; k < tapsLen; ++k) {
        state->taps[k] = pTaps[k];
    }
    for (int i = 0; i < tapsLen - 1; ++i) {
        state->run[i] = pDlyLine != nullptr ? pDlyLine[i] : 0.0f;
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
    static void (*const firChunk)(const float*, int, const float*, int, float*) = FirChunkKernel();
    const int taps = pState->tapsLen;
    const int history = taps - 1;
    float* run = pState->run;
    for (int offset = 0; offset < numIters; offset += kFirChunk) {
        const int len = numIters - offset < kFirChunk ? numIters - offset : kFirChunk;
        // The chunk's inputs are taken before its outputs are written: source and destination
        // may be the same buffer.
        std::memcpy(run + history, pSrc + offset, static_cast<size_t>(len) * sizeof(float));
        float acc[kFirChunk];
        firChunk(pState->taps, taps, run, len, acc);
        std::memcpy(pDst + offset, acc, static_cast<size_t>(len) * sizeof(float));
        std::memmove(run, run + len, static_cast<size_t>(history) * sizeof(float));
    }
    return ippStsNoErr;
}

IppStatus ippsFIR_32f_I(Ipp32f* pSrcDst, int numIters, IppsFIRState_32f* pState)
{
    return ippsFIR_32f(pSrcDst, pSrcDst, numIters, pState);
}

namespace {

// What the next half-band step needs of the past, newest first.
struct HalfBandHistory {
    double s[2];
    double u[4];
    double y[8];
};

}  // namespace

// Transposed direct form II with coefficients normalised by a0.
struct IppsIIRState_32f {
    int order;
    // Order 3 from silence runs in direct form I: its recursion has one multiply and one add
    // on the critical path per sample instead of three operations.
    bool directForm;
    double x[3];  // direct form I and half-band sections: past inputs, newest first
    // Past outputs (direct form I: past.y[0..2]) and the half-band look-ahead: the last
    // feed-forward sums and u values, newest first.
    HalfBandHistory past;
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
    state->directForm = order == 3 && pDlyLine == nullptr;
    *ppState = state;
    return ippStsNoErr;
}

IppStatus ippsIIRFree_32f(IppsIIRState_32f* pState) { return qyx::dsp::KitDelete(pState); }

namespace {

constexpr int kIirChunk = 256;
constexpr int kCacheLine = 64;
constexpr int kHalfBandPad = kCacheLine / static_cast<int>(sizeof(double));  // room for the 3 past inputs

using Double4 = double __attribute__((vector_size(32)));
using UnalignedDouble4 = double __attribute__((vector_size(32), aligned(8), may_alias));
using Float4 = float __attribute__((vector_size(16)));
using UnalignedFloat4 = float __attribute__((vector_size(16), aligned(4), may_alias));

// Order 3 with feedback from two samples back only (a1 = a3 = 0, a half-band section): with the
// feed-forward sum s[n] = b0 x[n] + .. + b3 x[n-3], y[n] = s[n] - a2 y[n-2] is taken four steps
// at once: with u[n] = s[n] - a2 s[n-2] and q = a2^2, y[n] = u[n] + q y[n-4]
// = (u[n] + q u[n-4]) + q^2 y[n-8]. Lanes of consecutive outputs form vectors whose recursion
// reaches eight samples back, so several overlap. The state carries the sums, u values and
// outputs the steps need, newest first, so blocks of any size give the same output.
struct HalfBandCoefficients {
    double b0, b1, b2, b3, a2, q, q2;
};

// One step: y[n] from x[n] .. x[n-3] (x points at x[n]) and the history, which then moves on.
// Every vector loop below computes each lane with exactly these expressions.
__attribute__((always_inline)) inline float HalfBandStep(const double* x, const HalfBandCoefficients& c,
                                                         HalfBandHistory& h)
{
    const double s = c.b0 * x[0] + c.b1 * x[-1] + c.b2 * x[-2] + c.b3 * x[-3];
    const double u = s - c.a2 * h.s[1];
    const double y = (u + c.q * h.u[3]) + c.q2 * h.y[7];
    h.s[1] = h.s[0];
    h.s[0] = s;
    for (int k = 3; k > 0; --k) {
        h.u[k] = h.u[k - 1];
    }
    h.u[0] = u;
    for (int k = 7; k > 0; --k) {
        h.y[k] = h.y[k - 1];
    }
    h.y[0] = y;
    return static_cast<float>(y);
}

// The vector steps over xs[3 ..] (three past inputs first) into dst, as many whole vectors as
// n holds; returns the count done and leaves the history after them.
using HalfBandSteps = int (*)(const double*, float*, int, const HalfBandCoefficients&, HalfBandHistory&);

// Four lanes: each vector depends on the one two before it.
QYX_KIT_VECTOR_CLONES int HalfBandStepsOfFour(const double* xs, float* dst, int n, const HalfBandCoefficients& c,
                                              HalfBandHistory& h)
{
    // Lanes hold consecutive samples, oldest first.
    Double4 sums = {0.0, 0.0, h.s[1], h.s[0]};
    Double4 us = {h.u[3], h.u[2], h.u[1], h.u[0]};
    Double4 ys = {h.y[3], h.y[2], h.y[1], h.y[0]};
    Double4 older = {h.y[7], h.y[6], h.y[5], h.y[4]};
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const Double4 x0 = *reinterpret_cast<const UnalignedDouble4*>(xs + 3 + i);
        const Double4 x1 = *reinterpret_cast<const UnalignedDouble4*>(xs + 2 + i);
        const Double4 x2 = *reinterpret_cast<const UnalignedDouble4*>(xs + 1 + i);
        const Double4 x3 = *reinterpret_cast<const UnalignedDouble4*>(xs + i);
        const Double4 s = c.b0 * x0 + c.b1 * x1 + c.b2 * x2 + c.b3 * x3;
        const Double4 u = s - c.a2 * __builtin_shufflevector(sums, s, 2, 3, 4, 5);  // s[n-2]
        const Double4 y = (u + c.q * us) + c.q2 * older;
        *reinterpret_cast<UnalignedFloat4*>(dst + i) = __builtin_convertvector(y, Float4);
        sums = s;
        us = u;
        older = ys;
        ys = y;
    }
    h = {{sums[3], sums[2]},
         {us[3], us[2], us[1], us[0]},
         {ys[3], ys[2], ys[1], ys[0], older[3], older[2], older[1], older[0]}};
    return i;
}

#if QYX_KIT_MULTIVERSION
using Double8 = double __attribute__((vector_size(64)));
using UnalignedDouble8 = double __attribute__((vector_size(64), aligned(8), may_alias));
using Float8Unaligned = float __attribute__((vector_size(32), aligned(4), may_alias));

// Eight lanes with AVX-512: each vector depends on the one before it, and half the
// instructions of the four-lane loop do the same work.
__attribute__((target("avx512f"))) int HalfBandStepsOfEight(const double* xs, float* dst, int n,
                                                            const HalfBandCoefficients& c, HalfBandHistory& h)
{
    // Lanes hold consecutive samples, oldest first; only the newest two sums and four u
    // values of the previous vector are read.
    Double8 sums = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, h.s[1], h.s[0]};
    Double8 us = {0.0, 0.0, 0.0, 0.0, h.u[3], h.u[2], h.u[1], h.u[0]};
    Double8 ys = {h.y[7], h.y[6], h.y[5], h.y[4], h.y[3], h.y[2], h.y[1], h.y[0]};
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const Double8 x0 = *reinterpret_cast<const UnalignedDouble8*>(xs + 3 + i);
        const Double8 x1 = *reinterpret_cast<const UnalignedDouble8*>(xs + 2 + i);
        const Double8 x2 = *reinterpret_cast<const UnalignedDouble8*>(xs + 1 + i);
        const Double8 x3 = *reinterpret_cast<const UnalignedDouble8*>(xs + i);
        const Double8 s = c.b0 * x0 + c.b1 * x1 + c.b2 * x2 + c.b3 * x3;
        const Double8 u = s - c.a2 * __builtin_shufflevector(sums, s, 6, 7, 8, 9, 10, 11, 12, 13);  // s[n-2]
        const Double8 y = (u + c.q * __builtin_shufflevector(us, u, 4, 5, 6, 7, 8, 9, 10, 11)) + c.q2 * ys;
        *reinterpret_cast<Float8Unaligned*>(dst + i) = __builtin_convertvector(y, Float8);
        sums = s;
        us = u;
        ys = y;
    }
    h = {{sums[7], sums[6]}, {us[7], us[6], us[5], us[4]}, {ys[7], ys[6], ys[5], ys[4], ys[3], ys[2], ys[1], ys[0]}};
    return i;
}
#endif

// The half-band step loop for this processor.
HalfBandSteps HalfBandStepsKernel()
{
#if QYX_KIT_MULTIVERSION
    if (qyx::dsp::KitHasAvx512()) {
        return HalfBandStepsOfEight;
    }
#endif
    return HalfBandStepsOfFour;
}

QYX_KIT_VECTOR_CLONES void HalfBandRun(const Ipp32f* src, Ipp32f* dst, int len, IppsIIRState_32f& st)
{
    static const HalfBandSteps steps = HalfBandStepsKernel();
    const HalfBandCoefficients c = {
        st.b[0], st.b[1], st.b[2], st.b[3], st.a[2], st.a[2] * st.a[2], (st.a[2] * st.a[2]) * (st.a[2] * st.a[2])};
    HalfBandHistory& h = st.past;
    // The chunk's inputs as doubles, the three past ones first; the chunk itself starts on a
    // cache line so that the vector loops' stores and widest loads never straddle one.
    alignas(kCacheLine) double buffer[kHalfBandPad + kIirChunk];
    double* const xs = buffer + kHalfBandPad - 3;
    for (int offset = 0; offset < len; offset += kIirChunk) {
        const int n = len - offset < kIirChunk ? len - offset : kIirChunk;
        for (int k = 0; k < 3; ++k) {
            xs[k] = st.x[2 - k];
        }
        for (int i = 0; i < n; ++i) {
            xs[3 + i] = src[offset + i];
        }
        // Whole vectors of this processor's width, four more where they fit, then the rest one
        // at a time, each from the history the one before left.
        int i = steps(xs, dst + offset, n, c, h);
        i += HalfBandStepsOfFour(xs + i, dst + offset + i, n - i, c, h);
        for (; i < n; ++i) {
            dst[offset + i] = HalfBandStep(xs + 3 + i, c, h);
        }
        for (int k = 0; k < 3; ++k) {
            st.x[k] = xs[2 + n - k];
        }
    }
}

}  // namespace

IppStatus ippsIIR_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, IppsIIRState_32f* pState)
{
    const IppStatus status = CheckVector(len, pSrc, pDst, pState);
    if (status != ippStsNoErr) {
        return status;
    }
    const int order = pState->order;
    const double* b = pState->b;
    const double* a = pState->a;
    if (pState->directForm && a[1] == 0.0 && a[3] == 0.0) {
        HalfBandRun(pSrc, pDst, len, *pState);
        return ippStsNoErr;
    }
    if (pState->directForm) {
        const double b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3], a1 = a[1], a2 = a[2], a3 = a[3];
        double x1 = pState->x[0], x2 = pState->x[1], x3 = pState->x[2];
        double y1 = pState->past.y[0], y2 = pState->past.y[1], y3 = pState->past.y[2];
        for (int n = 0; n < len; ++n) {
            const double x0 = pSrc[n];
            // Everything but a1 y1 is known before the previous output.
            const double partial = b0 * x0 + b1 * x1 + b2 * x2 + b3 * x3 - a2 * y2 - a3 * y3;
            const double y0 = partial - a1 * y1;
            pDst[n] = static_cast<float>(y0);
            x3 = x2;
            x2 = x1;
            x1 = x0;
            y3 = y2;
            y2 = y1;
            y1 = y0;
        }
        pState->x[0] = x1;
        pState->x[1] = x2;
        pState->x[2] = x3;
        pState->past.y[0] = y1;
        pState->past.y[1] = y2;
        pState->past.y[2] = y3;
        return ippStsNoErr;
    }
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
