/*
 * Adapts the driver's generic nodes to units of a USB audio device. Each node keeps the unit from
 * Init and, for every operation, queries that unit for the needed interface through AskUnit and
 * forwards the call. Nodes with a saved value bind m_Settings to the settings device and name the
 * setting by node id; at Init the saved value replaces what the unit reported. ApplyValues sends
 * the cached value to the unit, and StoreValues reads the unit's value back into the cache. The
 * terminal-type helpers turn USB terminal type codes into endpoint types.
 */
#include "UsbNodes.h"

namespace {

constexpr ULONG kNodeTag = PoolTag("AUAT");

// Asks the unit behind a node through its interface I: the call's status, or the query's when
// the unit does not offer I.
template <class I, const GUID& Iid, typename Call>
NTSTATUS AskUnit(PUNKNOWN unit, Call call)
{
    CInterfaceRef<I> object;
    NTSTATUS status = object.Query(unit, Iid);
    return NT_SUCCESS(status) ? call(object.Get()) : status;
}

// The jack records of one of a terminal unit's endpoint types, in a block the caller frees.
NTSTATUS ReadUnitJacks(ITerminalNode* unit, ULONG typeIndex, PULONG count, JackRecord** jacks)
{
    *count = 0;
    *jacks = nullptr;
    // A failed count or zero jacks returns with *count 0 and *jacks null.
    ULONG jackCount = 0;
    NTSTATUS status = unit->GetJackCount(&jackCount, typeIndex);
    if (!NT_SUCCESS(status) || jackCount == 0) {
        return status;
    }
    // Computed in 64 bits because GetJacks takes the size as a ULONG. With 16-byte records,
    // 0x10000000 jacks need 0x100000000 bytes, one past the limit, and are refused instead of
    // wrapping to 0.
    ULONGLONG bytes = ULONGLONG{jackCount} * sizeof(JackRecord);
    if (bytes > 0xFFFFFFFFull) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    auto* records = static_cast<JackRecord*>(AllocateZeroedPool(PagedPool, static_cast<SIZE_T>(bytes), kNodeTag));
    if (!records) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    status = unit->GetJacks(static_cast<ULONG>(bytes), records, typeIndex);
    // A failed read frees the block here, so the caller owns a block only on success.
    if (!NT_SUCCESS(status)) {
        FreePool(records);
        return status;
    }
    *count = jackCount;
    *jacks = records;
    return STATUS_SUCCESS;
}

// The unit's endpoint types; 1 to 5 of them.
NTSTATUS ReadUnitTypes(ITerminalNode* unit, PULONG count, PULONG types)
{
    NTSTATUS status = unit->GetTypeCount(count);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // Checked before GetTypes fills types, so a caller's array of kMaxTerminalTypes entries is
    // large enough. An out-of-range count reports STATUS_INSUFFICIENT_RESOURCES.
    if (*count < 1 || *count > kMaxTerminalTypes) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    return unit->GetTypes(types);
}

// n zero source ids: the real ids arrive when the units are joined.
NTSTATUS SetZeroSources(CUnitBase* node, ULONG count)
{
    // No sources clears the list with a null array instead of allocating zero bytes.
    if (count == 0) {
        return node->SetSourceIds(0, nullptr);
    }
    auto* zeros = static_cast<PULONG>(AllocateZeroedPool(PagedPool, SIZE_T{count} * sizeof(ULONG), kNodeTag));
    if (!zeros) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // The zero block is freed right after SetSourceIds, whatever its status.
    NTSTATUS status = node->SetSourceIds(count, zeros);
    FreePool(zeros);
    return status;
}

// USB terminal types and the endpoint types they stand for.
struct TerminalTypeRow {
    USHORT TerminalType;
    ULONG Endpoint;
};

// Alike on inputs and outputs.
constexpr TerminalTypeRow kSharedTerminalTypes[] = {
    {0x0302, EndpointHeadphones}, {0x0401, EndpointHandSet},
    {0x0402, EndpointHeadSet},    {0x0404, EndpointEchoSuppressingSpeakerphone},
    {0x0605, EndpointSpdif},
};
// Inputs: the microphones; line (0x0601, 0x0603) and every other type are line inputs.
constexpr TerminalTypeRow kInputOnlyTerminalTypes[] = {{0x0201, EndpointMic}, {0x0202, EndpointFrontMic}};
constexpr ULONG kInputTerminalDefault = EndpointLine;
// Outputs: the line connectors; every other type is a speaker.
constexpr TerminalTypeRow kOutputOnlyTerminalTypes[] = {{0x0601, EndpointLine}, {0x0603, EndpointLine}};
constexpr ULONG kOutputTerminalDefault = EndpointSpeaker;

// Looks in the direction's own rows first, then the shared rows, then falls back to the default.
// Input 0x0603 is in neither table and becomes EndpointLine; output 0x0201 becomes
// EndpointSpeaker.
template <SIZE_T N>
ULONG MapTerminalType(const TerminalTypeRow (&directionRows)[N], USHORT terminalType, ULONG otherwise)
{
    for (const TerminalTypeRow& row : directionRows) {
        if (row.TerminalType == terminalType) {
            return row.Endpoint;
        }
    }
    for (const TerminalTypeRow& row : kSharedTerminalTypes) {
        if (row.TerminalType == terminalType) {
            return row.Endpoint;
        }
    }
    return otherwise;
}

}  // namespace

