// Head-related impulse responses of the virtualizer, one table per supported rate.
#pragma once
#include <wdm.h>

constexpr ULONG kHrirRows = 8;
constexpr ULONG kHrirTaps = 25;

// One row per engine channel, 108 bytes, little-endian as stored. Response 1 is the far ear
// (delayed), response 2 the near ear; taps are Q15.
struct HrirRow {
    ULONG Azimuth;  // degrees; informational
    USHORT Delay1;  // samples
    USHORT Delay2;
    SHORT Response1[kHrirTaps];
    SHORT Response2[kHrirTaps];
};
static_assert(sizeof(HrirRow) == 108, "HRIR rows are 108 bytes");

extern const HrirRow kHrirTable44100[kHrirRows];
extern const HrirRow kHrirTable48000[kHrirRows];
