/*
 * Moves speakers virtually. SetSpeaker turns a channel's distance and angle into a constant-power
 * pan between two neighbouring fixed directions, scaled by a distance gain; for the LFE channel it
 * produces a gain alone. Process gathers the engine's channels into this class's order and works
 * through the block in chunks. In each chunk, MixChunk sums every panned channel onto direction
 * buses, which then replace channels 0..kDirections-1. A setting change is staged in m_Pending and
 * applied through a crossfade over the next chunk. Allocate must succeed before Process writes
 * anything.
 */
#include "effects/SpeakerShifter.h"

#include <ipps.h>

#include "effects/DspMath.h"

namespace {

// Fixed virtual speaker directions of shifter channels 0..6, degrees.
constexpr FLOAT kDirectionAngles[CSpeakerShifter::kDirections] = {-30.0f, 30.0f,   -150.0f, 150.0f,
                                                                  0.0f,   -100.0f, 100.0f};

// Engine channel feeding shifter channel i (engine order L R C LFE BL BR SL SR).
constexpr ULONG kEngineChannel[CSpeakerShifter::kChannels] = {0, 1, 4, 5, 2, 6, 7, 3};

// This is the distance at which the distance gain is 1.0. The gain is (30 / distance)^2, capped at
// kMaxDistanceGain.
constexpr FLOAT kReferenceDistance = 30.0f;
constexpr FLOAT kMaxDistanceGain = 2.37f;
// Stands in for a silent pan gain, and is added once per chunk, so no value decays into the
// denormal range.
constexpr FLOAT kTiny = 1e-12f;
// A span at or below this means the speaker sits on direction A, which avoids dividing by a zero
// span.
constexpr FLOAT kOnDirection = 1.0f / 8388608.0f;  // 2^-23

// (x mod 360) in 0..360 for the sums of wrapped angles met here (-360 < x < 720).
FLOAT Positive(FLOAT x)
{
    if (x < 0.0f) {
        x += 360.0f;
    } else if (x >= 360.0f) {
        x -= 360.0f;
    }
    return x;
}

}  // namespace

CSpeakerShifter::CSpeakerShifter()
    : m_Scratch(nullptr), m_LfeGain(1.0f), m_PreviousLfeGain(1.0f), m_CrossfadePending(FALSE)
{
    for (ULONG i = 0; i < kChannels; ++i) {
        m_Work[i] = nullptr;
        m_Distances[i] = kReferenceDistance;
    }
    // Every channel starts on its own direction at gain 1, with B at kTiny, so the initial pan
    // leaves each signal where it was.
    for (ULONG i = 0; i < kDirections; ++i) {
        m_Angles[i] = kDirectionAngles[i];
        m_Mix[i] = nullptr;
        m_Current.DirectionA[i] = static_cast<LONG>(i);
        m_Current.DirectionB[i] = static_cast<LONG>(i);
        m_Current.GainA[i] = 1.0f;
        m_Current.GainB[i] = kTiny;
    }
    // The pending pan starts as the current one: a crossfade raised by the LFE alone must
    // not move (or silence) the other channels.
    m_Pending = m_Current;
    for (ULONG j = 0; j < kChunkFrames; ++j) {
        // These are only starting values; Crossfade rewrites both ramps before reading them.
        m_Up[j] = 0.0f;
        m_Down[j] = 1.0f;
    }
}

CSpeakerShifter::~CSpeakerShifter() { Free(); }

bool CSpeakerShifter::Allocate()
{
    // Freeing first lets Allocate be called again without leaking the previous buffers.
    Free();
    bool ok = true;
    for (ULONG i = 0; i < kChannels; ++i) {
        m_Work[i] = ippsMalloc_32f(kChunkFrames);
        ok = ok && m_Work[i] != nullptr;
    }
    for (ULONG i = 0; i < kDirections; ++i) {
        m_Mix[i] = ippsMalloc_32f(kChunkFrames);
        ok = ok && m_Mix[i] != nullptr;
    }
    m_Scratch = ippsMalloc_32f(kChunkFrames);
    ok = ok && m_Scratch != nullptr;
    // On any failure every buffer is released. So a non-null m_Scratch means the whole set exists,
    // which is why Process checks only m_Scratch.
    if (!ok) {
        Free();
    }
    return ok;
}

