#include <algorithm>
#include <cmath>
#include <vector>

#include "EffectsTestFixture.h"
#include "effects/DspLimiter.h"

namespace {

constexpr ULONG kDelay = 256;
constexpr ULONG kBlock = 128;

class DspLimiterTest : public EffectsTest {
protected:
    // An allocated limiter set up as its owners do: ramp mode 0, the gain, ceiling 1.0.
    void Configure(CDspLimiter& limiter, FLOAT gain, USHORT channels)
    {
        ASSERT_EQ(1, limiter.Allocate());
        limiter.SetRampMode(0);
        limiter.SetGain(gain);
        limiter.SetCeiling(1.0f);
        WAVEFORMATEXTENSIBLE format{};
        format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        format.Format.nChannels = channels;
        format.Format.nSamplesPerSec = 48000;
        format.Format.wBitsPerSample = 32;
        limiter.SetFormat(&format);
    }

    // Streams the planes through the limiter in calls of the given sizes (cycled).
    static std::vector<std::vector<float>> Run(CDspLimiter& limiter, std::vector<std::vector<float>> planes,
                                               const std::vector<ULONG>& sizes)
    {
        const size_t frames = planes[0].size();
        size_t pos = 0;
        for (size_t call = 0; pos < frames; ++call) {
            const ULONG n = static_cast<ULONG>(std::min<size_t>(sizes[call % sizes.size()], frames - pos));
            std::vector<FLOAT*> channels;
            for (auto& p : planes)
                channels.push_back(p.data() + pos);
            limiter.Process(channels.data(), n);
            pos += n;
        }
        return planes;
    }
};

TEST_F(DspLimiterTest, QuietSignalAtUnityComesOutUnchangedAndLate)
{
    CDspLimiter limiter;
    Configure(limiter, 1.0f, 2);
    std::vector<std::vector<float>> in(2, std::vector<float>(3000));
    for (size_t i = 0; i < 3000; ++i) {
        in[0][i] = 0.9f * std::sin(0.01f * i);
        in[1][i] = -0.5f * std::cos(0.03f * i);
    }
    const auto out = Run(limiter, in, {300});
    for (size_t ch = 0; ch < 2; ++ch) {
        for (size_t i = 0; i < kDelay; ++i)
            ASSERT_EQ(0.0f, out[ch][i]);
        for (size_t i = kDelay; i < 3000; ++i)
            ASSERT_EQ(in[ch][i - kDelay], out[ch][i]) << ch << ":" << i;
    }
    limiter.Free();
}

TEST_F(DspLimiterTest, CallSizesDoNotChangeTheOutput)
{
    std::vector<std::vector<float>> in(3, std::vector<float>(5000));
    for (size_t i = 0; i < 5000; ++i) {
        in[0][i] = 1.8f * std::sin(0.002f * i);
        in[1][i] = (i % 700 == 0) ? 1.0f : 0.1f;
        in[2][i] = 0.3f;
    }
    std::vector<std::vector<std::vector<float>>> outputs;
    for (const std::vector<ULONG>& sizes : {std::vector<ULONG>{128}, {1}, {100}, {512}, {7, 300, 1}}) {
        CDspLimiter limiter;
        Configure(limiter, 2.0f, 3);
        outputs.push_back(Run(limiter, in, sizes));
    }
    for (size_t k = 1; k < outputs.size(); ++k) {
        EXPECT_EQ(outputs[0], outputs[k]) << "call pattern " << k;
    }
}

// A spike in low-level noise-free DC at gain 2.0: the output gain is read off as out / in.
class SpikeTest : public DspLimiterTest {
protected:
    static constexpr float kLevel = 0.01f;
    static constexpr ULONG kSpikeBlock = 10;

    void SetUp() override
    {
        DspLimiterTest::SetUp();
        in_.assign(1, std::vector<float>(400 * kBlock, kLevel));
        in_[0][kSpikeBlock * kBlock + 5] = 1.0f;
        CDspLimiter limiter;
        Configure(limiter, 2.0f, 1);
        out_ = Run(limiter, in_, {512})[0];
    }
    // The gain applied to input frame i.
    float GainAt(size_t i) const { return out_[i + kDelay] / in_[0][i]; }

