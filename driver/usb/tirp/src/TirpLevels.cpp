// The TIRP feature units' device values.
#include "TirpUnits.h"

namespace {
constexpr LONG kDb = 0x10000;
constexpr LONG kStep = 0x18000;  // 1.5 dB
constexpr LONG kUnit9PerDb = 192;
constexpr LONG kUnit9Offset = 16;
constexpr LONG kUnit13PerStep = 384;
constexpr LONG kUnit13ZeroDb = 3456;
constexpr LONG kUnit13Floor = 0xD8000;  // 13.5 dB below 0 dB

LONG Unit9Read(SHORT raw) { return ((raw + kUnit9Offset) / kUnit9PerDb) * kDb; }
// The fraction of a dB of attenuation is dropped.
SHORT Unit9Write(LONG value) { return static_cast<SHORT>(-kUnit9PerDb * ((-value) >> 16) - kUnit9Offset); }

LONG Unit10Read(SHORT raw) { return static_cast<LONG>(raw) * 256; }
SHORT Unit10Write(LONG value) { return static_cast<SHORT>(value >> 8); }

LONG Unit13Read(SHORT raw) { return ((raw - kUnit13ZeroDb) / kUnit13PerStep) * kStep; }
SHORT Unit13Write(LONG value)
{
    return static_cast<SHORT>((static_cast<ULONG>(value + kUnit13Floor) / kStep) * kUnit13PerStep);
}
}  // namespace

const ChipLevelConversion kTirpUnit9Levels = {Unit9Read, Unit9Write, 0, -37 * kDb, kDb, FALSE};
const ChipLevelConversion kTirpUnit10Levels = {Unit10Read, Unit10Write, 0x168000, 0, kStep, FALSE};
// The chip reports one unit above 9 dB as its maximum.
const ChipLevelConversion kTirpUnit13Levels = {Unit13Read, Unit13Write, 0x00090001, -kUnit13Floor, kStep, FALSE};
