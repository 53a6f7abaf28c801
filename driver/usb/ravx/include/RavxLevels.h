// Level conversions of the RAVX feature units. The driver holds 16.16 dB; the chip's volume
// registers count in steps that are not the standard's 1/256 dB: the output unit through a
// table, the analog-mix units by 3/2, the record units by 3/8.
#pragma once
#include <wdm.h>

// ---- Table unit (output volume)

// A GET_CUR answer as a 16.16 level; the device's -32768 is minus infinity.
LONG RavxTableLevelFromDevice(SHORT device);
// A range answer (maximum or minimum) as a 16.16 level; -32768 has no special meaning here.
LONG RavxTableRangeFromDevice(SHORT device);
// The device value for a 16.16 level.
SHORT RavxTableLevelToDevice(LONG level);
constexpr LONG kRavxTableResolution = 0x4000;  // 0.25 dB

// ---- Scaled units: 16.16 values on both sides, minus infinity passes unchanged

enum RavxScale : ULONG {
    RavxScaleCoarse,  // analog-mix units: negative values x 3/2
    RavxScaleFine,    // record units: negative values x 3/8
};
// What the standard conversion read from the device, as the driver reports it.
LONG RavxScaledFromDevice(RavxScale scale, LONG value);
// What the standard conversion is to send for a level the driver was given.
LONG RavxScaledToDevice(RavxScale scale, LONG value);
// A range bound from its 2-byte device value (the maximum has its low bits cleared first); the
// product is taken in 16 bits, as the chip's firmware reports it.
LONG RavxScaledRangeFromDevice(RavxScale scale, SHORT device, BOOLEAN maximum);
constexpr LONG kRavxScaledResolution = 0x18000;  // 1.5 dB
