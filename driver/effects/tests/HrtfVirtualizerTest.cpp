#include <cmath>
#include <vector>

#include "EffectsTestFixture.h"
#include "effects/HrtfEngine.h"
#include "effects/HrtfVirtualizer.h"
#include "tables/HrirTables.h"

namespace {

constexpr double kScale = 1.1875;
constexpr double kQ15 = 1.0 / 32768.0;

struct Planes {
    explicit Planes(ULONG frames) : data(8, std::vector<float>(frames, 0.0f))
    {
        for (auto& p : data)
            ptrs.push_back(p.data());
    }
    std::vector<std::vector<float>> data;
    std::vector<FLOAT*> ptrs;
};

class HrtfVirtualizerTest : public EffectsTest {
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        ASSERT_TRUE(virtualizer_.Allocate());
    }
    void TearDown() override
    {
        virtualizer_.Free();
        EffectsTest::TearDown();
    }
    CHrtfVirtualizer virtualizer_;
};

// The ear signal a unit impulse in one channel makes: the response, delayed, times the gain.
std::vector<double> EarReference(const SHORT* taps, USHORT delay, double gain, ULONG frames)
{
    std::vector<double> out(frames, 0.0);
    for (ULONG k = 0; k < kHrirTaps && k + delay < frames; ++k)
        out[k + delay] = (gain + 1e-10) * taps[k] * kQ15 * kScale;
    return out;
}

TEST_F(HrtfVirtualizerTest, UnitImpulsePerSpeakerAngle)
{
    // Engine order L R C LFE BL BR SL SR and their default angles.
    const int angles[8] = {-30, 30, 0, 0, -150, 150, -100, 100};
    for (ULONG rate : {44100u, 48000u}) {
        virtualizer_.SetSampleRate(rate);
        const HrirRow* table = rate == 44100 ? kHrirTable44100 : kHrirTable48000;
        for (ULONG c = 0; c < 8; ++c) {
            if (c == 3) continue;
            SCOPED_TRACE(testing::Message() << rate << " Hz, channel " << c);
            Planes io(160);
            io.data[c][0] = 1.0f;
            virtualizer_.Process(io.ptrs.data(), nullptr, 160);
            const HrirRow& row = table[c];
            const bool leftSide = angles[c] < 0;
            // A source on the left: the left ear is the near one (response 2).
            const auto left = leftSide ? EarReference(row.Response2, row.Delay2, 1.0, 160)
                                       : EarReference(row.Response1, row.Delay1, 1.0, 160);
            const auto right = leftSide ? EarReference(row.Response1, row.Delay1, 1.0, 160)
                                        : EarReference(row.Response2, row.Delay2, 1.0, 160);
            for (ULONG j = 0; j < 160; ++j) {
                ASSERT_NEAR(left[j], io.data[0][j], 1e-6) << "left " << j;
                ASSERT_NEAR(right[j], io.data[1][j], 1e-6) << "right " << j;
            }
            for (ULONG other : {2u, 4u, 5u, 6u, 7u}) {
                for (float v : io.data[other])
                    ASSERT_EQ(0.0f, v);
            }
            // Let the history run out before the next channel.
            Planes silence(160);
            virtualizer_.Process(silence.ptrs.data(), nullptr, 160);
        }
    }
}

TEST_F(HrtfVirtualizerTest, LeftFrontAt44100ReachesTheRightEarElevenSamplesLate)
{
    virtualizer_.SetSampleRate(44100);
    Planes io(64);
    io.data[0][0] = 1.0f;
    virtualizer_.Process(io.ptrs.data(), nullptr, 64);
    EXPECT_NEAR(16374 * kQ15 * kScale, io.data[0][0], 1e-6);
    for (int j = 0; j < 11; ++j)
        EXPECT_EQ(0.0f, io.data[1][j]) << j;
    EXPECT_NEAR(4240 * kQ15 * kScale, io.data[1][11], 1e-6);
}

