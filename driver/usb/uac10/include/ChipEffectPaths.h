// CChipEffectPaths: the render-data frame the chip families' speaker-effect units (417R, GADE)
// share around their own processing. Each block is copied into a bypass set and a processed set
// (eight 512-frame float planes each); the bypass is folded to stereo and limited, the unit runs
// its effect on the processed set, which is limited in turn, and the chosen set goes back into
// the stream with a cross-fade of the front pair after the effect was switched.
#pragma once
#include <effects/DspLimiter.h>

#include "AudioProcessor.h"

class CChipEffectPaths {
public:
    CChipEffectPaths();
    ~CChipEffectPaths();
    CChipEffectPaths(const CChipEffectPaths&) = delete;
    CChipEffectPaths& operator=(const CChipEffectPaths&) = delete;

    // One zeroed block per set; neither set exists after a failure.
    NTSTATUS AllocateSets(ULONG tag);
    // Both limiters, or neither: the processed path's raises by 2, the bypass's keeps the level.
    NTSTATUS AllocateLimiters(ULONG tag);

    // The limiters take the float planes of the stream's channels.
    VOID SetStreamFormat(const EngineFormat& format);
    VOID ResetLimiters();

    // The next Deliver fades towards the processed or the bypass path.
    VOID RequestCrossfade(BOOLEAN toProcessed);

    // A block the sets can hold: PCM with one to eight channels and at most 512 frames.
    static BOOLEAN Fits(const EngineFormat& format, ULONG frames);
    // Copies the stream's channels into both sets (the others zeroed), then folds the bypass set
    // to stereo and limits it.
    VOID Load(FLOAT* const* engine, ULONG channels, ULONG frames);
    FLOAT* const* Processed() const { return m_ProcessedSet; }
    VOID LimitProcessed(ULONG frames) { m_ProcessedLimiter->Process(m_ProcessedSet, frames); }
    // Writes the processed or the bypass set back into the stream's channels; after a switch the
    // front pair cross-fades over 2 ms of the stream's rate.
    VOID Deliver(FLOAT* const* engine, ULONG channels, ULONG frames, BOOLEAN processed, ULONG rate);

private:
    VOID FreeSets();
    VOID FreeLimiters();

    volatile LONG m_Crossfade;
    FLOAT* m_BypassSet[kEngineMaxChannels];
    FLOAT* m_ProcessedSet[kEngineMaxChannels];
    CDspLimiter* m_ProcessedLimiter;
    CDspLimiter* m_BypassLimiter;
};
