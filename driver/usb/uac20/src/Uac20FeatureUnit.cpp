#include "Uac20FeatureUnit.h"

#include "UsbLevelControls.h"
#include "UsbNodes.h"
#include "UsbSwitchControls.h"

namespace {
constexpr UCHAR kFeatureInputGainPad = 0x0C;
constexpr UCHAR kFeatureVendorSoftwareVolume = 0x82;
constexpr UCHAR kFeatureVendorSwitch23 = 0x8D;
constexpr UCHAR kFeatureVendorSwitch24 = 0x8E;
constexpr UCHAR kFeatureVendorSwitch18 = 0x90;
constexpr ULONG kToneShift = 14;
constexpr ULONG kVolumeShift = 8;
constexpr ULONG kToneRangeLength = 5;
constexpr ULONG kVolumeRangeLength = 8;
constexpr ULONG kMaxExtensionBytes = 0xFFFF;

struct FeatureControlEntry {
    UCHAR Selector;
    ULONG NodeKind;
    PCREATE_FEATURE_CONTROL Create;
};

// Creation order of the controls; the node kind also maps status interrupts to controls.
const FeatureControlEntry kFeatureControls[] = {
    {FeatureMute, UnitKindMute, CreateFeatureControl<CUsbMuteControl>},
    {FeatureVolume, UnitKindVolume, CreateFeatureControl<CUsbVolumeControl>},
    {FeatureBass, UnitKindBass, CreateFeatureControl<CUsbBassControl>},
    {FeatureMid, UnitKindMid, CreateFeatureControl<CUsbMidControl>},
    {FeatureTreble, UnitKindTreble, CreateFeatureControl<CUsbTrebleControl>},
    {FeatureAgc, UnitKindAgc, CreateFeatureControl<CUsbAgcControl>},
    {FeatureLoudness, UnitKindLoudness, CreateFeatureControl<CUsbLoudnessControl>},
    {kFeatureInputGainPad, UnitKindVendorLevel, CreateFeatureControl<CUsbVendorLevel8>},
    {kFeatureVendorSwitch18, UnitKindVendorSwitch18, CreateFeatureControl<CUsbVendorSwitch18>},
    {kFeatureVendorSoftwareVolume, UnitKindVolume, CreateFeatureControl<CSoftwareVolumeControl>},
    {kFeatureVendorSwitch23, UnitKindVendorSwitch23, CreateFeatureControl<CUsbVendorSwitch23>},
    {kFeatureVendorSwitch24, UnitKindVendorSwitch24, CreateFeatureControl<CUsbVendorSwitch24>},
};

// Node kinds of the selectors a status interrupt may name.
struct InterruptKind {
    UCHAR Selector;
    ULONG NodeKind;
};
const InterruptKind kInterruptKinds[] = {
    {FeatureMute, UnitKindMute},
    {FeatureVolume, UnitKindVolume},
    {kFeatureVendorSoftwareVolume, UnitKindVolume},
    {FeatureBass, UnitKindBass},
    {FeatureMid, UnitKindMid},
    {FeatureTreble, UnitKindTreble},
    {FeatureAgc, UnitKindAgc},
    {FeatureLoudness, UnitKindLoudness},
    {kFeatureVendorSwitch23, UnitKindVendorSwitch23},
    {kFeatureVendorSwitch24, UnitKindVendorSwitch24},
};
}  // namespace

CUAC20FeatureUnit::CUAC20FeatureUnit(PUNKNOWN outerUnknown, ULONG id)
    : CUac20Unit(outerUnknown, id), m_ExtensionBytes(nullptr), m_Extension{}
{}

CUAC20FeatureUnit::~CUAC20FeatureUnit()
{
    if (m_ExtensionBytes) {
        FreePool(m_ExtensionBytes);
    }
}

