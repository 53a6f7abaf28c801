/*
 * Renders a multichannel chunk binaurally into two outputs. Each channel except the LFE runs
 * through a left-ear and a right-ear FIR filter, and the two results are read back with a per-ear
 * delay. They are then weighted by the channel's Q10 gain and summed into out[0] and out[1], and
 * the LFE is added directly. Init allocates one zeroed work area split into fixed Channel slots,
 * SetHrir fills a slot, and Process needs Init first. Process keeps input and ear history per
 * channel between calls, so chunks must arrive in stream order.
 */
#include "effects/HrtfEngine.h"

#include "PoolTags.h"

namespace {

constexpr ULONG kHistory = CHrtfEngine::kTaps;  // input samples kept for the FIR
constexpr ULONG kEarHistory = CHrtfEngine::kMaxDelay;
// Stride of each Channel slot in the work area; the static_assert in ChannelAt checks that a
// Channel fits in it.
constexpr ULONG kChannelBytes = 1804;
constexpr ULONG kSpareBytes = 4096;
// Converts Q15 tap values to float; for example, a tap of 16384 becomes 0.5.
constexpr FLOAT kQ15 = 1.0f / 32768.0f;
// Converts the Q10 gain to float; 1024 gives a weight of 1.0.
constexpr FLOAT kQ10 = 1.0f / 1024.0f;
constexpr FLOAT kLfeShare = 0.5f;
constexpr FLOAT kOutputScale = 1.1875f;
// Added to every channel weight, so a channel whose gain is 0 still contributes its ear signals at
// 1e-10.
constexpr FLOAT kGainGuard = 1e-10f;

}  // namespace

// Lives in the work area, not on the heap. Input holds kHistory past samples followed by the
// current chunk. EarA and EarB hold kEarHistory past filter outputs followed by the current
// chunk's outputs; A is mixed into the left output and B into the right.
struct CHrtfEngine::Channel {
    FLOAT Input[kHistory + kMaxChunkFrames];
    FLOAT EarA[kEarHistory + kMaxChunkFrames];
    FLOAT EarB[kEarHistory + kMaxChunkFrames];
    FLOAT TapsA[kTaps];
    FLOAT TapsB[kTaps];
    UCHAR DelayA;
    UCHAR DelayB;
    FLOAT Azimuth;
    FLOAT Elevation;
    FLOAT DistanceGain;
    SHORT Gain;  // Q10
};

// The LFE feeds both outputs by default; Init restores this.
CHrtfEngine::CHrtfEngine() : m_WorkArea(nullptr), m_Channels(0), m_LfeToLeft(1), m_LfeToRight(1), m_LfeGain(0) {}

CHrtfEngine::~CHrtfEngine() { Free(); }

NTSTATUS CHrtfEngine::Init(ULONG channels)
{
    // Space is always reserved for kMaxChannels, so channels only limits how many slots are used.
    if (channels == 0 || channels > kMaxChannels) {
        return STATUS_INVALID_PARAMETER;
    }
    Free();
    const SIZE_T bytes = static_cast<SIZE_T>(kMaxChannels) * kChannelBytes + kSpareBytes;
    m_WorkArea = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPoolNx, bytes, kHrtfWorkTag));
    if (m_WorkArea == nullptr) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // The zeroing gives every slot zero taps, zero delays and zero gain, so a channel that was
    // never set outputs silence apart from the guard weight.
    RtlZeroMemory(m_WorkArea, bytes);
    m_Channels = channels;
    m_LfeToLeft = 1;
    m_LfeToRight = 1;
    return STATUS_SUCCESS;
}

void CHrtfEngine::Free()
{
    if (m_WorkArea != nullptr) {
        ExFreePoolWithTag(m_WorkArea, kHrtfWorkTag);
        m_WorkArea = nullptr;
    }
    m_Channels = 0;
}

CHrtfEngine::Channel* CHrtfEngine::ChannelAt(ULONG channel) const
{
    static_assert(sizeof(Channel) <= kChannelBytes, "a channel fits its share of the work area");
    // Does no bounds check; every caller first checks channel < m_Channels.
    return reinterpret_cast<Channel*>(m_WorkArea + static_cast<SIZE_T>(channel) * kChannelBytes);
}

SHORT CHrtfEngine::ChannelGain(ULONG channel) const
{
    // Returns 0 before Init or for a channel out of range; the two getters below do the same.
    return (m_WorkArea != nullptr && channel < m_Channels) ? ChannelAt(channel)->Gain : 0;
}

