#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "EffectsTestFixture.h"
#include "effects/PartitionedConvolver.h"
#include "tables/ShaperTables.h"

namespace {

constexpr ULONG kBlock = CPartitionedConvolver::kBlock;
constexpr ULONG kBlocks = 5;
constexpr ULONG kTotal = kBlock * kBlocks;

using Signal = std::vector<double>;

// Largest error allowed against the double-precision direct convolution, for inputs within
// +-1: float FFTs of 1024 points over ten paths leave errors near 1e-6; 2e-5 holds a margin.
constexpr double kErrorBound = 2e-5;

std::vector<std::vector<float>> Inputs(ULONG channels, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<std::vector<float>> x(channels, std::vector<float>(kTotal));
    for (auto& c : x)
        for (auto& v : c)
            v = d(rng);
    return x;
}

// Direct convolution in double of the five sources with the set's 1024-tap paths, times 2.
std::vector<Signal> DirectConvolution(const std::vector<std::vector<float>>& x, LONG mode, LONG codeIndex)
{
    const auto& set = kShaperResponseSets[mode - 1][codeIndex];
    const ULONG channels = static_cast<ULONG>(x.size());
    std::vector<Signal> sources;
    auto at = [&](ULONG c, ULONG t) { return c < channels ? static_cast<double>(x[c][t]) : 0.0; };
    const ULONG sourceCount = channels >= 6 ? 5 : 2;
    for (ULONG s = 0; s < sourceCount; ++s) {
        Signal src(kTotal);
        for (ULONG t = 0; t < kTotal; ++t) {
            switch (s) {
                case 0:
                case 1:
                    src[t] = at(s, t) + (channels >= 6 ? at(3, t) : 0.0);
                    break;
                case 2:
                    src[t] = at(2, t);
                    break;
                case 3:
                    src[t] = channels == 8 ? 0.95 * at(4, t) + 0.312 * at(5, t) + at(6, t) : at(4, t);
                    break;
                default:
                    src[t] = channels == 8 ? 0.312 * at(4, t) + 0.95 * at(5, t) + at(7, t) : at(5, t);
                    break;
            }
        }
        sources.push_back(src);
    }
    std::vector<Signal> ears(2, Signal(kTotal, 0.0));
    for (ULONG ear = 0; ear < 2; ++ear) {
        for (ULONG s = 0; s < sourceCount; ++s) {
            // The responses are float data; the products and sums are double.
            const float* h = set[2 * s + ear];
            for (ULONG t = 0; t < kTotal; ++t) {
                double acc = 0.0;
                for (ULONG k = 0; k < kShaperTaps && k <= t; ++k)
                    acc += h[k] * sources[s][t - k];
                ears[ear][t] += 2.0 * acc;
            }
        }
    }
    return ears;
}

// Runs the convolver block by block; the sources are copied since it rewrites BL and BR.
// beforeBlock, when given, runs before each block with the block's number.
std::vector<Signal> RunBlocks(CPartitionedConvolver& convolver, const std::vector<std::vector<float>>& x,
                              const std::function<void(ULONG)>& beforeBlock = nullptr)
{
    std::vector<Signal> out(2, Signal(kTotal));
    std::vector<std::vector<float>> block(x.size(), std::vector<float>(kBlock));
    std::vector<float> left(kBlock), right(kBlock);
    for (ULONG b = 0; b < kBlocks; ++b) {
        if (beforeBlock) {
            beforeBlock(b);
        }
        std::vector<FLOAT*> ptrs;
        for (size_t c = 0; c < x.size(); ++c) {
            std::copy(x[c].begin() + b * kBlock, x[c].begin() + (b + 1) * kBlock, block[c].begin());
            ptrs.push_back(block[c].data());
        }
        convolver.Process(ptrs.data(), static_cast<ULONG>(x.size()), left.data(), right.data());
        for (ULONG j = 0; j < kBlock; ++j) {
            out[0][b * kBlock + j] = left[j];
            out[1][b * kBlock + j] = right[j];
        }
    }
    return out;
}

// The largest difference, from sample `from` on, between the output and the table's crossfeed
// (direct and cross taps) of the ears, computed in double.
double WorstCrossfeedError(const ShaperFirTable& table, const std::vector<Signal>& ears, const std::vector<Signal>& got,
                           ULONG from)
{
    double worst = 0.0;
    for (ULONG t = from; t < kTotal; ++t) {
        double l = 0.0, r = 0.0;
        for (ULONG k = 0; k < kShaperFirTaps && k <= t; ++k) {
            l += table.Direct[k] * ears[0][t - k] + table.Cross[k] * ears[1][t - k];
            r += table.Direct[k] * ears[1][t - k] + table.Cross[k] * ears[0][t - k];
        }
        worst = std::max({worst, std::fabs(l - got[0][t]), std::fabs(r - got[1][t])});
    }
    return worst;
}

class PartitionedConvolverTest : public EffectsKitTest {
protected:
    void SetUp() override
    {
        EffectsKitTest::SetUp();
        ASSERT_EQ(STATUS_SUCCESS, convolver_.Init());
    }
    void TearDown() override
    {
        convolver_.Free();
        EffectsKitTest::TearDown();
    }
    CPartitionedConvolver convolver_;
};

TEST_F(PartitionedConvolverTest, MatchesDirectConvolutionOfTheSamePaths)
{
    const struct {
        ULONG channels;
        LONG type;
        LONG code;
        LONG mode;
        LONG codeIndex;
    } cases[] = {{8, 0, 40, 3, 8}, {6, 2, 24, 1, 0}, {2, 1, 31, 2, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, mode " << c.mode);
        convolver_.Clear();
        convolver_.SetFilterSet(c.type, c.code);
        ASSERT_EQ(c.mode, convolver_.FilterMode());
        const auto x = Inputs(c.channels, 7 + c.channels);
        const auto want = DirectConvolution(x, c.mode, c.codeIndex);
        const auto got = RunBlocks(convolver_, x);
        // No FIR table: the stage delays both ears by 255 samples.
        double worst = 0.0;
        for (ULONG ear = 0; ear < 2; ++ear) {
            for (ULONG t = 0; t < kTotal; ++t) {
                const double ref =
                    t >= CPartitionedConvolver::kFirDelay ? want[ear][t - CPartitionedConvolver::kFirDelay] : 0.0;
                worst = std::max(worst, std::fabs(ref - got[ear][t]));
            }
        }
        EXPECT_LT(worst, kErrorBound);
    }
}

TEST_F(PartitionedConvolverTest, FirStageAppliesDirectAndCrossTaps)
{
    convolver_.SetFilterSet(2, 30);
    convolver_.SetFirType(15);
    ASSERT_EQ(256, convolver_.FirLength());
    const auto x = Inputs(8, 99);
    const auto ears = DirectConvolution(x, 1, 3);
    const auto got = RunBlocks(convolver_, x);
    const ShaperFirTable& table = kShaperFirTables[2];
    ASSERT_EQ(15, table.Code);
    EXPECT_LT(WorstCrossfeedError(table, ears, got, 0), kErrorBound);
}

TEST_F(PartitionedConvolverTest, SettingsChangeAtTheNextBlockAndKeepTheHistory)
{
    // Block 0 with one set; before block 1 another set is loaded and the FIR code in force is
    // set again. The input history and the FIR stage's state carry on: from block 1 the ears
    // are the new set's convolution of the whole input, and the crossfeed runs on over the
    // ears of both sets.
    convolver_.SetFilterSet(0, 40);  // mode 3, code index 8
    convolver_.SetFirType(15);
    const auto x = Inputs(8, 31);
    const auto before = DirectConvolution(x, 3, 8);
    const auto after = DirectConvolution(x, 1, 3);
    std::vector<Signal> ears(2, Signal(kTotal));
    for (ULONG ear = 0; ear < 2; ++ear)
        for (ULONG t = 0; t < kTotal; ++t)
            ears[ear][t] = t < kBlock ? before[ear][t] : after[ear][t];

    const auto got = RunBlocks(convolver_, x, [this](ULONG b) {
        if (b == 1) {
            convolver_.SetFilterSet(2, 30);  // mode 1, code index 3
            convolver_.SetFirType(15);
        }
    });
    EXPECT_LT(WorstCrossfeedError(kShaperFirTables[2], ears, got, kBlock), kErrorBound);
}

TEST_F(PartitionedConvolverTest, FilterSetAndFirCodesFallBack)
{
    const struct {
        LONG type;
        LONG code;
        LONG mode;
        LONG loaded;
    } cases[] = {{0, 40, 3, 40}, {2, 39, 1, 39}, {1, 25, 2, 25}, {7, 31, 2, 31}, {0, -1, 3, 24}, {2, 26, 1, 24}};
    for (const auto& c : cases) {
        convolver_.SetFilterSet(c.type, c.code);
        EXPECT_EQ(c.mode, convolver_.FilterMode()) << c.type;
        EXPECT_EQ(c.loaded, convolver_.FilterCode()) << c.code;
    }
    for (LONG code : {5, 10, 15, 20, 30}) {
        convolver_.SetFirType(code);
        EXPECT_EQ(256, convolver_.FirLength()) << code;
    }
    for (LONG code : {0, 1, 25, -3}) {
        convolver_.SetFirType(code);
        EXPECT_EQ(1, convolver_.FirLength()) << code;
    }
}

}  // namespace
