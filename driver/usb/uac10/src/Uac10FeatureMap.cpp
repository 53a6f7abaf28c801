/*
 * Describes where a Class 1.0 feature unit keeps its per-channel control bitmaps and reads an
 * optional extension block of further bitmaps. ParseFeatureExtension checks the block's declared
 * length and control size, FeatureExtensionBitmaps turns it into a bitmap list, and
 * CFeatureControlMap attaches that list to the channel map built from the descriptor.
 */
#include "Uac10FeatureMap.h"

namespace {
// Only two-byte bitmaps are understood; other sizes offer every vendor control untested.
constexpr UCHAR kTestedControlSize = 2;
// bControlSize sits at byte 5, with bmaControls following from byte 6.
constexpr ULONG kControlSizeOffset = 5;
constexpr ULONG kControlsOffset = 6;
}  // namespace

const FeatureMapLayout kUac10FeatureMapLayout = {kControlsOffset, kControlSizeOffset, 0, ControlBitsSingle,
                                                 FeatureMapSwapsSurroundPairs | FeatureMapVendorMovesToChannelOne};

NTSTATUS ParseFeatureExtension(const UCHAR* bytes, ULONG received, FeatureExtension* out)
{
    if (!bytes || !out || received < kFeatureExtensionHeader) {
        return STATUS_INVALID_PARAMETER;
    }
    // Little-endian length at bytes 16 and 17 and control size at 18; the declared length must
    // cover the header and fit in what was received.
    ULONG length = static_cast<ULONG>(bytes[16] | bytes[17] << 8);
    UCHAR controlSize = bytes[18];
    if (length < kFeatureExtensionHeader || length > received || controlSize == 0) {
        return STATUS_INVALID_PARAMETER;
    }
    out->Bytes = bytes;
    out->Length = length;
    out->ControlSize = controlSize;
    // Leftover bytes are dropped: 10 bitmap bytes with a control size of 3 give 3 bitmaps.
    out->BitmapCount = (length - kFeatureExtensionHeader) / controlSize;
    return STATUS_SUCCESS;
}

ControlBitmaps FeatureExtensionBitmaps(const FeatureExtension& extension)
{
    return ControlBitmaps{extension.Bytes + kFeatureExtensionHeader, extension.BitmapCount, extension.ControlSize,
                          extension.ControlSize == kTestedControlSize};
}

CFeatureControlMap::CFeatureControlMap(const CDescriptorView& descriptor, const FeatureExtension* extension)
    : CFeatureChannelMap(descriptor, kUac10FeatureMapLayout, nullptr)
{
    if (extension) {
        SetExtension(FeatureExtensionBitmaps(*extension));
    }
}
