/*
 * Checks that RemapChannels folds each input layout to two channels in place. Every channel is
 * three frames filled with a distinct power of two, so the expected sums in the case table show
 * which sources reached left and right. Channels from index 2 on must keep their values.
 */
#include <gtest/gtest.h>

#include <vector>

#include "effects/ChannelFold.h"

namespace {

// Powers of two, so each sum of distinct channels identifies which channels went into it.
constexpr float kL = 1.0f, kR = 2.0f, kC = 4.0f, kLfe = 8.0f, kBl = 16.0f, kBr = 32.0f, kSl = 64.0f, kSr = 128.0f;

struct FoldCase {
    ULONG inputs;
    ULONG outputs;
    float left;
    float right;
};

TEST(ChannelFoldTest, FoldsToTwoChannelsInPlace)
{
    // Channel c of each case holds the value of its wave-mask position in the 8-channel order,
    // except quad, whose channels are L R BL BR.
    const FoldCase cases[] = {
        {2, 2, kL, kR},
        {4, 2, kL - kBl, kR + kBr},
        {5, 2, kL, kR},
        {6, 2, kL + 0.707f * kC + kLfe + kBl, kR + 0.707f * kC + kLfe + kBr},
        {8, 2, kL + 0.707f * kC + kLfe + kBl + kSl, kR + 0.707f * kC + kLfe + kBr + kSr},
        {8, 1, kL, kR},
        {1, 2, kL, kR},
    };
    for (const FoldCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inputs << " to " << c.outputs);
        // The quad case builds only four planes, so the untouched-channel check covers just its
        // back pair.
        const std::vector<float> positions = c.inputs == 4 ? std::vector<float>{kL, kR, kBl, kBr}
                                                           : std::vector<float>{kL, kR, kC, kLfe, kBl, kBr, kSl, kSr};
        std::vector<std::vector<float>> planes;
        for (float v : positions)
            planes.push_back(std::vector<float>(3, v));
        std::vector<FLOAT*> channels;
        for (auto& p : planes)
            channels.push_back(p.data());

        RemapChannels(channels.data(), c.inputs, c.outputs, 3);

        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(c.left, planes[0][i]);
            EXPECT_FLOAT_EQ(c.right, planes[1][i]);
        }
        // Only frame 0 of the other channels is compared.
        for (size_t ch = 2; ch < planes.size(); ++ch) {
            EXPECT_EQ(positions[ch], planes[ch][0]) << "channel " << ch << " untouched";
        }
    }
}

}  // namespace
