// The Class 2.0 fuzz corpus replayed in every build through the Class 2.0 probe and builders,
// and every truncation and length corruption of the DAC's configuration: a malformed device
// fails cleanly and leaves no pool behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <wdm.h>

#include "HalUac20.h"
#include "Uac10FuzzHarness.h"
#include "qyx/usb/VirtualAudioDevice.h"

namespace {
using Bytes = std::vector<uint8_t>;

Bytes ReadSeed(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

long RunClass20(const Bytes& bytes, size_t length)
{
    return uac10fuzz::RunConfiguration(bytes.data(), length, CreateHalUAC20);
}

TEST(Uac20FuzzSeeds, EveryCorpusEntryBuildsOrFailsCleanly)
{
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(UAC20_FUZZ_CORPUS)) {
        Bytes bytes = ReadSeed(entry.path());
        RunClass20(bytes, bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 3u);
    // The checked-in seed is the ready-made DAC's configuration, which builds.
    Bytes dac = ReadSeed(std::filesystem::path(UAC20_FUZZ_CORPUS) / "uac2-dac");
    EXPECT_EQ(dac, qyx::usb::MakeUac2Dac()->Descriptors().configuration);
    EXPECT_EQ(RunClass20(dac, dac.size()), STATUS_SUCCESS);
    // Mixer, selector, extension unit, a read-only channel, a connector control, a DSD setting.
    Bytes units = ReadSeed(std::filesystem::path(UAC20_FUZZ_CORPUS) / "uac2-headset-units");
    EXPECT_EQ(RunClass20(units, units.size()), STATUS_SUCCESS);
}

TEST(Uac20FuzzSeeds, TruncatedAndCorruptedDacDescriptors)
{
    Bytes dac = ReadSeed(std::filesystem::path(UAC20_FUZZ_CORPUS) / "uac2-dac");
    ASSERT_FALSE(dac.empty());
    for (size_t length = 0; length < dac.size(); length += 3) {
        RunClass20(dac, length);
    }
    // Every bLength in turn replaced by 0, 1, 2, one less, one more and 0xFF.
    for (size_t at = 9; at < dac.size(); at += dac[at] ? dac[at] : 1) {
        for (uint8_t bad :
             {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(dac[at] - 1), uint8_t(dac[at] + 1), uint8_t(0xFF)}) {
            Bytes copy = dac;
            copy[at] = bad;
            RunClass20(copy, copy.size());
        }
    }
}

}  // namespace
