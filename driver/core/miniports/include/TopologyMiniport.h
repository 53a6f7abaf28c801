// CTopologyMiniport: the device's topology filter. Built once at Init from the adapter's unit
// list: one pin per terminal, one node per control node and the connections between them.
// Control-change notifications of the adapter become KS control-change events.
#pragma once
#include <portcls.h>

#include "ControlInterfaces.h"
#include "StreamClient.h"
#include "AudioProcessor.h"
#include "MiniportBase.h"
#include "Unknown.h"

constexpr ULONG kTopologyTag = PoolTag("TOPO");

struct TopologyPin {
    PAUDIOUNIT Unit;  // one reference
    ULONG Id;
    ULONG Kind;
    ULONG EndpointType;
    ULONG Number;
    GUID Name;  // each pin keeps its own name
};

struct TopologyNode {
    PAUDIOUNIT Unit;  // one reference
    ULONG Id;
    ULONG Kind;
    ULONG Number;
    GUID Name;
};

class CTopologyMiniport : public IMiniportTopology, public CMiniportBase {
public:
    explicit CTopologyMiniport(PUNKNOWN outerUnknown);
    ~CTopologyMiniport() override;

    DECLARE_STD_UNKNOWN();

    // IMiniport / IMiniportTopology
    NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR* description) override;
    NTSTATUS DataRangeIntersection(ULONG, PKSDATARANGE, PKSDATARANGE, ULONG, PVOID, PULONG) override
    {
        return STATUS_NOT_IMPLEMENTED;
    }
    NTSTATUS Init(PUNKNOWN unknownAdapter, PRESOURCELIST resourceList, PPORTTOPOLOGY port) override;

    // ISubdeviceName: turns a terminal unit id into the number of the pin of that unit.
    NTSTATUS GetTerminalPin(PULONG value) override;

    // Used by the property and event handlers.
    static CTopologyMiniport* FromTarget(PUNKNOWN majorTarget);
    const TopologyNode* FindNode(ULONG number) const;
    const TopologyPin* FindPin(ULONG number) const;
    ULONG NodeCount() const { return m_NodeCount; }
    ULONG PinCount() const { return m_PinCount; }
    PPORTEVENTS PortEvents() const { return m_PortEvents; }
    VOID RaiseControlChange(ULONG nodeNumber);

    static VOID OnControlChange(PVOID context, PVOID argument1, PVOID argument2);

private:
    NTSTATUS CollectUnits();
    NTSTATUS BuildPins();
    NTSTATUS BuildNodes();
    NTSTATUS BuildConnections();
    NTSTATUS WalkUpstream(ULONG nodeIndex);
    NTSTATUS AddConnection(ULONG fromNode, ULONG fromPin, ULONG toNode, ULONG toPin);
    VOID ReadPinName(TopologyPin* pin, PCWSTR baseName, BOOLEAN withSuffix, const GUID* fallback);
    LONG NodeIndexOfUnit(ULONG unitId) const;
    LONG PinIndexOfUnit(ULONG unitId) const;
    VOID FreeAll();

    PPCPIN_DESCRIPTOR m_PinDescriptors;
    PPCNODE_DESCRIPTOR m_NodeDescriptors;
    PPCCONNECTION_DESCRIPTOR m_Connections;  // newest first
    ULONG m_ConnectionCount;
    ULONG m_ConnectionCapacity;
    PPORTTOPOLOGY m_Port;
    PPORTEVENTS m_PortEvents;
    PVOID m_CallbackHandle;
    PHALADAPTER m_Adapter;
    TopologyPin* m_Pins;
    ULONG m_PinCount;
    TopologyNode* m_Nodes;
    ULONG m_NodeCount;
    PUCHAR m_OnPath;  // per node: on the upstream walk in progress (cycle guard)
    BOOLEAN m_CycleFound;
};

// The node-kind identity GUID the private identity property answers; null for kinds without one.
const GUID* NodeIdentityForKind(ULONG kind);