    std::vector<std::vector<float>> in_;
    std::vector<float> out_;
};

TEST_F(SpikeTest, OutputNeverExceedsTheCeiling)
{
    const float peak = *std::max_element(out_.begin(), out_.end());
    EXPECT_LE(peak, 1.0f);
    EXPECT_NEAR(1.0f, out_[kSpikeBlock * kBlock + 5 + kDelay], 1e-6f);
}

TEST_F(SpikeTest, GainFallsDuringTheBlockBeforeTheSpike)
{
    const size_t before = (kSpikeBlock - 1) * kBlock;
    EXPECT_FLOAT_EQ(2.0f, GainAt(before - 1));
    EXPECT_FLOAT_EQ(2.0f, GainAt(before));
    EXPECT_LT(GainAt(before + 64), 2.0f);
    EXPECT_GT(GainAt(before + 64), 1.0f);
    EXPECT_FLOAT_EQ(1.0f, GainAt(kSpikeBlock * kBlock));
}

TEST_F(SpikeTest, GainHoldsForTheWindowThenRecoversExponentially)
{
    // While the spike's peak is in the 20-block window the gain holds at 1.0; the pass that
    // drops it out releases the block after the 19th following block.
    const size_t release = (kSpikeBlock + 19) * kBlock;
    EXPECT_FLOAT_EQ(1.0f, GainAt(release - 1));
    EXPECT_GT(GainAt(release + 1), 1.0f);
    // Each block closes 128/10240 of the remaining gap: about 1 - e^-1 of it after 80 blocks.
    const float closed = 1.0f - std::pow(1.0f - 128.0f / 10240.0f, 80.0f);
    EXPECT_NEAR(1.0f + closed, GainAt(release + 80 * kBlock), 0.01f);
}

TEST_F(SpikeTest, AnOldPeakDoesNotReturnWhenTheHistoryWraps)
{
    // 200 blocks after the spike its history slot is reused; the gain keeps recovering.
    for (size_t i = (kSpikeBlock + 19) * kBlock; i < (kSpikeBlock + 230) * kBlock; ++i) {
        ASSERT_GE(GainAt(i + 1), GainAt(i) - 1e-6f) << "frame " << i;
    }
    EXPECT_GT(GainAt((kSpikeBlock + 230) * kBlock), 1.9f);
}

// A channel held at gain 0.5 by a DC of 2.0 (gain 1.0, ceiling 1.0), then a setting changed
// between two calls; the output gain of the following blocks is read off as out / in.
class SettingChangeTest : public DspLimiterTest {
protected:
    static constexpr float kLevel = 2.0f;
    static constexpr ULONG kSettledBlocks = 30;

