/*
 * Builds the topology filter from the units the adapter reports. Init queries the adapter and
 * sorts its units into terminal pins and other nodes. It fills pin and node descriptors from the
 * style tables, then walks upstream from each output terminal to list the connections. The
 * descriptor points straight into arrays the miniport owns, and each stored unit holds one
 * reference until FreeAll. Once the filter is described, Init fetches IPortEvents and registers
 * OnControlChange, which turns the device's control-change notice for a unit into a KS
 * control-change event on that node's number.
 */
#include "TopologyMiniport.h"

#include <ntstrsafe.h>

#include "DeviceInterfaces.h"
#include "MiniportCreators.h"
#include "MiniportGuids.h"
#include "SettingsStore.h"
#include "TopologyProperties.h"
#include "TopologyStyles.h"

namespace {

// Init prints "Global" and "Topo" into this buffer, 10 characters plus the terminator, which fits
// well inside 51.
constexpr ULONG kNameChars = 51;  // 102-byte buffer
// Counted in characters with the terminator included, as the RtlStringCch calls in ReadPinName
// expect.
constexpr ULONG kSettingNameChars = 50;

// QueryInterface wrapper. A null unknown gives STATUS_INVALID_PARAMETER without any call, and any
// failure gives a null result; on success the caller owns the returned reference.
template <typename T>
T* Query(PUNKNOWN unknown, REFIID iid, NTSTATUS* status = nullptr)
{
    PVOID object = nullptr;
    NTSTATUS result = unknown ? unknown->QueryInterface(iid, &object) : STATUS_INVALID_PARAMETER;
    if (status) {
        *status = result;
    }
    return NT_SUCCESS(result) ? static_cast<T*>(object) : nullptr;
}

// Zeroed paged array under the topology tag. A zero count gives null without allocating, so
// callers treat null as a failure only when the count is non-zero.
template <typename T>
T* AllocateArray(ULONG count)
{
    return count ? static_cast<T*>(AllocateZeroedPool(PagedPool, SIZE_T{count} * sizeof(T), kTopologyTag)) : nullptr;
}

}  // namespace

// Factory: the new object is handed out through its non-delegating IUnknown, with one AddRef for
// the caller.
NTSTATUS CreateMiniportTopology(PUNKNOWN* unknown, REFCLSID, PUNKNOWN outerUnknown, POOL_TYPE poolType, ULONG)
{
    PAGED_CODE();
    if (!unknown) {
        return STATUS_INVALID_PARAMETER;
    }
    auto* miniport = new (poolType, kTopologyTag) CTopologyMiniport(outerUnknown);
    if (!miniport) {
        *unknown = nullptr;
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    *unknown = miniport->NonDelegatingUnknown();
    (*unknown)->AddRef();
    return STATUS_SUCCESS;
}

CTopologyMiniport::CTopologyMiniport(PUNKNOWN outerUnknown) : CMiniportBase(outerUnknown) {}

CTopologyMiniport::~CTopologyMiniport()
{
    // The callback is unregistered while m_Adapter is still held, because FreeAll releases the
    // adapter.
    if (m_CallbackHandle && m_Adapter) {
        m_Adapter->UnregisterCallback(m_CallbackHandle);
        m_CallbackHandle = nullptr;
    }
    FreeAll();
}

NTSTATUS CTopologyMiniport::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (!object) {
        return STATUS_INVALID_PARAMETER;
    }
    // IUnknown, IMiniport and IMiniportTopology all return the same IMiniportTopology pointer,
    // which is what FromTarget casts back from.
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IMiniport) || IsEqualGUID(iid, IID_IMiniportTopology)) {
        return ReturnInterface(static_cast<IMiniportTopology*>(this), object);
    }
    return QuerySharedInterface(iid, object);
}

CTopologyMiniport* CTopologyMiniport::FromTarget(PUNKNOWN majorTarget)
{
    // PortCls hands the miniport's IMiniport part, the first interface of the object.
    return majorTarget ? static_cast<CTopologyMiniport*>(static_cast<IMiniportTopology*>(majorTarget)) : nullptr;
}

NTSTATUS CTopologyMiniport::GetDescription(PPCFILTER_DESCRIPTOR* description) { return DescribeFilter(description); }

