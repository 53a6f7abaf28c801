#pragma once

// The handler's factory values; the rest of the page handler lives with its page.
class CMicInKaraokeHandler {
public:
    // Echo and voice-changer defaults, each only when wanted and its switch cannot be read.
    static void ApplyDefaults(int endpointType, int echoWanted, int orlindeWanted);
};
