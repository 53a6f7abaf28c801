/*
 * Decodes Class 2.0 byte layouts into plain values: stream and format descriptors, the feature
 * extension block, RANGE replies for feature and clock controls, and the valid-alternate-setting
 * bitmap. Multi-byte fields are little-endian. Each parser checks type, subtype or length first
 * and returns a failure status when the check does not pass.
 */
#include "Uac20Descriptors.h"

namespace {
constexpr ULONG kSelectorsPerBitmap = 16;
constexpr ULONG kSubRangeHeader = 2;
constexpr ULONG kClockSubRangeSize = 12;
constexpr ULONG kMaxAltControlSize = 4;

ULONG ReadU32(const UCHAR* p)
{
    return static_cast<ULONG>(p[0]) | static_cast<ULONG>(p[1]) << 8 | static_cast<ULONG>(p[2]) << 16 |
           static_cast<ULONG>(p[3]) << 24;
}

// A one-byte value is read as signed 8-bit and any other size as signed 16-bit, so FF gives -1 and
// bytes 00 FF give -256.
LONG SignExtend(const UCHAR* p, ULONG size)
{
    if (size == 1) {
        return static_cast<CHAR>(p[0]);
    }
    return static_cast<SHORT>(p[0] | p[1] << 8);
}
}  // namespace

// Each selector owns two bits, counted from selector 1 at bit 0 and wrapping every 16 selectors:
// selector 3 uses bits 4 and 5, and selector 17 uses bits 0 and 1. The low bit of a pair means
// readable and the high bit means writable.
ULONG ControlPairShift(ULONG selector) { return 2 * ((selector - 1) % kSelectorsPerBitmap); }
BOOLEAN PairReadable(ULONG bitmap, ULONG selector) { return (bitmap >> ControlPairShift(selector) & 1) != 0; }
BOOLEAN PairWritable(ULONG bitmap, ULONG selector) { return (bitmap >> ControlPairShift(selector) & 2) != 0; }
BOOLEAN PairPresent(ULONG bitmap, ULONG selector) { return (bitmap >> ControlPairShift(selector) & 3) != 0; }

NTSTATUS ParseUac20StreamGeneral(const CDescriptorView& descriptor, Uac20StreamGeneral* out)
{
    if (descriptor.Type() != kCsInterface || descriptor.Subtype() != AsGeneral ||
        descriptor.Length() < kAsGeneral20Length) {
        return STATUS_INVALID_PARAMETER;
    }
    const UCHAR* d = descriptor.Bytes();
    out->TerminalLink = d[3];
    out->FormatType = d[5];
    out->Formats = ReadU32(d + 6);
    out->Channels = d[10];
    out->ChannelConfig = ReadU32(d + 11);
    return STATUS_SUCCESS;
}

NTSTATUS ParseUac20FormatType(const CDescriptorView& descriptor, Uac20FormatType* out)
{
    if (descriptor.Type() != kCsInterface || descriptor.Subtype() != AsFormatType ||
        descriptor.Length() < kFormatType20Length) {
        return STATUS_INVALID_PARAMETER;
    }
    out->FormatType = descriptor.U8At(3);
    out->SubslotSize = descriptor.U8At(4);
    out->BitResolution = descriptor.U8At(5);
    return STATUS_SUCCESS;
}

NTSTATUS ParseFeature20Extension(const UCHAR* bytes, ULONG received, Feature20Extension* out)
{
    if (!bytes || received < kFeature20ExtensionHeader) {
        return STATUS_INVALID_PARAMETER;
    }
    // The block's own 16-bit length at bytes 16 and 17 counts only up to what arrived. The
    // four-byte bitmaps after the header are counted from the smaller of the two lengths.
    ULONG own = static_cast<ULONG>(bytes[16] | bytes[17] << 8);
    ULONG usable = own < received ? own : received;
    if (usable < kFeature20ExtensionHeader) {
        return STATUS_INVALID_PARAMETER;
    }
    out->Bytes = bytes;
    out->BitmapCount = (usable - kFeature20ExtensionHeader) / sizeof(ULONG);
    return STATUS_SUCCESS;
}

NTSTATUS ParseFeatureRange(const UCHAR* bytes, ULONG received, ULONG valueSize, PLONG minimum, PLONG maximum,
                           PLONG resolution)
{
    if (!bytes || (valueSize != 1 && valueSize != 2) || received < kSubRangeHeader + 3 * valueSize) {
        return STATUS_INVALID_BUFFER_SIZE;
    }
    // Only a reply with exactly one sub-range is accepted.
    if ((bytes[0] | bytes[1] << 8) != 1) {
        return STATUS_UNSUCCESSFUL;
    }
    const UCHAR* range = bytes + kSubRangeHeader;
    *minimum = SignExtend(range, valueSize);
    *maximum = SignExtend(range + valueSize, valueSize);
    *resolution = SignExtend(range + 2 * valueSize, valueSize);
    return STATUS_SUCCESS;
}

NTSTATUS ParseClockRanges(const UCHAR* bytes, ULONG received, ULONG count, PULONG rates)
{
    // With 26 bytes received, (26 - 2) / 12 = 2 sub-ranges fit, so a count of 3 is refused.
    if (!bytes || !rates || count > kMaxClockSubRanges || received < kSubRangeHeader ||
        (received - kSubRangeHeader) / kClockSubRangeSize < count) {
        return STATUS_INVALID_BUFFER_SIZE;
    }
    NTSTATUS status = STATUS_SUCCESS;
    for (ULONG i = 0; i < count; ++i) {
        const UCHAR* range = bytes + kSubRangeHeader + kClockSubRangeSize * i;
        ULONG low = ReadU32(range);
        ULONG high = ReadU32(range + 4);
        ULONG step = ReadU32(range + 8);
        // Only discrete entries, where low equals high and step is zero, give a rate. Any other
        // entry makes the call fail, but the loop still fills the remaining discrete entries.
        if (low == high && step == 0) {
            rates[i] = high;
        } else {
            status = STATUS_INVALID_PARAMETER;
        }
    }
    return status;
}

BOOLEAN AltSettingInBitmap(const UCHAR* bytes, ULONG received, ULONG alternateSetting)
{
    if (!bytes || received < 1) {
        return FALSE;
    }
    ULONG size = bytes[0];
    // Byte 0 is the bitmap size, which may be at most four bytes and must fit in what arrived.
    // Setting 9 with size 2 is bit 1 of byte 2.
    if (size > kMaxAltControlSize || received - 1 < size || alternateSetting >= 8 * size) {
        return FALSE;
    }
    return (bytes[1 + alternateSetting / 8] >> (alternateSetting % 8) & 1) != 0;
}
