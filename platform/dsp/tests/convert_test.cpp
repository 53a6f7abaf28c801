/*
 * Checks the public conversion calls (float to 16, 24 and 32-bit integers with a scale factor, the
 * reverse, and interleaving of channel planes) against worked cases and against a reference
 * written in double. In the cases, a float-to-integer scale of -15 multiplies by 2^15, and an
 * integer-to-float scale of 15 divides by 2^15. ReferenceRound and ReferenceToInteger give the
 * expected result one sample at a time. The last test compares every output sample with them over
 * several lengths, round modes and scales.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "ipps.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One input, converted once to 16 and once to 32 bits with the same mode and scale. For example,
// 1.0 at scale -15 is 32768: that fits 32 bits but saturates to 32767 in 16 bits.
struct RoundCase {
    float in;
    IppRoundMode mode;
    int scale;
    int32_t out16;
    int32_t out32;
};

// Values chosen at the rounding ties and at both ends of each range.
const RoundCase kRoundCases[] = {
    {0.5f / 32768, ippRndZero, -15, 0, 0},
    {0.5f / 32768, ippRndNear, -15, 0, 0},
    {1.5f / 32768, ippRndNear, -15, 2, 2},
    {-2.5f / 32768, ippRndNear, -15, -2, -2},
    {-2.5f / 32768, ippRndFinancial, -15, -3, -3},
    {-2.7f / 32768, ippRndZero, -15, -2, -2},
    {1.0f, ippRndZero, -15, 32767, 32768},
    {-1.0f, ippRndZero, -15, -32768, -32768},
    {1.0f, ippRndZero, -31, 32767, INT32_MAX},
    {-1.0f, ippRndZero, -31, -32768, INT32_MIN},
    {-1.5f, ippRndNear, -31, -32768, INT32_MIN},
    {kInf, ippRndNear, 0, 32767, INT32_MAX},
    {-kInf, ippRndZero, 0, -32768, INT32_MIN},
    {kNaN, ippRndNear, 0, 0, 0},
    {100.75f, ippRndZero, 0, 100, 100},
    {100.75f, ippRndNear, 2, 25, 25},
};

TEST(ConvertTest, FloatToIntegerRoundsAndSaturates)
{
    for (const RoundCase& c : kRoundCases) {
        SCOPED_TRACE(testing::Message() << c.in << " mode " << c.mode << " scale " << c.scale);
        // Outputs start at 99, so a call that returns no error but writes nothing still fails.
        Ipp16s out16 = 99;
        Ipp32s out32 = 99;
        ASSERT_EQ(ippStsNoErr, ippsConvert_32f16s_Sfs(&c.in, &out16, 1, c.mode, c.scale));
        ASSERT_EQ(ippStsNoErr, ippsConvert_32f32s_Sfs(&c.in, &out32, 1, c.mode, c.scale));
        EXPECT_EQ(c.out16, out16);
        EXPECT_EQ(c.out32, out32);
    }
}

// Puts the three bytes in the low 24 bits, low byte first, then shifts left and arithmetic-right
// by 8 to copy bit 23 into the top byte. For example, bytes 00 00 80 give 0x800000, read as
// -8388608.
int32_t Load24(const Ipp8u* p) { return static_cast<int32_t>((p[0] | (p[1] << 8) | (p[2] << 16)) << 8) >> 8; }

TEST(ConvertTest, FloatTo24BitPacksRoundsToEvenAndSaturates)
{
    const float in[] = {0.0f, 1.0f, -1.0f, 2.5f / 8388608, 3.5f / 8388608, -0.5f, 0.25f, kNaN};
    // At scale -23, 2.5 and 3.5 are ties that go to the even 2 and 4. 1.0 is 8388608 and clips to
    // 8388607, and NaN gives 0.
    const int32_t want[] = {0, 8388607, -8388608, 2, 4, -4194304, 2097152, 0};
    Ipp8u out[3 * 8];
    ASSERT_EQ(ippStsNoErr, ippsConvert_32f24s_Sfs(in, out, 8, -23));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(want[i], Load24(out + 3 * i)) << "sample " << i;
    }
    // Little-endian byte order.
    EXPECT_EQ(0x00, out[6]);
    // Sample 2 is -1.0, that is 0x800000, so bytes 6, 7 and 8 must be 00 00 80.
    EXPECT_EQ(0x00, out[7]);
    EXPECT_EQ(0x80, out[8]);
}

TEST(ConvertTest, IntegerToFloatScalesExactly)
{
    const Ipp16s in16[] = {0, 1, -1, 32767, -32768};
    // Five packed samples: 0, 1, -1, 0x7FFFFF and 0x800000.
    const Ipp8u in24[] = {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80};
    // At scale 31, 256 becomes 2^8 / 2^31 = 2^-23, which is why want32 reuses 1/8388608.
    const Ipp32s in32[] = {0, 1 << 8, -(1 << 8), INT32_MAX, INT32_MIN};
    const float want16[] = {0.0f, 1.0f / 32768, -1.0f / 32768, 32767.0f / 32768, -1.0f};
    const float want24[] = {0.0f, 1.0f / 8388608, -1.0f / 8388608, 8388607.0f / 8388608, -1.0f};
    // INT32_MAX does not fit a float mantissa: it rounds to 2^31, i.e. 1.0.
    const float want32[] = {0.0f, 1.0f / 8388608, -1.0f / 8388608, 1.0f, -1.0f};
    float out[5];
    ASSERT_EQ(ippStsNoErr, ippsConvert_16s32f_Sfs(in16, out, 5, 15));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(want16[i], out[i]) << i;
    ASSERT_EQ(ippStsNoErr, ippsConvert_24s32f_Sfs(in24, out, 5, 23));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(want24[i], out[i]) << i;
    ASSERT_EQ(ippStsNoErr, ippsConvert_32s32f_Sfs(in32, out, 5, 31));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(want32[i], out[i]) << i;
}

TEST(ConvertTest, Int16RoundTripIsLossless)
{
    std::vector<Ipp16s> in(65536);
    for (int i = 0; i < 65536; ++i)
        in[i] = static_cast<Ipp16s>(i - 32768);
    std::vector<float> f(65536);
    std::vector<Ipp16s> back(65536);
    ASSERT_EQ(ippStsNoErr, ippsConvert_16s32f_Sfs(in.data(), f.data(), 65536, 15));
    // Each int16 divided by 32768 is exact in a float, so scaling back gives an exact integer and
    // truncation loses nothing.
    ASSERT_EQ(ippStsNoErr, ippsConvert_32f16s_Sfs(f.data(), back.data(), 65536, ippRndZero, -15));
    EXPECT_EQ(in, back);
}

TEST(ConvertTest, BadArgumentsWriteNothing)
{
    float f = 0.5f;
    Ipp16s out = 7;
    EXPECT_EQ(ippStsSizeErr, ippsConvert_32f16s_Sfs(&f, &out, 0, ippRndZero, 0));
    EXPECT_EQ(ippStsNullPtrErr, ippsConvert_32f16s_Sfs(nullptr, &out, 1, ippRndZero, 0));
    EXPECT_EQ(ippStsBadArgErr, ippsConvert_32f16s_Sfs(&f, &out, 1, static_cast<IppRoundMode>(9), 0));
    // Three calls fail for different reasons: zero length, null source and an unknown mode. Out
    // keeps its 7, so none of them wrote.
    EXPECT_EQ(7, out);
}

TEST(ConvertTest, InterleaveAndDeinterleaveAreInverse)
{
    const float a[] = {1, 2, 3};
    const float b[] = {4, 5, 6};
    const Ipp32f* const planes[] = {a, b};
    float inter[6];
    // The output takes one sample from each plane in turn: a[0], b[0], a[1] and so on.
    ASSERT_EQ(ippStsNoErr, ippsInterleave_32f(planes, 2, 3, inter));
    const float want[] = {1, 4, 2, 5, 3, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(want[i], inter[i]);

    float c[3], d[3];
    Ipp32f* const out[] = {c, d};
    ASSERT_EQ(ippStsNoErr, ippsDeinterleave_32f(inter, 2, 3, out));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a[i], c[i]);
        EXPECT_EQ(b[i], d[i]);
    }
    EXPECT_EQ(ippStsNumChannelsErr, ippsInterleave_32f(planes, 0, 3, inter));
    Ipp32f* const missing[] = {c, nullptr};
    EXPECT_EQ(ippStsNullPtrErr, ippsDeinterleave_32f(inter, 2, 3, missing));
}

}  // namespace

namespace {

// The rules in double, one sample at a time: the reference the vector paths must equal.
int64_t ReferenceRound(double v, IppRoundMode mode)
{
    // t is v with its fraction dropped, and f keeps the sign of v.
    const double t = std::trunc(v);
    const double f = v - t;
    if (mode == ippRndZero) return static_cast<int64_t>(t);
    // Financial rounds ties away from zero: -2.5 gives -3.
    if (mode == ippRndFinancial) return static_cast<int64_t>(f >= 0.5 ? t + 1 : (f <= -0.5 ? t - 1 : t));
    // Near rounds ties to even. An odd t means t±1 is even: 1.5 gives 2, but 2.5 stays 2.
    const bool odd = std::fmod(t, 2.0) != 0.0;
    if (f > 0.5 || (f == 0.5 && odd)) return static_cast<int64_t>(t + 1);
    if (f < -0.5 || (f == -0.5 && odd)) return static_cast<int64_t>(t - 1);
    return static_cast<int64_t>(t);
}

int32_t ReferenceToInteger(float x, int scale, IppRoundMode mode, int32_t lo, int32_t hi)
{
    // Multiplying a float by a power of two is exact in double for these scales.
    const double v = std::ldexp(static_cast<double>(x), -scale);
    // Only NaN compares unequal to itself; it maps to 0.
    if (v != v) return 0;
    // These range tests run before any cast, so infinities and huge values saturate instead of
    // reaching static_cast.
    if (v <= lo) return lo;
    if (v >= hi + 1.0) return hi;
    const int64_t r = ReferenceRound(v, mode);
    // Catches rounding up past a bound: 32767.6 under Near rounds to 32768, which clamps to 32767.
    return static_cast<int32_t>(r < lo ? lo : (r > hi ? hi : r));
}

std::vector<float> EdgeAndRandomValues(int count)
{
    std::vector<float> v = {0.0f, -0.0f, kNaN, kInf, -kInf, 1.0f, -1.0f, 0.99999994f, -0.99999994f};
    for (int k = -3; k <= 3; ++k) {
        // Half steps of the 16, 24 and 32-bit ranges, so scales -15, -23 and -31 each meet exact
        // ties.
        v.push_back((k + 0.5f) / 32768);
        v.push_back((k + 0.5f) / 8388608);
        v.push_back((k + 0.5f) / 2147483648.0f);
    }
    uint32_t state = 12345;
    while (static_cast<int>(v.size()) < count) {
        state = state * 1664525u + 1013904223u;
        // The rest spread over about [-1.25, 1.25), so some samples clip.
        v.push_back((static_cast<float>(state >> 8) / 8388608.0f - 1.0f) * 1.25f);
    }
    return v;
}

TEST(ConvertTest, VectorPathsEqualTheScalarRulesOnEveryLength)
{
    const std::vector<float> values = EdgeAndRandomValues(1037);
    // The lengths sit on and around 4 and 256, plus an odd total.
    for (int len : {1, 3, 4, 5, 255, 256, 257, 1037}) {
        for (IppRoundMode mode : {ippRndZero, ippRndNear, ippRndFinancial}) {
            for (int scale : {-15, -23, -31, 0, 3}) {
                SCOPED_TRACE(testing::Message() << "len " << len << " mode " << mode << " scale " << scale);
                std::vector<Ipp16s> out16(len);
                std::vector<Ipp32s> out32(len);
                ASSERT_EQ(ippStsNoErr, ippsConvert_32f16s_Sfs(values.data(), out16.data(), len, mode, scale));
                ASSERT_EQ(ippStsNoErr, ippsConvert_32f32s_Sfs(values.data(), out32.data(), len, mode, scale));
                for (int i = 0; i < len; ++i) {
                    ASSERT_EQ(ReferenceToInteger(values[i], scale, mode, INT16_MIN, INT16_MAX), out16[i]) << values[i];
                    ASSERT_EQ(ReferenceToInteger(values[i], scale, mode, INT32_MIN, INT32_MAX), out32[i]) << values[i];
                }
            }
        }
        // The 24-bit pack is checked against the Near reference. Unpacking must then give that
        // integer divided by 2^23 exactly.
        std::vector<Ipp8u> packed(3 * len);
        ASSERT_EQ(ippStsNoErr, ippsConvert_32f24s_Sfs(values.data(), packed.data(), len, -23));
        std::vector<float> back(len);
        ASSERT_EQ(ippStsNoErr, ippsConvert_24s32f_Sfs(packed.data(), back.data(), len, 23));
        for (int i = 0; i < len; ++i) {
            const int32_t want = ReferenceToInteger(values[i], -23, ippRndNear, -(1 << 23), (1 << 23) - 1);
            ASSERT_EQ(want, Load24(&packed[3 * i])) << values[i];
            ASSERT_EQ(static_cast<float>(want / 8388608.0), back[i]);
        }
    }
}

}  // namespace
