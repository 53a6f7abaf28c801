#pragma once

// The handler's factory values; the rest of the page handler lives with its page.
class CMicInBoostHandler {
public:
    // Vista and later: a float gain 0.0 when "BoostControl" cannot be read; before Vista
    // the switch 0 when it cannot be read or is neither 0 nor 1.
    static void ApplyDefaults(int endpointType);
};
