/*
 * Reads a feature unit's control bitmaps to tell which controls exist on which entry, where entry
 * 0 is the master and entries 1 and up are channels, and turns a request's channel index into an
 * entry position and a wValue channel number. Vendor selectors use the extension bitmaps and all
 * others use bmaControls. The constructor records the entry list, Has tests one entry, and
 * ChannelCount, ResolvePosition, ResolveChannel, RangeChannel and HasControl are built on Has. The
 * FeatureMapLayout flags choose the surround renumbering, the vendor fallback and how failures are
 * reported.
 */
#include "FeatureChannelMap.h"

#include "Uac10Requests.h"

namespace {
constexpr ULONG kSingleBitsPerEntry = 16;  // a Class 1.0 entry is read as at most 16 bits
// Two bits per selector fill a 32-bit bitmap with 16 selectors.
constexpr ULONG kPairsPerBitmap = 16;
constexpr ULONG kLargestChannelNumber = 0xFF;

ULONG ReadBitmap(const UCHAR* bytes, ULONG size)
{
    ULONG value = 0;
    // Little-endian, and at most four bytes are read; for example bytes 0x03 0x01 give 0x0103.
    for (ULONG i = 0; i < size && i < sizeof(ULONG); ++i) {
        value |= static_cast<ULONG>(bytes[i]) << (8 * i);
    }
    return value;
}

BOOLEAN Allows(ControlBitFormat format, ULONG bitmap, ULONG selector, ControlAccess access)
{
    if (format == ControlBitsSingle) {
        // Bit 7 is masked off, so vendor selector 0x81 tests bit 0, like selector 1. Selector 0
        // wraps to a huge bit number and fails the bound, as does any bit past 15.
        ULONG bit = (selector & 0x7F) - 1;
        return bit < kSingleBitsPerEntry && (bitmap >> bit & 1) != 0;
    }
    // Selector 1 uses bits 0 and 1, and selector 17 wraps back to that same pair. The low bit
    // means readable and the high bit writable; ControlPresent accepts either bit.
    ULONG pair = bitmap >> (2 * ((selector - 1) % kPairsPerBitmap)) & 3;
    switch (access) {
        case ControlReadable:
            return (pair & 1) != 0;
        case ControlWritable:
            return (pair & 2) != 0;
        default:
            return pair != 0;
    }
}
}  // namespace

CFeatureChannelMap::CFeatureChannelMap(const CDescriptorView& descriptor, const FeatureMapLayout& layout,
                                       const ControlBitmaps* extension)
    : m_Layout(&layout), m_Entries{}, m_Extension{}, m_HasExtension(extension != nullptr)
{
    if (extension) {
        m_Extension = *extension;
    }
    // Any descriptor that is not a long enough class-specific feature unit leaves m_Entries empty.
    if (descriptor.Type() != kCsInterface || descriptor.Subtype() != AcFeatureUnit ||
        descriptor.Length() <= layout.ControlsOffset) {
        return;
    }
    ULONG size = layout.ControlSizeOffset ? descriptor.U8At(layout.ControlSizeOffset) : layout.FixedControlSize;
    if (size == 0) {
        return;
    }
    // The closing iFeature byte is never an entry.
    m_Entries.First = descriptor.Bytes() + layout.ControlsOffset;
    // For example, length 13, entries at offset 6 and size 2 give (13 - 6 - 1) / 2 = 3 entries:
    // the master and two channels.
    m_Entries.Count = (descriptor.Length() - layout.ControlsOffset - 1) / size;
    m_Entries.Size = size;
    m_Entries.Tested = TRUE;
}

const ControlBitmaps& CFeatureChannelMap::List(ULONG selector) const
{
    return IsVendorSelector(selector) ? m_Extension : m_Entries;
}

BOOLEAN CFeatureChannelMap::Has(ULONG selector, ULONG position, ControlAccess access) const
{
    const ControlBitmaps& list = List(selector);
    // Positions past the list are absent, and an untested list offers every control.
    if (position >= list.Count) {
        return FALSE;
    }
    if (!list.Tested) {
        return TRUE;
    }
    ULONG bitmap = ReadBitmap(list.First + list.Size * position, list.Size);
    return Allows(m_Layout->Bits, bitmap, selector, access);
}

