/*
 * Maps requested levels onto a USB unit. CUsbLevelControl clamps a request to the unit's range,
 * cuts it to whole steps for the device, and handles minus infinity according to its LevelRule. It
 * keeps the stored value only after the unit accepted the sent one. CSoftwareVolumeControl builds
 * on the volume control and also keeps a linear gain per channel, which Process multiplies into
 * the stream's float planes.
 */
#include "UsbLevelControls.h"

#include <ipps.h>

#include "effects/DspMath.h"

namespace {
// Channel number meaning every channel. Only the VendorLevel rule accepts it; elsewhere it fails
// the channel range check.
constexpr ULONG kAllChannels = 0xFFFFFFFF;

// Levels are in 1/65536 dB, and the gain is 10 to the power dB/20, so 393216 (6 dB) gives about
// 1.995.
FLOAT GainOf(LONG value) { return FastPow(10.0f, (static_cast<FLOAT>(value) / 65536.0f) / 20.0f); }
}  // namespace

CUsbLevelControl::CUsbLevelControl(PUNKNOWN outerUnknown, ULONG id, ULONG kind, LevelRule rule)
    : TUsbUnitBoundControl(outerUnknown, id, kind), m_Rule(rule)
{}

NTSTATUS CUsbLevelControl::Init(PAUDIOUNIT unit, ULONG selector, PDEVICE_OBJECT settingsDevice)
{
    return BindToUnit(unit, selector, settingsDevice);
}

NTSTATUS CUsbLevelControl::InitChannels(IUnitLevelControl* control, ULONG channels)
{
    LONG maximum = 0, minimum = 0, step = 0;
    // GetRange returns the maximum before the minimum, and CLevelControl::Init is reached only
    // when the range was read.
    NTSTATUS status = control->GetRange(m_Selector, &maximum, &minimum, &step);
    if (NT_SUCCESS(status)) {
        status = CLevelControl::Init(0, channels, maximum, minimum, step);
    }
    return status;
}

NTSTATUS CUsbLevelControl::GetValue(ULONG channel, PLONG value)
{
    if (m_Rule == LevelRule::VendorLevel && channel == kAllChannels) {
        channel = 0;
    }
    if (channel >= m_ChannelCount) {
        return STATUS_INVALID_PARAMETER;
    }
    return CLevelControl::GetValue(channel, value);
}

LONG CUsbLevelControl::Clamp(LONG value) const
{
    return value < m_Minimum ? m_Minimum : (value > m_Maximum ? m_Maximum : value);
}

// The device gets whole steps, truncated toward zero (the remainder takes the dividend's sign).
// A device that reports no resolution gets the value as it is.
LONG CUsbLevelControl::ReduceToStep(LONG value) const
{
    if (m_Step == 0 || m_Step == -1) {  // every value is a multiple of -1; INT_MIN % -1 overflows
        return value;
    }
    // With step 256, -1000 % 256 is -232, so -1000 becomes -768 and 1000 becomes 768.
    return value - value % m_Step;
}

// Splits a request into the value sent to the device and the value kept. With range -10000 to 0
// and step 256, -1000 gives kept -1000 and sent -768, and 500 gives kept and sent 0. Minus
// infinity is not clamped: Volume passes it on unchanged. Tone and VendorLevel send the stepped
// minimum, with Tone keeping minus infinity and VendorLevel keeping the minimum.
VOID CUsbLevelControl::ApplyRule(LONG requested, PLONG sent, PLONG kept) const
{
    if (requested != kLevelMinusInfinity) {
        *kept = Clamp(requested);
        *sent = ReduceToStep(*kept);
        return;
    }
    switch (m_Rule) {
        case LevelRule::Volume:
            *sent = kLevelMinusInfinity;
            *kept = kLevelMinusInfinity;
            break;
        case LevelRule::Tone:
            *sent = ReduceToStep(m_Minimum);
            *kept = kLevelMinusInfinity;
            break;
        case LevelRule::VendorLevel:
            *sent = ReduceToStep(m_Minimum);
            *kept = m_Minimum;
            break;
    }
}

NTSTATUS CUsbLevelControl::SetOneChannel(ULONG channel, LONG value)
{
    LONG sent = 0, kept = 0;
    ApplyRule(value, &sent, &kept);
    // The value is stored only when the unit accepted it, so a failed send leaves the stored value
    // unchanged.
    NTSTATUS status = SendToUnit(channel, sent);
    if (NT_SUCCESS(status)) {
        StoreAndWrite(channel, kept);
    }
    return status;
}

NTSTATUS CUsbLevelControl::SetValue(ULONG channel, LONG value)
{
    if (m_Rule == LevelRule::VendorLevel && channel == kAllChannels) {
        if (m_ChannelCount == 0) {
            return STATUS_INVALID_PARAMETER;
        }
        NTSTATUS status = STATUS_SUCCESS;
        // Stops at the first channel that fails; channels set before it keep their new values.
        for (ULONG c = 0; c < m_ChannelCount && NT_SUCCESS(status); ++c) {
            status = SetOneChannel(c, value);
        }
        return status;
    }
    if (channel >= m_ChannelCount) {
        return STATUS_INVALID_PARAMETER;
    }
    return SetOneChannel(channel, value);
}