FLOAT CHrtfEngine::ChannelAzimuth(ULONG channel) const
{
    return (m_WorkArea != nullptr && channel < m_Channels) ? ChannelAt(channel)->Azimuth : 0.0f;
}

FLOAT CHrtfEngine::ChannelElevation(ULONG channel) const
{
    return (m_WorkArea != nullptr && channel < m_Channels) ? ChannelAt(channel)->Elevation : 0.0f;
}

void CHrtfEngine::SetHrir(ULONG channel, FLOAT azimuth, FLOAT elevation, FLOAT gain, const Response* left,
                          const Response* right)
{
    if (m_WorkArea == nullptr || channel >= m_Channels) {
        return;
    }
    Channel* ch = ChannelAt(channel);
    // The LFE channel, or a call with either response missing, leaves the taps and delays as they
    // were; the position and gain below are still stored.
    if (channel != kLfeChannel && left != nullptr && right != nullptr) {
        for (ULONG k = 0; k < kTaps; ++k) {
            ch->TapsA[k] = left->Taps[k] * kQ15;
            ch->TapsB[k] = right->Taps[k] * kQ15;
        }
        // The ear buffers keep 40 samples of history: a longer delay would read before them.
        const UCHAR delayA = static_cast<UCHAR>(left->Delay & 0xFF);
        const UCHAR delayB = static_cast<UCHAR>(right->Delay & 0xFF);
        // The delay is masked to 8 bits before the clamp; for example, Delay 300 becomes 44 and is
        // then limited to kMaxDelay.
        ch->DelayA = delayA < kMaxDelay ? delayA : static_cast<UCHAR>(kMaxDelay);
        ch->DelayB = delayB < kMaxDelay ? delayB : static_cast<UCHAR>(kMaxDelay);
    }
    ch->Azimuth = azimuth;
    ch->Elevation = elevation;
    ch->DistanceGain = gain;
    // Saturating conversion to Q10 that truncates toward zero: gain 1.5 gives 1536, and gain 40
    // gives 40960, which is stored as 32767.
    const FLOAT q10 = gain * 1024.0f;
    const SHORT fixed =
        static_cast<SHORT>(q10 >= 32767.0f ? 32767 : (q10 <= -32768.0f ? -32768 : static_cast<LONG>(q10)));
    ch->Gain = fixed;
    // Process scales the direct LFE feed by this copy of the gain.
    if (channel == kLfeChannel) {
        m_LfeGain = fixed;
    }
}

namespace {

// Four floats as one value: element-wise IEEE arithmetic, so each lane computes exactly what the
// scalar expression would.
using Float4 = FLOAT __attribute__((vector_size(16)));

Float4 Load4(const FLOAT* p)
{
    Float4 v;
    // Copying through memory means p needs no 16-byte alignment for the vector type.
    RtlCopyMemory(&v, p, sizeof(v));
    return v;
}

void Store4(FLOAT* p, Float4 v) { RtlCopyMemory(p, &v, sizeof(v)); }

}  // namespace

// Both ears' 25-tap filters over the chunk, eight outputs at a time as vector code; every
// output still adds its taps in order from k = 0, as the one-output loop below does.
void CHrtfEngine::FilterEars(Channel* ch, ULONG frames)
{
    // Each group produces eight outputs as two Float4 lanes per ear.
    constexpr ULONG kGroup = 8;
    ULONG j = 0;
    for (; j + kGroup <= frames; j += kGroup) {
        Float4 a0 = {}, a1 = {}, b0 = {}, b1 = {};
        for (ULONG k = 0; k < kTaps; ++k) {
            // x[i] is input j + i - k, at Input[kHistory + j + i - k].
            const FLOAT* x = ch->Input + kHistory + j - k;
            const Float4 x0 = Load4(x);
            const Float4 x1 = Load4(x + 4);
            const FLOAT ta = ch->TapsA[k];
            const FLOAT tb = ch->TapsB[k];
            a0 += ta * x0;
            a1 += ta * x1;
            b0 += tb * x0;
            b1 += tb * x1;
        }
        Store4(ch->EarA + kEarHistory + j, a0);
        Store4(ch->EarA + kEarHistory + j + 4, a1);
        Store4(ch->EarB + kEarHistory + j, b0);
        Store4(ch->EarB + kEarHistory + j + 4, b1);
    }
    // Handles the frames left over from the groups; for example, with 13 frames the groups cover
    // 0..7 and this loop covers 8..12.
    for (; j < frames; ++j) {
        const FLOAT* x = ch->Input + kHistory + j;
        FLOAT a = 0.0f;
        FLOAT b = 0.0f;
        for (ULONG k = 0; k < kTaps; ++k) {
            a += ch->TapsA[k] * x[-static_cast<LONG>(k)];
            b += ch->TapsB[k] * x[-static_cast<LONG>(k)];
        }
        ch->EarA[kEarHistory + j] = a;
        ch->EarB[kEarHistory + j] = b;
    }
}