// Until the first stream start sets the rate, positions are looked up in the 48000 Hz table.
TEST_F(HrtfVirtualizerTest, PositionsBeforeTheFirstRateUseThe48kHzTable)
{
    CHrtfVirtualizer fresh;
    EXPECT_EQ(48000u, fresh.SampleRate());
    ASSERT_TRUE(fresh.Allocate());
    fresh.SetChannelPosition(0, -30.0f, 0.5f, 30.0f);
    Planes io(64);
    io.data[0][0] = 1.0f;
    fresh.Process(io.ptrs.data(), nullptr, 64);
    const HrirRow& row = kHrirTable48000[0];
    for (USHORT j = 0; j < row.Delay1; ++j)
        EXPECT_EQ(0.0f, io.data[1][j]) << j;
    EXPECT_NEAR((1.0 + 1e-10) * row.Response1[0] * kQ15 * kScale, io.data[1][row.Delay1], 1e-6);
    EXPECT_NEAR((1.0 + 1e-10) * row.Response2[0] * kQ15 * kScale, io.data[0][0], 1e-6);
    fresh.Free();
}

TEST_F(HrtfVirtualizerTest, LfeReachesBothEarsAndKeepsItsChannel)
{
    virtualizer_.SetSampleRate(48000);
    Planes io(10);
    io.data[3][2] = 0.5f;
    virtualizer_.Process(io.ptrs.data(), nullptr, 10);
    EXPECT_NEAR(0.5 * 0.5 * kScale, io.data[0][2], 1e-7);
    EXPECT_NEAR(0.5 * 0.5 * kScale, io.data[1][2], 1e-7);
    EXPECT_EQ(0.5f, io.data[3][2]);
}

TEST_F(HrtfVirtualizerTest, RateWithoutTableLeavesOnlyTheLfeShare)
{
    virtualizer_.SetSampleRate(32000);
    Planes io(100);
    for (int c = 0; c < 8; ++c)
        for (int j = 0; j < 100; ++j)
            io.data[c][j] = 0.25f;
    virtualizer_.Process(io.ptrs.data(), nullptr, 100);
    for (int j = 0; j < 100; ++j) {
        ASSERT_NEAR(0.25 * 0.5 * kScale, io.data[0][j], 1e-7);
        ASSERT_NEAR(0.25 * 0.5 * kScale, io.data[1][j], 1e-7);
    }
}

TEST_F(HrtfVirtualizerTest, ChunkSizesDoNotChangeTheOutput)
{
    virtualizer_.SetSampleRate(44100);
    CHrtfVirtualizer other;
    ASSERT_TRUE(other.Allocate());
    other.SetSampleRate(44100);
    Planes a(512), b(512);
    for (int c = 0; c < 8; ++c)
        for (int j = 0; j < 512; ++j)
            a.data[c][j] = b.data[c][j] = std::sin(0.01 * (c + 1) * j + c);
    virtualizer_.Process(a.ptrs.data(), nullptr, 512);
    for (ULONG offset = 0; offset < 512;) {
        const ULONG n = std::min<ULONG>(512 - offset, offset % 2 ? 7 : 37);
        std::vector<FLOAT*> chunk;
        for (auto* p : b.ptrs)
            chunk.push_back(p + offset);
        other.Process(chunk.data(), nullptr, n);
        offset += n;
    }
    for (int c = 0; c < 8; ++c)
        for (int j = 0; j < 512; ++j)
            ASSERT_FLOAT_EQ(a.data[c][j], b.data[c][j]) << c << " " << j;
    other.Free();
}

