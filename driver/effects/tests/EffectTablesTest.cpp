/*
 * Checks the generated effect tables. The generator script must report the checked-in tables as
 * current. The HRIR rows must keep their paired layout, azimuths, delays and tap sums, and each
 * shaper FIR table must carry its code and a unit DC sum.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tables/HrirTables.h"
#include "tables/ShaperTables.h"

namespace {

TEST(EffectTablesTest, CheckedInTablesMatchTheirGenerator)
{
    // std::system returns 0 when the script's check passes; the command is printed if it fails.
    const std::string command = std::string(QYX_PYTHON) + " " + QYX_SOURCE_DIR + "/tools/data/effect_tables.py --check";
    EXPECT_EQ(0, std::system(command.c_str())) << command;
}

TEST(EffectTablesTest, HrirRowsKeepTheirFixedShape)
{
    const ULONG kRowAzimuths[kHrirRows] = {30, 30, 0, 0, 150, 150, 99, 99};
    const struct {
        const HrirRow* table;
        USHORT delays[4];
    } tables[] = {{kHrirTable44100, {11, 0, 13, 28}}, {kHrirTable48000, {12, 0, 14, 31}}};
    for (const auto& t : tables) {
        for (ULONG row = 0; row < kHrirRows; ++row) {
            SCOPED_TRACE(testing::Message() << "row " << row);
            const HrirRow& r = t.table[row];
            // row - row % 2 picks the first row of each pair: row 5 is compared with row 4, and
            // row 4 with itself.
            const HrirRow& pair = t.table[row - row % 2];
            EXPECT_EQ(0, std::memcmp(&r, &pair, sizeof(r))) << "rows come in equal pairs";
            EXPECT_EQ(kRowAzimuths[row], r.Azimuth);
            // There is one far-ear delay per pair of rows, and the values differ between the two
            // sample rates.
            EXPECT_EQ(t.delays[row / 2], r.Delay1);
            EXPECT_EQ(0, r.Delay2);
            long sum1 = 0, sum2 = 0;
            for (ULONG k = 0; k < kHrirTaps; ++k) {
                sum1 += r.Response1[k];
                sum2 += r.Response2[k];
            }
            // Just under 0.5 in Q15.
            EXPECT_LT(sum1, 16384);
            EXPECT_GT(sum1, 16300);
            EXPECT_LT(sum2, 16384);
            EXPECT_GT(sum2, 16300);
        }
    }
    // Pins the first four far-ear and near-ear taps of row 0 in the 44100 Hz table.
    const SHORT far[] = {4240, 3662, -1259, 1129};
    const SHORT near[] = {16374, 49, -17, 37};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(far[k], kHrirTable44100[0].Response1[k]);
        EXPECT_EQ(near[k], kHrirTable44100[0].Response2[k]);
    }
}

TEST(EffectTablesTest, FirTablesCoverTheirCodes)
{
    // These are the same codes MapFirType yields for types 0..4.
    const LONG codes[] = {5, 10, 15, 20, 30};
    for (ULONG i = 0; i < kShaperFirTableCount; ++i) {
        EXPECT_EQ(codes[i], kShaperFirTables[i].Code);
        double dc = 0.0;
        for (ULONG k = 0; k < kShaperFirTaps; ++k) {
            // Direct plus Cross over all taps gives the output for equal input on both channels.
            dc += kShaperFirTables[i].Direct[k] + kShaperFirTables[i].Cross[k];
        }
        EXPECT_NEAR(1.0, dc, 1e-4) << "a centred source keeps its level";
    }
}

}  // namespace
