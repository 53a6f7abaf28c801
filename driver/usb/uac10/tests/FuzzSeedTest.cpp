// The fuzz corpus replayed in every build, and every truncation and length corruption of the
// headset's configuration: a malformed device fails cleanly, leaves no pool behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <wdm.h>

#include "Uac10FuzzHarness.h"

namespace {
using Bytes = std::vector<uint8_t>;

Bytes ReadSeed(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

TEST(FuzzSeeds, EveryCorpusEntryBuildsOrFailsCleanly)
{
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(UAC10_FUZZ_CORPUS)) {
        Bytes bytes = ReadSeed(entry.path());
        uac10fuzz::RunConfiguration(bytes.data(), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 3u);
    Bytes headset = ReadSeed(std::filesystem::path(UAC10_FUZZ_CORPUS) / "uac1-headset");
    EXPECT_EQ(uac10fuzz::RunConfiguration(headset.data(), headset.size()), STATUS_SUCCESS);
}

TEST(FuzzSeeds, TruncatedAndCorruptedHeadsetDescriptors)
{
    Bytes headset = ReadSeed(std::filesystem::path(UAC10_FUZZ_CORPUS) / "uac1-headset");
    ASSERT_FALSE(headset.empty());
    for (size_t length = 0; length < headset.size(); length += 3) {
        uac10fuzz::RunConfiguration(headset.data(), length);
    }
    // Every bLength in turn replaced by 0, 1, 2 and 0xFF.
    for (size_t at = 9; at < headset.size(); at += headset[at] ? headset[at] : 1) {
        for (uint8_t bad : {0, 1, 2, 0xFF}) {
            Bytes copy = headset;
            copy[at] = bad;
            uac10fuzz::RunConfiguration(copy.data(), copy.size());
        }
    }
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
