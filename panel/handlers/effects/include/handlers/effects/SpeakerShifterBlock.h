#pragma once

#include <cstdint>

// The 68-byte value of "SpeakerShifterControl": the switch, then {distance, angle} of
// front left, front right, back left, back right, centre, side left, side right and
// subwoofer.
struct SpeakerShifterBlock {
    struct Pair {
        int32_t distance;
        int32_t angle;
    };
    int32_t enable;
    Pair pairs[8];
};

static_assert(sizeof(SpeakerShifterBlock) == 68, "SpeakerShifterBlock is 17 32-bit words");
