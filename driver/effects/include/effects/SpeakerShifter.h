// Speaker shifter: moves each full-range channel of a 7.1 stream to a chosen angle and
// distance by panning it between the two nearest of seven fixed virtual speaker directions;
// the LFE only gets the distance gain. Works in chunks of 128 frames, in place or between two
// channel arrays, and allocates nothing while processing.
#pragma once
#include <wdm.h>

class CSpeakerShifter {
public:
    static constexpr ULONG kChannels = 8;    // shifter order: L R BL BR C SL SR LFE
    static constexpr ULONG kDirections = 7;  // every channel but the LFE
    static constexpr ULONG kLfeChannel = 7;
    static constexpr ULONG kChunkFrames = 128;
    static constexpr ULONG kMaxBlockFrames = 512;  // larger blocks pass untouched

    CSpeakerShifter();
    virtual ~CSpeakerShifter();
    CSpeakerShifter(const CSpeakerShifter&) = delete;
    CSpeakerShifter& operator=(const CSpeakerShifter&) = delete;

    // All buffers from the kit's allocator; false (and nothing kept) when one fails.
    bool Allocate();
    void Free();

    // Channel in shifter order, distance, angle in degrees. False for a channel above 7.
    // Takes effect as a crossfade over the next chunk.
    bool SetSpeaker(ULONG channel, FLOAT distance, FLOAT angle);

    // 8 channels in engine order (L R C LFE BL BR SL SR); in and out may be the same array.
    void Process(FLOAT* const* in, FLOAT* const* out, ULONG frames);

    // State for tests and diagnostics.
    FLOAT Angle(ULONG channel) const { return channel < kDirections ? m_Angles[channel] : 0.0f; }
    FLOAT Distance(ULONG channel) const { return channel < kChannels ? m_Distances[channel] : 0.0f; }

    struct Pan {
        LONG DirectionA[kDirections];
        LONG DirectionB[kDirections];
        FLOAT GainA[kDirections];
        FLOAT GainB[kDirections];
    };
    const Pan& CurrentPan() const { return m_Current; }
    const Pan& PendingPan() const { return m_Pending; }
    FLOAT LfeGain() const { return m_LfeGain; }

private:
    void MixChunk(ULONG frames);
    void Crossfade(ULONG frames);

    FLOAT m_Angles[kDirections];
    FLOAT m_Distances[kChannels];
    FLOAT* m_Work[kChannels];
    FLOAT* m_Mix[kDirections];
    FLOAT* m_Scratch;
    Pan m_Current;
    Pan m_Pending;
    FLOAT m_LfeGain;
    FLOAT m_PreviousLfeGain;
    BOOLEAN m_CrossfadePending;
    FLOAT m_Up[kChunkFrames];  // crossfade ramps, rebuilt per crossfade
    FLOAT m_Down[kChunkFrames];
};
