// CUAC10FeatureUnit: a Class 1.0 feature unit. Its controls (mute, volume, tone, AGC, loudness
// and the vendor 0x8C node) call back through IUnitSwitchControl and IUnitLevelControl, which
// turn a control's channel index into the device's channel number and send the request.
#pragma once
#include "Uac10FeatureMap.h"
#include "Uac10Unit.h"
#include "UnitControlInterfaces.h"

class CUAC10FeatureUnit : public IUnitSwitchControl, public IUnitLevelControl, public CUac10Unit {
public:
    CUAC10FeatureUnit(PUNKNOWN outerUnknown, ULONG id);
    ~CUAC10FeatureUnit() override;

    DECLARE_STD_UNKNOWN();

    using CUsbUnitBase::Init;
    // Copies the descriptor, reads the extension block, creates and chains the controls.
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal);
    NTSTATUS OnStatusInterrupt(ULONG, ULONG, PULONG) override { return STATUS_SUCCESS; }

    // IUnitSwitchControl
    NTSTATUS GetCur(ULONG selector, ULONG channel, PUCHAR value) override;
    NTSTATUS SetCur(ULONG selector, ULONG channel, UCHAR value) override;
    NTSTATUS GetChannelCount(ULONG selector, PULONG count) override;
    // hal: must be given; the controls go to the HAL given to Init.
    NTSTATUS CreateControls(PUNKNOWN hal) override;

    // IUnitLevelControl
    NTSTATUS GetCur(ULONG selector, ULONG channel, PLONG value) override;
    NTSTATUS SetCur(ULONG selector, ULONG channel, LONG value) override;
    NTSTATUS GetRange(ULONG selector, PLONG maximum, PLONG minimum, PLONG resolution) override;

    BOOLEAN HasExtension() const { return m_ExtensionBytes != nullptr; }

protected:
    // Chip-family units reach the same requests with their own value rules.
    CFeatureControlMap Map() const;
    NTSTATUS Transfer(UCHAR request, ULONG selector, UCHAR channelNumber, PUCHAR bytes, ULONG length);
    NTSTATUS Resolve(ULONG selector, ULONG channel, PUCHAR channelNumber) const;
    // The node of vendor control 0x8C; a chip family puts its effect unit there. *control holds
    // the creation reference even when its Init fails.
    virtual NTSTATUS CreateVendorSwitchNode(ULONG id, PDEVICE_OBJECT settings, PAUDIOUNIT* control);

private:
    VOID ReadExtensionBlock();

    PUCHAR m_ExtensionBytes;  // the feature extension block, null when the device has none
    FeatureExtension m_Extension;
};
