// The test and sample sounds installed beside the program: every id that names a file finds
// it where the sequencer looks, the file is 16-bit PCM that Windows' own RIFF reader accepts,
// it is not silent, and the program plays it through the configuration-library stand-in.
#include <windows.h>
#include <mmsystem.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basetest/TempFolder.h"
#include "device/DriverInstance.h"
#include "shell/SpeakerTestSequencer.h"
#include "devicetest/StandInLibrary.h"

namespace {

constexpr int kLastSoundId = 19;
constexpr DWORD kSampleRate = 48000;
// Quieter than this (RMS against full scale, about -34 dBFS) counts as silent.
constexpr double kSilentRms = 0.02;
constexpr double kShortestSeconds = 0.5;

struct WaveData {
    WAVEFORMATEX format{};
    std::vector<short> samples;
};

// Reads a RIFF/WAVE file with the system's multimedia I/O; false when it is not one.
bool ReadWave(const std::wstring& path, WaveData& wave)
{
    std::wstring name = path;
    HMMIO file = mmioOpenW(name.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    if (file == nullptr) return false;
    std::unique_ptr<HMMIO__, void (*)(HMMIO)> closer(file, [](HMMIO h) { mmioClose(h, 0); });
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return false;
    MMCKINFO chunk{};
    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR || chunk.cksize < 16) return false;
    if (mmioRead(file, reinterpret_cast<HPSTR>(&wave.format), 16) != 16) return false;
    mmioAscend(file, &chunk, 0);
    chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return false;
    wave.samples.resize(chunk.cksize / sizeof(short));
    const LONG bytes = static_cast<LONG>(wave.samples.size() * sizeof(short));
    return mmioRead(file, reinterpret_cast<HPSTR>(wave.samples.data()), bytes) == bytes;
}

double Rms(const std::vector<short>& samples)
{
    double sum = 0;
    for (short s : samples)
        sum += static_cast<double>(s) * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size())) / 32768.0;
}

std::vector<int> SoundIds()
{
    std::vector<int> ids;
    for (int id = 0; id <= kLastSoundId; ++id) {
        if (!TestSoundFileName(id).empty()) ids.push_back(id);
    }
    return ids;
}

}  // namespace

TEST(TestSoundFiles, EveryNamedSoundIsAnAudiblePcmWaveBesideTheProgram)
{
    CSpeakerTestSequencer sequencer;
    sequencer.SetSoundFolder(ProgramFolder());
    const std::vector<int> ids = SoundIds();
    ASSERT_EQ(ids.size(), 18u);  // eight speakers, five voices, five tones
    for (int id : ids) {
        SCOPED_TRACE(TestSoundFileName(id));
        const std::wstring path = sequencer.GetTestSoundPath(id);
        ASSERT_FALSE(path.empty()) << "missing";
        WaveData wave;
        ASSERT_TRUE(ReadWave(path, wave)) << "not a RIFF/WAVE file";
        EXPECT_EQ(wave.format.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(wave.format.wBitsPerSample, 16);
        EXPECT_EQ(wave.format.nChannels, 1);
        EXPECT_EQ(wave.format.nSamplesPerSec, kSampleRate);
        EXPECT_EQ(wave.format.nBlockAlign, 2);
        EXPECT_GE(static_cast<double>(wave.samples.size()) / kSampleRate, kShortestSeconds);
        EXPECT_GT(Rms(wave.samples), kSilentRms) << "silent";
    }
}

TEST(TestSoundFiles, TheProgramPlaysEachThroughTheLibrary)
{
    TempFolder data{L"qyx_test_sounds"};
    devicetest::StandInLibrary standIn;
    ASSERT_TRUE(standIn.Load(nullptr, data.Path()));
    standIn.Driver()->SelectDeviceByPanel(L"SpeakerVol");  // the speakers play the sounds
    CSpeakerTestSequencer sequencer;
    sequencer.SetSoundFolder(ProgramFolder());
    sequencer.SetDriver(standIn.Driver());
    for (int id : SoundIds()) {
        EXPECT_TRUE(sequencer.PlayChannel(id)) << id;
        sequencer.Stop(0);
    }
}
