/*
 * Builds a selector unit with one selector node and reads or sets which input pin it forwards.
 * Init validates the descriptor, then CreateControls takes the id and pin sources from the count
 * at offset 4 and attaches the node; only a fully built unit has its nodes chained. GetInputCount
 * reads that same count back to bound SetSelected.
 */
#include "SelectorUnitBase.h"

#include "UsbNodes.h"

namespace {
constexpr ULONG kPinCountOffset = 4;
}  // namespace

NTSTATUS CSelectorUnitBase::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    // Answers ISelectorNode directly and leaves every other interface to the base unit.
    if (object && IsEqualGUID(iid, IID_ISelectorNode)) {
        return ReturnInterface(static_cast<ISelectorNode*>(this), object);
    }
    return CUac10Unit::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CSelectorUnitBase::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    NTSTATUS status = InitDescriptor(descriptor, device, hal, AcSelectorUnit, m_Layout.SelectorFixedLength);
    if (NT_SUCCESS(status)) {
        status = CreateControls(OuterUnknown());
    }
    if (NT_SUCCESS(status)) {
        ChainNodes();
    }
    return status;
}

NTSTATUS CSelectorUnitBase::CreateControls(PUNKNOWN hal)
{
    if (!hal || !m_Hal) {
        return STATUS_INVALID_PARAMETER;
    }
    TakeDescriptorId();
    m_Kind = AcSelectorUnit;
    NTSTATUS status = SetPinSources(kPinCountOffset);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    CUsbSelectorNode* node = NewNode<CUsbSelectorNode>(m_Hal->GetUnitCount());
    return node ? AttachNode(node, node->Init(this, SettingsDevice())) : STATUS_INSUFFICIENT_RESOURCES;
}

NTSTATUS CSelectorUnitBase::GetSelected(PULONG input)
{
    if (!input) {
        return STATUS_INVALID_PARAMETER;
    }
    UCHAR pin = 0;
    // The device reports the selected input as a 1-based pin number in one byte; *input is written
    // only on success.
    NTSTATUS status = ReadExact(Make(FALSE, TRUE, m_Layout.GetCur, m_Layout.SelectorValue), &pin, 1);
    if (NT_SUCCESS(status)) {
        *input = pin;
    }
    return status;
}

NTSTATUS CSelectorUnitBase::SetSelected(ULONG input)
{
    ULONG count = 0;
    NTSTATUS status = GetInputCount(&count);
    // Pins are 1-based up to the descriptor's pin count: with 3 pins, 1 to 3 pass while 0 and 4
    // are rejected before any request is sent.
    if (!NT_SUCCESS(status) || input < 1 || input > count) {
        return STATUS_INVALID_PARAMETER;
    }
    UCHAR pin = static_cast<UCHAR>(input);
    return Request(Make(FALSE, FALSE, m_Layout.SetCur, m_Layout.SelectorValue), &pin, 1);
}

NTSTATUS CSelectorUnitBase::GetInputCount(PULONG count)
{
    CDescriptorView view = View();
    // The view must still be a selector descriptor long enough to hold byte 4.
    if (!count || view.Type() != kCsInterface || view.Subtype() != AcSelectorUnit || view.Length() <= kPinCountOffset) {
        return STATUS_INVALID_PARAMETER;
    }
    *count = view.U8At(kPinCountOffset);
    return STATUS_SUCCESS;
}
