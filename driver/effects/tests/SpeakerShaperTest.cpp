/*
 * Tests the speaker shaper, which either runs the partitioned convolution on the stream, converted
 * to 44100 Hz when needed, or folds up to eight channels into the first two when it is disabled,
 * the format is unsupported or pool memory is missing. The tests cover how flag, code and FIR type
 * are mapped before they reach the convolver, when the primary and secondary sets take effect by
 * mode, the fold formula, the latency of the convolution path, the rate relation and block size
 * for each rate, and that every rate, block size and failure path leaves finite or untouched
 * output.
 */
#include <cmath>
#include <vector>

#include "EffectsTestFixture.h"
#include "effects/SpeakerShaper.h"
#include "tables/ShaperTables.h"

namespace {

// Describes 32-bit float samples; nBlockAlign is 4 bytes per channel and nAvgBytesPerSec follows
// from it, e.g. 8 channels at 48000 Hz give 32 and 1536000.
WAVEFORMATEX Format(WORD channels, DWORD rate)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = 32;
    f.nBlockAlign = static_cast<WORD>(channels * 4);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// ptrs is filled once after data is built; data must not be resized afterwards, or the pointers
// would dangle.
struct Planes {
    Planes(ULONG channels, ULONG frames) : data(channels, std::vector<float>(frames, 0.0f))
    {
        for (auto& p : data)
            ptrs.push_back(p.data());
    }
    std::vector<std::vector<float>> data;
    std::vector<FLOAT*> ptrs;
};

class SpeakerShaperTest : public EffectsKitTest {};

TEST_F(SpeakerShaperTest, CodeAndFirTypeMaps)
{
    const struct {
        LONG flag, code, want;
    } codes[] = {{1, 0, 25},  {0, 0, 24}, {1, 25, 25}, {0, 25, 24}, {1, 1, 30},  {0, 30, 29}, {1, 2, 35},
                 {0, 35, 34}, {1, 3, 40}, {0, 40, 39}, {1, 31, 31}, {0, 31, 31}, {1, 7, -1},  {0, 24, -1}};
    // Flag 1 maps indices 0..3 to 25, 30, 35, 40 and keeps 25; flag 0 gives 24 for 0 and 25 and
    // one less for 30, 35 and 40; 31 passes under both flags, while 7 under flag 1 and 24 under
    // flag 0 give -1.
    for (const auto& c : codes)
        EXPECT_EQ(c.want, CSpeakerShaper::MapFilterCode(c.flag, c.code)) << c.flag << "/" << c.code;
    // FIR types 0..4 map to 5, 10, 15, 20, 30; any other value, such as 5, -1 or 99, comes back
    // unchanged.
    const LONG fir[][2] = {{0, 5}, {1, 10}, {2, 15}, {3, 20}, {4, 30}, {5, 5}, {-1, -1}, {99, 99}};
    for (const auto& f : fir)
        EXPECT_EQ(f[1], CSpeakerShaper::MapFirType(f[0])) << f[0];
}

TEST_F(SpeakerShaperTest, PrimarySetLoadsThroughTheMaps)
{
    CSpeakerShaper shaper;
    ASSERT_NE(nullptr, shaper.Convolver());
    shaper.SetPrimaryType(0);
    shaper.SetPrimaryFlag(1);
    shaper.SetPrimaryCode(3);
    // Type 0 selects filter mode 3, and flag 1 with code 3 maps to 40.
    EXPECT_EQ(3, shaper.Convolver()->Convolver().FilterMode());
    EXPECT_EQ(40, shaper.Convolver()->Convolver().FilterCode());
    // Changing only the flag reloads the stored code through the map: 40 becomes 39.
    shaper.SetPrimaryFlag(0);
    EXPECT_EQ(39, shaper.Convolver()->Convolver().FilterCode());
    // Code 7 under flag 0 leaves code 24 loaded.
    shaper.SetPrimaryCode(7);
    EXPECT_EQ(24, shaper.Convolver()->Convolver().FilterCode());
    // The secondary set is not live in mode 0.
    shaper.SetSecondaryType(2);
    shaper.SetSecondaryCode(30);
    EXPECT_EQ(3, shaper.Convolver()->Convolver().FilterMode());
    // Mode 1 makes the secondary set live and loads FIR code 20 before any FIR type has been set.
    shaper.SetMode(1);
    EXPECT_EQ(20, shaper.Convolver()->Convolver().FirCode()) << "default FIR code once the secondary set is live";
    // Flag 1 with the stored secondary type 2 and code 30 loads filter mode 1 with code 30.
    shaper.SetSecondaryFlag(1);
    EXPECT_EQ(1, shaper.Convolver()->Convolver().FilterMode());
    EXPECT_EQ(30, shaper.Convolver()->Convolver().FilterCode());
    // FIR type 4 maps to 30.
    shaper.SetFirType(4);
    EXPECT_EQ(30, shaper.Convolver()->Convolver().FirCode());
    // Back in mode 0, the FIR code drops to 0.
    shaper.SetMode(0);
    EXPECT_EQ(0, shaper.Convolver()->Convolver().FirCode());
    // A FIR type set while the primary set is live waits for the secondary one.
    shaper.SetFirType(2);
    EXPECT_EQ(0, shaper.Convolver()->Convolver().FirCode());
    // The FIR type 2 stored earlier is applied now, as 15.
    shaper.SetMode(1);
    EXPECT_EQ(15, shaper.Convolver()->Convolver().FirCode());
}

TEST_F(SpeakerShaperTest, DisabledShaperFoldsToTwoChannels)
{
    // Powers of two keep each channel's share apart in the sums: for 8 channels the left is (1 +
    // 2.828 + 8 + 16) / 2 + 32 = 45.914.
    const float L = 1, R = 2, C = 4, LFE = 8, BL = 16, BR = 32, SL = 64, SR = 128;
    const float all[8] = {L, R, C, LFE, BL, BR, SL, SR};
    const struct {
        WORD channels;
        float left, right;
    } cases[] = {
        {8, (L + 0.707f * C + LFE + BL) / 2 + SL / 2, (R + 0.707f * C + LFE + BR) / 2 + SR / 2},
        {6, (L + 0.707f * C + LFE + BL) / 2, (R + 0.707f * C + LFE + BR) / 2},
        {2, L, R},
        {1, L, R},
        // Fewer channels than the formula names: the missing ones are silent, never read.
        {4, (L + 0.707f * C + LFE) / 2, (R + 0.707f * C + LFE) / 2},
        {3, (L + 0.707f * C) / 2, (R + 0.707f * C) / 2},
    };
    // Each shaper here is never enabled, so every case takes the fold.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels");
        CSpeakerShaper shaper;
        const WAVEFORMATEX format = Format(c.channels, 48000);
        // SetFormat succeeds at 48000 Hz even though the shaper folds.
        EXPECT_EQ(0, shaper.SetFormat(&format));
        Planes p(c.channels, 5);
        for (WORD ch = 0; ch < c.channels; ++ch)
            std::fill(p.data[ch].begin(), p.data[ch].end(), all[ch]);
        shaper.Process(p.ptrs.data(), 5);
        for (int i = 0; i < 5; ++i) {
            EXPECT_FLOAT_EQ(c.left, p.data[0][i]);
            // A mono stream has no right plane to check.
            if (c.channels > 1) {
                EXPECT_FLOAT_EQ(c.right, p.data[1][i]);
            }
        }
        // Channels from index 2 up keep their input.
        for (WORD ch = 2; ch < c.channels; ++ch)
            EXPECT_EQ(all[ch], p.data[ch][0]);
    }
}

