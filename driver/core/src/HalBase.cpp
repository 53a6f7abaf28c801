/*
 * Base adapter for a hardware abstraction layer. It owns two lists that each hold a reference on
 * their objects, one of audio units and one of stream engines, plus a named callback object that
 * clients register on. Init creates the lists and the callback object, records the device stack,
 * then runs ProbHW and FinishTopology. FinishTopology binds selector units to their input chains
 * and pushes each unit's values. Start, Stop, value application and selector binding all walk the
 * unit list by index until GetUnit fails.
 */
#include "HalBase.h"

#include "CallbackBus.h"

namespace {
constexpr ULONG kListTag = PoolTag("HALB");
constexpr ULONG kMaxBoundSelectorSources = 10;

// Appends an object to a list that holds a reference on each of its objects.
template <typename T>
NTSTATUS AddReferenced(CObjectList* list, T* object)
{
    // A null list or object is rejected before AddRef. If the node cannot be allocated, the
    // reference just taken is dropped, so the list holds one reference per entry.
    if (!object || !list) {
        return STATUS_INVALID_PARAMETER;
    }
    object->AddRef();
    if (!list->AddTail(object)) {
        object->Release();
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    return STATUS_SUCCESS;
}
}  // namespace

CHalBase::CHalBase(PUNKNOWN outerUnknown)
    : CUnknown(outerUnknown),
      m_FunctionalDevice(nullptr),
      m_LowerDevice(nullptr),
      m_PhysicalDevice(nullptr),
      m_DevicePowerState(PowerDeviceUnspecified),
      m_CallbackObject(nullptr),
      m_UnitList(nullptr),
      m_EngineList(nullptr),
      m_EngineInfo{}
{}

CHalBase::~CHalBase()
{
    ReleaseLists();
    DeleteCallbackBus(&m_CallbackObject);
}

VOID CHalBase::ReleaseLists()
{
    ReleaseAll<IAudioUnit>(m_UnitList);
    ReleaseAll<IStreamEngine>(m_EngineList);
    // Deleting each list after ReleaseAll lets the CObjectList destructor free the nodes without
    // touching the already released objects.
    delete m_UnitList;
    delete m_EngineList;
    // Nulling the members means a failed Init, which calls this, followed by the destructor, which
    // calls it again, finds nothing left to release.
    m_UnitList = nullptr;
    m_EngineList = nullptr;
}

NTSTATUS CHalBase::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (!object) {
        return STATUS_INVALID_PARAMETER;
    }
    // IUnknown and IHalAdapter resolve to the same interface pointer.
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IHalAdapter)) {
        return ReturnInterface(static_cast<IHalAdapter*>(this), object);
    }
    if (IsEqualGUID(iid, IID_IAdapterPowerManagement)) {
        return ReturnInterface(static_cast<IAdapterPowerManagement*>(this), object);
    }
    *object = nullptr;
    // Any other interface id clears the out pointer and reports STATUS_INVALID_PARAMETER.
    return STATUS_INVALID_PARAMETER;
}

// The engine index is ignored: every index reports the same stored m_EngineInfo.
NTSTATUS CHalBase::GetEngineInfo(ULONG, EngineInfo* info)
{
    if (!info) {
        return STATUS_INVALID_PARAMETER;
    }
    *info = m_EngineInfo;
    return STATUS_SUCCESS;
}

// Both indices are ignored, and the result is the shared engine info.
NTSTATUS CHalBase::GetEndpointInfo(ULONG, ULONG, EngineInfo* info) { return GetEngineInfo(0, info); }

NTSTATUS CHalBase::GetComponentId(PKSCOMPONENTID) { return STATUS_INVALID_DEVICE_REQUEST; }

ULONG CHalBase::GetEngineCount() { return m_EngineList ? static_cast<ULONG>(m_EngineList->GetCount()) : 0; }

NTSTATUS CHalBase::GetEngine(ULONG index, PSTREAMENGINE* engine) { return GetListItem(m_EngineList, index, engine); }

ULONG CHalBase::GetUnitCount() { return m_UnitList ? static_cast<ULONG>(m_UnitList->GetCount()) : 0; }

