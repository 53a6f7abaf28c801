// The Class 1.0 row of the unit layout.
#include "Uac10FeatureMap.h"
#include "Uac10Unit.h"

namespace {
// Length of the Class 1.0 selector descriptor without its source ids; the pin bytes come on top of
// it.
constexpr ULONG kSelectorFixedLength = 6;  // besides the pins: iSelector
// The feature unit's control size byte is at byte 5, and its per-channel control bitmaps start at
// byte 6.
constexpr ULONG kFeatureControlSizeOffset = 5;
constexpr ULONG kFeatureControlsOffset = 6;
constexpr ULONG kJackCountLimit = 0xFF;  // the count is one byte
}  // namespace

// Class 1.0 sends vendor selectors with the vendor function and jack requests as vendor requests.
// It announces no connector control, so ReadJacks treats a failed count read as meaning there are
// no jacks.
const UacUnitLayout kUac10UnitLayout = {
    .PoolTag = kUac10UnitTag,
    .GetCur = Uac10GetCur,
    .SetCur = Uac10SetCur,
    .GetMem = Uac10GetMem,
    .VendorSelectorsUseVendorFunction = TRUE,
    .SelectorFixedLength = kSelectorFixedLength,
    .SelectorValue = 0,
    .FeatureMinLength = kFeatureUnitMinLength,
    .FeatureMap =
        {
            .ControlsOffset = kFeatureControlsOffset,
            .ControlSizeOffset = kFeatureControlSizeOffset,
            .FixedControlSize = 0,
            .Bits = ControlBitsSingle,
            .SwapSurroundPairs = TRUE,
            .VendorMovesToChannelOne = TRUE,
            .UnaddressableIsInvalid = FALSE,
        },
    .ExtensionHeader = kFeatureExtensionHeader,
    .WholeExtensionRead = TRUE,
    .ParseExtension = ParseExtensionBitmaps<FeatureExtension, ParseFeatureExtension, FeatureExtensionBitmaps>,
    .ConnectorIsVendor = TRUE,
    .ConnectorAnnounced = FALSE,
    .MaxJacks = kJackCountLimit,
};
