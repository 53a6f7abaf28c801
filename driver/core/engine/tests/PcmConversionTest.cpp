/*
 * Checks that interleaved integer PCM converts into separate per-channel float planes with
 * PcmToFloat and back with FloatToPcm, and which formats CanConvertPcm accepts. Each round-trip
 * test builds a format with PcmFormat and a Planes holder, converts into the planes, and compares
 * selected plane values with the sample scaled by its full-scale count. It then converts back into
 * the same buffer and expects the original bytes.
 */
#include "PcmConversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

EngineFormat PcmFormat(USHORT channels, USHORT bits)
{
    EngineFormat format = {};
    format.Format.wFormatTag = WAVE_FORMAT_PCM;
    format.Format.nChannels = channels;
    format.Format.nSamplesPerSec = 48000;
    format.Format.wBitsPerSample = bits;
    // Block alignment is channels times sample bytes, so 2 channels of 16 bits give 4. The
    // padded-format tests overwrite it afterwards.
    format.Format.nBlockAlign = static_cast<USHORT>(channels * bits / 8);
    return format;
}

// Holds the work buffer and eight planes of 512 floats each. The constructor points each plane at
// its storage vector, which is never resized, so the pointers stay valid.
struct Planes {
    std::vector<FLOAT> work = std::vector<FLOAT>(kEngineWorkSamples);
    std::vector<std::vector<FLOAT>> storage = std::vector<std::vector<FLOAT>>(8, std::vector<FLOAT>(512));
    FLOAT* planes[8];
    Planes()
    {
        for (int c = 0; c < 8; ++c)
            planes[c] = storage[c].data();
    }
};

// Packs each value into three little-endian bytes, low byte first, so -1 becomes three 0xFF bytes.
std::vector<uint8_t> Pack24(const std::vector<int32_t>& values)
{
    std::vector<uint8_t> bytes;
    for (int32_t v : values) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v >> 16));
    }
    return bytes;
}

TEST(PcmConversion, SixteenBitRoundTripIsExactAndScaled)
{
    std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 12345, -12345, 16384};
    auto original = samples;
    Planes p;
    EngineFormat format = PcmFormat(2, 16);
    // Four stereo frames: channel 0 takes the even indices (0, -1, -32768, -12345) and channel 1
    // the odd ones. The divisor is 32768, so -32768 maps to exactly -1.0.
    PcmToFloat(samples.data(), 4, format, p.work.data(), p.planes);
    EXPECT_FLOAT_EQ(p.planes[1][1], 32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(p.planes[0][1], -1.0f / 32768.0f);
    EXPECT_FLOAT_EQ(p.planes[0][2], -1.0f);
    EXPECT_FLOAT_EQ(p.planes[0][3], -12345.0f / 32768.0f);
    FloatToPcm(samples.data(), 4, format, p.work.data(), p.planes);
    EXPECT_EQ(samples, original);
}

TEST(PcmConversion, TwentyFourBitRoundTripIsExact)
{
    std::vector<int32_t> values = {0, 1, -1, 8388607, -8388608, 1234567, -7654321, 3};
    auto bytes = Pack24(values);
    auto original = bytes;
    Planes p;
    EngineFormat format = PcmFormat(1, 24);
    // Eight mono frames scaled by 8388608, so -8388608 maps to -1.0 and 8388607 falls just below
    // 1.0.
    PcmToFloat(bytes.data(), 8, format, p.work.data(), p.planes);
    EXPECT_FLOAT_EQ(p.planes[0][3], 8388607.0f / 8388608.0f);
    EXPECT_FLOAT_EQ(p.planes[0][4], -1.0f);
    FloatToPcm(bytes.data(), 8, format, p.work.data(), p.planes);
    EXPECT_EQ(bytes, original);
}

TEST(PcmConversion, ThirtyTwoBitRoundTripKeepsTheFloatMantissa)
{
    // Values with 24 significant bits survive; the full-scale maximum saturates back to itself.
    std::vector<int32_t> samples = {0, 256, -256, INT32_MIN, INT32_MAX, 0x12345600, -0x12345600, 1 << 30};
    auto original = samples;
    Planes p;
    EngineFormat format = PcmFormat(2, 32);
    PcmToFloat(samples.data(), 4, format, p.work.data(), p.planes);
    FloatToPcm(samples.data(), 4, format, p.work.data(), p.planes);
    EXPECT_EQ(samples, original);
}

TEST(PcmConversion, FloatToIntegerTruncatesTowardZeroAndSaturates)
{
    Planes p;
    // 16-bit: 1.75 LSB and -1.75 LSB truncate to 1 and -1; over range saturates.
    p.planes[0][0] = 1.75f / 32768.0f;
    p.planes[0][1] = -1.75f / 32768.0f;
    p.planes[0][2] = 2.0f;
    p.planes[0][3] = -2.0f;
    int16_t out16[4];
    FloatToPcm(out16, 4, PcmFormat(1, 16), p.work.data(), p.planes);
    EXPECT_EQ(out16[0], 1);
    EXPECT_EQ(out16[1], -1);
    EXPECT_EQ(out16[2], 32767);
    EXPECT_EQ(out16[3], -32768);
    // 24-bit follows the same rule.
    p.planes[0][0] = 1.75f / 8388608.0f;
    p.planes[0][1] = -1.75f / 8388608.0f;
    // Four 24-bit frames take 12 bytes.
    uint8_t out24[12];
    FloatToPcm(out24, 4, PcmFormat(1, 24), p.work.data(), p.planes);
    EXPECT_EQ(std::vector<uint8_t>(out24, out24 + 12), Pack24({1, -1, 8388607, -8388608}));
}

TEST(PcmConversion, OnlyConvertibleFormatsAreAccepted)
{
    // Eight channels match the eight planes; nine, zero channels or 8-bit samples are refused.
    EXPECT_TRUE(CanConvertPcm(PcmFormat(8, 16)));
    EXPECT_FALSE(CanConvertPcm(PcmFormat(9, 16)));
    EXPECT_FALSE(CanConvertPcm(PcmFormat(0, 16)));
    EXPECT_FALSE(CanConvertPcm(PcmFormat(2, 8)));
    // Block alignment 4 is less than the 6 bytes that two 24-bit samples need.
    EngineFormat narrow = PcmFormat(2, 24);
    narrow.Format.nBlockAlign = 4;
    EXPECT_FALSE(CanConvertPcm(narrow));
    // Frames with padding (24-bit samples in 4-byte slots, or a spare byte per frame) would be
    // read from the wrong offsets.
    EngineFormat padded = PcmFormat(2, 24);
    padded.Format.nBlockAlign = 8;
    EXPECT_FALSE(CanConvertPcm(padded));
    EngineFormat spare = PcmFormat(1, 16);
    spare.Format.nBlockAlign = 3;
    EXPECT_FALSE(CanConvertPcm(spare));
}

}  // namespace
