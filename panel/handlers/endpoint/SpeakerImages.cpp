/*
 * Maps speaker image control names to test-sound channel indices and back. An unknown name maps to
 * left front, and a channel outside the table gives an empty name.
 */
#include "handlers/endpoint/SpeakerImages.h"

namespace {

// Indexed by the speaker's test sound.
const wchar_t* const kSpeakerImages[kSpeakerImageCount] = {
    L"ImgLF", L"ImgRF", L"ImgLB", L"ImgRB", L"ImgCenter", L"ImgWoofer", L"ImgLS", L"ImgRS",
};

}  // namespace

int SpeakerImageToChannel(const std::wstring& elementName)
{
    for (int channel = 0; channel < kSpeakerImageCount; ++channel) {
        if (elementName == kSpeakerImages[channel]) return channel;
    }
    return TestSoundLeftFront;
}

std::wstring ChannelToSpeakerImage(int channel)
{
    if (channel < 0 || channel >= kSpeakerImageCount) return {};
    return kSpeakerImages[channel];
}
