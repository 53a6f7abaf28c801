/*
 * A selector node that keeps the selected input (starting at 1) and a list of referenced listeners
 * it tells of each new selection. SetSourceIds creates that list, so it must run before AddInput,
 * which fails without it. The destructor releases every listed listener.
 */
#include "SelectorNode.h"

#include "AnswerValue.h"

namespace {
constexpr ULONG kSelectorTag = PoolTag("SelT");
}  // namespace

CSelectorNode::CSelectorNode(PUNKNOWN outerUnknown, ULONG id)
    : TInterfaceNode(outerUnknown, id, UnitKindSelector), m_Selected(1), m_Inputs(nullptr)
{}

CSelectorNode::~CSelectorNode()
{
    PVOID item;
    while (m_Inputs && m_Inputs->RemoveHead(&item)) {
        static_cast<ISelectorInputListener*>(item)->Release();
    }
    delete m_Inputs;
}

NTSTATUS CSelectorNode::SetSourceIds(ULONG count, const ULONG* ids)
{
    if (!m_Inputs) {
        m_Inputs = new (NonPagedPoolNx, kSelectorTag) CObjectList;
        if (!m_Inputs) {
            return STATUS_UNSUCCESSFUL;
        }
    }
    return CUnitBase::SetSourceIds(count, ids);
}

NTSTATUS CSelectorNode::GetSelected(PULONG input) { return AnswerValue(input, m_Selected); }

NTSTATUS CSelectorNode::SetSelected(ULONG input)
{
    // Inputs 0 through the source count pass; with three sources, 4 is refused.
    if (input > m_SourceCount) {
        return STATUS_INVALID_PARAMETER;
    }
    ObjectListNode* first = m_Inputs ? m_Inputs->GetHeadPosition() : nullptr;
    NTSTATUS status = STATUS_SUCCESS;
    // SelectorChanged gets the new selection and the still-current one, so it must run before
    // m_Selected changes: moving from 1 to 3 reports (3, 1).
    for (ObjectListNode* node = first; node && NT_SUCCESS(status); node = node->Next) {
        status = static_cast<ISelectorInputListener*>(node->Item)->SelectorChanged(input, m_Selected);
    }
    m_Selected = input;
    for (ObjectListNode* node = first; node && NT_SUCCESS(status); node = node->Next) {
        status = static_cast<ISelectorInputListener*>(node->Item)->SetSelectedInput(input);
    }
    return status;
}

NTSTATUS CSelectorNode::GetInputCount(PULONG count) { return AnswerValue(count, m_SourceCount); }

NTSTATUS CSelectorNode::AddInput(ISelectorInputListener* listener)
{
    if (!listener) {
        return STATUS_INVALID_PARAMETER;
    }
    // The list holds its own reference, taken before the add and given back if the add fails.
    listener->AddRef();
    if (!m_Inputs || !m_Inputs->AddTail(listener)) {
        listener->Release();
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    return STATUS_SUCCESS;
}
