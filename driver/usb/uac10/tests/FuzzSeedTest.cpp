// The fuzz corpus replayed in every build, and every truncation and length corruption of the
// headset's configuration: a malformed device fails cleanly, leaves no pool behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include <wdm.h>

#include "Uac10FuzzHarness.h"

namespace {
using Bytes = std::vector<uint8_t>;
using uac10fuzz::ReadSeed;

TEST(FuzzSeeds, EveryCorpusEntryBuildsOrFailsCleanly)
{
    EXPECT_GE(uac10fuzz::ReplayCorpus(UAC10_FUZZ_CORPUS), 3u);
    Bytes headset = ReadSeed(std::filesystem::path(UAC10_FUZZ_CORPUS) / "uac1-headset");
    EXPECT_EQ(uac10fuzz::RunConfiguration(headset.data(), headset.size()), STATUS_SUCCESS);
}

TEST(FuzzSeeds, TruncatedAndCorruptedHeadsetDescriptors)
{
    Bytes headset = ReadSeed(std::filesystem::path(UAC10_FUZZ_CORPUS) / "uac1-headset");
    ASSERT_FALSE(headset.empty());
    // Every bLength in turn replaced by 0, 1, 2 and 0xFF.
    uac10fuzz::RunTruncationsAndCorruptions(headset, [](uint8_t) { return Bytes{0, 1, 2, 0xFF}; });
}

TEST(FuzzSeeds, SourceIdCycleFailsTheBuild)
{
    Bytes headset = ReadSeed(std::filesystem::path(UAC10_FUZZ_CORPUS) / "uac1-headset");
    // Feature unit 2 fed by output terminal 3, which is fed by feature unit 2.
    bool changed = false;
    for (size_t at = 9; at + 4 < headset.size() && headset[at]; at += headset[at]) {
        if (headset[at + 1] == 0x24 && headset[at + 2] == 0x06 && headset[at + 3] == 2) {
            headset[at + 4] = 3;
            changed = true;
        }
    }
    ASSERT_TRUE(changed);
    EXPECT_EQ(uac10fuzz::RunConfiguration(headset.data(), headset.size()), STATUS_UNSUCCESSFUL);
}

}  // namespace
