#include <ipp.h>

#include <cmath>
#include <vector>

#include "EffectsTestFixture.h"
#include "effects/DspMath.h"
#include "effects/SpeakerShifter.h"

namespace {

constexpr float kTiny = 1e-12f;

// Engine channel of shifter channel i, and of each shifter direction.
constexpr int kEngineOf[8] = {0, 1, 4, 5, 2, 6, 7, 3};

struct Planes {
    explicit Planes(ULONG frames, float value = 0.0f) : data(8, std::vector<float>(frames, value))
    {
        for (auto& p : data)
            ptrs.push_back(p.data());
    }
    std::vector<std::vector<float>> data;
    std::vector<FLOAT*> ptrs;
};

class SpeakerShifterTest : public EffectsKitTest {
protected:
    void SetUp() override
    {
        EffectsKitTest::SetUp();
        ASSERT_TRUE(shifter_.Allocate());
    }
    void TearDown() override
    {
        shifter_.Free();
        EffectsKitTest::TearDown();
    }
    CSpeakerShifter shifter_;
};

TEST_F(SpeakerShifterTest, PanBetweenTheTwoNearestDirections)
{
    ASSERT_TRUE(shifter_.SetSpeaker(0, 30.0f, -30.0f));
    EXPECT_EQ(0, shifter_.PendingPan().DirectionA[0]);
    EXPECT_EQ(0, shifter_.PendingPan().DirectionB[0]);
    EXPECT_EQ(1.0f, shifter_.PendingPan().GainA[0]);
    EXPECT_EQ(kTiny, shifter_.PendingPan().GainB[0]);

    ASSERT_TRUE(shifter_.SetSpeaker(0, 30.0f, -60.0f));
    EXPECT_EQ(5, shifter_.PendingPan().DirectionA[0]);  // side left, -100
    EXPECT_EQ(0, shifter_.PendingPan().DirectionB[0]);  // front left, -30
    // r = 40/70: gains sqrt(30/70) and sqrt(40/70) by the table square root.
    EXPECT_EQ(FastSqrt(1.0f - 40.0f / 70.0f), shifter_.PendingPan().GainA[0]);
    EXPECT_EQ(FastSqrt(40.0f / 70.0f), shifter_.PendingPan().GainB[0]);
    EXPECT_NEAR(std::sqrt(30.0 / 70.0), shifter_.PendingPan().GainA[0], 1e-3);

    EXPECT_FALSE(shifter_.SetSpeaker(8, 30.0f, 0.0f));
}

TEST_F(SpeakerShifterTest, PanSweepKeepsPowerAndNeighbours)
{
    const float directions[7] = {-30, 30, -150, 150, 0, -100, 100};
    for (int angle = -360; angle <= 360; angle += 7) {
        SCOPED_TRACE(testing::Message() << "angle " << angle);
        ASSERT_TRUE(shifter_.SetSpeaker(4, 30.0f, static_cast<float>(angle)));
        const auto& pan = shifter_.PendingPan();
        const float a = shifter_.Angle(4);
        ASSERT_GE(a, -180.0f);
        ASSERT_LE(a, 180.0f);
        // The angle lies between A (counter-clockwise) and B, with no direction in between.
        const double toA = std::fmod(a - directions[pan.DirectionA[4]] + 720.0, 360.0);
        const double toB = std::fmod(directions[pan.DirectionB[4]] - a + 720.0, 360.0);
        for (float d : directions) {
            const double to = std::fmod(a - d + 720.0, 360.0);
            EXPECT_GE(to + 1e-4, toA);
            EXPECT_GE(std::fmod(d - a + 720.0, 360.0) + 1e-4, toB);
        }
        // Constant power within the table square root's accuracy.
        const double power = pan.GainA[4] * pan.GainA[4] + pan.GainB[4] * pan.GainB[4];
        EXPECT_NEAR(1.0, power, 2e-3);
        // Gains follow the position: the nearer direction gets more.
        if (toA + toB > 1e-3 && toA < toB) {
            EXPECT_GE(pan.GainA[4], pan.GainB[4]);
        }
    }
}

TEST_F(SpeakerShifterTest, DistanceSweep)
{
    for (float d : {0.0f, 5.0f, 15.0f, 19.5f, 20.0f, 30.0f, 45.0f, 60.0f, 100.0f, 1000.0f}) {
        SCOPED_TRACE(testing::Message() << "distance " << d);
        ASSERT_TRUE(shifter_.SetSpeaker(1, d, 30.0f));
        const float want = d == 0.0f ? 2.37f : std::min(2.37f, (30.0f / d) * (30.0f / d));
        EXPECT_FLOAT_EQ(want, shifter_.PendingPan().GainA[1]);
        ASSERT_TRUE(shifter_.SetSpeaker(7, d, 0.0f));
        EXPECT_FLOAT_EQ(want, shifter_.LfeGain());
    }
    ASSERT_TRUE(shifter_.SetSpeaker(0, 15.0f, -30.0f));
    EXPECT_FLOAT_EQ(2.37f, shifter_.PendingPan().GainA[0]);
    ASSERT_TRUE(shifter_.SetSpeaker(0, 60.0f, -30.0f));
    EXPECT_FLOAT_EQ(0.25f, shifter_.PendingPan().GainA[0]);
}

TEST_F(SpeakerShifterTest, AnglesWrapByModuloWhateverTheirSize)
{
    const struct {
        float in;
        float stored;
    } cases[] = {{190.0f, -170.0f},  {-200.0f, 160.0f}, {180.0f, 180.0f},      {-180.0f, -180.0f}, {3630.0f, 30.0f},
                 {-3630.0f, -30.0f}, {720.0f, 0.0f},    {std::nanf(""), 0.0f}, {INFINITY, 0.0f}};
    for (const auto& c : cases) {
        ASSERT_TRUE(shifter_.SetSpeaker(2, 30.0f, c.in));
        EXPECT_FLOAT_EQ(c.stored, shifter_.Angle(2)) << c.in;
    }
    // A huge angle is one remainder away, never a long loop.
    ASSERT_TRUE(shifter_.SetSpeaker(2, 30.0f, 3.0e38f));
    EXPECT_GE(shifter_.Angle(2), -180.0f);
    EXPECT_LE(shifter_.Angle(2), 180.0f);
}

TEST_F(SpeakerShifterTest, UnsetChannelsPassThroughAnLfeOnlyCrossfade)
{
    // The pending pan starts as the current one: moving only the LFE keeps every other channel.
    ASSERT_TRUE(shifter_.SetSpeaker(7, 15.0f, 0.0f));
    Planes in(256);
    for (int c = 0; c < 8; ++c)
        for (int j = 0; j < 256; ++j)
            in.data[c][j] = 0.1f * (c + 1) + 0.001f * j;
    Planes out(256);
    shifter_.Process(in.ptrs.data(), out.ptrs.data(), 256);
    for (int c = 0; c < 8; ++c) {
        if (c == 3) continue;
        for (int j = 0; j < 256; ++j) {
            ASSERT_NEAR(in.data[c][j], out.data[c][j], 1e-6) << "channel " << c << " frame " << j;
        }
    }
    // LFE: ramp from 1.0 to 2.37 over the first chunk, then 2.37.
    for (int j = 0; j < 128; ++j) {
        const double g = 1.0 * (1.0 - j / 128.0) + 2.37 * (j / 128.0);
        ASSERT_NEAR(in.data[3][j] * g, out.data[3][j], 1e-5) << j;
    }
    for (int j = 128; j < 256; ++j)
        ASSERT_NEAR(in.data[3][j] * 2.37, out.data[3][j], 1e-5) << j;
}

TEST_F(SpeakerShifterTest, ASecondLfeChangeFadesFromTheGainTheFirstReached)
{
    ASSERT_TRUE(shifter_.SetSpeaker(7, 15.0f, 0.0f));  // LFE gain 2.37
    Planes in(128, 0.5f);
    Planes out(128);
    shifter_.Process(in.ptrs.data(), out.ptrs.data(), 128);
    ASSERT_TRUE(shifter_.SetSpeaker(7, 60.0f, 0.0f));  // 0.25
    shifter_.Process(in.ptrs.data(), out.ptrs.data(), 128);
    for (int j = 0; j < 128; ++j) {
        const double g = 2.37 * (1.0 - j / 128.0) + 0.25 * (j / 128.0);
        ASSERT_NEAR(0.5 * g, out.data[3][j], 1e-5) << j;
    }
}

TEST_F(SpeakerShifterTest, SilenceCarriesTheDenormalGuardOnEachChunksFirstSample)
{
    // Without a crossfade each chunk's first sample of every channel gets 1e-12, so the filters
    // after the shifter never run on values that decay into denormals.
    Planes in(300);
    Planes out(300, 7.0f);
    shifter_.Process(in.ptrs.data(), out.ptrs.data(), 300);
    for (int c = 0; c < 8; ++c) {
        for (int j = 0; j < 300; ++j) {
            ASSERT_EQ(j % 128 == 0 ? kTiny : 0.0f, out.data[c][j]) << "channel " << c << " frame " << j;
        }
    }
}

TEST_F(SpeakerShifterTest, CrossfadeMatchesADoublePrecisionMix)
{
    // Two settings before the next chunk: one crossfade, to the last values.
    ASSERT_TRUE(shifter_.SetSpeaker(0, 30.0f, 90.0f));
    ASSERT_TRUE(shifter_.SetSpeaker(0, 20.0f, -60.0f));
    const auto target = shifter_.PendingPan();
    const auto start = shifter_.CurrentPan();
    const ULONG n = 100;
    Planes in(n);
    for (ULONG j = 0; j < n; ++j)
        in.data[0][j] = std::sin(0.1 * j);  // L only
    Planes out(n);
    shifter_.Process(in.ptrs.data(), out.ptrs.data(), n);

    std::vector<std::vector<double>> mix(7, std::vector<double>(n));
    for (ULONG j = 0; j < n; ++j) {
        const double up = static_cast<double>(j) / n, down = 1.0 - up, x = in.data[0][j];
        mix[start.DirectionA[0]][j] += x * start.GainA[0] * down;
        mix[start.DirectionB[0]][j] += x * start.GainB[0] * down;
        mix[target.DirectionA[0]][j] += x * target.GainA[0] * up;
        mix[target.DirectionB[0]][j] += x * target.GainB[0] * up;
    }
    for (int d = 0; d < 7; ++d) {
        for (ULONG j = 0; j < n; ++j) {
            ASSERT_NEAR(mix[d][j], out.data[kEngineOf[d]][j], 1e-6) << "direction " << d << " frame " << j;
        }
    }
    // Next chunk: the target pan alone, plus the denormal guard on the first sample.
    shifter_.Process(in.ptrs.data(), out.ptrs.data(), n);
    for (ULONG j = 1; j < n; ++j) {
        const double x = in.data[0][j];
        ASSERT_NEAR(x * target.GainA[0], out.data[kEngineOf[target.DirectionA[0]]][j], 1e-6);
        ASSERT_NEAR(x * target.GainB[0], out.data[kEngineOf[target.DirectionB[0]]][j], 1e-6);
    }
}

TEST_F(SpeakerShifterTest, OversizedBlocksPassUntouched)
{
    ASSERT_TRUE(shifter_.SetSpeaker(0, 30.0f, 120.0f));
    Planes in(513, 0.5f);
    shifter_.Process(in.ptrs.data(), in.ptrs.data(), 513);
    for (const auto& plane : in.data)
        for (float v : plane)
            ASSERT_EQ(0.5f, v);
}

// A new shifter keeps every channel where it is: each angle on its own direction, the pan on
// that direction alone, the LFE at unity.
TEST_F(SpeakerShifterTest, StartsWithEveryChannelOnItsOwnDirection)
{
    const float directions[7] = {-30, 30, -150, 150, 0, -100, 100};
    CSpeakerShifter fresh;
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(testing::Message() << "channel " << k);
        EXPECT_EQ(directions[k], fresh.Angle(k));
        for (const CSpeakerShifter::Pan* pan : {&fresh.CurrentPan(), &fresh.PendingPan()}) {
            EXPECT_EQ(k, pan->DirectionA[k]);
            EXPECT_EQ(k, pan->DirectionB[k]);
            EXPECT_EQ(1.0f, pan->GainA[k]);
            EXPECT_EQ(kTiny, pan->GainB[k]);
        }
    }
    EXPECT_EQ(1.0f, fresh.LfeGain());
}

