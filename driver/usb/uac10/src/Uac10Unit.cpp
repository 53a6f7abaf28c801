/*
 * Shared base for Class 1.0 units. It validates a unit descriptor, sends class control requests
 * through a USB I/O reference taken for each call, and builds the nodes that a unit hands to the
 * HAL. Every node goes through AttachNode, which adds it to both the HAL and the unit and always
 * drops the caller's reference. Node ids come from the HAL's unit count, so each attach advances
 * the next id. For jacks, ReadJacks reads the descriptions once; each ReportJacks then merges in
 * the live connection mask, while ReportStoredJacks uses a stored setting instead. m_Layout
 * supplies the request codes, the pool tag and the flags.
 */
#include "Uac10Unit.h"

#include <ntstrsafe.h>

#include "SettingsStore.h"
#include "UsbLevelControls.h"
#include "UsbNodes.h"
#include "UsbSwitchControls.h"

namespace {
constexpr SIZE_T kSettingNameChars = 16;
constexpr ULONG kFeatureSourceOffset = 4;

// The controls of the standard feature selectors, in creation order; each class version's own
// rows follow them.
const FeatureControlRow kStandardFeatureControls[] = {
    {FeatureMute, UnitKindMute, CreateFeatureControl<CUsbMuteControl>, TRUE},
    {FeatureVolume, UnitKindVolume, CreateFeatureControl<CUsbVolumeControl>, TRUE},
    {FeatureBass, UnitKindBass, CreateFeatureControl<CUsbBassControl>, TRUE},
    {FeatureMid, UnitKindMid, CreateFeatureControl<CUsbMidControl>, TRUE},
    {FeatureTreble, UnitKindTreble, CreateFeatureControl<CUsbTrebleControl>, TRUE},
    {FeatureAgc, UnitKindAgc, CreateFeatureControl<CUsbAgcControl>, TRUE},
    {FeatureLoudness, UnitKindLoudness, CreateFeatureControl<CUsbLoudnessControl>, TRUE},
};
constexpr ULONG kStandardRowCount = ARRAYSIZE(kStandardFeatureControls);
}  // namespace

NTSTATUS CUac10Unit::InitDescriptor(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal, UCHAR subtype,
                                    ULONG minimumLength)
{
    // Bytes 0, 1 and 2 are the descriptor's length, type and subtype. A descriptor that is shorter
    // than minimumLength, or has another type or subtype, is rejected before anything is stored.
    if (!descriptor || !device || !hal || descriptor[0] < minimumLength || descriptor[1] != kCsInterface ||
        descriptor[2] != subtype) {
        return STATUS_INVALID_PARAMETER;
    }
    m_Hal = hal;
    return CUsbUnitBase::Init(descriptor, device);
}

NTSTATUS CUac10Unit::AttachNode(PAUDIOUNIT node)
{
    // Takes over the caller's reference to node and releases it whether adding succeeds or not, so
    // the caller must not use node afterwards. The HAL gets the node first; if that fails, the
    // unit never lists it.
    NTSTATUS status = m_Hal->AddUnit(node);
    if (NT_SUCCESS(status)) {
        status = AddNode(node);
    }
    node->Release();
    return status;
}

NTSTATUS CUac10Unit::AttachNode(PAUDIOUNIT node, NTSTATUS initStatus)
{
    // A node whose Init failed is released here and its init status is returned, so callers can
    // pass Init's result straight in.
    if (!NT_SUCCESS(initStatus)) {
        node->Release();
        return initStatus;
    }
    return AttachNode(node);
}

NTSTATUS CUac10Unit::Request(const Uac10ControlRequest& request, PVOID buffer, ULONG length, PULONG transferred)
{
    // Each request takes its own I/O reference from m_Device. If none is available, its status is
    // returned and nothing is sent.
    CUsbIoReference io(m_Device);
    if (!io.Get()) {
        return io.Status();
    }
    return SendUac10Request(io.Get(), request, buffer, length, transferred);
}

NTSTATUS CUac10Unit::ReadExact(const Uac10ControlRequest& request, PVOID buffer, ULONG length)
{
    CUsbIoReference io(m_Device);
    if (!io.Get()) {
        return io.Status();
    }
    return ReadUac10Exact(io.Get(), request, buffer, length);
}

ULONG CUac10Unit::RefreshNodes(ULONG kind, BOOLEAN firstOnly, PULONG firstId)
{
    ULONG refreshed = 0;
    ULONG count = 0;
    // Walks every node of the unit; each node of the given kind gets StoreValues(0, nullptr) and
    // is counted. If firstId is given, it receives the id of the first such node. firstOnly stops
    // after that node, so the result is then 0 or 1.
    GetNodeCount(&count);
    for (ULONG i = 0; i < count; ++i) {
        PAUDIOUNIT node = nullptr;
        if (NT_SUCCESS(GetNodeAt(i, &node)) && node->GetKind() == kind) {
            node->StoreValues(0, nullptr);
            if (refreshed++ == 0 && firstId) {
                *firstId = node->GetId();
            }
            if (firstOnly) {
                break;
            }
        }
    }
    return refreshed;
}

