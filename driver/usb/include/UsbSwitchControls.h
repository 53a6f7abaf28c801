// Unit-bound switch controls: a feature unit's mute, AGC, loudness and vendor switches. Each
// keeps its channels' bytes, sends them to the device through its unit, keeps them in the
// settings store per endpoint type and reloads them when the endpoint type changes.
#pragma once
#include "SelectorInputListener.h"
#include "SwitchControl.h"
#include "UnitControlInterfaces.h"
#include "UsbUnitBoundControl.h"

class CUsbSwitchControl
    : public TUsbUnitBoundControl<CSwitchControl, UCHAR, IUnitSwitchControl, IID_IUnitSwitchControl> {
public:
    // How a set reaches the device.
    enum class SetRule {
        SendThenStore,      // store and write whatever the device answered
        StoreWhenAccepted,  // store and write only when the device took it
        StoreOnly,          // no device request
    };
    // Which channels a refresh from the device reads.
    enum class RefreshRule { AllChannels, ReportedChannels, None };

    CUsbSwitchControl(PUNKNOWN outerUnknown, ULONG id, ULONG kind, SetRule setRule, RefreshRule refreshRule);

    // Binds the control to its unit's selector; the channel values come from the device, then
    // from the settings store where a value is kept. Nothing is sent or written.
    NTSTATUS Init(PAUDIOUNIT unit, ULONG selector, PDEVICE_OBJECT settingsDevice);
    using CSwitchControl::Init;

    // ISwitchControl: a value the device refuses is reported to the caller.
    NTSTATUS SetValue(ULONG channel, UCHAR value) override;
    // IControlValue: reload the values kept for the new endpoint type and send them.
    NTSTATUS SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT callback) override;
    // IAudioUnit
    NTSTATUS StoreValues(ULONG unitIndex, PVOID context) override;

protected:
    NTSTATUS InitChannels(IUnitSwitchControl* control, ULONG channels) override;
    // The chip-family software switch: one channel, value from the settings store only.
    NTSTATUS InitStoredOnly(PAUDIOUNIT unit, PDEVICE_OBJECT settingsDevice);

    SetRule m_SetRule;
    RefreshRule m_RefreshRule;
};

#define DECLARE_USB_SWITCH(name, kind, setRule, refreshRule)                                        \
    class name : public CUsbSwitchControl {                                                         \
    public:                                                                                         \
        name(PUNKNOWN outerUnknown, ULONG id)                                                       \
            : CUsbSwitchControl(outerUnknown, id, kind, SetRule::setRule, RefreshRule::refreshRule) \
        {}                                                                                          \
    }

DECLARE_USB_SWITCH(CUsbMuteControl, UnitKindMute, SendThenStore, AllChannels);
DECLARE_USB_SWITCH(CUsbAgcControl, UnitKindAgc, SendThenStore, AllChannels);
DECLARE_USB_SWITCH(CUsbLoudnessControl, UnitKindLoudness, SendThenStore, AllChannels);
DECLARE_USB_SWITCH(CUsbVendorSwitch18, UnitKindVendorSwitch18, StoreWhenAccepted, AllChannels);
DECLARE_USB_SWITCH(CUsbVendorSwitch23, UnitKindVendorSwitch23, StoreOnly, ReportedChannels);
DECLARE_USB_SWITCH(CUsbVendorSwitch24, UnitKindVendorSwitch24, StoreOnly, ReportedChannels);

// The chip-family software switch: one stored channel, never sent.
class CUsbVendorSwitch22 : public CUsbSwitchControl {
public:
    CUsbVendorSwitch22(PUNKNOWN outerUnknown, ULONG id)
        : CUsbSwitchControl(outerUnknown, id, UnitKindVendorSwitch22, SetRule::StoreOnly, RefreshRule::None)
    {}
    NTSTATUS Init(PAUDIOUNIT unit, PDEVICE_OBJECT settingsDevice) { return InitStoredOnly(unit, settingsDevice); }
};

// A mute on a selector's input path: it also learns which input the selector has chosen.
class CUsbSelectorMute : public CSelectorInputListener, public CUsbMuteControl {
public:
    CUsbSelectorMute(PUNKNOWN outerUnknown, ULONG id) : CUsbMuteControl(outerUnknown, id) {}

    DECLARE_STD_UNKNOWN();
};
