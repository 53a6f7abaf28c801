// Real FFT in Perm layout: an n/2-point complex radix-2 transform of the even/odd samples,
// split into the real spectrum in place, so no work buffer is needed.
#include <cmath>
#include <cstring>
#include <new>

#include "checks.h"
#include "ipps.h"
#include "kit_memory.h"
#include "vector_clones.h"

struct IppsFFTSpec_R_32f {
    int order;
    int n;  // real points
    int m;  // complex points, n / 2
    double fwdScale;
    double invScale;
    float* twiddle;  // m / 2 complex values exp(-2 pi i j / m)
    float* split;    // m / 2 + 1 complex values exp(-2 pi i k / n)
    int* bitrev;     // m indices
    float* stageRe;  // per radix-2 stage of half-size h (h = 1, 2, 4, ...), h twiddles
    float* stageIm;  // exp(-pi i k / h) at offset h - 1 + k
};

namespace {

constexpr int kMaxOrder = 16;

size_t RoundUp(size_t v) { return (v + 63) & ~static_cast<size_t>(63); }

struct Complex {
    float re;
    float im;
};

Complex Load(const float* p, int index) { return {p[2 * index], p[2 * index + 1]}; }
void Store(float* p, int index, Complex c)
{
    p[2 * index] = c.re;
    p[2 * index + 1] = c.im;
}
Complex Mul(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
Complex Conj(Complex a) { return {a.re, -a.im}; }
Complex Add(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
Complex Sub(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
Complex Scale(Complex a, float s) { return {a.re * s, a.im * s}; }
// i x a
Complex TimesI(Complex a) { return {-a.im, a.re}; }

// In-place complex transform of fftSpec.m points; inverse uses the conjugate twiddles and
// does not scale.
void ComplexTransform(float* z, const IppsFFTSpec_R_32f& fftSpec, bool inverse)
{
    const int m = fftSpec.m;
    for (int i = 0; i < m; ++i) {
        const int j = fftSpec.bitrev[i];
        if (j > i) {
            const Complex t = Load(z, i);
            Store(z, i, Load(z, j));
            Store(z, j, t);
        }
    }
    for (int size = 2; size <= m; size *= 2) {
        const int half = size / 2;
        const int step = m / size;
        for (int start = 0; start < m; start += size) {
            for (int k = 0; k < half; ++k) {
                Complex w = Load(fftSpec.twiddle, k * step);
                if (inverse) {
                    w = Conj(w);
                }
                const Complex a = Load(z, start + k);
                const Complex b = Mul(Load(z, start + k + half), w);
                Store(z, start + k, Add(a, b));
                Store(z, start + k + half, Sub(a, b));
            }
        }
    }
}

void ScaleAll(float* data, int n, double scale)
{
    if (scale != 1.0) {
        const float s = static_cast<float>(scale);
        for (int i = 0; i < n; ++i) {
            data[i] *= s;
        }
    }
}

// Transforms of up to this order run on split real and imaginary halves in a stack buffer,
// where every butterfly stage is a loop over consecutive elements that the compiler turns into
// vector code. Larger ones use the in-place interleaved path.
constexpr int kSplitMaxOrder = 10;
constexpr int kSplitMaxComplex = 1 << (kSplitMaxOrder - 1);

// One radix-2 butterfly: with t = w y, the sum x + t and the difference x - t.
struct Butterfly {
    float sumRe, sumIm, differenceRe, differenceIm;
};
__attribute__((always_inline)) inline Butterfly ButterflyOf(float xr, float xi, float yr, float yi, float wr, float wi)
{
    const float tr = yr * wr - yi * wi;
    const float ti = yr * wi + yi * wr;
    return {xr + tr, xi + ti, xr - tr, xi - ti};
}

// One group of radix-2 butterflies: a += w b, b = a - w b, for h consecutive elements. The
// four runs never overlap, which lets the loop become vector code.
void Butterflies(float* __restrict ar, float* __restrict ai, float* __restrict br, float* __restrict bi,
                 const float* __restrict wr, const float* __restrict wi, int h, float sign)
{
    for (int k = 0; k < h; ++k) {
        const Butterfly o = ButterflyOf(ar[k], ai[k], br[k], bi[k], wr[k], sign * wi[k]);
        br[k] = o.differenceRe;
        bi[k] = o.differenceIm;
        ar[k] = o.sumRe;
        ai[k] = o.sumIm;
    }
}

// The butterflies of stage h and then stage 2h over one group of 4h elements (quarters a, b, c,
// d): stage h pairs a with b and c with d, stage 2h pairs a with c and b with d. Each value is
// computed exactly as the two separate passes of Butterflies would.
__attribute__((always_inline)) inline void FusedButterflies(
    float* __restrict ar, float* __restrict ai, float* __restrict br, float* __restrict bi, float* __restrict cr,
    float* __restrict ci, float* __restrict dr, float* __restrict di, const float* __restrict w1r,
    const float* __restrict w1i, const float* __restrict w2r, const float* __restrict w2i, int h, float sign)
{
    for (int k = 0; k < h; ++k) {
        // Stage h.
        const float w1ik = sign * w1i[k];
        const Butterfly ab = ButterflyOf(ar[k], ai[k], br[k], bi[k], w1r[k], w1ik);
        const Butterfly cd = ButterflyOf(cr[k], ci[k], dr[k], di[k], w1r[k], w1ik);
        // Stage 2h: a with c at twiddle k, b with d at twiddle k + h.
        const Butterfly ac = ButterflyOf(ab.sumRe, ab.sumIm, cd.sumRe, cd.sumIm, w2r[k], sign * w2i[k]);
        const Butterfly bd = ButterflyOf(ab.differenceRe, ab.differenceIm, cd.differenceRe, cd.differenceIm, w2r[k + h],
                                         sign * w2i[k + h]);
        cr[k] = ac.differenceRe;
        ci[k] = ac.differenceIm;
        ar[k] = ac.sumRe;
        ai[k] = ac.sumIm;
        dr[k] = bd.differenceRe;
        di[k] = bd.differenceIm;
        br[k] = bd.sumRe;
        bi[k] = bd.sumIm;
    }
}

// Half-sizes 1 and 2 together on four values: twiddles 1 and -i (or +i), no multiplications.
// xr, xi may be the outputs.
__attribute__((always_inline)) inline void FirstStagesOfFour(const float* xr, const float* xi, float* re, float* im,
                                                             float sign)
{
    const float r0 = xr[0] + xr[1], i0 = xi[0] + xi[1];
    const float r1 = xr[0] - xr[1], i1 = xi[0] - xi[1];
    const float r2 = xr[2] + xr[3], i2 = xi[2] + xi[3];
    const float r3 = xr[2] - xr[3], i3 = xi[2] - xi[3];
    // (r3 + i i3) x (-i sign) = sign i3 - i sign r3
    const float t3r = sign * i3, t3i = -sign * r3;
    re[0] = r0 + r2;
    im[0] = i0 + i2;
    re[2] = r0 - r2;
    im[2] = i0 - i2;
    re[1] = r1 + t3r;
    im[1] = i1 + t3i;
    re[3] = r1 - t3r;
    im[3] = i1 - t3i;
}

// Radix-2 decimation-in-time stages over bit-reversed split data, sign -1 for the inverse, two
// per pass where they pair up; firstDone when the caller has already run the
// half-sizes 1 and 2 (on m >= 4 values) while gathering them.
QYX_KIT_VECTOR_CLONES void SplitStages(float* re, float* im, int m, const IppsFFTSpec_R_32f& fftSpec, float sign,
                                       bool firstDone)
{
    if (m >= 4) {
        if (!firstDone) {
            for (int s = 0; s < m; s += 4) {
                FirstStagesOfFour(re + s, im + s, re + s, im + s, sign);
            }
        }
    } else if (m == 2) {
        const float r0 = re[0], i0 = im[0];
        re[0] = r0 + re[1];
        im[0] = i0 + im[1];
        re[1] = r0 - re[1];
        im[1] = i0 - im[1];
        return;
    }
    int h = 4;
    // Two stages per pass over the data: the same butterflies, one memory round trip.
    for (; 4 * h <= m; h *= 4) {
        for (int s = 0; s < m; s += 4 * h) {
            FusedButterflies(re + s, im + s, re + s + h, im + s + h, re + s + 2 * h, im + s + 2 * h, re + s + 3 * h,
                             im + s + 3 * h, fftSpec.stageRe + h - 1, fftSpec.stageIm + h - 1,
                             fftSpec.stageRe + 2 * h - 1, fftSpec.stageIm + 2 * h - 1, h, sign);
        }
    }
    for (; h < m; h *= 2) {
        const float* wr = fftSpec.stageRe + h - 1;
        const float* wi = fftSpec.stageIm + h - 1;
        for (int s = 0; s < m; s += 2 * h) {
            Butterflies(re + s, im + s, re + s + h, im + s + h, wr, wi, h, sign);
        }
    }
}

using Float4 = float __attribute__((vector_size(16)));

Float4 Load4(const float* p)
{
    Float4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

void Store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof(v)); }

Float4 Reverse4(Float4 v) { return __builtin_shufflevector(v, v, 3, 2, 1, 0); }

// Bins 1 .. n/2 - 1 of the real spectrum from the half-size complex transform z: with
// even = (zk + conj zj) / 2 and odd = (zk - conj zj) / 2i (j = m - k), X[k] = even + w^k odd
// and X[j] = conj(even - w^k odd). Bins k and j are written in one pass from both ends, four
// of each at a time (the j side read and written in reverse); every value is the same
// expression as in the one-bin loop that finishes the range.
QYX_KIT_VECTOR_CLONES void SplitToSpectrum(const float* __restrict re, const float* __restrict im,
                                           const float* __restrict split, float* __restrict data, int m, float scale)
{
    const int half = m / 2;
    int k = 1;
    for (; k + 4 <= half; k += 4) {
        const int j = m - k;  // j, j - 1, j - 2, j - 3 pair with k .. k + 3
        const Float4 rk = Load4(re + k), ik = Load4(im + k);
        const Float4 rj = Reverse4(Load4(re + j - 3)), ij = Reverse4(Load4(im + j - 3));
        const Float4 w01 = Load4(split + 2 * k), w23 = Load4(split + 2 * k + 4);
        const Float4 wr = __builtin_shufflevector(w01, w23, 0, 2, 4, 6);
        const Float4 wi = __builtin_shufflevector(w01, w23, 1, 3, 5, 7);
        const Float4 er = 0.5f * (rk + rj), ei = 0.5f * (ik - ij);
        const Float4 orr = 0.5f * (ik + ij), oi = -0.5f * (rk - rj);
        const Float4 pr = wr * orr - wi * oi, pi = wr * oi + wi * orr;
        const Float4 xkr = (er + pr) * scale, xki = (ei + pi) * scale;
        const Float4 xjr = Reverse4((er - pr) * scale), xji = Reverse4((pi - ei) * scale);
        Store4(data + 2 * k, __builtin_shufflevector(xkr, xki, 0, 4, 1, 5));
        Store4(data + 2 * k + 4, __builtin_shufflevector(xkr, xki, 2, 6, 3, 7));
        Store4(data + 2 * (j - 3), __builtin_shufflevector(xjr, xji, 0, 4, 1, 5));
        Store4(data + 2 * (j - 3) + 4, __builtin_shufflevector(xjr, xji, 2, 6, 3, 7));
    }
    for (; k < half; ++k) {
        const int j = m - k;
        const float er = 0.5f * (re[k] + re[j]), ei = 0.5f * (im[k] - im[j]);
        const float orr = 0.5f * (im[k] + im[j]), oi = -0.5f * (re[k] - re[j]);
        const float wr = split[2 * k], wi = split[2 * k + 1];
        const float pr = wr * orr - wi * oi, pi = wr * oi + wi * orr;
        data[2 * k] = (er + pr) * scale;
        data[2 * k + 1] = (ei + pi) * scale;
        data[2 * j] = (er - pr) * scale;
        data[2 * j + 1] = (pi - ei) * scale;
    }
    // k = m / 2 pairs with itself: X = conj(z).
    data[2 * half] = re[half] * scale;
    data[2 * half + 1] = -im[half] * scale;
}

void SplitForward(float* data, const IppsFFTSpec_R_32f& fftSpec)
{
    const int m = fftSpec.m;
    float re[kSplitMaxComplex];
    float im[kSplitMaxComplex];
    // The real samples, read as complex pairs z[j] = x[2j] + i x[2j+1], in bit-reversed order;
    // the first two stages run on each four as they are read.
    const int* bitrev = fftSpec.bitrev;
    if (m >= 4) {
        for (int s = 0; s < m; s += 4) {
            float xr[4], xi[4];
            for (int q = 0; q < 4; ++q) {
                const int j = bitrev[s + q];
                xr[q] = data[2 * j];
                xi[q] = data[2 * j + 1];
            }
            FirstStagesOfFour(xr, xi, re + s, im + s, 1.0f);
        }
    } else {
        for (int i = 0; i < m; ++i) {
            re[i] = data[2 * bitrev[i]];
            im[i] = data[2 * bitrev[i] + 1];
        }
    }
    SplitStages(re, im, m, fftSpec, 1.0f, m >= 4);
    const float scale = static_cast<float>(fftSpec.fwdScale);
    data[0] = (re[0] + im[0]) * scale;  // bin 0
    data[1] = (re[0] - im[0]) * scale;  // bin n/2
    if (m > 1) {
        SplitToSpectrum(re, im, fftSpec.split, data, m, scale);
    }
}

// The half-size complex values z[k] and z[m - k] from bins k and m - k of the real spectrum,
// for k = 1 .. m/2 - 1 four at a time (the m - k side read in reverse), stored at their
// bit-reversed places; returns the first k left for the one-bin loop, whose expressions every
// lane computes.
QYX_KIT_VECTOR_CLONES int SpectrumToSplit(const float* __restrict data, const float* __restrict split,
                                          const int* __restrict bitrev, float* __restrict re, float* __restrict im,
                                          int m)
{
    constexpr int kLanes = 4;
    const int half = m / 2;
    int k = 1;
    for (; k + kLanes <= half; k += kLanes) {
        const int j = m - k;  // j, j - 1, j - 2, j - 3 pair with k .. k + 3
        const Float4 k01 = Load4(data + 2 * k), k23 = Load4(data + 2 * k + 4);
        const Float4 j01 = Load4(data + 2 * (j - 3)), j23 = Load4(data + 2 * (j - 3) + 4);
        const Float4 w01 = Load4(split + 2 * k), w23 = Load4(split + 2 * k + 4);
        const Float4 xkr = __builtin_shufflevector(k01, k23, 0, 2, 4, 6);
        const Float4 xki = __builtin_shufflevector(k01, k23, 1, 3, 5, 7);
        const Float4 xjr = Reverse4(__builtin_shufflevector(j01, j23, 0, 2, 4, 6));
        const Float4 xji = Reverse4(__builtin_shufflevector(j01, j23, 1, 3, 5, 7));
        const Float4 wr = __builtin_shufflevector(w01, w23, 0, 2, 4, 6);
        const Float4 wi = -__builtin_shufflevector(w01, w23, 1, 3, 5, 7);
        const Float4 er = 0.5f * (xkr + xjr), ei = 0.5f * (xki - xji);
        const Float4 dr = 0.5f * (xkr - xjr), di = 0.5f * (xki + xji);
        const Float4 orr = dr * wr - di * wi, oi = dr * wi + di * wr;
        const Float4 zkr = er - oi, zki = ei + orr;
        const Float4 zjr = er + oi, zji = -ei + orr;
        for (int lane = 0; lane < kLanes; ++lane) {
            re[bitrev[k + lane]] = zkr[lane];
            im[bitrev[k + lane]] = zki[lane];
            re[bitrev[j - lane]] = zjr[lane];
            im[bitrev[j - lane]] = zji[lane];
        }
    }
    return k;
}

void SplitInverse(float* data, const IppsFFTSpec_R_32f& fftSpec)
{
    const int m = fftSpec.m;
    float re[kSplitMaxComplex];
    float im[kSplitMaxComplex];
    const int* bitrev = fftSpec.bitrev;
    re[0] = (data[0] + data[1]) * 0.5f;
    im[0] = (data[0] - data[1]) * 0.5f;
    for (int k = SpectrumToSplit(data, fftSpec.split, bitrev, re, im, m); k <= m - k; ++k) {
        const int j = m - k;
        const float xkr = data[2 * k], xki = data[2 * k + 1];
        const float xjr = data[2 * j], xji = data[2 * j + 1];
        // even = (xk + conj xj) / 2, odd = (xk - conj xj) / 2 x conj w^k
        const float er = 0.5f * (xkr + xjr), ei = 0.5f * (xki - xji);
        const float dr = 0.5f * (xkr - xjr), di = 0.5f * (xki + xji);
        const float wr = fftSpec.split[2 * k], wi = -fftSpec.split[2 * k + 1];
        const float orr = dr * wr - di * wi, oi = dr * wi + di * wr;
        // z[k] = even + i odd; z[j] = conj(even) + i conj(odd)
        re[bitrev[k]] = er - oi;
        im[bitrev[k]] = ei + orr;
        if (j != k) {
            re[bitrev[j]] = er + oi;
            im[bitrev[j]] = -ei + orr;
        }
    }
    SplitStages(re, im, m, fftSpec, -1.0f, false);
    const float scale = static_cast<float>(fftSpec.invScale);
    for (int i = 0; i < m; ++i) {
        data[2 * i] = re[i] * scale;
        data[2 * i + 1] = im[i] * scale;
    }
}

void ForwardInPlace(float* data, const IppsFFTSpec_R_32f& fftSpec)
{
    if (fftSpec.order <= kSplitMaxOrder) {
        SplitForward(data, fftSpec);
        return;
    }
    // The real samples, read as complex pairs, are z[j] = x[2j] + i x[2j+1].
    ComplexTransform(data, fftSpec, false);
    const int m = fftSpec.m;
    const Complex z0 = Load(data, 0);
    data[0] = z0.re + z0.im;  // bin 0
    data[1] = z0.re - z0.im;  // bin n/2
    for (int k = 1; k <= m - k; ++k) {
        const int j = m - k;
        const Complex zk = Load(data, k);
        const Complex zj = Load(data, j);
        const Complex even = Scale(Add(zk, Conj(zj)), 0.5f);
        const Complex odd = Scale(TimesI(Sub(Conj(zj), zk)), 0.5f);  // (zk - conj zj) / 2i
        const Complex wodd = Mul(Load(fftSpec.split, k), odd);
        Store(data, k, Add(even, wodd));
        if (j != k) {
            Store(data, j, Conj(Sub(even, wodd)));
        }
    }
    ScaleAll(data, fftSpec.n, fftSpec.fwdScale);
}

void InverseInPlace(float* data, const IppsFFTSpec_R_32f& fftSpec)
{
    if (fftSpec.order <= kSplitMaxOrder) {
        SplitInverse(data, fftSpec);
        return;
    }
    const int m = fftSpec.m;
    const float x0 = data[0];
    const float xm = data[1];
    Store(data, 0, {(x0 + xm) * 0.5f, (x0 - xm) * 0.5f});
    for (int k = 1; k <= m - k; ++k) {
        const int j = m - k;
        const Complex xk = Load(data, k);
        const Complex xj = Load(data, j);
        const Complex even = Scale(Add(xk, Conj(xj)), 0.5f);
        const Complex odd = Mul(Scale(Sub(xk, Conj(xj)), 0.5f), Conj(Load(fftSpec.split, k)));
        Store(data, k, Add(even, TimesI(odd)));
        if (j != k) {
            Store(data, j, Add(Conj(even), TimesI(Conj(odd))));
        }
    }
    ComplexTransform(data, fftSpec, true);
    ScaleAll(data, fftSpec.n, fftSpec.invScale);
}

IppStatus CheckTransform(const void* a, const void* b, const IppsFFTSpec_R_32f* fftSpec)
{
    return qyx::dsp::AnyNull(a, b, fftSpec) ? ippStsNullPtrErr : ippStsNoErr;
}

IppStatus TransformInPlace(Ipp32f* data, const IppsFFTSpec_R_32f* fftSpec,
                           void (*transform)(float*, const IppsFFTSpec_R_32f&))
{
    const IppStatus status = CheckTransform(data, data, fftSpec);
    if (status == ippStsNoErr) {
        transform(data, *fftSpec);
    }
    return status;
}

// The out-of-place forms copy the source, then transform the copy in place.
IppStatus TransformCopy(const Ipp32f* src, Ipp32f* dst, const IppsFFTSpec_R_32f* fftSpec,
                        void (*transform)(float*, const IppsFFTSpec_R_32f&))
{
    const IppStatus status = CheckTransform(src, dst, fftSpec);
    if (status != ippStsNoErr) {
        return status;
    }
    ippsCopy_32f(src, dst, fftSpec->n);
    return TransformInPlace(dst, fftSpec, transform);
}

}  // namespace

IppStatus ippsFFTInitAlloc_R_32f(IppsFFTSpec_R_32f** ppFFTSpec, int order, int flag, IppHintAlgorithm)
{
    if (ppFFTSpec == nullptr) {
        return ippStsNullPtrErr;
    }
    if (order < 1 || order > kMaxOrder) {
        return ippStsFftOrderErr;
    }
    const int n = 1 << order;
    const int m = n / 2;
    double fwdScale = 1.0;
    double invScale = 2.0;  // the half-size inverse yields m x the samples
    switch (flag) {
        case IPP_FFT_DIV_FWD_BY_N:
            fwdScale = 1.0 / n;
            break;
        case IPP_FFT_DIV_INV_BY_N:
            invScale = 1.0 / m;
            break;
        case IPP_FFT_DIV_BY_SQRTN:
            fwdScale = 1.0 / std::sqrt(static_cast<double>(n));
            invScale = std::sqrt(static_cast<double>(n)) / m;
            break;
        case IPP_FFT_NODIV_BY_ANY:
            break;
        default:
            return ippStsFftFlagErr;
    }

    const size_t twiddleFloats = 2 * static_cast<size_t>(m / 2 > 0 ? m / 2 : 1);
    const size_t splitFloats = 2 * static_cast<size_t>(m / 2 + 1);
    const size_t headerBytes = RoundUp(sizeof(IppsFFTSpec_R_32f));
    const size_t twiddleBytes = RoundUp(twiddleFloats * sizeof(float));
    const size_t splitBytes = RoundUp(splitFloats * sizeof(float));
    const size_t bitrevBytes = RoundUp(static_cast<size_t>(m) * sizeof(int));
    const size_t stageBytes = RoundUp(static_cast<size_t>(m) * sizeof(float));
    char* block = static_cast<char*>(
        qyx::dsp::KitAllocate(headerBytes + twiddleBytes + splitBytes + bitrevBytes + 2 * stageBytes));
    if (block == nullptr) {
        return ippStsMemAllocErr;
    }
    auto* fftSpec = new (block) IppsFFTSpec_R_32f{};
    fftSpec->order = order;
    fftSpec->n = n;
    fftSpec->m = m;
    fftSpec->fwdScale = fwdScale;
    fftSpec->invScale = invScale;
    fftSpec->twiddle = reinterpret_cast<float*>(block + headerBytes);
    fftSpec->split = reinterpret_cast<float*>(block + headerBytes + twiddleBytes);
    fftSpec->bitrev = reinterpret_cast<int*>(block + headerBytes + twiddleBytes + splitBytes);
    fftSpec->stageRe = reinterpret_cast<float*>(block + headerBytes + twiddleBytes + splitBytes + bitrevBytes);
    fftSpec->stageIm = fftSpec->stageRe + stageBytes / sizeof(float);

    const double pi = std::acos(-1.0);
    for (int j = 0; j < m / 2; ++j) {
        const double a = -2.0 * pi * j / m;
        Store(fftSpec->twiddle, j, {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))});
    }
    for (int k = 0; k <= m / 2; ++k) {
        const double a = -2.0 * pi * k / n;
        Store(fftSpec->split, k, {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))});
    }
    for (int h = 1; h < m; h *= 2) {
        for (int k = 0; k < h; ++k) {
            const double a = -pi * k / h;
            fftSpec->stageRe[h - 1 + k] = static_cast<float>(std::cos(a));
            fftSpec->stageIm[h - 1 + k] = static_cast<float>(std::sin(a));
        }
    }
    const int bits = order - 1;
    for (int i = 0; i < m; ++i) {
        int r = 0;
        for (int b = 0; b < bits; ++b) {
            r |= ((i >> b) & 1) << (bits - 1 - b);
        }
        fftSpec->bitrev[i] = r;
    }
    *ppFFTSpec = fftSpec;
    return ippStsNoErr;
}

IppStatus ippsFFTFree_R_32f(IppsFFTSpec_R_32f* pFFTSpec) { return qyx::dsp::KitDelete(pFFTSpec); }

IppStatus ippsFFTGetBufSize_R_32f(const IppsFFTSpec_R_32f* pFFTSpec, int* pBufferSize)
{
    if (pFFTSpec == nullptr || pBufferSize == nullptr) {
        return ippStsNullPtrErr;
    }
    *pBufferSize = 0;
    return ippStsNoErr;
}

IppStatus ippsFFTFwd_RToPerm_32f_I(Ipp32f* pSrcDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u*)
{
    return TransformInPlace(pSrcDst, pFFTSpec, ForwardInPlace);
}

IppStatus ippsFFTFwd_RToPerm_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u*)
{
    return TransformCopy(pSrc, pDst, pFFTSpec, ForwardInPlace);
}

IppStatus ippsFFTInv_PermToR_32f_I(Ipp32f* pSrcDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u*)
{
    return TransformInPlace(pSrcDst, pFFTSpec, InverseInPlace);
}

IppStatus ippsFFTInv_PermToR_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u*)
{
    return TransformCopy(pSrc, pDst, pFFTSpec, InverseInPlace);
}
