#include "Uac20FeatureMap.h"

#include "Uac20Unit.h"

ControlBitmaps Feature20ExtensionBitmaps(const Feature20Extension& extension)
{
    return ControlBitmaps{extension.Bytes + kFeature20ExtensionHeader, extension.BitmapCount, sizeof(ULONG), TRUE};
}

CUac20FeatureMap::CUac20FeatureMap(const CDescriptorView& descriptor, const Feature20Extension* extension)
    : CFeatureChannelMap(descriptor, kUac20UnitLayout.FeatureMap, nullptr)
{
    if (extension) {
        SetExtension(Feature20ExtensionBitmaps(*extension));
    }
}