NTSTATUS CUAC20FeatureUnit::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (object && IsEqualGUID(iid, IID_IUnitSwitchControl)) {
        return ReturnInterface(static_cast<IUnitSwitchControl*>(this), object);
    }
    if (object && IsEqualGUID(iid, IID_IUnitLevelControl)) {
        return ReturnInterface(static_cast<IUnitLevelControl*>(this), object);
    }
    return CUac20Unit::NonDelegatingQueryInterface(iid, object);
}

CUac20FeatureMap CUAC20FeatureUnit::Map() const
{
    return CUac20FeatureMap(View(), m_ExtensionBytes ? &m_Extension : nullptr);
}

NTSTATUS CUAC20FeatureUnit::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    NTSTATUS status = InitDescriptor(descriptor, device, hal, AcFeatureUnit, kFeatureUnit20MinLength);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    m_Id = View().U8At(3);
    ReadExtensionBlock();
    status = CreateControls(OuterUnknown());
    if (NT_SUCCESS(status)) {
        ChainNodes();
    }
    return status;
}

// The length first (MEM at offset 0x10), then the block; a device without one, or one whose
// answer does not hold together, leaves the unit without vendor controls.
VOID CUAC20FeatureUnit::ReadExtensionBlock()
{
    UCHAR lengthBytes[2] = {};
    if (!NT_SUCCESS(ReadExact(Class(TRUE, Uac20Mem, kFeature20ExtensionLengthOffset), lengthBytes, 2))) {
        return;
    }
    ULONG length = static_cast<ULONG>(lengthBytes[0] | lengthBytes[1] << 8);
    if (length < kFeature20ExtensionHeader || length > kMaxExtensionBytes) {
        return;
    }
    auto* block = static_cast<PUCHAR>(AllocateZeroedPool(NonPagedPoolNx, length, kUac20UnitTag));
    if (!block) {
        return;
    }
    ULONG received = 0;
    NTSTATUS status = Request(Class(TRUE, Uac20Mem, 0), block, length, &received);
    if (!NT_SUCCESS(status) || !NT_SUCCESS(ParseFeature20Extension(block, received, &m_Extension))) {
        FreePool(block);
        return;
    }
    m_ExtensionBytes = block;
}

