/*
 * Switches the first two channels between processed and bypass audio in two consecutive linear
 * ramps of fadeFrames each: the outgoing signal falls from 1 to 0, then the incoming one rises
 * from 0 to 1. For example, with fadeFrames 3 the gains are 1, 0.5, 0, then 0, 0.5, 1.
 */
#include "effects/BypassCrossfade.h"

VOID ApplyBypassCrossfade(FLOAT* const* out, FLOAT* const* bypass, ULONG frames, ULONG fadeFrames,
                          BypassCrossfadeDirection direction)
{
    const ULONG fade = fadeFrames;
    const FLOAT h = static_cast<FLOAT>(fade - 1);
    const BOOLEAN toBypass = direction == BypassCrossfadeDirection::ToBypass;
    for (ULONG c = 0; c < 2; ++c) {
        // Toward processed audio, frames after 2 x fade are left as they are, since out already
        // holds the processed signal.
        for (ULONG i = 0; i < frames && (toBypass || i < 2 * fade); ++i) {
            if (!toBypass) {
                out[c][i] = i < fade ? (1.0f - i / h) * bypass[c][i] : out[c][i] * ((i - fade) / h);
            } else if (i < fade) {
                out[c][i] = out[c][i] * (1.0f - i / h);
            } else if (i < 2 * fade) {
                out[c][i] = bypass[c][i] * ((i - fade) / h);
            } else {
                out[c][i] = bypass[c][i];
            }
        }
    }
}
