// What the Class 1.0 unit classes share on top of the USB unit base: the hardware-abstraction
// object they add their nodes to, a bounded view of their descriptor copy and their requests.
#pragma once
#include "HalBase.h"
#include "Uac10Descriptors.h"
#include "Uac10Requests.h"
#include "Uac10Terminals.h"
#include "UsbUnitBase.h"

constexpr ULONG kUac10UnitTag = PoolTag("UA10");

class CUac10Unit : public CUsbUnitBase {
public:
    CUac10Unit(PUNKNOWN outerUnknown, ULONG id) : CUsbUnitBase(outerUnknown, id), m_Hal(nullptr) {}

    // The descriptor copy, trusted only up to its bLength.
    CDescriptorView View() const { return CDescriptorView(m_Descriptor, m_Descriptor ? m_Descriptor[0] : 0); }

protected:
    // Checks the descriptor (type 0x24, this subtype, at least minimumLength bytes) and the
    // device and HAL, then copies the descriptor.
    NTSTATUS InitDescriptor(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal, UCHAR subtype,
                            ULONG minimumLength);
    // Hands a new node to the HAL's unit list and to this unit's node list, and drops the
    // creation reference the caller holds.
    NTSTATUS AttachNode(PAUDIOUNIT node);
    // One request to this unit through the device's USB interface.
    NTSTATUS Request(const Uac10ControlRequest& request, PVOID buffer, ULONG length, PULONG transferred = nullptr);
    NTSTATUS ReadExact(const Uac10ControlRequest& request, PVOID buffer, ULONG length);
    Uac10ControlRequest Make(BOOLEAN vendor, BOOLEAN in, UCHAR request, USHORT value) const
    {
        return Uac10ControlRequest{vendor, in, request, value, static_cast<UCHAR>(m_Id)};
    }
    PDEVICE_OBJECT SettingsDevice() const { return m_Hal ? m_Hal->GetDeviceObject() : nullptr; }
    // Refreshes the nodes of this kind from the device (only the first when firstOnly); the
    // number refreshed, and the first one's id.
    ULONG RefreshNodes(ULONG kind, BOOLEAN firstOnly, PULONG firstId = nullptr);

    // Terminals: the vendor jack descriptions of this terminal. A device without them (failed
    // or empty first read) leaves no records and succeeds; an answer whose size does not match
    // its jack count fails. records: non-paged, freed with FreePool.
    NTSTATUS ReadJacks(JackRecord** records, PULONG count);
    // Terminals: the records with their connected state from the device's jack status, copied
    // to `out` (size bytes, at least 36 per record).
    NTSTATUS ReportJacks(JackRecord* records, ULONG count, ULONG size, PVOID out);
    // Terminals: the records of a terminal type that is not the current one, connected as the
    // setting "SetJackConnect" says (the device reports status only for the current type).
    NTSTATUS ReportStoredJacks(const JackRecord* records, ULONG count, ULONG size, PVOID out);

    // Output terminals: the chosen terminal type, kept in the setting "UACUnit" + id.
    NTSTATUS AccessStoredType(ULONG operation, PULONG code);
    // Output terminals: one output-terminal node per type and, for more than one type, the
    // endpoint-type node. fixedInfo, when given, is every node's engine information; otherwise
    // the HAL's for the type's code. The nodes are allocated with poolTag (a chip family's own).
    NTSTATUS AddTypeNodes(ULONG typeCount, const ULONG* codes, const EngineInfo* fixedInfo,
                          ULONG poolTag = kUac10UnitTag);
    // Input terminals: the terminal's one input-terminal node, with the capture engine
    // information of its terminal type.
    NTSTATUS AddInputTerminalNode(USHORT terminalType, ULONG poolTag = kUac10UnitTag);
    // Selector units: the unit's one selector node.
    NTSTATUS AddSelectorNode();
    // Selector units: bNrInPins of the descriptor.
    NTSTATUS SelectorInputCount(PULONG count) const;

    CHalBase* m_Hal;  // not owned: the HAL owns this unit
};

// Creates a node with one creation reference; null on allocation failure.
template <typename T, typename... Args>
T* NewTaggedNode(ULONG poolTag, Args... args)
{
    T* node = new (NonPagedPoolNx, poolTag) T(nullptr, args...);
    if (node) {
        node->AddRef();
    }
    return node;
}

template <typename T, typename... Args>
T* NewNode(Args... args)
{
    return NewTaggedNode<T>(kUac10UnitTag, args...);
}

// Creates one control node of a unit bound to (unit, selector); feature units list these makers
// in their control tables.
typedef NTSTATUS (*PCREATE_FEATURE_CONTROL)(PAUDIOUNIT unit, ULONG id, ULONG selector, PDEVICE_OBJECT settings,
                                            PAUDIOUNIT* control);

template <typename T>
NTSTATUS CreateFeatureControl(PAUDIOUNIT unit, ULONG id, ULONG selector, PDEVICE_OBJECT settings, PAUDIOUNIT* control)
{
    T* node = NewNode<T>(id);
    if (!node) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    *control = node;
    return node->Init(unit, selector, settings);
}
