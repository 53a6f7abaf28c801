/*
 * Keeps two planar float copies of one engine block, a bypass set and a processed set, each with
 * its own limiter, and copies one of them back to the engine, fading between the two when the
 * choice changes. AllocateSets and AllocateLimiters must both succeed before Load or Deliver run,
 * because those use the sets and the bypass limiter without checks; SetStreamFormat gives the
 * limiters the float layout. For each block, Fits screens the format, Load fills both sets, and
 * Deliver writes the chosen set back. RequestCrossfade may run on another thread, so m_Crossfade
 * is touched only through interlocked calls.
 */
#include "ChipEffectPaths.h"

#include <effects/BypassCrossfade.h>
#include <effects/ChannelFold.h>

#include "DriverAlloc.h"

namespace {
// One allocation per set holds every channel back to back, so channel c starts c *
// kEngineBlockFrames floats into it.
constexpr ULONG kSetBytes = kEngineMaxChannels * kEngineBlockFrames * sizeof(FLOAT);
constexpr ULONG kBypassChannels = 2;
constexpr FLOAT kLimiterCeiling = 1.0f;
constexpr FLOAT kProcessedLimiterGain = 2.0f;
constexpr FLOAT kBypassLimiterGain = 1.0f;
constexpr ULONG kFadeMilliseconds = 2;
constexpr ULONG kMillisecondsPerSecond = 1000;
constexpr WORD kFloatBits = 32;

// Steady marks a fade already applied; Deliver fades only in the ToProcessed and ToBypass states.
enum Crossfade : LONG { CrossfadeNone, CrossfadeSteady, CrossfadeToProcessed, CrossfadeToBypass };

VOID ConfigureLimiter(CDspLimiter* limiter, FLOAT gain)
{
    // The ceiling of 1.0 is full scale for float samples.
    limiter->SetRampMode(0);
    limiter->SetGain(gain);
    limiter->SetCeiling(kLimiterCeiling);
}

// Calls Free only on a limiter that exists; DeleteInPool is called in either case.
VOID DeleteLimiter(CDspLimiter*& limiter)
{
    if (limiter) {
        limiter->Free();
    }
    DeleteInPool(limiter);
}
}  // namespace

CChipEffectPaths::CChipEffectPaths()
    : m_Crossfade(CrossfadeNone), m_BypassSet{}, m_ProcessedSet{}, m_ProcessedLimiter(nullptr), m_BypassLimiter(nullptr)
{}

CChipEffectPaths::~CChipEffectPaths()
{
    FreeSets();
    FreeLimiters();
}

VOID CChipEffectPaths::FreeSets()
{
    // Only element 0 owns memory, and the other pointers point into it, so only element 0 is
    // freed. Zeroing both arrays afterwards keeps a second call, such as the one from the
    // destructor, from freeing the same block again.
    if (m_BypassSet[0]) {
        FreePool(m_BypassSet[0]);
    }
    if (m_ProcessedSet[0]) {
        FreePool(m_ProcessedSet[0]);
    }
    RtlZeroMemory(m_BypassSet, sizeof(m_BypassSet));
    RtlZeroMemory(m_ProcessedSet, sizeof(m_ProcessedSet));
}

VOID CChipEffectPaths::FreeLimiters()
{
    DeleteLimiter(m_ProcessedLimiter);
    DeleteLimiter(m_BypassLimiter);
}

