#include "Uac10MixerUnit.h"

#include "UsbNodes.h"

namespace {
constexpr ULONG kPinListOffset = 5;
constexpr ULONG kMixerFixedLength = 10;  // besides the pins: channels, cluster, names, controls, iMixer
}  // namespace

NTSTATUS SetPinSources(CUnitBase* unit, const CDescriptorView& descriptor)
{
    ULONG pins = descriptor.U8At(4);
    if (!descriptor.Has(kPinListOffset, pins)) {
        return STATUS_INVALID_PARAMETER;
    }
    if (pins == 0) {
        return unit->SetSourceIds(0, nullptr);
    }
    auto* ids = static_cast<PULONG>(AllocateZeroedPool(PagedPool, pins * sizeof(ULONG), kUac10UnitTag));
    if (!ids) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    for (ULONG i = 0; i < pins; ++i) {
        ids[i] = descriptor.U8At(kPinListOffset + i);
    }
    NTSTATUS status = unit->SetSourceIds(pins, ids);
    FreePool(ids);
    return status;
}

NTSTATUS CUAC10MixerUnit::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    NTSTATUS status = InitDescriptor(descriptor, device, hal, AcMixerUnit, kMixerFixedLength);
    if (NT_SUCCESS(status)) {
        status = CreateControls(OuterUnknown());
    }
    if (NT_SUCCESS(status)) {
        ChainNodes();
    }
    return status;
}

NTSTATUS CUAC10MixerUnit::CreateControls(PUNKNOWN hal)
{
    if (!hal || !m_Hal) {
        return STATUS_INVALID_PARAMETER;
    }
    CDescriptorView view = View();
    m_Id = view.U8At(3);
    m_Kind = AcMixerUnit;
    NTSTATUS status = SetPinSources(this, view);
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
