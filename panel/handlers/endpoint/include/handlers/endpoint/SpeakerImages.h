#pragma once
// The speaker pictures of the output and surround pages and the test sounds they play. The
// sound ids are the speaker-test sequencer's: a picture plays the sound of its speaker.
#include <string>

enum TestSoundId : int {
    TestSoundLeftFront = 0,
    TestSoundRightFront = 1,
    TestSoundLeftBack = 2,
    TestSoundRightBack = 3,
    TestSoundCenter = 4,
    TestSoundSubwoofer = 5,
    TestSoundLeftSide = 6,
    TestSoundRightSide = 7,
    TestSoundPlainVoice = 10,  // the voice changer's unchanged sample
};

// The number of speaker pictures ("ImgLF" .. "ImgRS"), one per speaker sound 0 to 7.
constexpr int kSpeakerImageCount = 8;

// The test sound of a speaker picture; 0 (left front) for any other name.
int SpeakerImageToChannel(const std::wstring& elementName);
// The picture of a speaker sound; empty for any other id.
std::wstring ChannelToSpeakerImage(int channel);