NTSTATUS CChipEffectPaths::AllocateSets(ULONG tag)
{
    m_BypassSet[0] = static_cast<FLOAT*>(AllocateZeroedPool(NonPagedPoolNx, kSetBytes, tag));
    m_ProcessedSet[0] = static_cast<FLOAT*>(AllocateZeroedPool(NonPagedPoolNx, kSetBytes, tag));
    // If one allocation failed, FreeSets releases the other and clears every pointer.
    if (!m_BypassSet[0] || !m_ProcessedSet[0]) {
        FreeSets();
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // The per-channel pointers are set only after both blocks exist.
    for (ULONG c = 1; c < kEngineMaxChannels; ++c) {
        m_BypassSet[c] = m_BypassSet[0] + c * kEngineBlockFrames;
        m_ProcessedSet[c] = m_ProcessedSet[0] + c * kEngineBlockFrames;
    }
    return STATUS_SUCCESS;
}

NTSTATUS CChipEffectPaths::AllocateLimiters(ULONG tag)
{
    m_ProcessedLimiter = NewInPool<CDspLimiter>(NonPagedPoolNx, tag);
    m_BypassLimiter = NewInPool<CDspLimiter>(NonPagedPoolNx, tag);
    // Short-circuit evaluation calls Allocate only when both objects were created; any failure
    // deletes both limiters.
    if (!m_ProcessedLimiter || !m_BypassLimiter || !m_ProcessedLimiter->Allocate() || !m_BypassLimiter->Allocate()) {
        FreeLimiters();
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // The processed path is limited with gain 2.0, the bypass path with 1.0.
    ConfigureLimiter(m_ProcessedLimiter, kProcessedLimiterGain);
    ConfigureLimiter(m_BypassLimiter, kBypassLimiterGain);
    return STATUS_SUCCESS;
}

VOID CChipEffectPaths::SetStreamFormat(const EngineFormat& format)
{
    // Returns without doing anything while no processed limiter exists.
    if (!m_ProcessedLimiter) {
        return;
    }
    // The limiters work on float samples, so the sample size is replaced while the rate and
    // channel count are kept. For example, 2 channels at 48000 Hz give nBlockAlign 8 and
    // nAvgBytesPerSec 384000.
    EngineFormat limiterFormat = format;
    limiterFormat.Format.wBitsPerSample = kFloatBits;
    limiterFormat.Format.nBlockAlign = static_cast<WORD>(format.Format.nChannels * sizeof(FLOAT));
    limiterFormat.Format.nAvgBytesPerSec = limiterFormat.Format.nBlockAlign * format.Format.nSamplesPerSec;
    // An extensible format keeps its tag and switches SubFormat and valid bits; a plain format
    // switches the tag itself.
    if (format.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        limiterFormat.Samples.wValidBitsPerSample = kFloatBits;
        limiterFormat.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    } else {
        limiterFormat.Format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    }
    m_ProcessedLimiter->SetFormat(&limiterFormat);
    m_BypassLimiter->SetFormat(&limiterFormat);
}

VOID CChipEffectPaths::ResetLimiters()
{
    if (m_ProcessedLimiter) {
        m_ProcessedLimiter->Reset();
        m_BypassLimiter->Reset();
    }
}

VOID CChipEffectPaths::RequestCrossfade(BOOLEAN toProcessed)
{
    // The latest request wins, and Deliver consumes it on the next block.
    InterlockedExchange(&m_Crossfade, toProcessed ? CrossfadeToProcessed : CrossfadeToBypass);
}

BOOLEAN CChipEffectPaths::Fits(const EngineFormat& format, ULONG frames)
{
    const ULONG channels = format.Format.nChannels;
    // Load and Deliver rely on this check: PCM only, 1 to kEngineMaxChannels channels, and no more
    // frames than a set holds.
    return EffectiveFormatTag(format) == WAVE_FORMAT_PCM && channels != 0 && channels <= kEngineMaxChannels &&
           frames <= kEngineBlockFrames;
}

VOID CChipEffectPaths::Load(FLOAT* const* engine, ULONG channels, ULONG frames)
{
    const SIZE_T bytes = frames * sizeof(FLOAT);
    // Channels the engine does not supply are zeroed over the block length, so the remap works on
    // silence rather than on samples left from earlier blocks.
    for (ULONG c = 0; c < kEngineMaxChannels; ++c) {
        if (c < channels) {
            RtlCopyMemory(m_BypassSet[c], engine[c], bytes);
            RtlCopyMemory(m_ProcessedSet[c], engine[c], bytes);
        } else {
            RtlZeroMemory(m_BypassSet[c], bytes);
            RtlZeroMemory(m_ProcessedSet[c], bytes);
        }
    }
    // Only the bypass copy is folded to two channels and limited here; the processed set keeps the
    // engine samples.
    RemapChannels(m_BypassSet, channels, kBypassChannels, frames);
    m_BypassLimiter->Process(m_BypassSet, frames);
}

VOID CChipEffectPaths::Deliver(FLOAT* const* engine, ULONG channels, ULONG frames, BOOLEAN processed, ULONG rate)
{
    FLOAT* const* out = processed ? m_ProcessedSet : m_BypassSet;
    // The rate is divided by 1000 first, so 48000 Hz gives 2 * 48 = 96 fade frames, and any rate
    // below 1000 Hz gives 0, which skips the fade.
    const ULONG fadeFrames = kFadeMilliseconds * (rate / kMillisecondsPerSecond);
    // A compare-exchange of 0 with 0 reads the state atomically without changing it.
    const LONG state = InterlockedCompareExchange(&m_Crossfade, 0, 0);
    if ((state == CrossfadeToProcessed || state == CrossfadeToBypass) && fadeFrames > 0) {
        ApplyBypassCrossfade(
            out, m_BypassSet, frames, fadeFrames,
            state == CrossfadeToProcessed ? BypassCrossfadeDirection::ToProcessed : BypassCrossfadeDirection::ToBypass);
        // Marking the state Steady makes each request fade only one block.
        InterlockedExchange(&m_Crossfade, CrossfadeSteady);
    }
    const SIZE_T bytes = frames * sizeof(FLOAT);
    // Only the engine's own channels are copied back, even though a set holds kEngineMaxChannels
    // channels.
    for (ULONG c = 0; c < channels; ++c) {
        RtlCopyMemory(engine[c], out[c], bytes);
    }
}
