#include <gtest/gtest.h>

#include "LevelControl.h"
#include "RavxLevels.h"
#include "RavxTables.h"

namespace {
constexpr LONG Db(double db) { return LONG(db * 65536.0); }
constexpr LONG Steps(LONG deviceOrLevel) { return deviceOrLevel * 256; }  // 1/256 dB -> 16.16
}  // namespace

// Each row reads back as its own level and each level writes its own device value; the last
// two rows share the device's floor.
TEST(RavxVolumeTable, EveryRowMapsBothWays)
{
    ASSERT_EQ(kRavxVolumeRows, 39u);
    for (ULONG r = 0; r < kRavxVolumeRows; ++r) {
        const RavxVolumeRow& row = kRavxVolumeTable[r];
        EXPECT_EQ(RavxTableLevelToDevice(Steps(row.Level)), row.Device) << "row " << r;
        if (r < 37) {
            EXPECT_EQ(RavxTableLevelFromDevice(row.Device), Steps(row.Level)) << "row " << r;
        }
        if (r > 0) {
            EXPECT_LT(row.Level, kRavxVolumeTable[r - 1].Level) << "row " << r;
            EXPECT_LE(row.Device, kRavxVolumeTable[r - 1].Device) << "row " << r;
        }
    }
}

// The chip's table as its maker gives it, row by row (level, device value, both 1/256 dB): each
// device value reads as its level and each level writes its device value.
TEST(RavxVolumeTable, TheChipsRowsBothWays)
{
    const SHORT rows[][2] = {
        {0, 0},         {-62, -256},    {-128, -512},   {-192, -768},   {-263, -1024},  {-331, -1280},  {-402, -1536},
        {-477, -1792},  {-556, -2048},  {-638, -2304},  {-717, -2560},  {-804, -2816},  {-894, -3072},  {-989, -3328},
        {-1088, -3584}, {-1188, -3840}, {-1298, -4096}, {-1411, -4352}, {-1529, -4608}, {-1657, -4864}, {-1785, -5120},
        {-1920, -5376}, {-2082, -5632}, {-2240, -5888}, {-2420, -6144}, {-2612, -6400}, {-2816, -6656}, {-3072, -6912},
        {-3303, -7168}, {-3584, -7424}, {-3917, -7680}, {-4301, -7936}, {-4788, -8192}, {-5402, -8448}, {-6221, -8704},
        {-7578, -8960}, {-8500, -9216}, {-8832, -9728},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(RavxTableLevelToDevice(Steps(row[0])), row[1]) << "level " << row[0];
        if (row[1] != -9728) {
            EXPECT_EQ(RavxTableLevelFromDevice(row[1]), Steps(row[0])) << "device " << row[1];
        }
    }
    // The last row: the lowest level writes the device's floor too.
    EXPECT_EQ(RavxTableLevelToDevice(Steps(-32768)), -9728);
}

TEST(RavxVolumeTable, EdgesOfTheTable)
{
    struct FromDevice {
        SHORT device;
        LONG level;
    };
    const FromDevice reads[] = {
        {0, 0},                   // row 0
        {-200, 0},                // between rows 0 and 1: the row above
        {-512, Steps(-128)},      // -0.5 dB
        {-9500, Steps(-8500)},    // between rows 36 and 37
        {-9728, Steps(-9728)},    // the floor: no row below it, the value itself
        {-10000, Steps(-10000)},  // below the floor
        {-32768, kLevelMinusInfinity},
        {100, 0},  // above 0 dB reads 0 dB
    };
    for (const FromDevice& c : reads)
        EXPECT_EQ(RavxTableLevelFromDevice(c.device), c.level) << c.device;

    struct ToDevice {
        LONG level;
        SHORT device;
    };
    const ToDevice writes[] = {
        {0, 0},
        {Db(1), 0},               // above 0 dB
        {Db(-1), -768},           // -256 stops at row 4 (-263): device of row 3
        {Steps(-128), -512},      // exactly row 2
        {Steps(-127), -256},      // just above row 2: the row before the first one below it
        {Steps(-8832), -9728},    // row 37
        {Steps(-20000), -9728},   // between rows 37 and 38
        {Steps(-32768), -9728},   // row 38
        {Steps(-40000), -32768},  // below every row: kept within 16 bits
        {kLevelMinusInfinity, -32768},
    };
    for (const ToDevice& c : writes)
        EXPECT_EQ(RavxTableLevelToDevice(c.level), c.device) << c.level;

    // Range bounds: no minus infinity.
    EXPECT_EQ(RavxTableRangeFromDevice(0), 0);
    EXPECT_EQ(RavxTableRangeFromDevice(-9728), Steps(-9728));
    EXPECT_EQ(RavxTableRangeFromDevice(-32768), Steps(-32768));
}

