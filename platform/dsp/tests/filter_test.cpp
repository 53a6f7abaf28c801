/*
 * Tests the FIR and IIR filter states and the up/down samplers of ipps.h against double-precision
 * direct formulas. RunInBlocks splits one input into consecutive calls, so the results show
 * whether a state's delay line carries samples across call boundaries. Each state is made with an
 * InitAlloc call, driven through RunInBlocks or in place, and released with the matching Free. The
 * sampler tests carry the phase through successive calls in the same way.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ipps.h"
#include "test_signal.h"

namespace {

using Vec = std::vector<float>;

using dsptest::RandomSignal;

// Feeds the signal in blocks of the given sizes (cycled) through a filter call.
template <typename Filter>
Vec RunInBlocks(const Vec& in, const std::vector<int>& sizes, Filter filter)
{
    Vec out(in.size());
    size_t pos = 0;
    for (size_t b = 0; pos < in.size(); ++b) {
        // Block sizes repeat cyclically and the last one is clipped to what remains. For 1500
        // samples and {100, 7, 300}, three cycles cover 1221 samples, then 100 and 7 follow, and
        // the final block is 172.
        const int n = std::min<int>(sizes[b % sizes.size()], static_cast<int>(in.size() - pos));
        EXPECT_EQ(ippStsNoErr, filter(in.data() + pos, out.data() + pos, n));
        pos += n;
    }
    return out;
}

TEST(FirTest, BlocksOfAnySizeGiveTheDirectConvolution)
{
    const Vec taps = RandomSignal(256, 1);
    const Vec past = RandomSignal(255, 2);
    const Vec x = RandomSignal(1500, 3);
    // Each block pattern gets a fresh state, because the state keeps the delay line from earlier
    // calls.
    for (const std::vector<int>& sizes : {std::vector<int>{512}, {1}, {100, 7, 300}}) {
        IppsFIRState_32f* state = nullptr;
        // past is the 255-sample delay line, oldest first: it stands in for x[-255..-1], so
        // past[254] is x[-1].
        ASSERT_EQ(ippStsNoErr, ippsFIRInitAlloc_32f(&state, taps.data(), 256, past.data()));
        const Vec y =
            RunInBlocks(x, sizes, [state](const float* s, float* d, int n) { return ippsFIR_32f(s, d, n, state); });
        for (int t = 0; t < 1500; t += 13) {
            double want = 0.0;
            for (int k = 0; k < 256; ++k) {
                const int i = t - k;
                // For negative i the sample comes from past. For example, t = 0 and k = 1 read
                // past[254].
                want += static_cast<double>(taps[k]) * (i >= 0 ? x[i] : past[255 + i]);
            }
            // sizes[0] tells the block patterns apart in the failure message.
            ASSERT_NEAR(want, y[t], 1e-5) << "sample " << t << " block " << sizes[0];
        }
        ippsFIRFree_32f(state);
    }
}

TEST(FirTest, SingleUnitTapInPlaceIsIdentity)
{
    const float one = 1.0f;
    IppsFIRState_32f* state = nullptr;
    // A one-tap filter has no history to supply, so the delay line is null.
    ASSERT_EQ(ippStsNoErr, ippsFIRInitAlloc_32f(&state, &one, 1, nullptr));
    Vec x = RandomSignal(64, 5);
    const Vec copy = x;
    ASSERT_EQ(ippStsNoErr, ippsFIR_32f_I(x.data(), 64, state));
    // A unit tap must leave the samples unchanged bit for bit, so the comparison is exact.
    EXPECT_EQ(copy, x);
    ippsFIRFree_32f(state);
    EXPECT_EQ(ippStsFIRLenErr, ippsFIRInitAlloc_32f(&state, &one, 0, nullptr));
}

TEST(IirTest, ThirdOrderSectionKeepsStateAndNormalisesByA0)
{
    // b0..b3, a0..a3 scaled by 2: the filter must divide by a0.
    const float taps[] = {2 * 0.0638559f, 2 * 0.1915678f,  2 * 0.1915678f, 2 * 0.0638559f,
                          2.0f,           2 * -0.9657797f, 2 * 0.5826442f, 2 * -0.1060171f};
    // b and a are the normalised coefficients with a0 = 1. The reference recursion is y[n] = sum
    // b[k]x[n-k] - sum over k >= 1 of a[k]y[n-k], starting from zero history to match the null
    // delay line.
    const double b[] = {0.0638559, 0.1915678, 0.1915678, 0.0638559};
    const double a[] = {1.0, -0.9657797, 0.5826442, -0.1060171};
    const Vec x = RandomSignal(1000, 9);
    std::vector<double> want(x.size());
    for (size_t n = 0; n < x.size(); ++n) {
        double y = 0.0;
        for (int k = 0; k <= 3; ++k) {
            if (n >= static_cast<size_t>(k)) y += b[k] * x[n - k];
            if (k > 0 && n >= static_cast<size_t>(k)) y -= a[k] * want[n - k];
        }
        want[n] = y;
    }
    IppsIIRState_32f* state = nullptr;
    // With order 3, the 8 taps are b0..b3 followed by a0..a3.
    ASSERT_EQ(ippStsNoErr, ippsIIRInitAlloc_32f(&state, taps, 3, nullptr));
    const Vec y =
        RunInBlocks(x, {64, 1, 333}, [state](const float* s, float* d, int n) { return ippsIIR_32f(s, d, n, state); });
    for (size_t n = 0; n < x.size(); ++n) {
        ASSERT_NEAR(want[n], y[n], 1e-5) << "sample " << n;
    }
    ippsIIRFree_32f(state);
}

// A third-order half-band section (a1 = a3 = 0, the rate converter's low-pass) runs its vector
// loops on long blocks and one step at a time on the rest: every block split gives the same
// bits as single samples, and those follow the section's recursion.
TEST(IirTest, HalfBandSectionGivesTheSameBitsInBlocksOfAnySize)
{
    // Here b = {1/6, 1/2, 1/2, 1/6} and a = {1, 0, 1/3, 0}, so only a2 feeds back.
    const float taps[] = {1.0f / 6, 1.0f / 2, 1.0f / 2, 1.0f / 6, 1.0f, 0.0f, 1.0f / 3, 0.0f};
    const Vec x = RandomSignal(3000, 10);
    // Each run makes and frees its own state, so every block split starts from zero history.
    auto run = [&taps, &x](const std::vector<int>& sizes) {
        IppsIIRState_32f* state = nullptr;
        EXPECT_EQ(ippStsNoErr, ippsIIRInitAlloc_32f(&state, taps, 3, nullptr));
        const Vec y =
            RunInBlocks(x, sizes, [state](const float* s, float* d, int n) { return ippsIIR_32f(s, d, n, state); });
        ippsIIRFree_32f(state);
        return y;
    };
    const Vec single = run({1});
    std::vector<double> want(x.size());
    for (size_t n = 0; n < x.size(); ++n) {
        double y = 0.0;
        for (size_t k = 0; k <= 3 && k <= n; ++k) {
            y += static_cast<double>(taps[k]) * x[n - k];
        }
        // taps[6] is a2, so y[n] = sum b[k]x[n-k] - a2 * y[n-2]. The feedback term starts at n =
        // 2.
        want[n] = n >= 2 ? y - static_cast<double>(taps[6]) * want[n - 2] : y;
        ASSERT_NEAR(want[n], single[n], 1e-5) << "sample " << n;
    }
    for (const std::vector<int>& sizes : {std::vector<int>{512}, {256, 7, 64, 1, 333}, {13}}) {
        // Block splits are compared bit for bit with the one-sample run, not within a tolerance.
        EXPECT_EQ(single, run(sizes)) << "blocks of " << sizes[0];
    }
}

TEST(IirTest, SetupErrors)
{
    const float zeroA0[] = {1, 0, 0, 0, 0, 0, 0, 0};
    IppsIIRState_32f* state = nullptr;
    // zeroA0 has a0 = 0 at index 4, so normalising by a0 is refused.
    EXPECT_EQ(ippStsDivByZeroErr, ippsIIRInitAlloc_32f(&state, zeroA0, 3, nullptr));
    EXPECT_EQ(ippStsIIROrderErr, ippsIIRInitAlloc_32f(&state, zeroA0, 0, nullptr));
    EXPECT_EQ(ippStsNullPtrErr, ippsIIRInitAlloc_32f(&state, nullptr, 3, nullptr));
    // None of the failed calls hands back a state.
    EXPECT_EQ(nullptr, state);
}

TEST(SamplingTest, UpInsertsZerosAtThePhase)
{
    const float in[] = {1, 2, 3};
    float out[6];
    int len = 0;
    int phase = 1;
    // Factor 2 with phase 1 puts each input sample second in its pair of outputs. The output
    // length is 3 * 2 = 6, and the phase is returned unchanged.
    ASSERT_EQ(ippStsNoErr, ippsSampleUp_32f(in, 3, out, &len, 2, &phase));
    EXPECT_EQ(6, len);
    EXPECT_EQ(1, phase);
    const float want[] = {0, 1, 0, 2, 0, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(want[i], out[i]);
}

TEST(SamplingTest, DownKeepsItsPhaseAcrossBlocks)
{
    float in[10];
    for (int i = 0; i < 10; ++i)
        in[i] = static_cast<float>(i);
    // Blocks of 4, 3 and 3 samples decimated by 3 keep 0, 3, 6, 9 as one stream would.
    float out[4];
    int total = 0;
    int phase = 0;
    const int blocks[][2] = {{0, 4}, {4, 3}, {7, 3}};
    for (const auto& blk : blocks) {
        int len = 0;
        // phase is read and written back on each call, so the next block continues the
        // keep-every-third pattern. Block 0..3 keeps 0 and 3, block 4..6 keeps 6, and block 7..9
        // keeps 9.
        ASSERT_EQ(ippStsNoErr, ippsSampleDown_32f(in + blk[0], blk[1], out + total, &len, 3, &phase));
        total += len;
    }
    ASSERT_EQ(4, total);
    EXPECT_EQ(0.0f, out[0]);
    EXPECT_EQ(3.0f, out[1]);
    EXPECT_EQ(6.0f, out[2]);
    EXPECT_EQ(9.0f, out[3]);

    int len = 0;
    phase = 3;
    // A phase equal to the factor is out of range.
    EXPECT_EQ(ippStsSamplePhaseErr, ippsSampleDown_32f(in, 10, out, &len, 3, &phase));
    phase = 0;
    // A factor of 0 is refused.
    EXPECT_EQ(ippStsSampleFactorErr, ippsSampleUp_32f(in, 10, out, &len, 0, &phase));
}

}  // namespace
