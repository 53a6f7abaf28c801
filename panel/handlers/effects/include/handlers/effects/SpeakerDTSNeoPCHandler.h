#pragma once

// The handler's factory values; the rest of the page handler lives with its page.
class CSpeakerDTSNeoPCHandler {
public:
    // Writes the defaults to the first active endpoint of the type when it has none yet.
    static void ApplyDefaults(int endpointType);
};