NTSTATUS CFeatureChannelMap::ChannelCount(ULONG selector, PULONG count) const
{
    // A vendor selector has no channels unless an extension block was given.
    if (!count || !IsValid() || (IsVendorSelector(selector) && !m_HasExtension)) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG entries = EntryCount(selector);
    ULONG channels = 0;
    // Only channel entries are counted. When none is marked, a marked master counts as one
    // channel; when neither is marked, the call fails with STATUS_UNSUCCESSFUL.
    for (ULONG p = 1; p < entries; ++p) {
        channels += Has(selector, p) ? 1 : 0;
    }
    if (channels == 0) {
        *count = Has(selector, 0) ? 1 : 0;
        return *count ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
    }
    *count = channels;
    return STATUS_SUCCESS;
}

NTSTATUS CFeatureChannelMap::ResolvePosition(ULONG selector, ULONG index, ControlAccess access, BOOLEAN fallback,
                                             PULONG position) const
{
    ULONG count = 0;
    NTSTATUS status = ChannelCount(selector, &count);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    if (index >= count) {
        return STATUS_INVALID_PARAMETER;
    }
    // With several channels, index 0 is entry 1; a single counted channel starts at the master,
    // entry 0.
    ULONG p = count > 1 ? index + 1 : index;
    if (!Has(selector, p, access)) {
        // Only a single-channel control may move, and only to an entry that exists.
        if (!fallback || count != 1 || !Has(selector, p + 1, access)) {
            return STATUS_INVALID_PARAMETER;
        }
        ++p;
    }
    *position = p;
    return STATUS_SUCCESS;
}

NTSTATUS CFeatureChannelMap::ResolveChannel(ULONG selector, ULONG index, ControlAccess access,
                                            PUCHAR channelNumber) const
{
    // Standard selectors may always fall back to channel 1, and vendor selectors only when the
    // layout flag allows it.
    BOOLEAN fallback = !IsVendorSelector(selector) || (m_Layout->Flags & FeatureMapVendorMovesToChannelOne) != 0;
    ULONG position = 0;
    NTSTATUS status = ResolvePosition(selector, index, access, fallback, &position);
    // A position above 255 does not fit in the one-byte channel number.
    if (NT_SUCCESS(status) && (!channelNumber || position > kLargestChannelNumber)) {
        status = STATUS_INVALID_PARAMETER;
    }
    if (!NT_SUCCESS(status)) {
        // With this flag, every failure, including STATUS_UNSUCCESSFUL from a control that no
        // channel has, becomes STATUS_INVALID_PARAMETER.
        return (m_Layout->Flags & FeatureMapUnaddressableIsInvalid) ? STATUS_INVALID_PARAMETER : status;
    }
    *channelNumber =
        (m_Layout->Flags & FeatureMapSwapsSurroundPairs) ? Uac10ChannelNumber(position) : static_cast<UCHAR>(position);
    return STATUS_SUCCESS;
}

UCHAR CFeatureChannelMap::RangeChannel(ULONG selector) const
{
    ULONG count = 0;
    if (NT_SUCCESS(ChannelCount(selector, &count))) {
        // For example, with two channels where only entry 2 is marked, the search returns 2;
        // without any marked channel it returns 0, the master.
        for (ULONG channel = 1; channel <= count && channel <= kLargestChannelNumber; ++channel) {
            if (Has(selector, channel)) {
                return static_cast<UCHAR>(channel);
            }
        }
    }
    return 0;
}

BOOLEAN CFeatureChannelMap::HasControl(ULONG selector) const
{
    // Unlike ChannelCount, this search includes the master entry.
    ULONG entries = EntryCount(selector);
    for (ULONG p = 0; p < entries; ++p) {
        if (Has(selector, p)) {
            return TRUE;
        }
    }
    return FALSE;
}