void CSpeakerShifter::Free()
{
    for (ULONG i = 0; i < kChannels; ++i) {
        ippsFree(m_Work[i]);
        m_Work[i] = nullptr;
    }
    for (ULONG i = 0; i < kDirections; ++i) {
        ippsFree(m_Mix[i]);
        m_Mix[i] = nullptr;
    }
    ippsFree(m_Scratch);
    m_Scratch = nullptr;
}

bool CSpeakerShifter::SetSpeaker(ULONG channel, FLOAT distance, FLOAT angle)
{
    if (channel >= kChannels) {
        return false;
    }
    // This is recorded on every call, so the crossfade ramps the LFE from the gain held before
    // this call.
    m_PreviousLfeGain = m_LfeGain;
    m_Distances[channel] = distance;
    // Distance 0 takes the cap. Worked: distance 60 gives (30/60)^2 = 0.25, and distance 15 gives
    // 4, which is capped to 2.37.
    FLOAT gain = kMaxDistanceGain;
    if (distance != 0.0f) {
        const FLOAT ratio = kReferenceDistance / distance;
        gain = ratio * ratio;
        // The comparison is negated so that a NaN gain also falls to the cap.
        if (!(gain <= kMaxDistanceGain)) {
            gain = kMaxDistanceGain;
        }
    }
    // The LFE has no direction: its angle is ignored, and only its gain changes, ramped in by the
    // next chunk's crossfade.
    if (channel == kLfeChannel) {
        m_LfeGain = gain;
        m_CrossfadePending = TRUE;
        return true;
    }

    const FLOAT a = WrapDegrees(angle);
    m_Angles[channel] = a;

    // A: the nearest direction counter-clockwise of a (a - direction smallest), B: clockwise.
    ULONG dirA = 0;
    ULONG dirB = 0;
    // 1000 is above any wrapped distance, so the first direction always wins its first comparison.
    FLOAT bestA = 1000.0f;
    FLOAT bestB = 1000.0f;
    for (ULONG i = 0; i < kDirections; ++i) {
        const FLOAT toA = Positive(a - kDirectionAngles[i]);
        const FLOAT toB = Positive(kDirectionAngles[i] - a);
        if (toA < bestA) {
            bestA = toA;
            dirA = i;
        }
        if (toB < bestB) {
            bestB = toB;
            dirB = i;
        }
    }
    // Worked for a = 10: A is 0 (toA 10) and B is 30 (toB 20). Then m = 10, span = 30 and r = 1/3,
    // giving gains of about 0.816 and 0.577, whose squares sum to 1.
    const FLOAT m = Positive(a - kDirectionAngles[dirA]);
    const FLOAT span = Positive(m + kDirectionAngles[dirB] - a);
    FLOAT gainA = 1.0f;
    FLOAT gainB = kTiny;
    // On a direction, both searches find it (toA = toB = 0), so span is 0 and the whole gain goes
    // to A.
    if (span > kOnDirection) {
        const FLOAT r = m / span;
        gainA = FastSqrt(1.0f - r);
        gainB = FastSqrt(r);
    }
    gainA *= gain;
    gainB *= gain;
    m_Pending.DirectionA[channel] = static_cast<LONG>(dirA);
    m_Pending.DirectionB[channel] = static_cast<LONG>(dirB);
    // A gain that comes out as 0 is stored as kTiny, like the silent B gain of a speaker sitting
    // on a direction.
    m_Pending.GainA[channel] = gainA == 0.0f ? kTiny : gainA;
    m_Pending.GainB[channel] = gainB == 0.0f ? kTiny : gainB;
    m_CrossfadePending = TRUE;
    return true;
}