TEST_F(HrtfVirtualizerTest, LookupQuantisesTheDirectionToOneSide)
{
    const struct {
        float azimuth;
        float elevation;
        bool leftNear;
    } cases[] = {
        {-1.0f, 0.0f, false},     // rounds to 0: right-hand records
        {-2.0f, 0.0f, true},      // rounds to -3
        {-5.0f, 40.0f, true},     // step 6: -6
        {-5.0f, 70.0f, false},    // step 12: 0
        {-90.0f, 88.0f, false},   // elevation 90: azimuth 0
        {-178.0f, 0.0f, true},    // rounds to -177, not below -177: stays on the left
        {-1.5f, 0.0f, true},      // half a step rounds away from zero: -3
        {-2.0f, 30.0f, true},     // elevation 30 still takes steps of 3: -3
        {-2.0f, 40.0f, false},    // elevation 42 takes steps of 6: 0
        {-4.0f, 60.0f, true},     // elevation 60 still takes steps of 6: -6
        {-10.0f, 87.0f, false},   // elevation rounds half away to 90: azimuth 0
        {-10.0f, -87.0f, false},  // and to -90 likewise
        {-10.0f, 80.0f, true},    // elevation 78, steps of 12: -12
    };
    for (const auto& c : cases) {
        CHrtfEngine::Response left{}, right{};
        ASSERT_TRUE(CHrtfVirtualizer::LookupResponses(0, 44100, c.azimuth, c.elevation, &left, &right));
        const bool leftNear = left.Taps[0] == kHrirTable44100[0].Response2[0];
        EXPECT_EQ(c.leftNear, leftNear) << c.azimuth << " at " << c.elevation;
    }
    CHrtfEngine::Response left{}, right{};
    EXPECT_TRUE(CHrtfVirtualizer::LookupResponses(0, 44100, -179.0f, 0.0f, &left, &right));
    EXPECT_EQ(kHrirTable44100[0].Response1[0], left.Taps[0]) << "-180 wraps to 180";
    EXPECT_FALSE(CHrtfVirtualizer::LookupResponses(8, 44100, 0.0f, 0.0f, &left, &right));
    EXPECT_FALSE(CHrtfVirtualizer::LookupResponses(0, 32000, 0.0f, 0.0f, &left, &right));
}

TEST_F(HrtfVirtualizerTest, DistanceSetsTheChannelGain)
{
    virtualizer_.SetSampleRate(48000);
    virtualizer_.SetChannelPosition(1, 30.0f, 0.0f, 60.0f);
    EXPECT_EQ(512, virtualizer_.Engine()->ChannelGain(1));
    virtualizer_.SetChannelPosition(1, 30.0f, 0.0f, 0.0f);
    EXPECT_EQ(static_cast<SHORT>(6.31f * 1024), virtualizer_.Engine()->ChannelGain(1));
    virtualizer_.SetChannelPosition(3, 0.0f, 0.0f, 15.0f);
    EXPECT_EQ(2048, virtualizer_.Engine()->LfeGain());
}

TEST_F(HrtfVirtualizerTest, EngineDelaysStopAtTheFortySamplesOfEarHistory)
{
    // A response record may carry any delay; the engine keeps 40 samples of ear history, so a
    // longer delay is taken as 40 rather than read before the buffer.
    CHrtfEngine engine;
    ASSERT_EQ(STATUS_SUCCESS, engine.Init(8));
    CHrtfEngine::Response left{};
    CHrtfEngine::Response right{};
    left.Taps[0] = 16384;
    left.Delay = 200;
    right.Taps[0] = 16384;
    right.Delay = 40;
    engine.SetHrir(0, 0.0f, 0.0f, 1.0f, &left, &right);
    std::vector<float> frames(128, 0.0f);
    std::vector<std::vector<float>> io(8, std::vector<float>(64, 0.0f));
    for (ULONG chunk = 0; chunk < 2; ++chunk) {
        std::vector<FLOAT*> ptrs;
        for (auto& p : io) {
            std::fill(p.begin(), p.end(), 0.0f);
            ptrs.push_back(p.data());
        }
        if (chunk == 0) io[0][0] = 1.0f;
        engine.Process(ptrs.data(), ptrs.data(), 64);
        for (ULONG j = 0; j < 64; ++j) {
            ASSERT_EQ(io[1][j], io[0][j]) << "the left ear follows the right one, frame " << chunk * 64 + j;
            frames[chunk * 64 + j] = io[0][j];
        }
    }
    for (ULONG t = 0; t < 128; ++t)
        EXPECT_EQ(t == 40, frames[t] != 0.0f) << t;
    engine.Free();
}

