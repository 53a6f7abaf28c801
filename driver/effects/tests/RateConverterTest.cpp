/*
 * Tests the IIR stage and the rate converter against double-precision references defined here,
 * feeding the same random blocks to both and comparing sample by sample. RefStage filters each
 * block forward, puts the 64 forward outputs carried from the previous call in front, then filters
 * the whole run backward, so its output trails the input by 64 samples. The converter tests check
 * which rates get a usable integer factor, that Down and Up match the reference with decimation or
 * zero-stuffing, and that oversized blocks are refused.
 */
#include <cmath>
#include <vector>

#include "EffectsTestFixture.h"
#include "test_signal.h"
#include "effects/IirStage.h"
#include "effects/RateConverter.h"

namespace {

// Third-order IIR in double, direct form, state kept between calls.
class RefIir {
public:
    // taps holds eight values: the numerator b0..b3 first, then the denominator a0..a3.
    explicit RefIir(const FLOAT* taps)
    {
        for (int k = 0; k < 4; ++k) {
            b_[k] = taps[k];
            a_[k] = taps[4 + k];
        }
    }
    double Step(double x)
    {
        double y = b_[0] * x;
        for (int k = 1; k < 4; ++k)
            y += b_[k] * x_[k - 1] - a_[k] * y_[k - 1];
        // The whole sum is divided by a0 once, so the coefficients need not be normalised to a0 =
        // 1.
        y /= a_[0];
        // Shifting from the oldest slot down keeps x_[0] and y_[0] as the previous sample and
        // x_[2] and y_[2] as the one three steps back.
        for (int k = 2; k > 0; --k) {
            x_[k] = x_[k - 1];
            y_[k] = y_[k - 1];
        }
        x_[0] = x;
        y_[0] = y;
        return y;
    }

private:
    double b_[4], a_[4], x_[3] = {}, y_[3] = {};
};

// The forward-backward stage in double.
class RefStage {
public:
    explicit RefStage(LONG factor) : a_(CIirStage::Coefficients(factor)), b_(CIirStage::Coefficients(factor)) {}
    std::vector<double> Process(const std::vector<double>& x)
    {
        const size_t n = x.size();
        // forward starts with the last 64 forward outputs of the previous call (zeros on the first
        // call), so its length is 64 + n.
        std::vector<double> forward(history_.begin(), history_.end());
        for (double v : x)
            forward.push_back(a_.Step(v));
        std::vector<double> back;
        // The backward filter walks forward from its end to its start; its state is kept across
        // calls, not reset.
        for (size_t i = forward.size(); i-- > 0;)
            back.push_back(b_.Step(forward[i]));
        std::vector<double> out(n);
        // back[j] belongs to forward position 64 + n - 1 - j, so out[i] is the backward value at
        // forward position i; with n = 1, out[0] = back[64], the oldest carried sample, which
        // gives the fixed 64-sample lag.
        for (size_t i = 0; i < n; ++i)
            out[i] = back[64 + n - 1 - i];
        // forward always holds at least 64 entries, so this works even for a one-sample block.
        history_.assign(forward.end() - 64, forward.end());
        return out;
    }

private:
    RefIir a_, b_;
    std::vector<double> history_ = std::vector<double>(64, 0.0);
};

std::vector<double> ToDouble(const std::vector<float>& v) { return std::vector<double>(v.begin(), v.end()); }

class RateConverterTest : public EffectsKitTest {};

TEST_F(RateConverterTest, IirStageMatchesDoubleReference)
{
    for (LONG factor : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "factor " << factor);
        CIirStage stage;
        ASSERT_EQ(STATUS_SUCCESS, stage.Init(factor));
        RefStage ref(factor);
        unsigned seed = 1;
        // Sizes 1 and 63, shorter than the 64 carried samples, check that the history spans more
        // than one call.
        for (ULONG n : {512u, 1024u, 256u, 1u, 63u, 512u}) {
            const std::vector<float> x = dsptest::RandomSignal(static_cast<int>(n), seed++);
            std::vector<float> y(n);
            stage.Process(x.data(), y.data(), n);
            const std::vector<double> want = ref.Process(ToDouble(x));
            for (ULONG i = 0; i < n; ++i)
                ASSERT_NEAR(want[i], y[i], 2e-6) << "block of " << n << ", sample " << i;
        }
    }
}