void CSpeakerShifter::Process(FLOAT* const* in, FLOAT* const* out, ULONG frames)
{
    // Without buffers (Allocate never run or failed), out is left unwritten.
    if (in == nullptr || out == nullptr || frames == 0 || m_Scratch == nullptr) {
        return;
    }
    if (frames > kMaxBlockFrames) {
        // Not a block the engine makes: pass it through as it came.
        if (in != out) {
            for (ULONG c = 0; c < kChannels; ++c) {
                ippsCopy_32f(in[c], out[c], static_cast<int>(frames));
            }
        }
        return;
    }
    // The last chunk takes whatever frames remain, so MixChunk and Crossfade never see more than
    // kChunkFrames.
    for (ULONG offset = 0; offset < frames; offset += kChunkFrames) {
        const ULONG n = frames - offset < kChunkFrames ? frames - offset : kChunkFrames;
        for (ULONG i = 0; i < kChannels; ++i) {
            // Each chunk is copied into m_Work before anything is written, so in and out may be
            // the same arrays.
            ippsCopy_32f(in[kEngineChannel[i]] + offset, m_Work[i], static_cast<int>(n));
        }
        MixChunk(n);
        for (ULONG i = 0; i < kChannels; ++i) {
            ippsCopy_32f(m_Work[i], out[kEngineChannel[i]] + offset, static_cast<int>(n));
        }
    }
}

void CSpeakerShifter::MixChunk(ULONG frames)
{
    // A pending change takes the whole next chunk, and the crossfade also does that chunk's mix.
    if (m_CrossfadePending) {
        Crossfade(frames);
        return;
    }
    const int n = static_cast<int>(frames);
    for (ULONG d = 0; d < kDirections; ++d) {
        ippsZero_32f(m_Mix[d], n);
    }
    // Each panned channel lands on two buses. The buses start zeroed, so one direction can collect
    // several channels.
    for (ULONG i = 0; i < kDirections; ++i) {
        ippsAddProductC_32f(m_Work[i], m_Current.GainA[i], m_Mix[m_Current.DirectionA[i]], n);
        ippsAddProductC_32f(m_Work[i], m_Current.GainB[i], m_Mix[m_Current.DirectionB[i]], n);
    }
    // The LFE channel is only scaled; it never passes through the buses.
    ippsMulC_32f_I(m_LfeGain, m_Work[kLfeChannel], n);
    for (ULONG d = 0; d < kDirections; ++d) {
        ippsCopy_32f(m_Mix[d], m_Work[d], n);
    }
    for (ULONG i = 0; i < kChannels; ++i) {
        m_Work[i][0] += kTiny;
    }
}

void CSpeakerShifter::Crossfade(ULONG frames)
{
    const int n = static_cast<int>(frames);
    // Worked with 4 frames: m_Up is 0, 0.25, 0.5, 0.75 and m_Down is 1, 0.75, 0.5, 0.25, so the
    // two weights sum to 1 at every frame.
    const double step = 1.0 / static_cast<double>(frames);
    ippsVectorSlope_32f(m_Up, n, 0.0, step);
    ippsVectorSlope_32f(m_Down, n, 1.0, -step);
    for (ULONG d = 0; d < kDirections; ++d) {
        ippsZero_32f(m_Mix[d], n);
    }
    for (ULONG i = 0; i < kDirections; ++i) {
        // The old pan is weighted by m_Down and the new pan by m_Up, and both add into the same
        // buses.
        ippsMul_32f(m_Work[i], m_Down, m_Scratch, n);
        ippsAddProductC_32f(m_Scratch, m_Current.GainA[i], m_Mix[m_Current.DirectionA[i]], n);
        ippsAddProductC_32f(m_Scratch, m_Current.GainB[i], m_Mix[m_Current.DirectionB[i]], n);
        ippsMul_32f(m_Work[i], m_Up, m_Scratch, n);
        ippsAddProductC_32f(m_Scratch, m_Pending.GainA[i], m_Mix[m_Pending.DirectionA[i]], n);
        ippsAddProductC_32f(m_Scratch, m_Pending.GainB[i], m_Mix[m_Pending.DirectionB[i]], n);
    }
    // LFE gain ramps from the previous to the current value.
    ippsMulC_32f(m_Down, m_PreviousLfeGain, m_Scratch, n);
    ippsAddProductC_32f(m_Up, m_LfeGain, m_Scratch, n);
    ippsMul_32f_I(m_Scratch, m_Work[kLfeChannel], n);
    for (ULONG d = 0; d < kDirections; ++d) {
        ippsCopy_32f(m_Mix[d], m_Work[d], n);
    }
    // The crossfade lasts one chunk; from the next chunk on, MixChunk uses the new pan without
    // ramping.
    m_Current = m_Pending;
    m_CrossfadePending = FALSE;
}