    // Runs kSettledBlocks blocks, applies the change, runs `after` more; answers the gain applied
    // to each input frame of the second run.
    template <typename Change>
    std::vector<float> GainsAfter(Change change, ULONG after)
    {
        CDspLimiter limiter;
        Configure(limiter, 1.0f, 1);
        std::vector<std::vector<float>> in(1, std::vector<float>(kSettledBlocks * kBlock, kLevel));
        Run(limiter, in, {kBlock});
        change(limiter);
        in[0].assign(after * kBlock, kLevel);
        const auto out = Run(limiter, in, {kBlock});
        std::vector<float> gains;
        for (ULONG i = 0; i < after * kBlock; ++i)
            gains.push_back(out[0][i] / kLevel);
        limiter.Free();
        return gains;
    }
};

TEST_F(SettingChangeTest, RaisingTheCeilingReleasesWithinOneBlock)
{
    // The new ceiling lets the whole gain back (1.0 x 2.0 <= 2.0); a ceiling change arms the fast
    // release, which closes the gap within the block instead of over thousands of frames.
    const auto gains = GainsAfter([](CDspLimiter& limiter) { limiter.SetCeiling(2.0f); }, 6);
    EXPECT_FLOAT_EQ(0.5f, gains[0]);  // two blocks were in flight
    EXPECT_FLOAT_EQ(1.0f, gains[4 * kBlock]);
}

TEST_F(SettingChangeTest, ANegativeCeilingSilencesRatherThanInverts)
{
    const auto gains = GainsAfter([](CDspLimiter& limiter) { limiter.SetCeiling(-1.0f); }, 6);
    for (ULONG i = 4 * kBlock; i < gains.size(); ++i)
        ASSERT_EQ(0.0f, gains[i]) << i;
}

TEST_F(SpikeTest, TheGainReturnsExactlyToItsConfiguredValue)
{
    // Near the target the exponential step falls below the float spacing of the gain; the
    // smallest step (the gain x 2^-23) still moves it, so the gain reaches 2.0 itself.
    in_.assign(1, std::vector<float>(1200 * kBlock, kLevel));
    in_[0][kSpikeBlock * kBlock + 5] = 1.0f;
    CDspLimiter limiter;
    Configure(limiter, 2.0f, 1);
    out_ = Run(limiter, in_, {512})[0];
    EXPECT_EQ(2.0f * kLevel, out_[1100 * kBlock]);
    limiter.Free();
}

TEST_F(DspLimiterTest, ChannelsAreLinked)
{
    CDspLimiter limiter;
    Configure(limiter, 1.0f, 2);
    std::vector<std::vector<float>> in(2, std::vector<float>(20 * kBlock, 0.5f));
    for (size_t i = 0; i < in[0].size(); ++i)
        in[0][i] = 2.0f;  // channel 0 twice the ceiling
    const auto out = Run(limiter, in, {kBlock});
    const size_t settled = 10 * kBlock;
    EXPECT_FLOAT_EQ(1.0f, out[0][settled]);
    EXPECT_FLOAT_EQ(0.25f, out[1][settled]);
}

TEST_F(DspLimiterTest, ResetEmptiesTheRingsButKeepsTheGain)
{
    CDspLimiter limiter;
    Configure(limiter, 1.0f, 1);
    std::vector<std::vector<float>> in(1, std::vector<float>(400, 0.5f));
    Run(limiter, in, {400});
    limiter.Reset();
    const auto out = Run(limiter, in, {400});
    for (size_t i = 0; i < kDelay; ++i)
        ASSERT_EQ(0.0f, out[0][i]) << i;
    EXPECT_EQ(0.5f, out[0][kDelay]);
}

TEST_F(DspLimiterTest, AllocatesSixteenRingsKeepsAFailedSetForTheRetryAndFreesThemAll)
{
    const ULONG tag = kmodel::TagFromText("DSPs");
    const struct {
        const char* what;
        int failAt;  // 0: no allocation fails
        LONG first;
        ULONG ringsAfterFirst;
    } cases[] = {
        {"every block there", 0, 1, 16},
        {"the fifth block missing", 5, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CDspLimiter limiter;
        if (c.failAt) {
            kmodel::FailNthAllocation(c.failAt);
        }
        ASSERT_EQ(c.first, limiter.Allocate());
        EXPECT_EQ(c.ringsAfterFirst, kmodel::OutstandingBlocks(tag));
        // Another call completes the set, without leaking or doubling what is there.
        EXPECT_EQ(1, limiter.Allocate());
        EXPECT_EQ(16u, kmodel::OutstandingBlocks(tag));
        limiter.Free();
        EXPECT_EQ(0u, kmodel::OutstandingBlocks(tag));
    }
}

TEST_F(DspLimiterTest, ChannelCountAboveEightProcessesEight)
{
    CDspLimiter limiter;
    Configure(limiter, 1.0f, 12);
    std::vector<std::vector<float>> in(8, std::vector<float>(600, 0.25f));
    const auto out = Run(limiter, in, {600});
    for (size_t ch = 0; ch < 8; ++ch)
        EXPECT_EQ(0.25f, out[ch][kDelay]) << ch;
}

}  // namespace
