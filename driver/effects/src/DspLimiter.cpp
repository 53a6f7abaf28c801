#include "effects/DspLimiter.h"

#include <ipps.h>

#include "PoolTags.h"

namespace {

constexpr SIZE_T kRingBytes = CDspLimiter::kRingFrames * sizeof(FLOAT);
// The smallest gain step, relative to the gain, so that a ramp always moves.
constexpr FLOAT kMinimumRelativeStep = 1.0f / 8388608.0f;  // 2^-23
constexpr FLOAT kFastRampFrames = 128.0f;
constexpr FLOAT kSlowRampFrames = 10240.0f;

// The gain of each frame of one block, moving by step toward target (up when Rising) and held
// at the target once it is met; returns the gain the block ends at. The gain only moves one
// way until it meets the target and then stays there: the loop carries one addition, and the
// comparison runs beside it.
template <bool Rising>
FLOAT RampGains(FLOAT g, FLOAT target, FLOAT step, FLOAT* gains)
{
    ULONG i = 0;
    for (; i < CDspLimiter::kBlockFrames; ++i) {
        gains[i] = g;
        const FLOAT next = Rising ? g + step : g - step;
        if (Rising ? !(next < target) : !(next > target)) {
            g = target;
            ++i;
            break;
        }
        g = next;
    }
    for (; i < CDspLimiter::kBlockFrames; ++i) {
        gains[i] = g;
    }
    return g;
}

// A ramp of gains as RampGains made it, kept so that linked channels starting from the same
// gain with the same step (the usual case) share it instead of each running the serial
// additions again.
struct GainRamp {
    bool Made;
    bool Rising;
    FLOAT Start;
    FLOAT Step;
    FLOAT End;
    FLOAT Gains[CDspLimiter::kBlockFrames];
};

// Equal as bit patterns: a gain of -0 must not reuse a ramp of +0.
bool SameBits(FLOAT a, FLOAT b) { return RtlEqualMemory(&a, &b, sizeof(FLOAT)); }

// The ramp from g by step toward target, reusing the one the ramp holds when it matches.
const GainRamp& RampFor(GainRamp& ramp, bool rising, FLOAT g, FLOAT target, FLOAT step)
{
    if (!ramp.Made || ramp.Rising != rising || !SameBits(ramp.Start, g) || !SameBits(ramp.Step, step)) {
        ramp.End =
            rising ? RampGains<true>(g, target, step, ramp.Gains) : RampGains<false>(g, target, step, ramp.Gains);
        ramp.Made = true;
        ramp.Rising = rising;
        ramp.Start = g;
        ramp.Step = step;
    }
    return ramp;
}

}  // namespace

CDspLimiter::CDspLimiter() { Init(); }

CDspLimiter::~CDspLimiter() { Free(); }

void CDspLimiter::Init()
{
    RtlZeroMemory(&m_Format, sizeof(m_Format));
    for (ULONG i = 0; i < kMaxChannels; ++i) {
        m_BlockInput[i] = nullptr;
        m_InputRing[i] = nullptr;
        m_OutputRing[i] = nullptr;
        m_ConfiguredGain[i] = 1.0f;
        m_CurrentGain[i] = 1.0f;
        m_TargetGain[i] = 1.0f;
        m_RunningPeak[i] = 0.0f;
        m_BlockPeak[i] = 0.0f;
        m_NewRamp[i] = 1;
    }
    RtlZeroMemory(m_PeakHistory, sizeof(m_PeakHistory));
    m_Half = 0;
    m_WritePosition = 0;
    m_ReadPosition = 0;
    m_HistoryPosition = 0;
    m_RampMode = 0;
    m_Ceiling = 1.0f;
    m_Allocated = 0;
}

LONG CDspLimiter::Allocate()
{
    if (m_Allocated) {
        return 1;
    }
    // Only the missing rings are made, so a retry after a failure does not leak.
    for (ULONG i = 0; i < kMaxChannels; ++i) {
        if (m_InputRing[i] == nullptr) {
            m_InputRing[i] = static_cast<FLOAT*>(ExAllocatePoolWithTag(NonPagedPoolNx, kRingBytes, kDspLimiterTag));
            if (m_InputRing[i] == nullptr) {
                return 0;
            }
        }
        if (m_OutputRing[i] == nullptr) {
            m_OutputRing[i] = static_cast<FLOAT*>(ExAllocatePoolWithTag(NonPagedPoolNx, kRingBytes, kDspLimiterTag));
            if (m_OutputRing[i] == nullptr) {
                return 0;
            }
        }
    }
    m_Allocated = 1;
    Reset();
    return 1;
}

