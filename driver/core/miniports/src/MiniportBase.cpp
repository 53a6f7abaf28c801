/*
 * Shared base of the miniports. It holds an analog bridge data range, the filter name and
 * descriptor, and the device power state. It answers the subdevice-name and power-notify
 * interfaces that derived miniports reach through QuerySharedInterface. GetName and DescribeFilter
 * return an error while their field is still null, so they only give a usable result after the
 * derived Init has filled that field.
 */
#include "MiniportBase.h"

CMiniportBase::CMiniportBase(PUNKNOWN outerUnknown) : CUnknown(outerUnknown)
{
    // One data range of major type audio, subtype analog and no specifier, held in a one-entry
    // pointer array so pin descriptors can point at it directly.
    m_BridgeRange.FormatSize = sizeof(KSDATARANGE);
    m_BridgeRange.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
    m_BridgeRange.SubFormat = KSDATAFORMAT_SUBTYPE_ANALOG;
    m_BridgeRange.Specifier = KSDATAFORMAT_SPECIFIER_NONE;
    m_BridgeRanges[0] = &m_BridgeRange;
}

VOID CMiniportBase::PowerChangeNotify(POWER_STATE state)
{
    ULONG newState = static_cast<ULONG>(state.DeviceState);
    // Only device states 1 to 4 are stored; any other value, and a repeat of the current state,
    // leave m_PowerState unchanged.
    if (newState != m_PowerState && newState >= 1 && newState <= 4) {
        m_PowerState = newState;
    }
}

NTSTATUS CMiniportBase::GetName(PCWSTR* name)
{
    if (!name) {
        return STATUS_INVALID_PARAMETER;
    }
    // Before Init there is no name to give: a clear error, never a null name that looks valid.
    *name = m_Name;
    return m_Name ? STATUS_SUCCESS : STATUS_INVALID_DEVICE_STATE;
}

NTSTATUS CMiniportBase::DescribeFilter(PPCFILTER_DESCRIPTOR* description) const
{
    PAGED_CODE();
    if (!description) {
        return STATUS_INVALID_PARAMETER;
    }
    *description = m_Descriptor;
    return m_Descriptor ? STATUS_SUCCESS : STATUS_DEVICE_CONFIGURATION_ERROR;
}

NTSTATUS CMiniportBase::QuerySharedInterface(REFIID iid, PVOID* object)
{
    if (IsEqualGUID(iid, IID_ISubdeviceName)) {
        return ReturnInterface(static_cast<ISubdeviceName*>(this), object);
    }
    if (IsEqualGUID(iid, IID_IPowerNotify)) {
        return ReturnInterface(static_cast<IPowerNotify*>(this), object);
    }
    *object = nullptr;
    return STATUS_INVALID_PARAMETER;
}