ULONG MapInputTerminalType(USHORT terminalType)
{
    return MapTerminalType(kInputOnlyTerminalTypes, terminalType, kInputTerminalDefault);
}

ULONG MapOutputTerminalType(USHORT terminalType)
{
    return MapTerminalType(kOutputOnlyTerminalTypes, terminalType, kOutputTerminalDefault);
}

// ---- Terminals ----

template <class TerminalNode>
NTSTATUS TUsbTerminalNode<TerminalNode>::ReadUnit(PAUDIOUNIT unit, CInterfaceRef<ITerminalNode>& terminal,
                                                  UnitTerminal* read)
{
    // The outputs are cleared first so the caller may free read->Jacks on every path, and m_Unit
    // is kept even when a later step fails.
    m_Unit = unit;
    read->TypeCount = 0;
    read->JackCount = 0;
    read->Jacks = nullptr;
    NTSTATUS status = terminal.Query(unit, IID_ITerminalNode);
    if (NT_SUCCESS(status)) {
        status = ReadUnitTypes(terminal.Get(), &read->TypeCount, read->Types);
    }
    // m_TypeIndex selects which endpoint type's jacks are read, so it must fall below the reported
    // type count.
    if (NT_SUCCESS(status) && m_TypeIndex >= read->TypeCount) {
        status = STATUS_INVALID_PARAMETER;
    }
    if (NT_SUCCESS(status)) {
        status = ReadUnitJacks(terminal.Get(), m_TypeIndex, &read->JackCount, &read->Jacks);
    }
    return status;
}

template <class TerminalNode>
NTSTATUS TUsbTerminalNode<TerminalNode>::RereadJacks(ITerminalNode* terminal)
{
    ULONG jackCount = 0;
    JackRecord* jacks = nullptr;
    // On any other failure the old records stay in place; the new block is freed once ReplaceJacks
    // has returned.
    NTSTATUS status = ReadUnitJacks(terminal, m_TypeIndex, &jackCount, &jacks);
    if (NT_SUCCESS(status)) {
        status = this->ReplaceJacks(jackCount, jacks);
    } else if (status == STATUS_INSUFFICIENT_RESOURCES) {
        // Records that cannot be re-read for want of memory are dropped, not kept stale.
        this->ReplaceJacks(0, nullptr);
    }
    FreePool(jacks);
    return status;
}

template class TUsbTerminalNode<CInputTerminalNode>;
template class TUsbTerminalNode<COutputTerminalNode>;

NTSTATUS CUsbInputTerminalNode::Init(PAUDIOUNIT unit, PDEVICE_OBJECT, const EngineInfo* info)
{
    CInterfaceRef<ITerminalNode> terminal;
    UnitTerminal read = {};
    NTSTATUS status = ReadUnit(unit, terminal, &read);
    if (NT_SUCCESS(status)) {
        status = CInputTerminalNode::Init(read.TypeCount, read.Types, read.JackCount, read.Jacks);
    }
    // Freed on every path; ReadUnit left it null unless jacks were read.
    FreePool(read.Jacks);
    if (NT_SUCCESS(status)) {
        ULONG current = m_CurrentType;
        // GetType's status is not checked. current starts as m_CurrentType, so a call that writes
        // nothing leaves the type as it was.
        terminal->GetType(&current);
        m_CurrentType = current;
        status = SetEngineInfo(info);
    }
    return status;
}