NTSTATUS CHalBase::GetUnit(ULONG index, PAUDIOUNIT* unit) { return GetListItem(m_UnitList, index, unit); }

NTSTATUS CHalBase::Init(PRESOURCELIST, PDEVICE_OBJECT fdo, PDEVICE_OBJECT lowerDevice, PDEVICE_OBJECT pdo)
{
    // Both lists come from non-paged pool. If either allocation fails, status stays
    // STATUS_INSUFFICIENT_RESOURCES and ReleaseLists frees whichever list was created.
    m_UnitList = new (NonPagedPoolNx, kListTag) CObjectList;
    m_EngineList = new (NonPagedPoolNx, kListTag) CObjectList;
    NTSTATUS status = STATUS_INSUFFICIENT_RESOURCES;
    if (m_UnitList && m_EngineList) {
        // The object name embeds this adapter's IHalAdapter pointer, so each adapter instance gets
        // a distinct callback object.
        status = CreateCallbackBus(&m_CallbackObject, u"\\Callback\\AudioHalAddr%p", static_cast<IHalAdapter*>(this));
    }
    if (NT_SUCCESS(status)) {
        m_FunctionalDevice = fdo;
        m_LowerDevice = lowerDevice;
        m_PhysicalDevice = pdo;
        // From here the device counts as D0, so a later PowerChangeState to D0 does nothing until
        // another state has been entered.
        m_DevicePowerState = PowerDeviceD0;
        // ProbHW runs first because FinishTopology only binds and applies values for units already
        // in the list.
        status = ProbHW();
        if (NT_SUCCESS(status)) {
            status = FinishTopology();
        }
    }
    // On failure the lists are released, but a callback object that was created stays until the
    // destructor.
    if (!NT_SUCCESS(status)) {
        ReleaseLists();
    }
    return status;
}

NTSTATUS CHalBase::Start()
{
    PAUDIOUNIT unit;
    // Each unit receives its list index. The loop ends at the first index GetUnit rejects.
    for (ULONG i = 0; NT_SUCCESS(GetUnit(i, &unit)); ++i) {
        unit->OnStart(i, nullptr);
    }
    return STATUS_SUCCESS;
}

NTSTATUS CHalBase::Stop()
{
    PAUDIOUNIT unit;
    for (ULONG i = 0; NT_SUCCESS(GetUnit(i, &unit)); ++i) {
        unit->OnStop(i, nullptr);
    }
    return STATUS_SUCCESS;
}

NTSTATUS CHalBase::RegisterCallback(PCALLBACK_FUNCTION function, PVOID context, PVOID* handle)
{
    return RegisterOnBus(m_CallbackObject, function, context, handle);
}

NTSTATUS CHalBase::UnregisterCallback(PVOID handle) { return UnregisterFromBus(handle); }

NTSTATUS CHalBase::AddEngine(PSTREAMENGINE engine) { return AddReferenced(m_EngineList, engine); }

NTSTATUS CHalBase::AddUnit(PAUDIOUNIT unit) { return AddReferenced(m_UnitList, unit); }

