/*
 * Two audio processors that run on each block of per-channel float planes. One scales or silences
 * the planes according to the jack mode. The other trades plane pointers on eight-channel streams.
 * Both return STATUS_SUCCESS for anything they skip.
 */
#include "RavxProcessors.h"

#include <ipps.h>

#include "PcmConversion.h"

namespace {
constexpr FLOAT kAttenuation = 0.25f;
constexpr ULONG kSwapChannels = 8;

ULONG PlaneCount(const EngineFormat& format)
{
    // Caps the channel count so planes past kEngineMaxChannels are never touched.
    return format.Format.nChannels < kEngineMaxChannels ? format.Format.nChannels : kEngineMaxChannels;
}
}  // namespace

NTSTATUS CRavxProcessorBase::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (!object) {
        return STATUS_INVALID_PARAMETER;
    }
    if (IsEqualGUID(iid, IID_IUnknown)) {
        return ReturnInterface(NonDelegatingUnknown(), object);
    }
    if (IsEqualGUID(iid, IID_IAudioProcessor)) {
        return ReturnInterface(static_cast<IAudioProcessor*>(this), object);
    }
    *object = nullptr;
    return STATUS_INVALID_PARAMETER;
}

// Stream path, DISPATCH_LEVEL.
NTSTATUS CRavxJackProcessor::Process(const EngineFormat* format, PVOID data, ULONG frames)
{
    // Read once, so every plane of this block uses the same mode.
    const RavxJackMode mode = Mode();
    if (!format || !data || mode == RavxJackPass || EffectiveFormatTag(*format) != WAVE_FORMAT_PCM) {
        return STATUS_SUCCESS;
    }
    auto** planes = static_cast<FLOAT**>(data);
    const int count = static_cast<int>(frames < kEngineBlockFrames ? frames : kEngineBlockFrames);
    for (ULONG c = 0; c < PlaneCount(*format) && count > 0; ++c) {
        if (mode == RavxJackAttenuate) {
            // A factor of 0.25 lowers the level by about 12 dB, while Silence zeroes the plane
            // instead; at most kEngineBlockFrames samples per plane are changed.
            ippsMulC_32f_I(kAttenuation, planes[c], count);
        } else {
            ippsZero_32f(planes[c], count);
        }
    }
    return STATUS_SUCCESS;
}

// Stream path, DISPATCH_LEVEL: only the caller's plane pointers move.
NTSTATUS CRavxChannelSwapProcessor::Process(const EngineFormat* format, PVOID data, ULONG)
{
    if (!format || !data || !IsPcmFormat(*format) || format->Format.nChannels != kSwapChannels) {
        return STATUS_SUCCESS;
    }
    auto** planes = static_cast<FLOAT**>(data);
    FLOAT* swap = planes[4];
    planes[4] = planes[6];
    planes[6] = swap;
    swap = planes[5];
    planes[5] = planes[7];
    planes[7] = swap;
    return STATUS_SUCCESS;
}