void CHrtfEngine::Process(FLOAT* const* in, FLOAT* const* out, ULONG frames)
{
    // An invalid call returns without writing to any output.
    if (m_WorkArea == nullptr || in == nullptr || out == nullptr || frames == 0 || frames > kMaxChunkFrames) {
        return;
    }
    // 1. Filter every channel but the LFE into its ear buffers.
    for (ULONG c = 0; c < m_Channels; ++c) {
        if (c == kLfeChannel) {
            continue;
        }
        Channel* ch = ChannelAt(c);
        const FLOAT* src = in[c];
        for (ULONG j = 0; j < frames; ++j) {
            // The chunk goes directly after the kHistory retained samples, so FilterEars can read
            // back up to kHistory inputs.
            ch->Input[kHistory + j] = src[j];
        }
        FilterEars(ch, frames);
        // The newest 25 inputs become the history (the ranges overlap for short chunks).
        RtlMoveMemory(ch->Input, ch->Input + frames, kHistory * sizeof(FLOAT));
    }

    // 2. Mix the ears.
    FLOAT weight[kMaxChannels];
    for (ULONG c = 0; c < m_Channels; ++c) {
        weight[c] = ChannelAt(c)->Gain * kQ10 + kGainGuard;
    }
    // The LFE is fed directly at half of its Q10 gain; the filters do not touch it.
    const FLOAT lfeGain = m_LfeGain * kQ10 * kLfeShare;
    // There is no LFE input when the channel count stops before kLfeChannel.
    const FLOAT* lfe = m_Channels > kLfeChannel ? in[kLfeChannel] : nullptr;
    FLOAT* left = out[0];
    // With a single channel, only the left output is written.
    FLOAT* right = m_Channels > 1 ? out[1] : nullptr;
    // Channel by channel over the whole chunk: each output still sums the channels in order.
    FLOAT l[kMaxChunkFrames];
    FLOAT r[kMaxChunkFrames];
    for (ULONG j = 0; j < frames; ++j) {
        l[j] = 0.0f;
        r[j] = 0.0f;
    }
    for (ULONG c = 0; c < m_Channels; ++c) {
        if (c == kLfeChannel) {
            continue;
        }
        const Channel* ch = ChannelAt(c);
        const FLOAT w = weight[c];
        // A delay of d moves the read start d samples back into the retained history; for example,
        // with d = 3 the first output uses the third-newest ear sample of the previous chunk.
        const FLOAT* earA = ch->EarA + kEarHistory - ch->DelayA;
        const FLOAT* earB = ch->EarB + kEarHistory - ch->DelayB;
        for (ULONG j = 0; j < frames; ++j) {
            l[j] += w * earA[j];
            r[j] += w * earB[j];
        }
    }
    for (ULONG j = 0; j < frames; ++j) {
        const FLOAT lfeShare = lfe != nullptr ? lfeGain * lfe[j] : 0.0f;
        // The mixed LFE and ear sum are both scaled by kOutputScale.
        left[j] = (l[j] + (m_LfeToLeft ? lfeShare : 0.0f)) * kOutputScale;
        if (right != nullptr) {
            right[j] = (r[j] + (m_LfeToRight ? lfeShare : 0.0f)) * kOutputScale;
        }
    }
    // Outputs other than the two ears are cleared; the LFE output is left as it is.
    for (ULONG c = 2; c < m_Channels; ++c) {
        if (c != kLfeChannel) {
            RtlZeroMemory(out[c], frames * sizeof(FLOAT));
        }
    }

    // 3. Keep the newest 40 ear samples for the delayed reads.
    for (ULONG c = 0; c < m_Channels; ++c) {
        if (c == kLfeChannel) {
            continue;
        }
        Channel* ch = ChannelAt(c);
        // Retains the last kEarHistory samples of history plus chunk. RtlMoveMemory is used
        // because the ranges overlap when frames < kEarHistory.
        RtlMoveMemory(ch->EarA, ch->EarA + frames, kEarHistory * sizeof(FLOAT));
        RtlMoveMemory(ch->EarB, ch->EarB + frames, kEarHistory * sizeof(FLOAT));
    }
}