// Takes a unit id in and writes back the filter pin number of the terminal carrying that id. The
// output is zeroed first, so a failed lookup leaves 0, and a filter without pins fails at once.
NTSTATUS CTopologyMiniport::GetTerminalPin(PULONG value)
{
    if (!value) {
        return STATUS_INVALID_PARAMETER;
    }
    if (m_PinCount == 0) {
        return STATUS_UNSUCCESSFUL;
    }
    const ULONG unitId = *value;
    *value = 0;
    LONG index = PinIndexOfUnit(unitId);
    if (index < 0) {
        return STATUS_UNSUCCESSFUL;
    }
    *value = m_Pins[index].Number;
    return STATUS_SUCCESS;
}

// Node and pin numbers equal their indexes in m_Nodes and m_Pins, because CollectUnits numbers
// them by position; a number out of range gives null.
const TopologyNode* CTopologyMiniport::FindNode(ULONG number) const
{
    return number < m_NodeCount ? &m_Nodes[number] : nullptr;
}

const TopologyPin* CTopologyMiniport::FindPin(ULONG number) const
{
    return number < m_PinCount ? &m_Pins[number] : nullptr;
}

// Linear search by unit id that returns -1 when no entry carries it; PinIndexOfUnit below works
// the same way over the pins.
LONG CTopologyMiniport::NodeIndexOfUnit(ULONG unitId) const
{
    for (ULONG i = 0; i < m_NodeCount; ++i) {
        if (m_Nodes[i].Id == unitId) {
            return static_cast<LONG>(i);
        }
    }
    return -1;
}

LONG CTopologyMiniport::PinIndexOfUnit(ULONG unitId) const
{
    for (ULONG i = 0; i < m_PinCount; ++i) {
        if (m_Pins[i].Id == unitId) {
            return static_cast<LONG>(i);
        }
    }
    return -1;
}

// Without IPortEvents, before Init has fetched it or after FreeAll, nothing is sent.
VOID CTopologyMiniport::RaiseControlChange(ULONG nodeNumber)
{
    if (m_PortEvents) {
        GUID set = KSEVENTSETID_AudioControlChange;
        // Filtered by node only: the pin flag is off, the pin id is -1, and the node flag is on
        // with the node's filter number.
        m_PortEvents->GenerateEventList(&set, KSEVENT_CONTROL_CHANGE, FALSE, ULONG(-1), TRUE, nodeNumber);
    }
}

// Adapter callback. It acts only on a kControlChangeValue notice for exactly one unit, and only
// when that unit is a node rather than a terminal pin.
VOID CTopologyMiniport::OnControlChange(PVOID context, PVOID argument1, PVOID)
{
    auto* self = static_cast<CTopologyMiniport*>(context);
    auto* change = static_cast<const ControlChangeNotification*>(argument1);
    if (!self || !change || change->Code != kControlChangeValue || change->Count != 1) {
        return;
    }
    LONG index = self->NodeIndexOfUnit(change->NodeId);
    if (index >= 0) {
        self->RaiseControlChange(self->m_Nodes[index].Number);
    }
}

