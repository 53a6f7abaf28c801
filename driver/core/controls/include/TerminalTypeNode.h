// CTerminalTypeNode: the endpoint type a multi-type output terminal is set to. The controls on
// its path listen and reload their values when the type changes.
#pragma once
#include "ObjectList.h"
#include "InterfaceNode.h"

class CTerminalTypeNode : public TInterfaceNode<ITerminalTypeNode, IID_ITerminalTypeNode> {
public:
    CTerminalTypeNode(PUNKNOWN outerUnknown, ULONG id);
    ~CTerminalTypeNode() override;

    NTSTATUS GetType(PULONG type) override;
    NTSTATUS GetTypeCount(PULONG count) override;
    NTSTATUS GetTypes(PULONG types) override;
    NTSTATUS SetType(ULONG type) override;
    ULONG GetChanged() override { return m_Changed; }
    VOID ClearChanged() override { m_Changed = 0; }
    NTSTATUS AddListener(IControlValue* listener) override;
    NTSTATUS Init(ULONG sourceId, ULONG typeCount, const ULONG* types) override;

protected:
    BOOLEAN HasType(ULONG type) const;
    // Tells every listener in order; stops at the first failure.
    NTSTATUS NotifyListeners(ULONG type, PCALLBACK_OBJECT callback);

    ULONG m_TypeCount;
    PULONG m_Types;
    ULONG m_CurrentType;
    ULONG m_Changed;
    CObjectList* m_Listeners;  // IControlValue, one reference each
};
