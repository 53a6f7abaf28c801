#include "Uac10FeatureUnit.h"

#include "UsbLevelControls.h"
#include "UsbNodes.h"
#include "UsbSwitchControls.h"

namespace {
constexpr USHORT kExtensionLengthOffset = 0x0010;

// The vendor node takes its selector after the settings device.
NTSTATUS CreateVendorNode25(PAUDIOUNIT unit, ULONG id, ULONG selector, PDEVICE_OBJECT settings, PAUDIOUNIT* control)
{
    CUsbVendorNode25* node = NewNode<CUsbVendorNode25>(id);
    if (!node) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    *control = node;
    return node->Init(unit, settings, selector);
}

struct FeatureControlEntry {
    UCHAR Selector;
    PCREATE_FEATURE_CONTROL Create;
};

const FeatureControlEntry kFeatureControls[] = {
    {FeatureMute, CreateFeatureControl<CUsbMuteControl>},
    {FeatureVolume, CreateFeatureControl<CUsbVolumeControl>},
    {FeatureBass, CreateFeatureControl<CUsbBassControl>},
    {FeatureMid, CreateFeatureControl<CUsbMidControl>},
    {FeatureTreble, CreateFeatureControl<CUsbTrebleControl>},
    {FeatureAgc, CreateFeatureControl<CUsbAgcControl>},
    {FeatureLoudness, CreateFeatureControl<CUsbLoudnessControl>},
    {FeatureVendor25, CreateVendorNode25},
};
}  // namespace

CUAC10FeatureUnit::CUAC10FeatureUnit(PUNKNOWN outerUnknown, ULONG id)
    : CUac10Unit(outerUnknown, id), m_ExtensionBytes(nullptr), m_Extension{}
{}

CUAC10FeatureUnit::~CUAC10FeatureUnit()
{
    if (m_ExtensionBytes) {
        FreePool(m_ExtensionBytes);
    }
}

NTSTATUS CUAC10FeatureUnit::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (object && IsEqualGUID(iid, IID_IUnitSwitchControl)) {
        return ReturnInterface(static_cast<IUnitSwitchControl*>(this), object);
    }
    if (object && IsEqualGUID(iid, IID_IUnitLevelControl)) {
        return ReturnInterface(static_cast<IUnitLevelControl*>(this), object);
    }
    return CUac10Unit::NonDelegatingQueryInterface(iid, object);
}

CFeatureControlMap CUAC10FeatureUnit::Map() const
{
    return CFeatureControlMap(View(), m_ExtensionBytes ? &m_Extension : nullptr);
}

NTSTATUS CUAC10FeatureUnit::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    NTSTATUS status = InitDescriptor(descriptor, device, hal, AcFeatureUnit, kFeatureUnitMinLength);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    if (!Map().IsValid()) {
        return STATUS_INVALID_PARAMETER;  // bControlSize 0
    }
    m_Id = View().U8At(3);
    ReadExtensionBlock();
    status = CreateControls(OuterUnknown());
    if (NT_SUCCESS(status)) {
        ChainNodes();
    }
    return status;
}

// The block's length comes first, then the block; a device without it, or one whose answer does
// not hold together, leaves the unit without vendor controls.
VOID CUAC10FeatureUnit::ReadExtensionBlock()
{
    UCHAR lengthBytes[2] = {};
    if (!NT_SUCCESS(ReadExact(Make(FALSE, TRUE, Uac10GetMem, kExtensionLengthOffset), lengthBytes, 2))) {
        return;
    }
    ULONG length = static_cast<ULONG>(lengthBytes[0] | lengthBytes[1] << 8);
    if (length < kFeatureExtensionHeader) {
        return;
    }
    auto* block = static_cast<PUCHAR>(AllocateZeroedPool(NonPagedPoolNx, length, kUac10UnitTag));
    if (!block) {
        return;
    }
    if (!NT_SUCCESS(ReadExact(Make(FALSE, TRUE, Uac10GetMem, 0), block, length)) ||
        !NT_SUCCESS(ParseFeatureExtension(block, length, &m_Extension))) {
        FreePool(block);
        return;
    }
    m_ExtensionBytes = block;
}

