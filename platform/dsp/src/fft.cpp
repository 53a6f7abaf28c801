// Real FFT in Perm layout: an n/2-point complex radix-2 transform of the even/odd samples,
// split into the real spectrum in place, so no work buffer is needed.
#include <cmath>
#include <new>

#include "checks.h"
#include "ipps.h"
#include "kit_memory.h"

struct IppsFFTSpec_R_32f {
    int order;
    int n;  // real points
    int m;  // complex points, n / 2
    double fwdScale;
    double invScale;
    float* twiddle;  // m / 2 complex values exp(-2 pi i j / m)
    float* split;    // m / 2 + 1 complex values exp(-2 pi i k / n)
    int* bitrev;     // m indices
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

void ForwardInPlace(float* data, const IppsFFTSpec_R_32f& fftSpec)
{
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
    const size_t bitrevBytes = static_cast<size_t>(m) * sizeof(int);
    char* block = static_cast<char*>(qyx::dsp::KitAllocate(headerBytes + twiddleBytes + splitBytes + bitrevBytes));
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

    const double pi = std::acos(-1.0);
    for (int j = 0; j < m / 2; ++j) {
        const double a = -2.0 * pi * j / m;
        Store(fftSpec->twiddle, j, {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))});
    }
    for (int k = 0; k <= m / 2; ++k) {
        const double a = -2.0 * pi * k / n;
        Store(fftSpec->split, k, {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))});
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