// Set onto another channel's direction, a channel leaves by that channel's output: the seven
// directions, and the mapping between the engine's channel order and the shifter's.
TEST_F(SpeakerShifterTest, EachChannelMovesOntoTheDirectionItIsSetTo)
{
    const struct {
        const char* name;
        ULONG engineIn;  // engine order: L R C LFE BL BR SL SR
        ULONG shifterChannel;
        float angle;
        ULONG engineOut;
    } cases[] = {
        {"L to R", 0, 0, 30.0f, 1},    {"R to C", 1, 1, 0.0f, 2},    {"BL to SL", 4, 2, -100.0f, 6},
        {"BR to SR", 5, 3, 100.0f, 7}, {"C to L", 2, 4, -30.0f, 0},  {"SL to BL", 6, 5, -150.0f, 4},
        {"SR to BR", 7, 6, 150.0f, 5}, {"L to BR", 0, 0, 150.0f, 5}, {"SR to R", 7, 6, 30.0f, 1},
    };
    const ULONG n = CSpeakerShifter::kChunkFrames;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSpeakerShifter shifter;
        ASSERT_TRUE(shifter.Allocate());
        ASSERT_TRUE(shifter.SetSpeaker(c.shifterChannel, 30.0f, c.angle));
        Planes in(2 * n);
        for (ULONG j = 0; j < 2 * n; ++j)
            in.data[c.engineIn][j] = 0.5f;
        Planes out(2 * n);
        shifter.Process(in.ptrs.data(), out.ptrs.data(), 2 * n);
        // After the crossfade chunk the channel sits on the new direction alone.
        for (ULONG e = 0; e < 8; ++e) {
            for (ULONG j = n + 1; j < 2 * n; ++j) {
                ASSERT_NEAR(e == c.engineOut ? 0.5 : 0.0, out.data[e][j], 1e-6) << "engine channel " << e;
            }
        }
        shifter.Free();
    }
}

