// The speaker-shifter block: its word layout and its two text forms.
#include "device/SpeakerShifterBlock.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace {

// Word i is set to i * 10 - 80, so word 0 (the switch) is -80, word 8 is 0 and word 16 is 80;
// because every word differs, a test can tell from a value alone which word it came from.
SpeakerShifterBlock Numbered()
{
    SpeakerShifterBlock block;
    for (int i = 0; i < ShifterBlockWords; ++i) {
        // ShifterWord is assigned to here, so it gives a reference into the block taken as a flat
        // run of 32-bit words.
        ShifterWord(block, i) = i * 10 - 80;
    }
    return block;
}

// Compares every byte of both blocks, so a parsed block must match in the switch word and in all
// eight pairs at once.
bool SameBytes(const SpeakerShifterBlock& a, const SpeakerShifterBlock& b) { return memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(SpeakerShifterBlockTest, WordsLieAtTheirByteOffsets)
{
    // The switch word sits at byte 0 and the pairs begin right after it, at byte 4.
    static_assert(offsetof(SpeakerShifterBlock, enable) == 0);
    static_assert(offsetof(SpeakerShifterBlock, pairs) == 4);
    const SpeakerShifterBlock block = Numbered();
    int32_t raw[ShifterBlockWords];
    // Copying the block over 17 plain words shows that word i lies at byte 4 * i, with nothing
    // between the words.
    memcpy(raw, &block, sizeof raw);
    for (int i = 0; i < ShifterBlockWords; ++i) {
        EXPECT_EQ(raw[i], i * 10 - 80) << i;
    }
    // A pair is two words, distance then angle, after the switch, so pair k starts at word 1 + 2k:
    // the centre distance at word 9 makes it pair 4, and the subwoofer angle at word 16 makes it
    // pair 7, the last.
    EXPECT_EQ(block.pairs[ShifterPair::Centre].distance, raw[9]);
    EXPECT_EQ(block.pairs[ShifterPair::Subwoofer].angle, raw[16]);
}

TEST(SpeakerShifterBlockTest, DefaultBlockHoldsTheStandardLayoutSwitchedOff)
{
    // The switch is 0 and every distance is 30; only the angles differ between pairs, and the
    // centre pair's angle is 0.
    const int32_t expected[ShifterBlockWords] = {0,  30, -30, 30,   30, 30,  -150, 30, 150,
                                                 30, 0,  30,  -100, 30, 100, 30,   15};
    for (int i = 0; i < ShifterBlockWords; ++i) {
        EXPECT_EQ(ShifterWord(DefaultShifterBlock, i), expected[i]) << i;
    }
}

TEST(SpeakerShifterBlockTest, CacheTextListsThePairsCentreFirstAndTheSwitchLast)
{
    const SpeakerShifterBlock block = Numbered();
    // Traced with Numbered: 10_20 is pair 4 (the centre), then pairs 0, 2, 5, 1, 3, 6 and 7, and
    // finally the switch value -80.
    EXPECT_EQ(FormatShifterCacheText(block), L"10_20_-70_-60_-30_-20_30_40_-50_-40_-10_0_50_60_70_80_-80");
    EXPECT_TRUE(SameBytes(ParseShifterCacheText(FormatShifterCacheText(block)), block));
    EXPECT_TRUE(SameBytes(ParseShifterCacheText(FormatShifterCacheText(DefaultShifterBlock)), DefaultShifterBlock));
}

TEST(SpeakerShifterBlockTest, CacheTextWithMissingOrBadNumbersLeavesZeros)
{
    const SpeakerShifterBlock zeros = {};
    // Fields that are missing stay 0, and a lone "0" only sets the centre distance, which is 0
    // already.
    EXPECT_TRUE(SameBytes(ParseShifterCacheText(L""), zeros));
    EXPECT_TRUE(SameBytes(ParseShifterCacheText(L"0"), zeros));

    SpeakerShifterBlock block = ParseShifterCacheText(L"38_5");  // the centre pair only
    EXPECT_EQ(block.pairs[ShifterPair::Centre].distance, 38);
    EXPECT_EQ(block.pairs[ShifterPair::Centre].angle, 5);
    EXPECT_EQ(block.pairs[ShifterPair::FrontLeft].distance, 0);

    // A field that is not a number reads as 0, and a number outside the 32-bit range is clamped to
    // INT32_MAX or INT32_MIN.
    block = ParseShifterCacheText(L"x_7_99999999999_-99999999999");  // junk, then out of range
    EXPECT_EQ(block.pairs[ShifterPair::Centre].distance, 0);
    EXPECT_EQ(block.pairs[ShifterPair::Centre].angle, 7);
    EXPECT_EQ(block.pairs[ShifterPair::FrontLeft].distance, INT32_MAX);
    EXPECT_EQ(block.pairs[ShifterPair::FrontLeft].angle, INT32_MIN);
}

TEST(SpeakerShifterBlockTest, ProfileTextIsTheWordsInBlockOrder)
{
    const SpeakerShifterBlock block = Numbered();
    // This form keeps block order, switch first: the same block that gives the cache text above
    // gives -80 first here.
    EXPECT_EQ(FormatShifterProfileText(block), L"-80_-70_-60_-50_-40_-30_-20_-10_0_10_20_30_40_50_60_70_80");
    EXPECT_TRUE(SameBytes(ParseSpeakerShifterText(FormatShifterProfileText(block)), block));
    const SpeakerShifterBlock zeros = {};
    EXPECT_EQ(FormatShifterProfileText(zeros), L"0_0_0_0_0_0_0_0_0_0_0_0_0_0_0_0_0");
}

TEST(SpeakerShifterBlockTest, ProfileTextFieldCounts)
{
    const SpeakerShifterBlock zeros = {};
    struct Case {
        const wchar_t* text;
        bool isDefault;  // else all zeros
    };
    // An empty text and a lone "0" both give the default block, while 16 numbers, 18 numbers or a
    // lone separator all give an all-zero block.
    const Case cases[] = {
        {L"", true},
        {L"0", true},
        {L"1_2_3_4_5_6_7_8_9_10_11_12_13_14_15_16", false},        // 16 numbers
        {L"1_2_3_4_5_6_7_8_9_10_11_12_13_14_15_16_17_18", false},  // 18 numbers
        {L"_", false},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(SameBytes(ParseSpeakerShifterText(c.text), c.isDefault ? DefaultShifterBlock : zeros)) << c.text;
    }

    // A leading separator starts no field; an empty field reads as 0.
    SpeakerShifterBlock block = ParseSpeakerShifterText(L"_1_2_3_4_5_6_7_8_9_10_11_12_13_14_15_16_17");
    // The leading separator starts no field, so 17 numbers still follow and the 1 lands in the
    // switch word.
    EXPECT_EQ(block.enable, 1);
    EXPECT_EQ(block.pairs[ShifterPair::Subwoofer].angle, 17);
    // The empty second field reads as 0 and fills word 1 (FrontLeft's distance), which moves the 3
    // into word 2 (its angle); FrontLeft is therefore pair 0.
    block = ParseSpeakerShifterText(L"1__3_4_5_6_7_8_9_10_11_12_13_14_15_16_17");
    EXPECT_EQ(block.enable, 1);
    EXPECT_EQ(block.pairs[ShifterPair::FrontLeft].distance, 0);
    EXPECT_EQ(block.pairs[ShifterPair::FrontLeft].angle, 3);
}
