/*
 * Builds a mixer unit from its descriptor in a fixed order: the descriptor is checked against the
 * mixer minimum length, the unit's id, kind and input pin sources are taken from it, one mixer
 * node is created and attached, and only then are the nodes chained. Build lets a caller pass
 * another subtype and pin-count offset.
 */
#include "MixerUnitBase.h"

#include "UsbNodes.h"

namespace {
constexpr ULONG kMixerPinCountOffset = 4;
}  // namespace

NTSTATUS CMixerUnitBase::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    return Build(descriptor, device, hal, AcMixerUnit, kMixerPinCountOffset);
}

NTSTATUS CMixerUnitBase::Build(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal, UCHAR subtype,
                               ULONG pinCountOffset)
{
    // Stored first because CreateControls, reached through Build, reads it to locate the pin
    // count.
    m_PinCountOffset = pinCountOffset;
    NTSTATUS status = InitDescriptor(descriptor, device, hal, subtype, m_Layout.MixerMinimumLength);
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
    TakeDescriptorId();
    // The kind comes from the descriptor's subtype, so a caller passing another subtype to Build
    // gets that kind.
    m_Kind = View().Subtype();
    NTSTATUS status = SetPinSources(m_PinCountOffset);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    CUsbMixerNode* node = NewNode<CUsbMixerNode>(m_Hal->GetUnitCount());
    return node ? AttachNode(node, node->Init(this)) : STATUS_INSUFFICIENT_RESOURCES;
}