NTSTATUS CUAC20FeatureUnit::CreateControls(PUNKNOWN hal)
{
    if (!hal || !m_Hal) {
        return STATUS_INVALID_PARAMETER;
    }
    CDescriptorView view = View();
    m_Kind = AcFeatureUnit;
    ULONG source = view.U8At(4);
    NTSTATUS status = SetSourceIds(1, &source);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    CUac20FeatureMap map = Map();
    if (!map.HasControl(FeatureMute)) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    ULONG nextId = m_Hal->GetUnitCount();
    PDEVICE_OBJECT settings = SettingsDevice();
    for (const FeatureControlEntry& entry : kFeatureControls) {
        if (!map.HasControl(entry.Selector)) {
            continue;
        }
        PAUDIOUNIT control = nullptr;
        status = entry.Create(this, nextId, entry.Selector, settings, &control);
        if (!control) {
            if (entry.Selector == FeatureMute) {
                return STATUS_INSUFFICIENT_RESOURCES;
            }
            status = STATUS_SUCCESS;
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

NTSTATUS CUAC20FeatureUnit::OnStatusInterrupt(ULONG selector, ULONG, PULONG nodeId)
{
    ULONG kind = ULONG(-1);
    for (const InterruptKind& entry : kInterruptKinds) {
        if (entry.Selector == selector) {
            kind = entry.NodeKind;
            break;
        }
    }
    if (kind == ULONG(-1) || !Map().HasControl(selector)) {
        return STATUS_UNSUCCESSFUL;
    }
    ULONG id = 0;
    if (RefreshNodes(kind, TRUE, &id) && nodeId) {
        *nodeId = id;
    }
    return STATUS_SUCCESS;
}

NTSTATUS CUAC20FeatureUnit::GetChannelCount(ULONG selector, PULONG count)
{
    return Map().ChannelCount(selector, count);
}

NTSTATUS CUAC20FeatureUnit::Transfer(BOOLEAN in, ULONG selector, UCHAR channelNumber, PUCHAR bytes, ULONG length)
{
    Uac10ControlRequest r = Class(in, Uac20Cur, static_cast<USHORT>((selector & 0xFF) << 8 | channelNumber));
    return in ? ReadExact(r, bytes, length) : Request(r, bytes, length);
}

NTSTATUS CUAC20FeatureUnit::GetCur(ULONG selector, ULONG channel, PUCHAR value)
{
    UCHAR channelNumber = 0;
    NTSTATUS status = value ? Map().ResolveChannel(selector, channel, FALSE, &channelNumber) : STATUS_INVALID_PARAMETER;
    UCHAR byte = 0;
    if (NT_SUCCESS(status)) {
        status = Transfer(TRUE, selector, channelNumber, &byte, 1);
    }
    if (NT_SUCCESS(status)) {
        *value = byte;
    }
    return status;
}

NTSTATUS CUAC20FeatureUnit::SetCur(ULONG selector, ULONG channel, UCHAR value)
{
    UCHAR channelNumber = 0;
    NTSTATUS status = Map().ResolveChannel(selector, channel, TRUE, &channelNumber);
    if (NT_SUCCESS(status)) {
        status = Transfer(FALSE, selector, channelNumber, &value, 1);
    }
    return status;
}

NTSTATUS CUAC20FeatureUnit::GetCur(ULONG selector, ULONG channel, PLONG value)
{
    UCHAR channelNumber = 0;
    NTSTATUS status = value ? Map().ResolveChannel(selector, channel, FALSE, &channelNumber) : STATUS_INVALID_PARAMETER;
    UCHAR bytes[2] = {};
    if (NT_SUCCESS(status)) {
        status = Transfer(TRUE, selector, channelNumber, bytes, LevelValueSize(selector));
    }
    if (NT_SUCCESS(status)) {
        *value = LevelFromDevice(selector, bytes);
    }
    return status;
}

NTSTATUS CUAC20FeatureUnit::SetCur(ULONG selector, ULONG channel, LONG value)
{
    UCHAR channelNumber = 0;
    NTSTATUS status = Map().ResolveChannel(selector, channel, TRUE, &channelNumber);
    if (NT_SUCCESS(status)) {
        UCHAR bytes[2] = {};
        LevelToDevice(selector, value, bytes);
        status = Transfer(FALSE, selector, channelNumber, bytes, LevelValueSize(selector));
    }
    return status;
}

NTSTATUS CUAC20FeatureUnit::GetRange(ULONG selector, PLONG maximum, PLONG minimum, PLONG resolution)
{
    CUac20FeatureMap map = Map();
    if (!map.IsValid() || !maximum || !minimum || !resolution) {
        return STATUS_INVALID_PARAMETER;
    }
    const BOOLEAN tone = IsToneSelector(selector);
    const ULONG length = tone ? kToneRangeLength : kVolumeRangeLength;
    UCHAR bytes[kVolumeRangeLength] = {};
    ULONG received = 0;
    USHORT value = static_cast<USHORT>((selector & 0xFF) << 8 | map.RangeChannel(selector));
    NTSTATUS status = Request(Class(TRUE, Uac20Range, value), bytes, length, &received);
    LONG low = 0, high = 0, step = 0;
    if (NT_SUCCESS(status)) {
        status = ParseFeatureRange(bytes, received, tone ? 1 : 2, &low, &high, &step);
    }
    if (!NT_SUCCESS(status)) {
        return status;
    }
    const ULONG shift = tone ? kToneShift : kVolumeShift;
    *maximum = static_cast<LONG>(static_cast<ULONG>(high) << shift);
    *minimum = static_cast<LONG>(static_cast<ULONG>(low) << shift);
    *resolution = static_cast<LONG>(static_cast<ULONG>(step) << shift);
    return STATUS_SUCCESS;
}
