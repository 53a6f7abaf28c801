// Table-driven arithmetic shared by the effect engine and the unit controls.
#pragma once
#include <wdm.h>

// Rounds half away from zero.
LONG NearestInt(double x);

// base^exponent from tables, for base 2 (exponent rounded to 0..15) and base 10 (resolution
// of 1/200 in the exponent, e.g. decibels / 20 to linear gain); any other base gives 0.
FLOAT FastPow(FLOAT base, FLOAT exponent);

// Square root by linear interpolation in a 33-entry table of the mantissa; for x > 0
// (0 and below give 0).
FLOAT FastSqrt(FLOAT x);

// An angle in degrees brought into -180..180 by modulo arithmetic (190 gives -170, -200 gives
// 160, 180 stays 180, -180 stays -180). Not-a-number and infinities give 0.
FLOAT WrapDegrees(FLOAT degrees);
