#include "ChipFeatureUnit.h"

namespace {
constexpr ULONG kControlSizeOffset = 5;
constexpr ULONG kToneShift = 14;
}  // namespace

NTSTATUS CChipFeatureUnit::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (object && IsEqualGUID(iid, IID_IUnitSwitchControl)) {
        return ReturnInterface(static_cast<IChipSwitchPart*>(this), object);
    }
    if (object && IsEqualGUID(iid, IID_IUnitLevelControl)) {
        return ReturnInterface(static_cast<IChipLevelPart*>(this), object);
    }
    return CUac10Unit::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CChipFeatureUnit::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    NTSTATUS status = InitDescriptor(descriptor, device, hal, AcFeatureUnit, kFeatureUnitMinLength);
    if (NT_SUCCESS(status) && View().U8At(kControlSizeOffset) == 0) {
        status = STATUS_INVALID_PARAMETER;
    }
    if (NT_SUCCESS(status)) {
        status = CreateControls(OuterUnknown());
    }
    if (NT_SUCCESS(status)) {
        ChainNodes();
    }
    return status;
}

BOOLEAN CChipFeatureUnit::HasControl(ULONG selector) const { return Map().HasControl(selector); }

NTSTATUS CChipFeatureUnit::LevelChannelCount(ULONG selector, PULONG count)
{
    return Map().ChannelCount(selector, count);
}

NTSTATUS CChipFeatureUnit::LevelPosition(ULONG selector, ULONG channel, PULONG position) const
{
    return Map().ResolvePosition(selector, channel, ControlPresent, FALSE, position);
}

BOOLEAN CChipFeatureUnit::IsByteValue(ULONG selector) const
{
    return m_Conversion.ByteTone && IsToneSelector(selector);
}

NTSTATUS CChipFeatureUnit::Transfer(UCHAR request, ULONG selector, UCHAR channelNumber, PUCHAR bytes, ULONG length)
{
    Uac10ControlRequest r =
        Make(FALSE, (request & 0x80) != 0, request, static_cast<USHORT>((selector & 0xFF) << 8 | channelNumber));
    return r.In ? ReadExact(r, bytes, length) : Request(r, bytes, length);
}

NTSTATUS CChipFeatureUnit::SwitchChannelCount(ULONG, PULONG count)
{
    if (!count || !Map().IsValid()) {
        return STATUS_INVALID_PARAMETER;
    }
    *count = 1;
    return STATUS_SUCCESS;
}

NTSTATUS CChipFeatureUnit::GetCur(ULONG selector, ULONG channel, PUCHAR value)
{
    if (channel != 0 || !value) {
        return STATUS_INVALID_PARAMETER;
    }
    UCHAR byte = 0;
    NTSTATUS status = Transfer(Uac10GetCur, selector, 0, &byte, 1);
    if (NT_SUCCESS(status)) {
        *value = byte;
    }
    return status;
}

NTSTATUS CChipFeatureUnit::SetCur(ULONG selector, ULONG channel, UCHAR value)
{
    if (channel != 0) {
        return STATUS_INVALID_PARAMETER;
    }
    return Transfer(Uac10SetCur, selector, 0, &value, 1);
}

NTSTATUS CChipFeatureUnit::GetCur(ULONG selector, ULONG channel, PLONG value)
{
    ULONG position = 0;
    NTSTATUS status = LevelPosition(selector, channel, &position);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    if (!value) {
        return STATUS_INVALID_PARAMETER;
    }
    UCHAR bytes[2] = {};
    if (IsByteValue(selector)) {
        status = Transfer(Uac10GetCur, selector, static_cast<UCHAR>(position), bytes, 1);
        if (NT_SUCCESS(status)) {
            *value = static_cast<LONG>(static_cast<signed char>(bytes[0])) * (1 << kToneShift);
        }
        return status;
    }
    status = Transfer(Uac10GetCur, selector, static_cast<UCHAR>(position), bytes, 2);
    if (NT_SUCCESS(status)) {
        SHORT raw = static_cast<SHORT>(bytes[0] | bytes[1] << 8);
        *value = raw == kChipMinusInfinity ? kLevelMinusInfinity : m_Conversion.Read(raw);
    }
    return status;
}

NTSTATUS CChipFeatureUnit::SetCur(ULONG selector, ULONG channel, LONG value)
{
    ULONG position = 0;
    NTSTATUS status = LevelPosition(selector, channel, &position);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    if (IsByteValue(selector)) {
        UCHAR byte = static_cast<UCHAR>(value >> kToneShift);
        return Transfer(Uac10SetCur, selector, static_cast<UCHAR>(position), &byte, 1);
    }
    SHORT raw = value == kLevelMinusInfinity ? kChipMinusInfinity : m_Conversion.Write(value);
    UCHAR bytes[2] = {static_cast<UCHAR>(raw), static_cast<UCHAR>(static_cast<USHORT>(raw) >> 8)};
    return Transfer(Uac10SetCur, selector, static_cast<UCHAR>(position), bytes, 2);
}

NTSTATUS CChipFeatureUnit::GetRange(ULONG selector, PLONG maximum, PLONG minimum, PLONG resolution)
{
    CFeatureControlMap map = Map();
    if (!map.IsValid() || !maximum || !minimum || !resolution) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG count = 0;
    NTSTATUS status = map.ChannelCount(selector, &count);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    const UCHAR channelNumber = map.RangeChannel(selector);
    const UCHAR requests[3] = {Uac10GetMax, Uac10GetMin, Uac10GetRes};
    const BOOLEAN byteValue = IsByteValue(selector);
    LONG values[3] = {};
    for (ULONG i = 0; i < 3; ++i) {
        UCHAR bytes[2] = {};
        status = Transfer(requests[i], selector, channelNumber, bytes, byteValue ? 1 : 2);
        if (!NT_SUCCESS(status)) {
            return status;
        }
        values[i] = static_cast<LONG>(static_cast<signed char>(bytes[0])) * (1 << kToneShift);
    }
    // Only the tone bytes carry a usable range; the two-byte answers are ignored.
    *maximum = byteValue ? values[0] : m_Conversion.Maximum;
    *minimum = byteValue ? values[1] : m_Conversion.Minimum;
    *resolution = byteValue ? values[2] : m_Conversion.Step;
    return STATUS_SUCCESS;
}

// No vendor selector gets a control on these chips.
NTSTATUS CChipFeatureUnit::CreateControls(PUNKNOWN hal)
{
    TakeDescriptorId();
    return CreateFeatureControls(hal, Map(), nullptr, 0, m_PoolTag, TRUE);
}
