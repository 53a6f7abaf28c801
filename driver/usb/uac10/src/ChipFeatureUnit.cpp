#include "ChipFeatureUnit.h"

#include "UsbLevelControls.h"
#include "UsbSwitchControls.h"

namespace {
constexpr ULONG kControlSizeOffset = 5;
constexpr ULONG kControlsOffset = 6;
constexpr ULONG kToneShift = 14;

typedef NTSTATUS (*PCREATE_CHIP_CONTROL)(PAUDIOUNIT unit, ULONG id, ULONG selector, PDEVICE_OBJECT settings, ULONG tag,
                                         PAUDIOUNIT* control);

template <typename T>
NTSTATUS CreateControl(PAUDIOUNIT unit, ULONG id, ULONG selector, PDEVICE_OBJECT settings, ULONG tag,
                       PAUDIOUNIT* control)
{
    T* node = new (NonPagedPoolNx, tag) T(nullptr, id);
    if (!node) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    node->AddRef();
    *control = node;
    return node->Init(unit, selector, settings);
}

struct ChipControlEntry {
    UCHAR Selector;
    PCREATE_CHIP_CONTROL Create;
};

// No vendor selector gets a control on these chips.
const ChipControlEntry kChipControls[] = {
    {FeatureMute, CreateControl<CUsbMuteControl>},         {FeatureVolume, CreateControl<CUsbVolumeControl>},
    {FeatureBass, CreateControl<CUsbBassControl>},         {FeatureMid, CreateControl<CUsbMidControl>},
    {FeatureTreble, CreateControl<CUsbTrebleControl>},     {FeatureAgc, CreateControl<CUsbAgcControl>},
    {FeatureLoudness, CreateControl<CUsbLoudnessControl>},
};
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

BOOLEAN CChipFeatureUnit::IsFeatureDescriptor() const
{
    CDescriptorView view = View();
    return view.Length() >= kFeatureUnitMinLength && view.Type() == kCsInterface && view.Subtype() == AcFeatureUnit &&
           view.U8At(kControlSizeOffset) != 0;
}

// bmaControls entries, master first; the closing iFeature byte is not one.
ULONG CChipFeatureUnit::EntryCount() const
{
    CDescriptorView view = View();
    return (view.Length() - kFeatureUnitMinLength) / view.U8At(kControlSizeOffset);
}

BOOLEAN CChipFeatureUnit::EntryHas(ULONG entry, ULONG selector) const
{
    if (selector == 0 || entry >= EntryCount()) {
        return FALSE;
    }
    CDescriptorView view = View();
    ULONG size = view.U8At(kControlSizeOffset);
    ULONG offset = kControlsOffset + entry * size;
    ULONG bits = size == 1 ? view.U8At(offset) : view.U16At(offset);
    ULONG bit = selector - 1;
    return bit < (size == 1 ? 8u : 16u) && (bits >> bit & 1) != 0;
}

BOOLEAN CChipFeatureUnit::HasControl(ULONG selector) const
{
    if (!IsFeatureDescriptor()) {
        return FALSE;
    }
    for (ULONG e = 0; e < EntryCount(); ++e) {
        if (EntryHas(e, selector)) {
            return TRUE;
        }
    }
    return FALSE;
}

NTSTATUS CChipFeatureUnit::LevelChannelCount(ULONG selector, PULONG count)
{
    if (!count || !IsFeatureDescriptor()) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG n = 0;
    for (ULONG e = 1; e < EntryCount(); ++e) {
        n += EntryHas(e, selector) ? 1 : 0;
    }
    if (n == 0 && EntryHas(0, selector)) {
        n = 1;
    }
    *count = n;
    return n ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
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
    if (!count || !IsFeatureDescriptor()) {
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
    ULONG n = 0;
    NTSTATUS status = LevelChannelCount(selector, &n);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    ULONG position = n > 1 ? channel + 1 : channel;
    if (channel >= n || !value || !EntryHas(position, selector)) {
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
    ULONG n = 0;
    NTSTATUS status = LevelChannelCount(selector, &n);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    ULONG position = n > 1 ? channel + 1 : channel;
    if (channel >= n || !EntryHas(position, selector)) {
        return STATUS_INVALID_PARAMETER;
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
    if (!IsFeatureDescriptor() || !maximum || !minimum || !resolution) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG count = 0;
    NTSTATUS status = LevelChannelCount(selector, &count);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    UCHAR channelNumber = 0;
    for (ULONG c = 1; c <= count; ++c) {
        if (EntryHas(c, selector)) {
            channelNumber = static_cast<UCHAR>(c);
            break;
        }
    }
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

NTSTATUS CChipFeatureUnit::CreateControls(PUNKNOWN hal)
{
    if (!hal || !m_Hal) {
        return STATUS_INVALID_PARAMETER;
    }
    CDescriptorView view = View();
    m_Id = view.U8At(3);
    m_Kind = AcFeatureUnit;
    ULONG source = view.U8At(4);
    NTSTATUS status = SetSourceIds(1, &source);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    if (!HasControl(FeatureMute)) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    ULONG nextId = m_Hal->GetUnitCount();
    PDEVICE_OBJECT settings = SettingsDevice();
    for (const ChipControlEntry& entry : kChipControls) {
        if (!HasControl(entry.Selector)) {
            continue;
        }
        PAUDIOUNIT control = nullptr;
        status = entry.Create(this, nextId, entry.Selector, settings, m_PoolTag, &control);
        if (!control) {
            // Mute must exist; a later control is left out when memory is short.
            if (entry.Selector == FeatureMute) {
                return STATUS_INSUFFICIENT_RESOURCES;
            }
            continue;
        }
        if (NT_SUCCESS(status)) {
            status = AttachNode(control);
        } else {
            control->Release();
        }
        if (!NT_SUCCESS(status)) {
            return status;
        }
        ++nextId;
    }
    return status;
}
