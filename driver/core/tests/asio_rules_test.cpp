// The ASIO arithmetic: buffer sizes, latencies, URB plans, ring sizes and positions, format
// mapping, DSD rate rules and the ring copies with wrap-around.
#include <gtest/gtest.h>
#include <ksguids.h>

#include <cstring>
#include <vector>

#include "AsioRules.h"
#include "TestFormats.h"

namespace {

using drivertest::ExtensibleFormat;

TEST(AsioRules, BufferSizesAndLatencies)
{
    ULONG half = 0, both = 0;
    AsioBufferSize(48000, AsioModePcm, kAsioLatencyMs[4], &half, &both);
    // 960 frames per half at 48 kHz is 20 ms.
    EXPECT_EQ(half, 960u);
    EXPECT_EQ(both, 1920u);
    AsioBufferSize(2822400, AsioModeDsd, 20, &half, &both);
    // DSD sizes are 64 × ms × whole kilo-words: 2822400 / 64000 truncates to 44, so 20 ms gives 64
    // × 20 × 44 = 56320 per half.
    EXPECT_EQ(half, 64u * 20 * 44);
    EXPECT_EQ(both, 64u * 20 * 88);
    AsioBufferSize(3072000, AsioModeDsd, 10, &half, &both);
    EXPECT_EQ(half, 64u * 10 * 48);
    AsioBufferSize(44100, AsioModeDsd, 10, &half, &both);  // below the DSD rates
    // 44100 in DSD mode gives the 2822400 sizes, 64 × 10 × 44.
    EXPECT_EQ(half, 28160u);
    EXPECT_EQ(both, 56320u);

    ULONG record[4] = {};
    ASSERT_EQ(AsioLatencies(48000, AsioModePcm, 4, record), STATUS_SUCCESS);
    // In frames: 192 is 4 ms, 2400 is 50 ms and 960 is the index-4 latency, then 1.
    EXPECT_EQ(std::vector<ULONG>(record, record + 4), (std::vector<ULONG>{192, 2400, 960, 1}));
    ASSERT_EQ(AsioLatencies(2822400, AsioModeDsd, 0, record), STATUS_SUCCESS);
    // In DSD the steps are 64 words and index 0 is 6 ms.
    EXPECT_EQ(std::vector<ULONG>(record, record + 4), (std::vector<ULONG>{64 * 6 * 44, 64 * 50 * 44, 64 * 6 * 44, 64}));
    // AsioLatencies, unlike AsioBufferSize, refuses a rate off the DSD list.
    EXPECT_EQ(AsioLatencies(2822401, AsioModeDsd, 4, record), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(AsioLatencies(44100, AsioModeDsd, 4, record), STATUS_INVALID_PARAMETER);
    // An index outside the table reads the default, never past the table.
    ASSERT_EQ(AsioLatencies(48000, AsioModePcm, 99, record), STATUS_SUCCESS);
    // 960 is the index-4 value, so an index out of range falls back to index 4.
    EXPECT_EQ(record[2], 960u);
}

TEST(AsioRules, UrbPlanByBufferLength)
{
    struct Case {
        ULONG frames, rate, mode, ms, msPerUrb, urbs;
    } cases[] = {
        {960, 48000, AsioModePcm, 20, 5, 3},  {96, 48000, AsioModePcm, 2, 1, 2},
        {480, 48000, AsioModePcm, 10, 2, 4},  {48, 48000, AsioModePcm, 1, 1, 2},
        {2400, 48000, AsioModePcm, 50, 5, 4}, {768, 48000, AsioModePcm, 16, 4, 3},
        {192, 48000, AsioModePcm, 4, 1, 3},   {1764, 2822400, AsioModeDsd, 40, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        // Milliseconds of buffer: 960 × 1000 / 48000 = 20; in DSD, 1764 words of 64 bits at
        // 2822400 bits per second is 40 ms.
        const ULONG ms = AsioBufferMs(c.frames, c.rate, c.mode);
        EXPECT_EQ(ms, c.ms);
        ULONG k = 0, n = 0;
        // k is milliseconds per URB and n the number of URBs.
        AsioUrbPlan(ms, &k, &n);
        EXPECT_EQ(k, c.msPerUrb);
        EXPECT_EQ(n, c.urbs);
    }
    EXPECT_EQ(AsioBufferMs(960, 500, AsioModePcm), 0u);  // no division by a zero rate
}

TEST(AsioRules, RingHoldsFortyMillisecondsOfWholeFrames)
{
    // 40 ms at 48 kHz is 1920 frames of 4 bytes, 7680; in DSD, 2822400 × 0.04 × 2 channels / 8
    // bits gives 28224 bytes.
    EXPECT_EQ(AsioRingBytes(48000, AsioModePcm, AsioBytesPerFrame(2, AsioInt16LSB, AsioModePcm)), 7680u);
    EXPECT_EQ(AsioRingBytes(2822400, AsioModeDsd, AsioBytesPerFrame(2, AsioInt16LSB, AsioModeDsd)), 28224u);
    const ULONG frame = AsioBytesPerFrame(3, AsioInt24LSB, AsioModePcm);
    // Three channels of 3 bytes.
    EXPECT_EQ(frame, 9u);
    EXPECT_EQ(AsioRingBytes(44100, AsioModePcm, frame) % frame, 0u);
    // A zero frame size gives an empty ring.
    EXPECT_EQ(AsioRingBytes(48000, AsioModePcm, 0), 0u);
    EXPECT_EQ(AsioRingBytes(2800000, AsioModePcm, 64 * 4), 0u);  // too big for a pool block
}

TEST(AsioRules, SampleTypesAndFormats)
{
    struct Case {
        ULONG type;
        USHORT bits, valid;
        ULONG bytes;
        ULONG reverse;
    } cases[] = {
        {16, 16, 16, 2, 16}, {17, 24, 24, 3, 17}, {18, 32, 32, 4, 18}, {24, 32, 16, 4, 24},
        {25, 32, 18, 4, 18}, {26, 32, 20, 4, 18}, {27, 32, 24, 4, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        USHORT bits = 0, valid = 0;
        ASSERT_TRUE(AsioFormatBits(c.type, &bits, &valid));
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(AsioBytesPerSample(c.type), c.bytes);
        EXPECT_EQ(AsioSampleTypeOfFormat(ExtensibleFormat(2, 48000, bits, valid, KSDATAFORMAT_SUBTYPE_PCM)), c.reverse);
    }
    USHORT bits, valid;
    // The DSD type has no PCM bit layout, and 99 is unknown.
    EXPECT_FALSE(AsioFormatBits(AsioDSDInt8MSB1, &bits, &valid));
    EXPECT_FALSE(AsioFormatBits(99, &bits, &valid));
    EXPECT_EQ(AsioBytesPerSample(99), 0u);
    EXPECT_EQ(AsioSampleTypeOfFormat(ExtensibleFormat(2, 44100, 64, 64, KSDATAFORMAT_SUBTYPE_DSD)), 0u);
}

TEST(AsioRules, RatesByMode)
{
    const auto pcm = ExtensibleFormat(2, 48000, 16, 16, KSDATAFORMAT_SUBTYPE_PCM);
    EXPECT_TRUE(AsioFormatOffersRate(pcm, AsioModePcm, 48000));
    EXPECT_FALSE(AsioFormatOffersRate(pcm, AsioModePcm, 44100));
    EXPECT_FALSE(AsioFormatOffersRate(pcm, AsioModeDsd, 48000));
    // An unknown mode never offers a rate.
    EXPECT_FALSE(AsioFormatOffersRate(pcm, 7, 48000));

    // A DSD format lists its rate by the rate rule: bit rate / bits / channel pairs.
    const auto dsd = ExtensibleFormat(2, 44100, 64, 64, KSDATAFORMAT_SUBTYPE_DSD);
    // 2822400 / 64 bits / 1 pair = 44100, the format's rate.
    EXPECT_TRUE(AsioFormatOffersRate(dsd, AsioModeDsd, 2822400));
    EXPECT_FALSE(AsioFormatOffersRate(dsd, AsioModeDsd, 5644800));
    const auto dsd16 = ExtensibleFormat(2, 176400, 16, 16, KSDATAFORMAT_SUBTYPE_DSD);
    // 2822400 / 16 / 1 = 176400.
    EXPECT_TRUE(AsioFormatOffersRate(dsd16, AsioModeDsd, 2822400));
    // One channel (no pair) or no bits: the rule has no answer, so the rate is not offered.
    EXPECT_FALSE(
        AsioFormatOffersRate(ExtensibleFormat(1, 44100, 64, 64, KSDATAFORMAT_SUBTYPE_DSD), AsioModeDsd, 2822400));
    EXPECT_FALSE(
        AsioFormatOffersRate(ExtensibleFormat(2, 44100, 0, 0, KSDATAFORMAT_SUBTYPE_DSD), AsioModeDsd, 2822400));

    EXPECT_TRUE(AsioRateSuitsMode(192000, AsioModePcm));
    EXPECT_FALSE(AsioRateSuitsMode(2822400, AsioModePcm));
    EXPECT_FALSE(AsioRateSuitsMode(0, AsioModePcm));
    EXPECT_TRUE(AsioRateSuitsMode(2822400, AsioModeDsd));
    EXPECT_FALSE(AsioRateSuitsMode(48000, AsioModeDsd));
}

// Test buffer laid out as the mapped header followed by `size` data bytes, with the header fields
// the ring code reads.
struct Ring {
    explicit Ring(ULONG size, ULONG direction, ULONG channels = 2) : memory(kAsioBufferHeaderBytes + size)
    {
        State()->Size = size;
        State()->Direction = direction;
        State()->ChannelCount = channels;
    }
    AsioBufferState* State() { return reinterpret_cast<AsioBufferState*>(memory.data()); }
    std::vector<UCHAR> memory;
};

TEST(AsioRules, RenderRingStartsOnePartBeforeTheEndForShortBuffers)
{
    struct Case {
        ULONG frames;
        ULONG position;
        ULONG threshold;
    } cases[] = {
        {96, 7680 - 2 * 2 * 48, 2 * 2 * 48 * 2},  // 2 ms: two 1 ms parts
        {48, 7680 - 2 * 2 * 48, 2 * 2 * 48 * 2},  // below 2 ms counts as 2
        {480, 0, 2 * 2 * 2 * 48 * 4},             // 10 ms: 2 ms parts, 4 ahead
        {960, 0, 2 * 2 * 5 * 48 * 3},             // 20 ms: 5 ms parts, 3 ahead
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        Ring ring(7680, 0);
        // Stale values, so that reset clearing them is visible.
        ring.State()->Position = 17;
        ring.State()->PacketCount = 9;
        AsioResetRing(ring.State(), 7680, c.frames, 48000, AsioModePcm, 2);
        EXPECT_EQ(ring.State()->Position, c.position);
        EXPECT_EQ(ring.State()->SecondPosition, c.position);
        EXPECT_EQ(ring.State()->FillThreshold, c.threshold);
        EXPECT_EQ(ring.State()->PacketCount, 0u);
    }
    Ring capture(7680, 1);
    capture.State()->Position = 17;
    AsioResetRing(capture.State(), 7680, 96, 48000, AsioModePcm, 2);
    // Capture starts at 0 with no fill threshold.
    EXPECT_EQ(capture.State()->Position, 0u);
    EXPECT_EQ(capture.State()->FillThreshold, 0u);
}

TEST(AsioRules, RingCopiesWrapAndDistrustTheMappedHeader)
{
    Ring ring(16, 0);
    for (UCHAR i = 0; i < 16; ++i)
        ring.State()->Data[i] = i;
    UCHAR out[12] = {};
    ring.State()->Position = 10;
    // 12 bytes from 10 in a 16-byte ring take 10–15 then 0–5, and Position ends at (10 + 12) % 16
    // = 6.
    AsioRingRead(ring.State(), 16, out, 12);
    const UCHAR expected[12] = {10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5};
    EXPECT_EQ(std::memcmp(out, expected, 12), 0);
    EXPECT_EQ(ring.State()->Position, 6u);

    // The host may write anything into the mapped header: neither its size nor a position
    // beyond the ring moves a copy outside the ring.
    ring.State()->Size = 0x7FFFFFFF;
    ring.State()->Position = 0x40000000;
    const UCHAR in[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    // The size argument, not the header, bounds the copy: it lands at Data[0] and Position ends at
    // 4.
    AsioRingWrite(ring.State(), 16, in, 4);
    EXPECT_EQ(ring.State()->Data[0], 0xA1);
    EXPECT_EQ(ring.State()->Position, 4u);

    // A transfer as big as the ring is ignored.
    UCHAR big[16];
    std::memset(big, 0xEE, sizeof big);
    AsioRingWrite(ring.State(), 16, big, 16);
    // Data[5] still holds 5 and Position is unchanged, so nothing was written.
    EXPECT_EQ(ring.State()->Data[5], 5);
    EXPECT_EQ(ring.State()->Position, 4u);
}

}  // namespace
