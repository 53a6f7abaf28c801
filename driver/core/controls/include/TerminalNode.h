// CTerminalNode: a topology pin's node, with the endpoint types it may take, its jack records
// and its engine information; the input and output terminal classes add their Init.
#pragma once
#include "InterfaceNode.h"
#include "KernelMutex.h"

class CTerminalNode : public TInterfaceNode<ITerminalNode, IID_ITerminalNode> {
public:
    CTerminalNode(PUNKNOWN outerUnknown, ULONG id, ULONG kind);
    ~CTerminalNode() override;

    // ITerminalNode; the type index of the jack queries is not used by the node classes.
    NTSTATUS GetType(PULONG type) override;
    NTSTATUS GetTypeCount(PULONG count) override;
    NTSTATUS GetTypes(PULONG types) override;
    NTSTATUS SetType(ULONG type) override;
    NTSTATUS GetJackCount(PULONG count, ULONG typeIndex) override;
    NTSTATUS GetJacks(ULONG size, PVOID jacks, ULONG typeIndex) override;
    NTSTATUS GetEngineInfo(EngineInfo* info) override;
    NTSTATUS SetEngineInfo(const EngineInfo* info) override;

protected:
    // Copies the types (1 to 5, the first becomes current) and the jack records.
    NTSTATUS SetTypesAndJacks(ULONG typeCount, const ULONG* types, ULONG jackCount, const JackRecord* jacks);
    // Replaces the jack records; on failure the node keeps no jacks.
    NTSTATUS ReplaceJacks(ULONG jackCount, const JackRecord* jacks);
    // Sets the records (a pool block the node then owns, or null with count 0) and frees the old.
    VOID SwapJacks(JackRecord* jacks, ULONG jackCount);

    ULONG m_TypeCount;
    PULONG m_Types;
    ULONG m_CurrentType;
    ULONG m_JackCount;
    EngineInfo m_EngineInfo;
    JackRecord* m_Jacks;
    // The status thread re-reads the jacks while KS queries and the stream engines read them.
    CKernelMutex m_JackMutex;
};

class CInputTerminalNode : public CTerminalNode {
public:
    CInputTerminalNode(PUNKNOWN outerUnknown, ULONG id) : CTerminalNode(outerUnknown, id, UnitKindInputTerminal) {}
    NTSTATUS Init(ULONG typeCount, const ULONG* types, ULONG jackCount, const JackRecord* jacks);
};

class COutputTerminalNode : public CTerminalNode {
public:
    COutputTerminalNode(PUNKNOWN outerUnknown, ULONG id) : CTerminalNode(outerUnknown, id, UnitKindOutputTerminal) {}
    NTSTATUS Init(ULONG sourceId, ULONG typeCount, const ULONG* types, ULONG jackCount, const JackRecord* jacks);
};