NTSTATUS CUsbInputTerminalNode::StoreValues(ULONG, PVOID)
{
    return AskUnit<ITerminalNode, IID_ITerminalNode>(m_Unit, [this](ITerminalNode* terminal) {
        ULONG current = m_CurrentType;
        // The type is refreshed only on success, and the result is that of re-reading the jacks.
        if (NT_SUCCESS(terminal->GetType(&current))) {
            m_CurrentType = current;
        }
        return RereadJacks(terminal);
    });
}

NTSTATUS CUsbOutputTerminalNode::Init(PAUDIOUNIT unit, PDEVICE_OBJECT, const EngineInfo* info)
{
    CInterfaceRef<ITerminalNode> terminal;
    UnitTerminal read = {};
    NTSTATUS status = ReadUnit(unit, terminal, &read);
    if (NT_SUCCESS(status)) {
        // An output node is given only the endpoint type at m_TypeIndex, whereas an input node
        // takes every type the unit reports.
        status = COutputTerminalNode::Init(0, 1, &read.Types[m_TypeIndex], read.JackCount, read.Jacks);
    }
    FreePool(read.Jacks);
    return NT_SUCCESS(status) ? SetEngineInfo(info) : status;
}

NTSTATUS CUsbOutputTerminalNode::StoreValues(ULONG, PVOID)
{
    return AskUnit<ITerminalNode, IID_ITerminalNode>(m_Unit,
                                                     [this](ITerminalNode* terminal) { return RereadJacks(terminal); });
}

// ---- Mixer, selector, clock ----

NTSTATUS CUsbMixerNode::Init(PAUDIOUNIT unit)
{
    if (!unit) {
        return STATUS_INVALID_PARAMETER;
    }
    m_Unit = unit;
    return SetZeroSources(this, unit->GetSourceCount());
}

NTSTATUS CUsbSelectorNode::Init(PAUDIOUNIT unit, PDEVICE_OBJECT settingsDevice)
{
    m_Unit = unit;
    return AskUnit<ISelectorNode, IID_ISelectorNode>(unit, [this, settingsDevice](ISelectorNode* selector) {
        ULONG inputs = 0;
        NTSTATUS status = selector->GetInputCount(&inputs);
        if (NT_SUCCESS(status)) {
            status = SetZeroSources(this, inputs);
        }
        if (!NT_SUCCESS(status)) {
            return status;
        }
        m_Settings.Bind(settingsDevice);
        m_Settings.FormSingleName(m_Id);
        ULONG selected = m_Selected;
        // The device's selection is read first and a saved one then replaces it; the statuses of
        // both reads are ignored.
        selector->GetSelected(&selected);
        m_Settings.ReadSingle(&selected, sizeof(selected));
        // Kept within 1 to inputs: with 3 inputs a saved 0 becomes 1 and a saved 7 becomes 3.
        m_Selected = selected > inputs ? inputs : (selected == 0 ? 1 : selected);
        return STATUS_SUCCESS;
    });
}

NTSTATUS CUsbSelectorNode::SetSelected(ULONG input)
{
    // Inputs are numbered from 1 up to m_SourceCount.
    if (input < 1 || input > m_SourceCount) {
        return STATUS_INVALID_PARAMETER;
    }
    NTSTATUS status = AskUnit<ISelectorNode, IID_ISelectorNode>(
        m_Unit, [input](ISelectorNode* selector) { return selector->SetSelected(input); });
    // The base selection and the setting change only once the unit accepted the input; the setting
    // write's status is ignored.
    if (NT_SUCCESS(status)) {
        status = CSelectorNode::SetSelected(input);
        m_Settings.WriteSingle(&input, sizeof(input));
    }
    return status;
}

// Fails with STATUS_INVALID_PARAMETER when the cached selection lies outside 1 to m_SourceCount.
NTSTATUS CUsbSelectorNode::ApplyValues(ULONG, PVOID) { return SetSelected(m_Selected); }

NTSTATUS CUsbSelectorNode::StoreValues(ULONG, PVOID)
{
    ULONG selected = 0;
    NTSTATUS status = AskUnit<ISelectorNode, IID_ISelectorNode>(
        m_Unit, [&selected](ISelectorNode* selector) { return selector->GetSelected(&selected); });
    // The unit's selection is cached as reported, without the range check that SetSelected
    // applies.
    if (NT_SUCCESS(status)) {
        m_Selected = selected;
    }
    return status;
}

