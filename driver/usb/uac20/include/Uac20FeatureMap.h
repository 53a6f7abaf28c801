// Which channels of a Class 2.0 feature unit carry which controls, and whether each can be read
// or written: the 32-bit bmaControls of the descriptor for the standard selectors, the device's
// extension block for the vendor ones.
#pragma once
#include "Uac20Descriptors.h"

class CUac20FeatureMap {
public:
    // extension: null when the device has no block.
    CUac20FeatureMap(const CDescriptorView& descriptor, const Feature20Extension* extension);

    // A feature unit descriptor (0x24/6) with at least the master entry.
    BOOLEAN IsValid() const { return m_EntryCount > 0; }
    // Entries (master first) of the bitmap list that answers for this selector.
    ULONG EntryCount(ULONG selector) const;

    // Logical channels that have the control; the master alone counts as one channel.
    // STATUS_INVALID_PARAMETER for a vendor selector without a block.
    NTSTATUS ChannelCount(ULONG selector, PULONG count) const;
    // The wValue channel number for control channel `index`, when that channel may be read
    // (write FALSE) or written (write TRUE).
    NTSTATUS ResolveChannel(ULONG selector, ULONG index, BOOLEAN write, PUCHAR channelNumber) const;
    // The first logical channel that has the control, else the master (0).
    UCHAR RangeChannel(ULONG selector) const;
    // Whether any entry has the control's pair present.
    BOOLEAN HasControl(ULONG selector) const;

private:
    ULONG Bitmap(ULONG selector, ULONG position) const;

    CDescriptorView m_Descriptor;
    const Feature20Extension* m_Extension;
    ULONG m_EntryCount;
};
