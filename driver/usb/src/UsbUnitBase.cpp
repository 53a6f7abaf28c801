/*
 * A USB unit holding its own copy of its descriptor and an ordered list of node objects, one
 * reference on each. Init must run first, since every node method fails without the list. After
 * the nodes are added in order, ChainNodes gives each chained-kind node its predecessor as first
 * source, and ConnectFirstNode wires the list head to sources outside the unit. The last node
 * stands as the unit's output, and a lone node answers status interrupts.
 */
#include "UsbUnitBase.h"

#include "ControlInterfaces.h"

namespace {
constexpr ULONG kUnitTag = PoolTag("AUAT");

// Sets a node's first source, keeping any others it has.
VOID SetFirstSource(PAUDIOUNIT node, ULONG sourceId)
{
    // With zero or one source the list becomes just sourceId. Otherwise all ids are read into a
    // zeroed scratch array, only entry 0 is replaced and the array is written back: sources {7, 9,
    // 11} with sourceId 4 become {4, 9, 11}. A failed allocation or read leaves the node
    // untouched.
    ULONG count = node->GetSourceCount();
    if (count <= 1) {
        node->SetSourceIds(1, &sourceId);
        return;
    }
    auto* ids = static_cast<PULONG>(AllocateZeroedPool(PagedPool, SIZE_T{count} * sizeof(ULONG), kUnitTag));
    if (!ids) {
        return;
    }
    if (NT_SUCCESS(node->GetSourceIds(&count, ids)) && count > 0) {
        ids[0] = sourceId;
        node->SetSourceIds(count, ids);
    }
    FreePool(ids);
}
}  // namespace

// Kinds that take their first source from the node before them. Selector and sum units are absent:
// ConnectFirstNode gives them whole source lists instead.
BOOLEAN IsChainedNodeKind(ULONG kind)
{
    switch (kind) {
        case UnitKindOutputTerminal:
        case UnitKindMute:
        case UnitKindVolume:
        case UnitKindAgc:
        case UnitKindLoudness:
        case UnitKindVendorLevel:
        case UnitKindBass:
        case UnitKindMid:
        case UnitKindTreble:
        case UnitKindEndpointType:
        case UnitKindVendorSwitch18:
        case UnitKindVendorNode20:
        case UnitKindVendorSwitch22:
        case UnitKindVendorSwitch23:
        case UnitKindVendorSwitch24:
        case UnitKindVendorNode25:
            return TRUE;
        default:
            return FALSE;
    }
}

CUsbUnitBase::CUsbUnitBase(PUNKNOWN outerUnknown, ULONG id)
    : CUnitBase(outerUnknown, id, 0), m_Descriptor(nullptr), m_Nodes(nullptr), m_Device(nullptr)
{}

CUsbUnitBase::~CUsbUnitBase()
{
    FreePool(m_Descriptor);
    PVOID item;
    // Releases the one reference AddNode took on each node.
    while (m_Nodes && m_Nodes->RemoveHead(&item)) {
        static_cast<PAUDIOUNIT>(item)->Release();
    }
    delete m_Nodes;
}