TEST_F(SpeakerShaperTest, At44100TheOutputIsTheConvolutionOneBlockAndTheFirDelayLate)
{
    CSpeakerShaper shaper;
    const WAVEFORMATEX format = Format(8, 44100);
    ASSERT_EQ(0, shaper.SetFormat(&format));
    // Relation 0 means a 44100 Hz stream skips rate conversion.
    EXPECT_EQ(0, shaper.Convolver()->RateRelation());
    shaper.SetPrimaryType(2);  // filter mode 1, dry
    shaper.SetPrimaryCode(31);
    shaper.SetEnable(1);
    const ULONG total = 3 * 512;
    std::vector<float> left, right;
    // Chunks of 480 (480, 480, 480, 96) do not line up with the 512-sample blocks, so the shaper
    // must gather samples across calls.
    for (ULONG offset = 0; offset < total; offset += 480) {
        const ULONG n = std::min<ULONG>(480, total - offset);
        Planes p(8, n);
        if (offset == 0) p.data[0][0] = 1.0f;  // impulse in L
        shaper.Process(p.ptrs.data(), n);
        left.insert(left.end(), p.data[0].begin(), p.data[0].end());
        right.insert(right.end(), p.data[1].begin(), p.data[1].end());
    }
    const auto& set = kShaperResponseSets[0][4];
    // One 512-sample block of gathering plus the 255-sample delay of the FIR stage without a table
    // gives 767 silent samples before the response.
    const ULONG delay = 512 + 255;
    for (ULONG t = 0; t < delay; ++t) {
        ASSERT_NEAR(0.0, left[t], 1e-6) << t;
        ASSERT_NEAR(0.0, right[t], 1e-6) << t;
    }
    for (ULONG k = 0; k + delay < total; ++k) {
        // L is source 0, and its left- and right-ear paths are set entries 0 and 1, doubled as in
        // the convolver's own reference.
        ASSERT_NEAR(2.0 * set[0][k], left[k + delay], 1e-5) << k;
        ASSERT_NEAR(2.0 * set[1][k], right[k + delay], 1e-5) << k;
    }
}