TEST_F(HrtfVirtualizerTest, AllocationFailureIsReportedWithoutLeaks)
{
    CHrtfVirtualizer other;
    kmodel::FailTag(kmodel::TagFromText("RP3D"));
    EXPECT_FALSE(other.Allocate());
    kmodel::ClearPoolFaults();
    Planes io(64);
    io.data[0][0] = 1.0f;
    other.Process(io.ptrs.data(), nullptr, 64);  // no engine: nothing happens
    EXPECT_EQ(1.0f, io.data[0][0]);
}

// Each stream start puts every channel back on its speaker direction at elevation 0.5 and the
// reference distance (gain 1.0).
TEST_F(HrtfVirtualizerTest, SampleRateResetsEveryChannelToItsSpeakerDirection)
{
    const float angles[8] = {-30, 30, 0, 0, -150, 150, -100, 100};
    virtualizer_.SetChannelPosition(0, 50.0f, 20.0f, 10.0f);
    virtualizer_.SetSampleRate(44100);
    const CHrtfEngine* engine = virtualizer_.Engine();
    for (ULONG c = 0; c < 8; ++c) {
        SCOPED_TRACE(testing::Message() << "channel " << c);
        EXPECT_EQ(angles[c], engine->ChannelAzimuth(c));
        EXPECT_EQ(0.5f, engine->ChannelElevation(c));
        EXPECT_EQ(1024, engine->ChannelGain(c));
    }
    EXPECT_EQ(1024, engine->LfeGain());
}

// A position is brought into range before the lookup: the azimuth wrapped into -180..180, the
// elevation clamped to -90..90. Channel L's left ear tells which side the lookup chose.
TEST_F(HrtfVirtualizerTest, PositionsAreWrappedAndClampedBeforeTheLookup)
{
    const struct {
        float azimuth;
        float elevation;
        float storedAzimuth;
        float storedElevation;
        bool leftNear;
    } cases[] = {
        {330.0f, 0.5f, -30.0f, 0.5f, true},      // a source on the left
        {-330.0f, 0.5f, 30.0f, 0.5f, false},     // on the right
        {-30.0f, 200.0f, -30.0f, 90.0f, false},  // overhead: azimuth 0, the right-hand records
        {-30.0f, -200.0f, -30.0f, -90.0f, false},
    };
    virtualizer_.SetSampleRate(44100);
    const HrirRow& row = kHrirTable44100[0];
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.azimuth << " at " << c.elevation);
        virtualizer_.SetChannelPosition(0, c.azimuth, c.elevation, 30.0f);
        EXPECT_EQ(c.storedAzimuth, virtualizer_.Engine()->ChannelAzimuth(0));
        EXPECT_EQ(c.storedElevation, virtualizer_.Engine()->ChannelElevation(0));
        Planes io(64);
        io.data[0][0] = 1.0f;
        virtualizer_.Process(io.ptrs.data(), nullptr, 64);
        const SHORT nearTap = row.Response2[0];
        const SHORT farTap = row.Response1[0];
        EXPECT_NEAR((c.leftNear ? nearTap : 0) * kQ15 * kScale, io.data[0][0], 1e-6);
        EXPECT_NEAR((c.leftNear ? 0 : nearTap) * kQ15 * kScale, io.data[1][0], 1e-6);
        EXPECT_NEAR(farTap * kQ15 * kScale, io.data[c.leftNear ? 1 : 0][row.Delay1], 1e-6);
        Planes silence(64);
        virtualizer_.Process(silence.ptrs.data(), nullptr, 64);
    }
}

