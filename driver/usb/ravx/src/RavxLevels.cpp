/*
 * Converts between the device's 16-bit volume values and driver levels, either through the volume
 * table or by fixed ratios: ×3 at or above zero, ×3/2 (coarse) or ×3/8 (fine) below zero. Table
 * levels are shifted left by 8 going out and right by 8 coming back.
 */
#include "RavxLevels.h"

#include "LevelControl.h"
#include "RavxTables.h"

namespace {
constexpr SHORT kDeviceMinusInfinity = -32768;
constexpr USHORT kCoarseMaximumMask = 0xFFF0;
constexpr USHORT kFineMaximumMask = 0xFF00;

// Shifting the unsigned form multiplies by 256 for negative values too: -256 becomes -65536.
LONG ShiftToLevel(LONG value) { return static_cast<LONG>(static_cast<ULONG>(value) << 8); }

// The first row below the device value names the level of the row before it.
LONG TableLevel(SHORT device)
{
    // The rows fall in order, so a value between two rows takes the level of the row nearer zero
    // and an exact match takes its own row's level; a value at or below the last row's Device
    // comes back as itself.
    for (ULONG r = 1; r < kRavxVolumeRows; ++r) {
        if (device > kRavxVolumeTable[r].Device) {
            return kRavxVolumeTable[r - 1].Level;
        }
    }
    return device;
}

LONG Truncate(LONGLONG value)
{
    if (value > MAXLONG) {
        return MAXLONG;
    }
    return value < -MAXLONG ? -MAXLONG : static_cast<LONG>(value);
}

// Multiplier and divisor applied to negative values.
void NegativeRatio(RavxScale scale, LONG* times, LONG* over)
{
    *times = 3;
    *over = scale == RavxScaleCoarse ? 2 : 8;
}
}  // namespace

LONG RavxTableLevelFromDevice(SHORT device)
{
    return device == kDeviceMinusInfinity ? kLevelMinusInfinity : ShiftToLevel(TableLevel(device));
}

LONG RavxTableRangeFromDevice(SHORT device) { return ShiftToLevel(TableLevel(device)); }

SHORT RavxTableLevelToDevice(LONG level)
{
    if (level == kLevelMinusInfinity) {
        return kDeviceMinusInfinity;
    }
    const LONG f = level >> 8;
    // A level between two rows takes the Device of the row nearer zero, and a level above the
    // first row takes row 0's Device.
    for (ULONG r = 0; r < kRavxVolumeRows; ++r) {
        if (f > kRavxVolumeTable[r].Level) {
            return r == 0 ? kRavxVolumeTable[0].Device : kRavxVolumeTable[r - 1].Device;
        }
        if (f == kRavxVolumeTable[r].Level) {
            return kRavxVolumeTable[r].Device;
        }
    }
    // Below the table: the value itself, kept inside the 16 bits the device takes.
    return f < kDeviceMinusInfinity ? kDeviceMinusInfinity : static_cast<SHORT>(f);
}

LONG RavxScaledFromDevice(RavxScale scale, LONG value)
{
    if (value == kLevelMinusInfinity) {
        return value;
    }
    LONG times, over;
    NegativeRatio(scale, &times, &over);
    // Example: -256 gives -384 coarse and -96 fine, and 100 gives 300. The reverse below divides
    // with truncation, so a fine -100 goes to -266 and comes back as -99.
    return value < 0 ? Truncate(LONGLONG{value} * times / over) : Truncate(LONGLONG{value} * 3);
}

LONG RavxScaledToDevice(RavxScale scale, LONG value)
{
    if (value == kLevelMinusInfinity) {
        return value;
    }
    LONG times, over;
    NegativeRatio(scale, &times, &over);
    return value < 0 ? Truncate(LONGLONG{value} * over / times) : value / 3;
}

LONG RavxScaledRangeFromDevice(RavxScale scale, SHORT device, BOOLEAN maximum)
{
    // For a maximum the low bits are cleared first: 0x0117 becomes 0x0110 coarse (×3 = 816, level
    // 208896) or 0x0100 fine (768, level 196608).
    if (maximum) {
        const USHORT mask = scale == RavxScaleCoarse ? kCoarseMaximumMask : kFineMaximumMask;
        device = static_cast<SHORT>(static_cast<USHORT>(device) & mask);
    }
    LONG times, over;
    NegativeRatio(scale, &times, &over);
    const LONG product = device < 0 ? LONG{device} * times / over : LONG{device} * 3;
    return ShiftToLevel(static_cast<SHORT>(product));
}
