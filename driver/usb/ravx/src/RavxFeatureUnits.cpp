/*
 * Defines the RAVX feature-unit variants, all built on CUAC10FeatureUnit. BeginControls takes the
 * source id from the descriptor and requires a mute control; each variant's CreateControls or Init
 * then attaches its own control nodes. The scaled unit converts values and ranges through m_Scale.
 * The table unit maps logical channels to descriptor positions, converts non-tone levels through
 * the table functions, and can drive a mute LED through a codec register. The override unit ORs
 * m_Override into every mute it sends and keeps the caller's last mute separately, so
 * SetMuteOverride can resend it.
 */
#include "RavxFeatureUnits.h"

#include "RavxControls.h"
#include "RavxTables.h"
#include "SettingsStore.h"

namespace {
// Table-unit ranges are always read from channel 1.
constexpr UCHAR kTableRangeChannel = 1;

// Signed 16-bit, little-endian.
SHORT DeviceShort(const UCHAR* bytes) { return static_cast<SHORT>(bytes[0] | bytes[1] << 8); }

// A switch setting of one byte; 0 when absent.
UCHAR ReadByteSetting(PDEVICE_OBJECT device, PCWSTR name)
{
    ULONG value = 0;
    // The read status is ignored, so a missing setting leaves the initial 0. Only the low byte is
    // kept, so for example 0x101 reads as 1.
    AccessSetting(device, SettingsRead, &value, sizeof(value), name);
    return static_cast<UCHAR>(value);
}
}  // namespace

// ---- Common

NTSTATUS CRavxFeatureUnit::ReadRangeValue(UCHAR request, ULONG selector, UCHAR channelNumber, PSHORT value)
{
    UCHAR bytes[2] = {};
    NTSTATUS status = Transfer(request, selector, channelNumber, bytes, sizeof(bytes));
    // *value is left untouched on failure.
    if (NT_SUCCESS(status)) {
        *value = DeviceShort(bytes);
    }
    return status;
}

template <typename T>
NTSTATUS CRavxFeatureUnit::AddControl(ULONG selector)
{
    T* node = new (NonPagedPoolNx, kRavxTag) T(nullptr, m_Hal->GetUnitCount());
    if (!node) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // The reference taken here is dropped again by Release if Init fails.
    node->AddRef();
    NTSTATUS status = node->Init(this, selector, SettingsDevice());
    if (!NT_SUCCESS(status)) {
        node->Release();
        return status;
    }
    return AttachNode(node);
}

NTSTATUS CRavxFeatureUnit::BeginControls()
{
    PAGED_CODE();
    if (!m_Hal) {
        return STATUS_INVALID_PARAMETER;
    }
    m_Kind = AcFeatureUnit;
    // Byte 4 of a USB Audio 1.0 feature unit descriptor is bSourceID.
    ULONG source = View().U8At(4);
    NTSTATUS status = SetSourceIds(1, &source);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // A unit with no mute control fails with STATUS_INSUFFICIENT_RESOURCES.
    return Map().HasControl(FeatureMute) ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

// ---- Scaled units

NTSTATUS CRavxScaledFeatureUnit::GetCur(ULONG selector, ULONG channel, PLONG value)
{
    LONG device = 0;
    // A null value pointer fails before any device read.
    NTSTATUS status = value ? CUAC10FeatureUnit::GetCur(selector, channel, &device) : STATUS_INVALID_PARAMETER;
    if (NT_SUCCESS(status)) {
        *value = RavxScaledFromDevice(m_Scale, device);
    }
    return status;
}

NTSTATUS CRavxScaledFeatureUnit::SetCur(ULONG selector, ULONG channel, LONG value)
{
    return CUAC10FeatureUnit::SetCur(selector, channel, RavxScaledToDevice(m_Scale, value));
}

NTSTATUS CRavxScaledFeatureUnit::GetRange(ULONG selector, PLONG maximum, PLONG minimum, PLONG resolution)
{
    // Tone selectors on the fine scale keep the base range. All other selectors read max and min
    // from the map's range channel, and the resolution is a fixed constant.
    if (m_Scale == RavxScaleFine && IsToneSelector(selector)) {
        return CUAC10FeatureUnit::GetRange(selector, maximum, minimum, resolution);
    }
    if (!Map().IsValid() || !maximum || !minimum || !resolution) {
        return STATUS_INVALID_PARAMETER;
    }
    const UCHAR channel = Map().RangeChannel(selector);
    SHORT high = 0, low = 0;
    NTSTATUS status = ReadRangeValue(Uac10GetMax, selector, channel, &high);
    if (NT_SUCCESS(status)) {
        status = ReadRangeValue(Uac10GetMin, selector, channel, &low);
    }
    if (NT_SUCCESS(status)) {
        *maximum = RavxScaledRangeFromDevice(m_Scale, high, TRUE);
        *minimum = RavxScaledRangeFromDevice(m_Scale, low, FALSE);
        *resolution = kRavxScaledResolution;
    }
    return status;
}

// ---- Table unit

NTSTATUS CRavxTableFeatureUnit::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    PAGED_CODE();
    if (hal) {
        // The LED settings are read before the base Init and default to 0 (no LED).
        m_NeedMuteLed = ReadByteSetting(hal->GetDeviceObject(), u"NeedMuteLED");
        m_ReverseMuteLed = ReadByteSetting(hal->GetDeviceObject(), u"ReverseMuteLED");
    }
    return CUAC10FeatureUnit::Init(descriptor, device, hal);
}