// A distance so large that the gains underflow to zero leaves the tiny floor, not silence that
// would decay into denormals.
TEST_F(SpeakerShifterTest, GainsThatUnderflowBecomeTheFloor)
{
    ASSERT_TRUE(shifter_.SetSpeaker(0, 1.0e30f, -60.0f));
    EXPECT_EQ(kTiny, shifter_.PendingPan().GainA[0]);
    EXPECT_EQ(kTiny, shifter_.PendingPan().GainB[0]);
}

TEST_F(SpeakerShifterTest, AllocationFailureLeavesNothing)
{
    CSpeakerShifter other;
    kmodel::FailTag(kmodel::TagFromText("IPP "));
    EXPECT_FALSE(other.Allocate());
    kmodel::ClearPoolFaults();
}

// Every setting, of any channel, first makes the LFE gain reached so far the one the next
// crossfade starts from: after the LFE's own fade has run, moving another channel keeps the LFE
// where it is.
TEST_F(SpeakerShifterTest, ASettingOfAnotherChannelKeepsTheLfeWhereItIs)
{
    ASSERT_TRUE(shifter_.SetSpeaker(7, 15.0f, 0.0f));  // LFE 1.0 -> 2.37
    Planes in(128, 0.5f);
    Planes out(128);
    shifter_.Process(in.ptrs.data(), out.ptrs.data(), 128);
    ASSERT_TRUE(shifter_.SetSpeaker(0, 30.0f, 30.0f));
    shifter_.Process(in.ptrs.data(), out.ptrs.data(), 128);
    for (int j = 0; j < 128; ++j) {
        ASSERT_NEAR(0.5 * 2.37, out.data[3][j], 1e-5) << j;
    }
}

// A crossfade chunk carries no denormal guard: silence in is silence out; the chunk after it
// carries the guard again.
TEST_F(SpeakerShifterTest, CrossfadeChunkOfSilenceStaysSilent)
{
    ASSERT_TRUE(shifter_.SetSpeaker(0, 30.0f, 60.0f));
    Planes in(256);
    Planes out(256, 7.0f);
    shifter_.Process(in.ptrs.data(), out.ptrs.data(), 256);
    for (int c = 0; c < 8; ++c) {
        for (int j = 0; j < 256; ++j) {
            ASSERT_EQ(j == 128 ? kTiny : 0.0f, out.data[c][j]) << "channel " << c << " frame " << j;
        }
    }
}

}  // namespace
