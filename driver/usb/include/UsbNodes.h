// Unit-bound topology nodes: terminals, mixer, selector, clock, endpoint-type node and the two
// vendor nodes, each bound to the USB unit that created it. And the maps from USB terminal
// types to endpoint-type codes.
#pragma once
#include "AudioProcessor.h"
#include "ClockNode.h"
#include "ControlPersistence.h"
#include "InterfaceRef.h"
#include "MixerNode.h"
#include "SelectorNode.h"
#include "TerminalNode.h"
#include "TerminalTypeNode.h"
#include "UnitControlInterfaces.h"
#include "VendorNodes.h"

ULONG MapInputTerminalType(USHORT terminalType);
ULONG MapOutputTerminalType(USHORT terminalType);

// What the unit-bound input and output terminal nodes share: the unit, which of its endpoint
// types the node stands for, and reading that type's jack records from it.
template <class TerminalNode>
class TUsbTerminalNode : public TerminalNode {
protected:
    TUsbTerminalNode(PUNKNOWN outerUnknown, ULONG id, ULONG typeIndex)
        : TerminalNode(outerUnknown, id), m_Unit(nullptr), m_TypeIndex(typeIndex)
    {}

    // What a terminal unit tells its node: its endpoint types and the jack records of the
    // node's type (a block the caller frees).
    struct UnitTerminal {
        ULONG TypeCount;
        ULONG Types[kMaxTerminalTypes];
        ULONG JackCount;
        JackRecord* Jacks;
    };
    // Binds the unit and reads it; the node's type index must be one of the unit's types.
    NTSTATUS ReadUnit(PAUDIOUNIT unit, CInterfaceRef<ITerminalNode>& terminal, UnitTerminal* read);
    // Replaces the jack records with the unit's current ones.
    NTSTATUS RereadJacks(ITerminalNode* terminal);

    PAUDIOUNIT m_Unit;
    ULONG m_TypeIndex;
};

class CUsbInputTerminalNode : public TUsbTerminalNode<CInputTerminalNode> {
public:
    CUsbInputTerminalNode(PUNKNOWN outerUnknown, ULONG id) : TUsbTerminalNode(outerUnknown, id, 0) {}
    NTSTATUS Init(PAUDIOUNIT unit, PDEVICE_OBJECT settingsDevice, const EngineInfo* info);
    // Re-reads the current type and the jack records from the unit.
    NTSTATUS StoreValues(ULONG unitIndex, PVOID context) override;
};

class CUsbOutputTerminalNode : public TUsbTerminalNode<COutputTerminalNode> {
public:
    // typeIndex: which of the unit's endpoint types this node stands for.
    CUsbOutputTerminalNode(PUNKNOWN outerUnknown, ULONG id, ULONG typeIndex)
        : TUsbTerminalNode(outerUnknown, id, typeIndex)
    {}
    NTSTATUS Init(PAUDIOUNIT unit, PDEVICE_OBJECT settingsDevice, const EngineInfo* info);
    NTSTATUS StoreValues(ULONG unitIndex, PVOID context) override;
};

class CUsbMixerNode : public CMixerNode {
public:
    CUsbMixerNode(PUNKNOWN outerUnknown, ULONG id) : CMixerNode(outerUnknown, id), m_Unit(nullptr) {}
    // As many (zero) sources as the unit has; the real ids arrive when the units are joined.
    NTSTATUS Init(PAUDIOUNIT unit);

protected:
    PAUDIOUNIT m_Unit;
};

class CUsbSelectorNode : public CSelectorNode {
public:
    CUsbSelectorNode(PUNKNOWN outerUnknown, ULONG id) : CSelectorNode(outerUnknown, id), m_Unit(nullptr) {}
    NTSTATUS Init(PAUDIOUNIT unit, PDEVICE_OBJECT settingsDevice);
    NTSTATUS SetSelected(ULONG input) override;
    NTSTATUS ApplyValues(ULONG unitIndex, PVOID context) override;
    NTSTATUS StoreValues(ULONG unitIndex, PVOID context) override;

protected:
    PAUDIOUNIT m_Unit;
    CControlSettings m_Settings;
};

