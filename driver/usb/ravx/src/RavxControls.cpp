/*
 * Provides block silencing for the stream path, a volume control that applies software gain, and a
 * mute switch backed by a codec register. The volume control keeps one linear gain per channel,
 * starting at unity, and recomputes the gains whenever the base control's values may have changed:
 * after Init, SetValue, SetEndpointType and StoreValues. Process then multiplies planar float PCM
 * by those gains, but only on the S/PDIF endpoint. The mute switch writes the codec register
 * before it stores the value in its base switch.
 */
#include "RavxControls.h"

#include <ipps.h>

#include "PcmConversion.h"
#include "RavxTables.h"
#include "effects/DspMath.h"

namespace {
// Levels are in 1/65536 dB. Dividing by 20 x 65536 gives the exponent for 10^(dB/20). For example,
// 6 dB is 393216, and 393216 / 1310720 = 0.3 gives 10^0.3 ≈ 1.995.
constexpr FLOAT kLevelToDecibelTwentieths = 1310720.0f;  // 20 x 65536

FLOAT LinearGain(LONG value)
{
    // Minus infinity maps to an exact 0 gain, not to a tiny power of ten.
    return value == kLevelMinusInfinity ? 0.0f : FastPow(10.0f, static_cast<FLOAT>(value) / kLevelToDecibelTwentieths);
}
}  // namespace

// Stream path, DISPATCH_LEVEL.
VOID RavxSilenceBlock(const EngineFormat& format, PVOID data, ULONG frames)
{
    // PCM arrives as one float plane per channel. Both the channel count and the frame count are
    // clamped to the engine limits. Other formats are one interleaved byte buffer of frames x
    // nBlockAlign bytes.
    if (IsPcmFormat(format)) {
        auto** planes = static_cast<FLOAT**>(data);
        const ULONG channels =
            format.Format.nChannels < kEngineMaxChannels ? format.Format.nChannels : kEngineMaxChannels;
        const int count = static_cast<int>(frames < kEngineBlockFrames ? frames : kEngineBlockFrames);
        for (ULONG c = 0; c < channels && count > 0; ++c) {
            ippsZero_32f(planes[c], count);
        }
    } else {
        RtlZeroMemory(data, SIZE_T{frames} * format.Format.nBlockAlign);
    }
}

// ---- Software volume

CRavxSoftwareVolumeControl::CRavxSoftwareVolumeControl(PUNKNOWN outerUnknown, ULONG id)
    : CUsbVolumeControl(outerUnknown, id), m_Gains{}
{
    // Unity gain until values are known.
    for (FLOAT& gain : m_Gains) {
        gain = 1.0f;
    }
}

NTSTATUS CRavxSoftwareVolumeControl::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    // Exposing IAudioProcessor lets the stream path call Process on this control.
    if (object && IsEqualGUID(iid, IID_IAudioProcessor)) {
        return ReturnInterface(static_cast<IAudioProcessor*>(this), object);
    }
    return CUsbVolumeControl::NonDelegatingQueryInterface(iid, object);
}

VOID CRavxSoftwareVolumeControl::ComputeGain(ULONG channel)
{
    // A channel beyond either limit, or values that are not yet allocated, keeps its previous
    // gain.
    if (channel < kRavxGainChannels && channel < m_ChannelCount && m_Values) {
        m_Gains[channel] = LinearGain(m_Values[channel]);
    }
}

VOID CRavxSoftwareVolumeControl::ComputeGains()
{
    for (ULONG c = 0; c < kRavxGainChannels; ++c) {
        ComputeGain(c);
    }
}

NTSTATUS CRavxSoftwareVolumeControl::Init(PAUDIOUNIT unit, ULONG selector, PDEVICE_OBJECT settingsDevice)
{
    // The gains are recomputed even when the base Init fails. Its status is still returned.
    NTSTATUS status = CUsbVolumeControl::Init(unit, selector, settingsDevice);
    ComputeGains();
    return status;
}

// The device gets the value through the unit as every volume does; the gain follows what was
// kept (clamped) for the channel.
NTSTATUS CRavxSoftwareVolumeControl::SetValue(ULONG channel, LONG value)
{
    NTSTATUS status = CUsbVolumeControl::SetValue(channel, value);
    ComputeGain(channel);
    return status;
}

NTSTATUS CRavxSoftwareVolumeControl::SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT callback)
{
    NTSTATUS status = CUsbVolumeControl::SetEndpointType(endpointType, callback);
    ComputeGains();
    return status;
}

NTSTATUS CRavxSoftwareVolumeControl::StoreValues(ULONG unitIndex, PVOID context)
{
    NTSTATUS status = CUsbVolumeControl::StoreValues(unitIndex, context);
    ComputeGains();
    return status;
}

// Stream path, DISPATCH_LEVEL: the S/PDIF path's PCM only.
NTSTATUS CRavxSoftwareVolumeControl::Process(const EngineFormat* format, PVOID data, ULONG frames)
{
    // Anything other than S/PDIF PCM passes through unchanged and reports success.
    if (!format || !data || m_EndpointType != EndpointSpdif || !IsPcmFormat(*format)) {
        return STATUS_SUCCESS;
    }
    auto** planes = static_cast<FLOAT**>(data);
    const int count = static_cast<int>(frames < kEngineBlockFrames ? frames : kEngineBlockFrames);
    for (ULONG c = 0; c < format->Format.nChannels && c < kRavxGainChannels && count > 0; ++c) {
        ippsMulC_32f_I(m_Gains[c], planes[c], count);
    }
    return STATUS_SUCCESS;
}

// ---- Register mute

NTSTATUS CRavxRegisterMuteSwitch::GetValue(ULONG channel, PUCHAR value)
{
    // The switch has only channel 0.
    return channel == 0 ? CUsbVendorSwitch22::GetValue(channel, value) : STATUS_INVALID_PARAMETER;
}

NTSTATUS CRavxRegisterMuteSwitch::SetValue(ULONG channel, UCHAR value)
{
    PAGED_CODE();
    if (channel != 0 || !m_Codec) {
        return STATUS_INVALID_PARAMETER;
    }
    // A nonzero value selects the low field. If the register write fails, the stored switch value
    // stays as it was.
    NTSTATUS status =
        m_Codec->WriteCodecRegister(kRavxMuteRegister, value ? kRavxMuteFieldLow : kRavxMuteFieldHigh, kRavxMuteMask);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    return CUsbVendorSwitch22::SetValue(channel, value);
}
