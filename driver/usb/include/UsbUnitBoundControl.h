// TUsbUnitBoundControl: what the level and switch controls bound to a feature unit's selector
// share. Base is the control-node class (CLevelControl, CSwitchControl), Value its channel value
// and UnitControl the unit's interface for that kind of control (queried with UnitIid). The
// control keeps its unit and selector, keeps its channels in the settings store per endpoint
// type, and runs the passes that load, reload, apply and store them.
#pragma once
#include "ControlPersistence.h"
#include "InterfaceRef.h"

template <class Base, typename Value, class UnitControl, const GUID& UnitIid>
class TUsbUnitBoundControl : public Base {
public:
    // IAudioUnit: a value the device refuses stays stored for the next apply; the pass goes on
    // so that one refusing control does not keep the others from the device.
    NTSTATUS ApplyValues(ULONG, PVOID) override
    {
        if (this->m_ChannelCount == 0) {
            return STATUS_INVALID_PARAMETER;
        }
        for (ULONG channel = 0; channel < this->m_ChannelCount; ++channel) {
            this->SetValue(channel, this->m_Values[channel]);
        }
        return STATUS_SUCCESS;
    }

protected:
    TUsbUnitBoundControl(PUNKNOWN outerUnknown, ULONG id, ULONG kind)
        : Base(outerUnknown, id, kind), m_Unit(nullptr), m_Selector(0)
    {}

    // Binds the control to its unit's selector: InitChannels sizes the values for the unit's
    // channel count, then each channel comes from the device and then from the settings store.
    NTSTATUS BindToUnit(PAUDIOUNIT unit, ULONG selector, PDEVICE_OBJECT settingsDevice)
    {
        m_Unit = unit;
        CInterfaceRef<UnitControl> control;
        NTSTATUS status = QueryUnit(control);
        if (!NT_SUCCESS(status)) {
            return status;
        }
        ULONG channels = 0;
        status = control->GetChannelCount(selector, &channels);
        if (!NT_SUCCESS(status)) {
            return status;
        }
        m_Selector = selector;
        status = InitChannels(control.Get(), channels);
        if (!NT_SUCCESS(status)) {
            return status;
        }
        status = BindSettings(settingsDevice);
        if (!NT_SUCCESS(status)) {
            return status;
        }
        for (ULONG channel = 0; channel < this->m_ChannelCount; ++channel) {
            Value value = 0;
            control->GetCur(m_Selector, channel, &value);
            m_Settings.ReadChannel(channel, &value, sizeof(value));
            this->m_Values[channel] = value;
        }
        return STATUS_SUCCESS;
    }
    // Sizes the values for the unit's channels (and takes whatever else the unit reports).
    virtual NTSTATUS InitChannels(UnitControl* control, ULONG channels) = 0;

    // The settings of the current endpoint type.
    NTSTATUS BindSettings(PDEVICE_OBJECT settingsDevice)
    {
        m_Settings.Bind(settingsDevice);
        return m_Settings.FormChannelPrefix(this->m_Id, this->m_EndpointType);
    }

    NTSTATUS StoreAndWrite(ULONG channel, Value value)
    {
        this->m_Values[channel] = value;
        return m_Settings.WriteChannel(channel, &value, sizeof(value));
    }

    // Sets channels below count to their values kept for the current endpoint type; a channel
    // with no kept value is set to its own value again.
    VOID ReloadChannels(ULONG count)
    {
        for (ULONG channel = 0; channel < count && channel < this->m_ChannelCount; ++channel) {
            Value value = this->m_Values[channel];
            m_Settings.ReadChannel(channel, &value, sizeof(value));
            this->SetValue(channel, value);
        }
    }

    // IControlValue: the channels the new endpoint type reports take the values kept for it,
    // and the change is announced.
    NTSTATUS ReloadForEndpointType(ULONG endpointType, PCALLBACK_OBJECT callback)
    {
        Base::SetEndpointType(endpointType, callback);
        m_Settings.FormChannelPrefix(this->m_Id, this->m_EndpointType);
        ULONG count = 0;
        this->GetChannelCount(&count);
        ReloadChannels(count);
        RaiseControlChange(callback, this->m_Id);
        return STATUS_SUCCESS;
    }

    // Reads channels below count from the device and hands each to StoreDeviceValue; stops at
    // the first failure.
    NTSTATUS StoreFromDevice(ULONG count)
    {
        CInterfaceRef<UnitControl> control;
        NTSTATUS status = QueryUnit(control);
        if (!NT_SUCCESS(status)) {
            return status;
        }
        for (ULONG channel = 0; channel < count; ++channel) {
            Value value = 0;
            status = control->GetCur(m_Selector, channel, &value);
            if (NT_SUCCESS(status)) {
                status = StoreDeviceValue(channel, value);
            }
            if (!NT_SUCCESS(status)) {
                return status;
            }
        }
        return STATUS_SUCCESS;
    }
    virtual NTSTATUS StoreDeviceValue(ULONG channel, Value value)
    {
        StoreAndWrite(channel, value);
        return STATUS_SUCCESS;
    }

    // Sends one channel's value to the unit.
    NTSTATUS SendToUnit(ULONG channel, Value value)
    {
        CInterfaceRef<UnitControl> control;
        NTSTATUS status = QueryUnit(control);
        if (NT_SUCCESS(status)) {
            status = control->SetCur(m_Selector, channel, value);
        }
        return status;
    }

    // The unit's interface for this kind of control.
    NTSTATUS QueryUnit(CInterfaceRef<UnitControl>& control) const { return control.Query(m_Unit, UnitIid); }

    PAUDIOUNIT m_Unit;  // no reference: the unit owns this control
    ULONG m_Selector;
    CControlSettings m_Settings;
};
