/*
 * Holds the pure rules of the ASIO path: mapping ASIO sample types to byte and bit sizes and back
 * from wave formats, telling PCM from DSD and which rates each mode takes, sizing buffers and
 * latency records, splitting a buffer into URBs, and copying through a byte ring kept in
 * AsioBufferState. The functions keep no state of their own. Only AsioResetRing, AsioRingRead and
 * AsioRingWrite change the state passed in: the reset sets Position and FillThreshold, and the
 * ring copies then advance Position.
 */
#include "AsioRules.h"

#include <ksguids.h>

namespace {

// rate / 1000 gives PCM frames per millisecond.
constexpr ULONG kFramesPerMsDivisor = 1000;
constexpr ULONG kDsdBitsPerMsDivisor = 64000;  // bit rate / 64000 = 64-bit DSD words per ms
constexpr ULONG kDsd44kFamily = 44100;
constexpr ULONG kDsd48kFamily = 48000;
constexpr ULONG kDsdWordsPerMs44k = 44;
constexpr ULONG kDsdWordsPerMs48k = 48;
// DSD buffer sizes below the first DSD rate (per ms of latency).
constexpr ULONG kDsdLowRateHalfPerMs = 2816;
// A DSD format of 16 bits per sample packs 16 DSD bits per sample and channel.
constexpr ULONG kDsd16BitPacking = 16;
// The largest ring a pool block holds here.
constexpr ULONGLONG kMaxRingBytes = 16 * 1024 * 1024;

GUID SubFormatOf(const WAVEFORMATEXTENSIBLE& format)
{
    GUID subFormat;
    RtlCopyMemory(&subFormat, &format.SubFormat, sizeof(subFormat));
    return subFormat;
}

// The multiplier k and the count m of URB-sized parts of a buffer m milliseconds long; the
// rule that spreads a buffer over URBs of 1, 2, 4 or 5 ms.
VOID SplitBuffer(ULONG* m, ULONG* k)
{
    // Traces: m=30 gives k=5 and m=min(6,5)=5; m=17 gives k=4 and m=4; m=10 gives k=2 and m=5; m=6
    // keeps k=1 and m=6.
    if (*m >= 20) {
        *k = 5;
        *m = *m / 5 < 5 ? *m / 5 : 5;
    } else if (*m >= 16) {
        *k = 4;
        *m /= 4;
    } else if (*m >= 8) {
        *k = 2;
        *m /= 2;
    } else {
        *k = 1;
    }
}

}  // namespace

// A type is PCM exactly when it has a nonzero byte size.
BOOLEAN AsioIsPcmSampleType(ULONG sampleType) { return AsioBytesPerSample(sampleType) != 0; }

ULONG AsioBytesPerSample(ULONG sampleType)
{
    switch (sampleType) {
        case AsioInt16LSB:
            return 2;
        case AsioInt24LSB:
            return 3;
        case AsioInt32LSB:
        case AsioInt32LSB16:
        case AsioInt32LSB18:
        case AsioInt32LSB20:
        case AsioInt32LSB24:
            return 4;
        default:
            return 0;
    }
}

BOOLEAN AsioFormatBits(ULONG sampleType, PUSHORT bits, PUSHORT validBits)
{
    struct Entry {
        ULONG type;
        USHORT bits;
        USHORT valid;
    } static const kTable[] = {
        {AsioInt16LSB, 16, 16},   {AsioInt24LSB, 24, 24},   {AsioInt32LSB, 32, 32},   {AsioInt32LSB16, 32, 16},
        {AsioInt32LSB18, 32, 18}, {AsioInt32LSB20, 32, 20}, {AsioInt32LSB24, 32, 24},
    };
    for (const Entry& e : kTable) {
        if (e.type == sampleType) {
            *bits = e.bits;
            *validBits = e.valid;
            return TRUE;
        }
    }
    // Unknown types leave bits and validBits untouched.
    return FALSE;
}

ULONG AsioSampleTypeOfFormat(const WAVEFORMATEXTENSIBLE& format)
{
    if (!AsioIsPcmFormat(format)) {
        return 0;
    }
    const USHORT valid = format.Samples.wValidBitsPerSample;
    switch (format.Format.wBitsPerSample) {
        case 16:
            return AsioInt16LSB;
        case 24:
            return AsioInt24LSB;
        case 32:
            // Valid bits of 16 or 24 pick the padded types; anything else, 18 and 20 included,
            // gives plain Int32LSB, so Int32LSB18 and Int32LSB20 are never returned here.
            return valid == 16 ? AsioInt32LSB16 : valid == 24 ? AsioInt32LSB24 : AsioInt32LSB;
        default:
            return 0;
    }
}

BOOLEAN AsioIsPcmFormat(const WAVEFORMATEXTENSIBLE& format)
{
    return IsEqualGUID(SubFormatOf(format), KSDATAFORMAT_SUBTYPE_PCM);
}