NTSTATUS CTopologyMiniport::Init(PUNKNOWN unknownAdapter, PRESOURCELIST, PPORTTOPOLOGY port)
{
    PAGED_CODE();
    if (!port) {
        return STATUS_INVALID_PARAMETER;
    }
    // The port reference is taken first so that FreeAll's release of m_Port balances it on every
    // failure path below.
    port->AddRef();
    m_Port = port;

    NTSTATUS status = STATUS_SUCCESS;
    // A failed query leaves m_Adapter null and stops the chain, with status holding the query's
    // own error.
    m_Adapter = Query<IHalAdapter>(unknownAdapter, IID_IHalAdapter, &status);
    if (NT_SUCCESS(status)) {
        status = CollectUnits();
    }
    if (NT_SUCCESS(status)) {
        status = BuildPins();
    }
    if (NT_SUCCESS(status)) {
        status = BuildNodes();
    }
    if (NT_SUCCESS(status)) {
        status = BuildConnections();
    }
    if (NT_SUCCESS(status)) {
        // The descriptor and name are allocated only after the pin, node and connection arrays
        // exist, because the descriptor points straight at them.
        m_Descriptor = AllocateArray<PCFILTER_DESCRIPTOR>(1);
        m_Name = AllocateArray<WCHAR>(kNameChars);
        status = (m_Descriptor && m_Name) ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
    }
    if (NT_SUCCESS(status)) {
        // Static so the category array outlives Init, because the descriptor keeps a pointer to
        // it.
        static const GUID kCategories[] = {KSCATEGORY_AUDIO, KSCATEGORY_TOPOLOGY, GUID_DEVINTERFACE_QYX_ENUM};
        m_Descriptor->Version = 0;
        m_Descriptor->AutomationTable = &g_FilterAutomation;
        m_Descriptor->PinSize = sizeof(PCPIN_DESCRIPTOR);
        m_Descriptor->PinCount = m_PinCount;
        m_Descriptor->Pins = m_PinDescriptors;
        m_Descriptor->NodeSize = sizeof(PCNODE_DESCRIPTOR);
        m_Descriptor->NodeCount = m_NodeCount;
        m_Descriptor->Nodes = m_NodeDescriptors;
        m_Descriptor->ConnectionCount = m_ConnectionCount;
        m_Descriptor->Connections = m_Connections;
        m_Descriptor->CategoryCount = 3;
        m_Descriptor->Categories = kCategories;
        status = RtlStringCbPrintfW(m_Name, kNameChars * sizeof(WCHAR), u"%s%s", u"Global", u"Topo");
    }
    if (NT_SUCCESS(status)) {
        m_PortEvents = Query<IPortEvents>(m_Port, IID_IPortEvents, &status);
    }
    if (NT_SUCCESS(status)) {
        // Registered last, so OnControlChange can only fire once m_PortEvents and the node table
        // are in place.
        status = m_Adapter->RegisterCallback(OnControlChange, this, &m_CallbackHandle);
    }
    if (!NT_SUCCESS(status)) {
        // The handle is cleared so the destructor does not unregister a failed registration;
        // FreeAll then undoes every partial step, including the port reference.
        m_CallbackHandle = nullptr;
        FreeAll();
    }
    return status;
}

NTSTATUS CTopologyMiniport::CollectUnits()
{
    ULONG unitCount = m_Adapter->GetUnitCount();
    // Each array gets room for every unit, because any unit may become a pin or a node. m_OnPath
    // marks nodes during the upstream walk.
    m_Pins = AllocateArray<TopologyPin>(unitCount);
    m_Nodes = AllocateArray<TopologyNode>(unitCount);
    m_OnPath = AllocateArray<UCHAR>(unitCount);
    // With zero units all three arrays stay null, and the build goes on with no pins and no nodes.
    if (unitCount && (!m_Pins || !m_Nodes || !m_OnPath)) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // Stream terminals go to the head of the pin list, other terminals to its tail; every node
    // goes to the head of the node list.
    for (ULONG i = 0; i < unitCount; ++i) {
        PAUDIOUNIT unit = nullptr;
        if (!NT_SUCCESS(m_Adapter->GetUnit(i, &unit)) || !unit) {
            continue;
        }
        ULONG kind = unit->GetKind();
        // Clock units become neither pins nor nodes.
        if (kind == UnitKindClock) {
            continue;
        }
        ITerminalNode* terminal = nullptr;
        // A terminal-kind unit that does not give ITerminalNode falls through to the node list.
        if (kind == UnitKindInputTerminal || kind == UnitKindOutputTerminal) {
            terminal = Query<ITerminalNode>(unit, IID_ITerminalNode);
        }
        if (terminal) {
            ULONG type = 0;
            terminal->GetType(&type);
            terminal->Release();
            TopologyPin pin = {unit, unit->GetId(), kind, type, 0, {}};
            // Type 0 goes to slot 0 after the existing pins shift up one. Stream terminals A then
            // B, followed by another terminal C, end up ordered B, A, C.
            if (type == 0) {
                for (ULONG p = m_PinCount; p > 0; --p) {
                    m_Pins[p] = m_Pins[p - 1];
                }
                m_Pins[0] = pin;
            } else {
                m_Pins[m_PinCount] = pin;
            }
            ++m_PinCount;
        } else {
            // Nodes likewise end up in reverse order of arrival.
            for (ULONG n = m_NodeCount; n > 0; --n) {
                m_Nodes[n] = m_Nodes[n - 1];
            }
            m_Nodes[0] = {unit, unit->GetId(), kind, 0, {}};
            ++m_NodeCount;
        }
        // Each kept unit holds one reference, dropped in FreeAll.
        unit->AddRef();
    }
    // Numbers are assigned only after all insertions, because insertion at the head shifts the
    // earlier entries.
    for (ULONG p = 0; p < m_PinCount; ++p) {
        m_Pins[p].Number = p;
    }
    for (ULONG n = 0; n < m_NodeCount; ++n) {
        m_Nodes[n].Number = n;
    }
    return STATUS_SUCCESS;
}

