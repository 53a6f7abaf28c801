/*
 * Implements the selector unit, which chooses one of its input pins. Init validates the
 * descriptor, reads the unit id and the pin sources, adds the selector node and then chains the
 * nodes, in that order, and stops at the first failure. GetSelected reads the chosen pin as a
 * one-byte current value with wValue 0, and SetSelected writes it the same way. Pins are numbered
 * from 1 up to the input count.
 */
#include "Uac10SelectorUnit.h"

#include "Uac10MixerUnit.h"

namespace {
constexpr ULONG kSelectorFixedLength = 6;  // besides the pins: iSelector
}

NTSTATUS CUAC10SelectorUnit::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (object && IsEqualGUID(iid, IID_ISelectorNode)) {
        return ReturnInterface(static_cast<ISelectorNode*>(this), object);
    }
    return CUac10Unit::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CUAC10SelectorUnit::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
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

NTSTATUS CUAC10SelectorUnit::CreateControls(PUNKNOWN hal)
{
    if (!hal || !m_Hal) {
        return STATUS_INVALID_PARAMETER;
    }
    CDescriptorView view = View();
    // Byte 3 of the descriptor is the unit id.
    m_Id = view.U8At(3);
    m_Kind = AcSelectorUnit;
    NTSTATUS status = SetPinSources(this, view);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    return AddSelectorNode();
}

NTSTATUS CUAC10SelectorUnit::GetSelected(PULONG input)
{
    if (!input) {
        return STATUS_INVALID_PARAMETER;
    }
    UCHAR pin = 0;
    NTSTATUS status = ReadExact(Make(FALSE, TRUE, Uac10GetCur, 0), &pin, 1);
    if (NT_SUCCESS(status)) {
        *input = pin;
    }
    return status;
}

NTSTATUS CUAC10SelectorUnit::SetSelected(ULONG input)
{
    ULONG count = 0;
    NTSTATUS status = GetInputCount(&count);
    // Pins are numbered from 1, so with 3 inputs only 1, 2 and 3 pass and 0 is rejected. A failed
    // count query also rejects the value.
    if (!NT_SUCCESS(status) || input < 1 || input > count) {
        return STATUS_INVALID_PARAMETER;
    }
    UCHAR pin = static_cast<UCHAR>(input);
    return Request(Make(FALSE, FALSE, Uac10SetCur, 0), &pin, 1);
}

NTSTATUS CUAC10SelectorUnit::GetInputCount(PULONG count) { return SelectorInputCount(count); }
