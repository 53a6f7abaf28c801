// What the tests of the chip families' speaker-effect units feed them: planar blocks of up to
// eight channels and the 16-bit PCM stream format the units are started with.
#pragma once
#include <kmodel.h>

#include <vector>

#include "HalInterfaces.h"

namespace effectblocks {
constexpr ULONG kFrames = 512;
constexpr ULONG kMaxChannels = 8;

// A 16-bit PCM stream of `channels` at `rate`, with the given speaker mask.
inline EngineFormat PcmFormat(ULONG channels, ULONG rate, DWORD channelMask = 0)
{
    EngineFormat f{};
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.Format.nChannels = static_cast<WORD>(channels);
    f.Format.nSamplesPerSec = rate;
    f.Format.wBitsPerSample = 16;
    f.Format.nBlockAlign = static_cast<WORD>(channels * 2);
    f.Format.nAvgBytesPerSec = rate * f.Format.nBlockAlign;
    f.Format.cbSize = 22;
    f.Samples.wValidBitsPerSample = 16;
    f.dwChannelMask = channelMask;
    f.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    return f;
}

// Eight silent planes of one block; a copy points at its own planes.
struct Block {
    std::vector<std::vector<FLOAT>> data =
        std::vector<std::vector<FLOAT>>(kMaxChannels, std::vector<FLOAT>(kFrames, 0.0f));
    FLOAT* planes[kMaxChannels];
    Block() { Point(); }
    Block(const Block& other) : data(other.data) { Point(); }
    Block& operator=(const Block& other)
    {
        data = other.data;
        Point();
        return *this;
    }
    void Point()
    {
        for (ULONG c = 0; c < kMaxChannels; ++c) {
            planes[c] = data[c].data();
        }
    }
    FLOAT* const* Planes() { return planes; }
};
}  // namespace effectblocks
