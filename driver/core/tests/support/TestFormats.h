// The extensible formats driver tests hand to engines, streams and the ASIO rules.
#pragma once
#include "HalInterfaces.h"

namespace drivertest {

// The header fields a format names: no block alignment or byte rate, as a client may send it.
inline EngineFormat ExtensibleFormat(USHORT channels, ULONG rate, USHORT containerBits, USHORT validBits,
                                     const GUID& subFormat)
{
    EngineFormat f = {};
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.Format.nChannels = channels;
    f.Format.nSamplesPerSec = rate;
    f.Format.wBitsPerSample = containerBits;
    f.Format.cbSize = WAVEFORMATEXTENSIBLE_EXTRA;
    f.Samples.wValidBitsPerSample = validBits;
    f.SubFormat = subFormat;
    return f;
}

// A complete PCM format: block alignment and byte rate follow from the container.
inline EngineFormat PcmFormat(USHORT channels, ULONG rate, USHORT containerBits, USHORT validBits)
{
    EngineFormat f = ExtensibleFormat(channels, rate, containerBits, validBits, KSDATAFORMAT_SUBTYPE_PCM);
    f.Format.nBlockAlign = static_cast<USHORT>(channels * containerBits / 8);
    f.Format.nAvgBytesPerSec = rate * f.Format.nBlockAlign;
    return f;
}

}  // namespace drivertest
