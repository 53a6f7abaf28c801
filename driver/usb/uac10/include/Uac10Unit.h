// What the unit classes of both class versions share on top of the USB unit base: the
// hardware-abstraction object they add their nodes to, their class version's layout, a bounded
// view of their descriptor copy and their requests.
#pragma once
#include "FeatureChannelMap.h"
#include "HalBase.h"
#include "Uac10Descriptors.h"
#include "Uac10Requests.h"
#include "Uac10Terminals.h"
#include "UacUnitLayout.h"
#include "UsbUnitBase.h"

constexpr ULONG kEntityIdOffset = 3;
constexpr ULONG kJackCountLimit = 0xFF;  // what the one-byte count can say

// Creates one control node of a unit bound to (unit, selector), in pool of this tag; feature
// units list these makers in their control tables. *control holds the creation reference even
// when the control's Init fails.
typedef NTSTATUS (*PCREATE_FEATURE_CONTROL)(PAUDIOUNIT unit, ULONG id, ULONG selector, PDEVICE_OBJECT settings,
                                            ULONG tag, PAUDIOUNIT* control);

// One row of a feature unit's control table, in creation order.
struct FeatureControlRow {
    UCHAR Selector;
    ULONG NodeKind;
    PCREATE_FEATURE_CONTROL Create;
    BOOLEAN Reported;  // a status interrupt that names the selector refreshes the control, where
                       // the class version reports them
};

class CUac10Unit : public CUsbUnitBase {
public:
    CUac10Unit(PUNKNOWN outerUnknown, ULONG id, UacClassVersion version = UacClass10)
        : CUsbUnitBase(outerUnknown, id), m_Hal(nullptr), m_Layout(kUacUnitLayouts[version])
    {}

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
    // The same for a node whose Init returned initStatus: a node that failed it is dropped and
    // the failure returned.
    NTSTATUS AttachNode(PAUDIOUNIT node, NTSTATUS initStatus);
    // One request to this unit through the device's USB interface.
    NTSTATUS Request(const Uac10ControlRequest& request, PVOID buffer, ULONG length, PULONG transferred = nullptr);
    NTSTATUS ReadExact(const Uac10ControlRequest& request, PVOID buffer, ULONG length);
    Uac10ControlRequest Make(BOOLEAN vendor, BOOLEAN in, UCHAR request, USHORT value) const
    {
        return Uac10ControlRequest{vendor, in, request, value, static_cast<UCHAR>(m_Id)};
    }
    // The unit's id is the one its descriptor gives it (bUnitID, bTerminalID or bClockID, all at
    // byte 3), no longer the provisional one it was constructed with.
    VOID TakeDescriptorId() { m_Id = View().U8At(kEntityIdOffset); }
    PDEVICE_OBJECT SettingsDevice() const { return m_Hal ? m_Hal->GetDeviceObject() : nullptr; }
    // Refreshes the nodes of this kind from the device (only the first when firstOnly); the
    // number refreshed, and the first one's id.
    ULONG RefreshNodes(ULONG kind, BOOLEAN firstOnly, PULONG firstId = nullptr);

    // Mixer and selector units: the source ids from the descriptor's pin list, bNrInPins at
    // countOffset and the ids right after it; STATUS_INVALID_PARAMETER when the list does not
    // fit the descriptor.
    NTSTATUS SetPinSources(ULONG countOffset);

    // Feature units: kind and source from the descriptor, then one control per selector the map
    // offers: the standard selectors' controls, then the class version's own `rows`, in order,
    // with ids counting on from the HAL's unit count. The first control must be built; a later
    // one whose allocation fails is left out. No control at all, or no mute where muteRequired:
    // STATUS_INSUFFICIENT_RESOURCES.
    NTSTATUS CreateFeatureControls(PUNKNOWN hal, const CFeatureChannelMap& map, const FeatureControlRow* rows,
                                   ULONG rowCount, ULONG tag, BOOLEAN muteRequired);
    // Feature units: one request on a control, the selector in the high byte of wValue and the
    // channel number in the low one; vendor selectors use the vendor function where the layout
    // says so.
    NTSTATUS ControlTransfer(BOOLEAN in, UCHAR request, ULONG selector, UCHAR channelNumber, PUCHAR bytes,
                             ULONG length);
    // Class 1.0 feature units: GET_MAX, GET_MIN and GET_RES of a control on one channel number,
    // `length` bytes each, in that order; the first failure ends the reads.
    NTSTATUS ReadLevelRange(ULONG selector, UCHAR channelNumber, ULONG length, UCHAR (&answers)[3][2]);
    // The row of a selector among the standard rows and the class version's own; null when none.
    static const FeatureControlRow* FindFeatureRow(ULONG selector, const FeatureControlRow* rows, ULONG rowCount);
    // The control of one row; a unit with its own node for a selector puts it here.
    virtual NTSTATUS CreateRowControl(const FeatureControlRow& row, ULONG id, ULONG tag, PAUDIOUNIT* control);

    // Terminals: the jack descriptions of this terminal. A device without them leaves no
    // records and succeeds (a refused first read fails where the layout says the descriptor
    // announced them); a count above maxJacks is refused before the list is read; an answer
    // whose size does not match its jack count fails. records: non-paged, freed with FreePool.
    NTSTATUS ReadJacks(JackRecord** records, PULONG count, ULONG maxJacks = kJackCountLimit);
    // Terminals: the mask of connected channels from the jack status, 0 when it cannot be read;
    // an answer too short to hold it is STATUS_INVALID_BUFFER_SIZE.
    NTSTATUS ReadJackMask(PULONG mask);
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

    BOOLEAN ConnectorIsVendor() const { return (m_Layout.Flags & UacConnectorIsVendor) != 0; }
    BOOLEAN ConnectorAnnounced() const { return (m_Layout.Flags & UacConnectorAnnounced) != 0; }

    CHalBase* m_Hal;  // not owned: the HAL owns this unit
    const UacUnitLayout& m_Layout;
};

// Creates a node with one creation reference; null on allocation failure.
template <typename T, typename... Args>
T* NewTaggedNode(ULONG tag, Args... args)
{
    T* node = new (NonPagedPoolNx, tag) T(nullptr, args...);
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

template <typename T>
NTSTATUS CreateFeatureControl(PAUDIOUNIT unit, ULONG id, ULONG selector, PDEVICE_OBJECT settings, ULONG tag,
                              PAUDIOUNIT* control)
{
    T* node = NewTaggedNode<T>(tag, id);
    *control = node;
    return node ? node->Init(unit, selector, settings) : STATUS_INSUFFICIENT_RESOURCES;
}