TEST_F(RateConverterTest, FactorsWithoutFilterAreRefused)
{
    const struct {
        LONG rate;
        LONG direction;
        LONG factor;
        bool supported;
    } cases[] = {
        {8000, -1, 5, false}, {14700, -1, 3, false}, {14701, -1, 2, true},  {22050, -1, 2, true},
        {22051, -1, 1, true}, {44100, 0, 1, true},   {48000, 1, 1, true},   {88199, 1, 1, true},
        {88200, 1, 2, true},  {132299, 1, 2, true},  {132300, 1, 3, false}, {384000, 1, 8, false},
    };
    // The factor is the ratio of the larger rate to the smaller, rounded down: 14701 gives 44100 /
    // 14701 = 2.9998, factor 2; 88199 gives 1.99998, factor 1; only factors 1 and 2 are supported.
    for (const auto& c : cases) {
        // Starting at 99 shows that direction and factor are written even when the factor is
        // refused.
        LONG direction = 99, factor = 99;
        EXPECT_EQ(c.supported, CRateConverter::FactorOf(c.rate, 44100, &direction, &factor)) << c.rate;
        EXPECT_EQ(c.direction, direction) << c.rate;
        EXPECT_EQ(c.factor, factor) << c.rate;
        CRateConverter converter;
        EXPECT_EQ(c.supported ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED, converter.Init(c.rate, 44100)) << c.rate;
    }
    // Zero and negative rates are refused; their outputs are not checked.
    LONG direction = 0, factor = 0;
    EXPECT_FALSE(CRateConverter::FactorOf(0, 44100, &direction, &factor));
    EXPECT_FALSE(CRateConverter::FactorOf(-48000, 44100, &direction, &factor));
}

TEST_F(RateConverterTest, DownAndUpMatchDoubleReference)
{
    for (LONG rate : {48000, 96000, 22050}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        CRateConverter converter;
        ASSERT_EQ(STATUS_SUCCESS, converter.Init(rate, 44100));
        const LONG factor = converter.Factor();
        // Separate references, because the test expects the down and up paths to keep their own
        // filter state over the three blocks.
        RefStage refDown(factor), refUp(factor);
        for (unsigned block = 0; block < 3; ++block) {
            // Down: a stream block of 512 x factor to 512 (or 512 to 512 / factor upwards).
            const ULONG n = 512;
            const std::vector<float> x = dsptest::RandomSignal(static_cast<int>(n), 100 + block);
            std::vector<float> down(n);
            const ULONG written = converter.Down(x.data(), n, down.data());
            ASSERT_EQ(n / factor, written);
            const std::vector<double> filtered = refDown.Process(ToDouble(x));
            // Down keeps every factor-th filtered sample: at 96000 Hz, 512 in and 256 out, with
            // down[i] = filtered[2i].
            for (ULONG i = 0; i < written; ++i)
                ASSERT_NEAR(filtered[i * factor], down[i], 2e-6) << i;

            const ULONG m = 512 / factor;
            std::vector<float> up(m * factor);
            ASSERT_EQ(m * factor, converter.Up(x.data(), m, up.data()));
            // Up is checked as zero-stuffing followed by filtering, scaled by the factor to
            // restore the level, hence the wider tolerance.
            std::vector<double> zeros(m * factor, 0.0);
            for (ULONG i = 0; i < m; ++i)
                zeros[i * factor] = x[i];
            const std::vector<double> imaged = refUp.Process(zeros);
            for (ULONG i = 0; i < m * factor; ++i)
                ASSERT_NEAR(imaged[i] * factor, up[i], 4e-6) << i;
        }
    }
}

TEST_F(RateConverterTest, OversizedBlocksAreRefused)
{
    CRateConverter converter;
    ASSERT_EQ(STATUS_SUCCESS, converter.Init(96000, 44100));
    // out starts at -7 so that any written sample would show.
    std::vector<float> in(2048, 1.0f), out(4096, -7.0f);
    // At 96000 Hz (factor 2), both a 2048-sample Down and a 1024-sample Up, which would produce
    // 2048, are refused with 0.
    EXPECT_EQ(0u, converter.Down(in.data(), 2048, out.data()));
    EXPECT_EQ(0u, converter.Up(in.data(), 1024, out.data()));
    EXPECT_EQ(-7.0f, out[0]);
}

}  // namespace
