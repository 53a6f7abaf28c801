#pragma once

// Driver distance of a speaker level in dB, asked of the current device; 0 when the
// query fails. Shared by both virtual-speaker pages.
int GetSpeakerShiftDistance(int dB);

// The handler's factory values; the rest of the page handler lives with its page.
class CVirtualHandler {
public:
    // When "Enable_SS_LFX" cannot be read: the switch off and every speaker at its
    // default angle and at the distance of -4 dB.
    static void ApplyDefaults(int endpointType);
};
