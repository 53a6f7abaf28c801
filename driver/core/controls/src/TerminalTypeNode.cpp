/*
 * An endpoint-type node that keeps a list of allowed endpoint types, the current one, a changed
 * flag and a list of referenced listeners. Init copies the types, creates the listener list and
 * sets one source id; AddListener fails until Init has made that list. SetType to a new listed
 * type raises the flag and passes the type to each listener through SetEndpointType.
 */
#include "TerminalTypeNode.h"

#include "AnswerValue.h"

#include "TerminalTypes.h"

CTerminalTypeNode::CTerminalTypeNode(PUNKNOWN outerUnknown, ULONG id)
    : TInterfaceNode(outerUnknown, id, UnitKindEndpointType),
      m_TypeCount(0),
      m_Types(nullptr),
      m_CurrentType(0),
      m_Changed(0),
      m_Listeners(nullptr)
{}

CTerminalTypeNode::~CTerminalTypeNode()
{
    PVOID item;
    while (m_Listeners && m_Listeners->RemoveHead(&item)) {
        static_cast<IControlValue*>(item)->Release();
    }
    delete m_Listeners;
    FreePool(m_Types);
}

NTSTATUS CTerminalTypeNode::GetType(PULONG type) { return AnswerValue(type, m_CurrentType); }

NTSTATUS CTerminalTypeNode::GetTypeCount(PULONG count) { return AnswerValue(count, m_TypeCount); }

NTSTATUS CTerminalTypeNode::GetTypes(PULONG types) { return ReadTerminalTypes(m_Types, m_TypeCount, types); }

BOOLEAN CTerminalTypeNode::HasType(ULONG type) const { return HasTerminalType(m_Types, m_TypeCount, type); }

NTSTATUS CTerminalTypeNode::NotifyListeners(ULONG type, PCALLBACK_OBJECT callback)
{
    NTSTATUS status = STATUS_SUCCESS;
    // Stops at the first listener that fails and returns its status; later listeners are not told.
    for (ObjectListNode* node = m_Listeners ? m_Listeners->GetHeadPosition() : nullptr; node && NT_SUCCESS(status);
         node = node->Next) {
        status = static_cast<IControlValue*>(node->Item)->SetEndpointType(type, callback);
    }
    return status;
}

NTSTATUS CTerminalTypeNode::SetType(ULONG type)
{
    if (!HasType(type)) {
        return STATUS_INVALID_PARAMETER;
    }
    // Choosing the current type again neither raises the flag nor notifies anyone.
    if (type == m_CurrentType) {
        return STATUS_SUCCESS;
    }
    m_CurrentType = type;
    m_Changed = 1;
    return NotifyListeners(type, nullptr);
}

NTSTATUS CTerminalTypeNode::AddListener(IControlValue* listener)
{
    if (!listener) {
        return STATUS_INVALID_PARAMETER;
    }
    listener->AddRef();
    if (!m_Listeners || !m_Listeners->AddTail(listener)) {
        listener->Release();
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    return STATUS_SUCCESS;
}

NTSTATUS CTerminalTypeNode::Init(ULONG sourceId, ULONG typeCount, const ULONG* types)
{
    PULONG copy = nullptr;
    NTSTATUS status = CopyTerminalTypes(typeCount, types, &copy);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    if (!m_Listeners) {
        m_Listeners = new (NonPagedPoolNx, kTerminalTag) CObjectList;
    }
    // On any failure here the new copy is freed and the old type list stays.
    status = m_Listeners ? SetSourceIds(1, &sourceId) : STATUS_INSUFFICIENT_RESOURCES;
    if (!NT_SUCCESS(status)) {
        FreePool(copy);
        return status;
    }
    FreePool(m_Types);
    m_Types = copy;
    m_TypeCount = typeCount;
    // The first listed type becomes current: Init with {speaker, headphones} starts at speaker.
    m_CurrentType = copy[0];
    return STATUS_SUCCESS;
}