// Reads a pin's display-name GUID from the device settings under baseName, or under baseName_NN
// with the two-digit pin number, so pin 3 reads baseName_03. On success the descriptor points at
// the copy in pin->Name. On failure it points at the fallback, and with no fallback the fixed
// style name from BuildPins stays.
VOID CTopologyMiniport::ReadPinName(TopologyPin* pin, PCWSTR baseName, BOOLEAN withSuffix, const GUID* fallback)
{
    PAGED_CODE();
    WCHAR valueName[kSettingNameChars] = {};
    NTSTATUS status = withSuffix ? RtlStringCchPrintfW(valueName, kSettingNameChars, u"%s_%02d", baseName, pin->Number)
                                 : RtlStringCchCopyW(valueName, kSettingNameChars, baseName);
    GUID name = {};
    if (NT_SUCCESS(status)) {
        status = AccessSetting(m_Adapter->GetDeviceObject(), SettingsRead, &name, sizeof(name), valueName);
    }
    if (NT_SUCCESS(status)) {
        pin->Name = name;
        // Points at pin->Name, not the local, because the descriptor must outlive this call.
        m_PinDescriptors[pin->Number].KsPinDescriptor.Name = &pin->Name;
    } else if (fallback) {
        m_PinDescriptors[pin->Number].KsPinDescriptor.Name = fallback;
    }
}

NTSTATUS CTopologyMiniport::BuildPins()
{
    PAGED_CODE();
    m_PinDescriptors = AllocateArray<PCPIN_DESCRIPTOR>(m_PinCount);
    if (m_PinCount && !m_PinDescriptors) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    for (ULONG p = 0; p < m_PinCount; ++p) {
        TopologyPin* pin = &m_Pins[p];
        PinStyle style;
        // A terminal type the style table does not know fails the whole Init.
        if (!PinStyleForType(pin->EndpointType, &style)) {
            return STATUS_INVALID_PARAMETER;
        }
        const bool output = pin->Kind == UnitKindOutputTerminal;
        KSPIN_DESCRIPTOR& ks = m_PinDescriptors[p].KsPinDescriptor;
        ks.DataRangesCount = 1;
        // Every pin points at the one bridge range from the base class.
        ks.DataRanges = m_BridgeRanges;
        ks.DataFlow = output ? KSPIN_DATAFLOW_OUT : KSPIN_DATAFLOW_IN;
        ks.Communication = KSPIN_COMMUNICATION_NONE;
        ks.Category = style.Category;
        ks.Name = style.FixedName;
        PCWSTR setting = output ? style.OutputSetting : style.InputSetting;
        if (setting) {
            // S/PDIF output pins share one setting without a pin suffix.
            BOOLEAN suffix = !(output && pin->EndpointType == EndpointSpdif);
            // Pins without a setting name for their direction keep the style's fixed name.
            ReadPinName(pin, setting, suffix, output ? style.OutputFallback : style.InputFallback);
        }
    }
    return STATUS_SUCCESS;
}

