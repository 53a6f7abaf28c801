#include "PcmConversion.h"

#include <ipps.h>

namespace {

constexpr int kScale16 = 15;
constexpr int kScale24 = 23;
constexpr int kScale32 = 31;
constexpr LONG kInt24Min = -(1 << 23);
constexpr LONG kInt24Max = (1 << 23) - 1;
// 24-bit output goes through a small stack chunk of 32-bit values (see FloatToPcm).
constexpr ULONG kChunkSamples = 128;

// The kit's packed 24-bit conversion rounds to nearest; the engine truncates toward zero as it
// does for the other widths, so convert to 32-bit with truncation and saturate to 24 bits.
VOID FloatTo24(const FLOAT* work, ULONG samples, UCHAR* out)
{
    Ipp32s chunk[kChunkSamples];
    for (ULONG done = 0; done < samples;) {
        ULONG count = samples - done < kChunkSamples ? samples - done : kChunkSamples;
        ippsConvert_32f32s_Sfs(work + done, chunk, static_cast<int>(count), ippRndZero, -kScale24);
        for (ULONG i = 0; i < count; ++i) {
            LONG value = chunk[i] < kInt24Min ? kInt24Min : (chunk[i] > kInt24Max ? kInt24Max : chunk[i]);
            UCHAR* p = out + (done + i) * 3;
            p[0] = static_cast<UCHAR>(value);
            p[1] = static_cast<UCHAR>(value >> 8);
            p[2] = static_cast<UCHAR>(value >> 16);
        }
        done += count;
    }
}

}  // namespace

BOOLEAN CanConvertPcm(const EngineFormat& format)
{
    ULONG bits = format.Format.wBitsPerSample;
    ULONG channels = format.Format.nChannels;
    if (bits != 16 && bits != 24 && bits != 32) {
        return FALSE;
    }
    if (channels == 0 || channels > kEngineMaxChannels) {
        return FALSE;
    }
    // The conversions read samples back to back: a frame with padding or a container wider than
    // the sample would be read from the wrong offsets.
    return format.Format.nBlockAlign == channels * (bits / 8);
}

VOID PcmToFloat(const VOID* buffer, ULONG frames, const EngineFormat& format, FLOAT* work, FLOAT* const* planes)
{
    int channels = format.Format.nChannels;
    int samples = static_cast<int>(frames) * channels;
    switch (format.Format.wBitsPerSample) {
        case 16:
            ippsConvert_16s32f_Sfs(static_cast<const Ipp16s*>(buffer), work, samples, kScale16);
            break;
        case 24:
            ippsConvert_24s32f_Sfs(static_cast<const Ipp8u*>(buffer), work, samples, kScale24);
            break;
        case 32:
            ippsConvert_32s32f_Sfs(static_cast<const Ipp32s*>(buffer), work, samples, kScale32);
            break;
        default:
            break;
    }
    ippsDeinterleave_32f(work, channels, static_cast<int>(frames), planes);
}

VOID FloatToPcm(VOID* buffer, ULONG frames, const EngineFormat& format, FLOAT* work, FLOAT* const* planes)
{
    int channels = format.Format.nChannels;
    int samples = static_cast<int>(frames) * channels;
    ippsInterleave_32f(planes, channels, static_cast<int>(frames), work);
    switch (format.Format.wBitsPerSample) {
        case 16:
            ippsConvert_32f16s_Sfs(work, static_cast<Ipp16s*>(buffer), samples, ippRndZero, -kScale16);
            break;
        case 24:
            FloatTo24(work, static_cast<ULONG>(samples), static_cast<UCHAR*>(buffer));
            break;
        case 32:
            ippsConvert_32f32s_Sfs(work, static_cast<Ipp32s*>(buffer), samples, ippRndZero, -kScale32);
            break;
        default:
            break;
    }
}