void CDspLimiter::Free()
{
    for (ULONG i = 0; i < kMaxChannels; ++i) {
        if (m_InputRing[i] != nullptr) {
            ExFreePoolWithTag(m_InputRing[i], kDspLimiterTag);
            m_InputRing[i] = nullptr;
        }
        if (m_OutputRing[i] != nullptr) {
            ExFreePoolWithTag(m_OutputRing[i], kDspLimiterTag);
            m_OutputRing[i] = nullptr;
        }
        m_BlockInput[i] = nullptr;
    }
    m_Allocated = 0;
}

void CDspLimiter::SetRampMode(LONG mode)
{
    m_RampMode = mode;
    for (ULONG i = 0; i < kMaxChannels; ++i) {
        m_NewRamp[i] = 1;
    }
}

void CDspLimiter::SetGain(FLOAT gain)
{
    for (ULONG i = 0; i < kMaxChannels; ++i) {
        m_ConfiguredGain[i] = gain;
        m_CurrentGain[i] = gain;
        if (m_RampMode == 0) {
            m_NewRamp[i] = 1;
        }
    }
}

void CDspLimiter::SetCeiling(FLOAT ceiling)
{
    m_Ceiling = ceiling;
    for (ULONG i = 0; i < kMaxChannels; ++i) {
        m_NewRamp[i] = 1;
    }
}

void CDspLimiter::SetFormat(const WAVEFORMATEXTENSIBLE* format)
{
    Reset();
    if (format != nullptr) {
        RtlCopyMemory(&m_Format, format, sizeof(m_Format));
    }
}

void CDspLimiter::Reset()
{
    if (!m_Allocated) {
        return;
    }
    for (ULONG i = 0; i < kMaxChannels; ++i) {
        m_NewRamp[i] = 1;
        ippsZero_32f(m_InputRing[i], kRingFrames);
        ippsZero_32f(m_OutputRing[i], kRingFrames);
        m_RunningPeak[i] = 0.0f;
        m_BlockPeak[i] = 0.0f;
        ippsZero_32f(m_PeakHistory[i], kHistoryBlocks);
    }
    m_Half = 0;
    m_WritePosition = 0;
    m_ReadPosition = 0;
    m_HistoryPosition = 0;
}

ULONG CDspLimiter::ChannelCount() const
{
    // The channel count comes from the stream's format, which follows the device's
    // descriptors: never index past the eight rings (or the caller's eight planes).
    const ULONG channels = m_Format.Format.nChannels;
    return channels < kMaxChannels ? channels : kMaxChannels;
}

void CDspLimiter::Process(FLOAT* const* channels, ULONG frames)
{
    if (!m_Allocated || channels == nullptr) {
        return;
    }
    const ULONG count = ChannelCount();
    ULONG offset = 0;
    while (offset < frames) {
        const ULONG room = kBlockFrames - static_cast<ULONG>(m_WritePosition);
        const ULONG chunk = frames - offset < room ? frames - offset : room;
        const LONG writeHalf = (m_Half + 1) % 2;
        for (ULONG c = 0; c < count; ++c) {
            ippsCopy_32f(channels[c] + offset, m_InputRing[c] + writeHalf * kBlockFrames + m_WritePosition,
                         static_cast<int>(chunk));
        }
        m_WritePosition += chunk;
        if (m_WritePosition == static_cast<LONG>(kBlockFrames)) {
            GainPass();
            m_WritePosition = 0;
        }
        for (ULONG c = 0; c < count; ++c) {
            ippsCopy_32f(m_OutputRing[c] + m_Half * kBlockFrames + m_ReadPosition, channels[c] + offset,
                         static_cast<int>(chunk));
        }
        m_ReadPosition += chunk;
        if (m_ReadPosition == static_cast<LONG>(kBlockFrames)) {
            m_ReadPosition = 0;
            m_Half = (m_Half + 1) % 2;
        }
        offset += chunk;
    }
}