NTSTATUS CTopologyMiniport::BuildNodes()
{
    PAGED_CODE();
    m_NodeDescriptors = AllocateArray<PCNODE_DESCRIPTOR>(m_NodeCount);
    if (m_NodeCount && !m_NodeDescriptors) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    for (ULONG n = 0; n < m_NodeCount; ++n) {
        TopologyNode* node = &m_Nodes[n];
        NodeStyle style;
        // The source count goes into the style lookup, so a node's style can depend on how many
        // inputs it has.
        if (!NodeStyleForKind(node->Kind, node->Unit->GetSourceCount(), &style)) {
            return STATUS_INVALID_PARAMETER;
        }
        // Kind-25 nodes take their name GUID from the unit and keep it in node->Name so the
        // descriptor's pointer stays valid. A failed query fails Init with that query's status.
        if (node->Kind == UnitKindVendorNode25) {
            NTSTATUS status = STATUS_SUCCESS;
            auto* vendor = Query<IVendorNode25>(node->Unit, IID_IVendorNode25, &status);
            if (!vendor) {
                return status;
            }
            vendor->GetIdentity(&node->Name);
            vendor->Release();
            style.Name = &node->Name;
        }
        m_NodeDescriptors[n].Flags = 0;
        m_NodeDescriptors[n].AutomationTable = style.Automation;
        m_NodeDescriptors[n].Type = style.Type;
        m_NodeDescriptors[n].Name = style.Name;
    }
    return STATUS_SUCCESS;
}

// Appends a connection unless an identical one is already listed, so a node reached along several
// paths is connected once. Going past the capacity set in BuildConnections reports
// STATUS_INSUFFICIENT_RESOURCES.
NTSTATUS CTopologyMiniport::AddConnection(ULONG fromNode, ULONG fromPin, ULONG toNode, ULONG toPin)
{
    for (ULONG i = 0; i < m_ConnectionCount; ++i) {
        const PCCONNECTION_DESCRIPTOR& c = m_Connections[i];
        if (c.FromNode == fromNode && c.FromNodePin == fromPin && c.ToNode == toNode && c.ToNodePin == toPin) {
            return STATUS_SUCCESS;
        }
    }
    if (m_ConnectionCount >= m_ConnectionCapacity) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    m_Connections[m_ConnectionCount++] = {fromNode, fromPin, toNode, toPin};
    return STATUS_SUCCESS;
}

NTSTATUS CTopologyMiniport::WalkUpstream(ULONG nodeIndex)
{
    // Device descriptors could name their sources in a loop: stop at a node already on this
    // walk instead of recursing without end.
    if (m_OnPath[nodeIndex]) {
        m_CycleFound = TRUE;
        return STATUS_UNSUCCESSFUL;
    }
    TopologyNode& node = m_Nodes[nodeIndex];
    // Node outputs are pin 0, and node inputs are numbered from 1 in source order.
    ULONG count = node.Unit->GetSourceCount();
    if (count == 0) {
        LONG pin = PinIndexOfUnit(node.Id);
        // A node without sources is connected from the pin carrying its own unit id, on input 1;
        // the walk fails when no such pin exists.
        return pin < 0 ? STATUS_UNSUCCESSFUL : AddConnection(PCFILTER_NODE, m_Pins[pin].Number, node.Number, 1);
    }
    auto* ids = AllocateArray<ULONG>(count);
    if (!ids) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    ULONG got = count;
    NTSTATUS status = node.Unit->GetSourceIds(&got, ids);
    // Marked only after GetSourceIds and cleared before returning, so the mark means on the
    // current path: a node reached again through a different branch is not taken for a cycle.
    m_OnPath[nodeIndex] = 1;
    for (ULONG i = 0; NT_SUCCESS(status) && i < got; ++i) {
        LONG source = NodeIndexOfUnit(ids[i]);
        if (source >= 0) {
            // The recursive status is not used directly. A cycle anywhere below sets m_CycleFound,
            // and that turns this step and every later one into failure.
            WalkUpstream(static_cast<ULONG>(source));
            // For node N with sources S1 and S2 this adds S1 pin 0 to N pin 1, then S2 pin 0 to N
            // pin 2.
            status = m_CycleFound ? STATUS_UNSUCCESSFUL : AddConnection(m_Nodes[source].Number, 0, node.Number, i + 1);
            continue;
        }
        LONG pin = PinIndexOfUnit(ids[i]);
        // A source that is not a node must be a terminal pin; an id found in neither list ends the
        // loop with failure.
        status = pin < 0 ? STATUS_UNSUCCESSFUL : AddConnection(PCFILTER_NODE, m_Pins[pin].Number, node.Number, i + 1);
    }
    m_OnPath[nodeIndex] = 0;
    FreePool(ids);
    return status;
}

