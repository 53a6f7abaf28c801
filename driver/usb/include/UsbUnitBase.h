// CUsbUnitBase: base of every USB descriptor unit. Keeps a copy of the unit's class-specific
// descriptor and the topology nodes the unit owns, chains those nodes and joins the chain to
// the units that feed it. Units never reach the topology themselves, only their nodes do.
#pragma once
#include "ObjectList.h"
#include "UnitBase.h"

// Node kinds that take the preceding node of their unit, or the unit's source, as their source.
BOOLEAN IsChainedNodeKind(ULONG kind);

class CUsbUnitBase : public CUnitBase {
public:
    CUsbUnitBase(PUNKNOWN outerUnknown, ULONG id);
    ~CUsbUnitBase() override;

    // The two operations the USB units add after SetSourceIds.
    // descriptor: the class-specific descriptor, its first byte the length; device: the USB
    // audio device object's IUnknown, from which the units obtain IUsbDeviceIo.
    virtual NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device);
    // The node whose value a status interrupt concerns: the unit's only node.
    virtual NTSTATUS OnStatusInterrupt(ULONG selector, ULONG channel, PULONG nodeId);

    NTSTATUS AddNode(PAUDIOUNIT node);
    NTSTATUS GetNodeCount(PULONG count);
    NTSTATUS GetNodeAt(ULONG index, PAUDIOUNIT* node);
    // The last node stands for the unit's output in the graph.
    NTSTATUS GetOutputNodeId(PULONG id);
    VOID ChainNodes();
    NTSTATUS ConnectFirstNode(ULONG count, const ULONG* sourceNodeIds);

    const UCHAR* Descriptor() const { return m_Descriptor; }
    PUNKNOWN Device() const { return m_Device; }

protected:
    PUCHAR m_Descriptor;   // paged, "AUAT"
    CObjectList* m_Nodes;  // IAudioUnit, one reference each
    PUNKNOWN m_Device;     // not owned
};
