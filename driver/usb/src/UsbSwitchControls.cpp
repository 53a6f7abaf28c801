/*
 * Switch controls bound to a USB unit, whose per-channel values go to the unit, to stored
 * settings, or both, as the set rule chooses. StoreValues copies values from the device into
 * storage as the refresh rule chooses. InitStoredOnly instead builds a one-channel control whose
 * value is loaded from the settings device. CUsbSelectorMute is a mute control that also answers
 * queries for ISelectorInputListener.
 */
#include "UsbSwitchControls.h"

CUsbSwitchControl::CUsbSwitchControl(PUNKNOWN outerUnknown, ULONG id, ULONG kind, SetRule setRule,
                                     RefreshRule refreshRule)
    : TUsbUnitBoundControl(outerUnknown, id, kind), m_SetRule(setRule), m_RefreshRule(refreshRule)
{}

NTSTATUS CUsbSwitchControl::Init(PAUDIOUNIT unit, ULONG selector, PDEVICE_OBJECT settingsDevice)
{
    return BindToUnit(unit, selector, settingsDevice);
}

NTSTATUS CUsbSwitchControl::InitChannels(IUnitSwitchControl*, ULONG channels)
{
    return CSwitchControl::Init(0, channels);
}

NTSTATUS CUsbSwitchControl::InitStoredOnly(PAUDIOUNIT unit, PDEVICE_OBJECT settingsDevice)
{
    m_Unit = unit;
    // One channel only: the stored-only control keeps a single value, at index 0.
    NTSTATUS status = CSwitchControl::Init(0, 1);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    status = BindSettings(settingsDevice);
    if (NT_SUCCESS(status)) {
        // Starts at 0 before the settings read, and the read's result is not checked.
        UCHAR value = 0;
        m_Settings.ReadChannel(0, &value, sizeof(value));
        m_Values[0] = value;
    }
    return status;
}

NTSTATUS CUsbSwitchControl::SetValue(ULONG channel, UCHAR value)
{
    if (channel >= m_ChannelCount) {
        return STATUS_INVALID_PARAMETER;
    }
    // StoreOnly never talks to the unit, so it reports success whatever the device holds.
    if (m_SetRule == SetRule::StoreOnly) {
        StoreAndWrite(channel, value);
        return STATUS_SUCCESS;
    }
    NTSTATUS status = SendToUnit(channel, value);
    // SendThenStore keeps the value even when sending fails, but still returns the send's status
    // to the caller.
    if (NT_SUCCESS(status) || m_SetRule == SetRule::SendThenStore) {
        StoreAndWrite(channel, value);
    }
    return status;
}

NTSTATUS CUsbSwitchControl::SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT callback)
{
    return ReloadForEndpointType(endpointType, callback);
}

NTSTATUS CUsbSwitchControl::StoreValues(ULONG, PVOID)
{
    if (m_RefreshRule == RefreshRule::None) {
        return STATUS_SUCCESS;
    }
    // Starts as the control's own channel count; ReportedChannels replaces it with the count from
    // GetChannelCount.
    ULONG count = m_ChannelCount;
    if (m_RefreshRule == RefreshRule::ReportedChannels) {
        GetChannelCount(&count);
    }
    return StoreFromDevice(count);
}

NTSTATUS CUsbSelectorMute::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (!object) {
        return STATUS_INVALID_PARAMETER;
    }
    if (IsEqualGUID(iid, IID_ISelectorInputListener)) {
        return ReturnInterface(static_cast<ISelectorInputListener*>(this), object);
    }
    return CUsbMuteControl::NonDelegatingQueryInterface(iid, object);
}
