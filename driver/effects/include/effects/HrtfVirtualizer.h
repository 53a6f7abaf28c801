// HRTF virtualizer: renders the eight channels of a 7.1 stream (engine order) to two ear
// signals in place, with responses chosen per channel from the rate's HRIR table.
#pragma once
#include <wdm.h>

#include "effects/HrtfEngine.h"

class CHrtfVirtualizer {
public:
    static constexpr ULONG kChannels = 8;
    static constexpr ULONG kMaxBlockFrames = 512;  // larger blocks pass untouched

    CHrtfVirtualizer();
    virtual ~CHrtfVirtualizer();
    CHrtfVirtualizer(const CHrtfVirtualizer&) = delete;
    CHrtfVirtualizer& operator=(const CHrtfVirtualizer&) = delete;

    // Creates the engine once ("HRTF") and its work area; false on any allocation failure.
    bool Allocate();
    void Free();

    // Reloads every channel's responses for the rate (44100 and 48000 have tables; other rates
    // keep what the channels had).
    void SetSampleRate(ULONG rate);
    void SetChannelPosition(ULONG channel, FLOAT azimuth, FLOAT elevation, FLOAT distance);

    // Processes `channels` in place: left and right ear in channels 0 and 1.
    void Process(FLOAT* const* channels, FLOAT* const* unused, ULONG frames);
    void Flush() {}

    ULONG SampleRate() const { return m_SampleRate; }
    const CHrtfEngine* Engine() const { return m_Engine; }

    // The response records of a channel at a rate and direction; false when there is no table
    // for the rate or the channel is above 7.
    static bool LookupResponses(ULONG channel, ULONG rate, FLOAT azimuth, FLOAT elevation, CHrtfEngine::Response* left,
                                CHrtfEngine::Response* right);

private:
    FLOAT m_ReferenceDistance;
    ULONG m_SampleRate;
    CHrtfEngine* m_Engine;
    LONG m_ChannelAngles[kChannels];
};