NTSTATUS CRavxTableFeatureUnit::CreateControls(PUNKNOWN hal)
{
    PAGED_CODE();
    NTSTATUS status = hal ? BeginControls() : STATUS_INVALID_PARAMETER;
    if (NT_SUCCESS(status)) {
        // Mute is always attached. Volume is attached only when the map has it.
        status = AddControl<CRavxStreamMuteControl>(FeatureMute);
    }
    if (NT_SUCCESS(status) && Map().HasControl(FeatureVolume)) {
        status = AddControl<CRavxSoftwareVolumeControl>(FeatureVolume);
    }
    return status;
}

NTSTATUS CRavxTableFeatureUnit::SetCur(ULONG selector, ULONG channel, UCHAR value)
{
    NTSTATUS status = CUAC10FeatureUnit::SetCur(selector, channel, value);
    // The LED is driven only with NeedMuteLed set and a codec present. Only a ReverseMuteLed of
    // exactly 1 inverts it: for example, mute 1 with reversal gives lit = FALSE and therefore the
    // low field.
    if (NT_SUCCESS(status) && m_NeedMuteLed && m_Context.Codec) {
        BOOLEAN lit = value != 0;
        if (m_ReverseMuteLed == 1) {
            lit = !lit;
        }
        // The LED follows the mute; a failed write leaves only the LED behind.
        m_Context.Codec->WriteCodecRegister(kRavxMuteRegister, lit ? kRavxMuteFieldHigh : kRavxMuteFieldLow,
                                            kRavxMuteMask);
    }
    return status;
}

NTSTATUS CRavxTableFeatureUnit::TableChannel(ULONG selector, ULONG channel, PUCHAR channelNumber) const
{
    CFeatureControlMap map = Map();
    ULONG count = 0;
    NTSTATUS status = map.ChannelCount(selector, &count);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    if (channel >= count) {
        return STATUS_INVALID_PARAMETER;
    }
    // With several channels, position 0 is the master, so logical channel n is position n + 1. For
    // example, count 2 and channel 1 give position 2. A single channel uses position 0.
    const ULONG position = count > 1 ? channel + 1 : channel;
    if (!map.Has(selector, position)) {
        return STATUS_INVALID_PARAMETER;
    }
    *channelNumber = Uac10ChannelNumber(position);
    return STATUS_SUCCESS;
}

NTSTATUS CRavxTableFeatureUnit::GetCur(ULONG selector, ULONG channel, PLONG value)
{
    UCHAR number = 0;
    NTSTATUS status = value ? TableChannel(selector, channel, &number) : STATUS_INVALID_PARAMETER;
    UCHAR bytes[2] = {};
    if (NT_SUCCESS(status)) {
        // The transfer size comes from the selector. Tone selectors decode through
        // LevelFromDevice; other selectors read a signed 16-bit value that goes through the table
        // conversion.
        status = Transfer(Uac10GetCur, selector, number, bytes, LevelValueSize(selector));
    }
    if (NT_SUCCESS(status)) {
        *value =
            IsToneSelector(selector) ? LevelFromDevice(selector, bytes) : RavxTableLevelFromDevice(DeviceShort(bytes));
    }
    return status;
}

NTSTATUS CRavxTableFeatureUnit::SetCur(ULONG selector, ULONG channel, LONG value)
{
    UCHAR number = 0;
    NTSTATUS status = TableChannel(selector, channel, &number);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    UCHAR bytes[2] = {};
    if (IsToneSelector(selector)) {
        LevelToDevice(selector, value, bytes);
    } else {
        // The table conversion result is sent as 16-bit little-endian.
        const USHORT device = static_cast<USHORT>(RavxTableLevelToDevice(value));
        bytes[0] = static_cast<UCHAR>(device);
        bytes[1] = static_cast<UCHAR>(device >> 8);
    }
    return Transfer(Uac10SetCur, selector, number, bytes, LevelValueSize(selector));
}