NTSTATUS CUsbClockNode::Init(PAUDIOUNIT unit)
{
    m_Unit = unit;
    return AskUnit<IClockNode, IID_IClockNode>(unit, [this](IClockNode* clock) {
        ULONG count = 0;
        NTSTATUS status = clock->GetClockCount(&count);
        if (!NT_SUCCESS(status)) {
            return status;
        }
        // A unit without clocks fails, and one with more than kMaxClockIds is refused so the fixed
        // array below is never overrun.
        if (count == 0) {
            return STATUS_UNSUCCESSFUL;
        }
        if (count > kMaxClockIds) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        ULONG ids[kMaxClockIds] = {};
        status = clock->GetClockIds(&count, ids);
        return NT_SUCCESS(status) ? SetClockList(count, ids) : status;
    });
}

NTSTATUS CUsbClockNode::SelectClock(ULONG clockId)
{
    NTSTATUS status = AskUnit<IClockNode, IID_IClockNode>(
        m_Unit, [clockId](IClockNode* clock) { return clock->SelectClock(clockId); });
    // The node's own selection follows only after the unit switched clocks.
    return NT_SUCCESS(status) ? CClockNode::SelectClock(clockId) : status;
}

NTSTATUS CUsbClockNode::IsClockValid(PUCHAR valid)
{
    return AskUnit<IClockNode, IID_IClockNode>(m_Unit,
                                               [valid](IClockNode* clock) { return clock->IsClockValid(valid); });
}

// ---- Endpoint-type node ----

NTSTATUS CUsbTerminalTypeNode::Init(PAUDIOUNIT unit, PDEVICE_OBJECT settingsDevice, PUNKNOWN hal)
{
    m_Unit = unit;
    // Kept for ChangeType, which queries it for IAudioHal on each change.
    m_Hal = hal;
    return AskUnit<ITerminalNode, IID_ITerminalNode>(unit, [this, settingsDevice](ITerminalNode* terminal) {
        ULONG typeCount = 0, types[kMaxTerminalTypes] = {};
        NTSTATUS status = ReadUnitTypes(terminal, &typeCount, types);
        if (NT_SUCCESS(status)) {
            status = CTerminalTypeNode::Init(0, typeCount, types);
        }
        if (!NT_SUCCESS(status)) {
            return status;
        }
        ULONG current = m_CurrentType;
        // The device type is read first, and a saved type replaces it without being sent to the
        // unit or checked against the type list. ApplyValues later sends m_CurrentType.
        terminal->GetType(&current);
        m_Settings.Bind(settingsDevice);
        m_Settings.FormSingleName(m_Id);
        m_Settings.ReadSingle(&current, sizeof(current));
        m_CurrentType = current;
        return STATUS_SUCCESS;
    });
}

// Refreshes the cached type from the unit when it can, and otherwise reports the cached one, so it
// succeeds whenever type is not null.
NTSTATUS CUsbTerminalTypeNode::GetType(PULONG type)
{
    if (!type) {
        return STATUS_INVALID_PARAMETER;
    }
    CInterfaceRef<ITerminalNode> terminal;
    NTSTATUS status = terminal.Query(m_Unit, IID_ITerminalNode);
    ULONG current = 0;
    if (NT_SUCCESS(status) && NT_SUCCESS(terminal->GetType(&current))) {
        m_CurrentType = current;
    }
    *type = m_CurrentType;
    return STATUS_SUCCESS;
}

NTSTATUS CUsbTerminalTypeNode::ChangeType(ULONG type)
{
    CInterfaceRef<IAudioHal> hal;
    NTSTATUS status = hal.Query(m_Hal, IID_IAudioHal);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // Set before the refresh and left set even when a later step fails.
    m_Changed = 1;
    // Refreshes the HAL's endpoints for this unit, then notifies listeners through the HAL's
    // callback object, and saves the type last. It stops at the first failure, so the setting
    // changes only when every earlier step worked.
    status = hal->RefreshEndpoints(m_Unit->GetId());
    PCALLBACK_OBJECT callback = nullptr;
    if (NT_SUCCESS(status)) {
        status = hal->GetCallbackObject(&callback);
    }
    if (NT_SUCCESS(status)) {
        status = NotifyListeners(type, callback);
    }
    if (NT_SUCCESS(status)) {
        status = m_Settings.WriteSingle(&type, sizeof(type));
    }
    return status;
}

