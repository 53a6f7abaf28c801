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
