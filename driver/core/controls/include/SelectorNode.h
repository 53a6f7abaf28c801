// CSelectorNode: a multiplexer node; the controls that listen to its selection are its inputs.
#pragma once
#include "ObjectList.h"
#include "InterfaceNode.h"

class CSelectorNode : public TInterfaceNode<ISelectorNode, IID_ISelectorNode> {
public:
    CSelectorNode(PUNKNOWN outerUnknown, ULONG id);
    ~CSelectorNode() override;

    // ISelectorNode; selections are 1-based.
    NTSTATUS GetSelected(PULONG input) override;
    NTSTATUS SetSelected(ULONG input) override;
    NTSTATUS GetInputCount(PULONG count) override;
    NTSTATUS AddInput(ISelectorInputListener* listener) override;

    // IAudioUnit: creates the input list, then stores the sources.
    NTSTATUS SetSourceIds(ULONG count, const ULONG* ids) override;

protected:
    ULONG m_Selected;
    CObjectList* m_Inputs;  // ISelectorInputListener, one reference each
};
