// The MOLK feature units' device values.
#include "MolkUnits.h"

namespace {
constexpr LONG kDb = 0x10000;
constexpr LONG kStep = 0x18000;  // 1.5 dB
constexpr LONG kSixDb = 6 * kDb;
constexpr LONG kThirtySixDb = 36 * kDb;
constexpr LONG kDeviceDb = 256;  // device value of 1 dB

// Unit 9: row k pairs the device value -k dB with the level the chip really gives, in 1/256 dB.
constexpr SHORT kUnit9Calibration[] = {
    0,     -192,  -256,  -320,  -386,  -455,  -527,  -599,  -676,  -752,  -835,  -916,   -1006,
    -1096, -1193, -1290, -1395, -1503, -1618, -1736, -1866, -1999, -2145, -2296, -2465,  -2637,
    -2816, -3046, -3277, -3533, -3840, -4198, -4582, -5120, -5767, -6707, -8294, -32768,
};
constexpr LONG kUnit9Rows = sizeof(kUnit9Calibration) / sizeof(kUnit9Calibration[0]);

LONG Unit9Read(SHORT raw)
{
    for (LONG k = 1; k < kUnit9Rows; ++k) {
        if (-kDeviceDb * k < raw) {
            return static_cast<LONG>(kUnit9Calibration[k - 1]) * 256;
        }
    }
    return static_cast<LONG>(raw) * 256;
}

SHORT Unit9Write(LONG value)
{
    const SHORT level = static_cast<SHORT>(value >> 8);
    LONG k = 0;
    while (k < kUnit9Rows - 1 && level < kUnit9Calibration[k]) {
        ++k;
    }
    return static_cast<SHORT>(-kDeviceDb * k);
}

// Units 10-12: device steps of 1.5 dB, step -15 at +6 dB.
LONG Unit10Read(SHORT raw) { return ((raw >> 8) + 15) * kStep + kSixDb; }
SHORT Unit10Write(LONG value) { return static_cast<SHORT>(((value - kSixDb) / kStep - 15) * 256); }

// Units 13-14: 1.5 dB per device step, step -4 at 0 dB.
LONG Unit13Read(SHORT raw) { return static_cast<LONG>(static_cast<SHORT>(((raw >> 8) + 4) * 384)) * 256; }
SHORT Unit13Write(LONG value) { return static_cast<SHORT>(((value + kThirtySixDb) / kStep - 28) * 256); }
}  // namespace

const ChipLevelConversion kMolkUnit9Levels = {Unit9Read, Unit9Write, 0, -33 * kDb, 0x2000, TRUE};
const ChipLevelConversion kMolkUnit10Levels = {Unit10Read, Unit10Write, 33 * kDb, -kSixDb, kStep, TRUE};
const ChipLevelConversion kMolkUnit13Levels = {Unit13Read, Unit13Write, 0x168000, -kThirtySixDb, kStep, TRUE};
