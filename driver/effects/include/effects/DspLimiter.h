// Linked look-ahead peak limiter over up to 8 planar float channels.
//
// Works in blocks of 128 frames: a block is written into one half of the input ring while
// the gain pass scales the previous block, looking ahead at the newest one, into the output
// half that is read out one block later. The output lags the input by 256 frames whatever
// the call sizes. All channels share the smallest target gain so the stereo image holds.
#pragma once
#include <wdm.h>
#include <mmreg.h>

class CDspLimiter {
public:
    static constexpr ULONG kMaxChannels = 8;
    static constexpr ULONG kBlockFrames = 128;
    static constexpr ULONG kRingFrames = 2 * kBlockFrames;
    static constexpr ULONG kHistoryBlocks = 200;
    static constexpr ULONG kPeakWindowBlocks = 20;

    CDspLimiter();
    ~CDspLimiter();
    CDspLimiter(const CDspLimiter&) = delete;
    CDspLimiter& operator=(const CDspLimiter&) = delete;

    // Rings for all 8 channels from non-paged pool; 1 when they all exist, else 0 (the ones
    // already made stay until Free). A second call after success answers 1 at once.
    LONG Allocate();
    void Free();

    void SetRampMode(LONG mode);
    // The gain wanted while the signal stays below the ceiling; also the gain applied now.
    void SetGain(FLOAT gain);
    void SetCeiling(FLOAT ceiling);
    // Resets, then takes the format; its channel count (at most 8 are processed) drives Process.
    void SetFormat(const WAVEFORMATEXTENSIBLE* format);
    // Empties the rings and the peak history; the gains stay.
    void Reset();
    void Clear() { Reset(); }

    // Limits the channels in place. Needs a successful Allocate.
    void Process(FLOAT* const* channels, ULONG frames);

private:
    // Constructor defaults: ramp mode 0, ceiling 1.0, unity gains, nothing allocated.
    void Init();
    ULONG ChannelCount() const;
    void GainPass();
    FLOAT TrackPeak(ULONG channel);

    WAVEFORMATEXTENSIBLE m_Format;
    FLOAT* m_BlockInput[kMaxChannels];  // the input half the current gain pass reads
    FLOAT* m_InputRing[kMaxChannels];   // two halves of 128 frames
    FLOAT* m_OutputRing[kMaxChannels];  // two halves of 128 frames
    LONG m_Half;                        // output half being read out
    LONG m_WritePosition;
    LONG m_ReadPosition;
    FLOAT m_ConfiguredGain[kMaxChannels];
    FLOAT m_CurrentGain[kMaxChannels];
    FLOAT m_TargetGain[kMaxChannels];
    FLOAT m_RunningPeak[kMaxChannels];
    FLOAT m_BlockPeak[kMaxChannels];
    FLOAT m_PeakHistory[kMaxChannels][kHistoryBlocks];
    LONG m_HistoryPosition;
    LONG m_RampMode;
    LONG m_NewRamp[kMaxChannels];  // 1: the next upward ramp completes within one block
    FLOAT m_Ceiling;
    LONG m_Allocated;
};
