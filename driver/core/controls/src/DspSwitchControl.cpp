/*
 * A single-channel switch that also answers IAudioProcessor, so while it is on, Process silences
 * the audio passing through it. Init must run first, since Process does nothing until the value
 * array exists.
 */
#include "DspSwitchControl.h"

CDspSwitchControl::CDspSwitchControl(PUNKNOWN outerUnknown, ULONG id) : CSwitchControl(outerUnknown, id, UnitKindMute)
{}

NTSTATUS CDspSwitchControl::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (!object) {
        return STATUS_INVALID_PARAMETER;
    }
    if (IsEqualGUID(iid, IID_IAudioProcessor)) {
        return ReturnInterface(static_cast<IAudioProcessor*>(this), object);
    }
    return CSwitchControl::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CDspSwitchControl::Init(ULONG sourceId, ULONG channelCount)
{
    // Any count but one is refused with STATUS_INSUFFICIENT_RESOURCES.
    if (channelCount != 1) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    return InitValues(sourceId, 1, NonPagedPoolNx, PoolTag("DSPs"));
}

// Runs in the stream path at DISPATCH_LEVEL: the values live in non-paged pool.
NTSTATUS CDspSwitchControl::Process(const EngineFormat* format, PVOID data, ULONG frames)
{
    if (!m_Values || m_Values[0] == 0 || !format || !data) {
        return STATUS_SUCCESS;
    }
    if (IsPcmFormat(*format)) {
        // Here data is an array of per-channel float planes; channels and frames are clamped to
        // the engine's limits before zeroing.
        auto** planes = static_cast<FLOAT**>(data);
        ULONG channels = format->Format.nChannels < kEngineMaxChannels ? format->Format.nChannels : kEngineMaxChannels;
        ULONG count = frames < kEngineBlockFrames ? frames : kEngineBlockFrames;
        for (ULONG c = 0; c < channels; ++c) {
            RtlZeroMemory(planes[c], SIZE_T{count} * sizeof(FLOAT));
        }
    } else {
        // Other formats are one interleaved buffer: 10 frames at block align 4 zero exactly 40
        // bytes.
        RtlZeroMemory(data, SIZE_T{frames} * format->Format.nBlockAlign);
    }
    return STATUS_SUCCESS;
}