TEST(RavxScaledLevels, ConversionsBothWays)
{
    struct Case {
        RavxScale scale;
        LONG device;  // 16.16 from the standard conversion
        LONG level;   // what the driver reports
    };
    const Case cases[] = {
        {RavxScaleCoarse, Steps(-256), Db(-1.5)}, {RavxScaleCoarse, Steps(-512), Db(-3)},
        {RavxScaleCoarse, Steps(256), Db(3)},     {RavxScaleCoarse, 0, 0},
        {RavxScaleFine, Steps(-256), Db(-0.375)}, {RavxScaleFine, Steps(256), Db(3)},
        {RavxScaleFine, Steps(-2048), Db(-3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RavxScaledFromDevice(c.scale, c.device), c.level) << c.scale << " " << c.device;
        EXPECT_EQ(RavxScaledToDevice(c.scale, c.level), c.device) << c.scale << " " << c.level;
    }
    for (RavxScale scale : {RavxScaleCoarse, RavxScaleFine}) {
        EXPECT_EQ(RavxScaledFromDevice(scale, kLevelMinusInfinity), kLevelMinusInfinity);
        EXPECT_EQ(RavxScaledToDevice(scale, kLevelMinusInfinity), kLevelMinusInfinity);
    }
    // Divisions truncate toward zero.
    EXPECT_EQ(RavxScaledFromDevice(RavxScaleCoarse, -1), -1);
    EXPECT_EQ(RavxScaledFromDevice(RavxScaleFine, -1), 0);
    EXPECT_EQ(RavxScaledToDevice(RavxScaleCoarse, -1), 0);
    EXPECT_EQ(RavxScaledToDevice(RavxScaleFine, -1), -2);
    EXPECT_EQ(RavxScaledToDevice(RavxScaleCoarse, 2), 0);
}

TEST(RavxScaledLevels, RangeProductsIn16Bits)
{
    struct Case {
        RavxScale scale;
        SHORT device;
        BOOLEAN maximum;
        LONG level;
    };
    const Case cases[] = {
        {RavxScaleCoarse, 0x00FF, TRUE, Steps(0xF0 * 3)},  // low 4 bits cleared, then x3
        {RavxScaleFine, 0x01FF, TRUE, Steps(0x100 * 3)},   // low 8 bits cleared
        {RavxScaleCoarse, -9216, FALSE, Steps(-13824)},    // x3/2
        {RavxScaleFine, -9216, FALSE, Steps(-3456)},       // x3/8
        {RavxScaleCoarse, -32768, FALSE, Steps(16384)},    // -49152 wraps in 16 bits
        {RavxScaleCoarse, 0x4000, TRUE, Steps(-16384)},    // 49152 wraps
        {RavxScaleFine, 0x2B00, FALSE, Steps(-32512)},     // 33024 wraps
        {RavxScaleCoarse, -7, TRUE, Steps(-24)},           // 0xFFF9 & 0xFFF0 = -16, x3/2
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RavxScaledRangeFromDevice(c.scale, c.device, c.maximum), c.level)
            << c.scale << " " << c.device << " " << int(c.maximum);
    }
}