NTSTATUS CHalBase::FindUnitById(ULONG id, PAUDIOUNIT* found)
{
    *found = nullptr;
    PAUDIOUNIT unit;
    // The whole list is scanned even after a match. If nothing matches, found stays null and the
    // result is STATUS_UNSUCCESSFUL.
    for (ULONG i = 0; NT_SUCCESS(GetUnit(i, &unit)); ++i) {
        if (unit->GetId() == id) {
            *found = unit;  // the last match wins
        }
    }
    return *found ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

NTSTATUS CHalBase::ApplyUnitValues()
{
    PAUDIOUNIT unit;
    for (ULONG i = 0; NT_SUCCESS(GetUnit(i, &unit)); ++i) {
        // Stops at the first unit whose ApplyValues fails and returns that status; later units are
        // not applied.
        NTSTATUS status = unit->ApplyValues(i, nullptr);
        if (!NT_SUCCESS(status)) {
            return status;
        }
    }
    return STATUS_SUCCESS;
}

NTSTATUS CHalBase::FinishTopology()
{
    // Selectors are bound before values are applied.
    BindSelectors();
    return ApplyUnitValues();
}

VOID CHalBase::BindSelectors()
{
    PAUDIOUNIT unit;
    for (ULONG i = 0; NT_SUCCESS(GetUnit(i, &unit)); ++i) {
        // Only selectors with at most kMaxBoundSelectorSources sources are bound, because their
        // ids go into a stack array of that size.
        if (unit->GetKind() != UnitKindSelector || unit->GetSourceCount() > kMaxBoundSelectorSources) {
            continue;
        }
        ULONG ids[kMaxBoundSelectorSources];
        // count passes the array capacity to GetSourceIds, and the binding loop runs up to the
        // count it leaves.
        ULONG count = kMaxBoundSelectorSources;
        if (!NT_SUCCESS(unit->GetSourceIds(&count, ids))) {
            continue;
        }
        ISelectorNode* selector = nullptr;
        if (!NT_SUCCESS(unit->QueryInterface(IID_ISelectorNode, reinterpret_cast<PVOID*>(&selector)))) {
            continue;
        }
        for (ULONG n = 0; n < count; ++n) {
            // Selector inputs are numbered from 1: ids[0] becomes input 1 and ids[2] becomes input
            // 3.
            BindSelectorInput(n + 1, selector, ids[n], 0);
        }
        // Drops the reference that QueryInterface added.
        selector->Release();
    }
}

// Walks up a chain of single-source units and registers the farthest listener first. The
// source ids come from the device's descriptors, so a cycle among them must not recurse for
// ever: no chain can be longer than the number of units.
VOID CHalBase::BindSelectorInput(ULONG input, ISelectorNode* selector, ULONG sourceId, ULONG depth)
{
    // Depth grows by one per hop. With 3 units, depths 0 to 3 are walked and depth 4 returns.
    if (depth > GetUnitCount()) {
        return;
    }
    PAUDIOUNIT unit = nullptr;
    // The chain ends at a unit that is not found or that has zero or several sources.
    if (!NT_SUCCESS(FindUnitById(sourceId, &unit)) || unit->GetSourceCount() != 1) {
        return;
    }
    ULONG upstream = 0;
    ULONG count = 1;
    if (NT_SUCCESS(unit->GetSourceIds(&count, &upstream)) && count == 1) {
        // The recursion runs whether or not this unit is a listener, so a chain can pass through
        // plain units to listeners beyond them.
        BindSelectorInput(input, selector, upstream, depth + 1);
    }
    // The status of GetSelected is ignored, and selected starts at 0.
    ULONG selected = 0;
    selector->GetSelected(&selected);
    ISelectorInputListener* listener = nullptr;
    if (NT_SUCCESS(unit->QueryInterface(IID_ISelectorInputListener, reinterpret_cast<PVOID*>(&listener)))) {
        selector->AddInput(listener);
        listener->SetInputIndex(input);
        listener->SetSelectedInput(selected);
        listener->Release();
    }
}

VOID CHalBase::PowerChangeState(POWER_STATE newState)
{
    DEVICE_POWER_STATE state = newState.DeviceState;
    // A request for the current state does nothing, so values are re-applied only when D0 is
    // entered from another state.
    if (state == m_DevicePowerState) {
        return;
    }
    switch (state) {
        case PowerDeviceD0:
            // Unit values are pushed again on return to D0. A failure is ignored, and the state
            // still changes.
            ApplyUnitValues();
            m_DevicePowerState = state;
            break;
        case PowerDeviceD1:
        case PowerDeviceD2:
        case PowerDeviceD3:
            m_DevicePowerState = state;
            break;
        // Any other value, such as PowerDeviceUnspecified, leaves the recorded state unchanged.
        default:
            break;
    }
}

NTSTATUS CHalBase::QueryDeviceCapabilities(PDEVICE_CAPABILITIES capabilities)
{
    if (capabilities) {
        // Only SurpriseRemovalOK is set; every other capability field keeps what the caller
        // passed.
        capabilities->SurpriseRemovalOK = TRUE;
    }
    return STATUS_SUCCESS;
}
