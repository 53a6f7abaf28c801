// The speaker-test sequencer against an in-process stand-in of the configuration library:
// which files play in which order, what the listener hears, and stopping on a worker.
#include "shell/SpeakerTestSequencer.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "basetest/FakeClock.h"
#include "basetest/TempFolder.h"
#include "device/DriverInstance.h"
#include "devicetest/FakeTarvex.h"
#include "ui/Handler.h"

namespace {

struct ReleaseDriver {
    void operator()(CDriverInstance* driver) const { driver->Release(); }
};
using DriverPtr = std::unique_ptr<CDriverInstance, ReleaseDriver>;

// Records what it hears as (started?, id) and on which thread.
struct SoundLog : ISoundPlayListener {
    std::vector<std::pair<bool, int>> heard;
    std::vector<DWORD> threads;
    void OnSoundStarted(int id) override
    {
        heard.emplace_back(true, id);
        threads.push_back(GetCurrentThreadId());
    }
    void OnSoundEnded(int id) override
    {
        heard.emplace_back(false, id);
        threads.push_back(GetCurrentThreadId());
    }
};

struct SequencerTest : ::testing::Test {
    TempFolder folder{L"qyx_speaker_test"};
    FakeTarvex fake;
    DriverPtr driver;
    SoundLog log;  // outlives the sequencer, which tells it of the sound it stops as it goes
    CSpeakerTestSequencer sequencer;

    SequencerTest()
    {
        fake.endpoints = {MakeEndpoint(0, 1, 0, 1)};
        fake.values[{0, L"DefaultDeviceControl"}] = L"1";  // the current device
        driver.reset(fake.OpenDriver(HostIn(folder.Path())));
        CreateDirectoryW((folder.Path() + L"sound").c_str(), nullptr);
        for (const wchar_t* file : {L"L-Front.wav", L"Center.wav", L"Subwoofer.wav", L"L-Surround.wav"})
            std::ofstream(std::filesystem::path(folder.Path() + L"sound\\" + file)) << "RIFF";
        sequencer.SetSoundFolder(folder.Path());
        sequencer.SetDriver(driver.get());
        sequencer.SetListener(&log);
    }

    std::wstring Sound(const wchar_t* file) const { return folder.Path() + L"sound\\" + file; }
};

}  // namespace

TEST(TestSounds, IdsWithoutAFileNeverPlay)
{
    EXPECT_EQ(TestSoundFileName(0), L"L-Front.wav");
    EXPECT_EQ(TestSoundFileName(7), L"R-Surround.wav");
    EXPECT_EQ(TestSoundFileName(19), L"Vol\\Mode3.wav");
    for (int id : {-1, 8, 9, 20})
        EXPECT_EQ(TestSoundFileName(id), L"") << id;
}

TEST_F(SequencerTest, SequencePlaysEachChannelInOrderAndSkipsMissingFiles)
{
    // "R-Front.wav" (1) is not there: 0, then 4, then 5.
    ASSERT_TRUE(sequencer.PlaySequence({0, 1, 4, 5}));
    EXPECT_TRUE(sequencer.IsSequenceMode());
    EXPECT_FALSE(sequencer.PlaySequence({6}));  // a running sequence goes on
    sequencer.OnTestSoundDone();
    sequencer.OnTestSoundDone();
    EXPECT_TRUE(sequencer.IsPlaying());
    sequencer.OnTestSoundDone();
    EXPECT_FALSE(sequencer.IsPlaying());
    EXPECT_EQ(sequencer.GetCurrentId(), -1);

    const std::vector<std::wstring> played = {Sound(L"L-Front.wav"), Sound(L"Center.wav"), Sound(L"Subwoofer.wav")};
    EXPECT_EQ(fake.playedSounds, played);
    const std::vector<std::pair<bool, int>> heard = {{true, 0},  {false, 0}, {true, 4},
                                                     {false, 4}, {true, 5},  {false, 5}};
    EXPECT_EQ(log.heard, heard);

    // Idle again: a new sequence is accepted; one whose first file is missing is not.
    EXPECT_FALSE(sequencer.PlaySequence({1}));
    EXPECT_FALSE(sequencer.IsPlaying());
    EXPECT_TRUE(sequencer.PlaySequence({6}));
}

TEST_F(SequencerTest, SingleSoundsReplaceEachOther)
{
    ASSERT_TRUE(sequencer.PlayChannel(4));
    EXPECT_FALSE(sequencer.PlayChannel(4));  // already playing: nothing changes
    ASSERT_TRUE(sequencer.PlayChannel(5));   // stops 4, starts 5
    // The end message of the replaced sound, then the one of 5.
    sequencer.OnTestSoundDone();
    EXPECT_TRUE(sequencer.IsPlaying());
    sequencer.OnTestSoundDone();
    EXPECT_FALSE(sequencer.IsPlaying());
    const std::vector<std::pair<bool, int>> heard = {{true, 4}, {false, 4}, {true, 5}, {false, 5}, {false, 5}};
    EXPECT_EQ(log.heard, heard);
    EXPECT_EQ(fake.soundStops, 1);

    for (int id : {8, 9, 20, 1})
        EXPECT_FALSE(sequencer.PlayChannel(id)) << id;
    EXPECT_EQ(fake.playedSounds.size(), 2u);
    log.heard.clear();
    EXPECT_EQ(sequencer.Stop(0), 0);  // idle: nothing to tell
    EXPECT_TRUE(log.heard.empty());
}

