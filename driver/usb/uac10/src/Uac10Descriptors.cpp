/*
 * Gives bounded access to USB descriptor bytes and steps through packed descriptor runs. A view is
 * clamped to both its own bLength and the bytes supplied, and its readers return zero outside it;
 * the walker hands out one view per descriptor and latches a malformed flag that ends the walk.
 * ConfigurationLength and FindAudioInterface use these to locate an audio interface of a given
 * subclass.
 */
#include "Uac10Descriptors.h"

CDescriptorView::CDescriptorView(const VOID* bytes, ULONG length) : m_Bytes(nullptr), m_Length(0)
{
    const UCHAR* data = static_cast<const UCHAR*>(bytes);
    if (data && length > 0) {
        m_Bytes = data;
        // The length is the smaller of bLength and the supplied length: bLength 9 with 6 bytes
        // supplied gives a 6-byte view.
        m_Length = data[0] < length ? data[0] : length;
    }
}

// Sets *value to 0 first, so a failed read leaves 0; U8At and U16At rely on this to return 0 out
// of range.
BOOLEAN CDescriptorView::U8(ULONG offset, UCHAR* value) const
{
    *value = 0;
    if (!Has(offset, 1)) {
        return FALSE;
    }
    *value = m_Bytes[offset];
    return TRUE;
}

// Reads little-endian, as USB stores multi-byte descriptor fields.
BOOLEAN CDescriptorView::U16(ULONG offset, USHORT* value) const
{
    *value = 0;
    if (!Has(offset, 2)) {
        return FALSE;
    }
    *value = static_cast<USHORT>(m_Bytes[offset] | m_Bytes[offset + 1] << 8);
    return TRUE;
}

BOOLEAN CDescriptorView::U24(ULONG offset, ULONG* value) const
{
    *value = 0;
    if (!Has(offset, 3)) {
        return FALSE;
    }
    *value = static_cast<ULONG>(m_Bytes[offset]) | static_cast<ULONG>(m_Bytes[offset + 1]) << 8 |
             static_cast<ULONG>(m_Bytes[offset + 2]) << 16;
    return TRUE;
}

UCHAR CDescriptorView::U8At(ULONG offset) const
{
    UCHAR value;
    U8(offset, &value);
    return value;
}

USHORT CDescriptorView::U16At(ULONG offset) const
{
    USHORT value;
    U16(offset, &value);
    return value;
}

// A floor of 2 keeps every step advancing; a zero bLength would otherwise never move the offset.
CDescriptorWalker::CDescriptorWalker(const VOID* start, ULONG length, ULONG minimumLength)
    : m_Start(static_cast<const UCHAR*>(start)),
      m_Length(start ? length : 0),
      m_Offset(0),
      m_MinimumLength(minimumLength < 2 ? 2 : minimumLength),
      m_Malformed(FALSE)
{}

BOOLEAN CDescriptorWalker::Next(CDescriptorView* view)
{
    if (m_Malformed || m_Offset >= m_Length) {
        return FALSE;
    }
    ULONG remaining = m_Length - m_Offset;
    ULONG length = m_Start[m_Offset];
    // Example: 5 bytes remain and bLength is 9, so the walk is flagged malformed and stops; the
    // flag sticks for every later call.
    if (length < m_MinimumLength || length > remaining) {
        m_Malformed = TRUE;
        return FALSE;
    }
    *view = CDescriptorView(m_Start + m_Offset, length);
    m_Offset += length;
    return TRUE;
}

ULONG ConfigurationLength(PUSB_CONFIGURATION_DESCRIPTOR config, ULONG bytesHeld)
{
    if (!config || bytesHeld < sizeof(USB_CONFIGURATION_DESCRIPTOR)) {
        return 0;
    }
    ULONG total = config->wTotalLength;
    // wTotalLength is used only up to the bytes actually held.
    return total < bytesHeld ? total : bytesHeld;
}

PUSB_INTERFACE_DESCRIPTOR FindAudioInterface(const UCHAR* configuration, ULONG totalLength, ULONG from, UCHAR subclass)
{
    if (!configuration || from >= totalLength) {
        return nullptr;
    }
    CDescriptorWalker walker(configuration + from, totalLength - from);
    CDescriptorView view;
    while (walker.Next(&view)) {
        // Offsets 5 and 6 are bInterfaceClass and bInterfaceSubClass; the first match wins, and
        // malformed data just ends the search with nullptr.
        if (view.Type() == USB_INTERFACE_DESCRIPTOR_TYPE && view.Length() >= kInterfaceLength &&
            view.U8At(5) == kAudioClass && view.U8At(6) == subclass) {
            return reinterpret_cast<PUSB_INTERFACE_DESCRIPTOR>(const_cast<UCHAR*>(view.Bytes()));
        }
    }
    return nullptr;
}
