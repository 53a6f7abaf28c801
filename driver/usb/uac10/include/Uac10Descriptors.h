// Reading the device's class-specific descriptors. Every byte here came from the device, so
// every field read is checked against the descriptor's own bLength, and every walk is bounded by
// the bytes actually received.
#pragma once
#include <usb100.h>

#include "UsbAudioClass.h"

// Smallest valid lengths of the fixed parts.
constexpr ULONG kInputTerminalLength = 12;
constexpr ULONG kOutputTerminalLength = 9;
constexpr ULONG kFeatureUnitMinLength = 7;  // header, bControlSize, iFeature
constexpr ULONG kAsGeneralLength = 7;
constexpr ULONG kFormatTypeMinLength = 8;  // up to bSamFreqType
constexpr ULONG kInterfaceLength = 9;

// A read-only view of one descriptor: fields outside bLength read as absent.
class CDescriptorView {
public:
    CDescriptorView() : m_Bytes(nullptr), m_Length(0) {}
    // length: the bytes that are known to be readable at `bytes`; the view then trusts only
    // min(bLength, length).
    CDescriptorView(const VOID* bytes, ULONG length);

    BOOLEAN IsValid() const { return m_Bytes != nullptr; }
    const UCHAR* Bytes() const { return m_Bytes; }
    ULONG Length() const { return m_Length; }
    UCHAR Type() const { return m_Length > 1 ? m_Bytes[1] : 0; }
    UCHAR Subtype() const { return m_Length > 2 ? m_Bytes[2] : 0; }
    BOOLEAN Has(ULONG offset, ULONG size) const { return offset <= m_Length && size <= m_Length - offset; }

    // Each returns FALSE and leaves 0 when the field does not lie inside the descriptor.
    BOOLEAN U8(ULONG offset, UCHAR* value) const;
    BOOLEAN U16(ULONG offset, USHORT* value) const;
    BOOLEAN U24(ULONG offset, ULONG* value) const;
    // Field value or 0 when absent, for fields whose presence the caller has checked.
    UCHAR U8At(ULONG offset) const;
    USHORT U16At(ULONG offset) const;

private:
    const UCHAR* m_Bytes;
    ULONG m_Length;
};

// Walks consecutive descriptors. Next() refuses a descriptor shorter than 2 bytes (3 when
// minimumLength says so) or one that runs past the end; the walk then reports Malformed().
class CDescriptorWalker {
public:
    CDescriptorWalker(const VOID* start, ULONG length, ULONG minimumLength = 2);

    // The next whole descriptor; FALSE at the end or on a malformed length.
    BOOLEAN Next(CDescriptorView* view);
    BOOLEAN Malformed() const { return m_Malformed; }
    // Bytes from the current position (the next descriptor) to the end.
    ULONG Remaining() const { return m_Length - m_Offset; }
    const UCHAR* Position() const { return m_Start + m_Offset; }

private:
    const UCHAR* m_Start;
    ULONG m_Length;
    ULONG m_Offset;
    ULONG m_MinimumLength;
    BOOLEAN m_Malformed;
};

// The configuration descriptor's total length, bounded by what the caller holds; 0 when the
// header itself is short.
ULONG ConfigurationLength(PUSB_CONFIGURATION_DESCRIPTOR config, ULONG bytesHeld);

// The first interface descriptor of the given class and subclass at or after `from` (an offset
// into the configuration); null when there is none. A malformed descriptor ends the search.
PUSB_INTERFACE_DESCRIPTOR FindAudioInterface(const UCHAR* configuration, ULONG totalLength, ULONG from, UCHAR subclass);
