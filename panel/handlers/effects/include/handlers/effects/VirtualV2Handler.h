#pragma once

#include "device/SpeakerShifterBlock.h"

// The handler's factory values; the rest of the page handler lives with its page.
class CVirtualV2Handler {
public:
    // When "SpeakerShifterControl" cannot be read: a block with the effect off and the
    // default layout. The default layout is also kept as the page's reset layout.
    static void ApplyDefaults(int endpointType);

    // The layout the page resets to (filled by ApplyDefaults).
    static SpeakerShifterBlock::Pair s_ResetLayout[8];
};