NTSTATUS CUsbUnitBase::Init(const UCHAR* descriptor, PUNKNOWN device)
{
    if (!descriptor || !device) {
        return STATUS_INVALID_PARAMETER;
    }
    // Byte 0 of the descriptor is its length. A length of 0 still allocates one byte rather than
    // asking for zero.
    SIZE_T length = descriptor[0];
    auto* copy = static_cast<PUCHAR>(AllocateZeroedPool(PagedPool, length ? length : 1, kUnitTag));
    auto* nodes = new (NonPagedPoolNx, kUnitTag) CObjectList;
    // Both allocations come before any member changes, so a failure leaves the previous descriptor
    // and list in place.
    if (!copy || !nodes) {
        FreePool(copy);
        delete nodes;
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    RtlCopyMemory(copy, descriptor, length);
    FreePool(m_Descriptor);
    m_Descriptor = copy;
    delete m_Nodes;
    m_Nodes = nodes;
    m_Device = device;
    return STATUS_SUCCESS;
}

NTSTATUS CUsbUnitBase::OnStatusInterrupt(ULONG, ULONG, PULONG nodeId)
{
    // A node id is reported only when there is exactly one node; with several nodes there is no
    // single answer.
    if (!nodeId || !m_Nodes || m_Nodes->GetCount() != 1) {
        return STATUS_UNSUCCESSFUL;
    }
    *nodeId = static_cast<PAUDIOUNIT>(m_Nodes->GetHeadPosition()->Item)->GetId();
    return STATUS_SUCCESS;
}

NTSTATUS CUsbUnitBase::AddNode(PAUDIOUNIT node)
{
    if (!node) {
        return STATUS_INVALID_PARAMETER;
    }
    // The reference is taken before AddTail and dropped again if the list is missing or the add
    // fails.
    node->AddRef();
    if (!m_Nodes || !m_Nodes->AddTail(node)) {
        node->Release();
        return STATUS_UNSUCCESSFUL;
    }
    return STATUS_SUCCESS;
}

NTSTATUS CUsbUnitBase::GetNodeCount(PULONG count)
{
    if (!m_Nodes || !count) {
        return STATUS_UNSUCCESSFUL;
    }
    *count = static_cast<ULONG>(m_Nodes->GetCount());
    return STATUS_SUCCESS;
}

NTSTATUS CUsbUnitBase::GetNodeAt(ULONG index, PAUDIOUNIT* node)
{
    if (!m_Nodes || !node) {
        return STATUS_UNSUCCESSFUL;
    }
    PVOID item = nullptr;
    // Hands back the stored pointer without adding a reference.
    if (index >= static_cast<ULONG>(m_Nodes->GetCount()) || !m_Nodes->GetAt(static_cast<LONG>(index), &item)) {
        return STATUS_INVALID_PARAMETER;
    }
    *node = static_cast<PAUDIOUNIT>(item);
    return STATUS_SUCCESS;
}

NTSTATUS CUsbUnitBase::GetOutputNodeId(PULONG id)
{
    if (!m_Nodes || !id || m_Nodes->IsEmpty()) {
        return STATUS_UNSUCCESSFUL;
    }
    PVOID item = nullptr;
    // The last node added counts as the unit's output node.
    m_Nodes->GetAt(m_Nodes->GetCount() - 1, &item);
    *id = static_cast<PAUDIOUNIT>(item)->GetId();
    return STATUS_SUCCESS;
}

VOID CUsbUnitBase::ChainNodes()
{
    ObjectListNode* node = m_Nodes ? m_Nodes->GetHeadPosition() : nullptr;
    if (!node) {
        return;
    }
    // The head keeps its sources here; ConnectFirstNode sets them. Example: [1 input, 2 mute, 3
    // output terminal, 4 volume]: node 2 gets source 1 and node 3 gets source 2. Node 4 also gets
    // source 2, because an output terminal never becomes the predecessor.
    ULONG previous = static_cast<PAUDIOUNIT>(node->Item)->GetId();
    for (node = node->Next; node; node = node->Next) {
        auto* unit = static_cast<PAUDIOUNIT>(node->Item);
        ULONG kind = unit->GetKind();
        if (IsChainedNodeKind(kind)) {
            SetFirstSource(unit, previous);
        }
        if (kind != UnitKindOutputTerminal) {
            previous = unit->GetId();
        }
    }
}

NTSTATUS CUsbUnitBase::ConnectFirstNode(ULONG count, const ULONG* sourceNodeIds)
{
    ObjectListNode* head = m_Nodes ? m_Nodes->GetHeadPosition() : nullptr;
    if (!head || !sourceNodeIds) {
        return STATUS_UNSUCCESSFUL;
    }
    auto* first = static_cast<PAUDIOUNIT>(head->Item);
    ULONG kind = first->GetKind();
    // A chained-kind head takes only the first outside source. A selector or sum takes the whole
    // list only when the count matches its current source count. Any other case changes nothing
    // but still returns success.
    if (IsChainedNodeKind(kind) && count > 0) {
        SetFirstSource(first, sourceNodeIds[0]);
    } else if ((kind == UnitKindSelector || kind == UnitKindSum) && count == first->GetSourceCount()) {
        first->SetSourceIds(count, sourceNodeIds);
    }
    return STATUS_SUCCESS;
}
