// Which channels of a Class 2.0 feature unit carry which controls, and whether each can be read
// or written: the 32-bit bmaControls of the descriptor for the standard selectors, the device's
// extension block for the vendor ones.
#pragma once
#include "FeatureChannelMap.h"
#include "Uac20Descriptors.h"

// The block's channel bitmaps.
ControlBitmaps Feature20ExtensionBitmaps(const Feature20Extension& extension);

// Four-byte entries from byte 5 with a readable-writable pair per selector.
extern const FeatureMapLayout kUac20FeatureMapLayout;

class CUac20FeatureMap : public CFeatureChannelMap {
public:
    // extension: null when the device has no block.
    CUac20FeatureMap(const CDescriptorView& descriptor, const Feature20Extension* extension);

    using CFeatureChannelMap::ResolveChannel;
    // The wValue channel number for control channel `index`, when that channel may be read
    // (write FALSE) or written (write TRUE).
    NTSTATUS ResolveChannel(ULONG selector, ULONG index, BOOLEAN write, PUCHAR channelNumber) const
    {
        return ResolveChannel(selector, index, write ? ControlWritable : ControlReadable, channelNumber);
    }
};
