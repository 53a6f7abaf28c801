/*
 * Checks the real-input FFT of ipps.h against a double-precision direct DFT, and exercises its
 * scaling flags, its spectrum product and its setup errors. Each test creates a spec with
 * ippsFFTInitAlloc_R_32f, runs forward and inverse transforms through it on std::vector buffers,
 * then frees it. The spec fixes the order and the scaling flag, so every transform made with it
 * uses that length and normalisation. ReferencePerm packs its DFT in the same Perm layout as the
 * forward transform, so the two compare index by index.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "ipps.h"
#include "test_signal.h"

namespace {

using Vec = std::vector<float>;

using dsptest::RandomSignal;

// Direct DFT in Perm layout, in double.
std::vector<double> ReferencePerm(const Vec& x)
{
    const int n = static_cast<int>(x.size());
    const double pi = std::acos(-1.0);
    std::vector<std::complex<double>> bins(n / 2 + 1);
    // A real input has a conjugate-symmetric spectrum, so only bins 0..n/2 are summed. That is
    // n*(n/2+1) terms, about 8.4 million at n = 4096.
    for (int k = 0; k <= n / 2; ++k) {
        for (int t = 0; t < n; ++t) {
            bins[k] += static_cast<double>(x[t]) * std::polar(1.0, -2.0 * pi * k * t / n);
        }
    }
    std::vector<double> perm(n);
    // Bins 0 and n/2 of a real input have no imaginary part, so Perm keeps only their real parts,
    // in the first two slots. For n = 2 and x = {a, b} the result is {a + b, a - b}, and the pair
    // loop below does not run.
    perm[0] = bins[0].real();
    perm[1] = bins[n / 2].real();
    for (int k = 1; k < n / 2; ++k) {
        perm[2 * k] = bins[k].real();
        perm[2 * k + 1] = bins[k].imag();
    }
    return perm;
}

class FftOrderTest : public testing::TestWithParam<int> {};

TEST_P(FftOrderTest, ForwardMatchesDirectDftAndInverseRestores)
{
    const int order = GetParam();
    // The instantiated orders 1..12 give lengths 2 to 4096.
    const int n = 1 << order;
    IppsFFTSpec_R_32f* fftSpec = nullptr;
    ASSERT_EQ(ippStsNoErr, ippsFFTInitAlloc_R_32f(&fftSpec, order, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone));
    // The seed depends on the order, so each length gets different noise.
    const Vec x = RandomSignal(n, 17u + order);
    Vec data = x;
    ASSERT_EQ(ippStsNoErr, ippsFFTFwd_RToPerm_32f_I(data.data(), fftSpec, nullptr));
    const std::vector<double> want = ReferencePerm(x);
    // Float rounding error grows with the length, so the bound scales with n: 0.004 at n = 2048
    // and 0.0082 at n = 4096.
    const double tolerance = 2e-6 * n;
    for (int i = 0; i < n; ++i) {
        ASSERT_NEAR(want[i], data[i], tolerance) << "entry " << i;
    }
    Vec back(n);
    // IPP_FFT_DIV_INV_BY_N makes the inverse divide by n, so back should equal x to within float
    // rounding.
    ASSERT_EQ(ippStsNoErr, ippsFFTInv_PermToR_32f(data.data(), back.data(), fftSpec, nullptr));
    for (int i = 0; i < n; ++i) {
        ASSERT_NEAR(x[i], back[i], 1e-5) << "sample " << i;
    }
    EXPECT_EQ(ippStsNoErr, ippsFFTFree_R_32f(fftSpec));
}

INSTANTIATE_TEST_SUITE_P(Orders, FftOrderTest, testing::Values(1, 2, 3, 4, 7, 10, 11, 12));

TEST(FftTest, NormalisationFlags)
{
    struct Case {
        int flag;
        float dcForward;  // forward bin 0 of eight ones
        float roundTrip;  // inverse of the forward of a unit sample
    };
    // For n = 8, the forward DC bin of eight ones is 8 unscaled. With the square-root flag it is
    // 8/sqrt(8), about 2.83, and dividing again on the inverse brings a unit sample back to 1.
    const Case cases[] = {
        {IPP_FFT_NODIV_BY_ANY, 8.0f, 8.0f},
        {IPP_FFT_DIV_FWD_BY_N, 1.0f, 1.0f},
        {IPP_FFT_DIV_INV_BY_N, 8.0f, 1.0f},
        {IPP_FFT_DIV_BY_SQRTN, 8.0f / std::sqrt(8.0f), 1.0f},
    };
    for (const Case& c : cases) {
        IppsFFTSpec_R_32f* fftSpec = nullptr;
        ASSERT_EQ(ippStsNoErr, ippsFFTInitAlloc_R_32f(&fftSpec, 3, c.flag, ippAlgHintFast));
        Vec ones(8, 1.0f);
        ASSERT_EQ(ippStsNoErr, ippsFFTFwd_RToPerm_32f_I(ones.data(), fftSpec, nullptr));
        EXPECT_NEAR(c.dcForward, ones[0], 1e-6) << c.flag;
        Vec unit(8, 0.0f);
        // Every other sample is zero, so unit[2] must come back zero when the round trip is
        // correct.
        unit[3] = 1.0f;
        ippsFFTFwd_RToPerm_32f_I(unit.data(), fftSpec, nullptr);
        ippsFFTInv_PermToR_32f_I(unit.data(), fftSpec, nullptr);
        EXPECT_NEAR(c.roundTrip, unit[3], 1e-6) << c.flag;
        EXPECT_NEAR(0.0f, unit[2], 1e-6) << c.flag;
        ippsFFTFree_R_32f(fftSpec);
    }
}

// Spectrum products of zero-padded frames give the linear convolution, as overlap-save needs.
TEST(FftTest, MulPermOfOrderTenGivesConvolution)
{
    const int n = 1024;
    IppsFFTSpec_R_32f* fftSpec = nullptr;
    ASSERT_EQ(ippStsNoErr, ippsFFTInitAlloc_R_32f(&fftSpec, 10, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone));
    Vec signal = RandomSignal(512, 3);
    Vec taps = RandomSignal(512, 4);
    // Zero padding lets the 512 + 512 - 1 = 1023 convolution outputs fit in 1024 bins, so the
    // circular product equals the linear convolution with no wrap-around.
    Vec a(n, 0.0f), b(n, 0.0f);
    std::copy(signal.begin(), signal.end(), a.begin());
    std::copy(taps.begin(), taps.end(), b.begin());
    ippsFFTFwd_RToPerm_32f_I(a.data(), fftSpec, nullptr);
    ippsFFTFwd_RToPerm_32f_I(b.data(), fftSpec, nullptr);
    // The product is written into a.
    ASSERT_EQ(ippStsNoErr, ippsMulPerm_32f_I(b.data(), a.data(), n));
    ippsFFTInv_PermToR_32f_I(a.data(), fftSpec, nullptr);
    // Checks every 37th output, t = 0, 37, ..., 999. The inner bound keeps k inside taps and t - k
    // inside signal.
    for (int t = 0; t < n - 1; t += 37) {
        double want = 0.0;
        for (int k = 0; k <= t; ++k) {
            if (k < 512 && t - k < 512) want += static_cast<double>(taps[k]) * signal[t - k];
        }
        EXPECT_NEAR(want, a[t], 2e-4) << "sample " << t;
    }
    ippsFFTFree_R_32f(fftSpec);
}

TEST(FftTest, SetupErrors)
{
    IppsFFTSpec_R_32f* fftSpec = nullptr;
    // Orders 0 and 17 are both refused with the order status.
    EXPECT_EQ(ippStsFftOrderErr, ippsFFTInitAlloc_R_32f(&fftSpec, 0, IPP_FFT_NODIV_BY_ANY, ippAlgHintNone));
    EXPECT_EQ(ippStsFftOrderErr, ippsFFTInitAlloc_R_32f(&fftSpec, 17, IPP_FFT_NODIV_BY_ANY, ippAlgHintNone));
    EXPECT_EQ(ippStsFftFlagErr, ippsFFTInitAlloc_R_32f(&fftSpec, 10, 3, ippAlgHintNone));
    EXPECT_EQ(ippStsNullPtrErr, ippsFFTInitAlloc_R_32f(nullptr, 10, IPP_FFT_NODIV_BY_ANY, ippAlgHintNone));
    // The failed calls leave fftSpec null, so the forward call below is made with both its data
    // and its spec null.
    EXPECT_EQ(nullptr, fftSpec);
    EXPECT_EQ(ippStsNullPtrErr, ippsFFTFwd_RToPerm_32f_I(nullptr, fftSpec, nullptr));
    EXPECT_EQ(ippStsNullPtrErr, ippsFFTFree_R_32f(nullptr));
}

}  // namespace
