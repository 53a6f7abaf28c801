/*
 * Describes where Class 2.0 feature controls sit in a feature unit descriptor, as four-byte
 * bitmaps of two-bit pairs. The controls from an optional extension block are added only when one
 * is given.
 */
#include "Uac20FeatureMap.h"

namespace {
constexpr ULONG kControlSize = 4;
}  // namespace

const FeatureMapLayout kUac20FeatureMapLayout = {kFeatureControlsOffset, 0, kControlSize, ControlBitsPair,
                                                 FeatureMapUnaddressableIsInvalid};

ControlBitmaps Feature20ExtensionBitmaps(const Feature20Extension& extension)
{
    return ControlBitmaps{extension.Bytes + kFeature20ExtensionHeader, extension.BitmapCount, sizeof(ULONG), TRUE};
}

CUac20FeatureMap::CUac20FeatureMap(const CDescriptorView& descriptor, const Feature20Extension* extension)
    : CFeatureChannelMap(descriptor, kUac20FeatureMapLayout, nullptr)
{
    if (extension) {
        SetExtension(Feature20ExtensionBitmaps(*extension));
    }
}