NTSTATUS CUac10Unit::SetPinSources(ULONG countOffset)
{
    CDescriptorView view = View();
    UCHAR pins = 0;
    // The byte at countOffset holds the pin count, and that many one-byte source ids must follow
    // it. A count of 3 at offset 4 needs bytes 5 to 7 to be present.
    if (!view.U8(countOffset, &pins) || !view.Has(countOffset + 1, pins)) {
        return STATUS_INVALID_PARAMETER;
    }
    // A unit with no pins clears its sources without allocating anything.
    if (pins == 0) {
        return SetSourceIds(0, nullptr);
    }
    auto* ids = static_cast<PULONG>(AllocateZeroedPool(PagedPool, pins * sizeof(ULONG), m_Layout.PoolTag));
    if (!ids) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    for (ULONG i = 0; i < pins; ++i) {
        ids[i] = view.U8At(countOffset + 1 + i);
    }
    NTSTATUS status = SetSourceIds(pins, ids);
    // The temporary array is freed after SetSourceIds returns, whatever status it gave.
    FreePool(ids);
    return status;
}

NTSTATUS CUac10Unit::CreateFeatureControls(PUNKNOWN hal, const CFeatureChannelMap& map, const FeatureControlRow* rows,
                                           ULONG rowCount, ULONG tag, BOOLEAN muteRequired)
{
    if (!hal || !m_Hal) {
        return STATUS_INVALID_PARAMETER;
    }
    m_Kind = AcFeatureUnit;
    // A feature unit has one source: the id at byte 4.
    ULONG source = View().U8At(kFeatureSourceOffset);
    NTSTATUS status = SetSourceIds(1, &source);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // When mute is required, a unit whose channel map lacks it fails before any control is made.
    if (muteRequired && !map.HasControl(FeatureMute)) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // Control ids start at the HAL's current unit count and advance only for controls that attach,
    // so the ids stay consecutive when a row is skipped.
    ULONG nextId = m_Hal->GetUnitCount();
    BOOLEAN any = FALSE;
    // Standard rows come first and the caller's rows follow, so the standard controls take the
    // lower ids.
    for (ULONG i = 0; i < kStandardRowCount + rowCount; ++i) {
        const FeatureControlRow& row =
            i < kStandardRowCount ? kStandardFeatureControls[i] : rows[i - kStandardRowCount];
        if (!map.HasControl(row.Selector)) {
            continue;
        }
        PAUDIOUNIT control = nullptr;
        status = CreateRowControl(row, nextId, tag, &control);
        if (!control) {
            // The first control must exist; later ones are left out when memory is short.
            if (!any) {
                return STATUS_INSUFFICIENT_RESOURCES;
            }
            continue;
        }
        // The creation status travels with the control. A control that exists but whose creation
        // failed is released by AttachNode and ends the loop with that status.
        status = AttachNode(control, status);
        if (!NT_SUCCESS(status)) {
            return status;
        }
        any = TRUE;
        ++nextId;
    }
    // A map with none of the listed selectors makes no control and reports insufficient resources.
    return any ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

NTSTATUS CUac10Unit::ControlTransfer(BOOLEAN in, UCHAR request, ULONG selector, UCHAR channelNumber, PUCHAR bytes,
                                     ULONG length)
{
    // The vendor request type is used only when the layout sets the flag and the selector is a
    // vendor one.
    BOOLEAN vendor = (m_Layout.Flags & UacVendorSelectorsUseVendorFunction) && IsVendorSelector(selector);
    // wValue carries the selector in the high byte and the channel in the low byte, so selector 2
    // on channel 1 gives 0x0201.
    Uac10ControlRequest r = Make(vendor, in, request, static_cast<USHORT>((selector & 0xFF) << 8 | channelNumber));
    return in ? ReadExact(r, bytes, length) : Request(r, bytes, length);
}

NTSTATUS CUac10Unit::ReadLevelRange(ULONG selector, UCHAR channelNumber, ULONG length, UCHAR (&answers)[3][2])
{
    // answers[0], answers[1] and answers[2] receive the maximum, the minimum and the resolution,
    // in that order. The first read that fails stops the rest, and its status is returned.
    const UCHAR requests[] = {Uac10GetMax, Uac10GetMin, Uac10GetRes};
    for (ULONG i = 0; i < ARRAYSIZE(requests); ++i) {
        NTSTATUS status = ControlTransfer(TRUE, requests[i], selector, channelNumber, answers[i], length);
        if (!NT_SUCCESS(status)) {
            return status;
        }
    }
    return STATUS_SUCCESS;
}

const FeatureControlRow* CUac10Unit::FindFeatureRow(ULONG selector, const FeatureControlRow* rows, ULONG rowCount)
{
    // Standard rows are searched first, so a class row that reuses a standard selector is never
    // returned.
    for (const FeatureControlRow& row : kStandardFeatureControls) {
        if (row.Selector == selector) {
            return &row;
        }
    }
    for (ULONG i = 0; i < rowCount; ++i) {
        if (rows[i].Selector == selector) {
            return &rows[i];
        }
    }
    return nullptr;
}

NTSTATUS CUac10Unit::CreateRowControl(const FeatureControlRow& row, ULONG id, ULONG tag, PAUDIOUNIT* control)
{
    return row.Create(this, id, row.Selector, SettingsDevice(), tag, control);
}

namespace {
constexpr USHORT kJackDescriptions = 0x02FF;
constexpr USHORT kJackStatus = 0x0200;
constexpr ULONG kJackCountReadLength = 9;
constexpr ULONG kJackStatusLength = 6;
constexpr ULONG kJackMaskEnd = 5;  // the mask is the 32-bit word at byte 1
}  // namespace

NTSTATUS CUac10Unit::ReadJacks(JackRecord** records, PULONG count, ULONG maxJacks)
{
    *records = nullptr;
    *count = 0;
    // Both reads use the same request. The first asks for up to 9 bytes only to learn the jack
    // count in byte 0.
    const Uac10ControlRequest request = Make(ConnectorIsVendor(), TRUE, m_Layout.GetCur, kJackDescriptions);
    UCHAR head[kJackCountReadLength] = {};
    ULONG transferred = 0;
    NTSTATUS status = Request(request, head, sizeof(head), &transferred);
    if (!NT_SUCCESS(status)) {
        // A failed count read means there are no jacks, unless the layout announces a connector
        // control; in that case the failure is returned.
        return ConnectorAnnounced() ? status : STATUS_SUCCESS;
    }
    if (transferred == 0 || head[0] == 0) {
        return STATUS_SUCCESS;
    }
    ULONG jacks = head[0];
    // maxJacks bounds the allocations below; the Class 1.0 layout passes 0xFF, the most a count
    // byte can hold.
    if (jacks > maxJacks) {
        return STATUS_INVALID_PARAMETER;
    }
    // The full answer is the count byte followed by one entry per jack, so 2 jacks need 1 + 2 *
    // kJackEntrySize bytes.
    ULONG length = 1 + kJackEntrySize * jacks;
    auto* buffer = static_cast<PUCHAR>(AllocateZeroedPool(NonPagedPoolNx, length, m_Layout.PoolTag));
    auto* list =
        static_cast<JackRecord*>(AllocateZeroedPool(NonPagedPoolNx, jacks * sizeof(JackRecord), m_Layout.PoolTag));
    // If either allocation fails, the result is insufficient resources; the cleanup below frees
    // whichever pointer was allocated.
    status = buffer && list ? ReadExact(request, buffer, length) : STATUS_INSUFFICIENT_RESOURCES;
    if (NT_SUCCESS(status) && buffer[0] != jacks) {
        status = STATUS_INVALID_BUFFER_SIZE;  // the count changed between the two reads
    }
    if (NT_SUCCESS(status)) {
        for (ULONG i = 0; i < jacks; ++i) {
            DecodeJackEntry(buffer + 1 + kJackEntrySize * i, &list[i]);
            if (ConnectorAnnounced()) {
                list[i].UnitStatus = 0;  // the connector control reports presence, not the entry
            }
        }
        *records = list;
        *count = jacks;
        // On success the caller owns the list and must free it; clearing list stops the cleanup
        // below from freeing it.
        list = nullptr;
    }
    if (buffer) {
        FreePool(buffer);
    }
    if (list) {
        FreePool(list);
    }
    return status;
}

NTSTATUS CUac10Unit::ReadJackMask(PULONG mask)
{
    *mask = 0;
    UCHAR answer[kJackStatusLength] = {};
    ULONG transferred = 0;
    NTSTATUS status =
        Request(Make(ConnectorIsVendor(), TRUE, m_Layout.GetCur, kJackStatus), answer, sizeof(answer), &transferred);
    // The mask is the little-endian word at bytes 1 to 4, so at least 5 bytes must arrive. A
    // shorter but successful answer becomes STATUS_INVALID_BUFFER_SIZE and leaves the mask at 0.
    if (NT_SUCCESS(status) && transferred >= kJackMaskEnd) {
        *mask = static_cast<ULONG>(answer[1]) | static_cast<ULONG>(answer[2]) << 8 |
                static_cast<ULONG>(answer[3]) << 16 | static_cast<ULONG>(answer[4]) << 24;
    } else if (NT_SUCCESS(status)) {
        status = STATUS_INVALID_BUFFER_SIZE;
    }
    return status;
}

NTSTATUS CUac10Unit::ReportJacks(JackRecord* records, ULONG count, ULONG size, PVOID out)
{
    if (!records || !out || count == 0 || size / sizeof(JackRecord) < count) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG mask = 0;
    // If the mask read fails, the loop still runs with mask 0. Jacks are then connected only where
    // their description says so, or none are when a connector control is announced.
    NTSTATUS status = ReadJackMask(&mask);
    BOOLEAN undetected = FALSE;
    auto* copy = static_cast<JackRecord*>(out);
    for (ULONG i = 0; i < count; ++i) {
        if (ConnectorAnnounced()) {
            // The connector control knows every jack: connected exactly when its channels are.
            records[i].Connected = (records[i].ChannelMapping & mask) ? 1 : 0;
        } else {
            ApplyJackStatus(&records[i], mask);
            undetected = undetected || records[i].UnitStatus == 0;
        }
        // records is updated in place as well as copied to out, so the caller's records keep the
        // latest state.
        copy[i] = records[i];
    }
    // A jack without presence detection counts as connected whatever the status read gave.
    return undetected ? STATUS_SUCCESS : status;
}

NTSTATUS CUac10Unit::ReportStoredJacks(const JackRecord* records, ULONG count, ULONG size, PVOID out)
{
    if (!records || count == 0 || size / sizeof(JackRecord) < count) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG connect = 0;
    // If the setting read fails, connect stays 0 and every jack is reported disconnected.
    AccessSetting(SettingsDevice(), SettingsRead, &connect, sizeof(connect), u"SetJackConnect");
    auto* copy = static_cast<JackRecord*>(out);
    for (ULONG i = 0; i < count; ++i) {
        copy[i] = records[i];
        copy[i].Connected = connect ? 1 : 0;
    }
    return STATUS_SUCCESS;
}

NTSTATUS CUac10Unit::AccessStoredType(ULONG operation, PULONG code)
{
    WCHAR name[kSettingNameChars];
    // The setting name is UACUnit followed by the two-digit unit id, so id 7 gives UACUnit07.
    NTSTATUS status = RtlStringCchPrintfW(name, kSettingNameChars, u"%s%02d", u"UACUnit", m_Id);
    if (NT_SUCCESS(status)) {
        status = AccessSetting(SettingsDevice(), operation, code, sizeof(*code), name);
    }
    return status;
}

NTSTATUS CUac10Unit::AddTypeNodes(ULONG typeCount, const ULONG* codes, const EngineInfo* fixedInfo, ULONG poolTag)
{
    PDEVICE_OBJECT settings = SettingsDevice();
    NTSTATUS status = STATUS_SUCCESS;
    for (ULONG k = 0; k < typeCount; ++k) {
        // Each output terminal node takes the HAL's current unit count as its id and k as its
        // index. Because AttachNode adds the node to the HAL, the next node gets the next id.
        CUsbOutputTerminalNode* node = NewTaggedNode<CUsbOutputTerminalNode>(poolTag, m_Hal->GetUnitCount(), k);
        if (!node) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        EngineInfo info{};
        // fixedInfo, when given, serves every node. Otherwise the HAL fills the info for codes[k],
        // asked with first argument 0, while input terminals below use 1.
        if (fixedInfo) {
            info = *fixedInfo;
        } else {
            m_Hal->GetEndpointInfo(0, codes[k], &info);
        }
        status = AttachNode(node, node->Init(this, settings, &info));
        if (!NT_SUCCESS(status)) {
            return status;
        }
    }
    // A terminal type node is added only when there is more than one type, and it takes the id
    // after the last output node.
    if (typeCount > 1) {
        CUsbTerminalTypeNode* node = NewTaggedNode<CUsbTerminalTypeNode>(poolTag, m_Hal->GetUnitCount());
        if (!node) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        status = AttachNode(node, node->Init(this, settings, m_Hal->OuterUnknown()));
    }
    return status;
}

NTSTATUS CUac10Unit::AddInputTerminalNode(USHORT terminalType, ULONG poolTag)
{
    CUsbInputTerminalNode* node = NewTaggedNode<CUsbInputTerminalNode>(poolTag, m_Hal->GetUnitCount());
    if (!node) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    EngineInfo info{};
    // The terminal type is mapped through the engine code table before the HAL is asked for the
    // endpoint info.
    m_Hal->GetEndpointInfo(1, Uac10InputEngineCode(terminalType), &info);
    return AttachNode(node, node->Init(this, SettingsDevice(), &info));
}
