// The Class 2.0 fuzz corpus replayed in every build through the Class 2.0 probe and builders,
// and every truncation and length corruption of the DAC's configuration: a malformed device
// fails cleanly and leaves no pool behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include <wdm.h>

#include "HalUac20.h"
#include "Uac10FuzzHarness.h"
#include "qyx/usb/VirtualAudioDevice.h"

namespace {
using Bytes = std::vector<uint8_t>;
using uac10fuzz::ReadSeed;

long RunClass20(const Bytes& bytes, size_t length)
{
    return uac10fuzz::RunConfiguration(bytes.data(), length, CreateHalUAC20);
}

TEST(Uac20FuzzSeeds, EveryCorpusEntryBuildsOrFailsCleanly)
{
    EXPECT_GE(uac10fuzz::ReplayCorpus(UAC20_FUZZ_CORPUS, CreateHalUAC20), 3u);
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
    // Every bLength in turn replaced by 0, 1, 2, one less, one more and 0xFF.
    uac10fuzz::RunTruncationsAndCorruptions(
        dac, [](uint8_t length) { return Bytes{0, 1, 2, uint8_t(length - 1), uint8_t(length + 1), 0xFF}; },
        CreateHalUAC20);
}

}  // namespace
