#include "MixerUnitBase.h"

#include "UsbNodes.h"

namespace {
constexpr ULONG kUnitIdOffset = 3;
}  // namespace

NTSTATUS CMixerUnitBase::Build(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal, UCHAR subtype,
                               ULONG minimumLength, ULONG pinCountOffset)
{
    m_PinCountOffset = pinCountOffset;
    NTSTATUS status = InitDescriptor(descriptor, device, hal, subtype, minimumLength);
    if (NT_SUCCESS(status)) {
        status = CreateControls(OuterUnknown());
    }
    if (NT_SUCCESS(status)) {
        ChainNodes();
    }
    return status;
}

NTSTATUS CMixerUnitBase::CreateControls(PUNKNOWN hal)
{
    if (!hal || !m_Hal) {
        return STATUS_INVALID_PARAMETER;
    }
    CDescriptorView view = View();
    m_Id = view.U8At(kUnitIdOffset);
    m_Kind = view.Subtype();
    NTSTATUS status = SetPinSources(m_PinCountOffset);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    CUsbMixerNode* node = NewNode<CUsbMixerNode>(m_Hal->GetUnitCount());
    return node ? AttachNode(node, node->Init(this)) : STATUS_INSUFFICIENT_RESOURCES;
}