NTSTATUS CUsbLevelControl::SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT callback)
{
    return ReloadForEndpointType(endpointType, callback);
}

NTSTATUS CUsbLevelControl::StoreValues(ULONG, PVOID) { return StoreFromDevice(m_ChannelCount); }

NTSTATUS CUsbLevelControl::StoreDeviceValue(ULONG channel, LONG value)
{
    // A volume whose device value is what it last sent has nothing new to report.
    if (m_Rule == LevelRule::Volume && ReduceToStep(m_Values[channel]) == value) {
        return STATUS_UNSUCCESSFUL;
    }
    StoreAndWrite(channel, value);
    return STATUS_SUCCESS;
}

// ---- Software volume ----

CSoftwareVolumeControl::CSoftwareVolumeControl(PUNKNOWN outerUnknown, ULONG id)
    : CUsbVolumeControl(outerUnknown, id), m_Gains(nullptr)
{}

CSoftwareVolumeControl::~CSoftwareVolumeControl() { FreePool(m_Gains); }

NTSTATUS CSoftwareVolumeControl::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (!object) {
        return STATUS_INVALID_PARAMETER;
    }
    if (IsEqualGUID(iid, IID_IAudioProcessor)) {
        return ReturnInterface(static_cast<IAudioProcessor*>(this), object);
    }
    if (IsEqualGUID(iid, IID_ISelectorInputListener)) {
        return ReturnInterface(static_cast<ISelectorInputListener*>(this), object);
    }
    return CUsbVolumeControl::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CSoftwareVolumeControl::Init(PAUDIOUNIT unit, ULONG selector, PDEVICE_OBJECT settingsDevice)
{
    NTSTATUS status = CUsbVolumeControl::Init(unit, selector, settingsDevice);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // Holds one gain more than there are channels, filled from m_Values up to index
    // m_ChannelCount; Process may scale that many planes.
    m_Gains = static_cast<FLOAT*>(
        AllocateZeroedPool(NonPagedPoolNx, (SIZE_T{m_ChannelCount} + 1) * sizeof(FLOAT), PoolTag("VTag")));
    if (!m_Gains) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    for (ULONG channel = 0; channel <= m_ChannelCount; ++channel) {
        m_Gains[channel] = GainOf(m_Values[channel]);
    }
    return STATUS_SUCCESS;
}

NTSTATUS CSoftwareVolumeControl::SetValue(ULONG channel, LONG value)
{
    if (channel >= m_ChannelCount) {
        return STATUS_INVALID_PARAMETER;
    }
    // The gain is applied here whatever the device makes of the value.
    CUsbVolumeControl::SetValue(channel, value);
    LONG gainValue = value == kLevelMinusInfinity ? value : Clamp(value);
    if (m_Gains) {
        m_Gains[channel] = GainOf(gainValue);
    }
    return STATUS_SUCCESS;
}

NTSTATUS CSoftwareVolumeControl::SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT callback)
{
    CUsbVolumeControl::SetEndpointType(endpointType, callback);
    // Every channel follows the new type, not only those the channel rule reports.
    ReloadChannels(m_ChannelCount);
    RaiseControlChange(callback, m_Id);
    return STATUS_SUCCESS;
}

NTSTATUS CSoftwareVolumeControl::StoreDeviceValue(ULONG channel, LONG value)
{
    // Runs the full SetValue path, which also sends the value back to the unit, and always reports
    // success, unlike the base version.
    SetValue(channel, value);
    StoreAndWrite(channel, value);
    return STATUS_SUCCESS;
}

// Stream path, DISPATCH_LEVEL. Only channels that have a gain are scaled.
NTSTATUS CSoftwareVolumeControl::Process(const EngineFormat* format, PVOID data, ULONG frames)
{
    if (!format || !data || !m_Gains || !IsSelectedPath() || !IsPcmFormat(*format)) {
        return STATUS_SUCCESS;
    }
    auto** planes = static_cast<FLOAT**>(data);
    ULONG channels = format->Format.nChannels;
    channels = channels < kEngineMaxChannels ? channels : kEngineMaxChannels;
    // A format of 8 channels on a 2-channel control scales at most 3 planes, each in place over at
    // most kEngineBlockFrames samples.
    channels = channels < m_ChannelCount + 1 ? channels : m_ChannelCount + 1;
    ULONG count = frames < kEngineBlockFrames ? frames : kEngineBlockFrames;
    for (ULONG c = 0; c < channels && count > 0; ++c) {
        ippsMulC_32f_I(m_Gains[c], planes[c], static_cast<int>(count));
    }
    return STATUS_SUCCESS;
}