NTSTATUS CUsbTerminalTypeNode::SetType(ULONG type)
{
    if (type == m_CurrentType) {
        return STATUS_SUCCESS;
    }
    CInterfaceRef<ITerminalNode> terminal;
    NTSTATUS status = terminal.Query(m_Unit, IID_ITerminalNode);
    if (NT_SUCCESS(status)) {
        status = terminal->SetType(type);
    }
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // m_CurrentType already holds the new type while ChangeType runs. On failure both the cache
    // and the unit are set back to the previous type, the status of that restore is ignored, and
    // ChangeType's failure is returned.
    ULONG previous = m_CurrentType;
    m_CurrentType = type;
    status = ChangeType(type);
    if (!NT_SUCCESS(status)) {
        m_CurrentType = previous;
        terminal->SetType(previous);
    }
    return status;
}

NTSTATUS CUsbTerminalTypeNode::ApplyValues(ULONG, PVOID)
{
    return AskUnit<ITerminalNode, IID_ITerminalNode>(
        m_Unit, [this](ITerminalNode* terminal) { return terminal->SetType(m_CurrentType); });
}

NTSTATUS CUsbTerminalTypeNode::StoreValues(ULONG, PVOID)
{
    ULONG current = 0;
    NTSTATUS status = AskUnit<ITerminalNode, IID_ITerminalNode>(
        m_Unit, [&current](ITerminalNode* terminal) { return terminal->GetType(&current); });
    // An unreadable unit or an unchanged type ends here without saving anything.
    if (!NT_SUCCESS(status) || current == m_CurrentType) {
        return status;
    }
    // The reported type is saved before SetType, which sends it back to the unit and, through
    // ChangeType, saves it again.
    m_Settings.WriteSingle(&current, sizeof(current));
    return SetType(current);
}

// ---- Vendor nodes ----

NTSTATUS CUsbVendorNode20::ReadParameters(ULONG offset, ULONG count, PLONG values)
{
    // The range is checked against m_ParameterCount by ParameterRangeFits before the unit is
    // asked; values is passed to the unit as given.
    if (!ParameterRangeFits(offset, count, m_ParameterCount)) {
        return STATUS_INVALID_PARAMETER;
    }
    return AskUnit<IVendorNode20, IID_IVendorNode20>(
        m_Unit, [=](IVendorNode20* unit) { return unit->ReadParameters(offset, count, values); });
}

NTSTATUS CUsbVendorNode20::WriteParameters(ULONG offset, ULONG count, const LONG* values)
{
    if (!ParameterRangeFits(offset, count, m_ParameterCount)) {
        return STATUS_INVALID_PARAMETER;
    }
    return AskUnit<IVendorNode20, IID_IVendorNode20>(
        m_Unit, [=](IVendorNode20* unit) { return unit->WriteParameters(offset, count, values); });
}

NTSTATUS CUsbVendorNode20::GetParameterInfo(ULONG index, PLONG a, PLONG b, PLONG c)
{
    if (index >= m_ParameterCount) {
        return STATUS_INVALID_PARAMETER;
    }
    return AskUnit<IVendorNode20, IID_IVendorNode20>(
        m_Unit, [=](IVendorNode20* unit) { return unit->GetParameterInfo(index, a, b, c); });
}

CUsbVendorNode25::CUsbVendorNode25(PUNKNOWN outerUnknown, ULONG id)
    : CVendorNode25(outerUnknown, id),
      m_Unit(nullptr),
      m_Selector(0),
      m_ChangeFlags{},
      m_Snapshot(0),
      m_SnapshotLock(0),
      m_StreamFormat{}
{
    // The lock must be initialised before TakeValueSnapshot can acquire it.
    KeInitializeSpinLock(&m_SnapshotLock);
}

