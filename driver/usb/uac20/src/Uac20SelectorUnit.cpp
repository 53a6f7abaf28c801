/*
 * Class 2.0 selector unit. Init parses the descriptor, records the unit id and input pins, and
 * adds one selector node. The ISelectorNode methods then read and set the chosen input through the
 * selector control.
 */
#include "Uac20SelectorUnit.h"

#include "Uac20MixerUnit.h"

namespace {
constexpr ULONG kSelectorPinsOffset = 4;
constexpr ULONG kSelectorFixedLength = 7;  // besides the pins: bmControls, iSelector
}  // namespace

NTSTATUS CUAC20SelectorUnit::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (object && IsEqualGUID(iid, IID_ISelectorNode)) {
        return ReturnInterface(static_cast<ISelectorNode*>(this), object);
    }
    return CUac20Unit::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CUAC20SelectorUnit::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    NTSTATUS status = InitDescriptor(descriptor, device, hal, AcSelectorUnit, kSelectorFixedLength);
    if (NT_SUCCESS(status)) {
        status = CreateControls(OuterUnknown());
    }
    if (NT_SUCCESS(status)) {
        ChainNodes();
    }
    return status;
}

NTSTATUS CUAC20SelectorUnit::CreateControls(PUNKNOWN hal)
{
    if (!hal || !m_Hal) {
        return STATUS_INVALID_PARAMETER;
    }
    CDescriptorView view = View();
    // The unit id is byte 3 of the descriptor, and the pin ids start at byte 4.
    m_Id = view.U8At(3);
    m_Kind = AcSelectorUnit;
    NTSTATUS status = SetPinSources20(this, view, kSelectorPinsOffset);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    return AddSelectorNode();
}

NTSTATUS CUAC20SelectorUnit::GetSelected(PULONG input)
{
    if (!input) {
        return STATUS_INVALID_PARAMETER;
    }
    UCHAR pin = 0;
    // The device answers with one byte, the 1-based number of the selected input.
    NTSTATUS status = ReadExact(Class(TRUE, Uac20Cur, kSelectorControl), &pin, 1);
    if (NT_SUCCESS(status)) {
        *input = pin;
    }
    return status;
}

NTSTATUS CUAC20SelectorUnit::SetSelected(ULONG input)
{
    ULONG count = 0;
    NTSTATUS status = GetInputCount(&count);
    // Inputs are numbered from 1, so with 3 inputs only 1 to 3 pass. A failed count read is
    // reported as an invalid parameter.
    if (!NT_SUCCESS(status) || input < 1 || input > count) {
        return STATUS_INVALID_PARAMETER;
    }
    UCHAR pin = static_cast<UCHAR>(input);
    return Request(Class(FALSE, Uac20Cur, kSelectorControl), &pin, 1);
}

NTSTATUS CUAC20SelectorUnit::GetInputCount(PULONG count) { return SelectorInputCount(count); }
