#include "Uac20MixerUnit.h"

#include "UsbNodes.h"

namespace {
constexpr ULONG kMixerPinsOffset = 4;
constexpr ULONG kExtensionPinsOffset = 6;
constexpr ULONG kMinimumUnitLength = 6;
}  // namespace

NTSTATUS SetPinSources20(CUnitBase* unit, const CDescriptorView& descriptor, ULONG countOffset)
{
    UCHAR pins = 0;
    if (!descriptor.U8(countOffset, &pins) || !descriptor.Has(countOffset + 1, pins)) {
        return STATUS_INVALID_PARAMETER;
    }
    if (pins == 0) {
        return unit->SetSourceIds(0, nullptr);
    }
    ULONG ids[0xFF];
    for (ULONG i = 0; i < pins; ++i) {
        ids[i] = descriptor.U8At(countOffset + 1 + i);
    }
    return unit->SetSourceIds(pins, ids);
}

NTSTATUS CUAC20MixerUnit::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    return Build(descriptor, device, hal, AcMixerUnit, kMixerPinsOffset);
}

NTSTATUS CUAC20MixerUnit::InitExtension(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    return Build(descriptor, device, hal, Ac20ExtensionUnit, kExtensionPinsOffset);
}

NTSTATUS CUAC20MixerUnit::Build(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal, UCHAR subtype, ULONG pinOffset)
{
    m_PinOffset = pinOffset;
    NTSTATUS status = InitDescriptor(descriptor, device, hal, subtype, kMinimumUnitLength);
    if (NT_SUCCESS(status)) {
        status = CreateControls(OuterUnknown());
    }
    if (NT_SUCCESS(status)) {
        ChainNodes();
    }
    return status;
}

NTSTATUS CUAC20MixerUnit::CreateControls(PUNKNOWN hal)
{
    if (!hal || !m_Hal) {
        return STATUS_INVALID_PARAMETER;
    }
    CDescriptorView view = View();
    m_Id = view.U8At(3);
    m_Kind = view.Subtype();
    NTSTATUS status = SetPinSources20(this, view, m_PinOffset);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    CUsbMixerNode* node = NewNode<CUsbMixerNode>(m_Hal->GetUnitCount());
    if (!node) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    status = node->Init(this);
    if (!NT_SUCCESS(status)) {
        node->Release();
        return status;
    }
    return AttachNode(node);
}