NTSTATUS CTopologyMiniport::BuildConnections()
{
    PAGED_CODE();
    // Every node input and every output pin is the target of at most one connection.
    ULONG capacity = 0;
    ULONG outputs = 0;
    for (ULONG n = 0; n < m_NodeCount; ++n) {
        ULONG sources = m_Nodes[n].Unit->GetSourceCount();
        // Two nodes with 2 sources and 0 sources, plus one output pin, give a capacity of 2 + 1 +
        // 1 = 4.
        capacity += sources ? sources : 1;
    }
    for (ULONG p = 0; p < m_PinCount; ++p) {
        outputs += m_Pins[p].Kind == UnitKindOutputTerminal ? 1 : 0;
    }
    // A filter without an output terminal is not built.
    if (outputs == 0) {
        return STATUS_UNSUCCESSFUL;
    }
    capacity += outputs;
    m_Connections = AllocateArray<PCCONNECTION_DESCRIPTOR>(capacity);
    if (!m_Connections) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    m_ConnectionCapacity = capacity;
    NTSTATUS status = STATUS_SUCCESS;
    for (ULONG p = 0; NT_SUCCESS(status) && p < m_PinCount; ++p) {
        const TopologyPin& output = m_Pins[p];
        if (output.Kind != UnitKindOutputTerminal) {
            continue;
        }
        ULONG sourceId = 0;
        ULONG count = 1;
        // Each output terminal is asked for one source only; a count of 0 back means it has none,
        // which fails the build.
        status = output.Unit->GetSourceIds(&count, &sourceId);
        if (NT_SUCCESS(status) && count == 0) {
            status = STATUS_UNSUCCESSFUL;
        }
        if (!NT_SUCCESS(status)) {
            break;
        }
        LONG node = NodeIndexOfUnit(sourceId);
        if (node >= 0) {
            // The upstream connections are added before the last node-to-output connection, so in
            // the array the output connection comes after everything feeding it.
            status = WalkUpstream(static_cast<ULONG>(node));
            if (NT_SUCCESS(status)) {
                status = AddConnection(m_Nodes[node].Number, 0, PCFILTER_NODE, output.Number);
            }
            continue;
        }
        LONG pin = PinIndexOfUnit(sourceId);
        // An output fed directly by an input terminal gets a pin-to-pin connection with no node
        // between them.
        status = pin < 0 ? STATUS_UNSUCCESSFUL
                         : AddConnection(PCFILTER_NODE, m_Pins[pin].Number, PCFILTER_NODE, output.Number);
    }
    // The filter lists its connections newest first.
    for (ULONG i = 0, j = m_ConnectionCount; i + 1 < j; ++i, --j) {
        // Swaps from both ends inward: with 5 connections it swaps 0 with 4 and 1 with 3, and
        // leaves 2 in place.
        PCCONNECTION_DESCRIPTOR swap = m_Connections[i];
        m_Connections[i] = m_Connections[j - 1];
        m_Connections[j - 1] = swap;
    }
    return status;
}

VOID CTopologyMiniport::FreeAll()
{
    // Runs after a failed Init and from the destructor. The port interfaces go first, then the
    // arrays the descriptor points into.
    ReleaseAndClear(m_PortEvents, m_Port);
    FreeAndClear(m_Descriptor, m_PinDescriptors, m_NodeDescriptors, m_Connections, m_OnPath, m_Name);
    m_ConnectionCount = m_ConnectionCapacity = 0;
    for (ULONG p = 0; p < m_PinCount; ++p) {
        // The unit references from CollectUnits are dropped before the arrays holding the pointers
        // are freed.
        m_Pins[p].Unit->Release();
    }
    for (ULONG n = 0; n < m_NodeCount; ++n) {
        m_Nodes[n].Unit->Release();
    }
    FreeAndClear(m_Pins, m_Nodes);
    m_PinCount = m_NodeCount = 0;
    // The adapter goes last; the destructor has already unregistered the callback by this point.
    ReleaseAndClear(m_Adapter);
}
