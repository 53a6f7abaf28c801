// Which channels of a feature unit carry which controls: the bmaControls of the descriptor for
// the standard selectors and the device's extension block for the vendor ones.
#pragma once
#include "Uac10Descriptors.h"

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

class CFeatureControlMap {
public:
    // extension: null when the device has no block.
    CFeatureControlMap(const CDescriptorView& descriptor, const FeatureExtension* extension);

    // A feature unit descriptor (0x24/6) with a non-zero bControlSize.
    BOOLEAN IsValid() const { return m_EntryCount > 0; }
    // bmaControls entries, master included; each lies before the closing iFeature byte.
    ULONG EntryCount() const { return m_EntryCount; }

    // Logical channels that have the control; 1 with success when only the master has it,
    // 0 with STATUS_UNSUCCESSFUL when nobody has it.
    NTSTATUS ChannelCount(ULONG selector, PULONG count) const;
    // The wValue channel number of control channel `index` (0 = first channel the control
    // node counts).
    NTSTATUS ResolveChannel(ULONG selector, ULONG index, PUCHAR channelNumber) const;
    // The channel whose range stands for the control: the first logical channel that has it,
    // else the master. Not swapped.
    UCHAR RangeChannel(ULONG selector) const;
    // Whether any entry (master or channel) has the control.
    BOOLEAN HasControl(ULONG selector) const;
    // Whether the entry at this position (0 = master) has the control.
    BOOLEAN Has(ULONG selector, ULONG position) const;

private:
    ULONG Positions(ULONG selector) const;

    CDescriptorView m_Descriptor;
    const FeatureExtension* m_Extension;
    UCHAR m_ControlSize;
    ULONG m_EntryCount;
};