class CUsbClockNode : public CClockNode {
public:
    CUsbClockNode(PUNKNOWN outerUnknown, ULONG id) : CClockNode(outerUnknown, id), m_Unit(nullptr) {}
    NTSTATUS Init(PAUDIOUNIT unit);
    NTSTATUS SelectClock(ULONG clockId) override;
    NTSTATUS IsClockValid(PUCHAR valid) override;

protected:
    PAUDIOUNIT m_Unit;
};

class CUsbTerminalTypeNode : public CTerminalTypeNode {
public:
    CUsbTerminalTypeNode(PUNKNOWN outerUnknown, ULONG id)
        : CTerminalTypeNode(outerUnknown, id), m_Unit(nullptr), m_Hal(nullptr)
    {}
    // hal: the hardware-abstraction object, asked for IAudioHal on every type change.
    NTSTATUS Init(PAUDIOUNIT unit, PDEVICE_OBJECT settingsDevice, PUNKNOWN hal);
    using CTerminalTypeNode::Init;
    NTSTATUS GetType(PULONG type) override;
    // Sets the type on the device, re-creates the endpoints, reloads the listening controls
    // with a notification each and keeps the new type; undone on failure.
    NTSTATUS SetType(ULONG type) override;
    NTSTATUS ApplyValues(ULONG unitIndex, PVOID context) override;
    NTSTATUS StoreValues(ULONG unitIndex, PVOID context) override;

protected:
    NTSTATUS ChangeType(ULONG type);

    PAUDIOUNIT m_Unit;
    CControlSettings m_Settings;
    PUNKNOWN m_Hal;  // not owned
};

class CUsbVendorNode20 : public CVendorNode20 {
public:
    CUsbVendorNode20(PUNKNOWN outerUnknown, ULONG id) : CVendorNode20(outerUnknown, id), m_Unit(nullptr) {}
    VOID Bind(PAUDIOUNIT unit) { m_Unit = unit; }
    // Blocks must lie within the parameter count; forwarded to the unit's IVendorNode20.
    NTSTATUS ReadParameters(ULONG offset, ULONG count, PLONG values) override;
    NTSTATUS WriteParameters(ULONG offset, ULONG count, const LONG* values) override;
    NTSTATUS GetParameterInfo(ULONG index, PLONG a, PLONG b, PLONG c) override;

protected:
    PAUDIOUNIT m_Unit;
};

class CUsbVendorNode25 : public IAudioProcessor, public CVendorNode25 {
public:
    CUsbVendorNode25(PUNKNOWN outerUnknown, ULONG id);

    DECLARE_STD_UNKNOWN();

    NTSTATUS Init(PAUDIOUNIT unit, PDEVICE_OBJECT settingsDevice, ULONG selector);

    // IVendorNode25
    NTSTATUS SetValue(UCHAR value) override;
    NTSTATUS GetValue(PUCHAR value) override;
    // IAudioUnit
    NTSTATUS ApplyValues(ULONG unitIndex, PVOID context) override;
    NTSTATUS StoreValues(ULONG unitIndex, PVOID context) override;
    // IAudioProcessor: the effect units that derive from this node replace these.
    NTSTATUS ReservedOne() override { return NoOperation(); }
    NTSTATUS ReservedTwo() override { return NoOperation(); }
    NTSTATUS Start(const EngineFormat* format) override;
    NTSTATUS Reset() override { return NoOperation(); }
    NTSTATUS Process(const EngineFormat*, PVOID, ULONG) override { return NoOperation(); }
    NTSTATUS Stop() override { return NoOperation(); }

    // From the stream path (up to DISPATCH_LEVEL): takes a changed value into the snapshot.
    VOID TakeValueSnapshot();
    ULONG Snapshot() const { return m_Snapshot; }
    // The effect unit's own change flag: TRUE once per change.
    BOOLEAN TakeEffectChange() { return InterlockedCompareExchange(&m_ChangeFlags[1], 0, 1) == 1; }

protected:
    VOID MarkChanged();

    PAUDIOUNIT m_Unit;
    CControlSettings m_Settings;
    ULONG m_Selector;
    volatile LONG m_ChangeFlags[2];
    ULONG m_Snapshot;
    KSPIN_LOCK m_SnapshotLock;
    EngineFormat m_StreamFormat;
};