NTSTATUS CUAC10FeatureUnit::CreateControls(PUNKNOWN hal)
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
    CFeatureControlMap map = Map();
    ULONG nextId = m_Hal->GetUnitCount();
    PDEVICE_OBJECT settings = SettingsDevice();
    BOOLEAN any = FALSE;
    for (const FeatureControlEntry& entry : kFeatureControls) {
        if (!map.HasControl(entry.Selector)) {
            continue;
        }
        PAUDIOUNIT control = nullptr;
        status = entry.Selector == FeatureVendor25 ? CreateVendorSwitchNode(nextId, settings, &control)
                                                   : entry.Create(this, nextId, entry.Selector, settings, &control);
        if (!control) {
            // The first control must exist; later ones are left out when memory is short.
            if (!any) {
                return status;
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
        any = TRUE;
        ++nextId;
    }
    return any ? status : STATUS_INSUFFICIENT_RESOURCES;
}

NTSTATUS CUAC10FeatureUnit::CreateVendorSwitchNode(ULONG id, PDEVICE_OBJECT settings, PAUDIOUNIT* control)
{
    return CreateVendorNode25(this, id, FeatureVendor25, settings, control);
}

NTSTATUS CUAC10FeatureUnit::GetChannelCount(ULONG selector, PULONG count)
{
    return Map().ChannelCount(selector, count);
}

NTSTATUS CUAC10FeatureUnit::Resolve(ULONG selector, ULONG channel, PUCHAR channelNumber) const
{
    return Map().ResolveChannel(selector, channel, channelNumber);
}

NTSTATUS CUAC10FeatureUnit::Transfer(UCHAR request, ULONG selector, UCHAR channelNumber, PUCHAR bytes, ULONG length)
{
    Uac10ControlRequest r = Make(IsVendorSelector(selector), (request & 0x80) != 0, request,
                                 static_cast<USHORT>((selector & 0xFF) << 8 | channelNumber));
    return r.In ? ReadExact(r, bytes, length) : Request(r, bytes, length);
}

NTSTATUS CUAC10FeatureUnit::GetCur(ULONG selector, ULONG channel, PUCHAR value)
{
    UCHAR channelNumber = 0;
    NTSTATUS status = value ? Resolve(selector, channel, &channelNumber) : STATUS_INVALID_PARAMETER;
    UCHAR byte = 0;
    if (NT_SUCCESS(status)) {
        status = Transfer(Uac10GetCur, selector, channelNumber, &byte, 1);
    }
    if (NT_SUCCESS(status)) {
        *value = byte;
    }
    return status;
}

NTSTATUS CUAC10FeatureUnit::SetCur(ULONG selector, ULONG channel, UCHAR value)
{
    UCHAR channelNumber = 0;
    NTSTATUS status = Resolve(selector, channel, &channelNumber);
    if (NT_SUCCESS(status)) {
        status = Transfer(Uac10SetCur, selector, channelNumber, &value, 1);
    }
    return status;
}

NTSTATUS CUAC10FeatureUnit::GetCur(ULONG selector, ULONG channel, PLONG value)
{
    UCHAR channelNumber = 0;
    NTSTATUS status = value ? Resolve(selector, channel, &channelNumber) : STATUS_INVALID_PARAMETER;
    UCHAR bytes[2] = {};
    if (NT_SUCCESS(status)) {
        status = Transfer(Uac10GetCur, selector, channelNumber, bytes, LevelValueSize(selector));
    }
    if (NT_SUCCESS(status)) {
        *value = LevelFromDevice(selector, bytes);
    }
    return status;
}

NTSTATUS CUAC10FeatureUnit::SetCur(ULONG selector, ULONG channel, LONG value)
{
    UCHAR channelNumber = 0;
    NTSTATUS status = Resolve(selector, channel, &channelNumber);
    if (NT_SUCCESS(status)) {
        UCHAR bytes[2] = {};
        LevelToDevice(selector, value, bytes);
        status = Transfer(Uac10SetCur, selector, channelNumber, bytes, LevelValueSize(selector));
    }
    return status;
}

NTSTATUS CUAC10FeatureUnit::GetRange(ULONG selector, PLONG maximum, PLONG minimum, PLONG resolution)
{
    CFeatureControlMap map = Map();
    if (!map.IsValid() || !maximum || !minimum || !resolution) {
        return STATUS_INVALID_PARAMETER;
    }
    UCHAR channelNumber = map.RangeChannel(selector);
    const UCHAR requests[3] = {Uac10GetMax, Uac10GetMin, Uac10GetRes};
    LONG values[3] = {};
    for (ULONG i = 0; i < 3; ++i) {
        UCHAR bytes[2] = {};
        NTSTATUS status = Transfer(requests[i], selector, channelNumber, bytes, LevelValueSize(selector));
        if (!NT_SUCCESS(status)) {
            return status;
        }
        values[i] = LevelFromDevice(selector, bytes);
    }
    *maximum = values[0];
    *minimum = values[1];
    *resolution = values[2];
    return STATUS_SUCCESS;
}
