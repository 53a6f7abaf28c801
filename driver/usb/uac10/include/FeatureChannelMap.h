// Which channels of a feature unit carry which controls, for either class version: the
// descriptor's bmaControls answer for the standard selectors, the device's extension block for
// the vendor ones (bit 7 set). The class version's layout says how entries and channel numbers
// read.
#pragma once
#include "Uac10Descriptors.h"
#include "UacUnitLayout.h"

class CFeatureChannelMap {
public:
    // extension: null when the device has none.
    CFeatureChannelMap(const CDescriptorView& descriptor, const FeatureMapLayout& layout,
                       const ControlBitmaps* extension);

    // A feature unit descriptor (0x24/6) with at least the master entry.
    BOOLEAN IsValid() const { return m_Entries.Count > 0; }
    // bmaControls entries, master included; each lies before the closing iFeature byte.
    ULONG EntryCount() const { return m_Entries.Count; }
    // Entries (master first) of the bitmap list that answers for this selector.
    ULONG EntryCount(ULONG selector) const { return List(selector).Count; }

    // Logical channels that have the control; 1 with success when only the master has it,
    // 0 with STATUS_UNSUCCESSFUL when nobody has it. STATUS_INVALID_PARAMETER for a vendor
    // selector without a block.
    NTSTATUS ChannelCount(ULONG selector, PULONG count) const;
    // The entry of control channel `index` (0 = first channel the control node counts) that
    // allows the access. With `fallback`, a single-channel control missing on the master may
    // sit on channel 1.
    NTSTATUS ResolvePosition(ULONG selector, ULONG index, ControlAccess access, BOOLEAN fallback,
                             PULONG position) const;
    // The wValue channel number of control channel `index`, as the layout numbers channels.
    NTSTATUS ResolveChannel(ULONG selector, ULONG index, ControlAccess access, PUCHAR channelNumber) const;
    // The channel whose range stands for the control: the first logical channel that has it,
    // else the master. Not swapped.
    UCHAR RangeChannel(ULONG selector) const;
    // Whether any entry (master or channel) has the control.
    BOOLEAN HasControl(ULONG selector) const;
    // Whether the entry at this position (0 = master) allows the access.
    BOOLEAN Has(ULONG selector, ULONG position, ControlAccess access = ControlPresent) const;

protected:
    // The device's extension block, for maps built before it was at hand.
    VOID SetExtension(const ControlBitmaps& extension)
    {
        m_Extension = extension;
        m_HasExtension = TRUE;
    }

private:
    const ControlBitmaps& List(ULONG selector) const;

    const FeatureMapLayout* m_Layout;
    ControlBitmaps m_Entries;
    ControlBitmaps m_Extension;  // Count 0 when the device has no block
    BOOLEAN m_HasExtension;
};

// A class version's extension-block parser turned into the layout's: checks the block with
// `Parse` and gives its bitmaps with `Bitmaps`.
template <typename Extension, NTSTATUS (*Parse)(const UCHAR*, ULONG, Extension*),
          ControlBitmaps (*Bitmaps)(const Extension&)>
NTSTATUS ParseExtensionBitmaps(const UCHAR* bytes, ULONG received, ControlBitmaps* bitmaps)
{
    Extension extension{};
    NTSTATUS status = Parse(bytes, received, &extension);
    if (NT_SUCCESS(status)) {
        *bitmaps = Bitmaps(extension);
    }
    return status;
}
