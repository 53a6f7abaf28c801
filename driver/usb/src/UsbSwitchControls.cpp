#include "UsbSwitchControls.h"

CUsbSwitchControl::CUsbSwitchControl(PUNKNOWN outerUnknown, ULONG id, ULONG kind, SetRule setRule,
                                     RefreshRule refreshRule)
    : CSwitchControl(outerUnknown, id, kind),
      m_Unit(nullptr),
      m_Selector(0),
      m_SetRule(setRule),
      m_RefreshRule(refreshRule)
{}

NTSTATUS CUsbSwitchControl::Init(PAUDIOUNIT unit, ULONG selector, PDEVICE_OBJECT settingsDevice)
{
    m_Unit = unit;
    CInterfaceRef<IUnitSwitchControl> control;
    NTSTATUS status = control.Query(unit, IID_IUnitSwitchControl);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    ULONG channels = 0;
    status = control->GetChannelCount(selector, &channels);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    m_Selector = selector;
    status = CSwitchControl::Init(0, channels);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    m_Settings.Bind(settingsDevice);
    status = m_Settings.FormChannelPrefix(m_Id, m_EndpointType);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    for (ULONG channel = 0; channel < m_ChannelCount; ++channel) {
        UCHAR value = 0;
        control->GetCur(m_Selector, channel, &value);
        m_Settings.ReadChannel(channel, &value, sizeof(value));
        m_Values[channel] = value;
    }
    return STATUS_SUCCESS;
}

NTSTATUS CUsbSwitchControl::InitStoredOnly(PAUDIOUNIT unit, PDEVICE_OBJECT settingsDevice)
{
    m_Unit = unit;
    NTSTATUS status = CSwitchControl::Init(0, 1);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    m_Settings.Bind(settingsDevice);
    status = m_Settings.FormChannelPrefix(m_Id, m_EndpointType);
    if (NT_SUCCESS(status)) {
        UCHAR value = 0;
        m_Settings.ReadChannel(0, &value, sizeof(value));
        m_Values[0] = value;
    }
    return status;
}

NTSTATUS CUsbSwitchControl::StoreAndWrite(ULONG channel, UCHAR value)
{
    m_Values[channel] = value;
    return m_Settings.WriteChannel(channel, &value, sizeof(value));
}

NTSTATUS CUsbSwitchControl::SetValue(ULONG channel, UCHAR value)
{
    if (channel >= m_ChannelCount) {
        return STATUS_INVALID_PARAMETER;
    }
    if (m_SetRule == SetRule::StoreOnly) {
        StoreAndWrite(channel, value);
        return STATUS_SUCCESS;
    }
    CInterfaceRef<IUnitSwitchControl> control;
    NTSTATUS status = control.Query(m_Unit, IID_IUnitSwitchControl);
    if (NT_SUCCESS(status)) {
        status = control->SetCur(m_Selector, channel, value);
    }
    if (NT_SUCCESS(status) || m_SetRule == SetRule::SendThenStore) {
        StoreAndWrite(channel, value);
    }
    return status;
}

NTSTATUS CUsbSwitchControl::SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT callback)
{
    CSwitchControl::SetEndpointType(endpointType, callback);
    m_Settings.FormChannelPrefix(m_Id, m_EndpointType);
    ULONG count = 0;
    GetChannelCount(&count);
    for (ULONG channel = 0; channel < count; ++channel) {
        UCHAR value = m_Values[channel];
        m_Settings.ReadChannel(channel, &value, sizeof(value));
        SetValue(channel, value);
    }
    RaiseControlChange(callback, m_Id);
    return STATUS_SUCCESS;
}

// A value the device refuses at start stays stored for the next apply; the pass goes on so
// that one refusing control does not keep the others from the device.
NTSTATUS CUsbSwitchControl::ApplyValues(ULONG, PVOID)
{
    if (m_ChannelCount == 0) {
        return STATUS_INVALID_PARAMETER;
    }
    for (ULONG channel = 0; channel < m_ChannelCount; ++channel) {
        SetValue(channel, m_Values[channel]);
    }
    return STATUS_SUCCESS;
}

NTSTATUS CUsbSwitchControl::StoreValues(ULONG, PVOID)
{
    if (m_RefreshRule == RefreshRule::None) {
        return STATUS_SUCCESS;
    }
    CInterfaceRef<IUnitSwitchControl> control;
    NTSTATUS status = control.Query(m_Unit, IID_IUnitSwitchControl);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    ULONG count = m_ChannelCount;
    if (m_RefreshRule == RefreshRule::ReportedChannels) {
        GetChannelCount(&count);
    }
    for (ULONG channel = 0; channel < count; ++channel) {
        UCHAR value = 0;
        status = control->GetCur(m_Selector, channel, &value);
        if (!NT_SUCCESS(status)) {
            return status;
        }
        StoreAndWrite(channel, value);
    }
    return STATUS_SUCCESS;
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
