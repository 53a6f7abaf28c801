#include "Uac10FeatureMap.h"

#include "Uac10Requests.h"

namespace {
constexpr ULONG kFeatureControlsOffset = 6;

BOOLEAN BitSet(ULONG entry, ULONG bit) { return bit < 16 && (entry >> bit & 1) != 0; }
}  // namespace

NTSTATUS ParseFeatureExtension(const UCHAR* bytes, ULONG received, FeatureExtension* out)
{
    if (!bytes || !out || received < kFeatureExtensionHeader) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG length = static_cast<ULONG>(bytes[16] | bytes[17] << 8);
    UCHAR controlSize = bytes[18];
    if (length < kFeatureExtensionHeader || length > received || controlSize == 0) {
        return STATUS_INVALID_PARAMETER;
    }
    out->Bytes = bytes;
    out->Length = length;
    out->ControlSize = controlSize;
    out->BitmapCount = (length - kFeatureExtensionHeader) / controlSize;
    return STATUS_SUCCESS;
}

CFeatureControlMap::CFeatureControlMap(const CDescriptorView& descriptor, const FeatureExtension* extension)
    : m_Descriptor(descriptor), m_Extension(extension), m_ControlSize(0), m_EntryCount(0)
{
    if (descriptor.Type() == kCsInterface && descriptor.Subtype() == AcFeatureUnit &&
        descriptor.Length() >= kFeatureUnitMinLength) {
        m_ControlSize = descriptor.U8At(5);
        if (m_ControlSize) {
            m_EntryCount = (descriptor.Length() - kFeatureUnitMinLength) / m_ControlSize;
        }
    }
}

// Entries of the map for this selector: bmaControls or the extension's bitmaps.
ULONG CFeatureControlMap::Positions(ULONG selector) const
{
    if (!IsVendorSelector(selector)) {
        return m_EntryCount;
    }
    return m_Extension ? m_Extension->BitmapCount : 0;
}

BOOLEAN CFeatureControlMap::Has(ULONG selector, ULONG position) const
{
    if (position >= Positions(selector)) {
        return FALSE;
    }
    if (IsVendorSelector(selector)) {
        if (m_Extension->ControlSize != 2) {
            return TRUE;
        }
        const UCHAR* bitmap = m_Extension->Bytes + kFeatureExtensionHeader + 2 * position;
        return BitSet(static_cast<ULONG>(bitmap[0] | bitmap[1] << 8), (selector & 0x7F) - 1);
    }
    ULONG offset = kFeatureControlsOffset + position * m_ControlSize;
    ULONG entry = m_ControlSize == 1 ? m_Descriptor.U8At(offset) : m_Descriptor.U16At(offset);
    return selector != 0 && BitSet(entry, selector - 1);
}

NTSTATUS CFeatureControlMap::ChannelCount(ULONG selector, PULONG count) const
{
    if (!count || !IsValid() || (IsVendorSelector(selector) && !m_Extension)) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG positions = Positions(selector);
    ULONG channels = 0;
    for (ULONG p = 1; p < positions; ++p) {
        channels += Has(selector, p) ? 1 : 0;
    }
    if (channels == 0) {
        *count = Has(selector, 0) ? 1 : 0;
        return *count ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
    }
    *count = channels;
    return STATUS_SUCCESS;
}

NTSTATUS CFeatureControlMap::ResolveChannel(ULONG selector, ULONG index, PUCHAR channelNumber) const
{
    ULONG count = 0;
    NTSTATUS status = ChannelCount(selector, &count);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    if (index >= count || !channelNumber) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG position = count > 1 ? index + 1 : index;
    // A single-channel control lives on the master when the master has it, else on channel 1;
    // the fallback is taken only when that entry exists.
    if (!Has(selector, position)) {
        if (count == 1 && Has(selector, position + 1)) {
            ++position;
        } else {
            return STATUS_INVALID_PARAMETER;
        }
    }
    *channelNumber = Uac10ChannelNumber(position);
    return STATUS_SUCCESS;
}

UCHAR CFeatureControlMap::RangeChannel(ULONG selector) const
{
    ULONG count = 0;
    if (NT_SUCCESS(ChannelCount(selector, &count))) {
        for (ULONG channel = 1; channel <= count; ++channel) {
            if (Has(selector, channel)) {
                return static_cast<UCHAR>(channel);
            }
        }
    }
    return 0;
}

BOOLEAN CFeatureControlMap::HasControl(ULONG selector) const
{
    ULONG positions = Positions(selector);
    for (ULONG p = 0; p < positions; ++p) {
        if (Has(selector, p)) {
            return TRUE;
        }
    }
    return FALSE;
}