NTSTATUS CUsbVendorNode25::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (!object) {
        return STATUS_INVALID_PARAMETER;
    }
    if (IsEqualGUID(iid, IID_IAudioProcessor)) {
        return ReturnInterface(static_cast<IAudioProcessor*>(this), object);
    }
    return CVendorNode25::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CUsbVendorNode25::Init(PAUDIOUNIT unit, PDEVICE_OBJECT settingsDevice, ULONG selector)
{
    m_Unit = unit;
    m_Selector = selector;
    m_ChangeFlags[0] = 0;
    m_ChangeFlags[1] = 0;
    m_Settings.Bind(settingsDevice);
    m_Settings.FormSingleName(m_Id);
    UCHAR value = 0;
    CInterfaceRef<IUnitSwitchControl> control;
    // The unit's value is read first when the switch interface is present, and the saved value
    // then replaces it.
    if (NT_SUCCESS(control.Query(unit, IID_IUnitSwitchControl))) {
        control->GetCur(m_Selector, 0, &value);
    }
    m_Settings.ReadSingle(&value, sizeof(value));
    m_Value = value;
    return SetSource(0);
}

// Each flag goes from 0 to 1 atomically, and a flag already at 1 stays 1, so repeated changes
// before a consumer runs count as one. TakeValueSnapshot clears flag 0 when it takes a change.
VOID CUsbVendorNode25::MarkChanged()
{
    InterlockedCompareExchange(&m_ChangeFlags[0], 1, 0);
    InterlockedCompareExchange(&m_ChangeFlags[1], 1, 0);
}

NTSTATUS CUsbVendorNode25::SetValue(UCHAR value)
{
    m_Mutex.Lock();
    // m_Mutex is held across the unit call, so SetValue, GetValue and StoreValues never
    // interleave.
    NTSTATUS status = AskUnit<IUnitSwitchControl, IID_IUnitSwitchControl>(
        m_Unit, [this, value](IUnitSwitchControl* control) { return control->SetCur(m_Selector, 0, value); });
    // The change flags are raised even when the unit refused the value; m_Value and the setting
    // change only on success.
    MarkChanged();
    if (NT_SUCCESS(status)) {
        m_Value = value;
        m_Settings.WriteSingle(&value, sizeof(value));
    }
    m_Mutex.Unlock();
    return status;
}

NTSTATUS CUsbVendorNode25::GetValue(PUCHAR value)
{
    if (!value) {
        // A null pointer gets STATUS_UNSUCCESSFUL, not STATUS_INVALID_PARAMETER.
        return STATUS_UNSUCCESSFUL;
    }
    m_Mutex.Lock();
    *value = m_Value;
    m_Mutex.Unlock();
    return STATUS_SUCCESS;
}

NTSTATUS CUsbVendorNode25::ApplyValues(ULONG, PVOID) { return SetValue(m_Value); }

NTSTATUS CUsbVendorNode25::StoreValues(ULONG, PVOID)
{
    m_Mutex.Lock();
    UCHAR value = 0;
    NTSTATUS status = AskUnit<IUnitSwitchControl, IID_IUnitSwitchControl>(
        m_Unit, [this, &value](IUnitSwitchControl* control) { return control->GetCur(m_Selector, 0, &value); });
    // On success the unit's value becomes the cached value, the flags are raised and the value is
    // saved.
    if (NT_SUCCESS(status)) {
        m_Value = value;
        MarkChanged();
        m_Settings.WriteSingle(&value, sizeof(value));
    }
    m_Mutex.Unlock();
    return status;
}

NTSTATUS CUsbVendorNode25::Start(const EngineFormat* format)
{
    // A null format keeps the previous stream format.
    if (format) {
        m_StreamFormat = *format;
    }
    return STATUS_SUCCESS;
}

VOID CUsbVendorNode25::TakeValueSnapshot()
{
    KLOCK_QUEUE_HANDLE handle;
    // The lock is taken with the DPC-level calls at or above DISPATCH_LEVEL, and with the ordinary
    // calls below it.
    BOOLEAN atDpc = KeGetCurrentIrql() >= DISPATCH_LEVEL;
    if (atDpc) {
        KeAcquireInStackQueuedSpinLockAtDpcLevel(&m_SnapshotLock, &handle);
    } else {
        KeAcquireInStackQueuedSpinLock(&m_SnapshotLock, &handle);
    }
    // The flag is cleared from 1 to 0 atomically, and m_Value is copied only when a change had
    // been marked; m_Value is read here without m_Mutex.
    if (InterlockedCompareExchange(&m_ChangeFlags[0], 0, 1) == 1) {
        m_Snapshot = m_Value;
    }
    if (atDpc) {
        KeReleaseInStackQueuedSpinLockFromDpcLevel(&handle);
    } else {
        KeReleaseInStackQueuedSpinLock(&handle);
    }
}