TEST_F(SpeakerShaperTest, SilenceSettlesOnTheDenormalGuardNotOnZero)
{
    // Every gathered sample gets 1e-10 added: silence becomes a tiny constant that the filters
    // carry, never values decaying into denormals.
    CSpeakerShaper shaper;
    const WAVEFORMATEX format = Format(2, 44100);
    ASSERT_EQ(0, shaper.SetFormat(&format));
    shaper.SetEnable(1);
    std::vector<float> left;
    // Six blocks give the guard constant time to pass the gathering and the FIR delay; only the
    // last block is kept.
    for (ULONG block = 0; block < 6; ++block) {
        Planes p(2, 512);
        shaper.Process(p.ptrs.data(), 512);
        left = p.data[0];
    }
    for (float v : left) {
        ASSERT_NE(0.0f, v);
        ASSERT_LT(std::fabs(v), 1e-8f);
    }
}

TEST_F(SpeakerShaperTest, RateRelationsAndFactors)
{
    const struct {
        DWORD rate;
        LONG relation, factor;
        ULONG block;
    } cases[] = {{48000, 1, 1, 512}, {32000, -1, 1, 512}, {96000, 1, 2, 1024}, {22050, -1, 2, 256}, {44100, 0, 1, 512}};
    // The stream block is 512 samples at 44100 Hz expressed at the stream rate: 512 x factor above
    // it and 512 / factor below, so 96000 gives 1024 and 22050 gives 256, while 32000 rounds its
    // factor down to 1.
    for (const auto& c : cases) {
        CSpeakerShaper shaper;
        const WAVEFORMATEX format = Format(8, c.rate);
        ASSERT_EQ(0, shaper.SetFormat(&format)) << c.rate;
        EXPECT_EQ(c.relation, shaper.Convolver()->RateRelation()) << c.rate;
        EXPECT_EQ(c.factor, shaper.Convolver()->Factor()) << c.rate;
        EXPECT_EQ(c.block, shaper.Convolver()->StreamBlock()) << c.rate;
    }
}

