#include "Uac20FeatureMap.h"

#include "Uac10Requests.h"

namespace {
ULONG ReadU32(const UCHAR* p)
{
    return static_cast<ULONG>(p[0]) | static_cast<ULONG>(p[1]) << 8 | static_cast<ULONG>(p[2]) << 16 |
           static_cast<ULONG>(p[3]) << 24;
}
}  // namespace

CUac20FeatureMap::CUac20FeatureMap(const CDescriptorView& descriptor, const Feature20Extension* extension)
    : m_Descriptor(descriptor), m_Extension(extension), m_EntryCount(0)
{
    // The entries lie between byte 5 and the closing iFeature byte.
    if (descriptor.Type() == kCsInterface && descriptor.Subtype() == AcFeatureUnit &&
        descriptor.Length() >= kFeatureUnit20MinLength) {
        m_EntryCount = (descriptor.Length() - 6) / sizeof(ULONG);
    }
}

ULONG CUac20FeatureMap::EntryCount(ULONG selector) const
{
    if (IsVendorSelector(selector)) {
        return m_Extension ? m_Extension->BitmapCount : 0;
    }
    return m_EntryCount;
}

ULONG CUac20FeatureMap::Bitmap(ULONG selector, ULONG position) const
{
    if (position >= EntryCount(selector)) {
        return 0;
    }
    if (IsVendorSelector(selector)) {
        return ReadU32(m_Extension->Bytes + kFeature20ExtensionHeader + sizeof(ULONG) * position);
    }
    return ReadU32(m_Descriptor.Bytes() + kFeatureControlsOffset + sizeof(ULONG) * position);
}

NTSTATUS CUac20FeatureMap::ChannelCount(ULONG selector, PULONG count) const
{
    if (!count || !IsValid() || (IsVendorSelector(selector) && !m_Extension)) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG entries = EntryCount(selector);
    ULONG channels = 0;
    for (ULONG p = 1; p < entries; ++p) {
        if (PairPresent(Bitmap(selector, p), selector)) {
            ++channels;
        }
    }
    if (channels > 0) {
        *count = channels;
        return STATUS_SUCCESS;
    }
    if (entries > 0 && PairPresent(Bitmap(selector, 0), selector)) {
        *count = 1;
        return STATUS_SUCCESS;
    }
    *count = 0;
    return STATUS_UNSUCCESSFUL;
}

NTSTATUS CUac20FeatureMap::ResolveChannel(ULONG selector, ULONG index, BOOLEAN write, PUCHAR channelNumber) const
{
    ULONG count = 0;
    NTSTATUS status = ChannelCount(selector, &count);
    if (!NT_SUCCESS(status) || !channelNumber) {
        return STATUS_INVALID_PARAMETER;
    }
    auto allowed = [&](ULONG position) {
        ULONG bitmap = Bitmap(selector, position);
        return write ? PairWritable(bitmap, selector) : PairReadable(bitmap, selector);
    };
    ULONG position = count > 1 ? index + 1 : index;
    if (!allowed(position)) {
        // A single channel may live in the master or in channel 1; vendor selectors need the
        // block's own entry.
        if (IsVendorSelector(selector) || count != 1 || !allowed(position + 1)) {
            return STATUS_INVALID_PARAMETER;
        }
        ++position;
    }
    if (position > 0xFF) {
        return STATUS_INVALID_PARAMETER;
    }
    *channelNumber = static_cast<UCHAR>(position);
    return STATUS_SUCCESS;
}

UCHAR CUac20FeatureMap::RangeChannel(ULONG selector) const
{
    ULONG count = 0;
    ChannelCount(selector, &count);
    for (ULONG p = 1; p <= count && p < EntryCount(selector) && p <= 0xFF; ++p) {
        if (PairPresent(Bitmap(selector, p), selector)) {
            return static_cast<UCHAR>(p);
        }
    }
    return 0;
}

BOOLEAN CUac20FeatureMap::HasControl(ULONG selector) const
{
    for (ULONG p = 0; p < EntryCount(selector); ++p) {
        if (PairPresent(Bitmap(selector, p), selector)) {
            return TRUE;
        }
    }
    return FALSE;
}
