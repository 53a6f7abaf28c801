// CGADEFeatureUnit: every feature unit of the GADE chips. A Class 1.0 feature unit that must
// have mute, and whose vendor control 0x8C carries the family's speaker effect.
#pragma once
#include "Uac10FeatureUnit.h"

class CGADEFeatureUnit : public CUAC10FeatureUnit {
public:
    CGADEFeatureUnit(PUNKNOWN outerUnknown, ULONG id) : CUAC10FeatureUnit(outerUnknown, id) {}

    NTSTATUS CreateControls(PUNKNOWN hal) override;

protected:
    NTSTATUS CreateVendorSwitchNode(ULONG id, PDEVICE_OBJECT settings, PAUDIOUNIT* control) override;
};