NTSTATUS CRavxTableFeatureUnit::GetRange(ULONG selector, PLONG maximum, PLONG minimum, PLONG resolution)
{
    if (!maximum || !minimum || !resolution) {
        return STATUS_INVALID_PARAMETER;
    }
    SHORT high = 0, low = 0, step = 0;
    // All three reads must succeed. The reported resolution is always kRavxTableResolution.
    NTSTATUS status = ReadRangeValue(Uac10GetMax, selector, kTableRangeChannel, &high);
    if (NT_SUCCESS(status)) {
        status = ReadRangeValue(Uac10GetMin, selector, kTableRangeChannel, &low);
    }
    if (NT_SUCCESS(status)) {
        status = ReadRangeValue(Uac10GetRes, selector, kTableRangeChannel, &step);
    }
    if (NT_SUCCESS(status)) {
        *maximum = RavxTableRangeFromDevice(high);
        *minimum = RavxTableRangeFromDevice(low);
        *resolution = kRavxTableResolution;
    }
    return status;
}

// ---- Mute-only, soft-mute and register-mute units

NTSTATUS CRavxMuteOnlyFeatureUnit::CreateControls(PUNKNOWN hal)
{
    PAGED_CODE();
    NTSTATUS status = hal ? BeginControls() : STATUS_INVALID_PARAMETER;
    // The mute-only unit gets a single selector mute control.
    return NT_SUCCESS(status) ? AddControl<CRavxSelectorMuteControl>(FeatureMute) : status;
}

NTSTATUS CRavxSoftMuteFeatureUnit::CreateControls(PUNKNOWN hal)
{
    PAGED_CODE();
    NTSTATUS status = hal ? BeginControls() : STATUS_INVALID_PARAMETER;
    if (NT_SUCCESS(status)) {
        status = AddControl<CRavxSoftMuteControl>(FeatureMute);
    }
    if (NT_SUCCESS(status) && Map().HasControl(FeatureVolume)) {
        // The soft-mute unit adds the plain USB volume control.
        status = AddControl<CUsbVolumeControl>(FeatureVolume);
    }
    return status;
}

NTSTATUS CRavxRegisterMuteFeatureUnit::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    PAGED_CODE();
    NTSTATUS status = CUAC10FeatureUnit::Init(descriptor, device, hal);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // The switch is built after the base Init, because it needs m_Hal and m_Context.
    auto* mute = new (NonPagedPoolNx, kRavxTag) CRavxRegisterMuteSwitch(nullptr, m_Hal->GetUnitCount());
    if (!mute) {
        return STATUS_SUCCESS;  // the unit works without its register mute
    }
    mute->AddRef();
    // The codec is set before Init.
    mute->SetCodec(m_Context.Codec);
    status = mute->Init(this, SettingsDevice());
    if (!NT_SUCCESS(status)) {
        mute->Release();
        return status;
    }
    status = AttachNode(mute);
    // ChainNodes runs whatever AttachNode returned; AttachNode's status is what gets returned.
    ChainNodes();
    return status;
}

// ---- Override mute

NTSTATUS CRavxOverrideMuteFeatureUnit::GetCur(ULONG selector, ULONG channel, PUCHAR value)
{
    if (channel != 0 || !value) {
        return STATUS_INVALID_PARAMETER;
    }
    UCHAR byte = 0;
    NTSTATUS status = Transfer(Uac10GetCur, selector, 0, &byte, 1);
    if (NT_SUCCESS(status)) {
        *value = byte;
        // A successful read also becomes the last mute that SetMuteOverride resends.
        m_LastMute = byte;
    }
    return status;
}

NTSTATUS CRavxOverrideMuteFeatureUnit::SetCur(ULONG selector, ULONG channel, UCHAR value)
{
    if (channel != 0) {
        return STATUS_INVALID_PARAMETER;
    }
    // Only the caller's value is kept, without the override. For example, a mute of 0 sends 1
    // while the override is 1, and it sends 0 again once the override is lifted.
    m_LastMute = value;
    UCHAR byte = static_cast<UCHAR>(value | m_Override);
    return Transfer(Uac10SetCur, selector, 0, &byte, 1);
}

NTSTATUS CRavxOverrideMuteFeatureUnit::SetMuteOverride(UCHAR value)
{
    m_Override = value;
    // The last mute is resent at once, combined with the new override.
    return SetCur(FeatureMute, 0, m_LastMute);
}
