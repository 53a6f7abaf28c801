#include <gtest/gtest.h>

#include <cmath>

#include "effects/DspMath.h"

namespace {

TEST(DspMathTest, NearestIntRoundsHalfAwayFromZero)
{
    const struct {
        double in;
        LONG out;
    } cases[] = {{0.0, 0}, {2.5, 3}, {-2.5, -3}, {2.49, 2}, {-0.4, 0}, {-0.6, -1}, {199.5, 200}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.out, NearestInt(c.in)) << c.in;
    }
}

TEST(DspMathTest, FastPowFollowsItsTables)
{
    const struct {
        float base;
        float exponent;
        double want;
    } cases[] = {
        {10.0f, 0.05f, std::pow(10.0, 10.0 / 200)},  // t[10]
        {10.0f, -1.5f, std::sqrt(10.0) / 100},       // t[100] / 10 / 10
        {10.0f, 0.0f, 1.0},
        {10.0f, 2.0f, 100.0},
        {10.0f, -1.0f, 0.1},  // t[200] divided twice
        {10.0f, -0.3f, std::pow(10.0, 140.0 / 200) / 10},
        {10.0f, 0.0012f, 1.0},  // resolution of 1/200
        {2.0f, 3.0f, 8.0},
        {2.0f, 15.2f, 32768.0},
        {3.0f, 2.0f, 0.0},  // no table for other bases
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(static_cast<float>(c.want), FastPow(c.base, c.exponent)) << c.base << "^" << c.exponent;
    }
}

TEST(DspMathTest, FastPowDecibelsToGainStaysNearTheTruePower)
{
    // Software-volume use: 10^(dB / 20) over the range of the level controls.
    for (double db = -96.0; db <= 24.0; db += 0.37) {
        const double want = std::pow(10.0, db / 20.0);
        EXPECT_NEAR(want, FastPow(10.0f, static_cast<float>(db / 20.0)), want * 6e-3) << db;
    }
}

TEST(DspMathTest, FastPowOutsideItsRangeStaysDefined)
{
    // Base 2 is kept within its 16-entry table; huge decades give infinity or zero at once.
    EXPECT_FLOAT_EQ(32768.0f, FastPow(2.0f, 40.0f));
    EXPECT_FLOAT_EQ(1.0f, FastPow(2.0f, -3.0f));
    EXPECT_TRUE(std::isinf(FastPow(10.0f, 1e9f)));
    EXPECT_EQ(0.0f, FastPow(10.0f, -1e9f));
    EXPECT_EQ(0.0f, FastPow(10.0f, -1638.4f));  // a level of minus infinity (0x80000000)
}

TEST(DspMathTest, FastSqrtInterpolatesItsTable)
{
    EXPECT_EQ(2.0f, FastSqrt(4.0f));        // table entry 0, exactly
    EXPECT_EQ(1.4142135f, FastSqrt(2.0f));  // odd exponent
    EXPECT_EQ(0.5f, FastSqrt(0.25f));
    EXPECT_EQ(1.22474487f, FastSqrt(1.5f));  // entry 16, no interpolation
    EXPECT_FLOAT_EQ(0.25f * 1.4142135f, FastSqrt(0.125f));
    EXPECT_EQ(0.0f, FastSqrt(0.0f));
    for (float x = 1e-4f; x < 1e4f; x *= 1.013f) {
        EXPECT_NEAR(std::sqrt(x), FastSqrt(x), std::sqrt(x) * 2e-4) << x;
    }
}

}  // namespace
