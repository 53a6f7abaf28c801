// Doubly linked list of item pointers used for units, engines, formats, clients and processors.
// The list owns its nodes, never its items. It has no lock of its own: owners that share a
// list between threads lock around it; only the count is changed with interlocked operations
// so that `GetCount` may be read without the owner's lock.
#pragma once
#include "DriverAlloc.h"

struct ObjectListNode {
    ObjectListNode* Next;
    ObjectListNode* Prev;
    PVOID Item;
};

class CObjectList : public CPoolObject {
public:
    CObjectList() { Init(); }
    ~CObjectList();

    VOID Init();
    ObjectListNode* AddHead(PVOID item);
    ObjectListNode* AddTail(PVOID item);
    BOOLEAN GetAt(LONG index, PVOID* item) const;
    LONG GetCount() const { return m_Count; }
    BOOLEAN IsEmpty() const { return m_Count == 0; }
    ObjectListNode* GetHeadPosition() const { return m_Head; }
    BOOLEAN GetNext(ObjectListNode** position, PVOID* item) const;
    VOID RemoveAt(ObjectListNode* node);
    BOOLEAN RemoveHead(PVOID* item);

private:
    ObjectListNode* m_Head;
    ObjectListNode* m_Tail;
    volatile LONG m_Count;
};

// The item at index of a list of T pointers: invalid beyond the end, unsuccessful without a
// list; *out is null unless it succeeds.
template <typename T>
NTSTATUS GetListItem(CObjectList* list, ULONG index, T** out)
{
    if (!out) {
        return STATUS_INVALID_PARAMETER;
    }
    *out = nullptr;
    if (!list) {
        return STATUS_UNSUCCESSFUL;
    }
    if (index >= static_cast<ULONG>(list->GetCount())) {
        return STATUS_INVALID_PARAMETER;
    }
    PVOID item = nullptr;
    list->GetAt(static_cast<LONG>(index), &item);
    *out = static_cast<T*>(item);
    return STATUS_SUCCESS;
}

// Empties a list that holds a reference on each of its items, releasing each.
template <typename T>
VOID ReleaseAll(CObjectList* list)
{
    PVOID item;
    while (list && list->RemoveHead(&item)) {
        static_cast<T*>(item)->Release();
    }
}
