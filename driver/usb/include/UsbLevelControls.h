// Unit-bound level controls: a feature unit's volume, tone and vendor levels, and the software
// volume that also applies its gain to the render stream.
#pragma once
#include "BlockProcessor.h"
#include "LevelControl.h"
#include "SelectorInputListener.h"
#include "UnitControlInterfaces.h"
#include "UsbUnitBoundControl.h"

class CUsbLevelControl : public TUsbUnitBoundControl<CLevelControl, LONG, IUnitLevelControl, IID_IUnitLevelControl> {
public:
    // How a value becomes the device's value.
    enum class LevelRule {
        Volume,       // minus infinity sent and kept as such
        Tone,         // minus infinity sends the minimum, kept as minus infinity
        VendorLevel,  // minus infinity sends and keeps the minimum; channel -1 sets every channel
    };

    CUsbLevelControl(PUNKNOWN outerUnknown, ULONG id, ULONG kind, LevelRule rule);

    // Binds the control to its unit's selector: channel count and range from the unit, values
    // from the device and then from the settings store (taken as stored, without clamping).
    NTSTATUS Init(PAUDIOUNIT unit, ULONG selector, PDEVICE_OBJECT settingsDevice);
    using CLevelControl::Init;

    // ILevelControl: channels below the channel count only; a refused value is reported.
    NTSTATUS GetValue(ULONG channel, PLONG value) override;
    NTSTATUS SetValue(ULONG channel, LONG value) override;
    // IControlValue
    NTSTATUS SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT callback) override;
    // IAudioUnit
    NTSTATUS StoreValues(ULONG unitIndex, PVOID context) override;

    // The value sent for a requested one, and the value kept.
    VOID ApplyRule(LONG requested, PLONG sent, PLONG kept) const;
    // A value reduced to a multiple of the step, toward zero.
    LONG ReduceToStep(LONG value) const;

protected:
    NTSTATUS InitChannels(IUnitLevelControl* control, ULONG channels) override;
    NTSTATUS StoreDeviceValue(ULONG channel, LONG value) override;
    NTSTATUS SetOneChannel(ULONG channel, LONG value);
    LONG Clamp(LONG value) const;

    LevelRule m_Rule;
};

#define DECLARE_USB_LEVEL(name, kind, rule)                                                                  \
    class name : public CUsbLevelControl {                                                                   \
    public:                                                                                                  \
        name(PUNKNOWN outerUnknown, ULONG id) : CUsbLevelControl(outerUnknown, id, kind, LevelRule::rule) {} \
    }

DECLARE_USB_LEVEL(CUsbVolumeControl, UnitKindVolume, Volume);
DECLARE_USB_LEVEL(CUsbBassControl, UnitKindBass, Tone);
DECLARE_USB_LEVEL(CUsbMidControl, UnitKindMid, Tone);
DECLARE_USB_LEVEL(CUsbTrebleControl, UnitKindTreble, Tone);
DECLARE_USB_LEVEL(CUsbVendorLevel8, UnitKindVendorLevel, VendorLevel);

// A volume applied in software: each channel's value becomes a linear gain that Process applies
// to the render stream's planes while this path is the selector's chosen input.
class CSoftwareVolumeControl : public IBlockProcessor, public CSelectorInputListener, public CUsbVolumeControl {
public:
    CSoftwareVolumeControl(PUNKNOWN outerUnknown, ULONG id);
    ~CSoftwareVolumeControl() override;

    DECLARE_STD_UNKNOWN();

    NTSTATUS Init(PAUDIOUNIT unit, ULONG selector, PDEVICE_OBJECT settingsDevice);

    // IAudioProcessor: its reserved slots succeed.
    NTSTATUS ReservedOne() override { return NoOperation(); }
    NTSTATUS ReservedTwo() override { return NoOperation(); }
    NTSTATUS Process(const EngineFormat* format, PVOID data, ULONG frames) override;

    // ILevelControl: the device gets the value as a volume, the gain follows it.
    NTSTATUS SetValue(ULONG channel, LONG value) override;
    NTSTATUS SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT callback) override;

    FLOAT Gain(ULONG channel) const { return m_Gains && channel <= m_ChannelCount ? m_Gains[channel] : 0.0f; }

protected:
    // The gain follows the device's value as well.
    NTSTATUS StoreDeviceValue(ULONG channel, LONG value) override;

private:
    FLOAT* m_Gains;  // channel count + 1, non-paged: read by Process at DISPATCH_LEVEL
};
