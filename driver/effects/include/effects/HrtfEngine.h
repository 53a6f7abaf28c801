// Renders up to 8 channels to two ear signals with a pair of 25-tap head-related impulse
// responses and an integer delay per ear and channel; the LFE (channel 3) goes to both ears
// without filtering. Runs on chunks of at most 64 frames inside one preallocated work area.
#pragma once
#include <DriverAlloc.h>
#include <wdm.h>

class CHrtfEngine : public CPoolObject {
public:
    static constexpr ULONG kMaxChannels = 8;
    static constexpr ULONG kLfeChannel = 3;
    static constexpr ULONG kTaps = 25;
    static constexpr ULONG kMaxChunkFrames = 64;
    static constexpr ULONG kMaxDelay = 40;

    // A response record: 25 Q15 taps, then the delay in samples.
    struct Response {
        SHORT Taps[kTaps];
        USHORT Delay;
    };

    CHrtfEngine();
    ~CHrtfEngine();
    CHrtfEngine(const CHrtfEngine&) = delete;
    CHrtfEngine& operator=(const CHrtfEngine&) = delete;

    // Zero-filled work area for the channels (non-paged, "RP3D"). At most 8 channels.
    NTSTATUS Init(ULONG channels);
    void Free();

    // Left ear into out[0], right ear into out[1]; out[2], out[4..7] are zeroed and out[3]
    // keeps its content. frames <= 64; in and out may be the same array.
    void Process(FLOAT* const* in, FLOAT* const* out, ULONG frames);

    // Responses (ignored for the LFE channel) and gain of a channel; gain 1.0 = unity. Null
    // responses keep the ones the channel has.
    void SetHrir(ULONG channel, FLOAT azimuth, FLOAT elevation, FLOAT gain, const Response* left,
                 const Response* right);

    SHORT ChannelGain(ULONG channel) const;
    // The direction last set for a channel, in degrees; 0 without a work area.
    FLOAT ChannelAzimuth(ULONG channel) const;
    FLOAT ChannelElevation(ULONG channel) const;
    SHORT LfeGain() const { return m_LfeGain; }

private:
    struct Channel;
    Channel* ChannelAt(ULONG channel) const;
    static void FilterEars(Channel* ch, ULONG frames);

    UCHAR* m_WorkArea;
    ULONG m_Channels;
    UCHAR m_LfeToLeft;
    UCHAR m_LfeToRight;
    SHORT m_LfeGain;  // Q10
};