FLOAT CDspLimiter::TrackPeak(ULONG channel)
{
    const FLOAT* newest = m_InputRing[channel] + ((m_Half + 1) % 2) * kBlockFrames;
    FLOAT maximum = 0.0f;
    FLOAT minimum = 0.0f;
    ippsMax_32f(newest, kBlockFrames, &maximum);
    ippsMin_32f(newest, kBlockFrames, &minimum);
    const FLOAT high = maximum < 0.0f ? -maximum : maximum;
    const FLOAT low = minimum < 0.0f ? -minimum : minimum;
    m_BlockPeak[channel] = high > low ? high : low;

    // The newest block goes into the history first, so the window is this block and the 19
    // before it; the slot it replaces holds a peak 200 blocks old, which must not count.
    FLOAT* history = m_PeakHistory[channel];
    history[m_HistoryPosition] = m_BlockPeak[channel];
    FLOAT running = m_BlockPeak[channel];
    ULONG slot = static_cast<ULONG>(m_HistoryPosition);
    for (ULONG back = 0; back < kPeakWindowBlocks; ++back) {
        running = history[slot] > running ? history[slot] : running;
        slot = slot == 0 ? kHistoryBlocks - 1 : slot - 1;  // one block further back
    }
    m_RunningPeak[channel] = running;
    return running;
}

void CDspLimiter::GainPass()
{
    const ULONG count = ChannelCount();
    if (count == 0) {
        m_HistoryPosition = (m_HistoryPosition + 1) % kHistoryBlocks;
        return;
    }
    for (ULONG c = 0; c < count; ++c) {
        const FLOAT peak = TrackPeak(c);
        FLOAT target = m_ConfiguredGain[c];
        if (!(m_Ceiling >= m_ConfiguredGain[c] * peak)) {
            target = m_Ceiling / peak;
        }
        m_TargetGain[c] = target < 0.0f ? 0.0f : target;
    }
    m_HistoryPosition = (m_HistoryPosition + 1) % kHistoryBlocks;

    // Linked channels: all follow the smallest target.
    FLOAT target = m_TargetGain[0];
    for (ULONG c = 1; c < count; ++c) {
        target = m_TargetGain[c] < target ? m_TargetGain[c] : target;
    }

    const LONG previousHalf = m_Half;
    const LONG outputHalf = (m_Half + 1) % 2;
    GainRamp ramp;  // every channel ramps toward the same target in this pass
    ramp.Made = false;
    for (ULONG c = 0; c < count; ++c) {
        m_BlockInput[c] = m_InputRing[c] + previousHalf * kBlockFrames;
        const FLOAT* x = m_BlockInput[c];
        FLOAT* y = m_OutputRing[c] + outputHalf * kBlockFrames;
        FLOAT g = m_CurrentGain[c];
        if (target > g) {
            // Release: the step is fixed for the block from the remaining difference, which
            // makes the recovery exponential; a fresh ramp closes the gap within the block.
            const FLOAT frames = m_NewRamp[c] ? kFastRampFrames : kSlowRampFrames;
            const FLOAT relative = g * kMinimumRelativeStep;
            const FLOAT step = (target - g) / frames > relative ? (target - g) / frames : relative;
            const GainRamp& gains = RampFor(ramp, true, g, target, step);
            ippsMul_32f(gains.Gains, x, y, static_cast<int>(kBlockFrames));
            g = gains.End;
        } else if (target < g) {
            // Attack: completes within this block, before the louder block is output.
            const FLOAT relative = g * kMinimumRelativeStep;
            const FLOAT step = (g - target) / kFastRampFrames > relative ? (g - target) / kFastRampFrames : relative;
            const GainRamp& gains = RampFor(ramp, false, g, target, step);
            ippsMul_32f(gains.Gains, x, y, static_cast<int>(kBlockFrames));
            g = gains.End;
        } else {
            ippsMulC_32f(x, g, y, kBlockFrames);
        }
        m_CurrentGain[c] = g;
        m_NewRamp[c] = 0;
    }
}