TEST_F(SequencerTest, StopOnAWorkerLeavesTheSequencerAloneUntilTheWorkerEnded)
{
    ASSERT_TRUE(sequencer.PlaySequence({0, 4}));
    log.heard.clear();
    log.threads.clear();
    // The library's stop hangs: the caller gives up waiting at once.
    fake.stopGate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    sequencer.StopOnWorker(0);
    EXPECT_TRUE(sequencer.IsStopWorkerRunning());

    SetEvent(fake.stopGate);
    // Any later use waits for the worker first: the end message finds nothing playing.
    sequencer.OnTestSoundDone();
    EXPECT_FALSE(sequencer.IsStopWorkerRunning());
    EXPECT_FALSE(sequencer.IsPlaying());
    EXPECT_EQ(fake.soundStops, 1);
    ASSERT_EQ(log.heard, (std::vector<std::pair<bool, int>>{{false, 0}}));
    // Heard on the caller's thread, the one that may draw the listening page.
    EXPECT_EQ(log.threads[0], GetCurrentThreadId());
    EXPECT_EQ(fake.playedSounds.size(), 1u);
    CloseHandle(fake.stopGate);
    fake.stopGate = nullptr;
}

TEST_F(SequencerTest, StopWithoutListenerTellsNobody)
{
    ASSERT_TRUE(sequencer.PlayChannel(0));
    log.heard.clear();
    sequencer.SetListener(nullptr);
    sequencer.StopOnWorker(INFINITE);
    EXPECT_FALSE(sequencer.IsPlaying());
    EXPECT_FALSE(sequencer.IsStopWorkerRunning());
    EXPECT_TRUE(log.heard.empty());
}

TEST_F(SequencerTest, RefusedPlayCountsAsNotStarted)
{
    fake.playResult = 1;  // the library refuses every sound
    EXPECT_FALSE(sequencer.PlayChannel(0));
    EXPECT_FALSE(sequencer.PlaySequence({0, 4}));
    EXPECT_FALSE(sequencer.IsPlaying());
    EXPECT_FALSE(sequencer.IsSequenceMode());
    EXPECT_EQ(sequencer.GetCurrentId(), -1);
    EXPECT_TRUE(log.heard.empty());
    // The same channel is accepted again once the library plays.
    fake.playResult = 0;
    EXPECT_TRUE(sequencer.PlayChannel(0));
}

TEST_F(SequencerTest, SequenceWhoseRestCannotStartEndsOnTheLastIdTried)
{
    // After 0, neither "R-Front.wav" (1) nor "L-BackSurround.wav" (2) is there.
    ASSERT_TRUE(sequencer.PlaySequence({0, 1, 2}));
    sequencer.OnTestSoundDone();
    EXPECT_FALSE(sequencer.IsPlaying());
    EXPECT_FALSE(sequencer.IsSequenceMode());
    const std::vector<std::pair<bool, int>> heard = {{true, 0}, {false, 0}, {false, 2}};
    EXPECT_EQ(log.heard, heard);
}

TEST_F(SequencerTest, EachStartReleasesThePreviousSoundAndTheEndReleasesTheLast)
{
    {
        CSpeakerTestSequencer own;
        own.SetSoundFolder(folder.Path());
        own.SetDriver(driver.get());
        ASSERT_TRUE(own.PlayChannel(0));
        ASSERT_TRUE(own.PlayChannel(4));
        EXPECT_EQ(fake.soundCloses, 2);
        EXPECT_EQ(fake.soundStops, 1);
    }
    // Going away stops what plays and releases it.
    EXPECT_EQ(fake.soundStops, 2);
    EXPECT_EQ(fake.soundCloses, 3);
}

TEST_F(SequencerTest, SingleSoundDuringASequenceEndsTheSequence)
{
    ASSERT_TRUE(sequencer.PlaySequence({0, 4, 6}));
    ASSERT_TRUE(sequencer.PlayChannel(5));
    EXPECT_FALSE(sequencer.IsSequenceMode());
    sequencer.OnTestSoundDone();  // the stopped 0
    sequencer.OnTestSoundDone();  // 5
    EXPECT_FALSE(sequencer.IsPlaying());
    const std::vector<std::wstring> played = {Sound(L"L-Front.wav"), Sound(L"Subwoofer.wav")};
    EXPECT_EQ(fake.playedSounds, played);
}

TEST_F(SequencerTest, ReplacingASoundLetsTheStoppedOneSettleFirst)
{
    FakeClock clock;
    ASSERT_TRUE(sequencer.PlayChannel(0));
    const DWORD start = clock.GetTickCount();
    ASSERT_TRUE(sequencer.PlayChannel(4));
    EXPECT_EQ(clock.GetTickCount() - start, 100u);
    ASSERT_TRUE(sequencer.PlaySequence({5, 6}));
    EXPECT_EQ(clock.GetTickCount() - start, 200u);
    // A plain stop does not wait.
    sequencer.Stop(0);
    EXPECT_EQ(clock.GetTickCount() - start, 200u);
}

TEST_F(SequencerTest, EachSoundGoesToTheSpeakerOfItsId)
{
    ASSERT_TRUE(sequencer.PlaySequence({4, 5}));
    EXPECT_EQ(fake.lastSpeakerMask, 0x4u);  // centre
    sequencer.OnTestSoundDone();
    EXPECT_EQ(fake.lastSpeakerMask, 0x8u);  // subwoofer
}

TEST_F(SequencerTest, AFolderNamedLikeASoundIsNoSound)
{
    CreateDirectoryW((folder.Path() + L"sound\\R-Front.wav").c_str(), nullptr);
    EXPECT_EQ(sequencer.GetTestSoundPath(1), L"");
    EXPECT_FALSE(sequencer.PlayChannel(1));
    EXPECT_EQ(sequencer.GetTestSoundPath(0), Sound(L"L-Front.wav"));
}
