#include "Uac10Formats.h"

#include <ksmedia.h>

namespace {
// Widest subframe, in bytes, accepted for Type I.
constexpr UCHAR kMaxSubframeSize = 4;

// The first table index whose rate is not below `rate`, or kUac10RateTableSize.
ULONG SnapUp(ULONG rate)
{
    ULONG index = 0;
    while (index < kUac10RateTableSize && kUac10RateTable[index] < rate) {
        ++index;
    }
    return index;
}

// {XXXXXXXX-0000-0010-8000-00AA00389B71}
GUID SubFormat(ULONG data1) { return GUID{data1, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}}; }
}  // namespace

ULONG Uac10ChannelMask(ULONG channels, BOOLEAN capture)
{
    // These are the ksmedia speaker masks for mono (front center), stereo, quad, 5.1 and 7.1
    // surround; capture gets a mask only for 1 or 2 channels, and any other count gets 0.
    switch (channels) {
        case 1:
            return 0x4;
        case 2:
            return 0x3;
        case 4:
            return capture ? 0 : 0x33;
        case 6:
            return capture ? 0 : 0x3F;
        case 8:
            return capture ? 0 : 0x63F;
        default:
            return 0;
    }
}

NTSTATUS ParseUac10FormatType(const CDescriptorView& descriptor, Uac10FormatType* out)
{
    if (!out || descriptor.Length() < kFormatTypeMinLength || descriptor.Type() != kCsInterface ||
        descriptor.Subtype() != AsFormatType) {
        return STATUS_INVALID_PARAMETER;
    }
    // Offsets 3 to 7 hold bFormatType, bNrChannels, bSubframeSize, bBitResolution and
    // bSamFreqType.
    out->FormatType = descriptor.U8At(3);
    if (out->FormatType != kFormatTypeI && out->FormatType != kFormatTypeIII) {
        return STATUS_INVALID_PARAMETER;
    }
    out->Channels = descriptor.U8At(4);
    out->SubframeSize = descriptor.U8At(5);
    out->BitResolution = descriptor.U8At(6);
    out->RateCount = 0;
    UCHAR rateType = descriptor.U8At(7);
    // 0 means a continuous range: a 24-bit lower bound at byte 8 and an upper bound at byte 11.
    if (rateType == 0) {
        ULONG lower, upper;
        if (!descriptor.U24(8, &lower) || !descriptor.U24(11, &upper)) {
            return STATUS_INVALID_PARAMETER;
        }
        ULONG first = SnapUp(lower);
        ULONG last = SnapUp(upper);
        // A bound above every table rate rejects the descriptor.
        if (first == kUac10RateTableSize || last == kUac10RateTableSize) {
            return STATUS_INVALID_PARAMETER;
        }
        // A range given upside down still names the table entries between its bounds.
        if (first > last) {
            ULONG swap = first;
            first = last;
            last = swap;
        }
        // Both end indices are included, so the list runs from the first table rate not below one
        // bound to the first not below the other.
        for (ULONG i = first; i <= last; ++i) {
            out->Rates[out->RateCount++] = kUac10RateTable[i];
        }
        return STATUS_SUCCESS;
    }
    // Otherwise bSamFreqType counts discrete 24-bit rates from byte 8, three bytes apart;
    // RateCount is set only after all are read, so a short descriptor leaves it 0.
    for (ULONG i = 0; i < rateType; ++i) {
        if (!descriptor.U24(8 + 3 * i, &out->Rates[i])) {
            return STATUS_INVALID_PARAMETER;
        }
    }
    out->RateCount = rateType;
    return STATUS_SUCCESS;
}

BOOLEAN IsUsableUac10FormatType(const Uac10FormatType& type)
{
    if (type.FormatType != kFormatTypeI) {
        return TRUE;
    }
    return type.Channels != 0 && type.BitResolution != 0 && type.SubframeSize != 0 &&
           type.SubframeSize <= kMaxSubframeSize;
}

VOID MakePcmFormat(ULONG channels, ULONG sampleBytes, ULONG validBits, ULONG channelMask, EngineFormat* format)
{
    RtlZeroMemory(format, sizeof(*format));
    format->Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format->Format.nChannels = static_cast<WORD>(channels);
    // Example: 2 channels, subframe 4 and resolution 24 give nBlockAlign 8, wBitsPerSample 32 and
    // wValidBitsPerSample 24; the rate fields stay 0 until EnumerateUac10Formats fills them.
    format->Format.nBlockAlign = static_cast<WORD>(channels * sampleBytes);
    format->Format.wBitsPerSample = static_cast<WORD>(sampleBytes * 8);
    // 22, the bytes WAVEFORMATEXTENSIBLE adds after WAVEFORMATEX.
    format->Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    format->Samples.wValidBitsPerSample = static_cast<WORD>(validBits);
    format->dwChannelMask = channelMask;
    format->SubFormat = SubFormat(kSubFormatPcm);
}

VOID MakeUac10Format(const Uac10FormatType& type, ULONG channelMask, EngineFormat* format)
{
    MakePcmFormat(type.Channels, type.SubframeSize, type.BitResolution, channelMask, format);
}

NTSTATUS EnumerateUac10Formats(const Uac10FormatType& type, const EngineFormat& base, USHORT formatTag,
                               UCHAR alternateSetting, PFORMAT_SINK sink, PVOID context)
{
    // Type III is offered only when formatTag has one of these two bits set; otherwise nothing
    // reaches the sink and the call still succeeds.
    if (type.FormatType == kFormatTypeIII && !(formatTag & 0x0001) && !(formatTag & 0x2000)) {
        return STATUS_SUCCESS;
    }
    for (ULONG i = 0; i < type.RateCount; ++i) {
        EngineFormat format = base;
        format.Format.nSamplesPerSec = type.Rates[i];
        // Example: nBlockAlign 8 at 48000 Hz gives 384000 bytes per second.
        format.Format.nAvgBytesPerSec = base.Format.nBlockAlign * type.Rates[i];
        NTSTATUS status;
        if (type.FormatType == kFormatTypeI) {
            status = sink(context, &format, alternateSetting);
        } else {
            // Each Type III rate is offered twice, as AC-3 then WMA Pro over IEC 61937, keeping
            // the base's PCM layout; the first sink failure stops enumeration and is returned.
            format.SubFormat = SubFormat(kSubFormatIec61937Ac3);
            status = sink(context, &format, alternateSetting);
            if (NT_SUCCESS(status)) {
                format.SubFormat = SubFormat(kSubFormatIec61937WmaPro);
                status = sink(context, &format, alternateSetting);
            }
        }
        if (!NT_SUCCESS(status)) {
            return status;
        }
    }
    return STATUS_SUCCESS;
}