BOOLEAN AsioIsDsdFormat(const WAVEFORMATEXTENSIBLE& format)
{
    return IsEqualGUID(SubFormatOf(format), KSDATAFORMAT_SUBTYPE_DSD);
}

BOOLEAN AsioFormatIsOfMode(const WAVEFORMATEXTENSIBLE& format, ULONG mode)
{
    switch (mode) {
        case AsioModePcm:
            return AsioIsPcmFormat(format);
        case AsioModeDsd:
            return AsioIsDsdFormat(format);
        default:
            return FALSE;
    }
}

BOOLEAN AsioRateSuitsMode(ULONG rate, ULONG mode)
{
    if (mode == AsioModeDsd) {
        return rate >= kAsioDsdMinimumRate;
    }
    // PCM rates must be nonzero and below kAsioDsdMinimumRate, DSD rates at or above it; any other
    // mode takes no rate.
    return mode == AsioModePcm && rate > 0 && rate < kAsioDsdMinimumRate;
}

BOOLEAN AsioFormatOffersRate(const WAVEFORMATEXTENSIBLE& format, ULONG mode, ULONG rate)
{
    if (!AsioFormatIsOfMode(format, mode)) {
        return FALSE;
    }
    if (mode == AsioModePcm) {
        return format.Format.nSamplesPerSec == rate;
    }
    const ULONG bits = format.Format.wBitsPerSample;
    if (bits == kDsd16BitPacking) {
        // For 16-bit DSD the format's sample rate is the DSD bit rate divided by 16.
        return format.Format.nSamplesPerSec == rate / kDsd16BitPacking;
    }
    const ULONG channelPairs = format.Format.nChannels / 2;
    if (bits == 0 || channelPairs == 0) {
        return FALSE;
    }
    // For example, rate 2822400 with 32 bits and 2 channels (one pair) needs 88200; a single
    // channel gives no pair and is refused.
    return format.Format.nSamplesPerSec == rate / bits / channelPairs;
}

VOID AsioBufferSize(ULONG rate, ULONG mode, ULONG latencyMs, PULONG half, PULONG both)
{
    // Trace: PCM at 48000 for 10 ms gives half 480 and both 960. DSD at 2822400 is 64 times 44100,
    // so half is 64 * 10 * 44 = 28160. Rates outside the 44.1k family fall to the 48k branch
    // without a divisibility check.
    if (mode != AsioModeDsd) {
        *half = rate / kFramesPerMsDivisor * latencyMs;
        *both = 2 * *half;
    } else if (rate < kAsioDsdMinimumRate) {
        *half = latencyMs * kDsdLowRateHalfPerMs;
        *both = 2 * *half;
    } else if (rate % kDsd44kFamily == 0) {
        *half = rate / kDsd44kFamily * latencyMs * kDsdWordsPerMs44k;
        *both = 2 * *half;
    } else {
        *half = rate / kDsd48kFamily * latencyMs * kDsdWordsPerMs48k;
        *both = 2 * *half;
    }
}

NTSTATUS AsioLatencies(ULONG rate, ULONG mode, ULONG latencyIndex, ULONG record[4])
{
    // An invalid latency index falls back to the default.
    const ULONG index = AsioIsValidLatencyIndex(latencyIndex) ? latencyIndex : kAsioDefaultLatencyIndex;
    if (mode != AsioModeDsd) {
        const ULONG k = rate / kFramesPerMsDivisor;
        // Record: shortest, longest and current buffer, then 1 for PCM or the rate family multiple
        // m for DSD; 48000 gives k=48.
        record[0] = k * kAsioLatencyMs[0];
        record[1] = k * kAsioLatencyMs[kAsioLatencyCount - 1];
        record[2] = k * kAsioLatencyMs[index];
        record[3] = 1;
        return STATUS_SUCCESS;
    }
    if (rate < kAsioDsdMinimumRate) {
        return STATUS_INVALID_PARAMETER;
    }
    // The shortest DSD buffer is the second latency.
    const ULONG dsdIndex = index < 1 ? 1 : index;
    ULONG m, wordsPerMs;
    if (rate % kDsd44kFamily == 0) {
        m = rate / kDsd44kFamily;
        wordsPerMs = kDsdWordsPerMs44k;
    } else if (rate % kDsd48kFamily == 0) {
        m = rate / kDsd48kFamily;
        wordsPerMs = kDsdWordsPerMs48k;
    } else {
        // Unlike AsioBufferSize, DSD rates in neither family are refused here.
        return STATUS_INVALID_PARAMETER;
    }
    record[0] = m * kAsioLatencyMs[1] * wordsPerMs;
    record[1] = m * kAsioLatencyMs[kAsioLatencyCount - 1] * wordsPerMs;
    record[2] = m * kAsioLatencyMs[dsdIndex] * wordsPerMs;
    record[3] = m;
    return STATUS_SUCCESS;
}

ULONG AsioBufferMs(ULONG bufferFrames, ULONG rate, ULONG mode)
{
    const ULONG perMs = rate / (mode == AsioModeDsd ? kDsdBitsPerMsDivisor : kFramesPerMsDivisor);
    // For example, 480 frames at 48000 give 10 ms; a rate below the divisor gives 0.
    return perMs ? bufferFrames / perMs : 0;
}