// Every stream rate from 8 kHz to 384 kHz: the convolution runs only where the integer factor
// to 44100 Hz is 1 or 2, the fold elsewhere; no buffer is overrun (AddressSanitizer watches)
// and every output stays finite.
TEST_F(SpeakerShaperTest, EveryStreamRateRunsSafely)
{
    // These rates sit on both sides of each factor boundary: 14700/14701, 22050/22051, 88199/88200
    // and 132299/132300.
    std::vector<DWORD> rates = {8000,  11025, 12000, 14700, 14701, 16000,  22050,  22051,  24000,  32000,  44100, 47999,
                                48000, 64000, 88199, 88200, 96000, 132299, 132300, 176400, 192000, 352800, 384000};
    // A 7919 Hz stride adds rates between the named ones.
    for (DWORD r = 8000; r <= 384000; r += 7919)
        rates.push_back(r);
    for (DWORD rate : rates) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        CSpeakerShaper shaper;
        shaper.SetEnable(1);
        const WAVEFORMATEX format = Format(8, rate);
        // This is the range where the factor to 44100 Hz comes out as 1 or 2.
        const bool supported = rate >= 14701 && rate <= 132299;
        EXPECT_EQ(supported ? 0 : -1, shaper.SetFormat(&format));
        EXPECT_EQ(supported, shaper.Convolving());
        // Sizes such as 1, 7 and 441 make partial blocks pile up and complete across calls.
        for (ULONG n : {512u, 1u, 441u, 512u, 100u, 512u, 512u, 7u}) {
            Planes p(8, n);
            for (ULONG c = 0; c < 8; ++c)
                for (ULONG i = 0; i < n; ++i)
                    p.data[c][i] = std::sin(0.05f * (i + 1) * (c + 1));
            // Computed before Process, which overwrites channel 0.
            const float foldLeft =
                (p.data[0][0] + 0.707f * p.data[2][0] + p.data[3][0] + p.data[4][0]) / 2 + p.data[6][0] / 2;
            shaper.Process(p.ptrs.data(), n);
            for (ULONG c = 0; c < 2; ++c)
                for (ULONG i = 0; i < n; ++i)
                    ASSERT_TRUE(std::isfinite(p.data[c][i]));
            // Only unsupported rates are compared with the fold; at supported rates the output is
            // delayed convolution.
            if (!supported) {
                EXPECT_FLOAT_EQ(foldLeft, p.data[0][0]);
            }
        }
    }
}

TEST_F(SpeakerShaperTest, OversizedBlocksAndTooManyChannelsPassUntouched)
{
    // 513 frames is one more than the 512-sample block at 48000 Hz, and 10 channels is more than
    // the eight the fold names.
    for (const auto& c : {std::pair<WORD, ULONG>{8, 513}, std::pair<WORD, ULONG>{10, 64}}) {
        CSpeakerShaper shaper;
        shaper.SetEnable(1);
        const WAVEFORMATEX format = Format(c.first, 48000);
        shaper.SetFormat(&format);
        Planes p(c.first, c.second);
        for (auto& plane : p.data)
            std::fill(plane.begin(), plane.end(), 0.25f);
        shaper.Process(p.ptrs.data(), c.second);
        // Every plane, the first two included, stays 0.25; a fold would have turned the left into
        // about 0.588.
        for (const auto& plane : p.data)
            for (float v : plane)
                ASSERT_EQ(0.25f, v);
    }
}

TEST_F(SpeakerShaperTest, WithoutPoolTheShaperFolds)
{
    // Failing the tag during construction leaves the shaper without a convolver.
    kmodel::FailTag(kmodel::TagFromText("QSHP"));
    CSpeakerShaper shaper;
    // Faults are cleared at once so that later allocations, the fixture's included, go through.
    kmodel::ClearPoolFaults();
    EXPECT_EQ(nullptr, shaper.Convolver());
    shaper.SetEnable(1);
    const WAVEFORMATEX format = Format(6, 48000);
    // Without a convolver, SetFormat reports -1 and Process folds.
    EXPECT_EQ(-1, shaper.SetFormat(&format));
    Planes p(6, 4);
    for (auto& plane : p.data)
        std::fill(plane.begin(), plane.end(), 1.0f);
    shaper.Process(p.ptrs.data(), 4);
    // Six channels of 1.0 fold to (1 + 0.707 + 1 + 1) / 2 = 1.8535.
    EXPECT_FLOAT_EQ((1 + 0.707f + 1 + 1) / 2, p.data[0][0]);

    // A pool failure inside SetFormat: fold until the next successful SetFormat.
    CSpeakerShaper other;
    other.SetEnable(1);
    kmodel::FailTag(kmodel::TagFromText("QSHP"));
    // A pool failure inside SetFormat stops the convolution; the next successful SetFormat brings
    // it back.
    EXPECT_EQ(-1, other.SetFormat(&format));
    EXPECT_FALSE(other.Convolving());
    kmodel::ClearPoolFaults();
    EXPECT_EQ(0, other.SetFormat(&format));
    EXPECT_TRUE(other.Convolving());
}

}  // namespace
