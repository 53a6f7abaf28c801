// The Class 2.0 row of the unit layout.
#include "Uac20Unit.h"

#include "Uac20FeatureMap.h"

namespace {
constexpr ULONG kSelectorFixedLength = 7;  // besides the pins: bmControls, iSelector
// Each feature control bitmap is four bytes wide.
constexpr ULONG kFeatureControlSize = 4;
}  // namespace

// Class 2.0 uses the same request code for getting and for setting the current value. Feature
// controls are two-bit pairs, and unaddressable controls are treated as invalid. The extension
// block is not read whole, and the connector is announced, with at most kMaxJacks20 jacks.
const UacUnitLayout kUac20UnitLayout = {
    .PoolTag = kUac20UnitTag,
    .GetCur = Uac20Cur,
    .SetCur = Uac20Cur,
    .GetMem = Uac20Mem,
    .VendorSelectorsUseVendorFunction = FALSE,
    .SelectorFixedLength = kSelectorFixedLength,
    .SelectorValue = kSelectorControl,
    .FeatureMinLength = kFeatureUnit20MinLength,
    .FeatureMap =
        {
            .ControlsOffset = kFeatureControlsOffset,
            .ControlSizeOffset = 0,
            .FixedControlSize = kFeatureControlSize,
            .Bits = ControlBitsPair,
            .SwapSurroundPairs = FALSE,
            .VendorMovesToChannelOne = FALSE,
            .UnaddressableIsInvalid = TRUE,
        },
    .ExtensionHeader = kFeature20ExtensionHeader,
    .WholeExtensionRead = FALSE,
    .ParseExtension = ParseExtensionBitmaps<Feature20Extension, ParseFeature20Extension, Feature20ExtensionBitmaps>,
    .ConnectorIsVendor = FALSE,
    .ConnectorAnnounced = TRUE,
    .MaxJacks = kMaxJacks20,
};
