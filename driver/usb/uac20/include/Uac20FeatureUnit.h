// CUAC20FeatureUnit: a Class 2.0 feature unit. Its controls are found in the two-bit pairs of
// bmaControls (standard selectors) and of the device's extension block (vendor selectors); a
// unit without a mute control is refused.
#pragma once
#include "FeatureUnitBase.h"
#include "Uac20FeatureMap.h"
#include "Uac20Unit.h"

class CUAC20FeatureUnit : public CFeatureUnitBase {
public:
    CUAC20FeatureUnit(PUNKNOWN outerUnknown, ULONG id);

    // Refreshes the first control that the selector names and returns its id.
    NTSTATUS OnStatusInterrupt(ULONG selector, ULONG channel, PULONG nodeId) override;

protected:
    // One RANGE request: exactly one sub-range of the volume or tone layout.
    NTSTATUS ReadRange(ULONG selector, UCHAR channelNumber, PLONG maximum, PLONG minimum, PLONG resolution) override;
};
