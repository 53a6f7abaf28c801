// CUAC20FeatureUnit: a Class 2.0 feature unit. Its controls are found in the two-bit pairs of
// bmaControls (standard selectors) and of the device's extension block (vendor selectors); a
// unit without a mute control is refused.
#pragma once
#include "Uac20FeatureMap.h"
#include "Uac20Unit.h"
#include "UnitControlInterfaces.h"

class CUAC20FeatureUnit : public IUnitSwitchControl, public IUnitLevelControl, public CUac20Unit {
public:
    CUAC20FeatureUnit(PUNKNOWN outerUnknown, ULONG id);
    ~CUAC20FeatureUnit() override;

    DECLARE_STD_UNKNOWN();

    using CUsbUnitBase::Init;
    // Copies the descriptor, reads the extension block, creates and chains the controls.
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal);
    // Refreshes the first control that the selector names and returns its id.
    NTSTATUS OnStatusInterrupt(ULONG selector, ULONG channel, PULONG nodeId) override;

    // IUnitSwitchControl
    NTSTATUS GetCur(ULONG selector, ULONG channel, PUCHAR value) override;
    NTSTATUS SetCur(ULONG selector, ULONG channel, UCHAR value) override;
    NTSTATUS GetChannelCount(ULONG selector, PULONG count) override;
    NTSTATUS CreateControls(PUNKNOWN hal) override;

    // IUnitLevelControl
    NTSTATUS GetCur(ULONG selector, ULONG channel, PLONG value) override;
    NTSTATUS SetCur(ULONG selector, ULONG channel, LONG value) override;
    NTSTATUS GetRange(ULONG selector, PLONG maximum, PLONG minimum, PLONG resolution) override;

    BOOLEAN HasExtension() const { return m_ExtensionBytes != nullptr; }

private:
    CUac20FeatureMap Map() const;
    VOID ReadExtensionBlock();
    NTSTATUS Transfer(BOOLEAN in, ULONG selector, UCHAR channelNumber, PUCHAR bytes, ULONG length);

    PUCHAR m_ExtensionBytes;  // null when the device has none
    Feature20Extension m_Extension;
};
