#pragma once

#include <wdm.h>

// Cross-fade of the two front channels between a bypass path and a processed path, written into
// whichever set is the block's output. fadeFrames is the length of each half of the fade: the old
// path fades out over it, then the new one fades in over the next fadeFrames frames.
enum class BypassCrossfadeDirection { ToProcessed, ToBypass };

VOID ApplyBypassCrossfade(FLOAT* const* out, FLOAT* const* bypass, ULONG frames, ULONG fadeFrames,
                          BypassCrossfadeDirection direction);