VOID AsioUrbPlan(ULONG bufferMs, PULONG msPerUrb, PULONG urbCount)
{
    // Under 2 ms: two URBs of 1 ms.
    if (bufferMs < 2) {
        *msPerUrb = 1;
        *urbCount = 2;
        return;
    }
    ULONG count = bufferMs;
    SplitBuffer(&count, msPerUrb);
    *urbCount = count <= 2 ? count : count - 1;
}

ULONG AsioBytesPerFrame(ULONG channels, ULONG sampleType, ULONG mode)
{
    return channels * (mode == AsioModeDsd ? kAsioDsdBytesPerSample : AsioBytesPerSample(sampleType));
}

ULONG AsioRingBytes(ULONG rate, ULONG mode, ULONG bytesPerFrame)
{
    if (bytesPerFrame == 0) {
        return 0;
    }
    const ULONGLONG framesPerSecond = mode == AsioModeDsd ? rate / kAsioDsdBitsPerFormatSample : rate;
    // Computed in 64 bits to avoid overflow, then rounded down to whole frames.
    ULONGLONG bytes = ULONGLONG{bytesPerFrame} * framesPerSecond * kAsioRingMs / 1000;
    bytes -= bytes % bytesPerFrame;
    // Rings over 16 MiB give 0, as does a zero frame size.
    return bytes <= kMaxRingBytes ? static_cast<ULONG>(bytes) : 0;
}

VOID AsioResetRing(AsioBufferState* state, ULONG ringBytes, ULONG bufferFrames, ULONG rate, ULONG mode,
                   ULONG bytesPerSample)
{
    state->Position = 0;
    state->SecondPosition = 0;
    state->FillThreshold = 0;
    state->PacketCount = 0;
    // Only Direction 0 gets a start position and fill threshold; other rings stay at zero.
    if (state->Direction != 0) {
        return;
    }
    const ULONG r = rate / (mode == AsioModeDsd ? kDsdBitsPerMsDivisor : kFramesPerMsDivisor);
    const ULONG b = mode == AsioModeDsd ? kAsioDsdBytesPerSample : bytesPerSample;
    if (r == 0) {
        return;
    }
    // For example, 480 frames at 48000: r=48 and m=10, split to k=2, m=5, so each part holds 96
    // frames per channel.
    ULONG m = bufferFrames / r;
    ULONG k = 1;
    // Under 2 ms the buffer counts as two parts of 1 ms.
    if (m < 2) {
        m = 2;
    } else {
        SplitBuffer(&m, &k);
    }
    const ULONG partBytes = state->ChannelCount * b * k * r;
    // After the split m is at least 2, so this branch is exactly two parts.
    if (m - 1 < 2) {
        // A buffer of two parts starts one part before the end of the ring.
        const ULONG start = partBytes < ringBytes ? ringBytes - partBytes : 0;
        state->Position = start;
        state->SecondPosition = start;
        m = 2;
    } else {
        m = m - 1;
    }
    // The threshold is two parts for a two-part buffer, otherwise one part fewer than the count:
    // four parts in the example above.
    state->FillThreshold = partBytes * m;
}

namespace {

// The ring position as the driver may use it.
ULONG RingPosition(const AsioBufferState* state, ULONG ringBytes)
{
    const ULONG position = state->Position;
    // A position at or past the ring's end reads as 0.
    return position < ringBytes ? position : 0;
}

}  // namespace

VOID AsioRingRead(AsioBufferState* state, ULONG ringBytes, PVOID destination, ULONG bytes)
{
    // A copy the size of the ring or larger is ignored, leaving data and Position unchanged.
    if (bytes >= ringBytes) {
        return;
    }
    const ULONG position = RingPosition(state, ringBytes);
    auto* out = static_cast<PUCHAR>(destination);
    // Split at the wrap: ring 100, position 90 and 30 bytes give 10 bytes from the end, 20 from
    // the start, and a new position of 20.
    const ULONG first = ringBytes - position < bytes ? ringBytes - position : bytes;
    RtlCopyMemory(out, state->Data + position, first);
    RtlCopyMemory(out + first, state->Data, bytes - first);
    state->Position = (position + bytes) % ringBytes;
}

VOID AsioRingWrite(AsioBufferState* state, ULONG ringBytes, const VOID* source, ULONG bytes)
{
    if (bytes >= ringBytes) {
        return;
    }
    const ULONG position = RingPosition(state, ringBytes);
    auto* in = static_cast<const UCHAR*>(source);
    const ULONG first = ringBytes - position < bytes ? ringBytes - position : bytes;
    RtlCopyMemory(state->Data + position, in, first);
    // When there is no wrap, this second copy moves zero bytes.
    RtlCopyMemory(state->Data, in + first, bytes - first);
    state->Position = (position + bytes) % ringBytes;
}
