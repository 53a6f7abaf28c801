/*
 * Checks the element-wise vector routines, extremes, reversal, Perm-spectrum products and slope
 * fill of ipps.h on small hand-computed inputs, plus long random runs for the extremes and
 * reversal. Expected values are exact in float, so results are compared with exact equality. The
 * table-driven test feeds the shared constants kA and kB through each case's lambda, which writes
 * into a fresh copy of kB, so in-place cases start from kB.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ipps.h"
#include "test_signal.h"

namespace {

using Vec = std::vector<float>;

const Vec kA = {1.0f, -2.0f, 3.5f, 0.0f, -0.25f};
const Vec kB = {0.5f, 4.0f, -1.0f, 2.0f, 8.0f};

struct OpCase {
    std::string name;
    // Any Vec outputs in this table are compared exactly.
    std::function<IppStatus(Vec&)> run;  // fills the out vector (starts as a copy of kB)
    Vec want;
};

TEST(VectorTest, ElementwiseOperations)
{
    // For example, AddProductC gives kB + 2*kA = {0.5+2, 4-4, -1+7, 2+0, 8-0.5}, and MulC_I by -1
    // negates kB.
    const std::vector<OpCase> cases = {
        {"Set", [](Vec& o) { return ippsSet_32f(1.5f, o.data(), 5); }, {1.5f, 1.5f, 1.5f, 1.5f, 1.5f}},
        {"Zero", [](Vec& o) { return ippsZero_32f(o.data(), 5); }, {0, 0, 0, 0, 0}},
        {"Copy", [](Vec& o) { return ippsCopy_32f(kA.data(), o.data(), 5); }, kA},
        {"Flip", [](Vec& o) { return ippsFlip_32f(kA.data(), o.data(), 5); }, {-0.25f, 0.0f, 3.5f, -2.0f, 1.0f}},
        {"Flip_I", [](Vec& o) { return ippsFlip_32f_I(o.data(), 4); }, {2.0f, -1.0f, 4.0f, 0.5f, 8.0f}},
        {"Add", [](Vec& o) { return ippsAdd_32f(kA.data(), kB.data(), o.data(), 5); }, {1.5f, 2.0f, 2.5f, 2.0f, 7.75f}},
        {"Add_I", [](Vec& o) { return ippsAdd_32f_I(kA.data(), o.data(), 5); }, {1.5f, 2.0f, 2.5f, 2.0f, 7.75f}},
        // The first operand is subtracted from the second.
        {"Sub",
         [](Vec& o) { return ippsSub_32f(kA.data(), kB.data(), o.data(), 5); },
         {-0.5f, 6.0f, -4.5f, 2.0f, 8.25f}},
        {"Sub_I", [](Vec& o) { return ippsSub_32f_I(kA.data(), o.data(), 5); }, {-0.5f, 6.0f, -4.5f, 2.0f, 8.25f}},
        {"Mul",
         [](Vec& o) { return ippsMul_32f(kA.data(), kB.data(), o.data(), 5); },
         {0.5f, -8.0f, -3.5f, 0.0f, -2.0f}},
        {"Mul_I", [](Vec& o) { return ippsMul_32f_I(kA.data(), o.data(), 5); }, {0.5f, -8.0f, -3.5f, 0.0f, -2.0f}},
        {"MulC", [](Vec& o) { return ippsMulC_32f(kA.data(), 2.0f, o.data(), 5); }, {2.0f, -4.0f, 7.0f, 0.0f, -0.5f}},
        {"MulC_I", [](Vec& o) { return ippsMulC_32f_I(-1.0f, o.data(), 5); }, {-0.5f, -4.0f, 1.0f, -2.0f, -8.0f}},
        {"AddProductC",
         [](Vec& o) { return ippsAddProductC_32f(kA.data(), 2.0f, o.data(), 5); },
         {2.5f, 0.0f, 6.0f, 2.0f, 7.5f}},
        {"Abs", [](Vec& o) { return ippsAbs_32f(kA.data(), o.data(), 5); }, {1.0f, 2.0f, 3.5f, 0.0f, 0.25f}},
        {"Abs_I", [](Vec& o) { return ippsAbs_32f_I(o.data(), 5); }, {0.5f, 4.0f, 1.0f, 2.0f, 8.0f}},
    };
    for (const OpCase& c : cases) {
        // A fresh copy for each case keeps in-place results from leaking into the next case.
        Vec out = kB;
        EXPECT_EQ(ippStsNoErr, c.run(out)) << c.name;
        EXPECT_EQ(c.want, out) << c.name;
    }
}

TEST(VectorTest, MaxAndMin)
{
    float m = 0.0f;
    ASSERT_EQ(ippStsNoErr, ippsMax_32f(kA.data(), 5, &m));
    EXPECT_EQ(3.5f, m);
    ASSERT_EQ(ippStsNoErr, ippsMin_32f(kA.data(), 5, &m));
    EXPECT_EQ(-2.0f, m);
    // A one-element run starting at kA[1] returns that element, -2.
    ASSERT_EQ(ippStsNoErr, ippsMax_32f(kA.data() + 1, 1, &m));
    EXPECT_EQ(-2.0f, m);
}

// Long runs go through the vector loops: the extreme is found wherever it lies (in any lane
// of any running vector or in the tail), and the element loop's answers for zeros and NaN hold.
TEST(VectorTest, MaxAndMinOfLongRunsFindTheExtremeAnywhere)
{
    // The lengths include ones that are not multiples of small powers of two, so a tail is left
    // after the vector loops.
    for (int len : {17, 33, 40, 128, 131}) {
        const Vec noise = dsptest::RandomSignal(len, 11);
        for (int at = 0; at < len; ++at) {
            Vec x = noise;
            // The noise lies in [-1, 1), so the planted 2.0 or -2.0 is the only extreme wherever
            // it is placed.
            x[at] = 2.0f;
            float m = 0.0f;
            ASSERT_EQ(ippStsNoErr, ippsMax_32f(x.data(), len, &m));
            ASSERT_EQ(2.0f, m) << "length " << len << ", at " << at;
            x[at] = -2.0f;
            ASSERT_EQ(ippStsNoErr, ippsMin_32f(x.data(), len, &m));
            ASSERT_EQ(-2.0f, m) << "length " << len << ", at " << at;
        }
    }
    Vec x(40, -1.0f);
    x[5] = -0.0f;  // the first zero decides the sign
    x[30] = 0.0f;
    // m starts nonzero, so a store of zero is visible.
    float m = 1.0f;
    ASSERT_EQ(ippStsNoErr, ippsMax_32f(x.data(), 40, &m));
    EXPECT_TRUE(m == 0.0f && std::signbit(m));
    x[17] = std::nanf("");  // passed over past the first element
    ASSERT_EQ(ippStsNoErr, ippsMax_32f(x.data(), 40, &m));
    EXPECT_TRUE(m == 0.0f && std::signbit(m));
    x[0] = std::nanf("");  // the answer when first
    ASSERT_EQ(ippStsNoErr, ippsMin_32f(x.data(), 40, &m));
    EXPECT_TRUE(std::isnan(m));
}

TEST(VectorTest, FlipOfALongRunReversesIt)
{
    const Vec x = dsptest::RandomSignal(37, 12);
    Vec out(37);
    ASSERT_EQ(ippStsNoErr, ippsFlip_32f(x.data(), out.data(), 37));
    EXPECT_EQ(Vec(x.rbegin(), x.rend()), out);
}

TEST(VectorTest, LengthAndPointerErrorsLeaveDataAlone)
{
    Vec out = kB;
    // Size errors cover a length of 0 and a negative length.
    EXPECT_EQ(ippStsSizeErr, ippsAdd_32f(kA.data(), kB.data(), out.data(), 0));
    EXPECT_EQ(ippStsSizeErr, ippsSet_32f(1.0f, out.data(), -1));
    EXPECT_EQ(ippStsNullPtrErr, ippsCopy_32f(nullptr, out.data(), 5));
    float m = 7.0f;
    EXPECT_EQ(ippStsNullPtrErr, ippsMax_32f(kA.data(), 5, nullptr));
    EXPECT_EQ(ippStsSizeErr, ippsMin_32f(kA.data(), 0, &m));
    // Each failing call must leave out and m untouched.
    EXPECT_EQ(kB, out);
    EXPECT_EQ(7.0f, m);
}

TEST(VectorTest, MulPermMultipliesPackedSpectra)
{
    // Re0, Re(n/2), then (1 + 2i)(3 - i) = 5 + 5i and (0 + 1i)(0 + 1i) = -1.
    const Vec a = {2.0f, -1.0f, 1.0f, 2.0f, 0.0f, 1.0f};
    // In Perm layout for n = 6, b holds Re0 = 3, Re3 = 4, bin 1 = 3 - i and bin 2 = 0 + i.
    const Vec b = {3.0f, 4.0f, 3.0f, -1.0f, 0.0f, 1.0f};
    Vec out(6);
    // The products are 2*3 = 6, -1*4 = -4, 5 + 5i and -1 + 0i.
    ASSERT_EQ(ippStsNoErr, ippsMulPerm_32f(a.data(), b.data(), out.data(), 6));
    EXPECT_EQ((Vec{6.0f, -4.0f, 5.0f, 5.0f, -1.0f, 0.0f}), out);
    Vec in = b;
    ASSERT_EQ(ippStsNoErr, ippsMulPerm_32f_I(a.data(), in.data(), 6));
    EXPECT_EQ(out, in);
    // An odd length cannot be a Perm buffer, so 5 is refused.
    EXPECT_EQ(ippStsSizeErr, ippsMulPerm_32f(a.data(), b.data(), out.data(), 5));

    // The multiply-accumulate adds the same product.
    Vec acc = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    ASSERT_EQ(ippStsNoErr, ippsAddProductPerm_32f(a.data(), b.data(), acc.data(), 6));
    // Each entry is 1 plus the product checked above.
    EXPECT_EQ((Vec{7.0f, -3.0f, 6.0f, 6.0f, 0.0f, 1.0f}), acc);
    // An odd length of 3 is refused here too.
    EXPECT_EQ(ippStsSizeErr, ippsAddProductPerm_32f(a.data(), b.data(), acc.data(), 3));
}

}  // namespace

namespace {

TEST(VectorTest, AddProductAndSlope)
{
    Vec acc = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    ASSERT_EQ(ippStsNoErr, ippsAddProduct_32f(kA.data(), kB.data(), acc.data(), 5));
    for (int i = 0; i < 5; ++i) {
        // Compared exactly, because kA*kB + 1 is exact in float for these values.
        EXPECT_EQ(1.0f + kA[i] * kB[i], acc[i]);
    }
    Vec ramp(4);
    // Starting at 1.0 with a step of -0.25 gives 1, 0.75, 0.5, 0.25.
    ASSERT_EQ(ippStsNoErr, ippsVectorSlope_32f(ramp.data(), 4, 1.0, -0.25));
    EXPECT_EQ((Vec{1.0f, 0.75f, 0.5f, 0.25f}), ramp);
    EXPECT_EQ(ippStsSizeErr, ippsVectorSlope_32f(ramp.data(), 0, 0.0, 1.0));
    EXPECT_EQ(ippStsNullPtrErr, ippsAddProduct_32f(kA.data(), nullptr, acc.data(), 5));
}

}  // namespace
