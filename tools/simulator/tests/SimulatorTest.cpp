// qyx-sim run as a user runs it, on a device given as a raw descriptor file.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "../WavFile.h"
#include "qyx/usb/UacDescriptors.h"
#include "qyx/usb/VirtualAudioDevice.h"

namespace {

namespace fs = std::filesystem;
using qyx::usb::DescriptorSet;

struct RunResult {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

RunResult RunSimulator(const std::string& arguments)
{
    RunResult result;
    const std::string command = std::string(QYX_SIM_PATH) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return result;
    }
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
        result.output.append(chunk.data(), n);
    }
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The raw file a user would dump from a device: the device descriptor, the whole configuration
// and the string descriptors from index 0 on, as far as they run without a gap.
void WriteRawFile(const fs::path& path, const DescriptorSet& set)
{
    std::ofstream file(path, std::ios::binary);
    auto put = [&](const qyx::usb::Bytes& bytes) {
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    put(set.device);
    put(set.configuration);
    for (uint8_t index = 0; const qyx::usb::Bytes* text = set.FindString(index, 0x0409); ++index) {
        put(*text);
    }
}

class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("qyx-sim-test-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

// The frequency of the tone in the first channel, from its rising zero crossings (silence before
// or after the tone does not count).
double ToneHz(const WavData& wav)
{
    const size_t frame = size_t{wav.channels} * wav.bits / 8;
    const size_t frames = wav.bytes.size() / frame;
    size_t crossings = 0, first = 0, last = 0;
    int16_t previous = 0;
    for (size_t i = 0; i < frames; ++i) {
        int16_t sample;
        std::memcpy(&sample, &wav.bytes[i * frame + (wav.bits / 8 - 2)], 2);  // the top 16 bits
        if (previous < 0 && sample >= 0) {
            first = crossings++ ? first : i;
            last = i;
        }
        previous = sample;
    }
    return crossings > 1 ? (crossings - 1) * double(wav.rate) / double(last - first) : 0.0;
}

TEST_F(SimulatorTest, PlaysAndRecordsThroughADeviceGivenAsARawDescriptorFile)
{
    const fs::path file = dir_ / "headset.bin";
    WriteRawFile(file, qyx::usb::Uac1HeadsetDescriptors(0x1234, 0x5678, u""));
    const fs::path out = dir_ / "out";
    RunResult run =
        RunSimulator("--descriptors " + file.string() + " --identification DVQ729 --seconds 0.5 --out " + out.string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("playing 0.50 s through"), std::string::npos) << run.output;

    WavData received, captured;
    std::string error;
    ASSERT_TRUE(ReadWav((out / "device-received.wav").string(), &received, &error)) << error;
    EXPECT_NEAR(ToneHz(received), 1000.0, 10.0);
    EXPECT_GE(received.bytes.size(), size_t{48000 * 4 * 2 / 5}) << "at least 0.4 s arrived";
    // The plugged device's microphone is silent; the tone above is what it was sent.
    ASSERT_TRUE(ReadWav((out / "capture.wav").string(), &captured, &error)) << error;
    EXPECT_EQ(captured.channels, 1);
}

// A device that does not take 48 kHz 16-bit stereo gets the tone in a format it offers.
TEST_F(SimulatorTest, ADeviceWithoutTheDefaultFormatPlaysInOneItOffers)
{
    const fs::path file = dir_ / "card.bin";
    WriteRawFile(file, qyx::usb::MakeUac1SoundCard51()->Descriptors());
    const fs::path out = dir_ / "out";
    RunResult run =
        RunSimulator("--descriptors " + file.string() + " --identification QYX --seconds 0.3 --out " + out.string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    WavData received;
    std::string error;
    ASSERT_TRUE(ReadWav((out / "device-received.wav").string(), &received, &error)) << error;
    EXPECT_EQ(received.channels, 6);
    EXPECT_NEAR(ToneHz(received), 1000.0, 10.0);
}

// The ready-made headset's microphone hears a 440 Hz tone, so a recording shows capture working.
TEST_F(SimulatorTest, HeadsetMicrophoneDeliversItsTone)
{
    const fs::path out = dir_ / "out";
    RunResult run = RunSimulator("--seconds 0.5 --out " + out.string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    WavData captured;
    std::string error;
    ASSERT_TRUE(ReadWav((out / "capture.wav").string(), &captured, &error)) << error;
    EXPECT_NEAR(ToneHz(captured), qyx::usb::kHeadsetMicrophoneHz, 8.0);
}

// A Class 2.0 DAC whose render endpoint is 0x03: what it received is found there, not at 0x01.
TEST_F(SimulatorTest, AClass20DeviceWithItsOutputElsewherePlaysAndWritesWhatItReceived)
{
    DescriptorSet set = qyx::usb::MakeUac2Dac()->Descriptors();
    auto& config = set.configuration;
    size_t moved = 0;
    for (size_t at = config[0]; at + 2 < config.size(); at += config[at]) {
        if (config[at + 1] == USB_ENDPOINT_DESCRIPTOR_TYPE && config[at + 2] == 0x01) {
            config[at + 2] = 0x03;
            ++moved;
        }
    }
    ASSERT_GT(moved, 0u) << "every alternate setting of the render interface";
    const fs::path file = dir_ / "dac.bin";
    WriteRawFile(file, set);
    const fs::path out = dir_ / "out";
    RunResult run = RunSimulator("--descriptors " + file.string() + " --seconds 0.3 --out " + out.string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    WavData received;
    std::string error;
    ASSERT_TRUE(ReadWav((out / "device-received.wav").string(), &received, &error)) << error;
    EXPECT_NEAR(ToneHz(received), 1000.0, 10.0);
    EXPECT_TRUE(fs::exists(out / "capture.wav"));
}

// A device the driver refuses: the reason is on the screen, not just a status.
TEST_F(SimulatorTest, ARefusedStartShowsTheDriversLinesAndTheLastRequests)
{
    DescriptorSet set = qyx::usb::Uac1HeadsetDescriptors(0x1234, 0x5678, u"");
    // Neither streaming interface can carry audio: both formats name 0 channels.
    auto& config = set.configuration;
    for (size_t at = config[0]; at + 2 < config.size(); at += config[at]) {
        if (config[at + 1] == qyx::usb::CS_INTERFACE && config[at + 2] == qyx::usb::AS_FORMAT_TYPE) {
            config[at + 4] = 0;
        }
    }
    const fs::path file = dir_ / "silent.bin";
    WriteRawFile(file, set);
    RunResult run =
        RunSimulator("--descriptors " + file.string() + " --identification QYX --out " + (dir_ / "out").string());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("the device did not start"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("driver debug output"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("no streaming interface can carry audio"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("last requests the device answered"), std::string::npos) << run.output;
}

// Files that are not descriptor sets, and options that do not go together, end with a clear
// message and exit code 2.
TEST_F(SimulatorTest, BadDescriptorFilesAndOptionsAreRefusedClearly)
{
    const fs::path shortFile = dir_ / "short.bin";
    std::ofstream(shortFile, std::ios::binary) << "\x12\x01\x00";
    struct Case {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"--descriptors " + shortFile.string(), "no device descriptor"},
        {"--descriptors " + (dir_ / "missing.bin").string(), "cannot open"},
        {"--device headset --descriptors " + shortFile.string(), "exclude each other"},
        {"--identification QYX", "goes with --descriptors"},
    };
    for (const Case& c : cases) {
        RunResult run = RunSimulator(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
    }
}

}  // namespace

namespace {
// The received stereo of one run of a ready-made device.
WavData PlayOn(const fs::path& dir, const std::string& device, const std::string& extra = "")
{
    const fs::path out = dir / (device + extra);
    RunResult run = RunSimulator("--device " + device + " " + extra + " --seconds 0.3 --out " + out.string());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    WavData received;
    std::string error;
    EXPECT_TRUE(ReadWav((out / "device-received.wav").string(), &received, &error)) << device << ": " << error;
    return received;
}
}  // namespace

// Each chip family starts through the driver and plays; 417R and GADE take 7.1 and the device
// receives stereo.
TEST_F(SimulatorTest, EachChipFamilyStartsAndPlays)
{
    for (const char* device : {"molk", "tirp", "417r", "gade"}) {
        WavData received = PlayOn(dir_, device);
        EXPECT_EQ(received.channels, 2) << device;
        EXPECT_NEAR(ToneHz(received), 1000.0, 10.0) << device;
        EXPECT_GE(received.bytes.size(), size_t{48000 * 4 / 5}) << device;
    }
}

// With the speaker effect on, what the device receives is no longer the plain downmix.
TEST_F(SimulatorTest, SpeakerEffectIsAudibleOnThe417RAndGade)
{
    for (const char* device : {"417r", "gade"}) {
        WavData plain = PlayOn(dir_, device);
        WavData effect = PlayOn(dir_, device, "--effect");
        ASSERT_EQ(plain.bytes.size(), effect.bytes.size()) << device;
        size_t differing = 0;
        for (size_t i = 0; i < plain.bytes.size(); ++i) {
            differing += plain.bytes[i] != effect.bytes[i];
        }
        EXPECT_GT(differing, plain.bytes.size() / 4) << device;
    }
}
