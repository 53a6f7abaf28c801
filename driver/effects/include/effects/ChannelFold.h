// Folding of planar multichannel audio down to two channels.
#pragma once
#include <wdm.h>

// Folds `inputChannels` planar channels to `outputChannels` in place. Only the fold to two
// channels exists: 4, 6 and 8 channels in wave-channel-mask order are summed into channels 0
// and 1 without scaling (a limiter after the fold keeps the level); every other combination
// leaves the data as it is. Channels 2 and up are never written.
VOID RemapChannels(FLOAT* const* channels, ULONG inputChannels, ULONG outputChannels, ULONG frames);
