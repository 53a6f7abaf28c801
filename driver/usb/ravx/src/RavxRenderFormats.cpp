/*
 * Defines the formats the render stream adds for some endpoint kinds, each a 16-bit stereo
 * extensible record paired with its alternate setting. Also turns a stream format into codec
 * register writes for its rate and its PCM or non-PCM data.
 */
#include "RavxRenderFormats.h"

#include <ksmedia.h>

namespace {
constexpr GUID kAc3SubFormat = {0x00000092, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

constexpr EngineFormat Stereo16(ULONG rate, USHORT cbSize, ULONG mask, const GUID& subFormat)
{
    EngineFormat f{};
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.Format.nChannels = 2;
    f.Format.nSamplesPerSec = rate;
    // Two channels of two bytes each: 48000 Hz gives 192000 bytes a second.
    f.Format.nAvgBytesPerSec = rate * 4;
    f.Format.nBlockAlign = 4;
    f.Format.wBitsPerSample = 16;
    f.Format.cbSize = cbSize;
    f.Samples.wValidBitsPerSample = 16;
    f.dwChannelMask = mask;
    f.SubFormat = subFormat;
    return f;
}
}  // namespace

// The AC-3 records carry cbSize 0: an alternate-setting search compares only their first 18
// bytes.
const RavxAddedFormat kRavxPcm96k = {Stereo16(96000, 22, 3, KSDATAFORMAT_SUBTYPE_PCM), 5};
const RavxAddedFormat kRavxAc3Formats[3] = {
    {Stereo16(44100, 0, 0, kAc3SubFormat), 2},
    {Stereo16(48000, 0, 0, kAc3SubFormat), 2},
    {Stereo16(96000, 0, 0, kAc3SubFormat), 5},
};

ULONG RavxFormatRegisterWrites(const EngineFormat& format, RavxRegisterWrite writes[2])
{
    ULONG count = 0;
    for (const RavxRateSetting& setting : kRavxRateSettings) {
        if (setting.Rate == format.Format.nSamplesPerSec) {
            // Only rates listed in kRavxRateSettings add a rate write; for 32000 Hz only the write
            // below is made, so count is 1.
            writes[count++] = {0, setting.Value, kRavxRateMask};
            break;
        }
    }
    // For extensible formats the tag is the low 16 bits of the subformat's Data1, so the AC-3
    // records give 0x0092, which is not PCM, and the non-PCM bit is set.
    const USHORT tag = format.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE
                           ? static_cast<USHORT>(format.SubFormat.Data1 & 0xFFFF)
                           : format.Format.wFormatTag;
    writes[count++] = {0, static_cast<USHORT>(tag == WAVE_FORMAT_PCM ? 0 : kRavxNonPcmBit), kRavxNonPcmBit};
    return count;
}
