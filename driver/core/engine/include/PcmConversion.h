// Conversion between a block of interleaved integer PCM and the engine's planar float channels.
//
// Scaling: 16-bit samples x 2^-15, packed 24-bit samples / 2^23, 32-bit samples x 2^-31; back
// the other way with saturation to the sample width. Float to integer truncates toward zero at
// every width, 24-bit included, so a block passed through at unity gain comes back bit-exact
// for 16- and 24-bit samples (and for 32-bit samples that fit the float mantissa).
#pragma once
#include "AudioProcessor.h"

// True when a block of this format can be converted: integer widths 16, 24 or 32, 1 to 8
// channels, and frames whose nBlockAlign holds every channel's sample.
BOOLEAN CanConvertPcm(const EngineFormat& format);

// buffer (frames x nBlockAlign bytes) -> work (interleaved) -> planes[channel][frame].
// frames must not exceed kEngineBlockFrames and the format must pass CanConvertPcm.
VOID PcmToFloat(const VOID* buffer, ULONG frames, const EngineFormat& format, FLOAT* work, FLOAT* const* planes);
// planes -> work (interleaved) -> buffer.
VOID FloatToPcm(VOID* buffer, ULONG frames, const EngineFormat& format, FLOAT* work, FLOAT* const* planes);
