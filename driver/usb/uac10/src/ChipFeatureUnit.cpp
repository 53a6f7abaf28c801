/*
 * Feature unit for the chip family: switches work on the master channel alone as one-byte Class
 * 1.0 requests, while levels go out as little-endian 16-bit values converted through m_Conversion,
 * or as single bytes for tone selectors when the conversion says so. Init accepts the descriptor,
 * builds controls from Map() without vendor rows, then chains the nodes. Level requests first turn
 * a channel index into a bmaControls position through LevelPosition, which fails for channels that
 * the descriptor does not mark.
 */
#include "ChipFeatureUnit.h"

namespace {
// bControlSize sits at this byte of the descriptor; a value of 0 gives no usable entries, so Init
// refuses it.
constexpr ULONG kControlSizeOffset = 5;
}  // namespace

NTSTATUS CChipFeatureUnit::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    // The switch and level interfaces are answered through the chip part interfaces; any other IID
    // goes to the base unit.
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
        // Controls are created only for an accepted descriptor, and nodes are chained only after
        // the controls exist.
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
    // No fallback is allowed: with several channels, index 0 maps to position 1, and with a single
    // channel it maps to position 0, the master.
    return Map().ResolvePosition(selector, channel, ControlPresent, FALSE, position);
}

BOOLEAN CChipFeatureUnit::IsByteValue(ULONG selector) const
{
    // A byte value is used only when the conversion declares byte tone controls and the selector
    // is a tone selector.
    return m_Conversion.ByteTone && IsToneSelector(selector);
}

NTSTATUS CChipFeatureUnit::SwitchChannelCount(ULONG, PULONG count)
{
    // Switches report exactly one channel, matching the master-only requests in GetCur and SetCur.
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
    NTSTATUS status = ControlTransfer(TRUE, Uac10GetCur, selector, 0, &byte, 1);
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
    return ControlTransfer(FALSE, Uac10SetCur, selector, 0, &value, 1);
}

NTSTATUS CChipFeatureUnit::GetCur(ULONG selector, ULONG channel, PLONG value)
{
    ULONG position = 0;
    // The position is checked before the null value, so an unaddressable channel returns the map's
    // status.
    NTSTATUS status = LevelPosition(selector, channel, &position);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    if (!value) {
        return STATUS_INVALID_PARAMETER;
    }
    UCHAR bytes[2] = {};
    if (IsByteValue(selector)) {
        status = ControlTransfer(TRUE, Uac10GetCur, selector, static_cast<UCHAR>(position), bytes, 1);
        if (NT_SUCCESS(status)) {
            *value = LevelFromDevice(selector, bytes);
        }
        return status;
    }
    status = ControlTransfer(TRUE, Uac10GetCur, selector, static_cast<UCHAR>(position), bytes, 2);
    if (NT_SUCCESS(status)) {
        // The two bytes form a signed little-endian value; the chip's minus-infinity code maps to
        // kLevelMinusInfinity and skips the conversion.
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
        UCHAR byte = 0;
        LevelToDevice(selector, value, &byte);
        return ControlTransfer(FALSE, Uac10SetCur, selector, static_cast<UCHAR>(position), &byte, 1);
    }
    // The reverse mapping: kLevelMinusInfinity becomes the chip's own code, and every other value
    // goes through the conversion.
    SHORT raw = value == kLevelMinusInfinity ? kChipMinusInfinity : m_Conversion.Write(value);
    // Low byte first, matching the read in GetCur.
    UCHAR bytes[2] = {static_cast<UCHAR>(raw), static_cast<UCHAR>(static_cast<USHORT>(raw) >> 8)};
    return ControlTransfer(FALSE, Uac10SetCur, selector, static_cast<UCHAR>(position), bytes, 2);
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
    // The range is asked of the first channel entry that carries the control, or of channel 0 when
    // none does.
    const UCHAR channelNumber = map.RangeChannel(selector);
    const BOOLEAN byteValue = IsByteValue(selector);
    UCHAR answers[3][2] = {};
    // Tone bytes are read with a length of 1 and levels with a length of 2.
    status = ReadLevelRange(selector, channelNumber, byteValue ? 1 : 2, answers);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // Only the tone bytes carry a usable range; the two-byte answers are ignored.
    *maximum = byteValue ? LevelFromDevice(selector, answers[0]) : m_Conversion.Maximum;
    *minimum = byteValue ? LevelFromDevice(selector, answers[1]) : m_Conversion.Minimum;
    *resolution = byteValue ? LevelFromDevice(selector, answers[2]) : m_Conversion.Step;
    return STATUS_SUCCESS;
}

// No vendor selector gets a control on these chips.
NTSTATUS CChipFeatureUnit::CreateControls(PUNKNOWN hal)
{
    // The descriptor id is taken before the controls are built; passing no rows and a count of 0
    // leaves vendor selectors without controls.
    TakeDescriptorId();
    return CreateFeatureControls(hal, Map(), nullptr, 0, m_PoolTag, TRUE);
}
