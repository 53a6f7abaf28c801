#include "Uac20Formats.h"

namespace {
constexpr UCHAR kMaxSubslotSize = 4;

GUID SubFormat(ULONG data1) { return GUID{data1, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}}; }
}  // namespace

BOOLEAN IsUsableUac20Format(const Uac20StreamGeneral& general, const Uac20FormatType& type)
{
    if (general.FormatType != kFormatTypeI) {
        return TRUE;
    }
    return general.Channels != 0 && type.BitResolution != 0 && type.SubslotSize != 0 &&
           type.SubslotSize <= kMaxSubslotSize;
}

VOID MakeUac20Format(const Uac20StreamGeneral& general, const Uac20FormatType& type, EngineFormat* format)
{
    MakePcmFormat(general.Channels, type.SubslotSize, type.BitResolution, general.ChannelConfig, format);
}

NTSTATUS EnumerateUac20Formats(const ULONG* rates, ULONG rateCount, const EngineFormat& base, UCHAR formatType,
                               ULONG formats, UCHAR alternateSetting, PDSD_RATE_CHECK dsdCheck, PFORMAT_SINK sink,
                               PVOID context)
{
    for (ULONG i = 0; i < rateCount; ++i) {
        EngineFormat format = base;
        format.Format.nSamplesPerSec = rates[i];
        // Each rate starts from a copy of the base, so block alignment stays the same: 8-byte
        // blocks at 48000 give 384000 bytes per second.
        format.Format.nAvgBytesPerSec = base.Format.nBlockAlign * rates[i];
        NTSTATUS status = STATUS_SUCCESS;
        if (formatType == kFormatTypeI) {
            // PCM takes precedence, so when both flags are set only the PCM format is offered.
            if (formats & kUac20PcmFormat) {
                format.SubFormat = SubFormat(kSubFormatPcm);
                status = sink(context, &format, alternateSetting);
            } else if ((formats & kUac20RawDataFormats) && dsdCheck && dsdCheck(context, rates[i], alternateSetting)) {
                format.SubFormat = SubFormat(kSubFormatDsd);
                status = sink(context, &format, alternateSetting);
            }
        } else if (formatType == kFormatTypeIII) {
            if (formats & kUac20Ac3Format) {
                format.SubFormat = SubFormat(kSubFormatIec61937Ac3);
                status = sink(context, &format, alternateSetting);
            }
            if (NT_SUCCESS(status) && (formats & kUac20WmaProFormat)) {
                format.SubFormat = SubFormat(kSubFormatIec61937WmaPro);
                status = sink(context, &format, alternateSetting);
            }
        }
        // The first sink failure stops enumeration and is returned.
        if (!NT_SUCCESS(status)) {
            return status;
        }
    }
    return STATUS_SUCCESS;
}
