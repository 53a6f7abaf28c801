// Which channels of a Class 1.0 feature unit carry which controls: the bmaControls of the
// descriptor for the standard selectors and the device's extension block for the vendor ones.
#pragma once
#include "FeatureChannelMap.h"

// The feature extension block read with GET_MEM, checked: at least the 19-byte header, its own
// length field within the bytes received, a non-zero control size.
struct FeatureExtension {
    const UCHAR* Bytes;
    ULONG Length;       // the block's own length field
    UCHAR ControlSize;  // only 2 is understood; other sizes are taken without testing bitmaps
    ULONG BitmapCount;  // (Length - 19) / ControlSize, master included
};
constexpr ULONG kFeatureExtensionHeader = 19;

// STATUS_INVALID_PARAMETER when the block is malformed; the unit then has no block.
NTSTATUS ParseFeatureExtension(const UCHAR* bytes, ULONG received, FeatureExtension* out);
// The block's channel bitmaps.
ControlBitmaps FeatureExtensionBitmaps(const FeatureExtension& extension);

// bControlSize-byte entries from byte 6 with one bit per selector; surround pairs swapped.
extern const FeatureMapLayout kUac10FeatureMapLayout;

class CFeatureControlMap : public CFeatureChannelMap {
public:
    // extension: null when the device has no block.
    CFeatureControlMap(const CDescriptorView& descriptor, const FeatureExtension* extension);
    // The descriptor's controls alone.
    explicit CFeatureControlMap(const CDescriptorView& descriptor)
        : CFeatureChannelMap(descriptor, kUac10FeatureMapLayout, nullptr)
    {}
    CFeatureControlMap(const CDescriptorView& descriptor, const ControlBitmaps* extension)
        : CFeatureChannelMap(descriptor, kUac10FeatureMapLayout, extension)
    {}

    using CFeatureChannelMap::ResolveChannel;
    // Class 1.0 bitmaps do not tell reading from writing.
    NTSTATUS ResolveChannel(ULONG selector, ULONG index, PUCHAR channelNumber) const
    {
        return ResolveChannel(selector, index, ControlPresent, channelNumber);
    }
};
