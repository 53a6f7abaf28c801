/*
 * Doubly linked list of untyped pointers whose nodes come from non-paged pool. Items can be added
 * at either end, read by index or by walking a node cursor, and removed by node or from the head.
 * Removal frees only the node and never the item, so owners release their items first. The count
 * changes through interlocked increments and decrements.
 */
#include "ObjectList.h"

namespace {
constexpr ULONG kNodeTag = PoolTag("Lis\0");

ObjectListNode* NewNode(PVOID item)
{
    auto* node = static_cast<ObjectListNode*>(AllocateZeroedPool(NonPagedPoolNx, sizeof(ObjectListNode), kNodeTag));
    if (node) {
        node->Item = item;
    }
    return node;
}
}  // namespace

CObjectList::~CObjectList()
{
    PVOID item;
    while (RemoveHead(&item)) {
    }
}

VOID CObjectList::Init()
{
    m_Head = nullptr;
    m_Tail = nullptr;
    m_Count = 0;
}

ObjectListNode* CObjectList::AddHead(PVOID item)
{
    ObjectListNode* node = NewNode(item);
    if (!node) {
        return nullptr;
    }
    node->Next = m_Head;
    if (m_Head) {
        m_Head->Prev = node;
    } else {
        m_Tail = node;
    }
    m_Head = node;
    InterlockedIncrement(&m_Count);
    return node;
}

ObjectListNode* CObjectList::AddTail(PVOID item)
{
    ObjectListNode* node = NewNode(item);
    if (!node) {
        return nullptr;
    }
    node->Prev = m_Tail;
    if (m_Tail) {
        m_Tail->Next = node;
    } else {
        m_Head = node;
    }
    m_Tail = node;
    InterlockedIncrement(&m_Count);
    return node;
}

BOOLEAN CObjectList::GetAt(LONG index, PVOID* item) const
{
    // The index is zero-based and checked against the count before the walk, which visits index
    // nodes.
    if (index < 0 || index >= m_Count || !item) {
        return FALSE;
    }
    ObjectListNode* node = m_Head;
    for (LONG i = 0; i < index && node; ++i) {
        node = node->Next;
    }
    if (!node) {
        return FALSE;
    }
    *item = node->Item;
    return TRUE;
}

BOOLEAN CObjectList::GetNext(ObjectListNode** position, PVOID* item) const
{
    // position works as a cursor: each call yields the current node's item and moves to the next
    // node, and returns FALSE once the cursor is null.
    if (!position || !*position) {
        return FALSE;
    }
    if (item) {
        *item = (*position)->Item;
    }
    *position = (*position)->Next;
    return TRUE;
}

VOID CObjectList::RemoveAt(ObjectListNode* node)
{
    if (!node) {
        return;
    }
    // The node must belong to this list. Its neighbours, or the head and tail, are relinked before
    // it is freed; the item is left to the caller.
    if (node->Prev) {
        node->Prev->Next = node->Next;
    } else {
        m_Head = node->Next;
    }
    if (node->Next) {
        node->Next->Prev = node->Prev;
    } else {
        m_Tail = node->Prev;
    }
    FreePool(node);
    InterlockedDecrement(&m_Count);
}

BOOLEAN CObjectList::RemoveHead(PVOID* item)
{
    // Returns FALSE for an empty list, which ends the destructor's loop.
    if (!item || !m_Head) {
        return FALSE;
    }
    *item = m_Head->Item;
    RemoveAt(m_Head);
    return TRUE;
}