// The channel gain is the distance gain in Q10, truncated.
TEST_F(HrtfVirtualizerTest, ChannelGainIsTruncatedToQ10)
{
    virtualizer_.SetSampleRate(48000);
    const struct {
        float distance;
        SHORT gain;
    } cases[] = {{45.0f, 682}, {7.0f, 4388}, {90.0f, 341}, {4.0f, 6461}};
    for (const auto& c : cases) {
        virtualizer_.SetChannelPosition(2, 0.0f, 0.0f, c.distance);
        EXPECT_EQ(c.gain, virtualizer_.Engine()->ChannelGain(2)) << c.distance;
    }
}

// A channel whose gain truncates to 0 still reaches the ears with the weight 1e-10.
TEST_F(HrtfVirtualizerTest, ChannelOfGainZeroKeepsTheTinyWeight)
{
    virtualizer_.SetSampleRate(44100);
    virtualizer_.SetChannelPosition(0, -30.0f, 0.0f, 1.0e9f);
    ASSERT_EQ(0, virtualizer_.Engine()->ChannelGain(0));
    Planes io(64);
    io.data[0][0] = 1.0f;
    virtualizer_.Process(io.ptrs.data(), nullptr, 64);
    const double expected = 1e-10 * kHrirTable44100[0].Response2[0] * kQ15 * kScale;
    EXPECT_NEAR(expected, io.data[0][0], expected * 1e-3);
}

// A response record's delay counts by its low byte.
TEST_F(HrtfVirtualizerTest, EngineTakesTheLowByteOfTheDelay)
{
    CHrtfEngine engine;
    ASSERT_EQ(STATUS_SUCCESS, engine.Init(8));
    CHrtfEngine::Response left{};
    CHrtfEngine::Response right{};
    left.Taps[0] = 16384;
    left.Delay = 0x0105;  // 5 samples
    right.Taps[0] = 16384;
    right.Delay = 0x0200;  // none
    engine.SetHrir(0, 0.0f, 0.0f, 1.0f, &left, &right);
    std::vector<std::vector<float>> io(8, std::vector<float>(64, 0.0f));
    std::vector<FLOAT*> ptrs;
    for (auto& p : io)
        ptrs.push_back(p.data());
    io[0][0] = 1.0f;
    engine.Process(ptrs.data(), ptrs.data(), 64);
    for (ULONG j = 0; j < 64; ++j) {
        EXPECT_EQ(j == 5, io[0][j] != 0.0f) << "left " << j;
        EXPECT_EQ(j == 0, io[1][j] != 0.0f) << "right " << j;
    }
    engine.Free();
}

// The engine object is pool memory tagged "HRTF"; its work area one zeroed block of
// 8 x 1804 + 4096 bytes tagged "RP3D".
TEST_F(HrtfVirtualizerTest, EngineAndWorkAreaComeFromTheirTaggedBlocks)
{
    const ULONG engineTag = kmodel::TagFromText("HRTF");
    const ULONG workTag = kmodel::TagFromText("RP3D");
    EXPECT_EQ(1u, kmodel::OutstandingBlocks(engineTag));
    size_t workBytes = 0;
    for (const auto& usage : kmodel::PoolUsage()) {
        if (usage.tag == workTag) {
            EXPECT_EQ(1u, usage.blocks);
            workBytes = usage.bytes;
        }
    }
    EXPECT_EQ(8u * 1804u + 4096u, workBytes);

    CHrtfVirtualizer other;
    kmodel::FailTag(engineTag);
    EXPECT_FALSE(other.Allocate());
    kmodel::ClearPoolFaults();
    EXPECT_EQ(1u, kmodel::OutstandingBlocks(engineTag));
}

}  // namespace
