/*
 * Checks the lookup tables the RAVX code reads: the codec register writes for each output kind,
 * the selector value of each record source, the feature unit class picked per descriptor id and
 * device, the switch defaults with their registry names, and the register-0 writes a render format
 * produces. Each test compares a lookup directly against expected values.
 */
#include <gtest/gtest.h>

#include <vector>

#include "RavxRenderFormats.h"
#include "RavxTables.h"

TEST(RavxTables, RoutingRegistersPerOutputKind)
{
    struct Case {
        ULONG kind;
        USHORT register2, register1, register0;
    };
    // Every kind gives three writes in the order register 2, 1, 0, with the fixed masks 0xFFFF,
    // 0x0002 and 0x8000; only the values differ by kind.
    const Case cases[] = {{1, 0xE000, 0x0002, 0x0000}, {2, 0xFFE0, 0x0002, 0x0000}, {3, 0xE7F8, 0x0000, 0x8000}};
    for (const Case& c : cases) {
        const RavxRouting* routing = FindRavxRouting(c.kind);
        ASSERT_NE(routing, nullptr) << c.kind;
        const RavxRegisterWrite expected[] = {
            {2, c.register2, 0xFFFF}, {1, c.register1, 0x0002}, {0, c.register0, 0x8000}};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(routing->Writes[i].Register, expected[i].Register) << c.kind << " " << i;
            EXPECT_EQ(routing->Writes[i].Value, expected[i].Value) << c.kind << " " << i;
            EXPECT_EQ(routing->Writes[i].Mask, expected[i].Mask) << c.kind << " " << i;
        }
    }
    // Kinds outside 1 to 3 have no routing.
    EXPECT_EQ(FindRavxRouting(0), nullptr);
    EXPECT_EQ(FindRavxRouting(4), nullptr);
}

TEST(RavxTables, SelectorValuesOfTheRecordSources)
{
    struct Case {
        ULONG source;
        UCHAR value;
    };
    // Sources 8, 15, 16 and 2 give 1 to 4; any other source, here 9, 0 and 0x1FF, gives 0.
    for (const Case& c : {Case{8, 1}, Case{15, 2}, Case{16, 3}, Case{2, 4}, Case{9, 0}, Case{0, 0}, Case{0x1FF, 0}}) {
        EXPECT_EQ(RavxSelectorValueOf(c.source), c.value) << c.source;
    }
}

// The feature unit class the topology builds for each descriptor id, per device.
TEST(RavxTables, FeatureUnitClassByIdAndDevice)
{
    struct Case {
        ULONG id;
        USHORT vendor, product;
        RavxFeatureClass expected;
    } cases[] = {
        {2, 0x62D1, 0x5E4E, RavxFeatureFineScaled},    {8, 0x62D1, 0x5E4E, RavxFeatureFineScaled},
        {15, 0x62D1, 0x5E4E, RavxFeatureFineScaled},   {2, 0x4A9C, 0x52C1, RavxFeatureSoftMute},
        {8, 0x4A9C, 0x52C1, RavxFeatureSoftMute},      {15, 0x4A9C, 0x52C1, RavxFeatureSoftMute},
        {2, 0x676A, 0x5EC9, RavxFeatureRegisterMute},  {8, 0x676A, 0x5EC9, RavxFeatureRegisterMute},
        {15, 0x676A, 0x5EC9, RavxFeatureRegisterMute}, {9, 0x62D1, 0x5E4D, RavxFeatureScaled},
        {11, 0x62D1, 0x5E4E, RavxFeatureScaled},       {11, 0x62D1, 0x5E4D, RavxFeatureOverrideMute},
        {11, 0x4A9C, 0x52C1, RavxFeatureScaled},       {13, 0x676A, 0x5EC9, RavxFeatureTable},
        {16, 0x62D1, 0x5E4D, RavxFeatureMuteOnly},     {5, 0x62D1, 0x5E4D, RavxFeatureUac10},
        {12, 0x4A9C, 0x52C1, RavxFeatureUac10},
    };
    // The class depends on the device as well as the id: unit 11 is scaled on 0x62D1:0x5E4E and
    // 0x4A9C:0x52C1 but override-mute on 0x62D1:0x5E4D.
    for (const Case& c : cases) {
        EXPECT_EQ(RavxFeatureClassOf(c.id, c.vendor, c.product), c.expected)
            << "unit " << c.id << " of " << std::hex << c.vendor << ":" << c.product;
    }
}

TEST(RavxTables, SwitchDefaultsAndNames)
{
    RavxSwitches s{};
    s.SetDefaults();
    for (ULONG i = 0; i < RavxSwitchCount; ++i) {
        // Exactly these three switches are on after SetDefaults; every other one must read off.
        const bool on = i == RavxDisableStereoMixRecUnit || i == RavxSupportHPOut || i == RavxSupportSpdifOut;
        EXPECT_EQ(s.Is(RavxSwitch(i)), on) << i;
    }
    // Each switch's setting entry carries its UTF-16 registry value name, indexed by the switch.
    EXPECT_EQ(std::u16string(kRavxSwitchSettings[RavxDisable8ChOutSupported].Name), u"Disable8ChOutSupported");
    EXPECT_EQ(std::u16string(kRavxSwitchSettings[RavxDisableMicInTerminal].Name), u"DisableMicInTerminal");
}

TEST(RavxRenderFormats, RegisterWritesForEachRateAndDataKind)
{
    struct Case {
        ULONG rate;
        ULONG subFormat;
        std::vector<std::pair<USHORT, USHORT>> writes;  // value, mask on register 0
    };
    // Each known rate adds a value under mask 0x7000. Then the data kind is written under mask 2:
    // 0 for PCM, 2 for AC-3. An unknown rate gives only the second write, so the count falls to 1.
    const Case cases[] = {
        {44100, 1, {{0x0000, 0x7000}, {0, 2}}},
        {48000, 1, {{0x2000, 0x7000}, {0, 2}}},
        {96000, 1, {{0x6000, 0x7000}, {0, 2}}},
        {32000, 1, {{0, 2}}},                       // a rate the codec does not know: only the data kind
        {48000, 0x92, {{0x2000, 0x7000}, {2, 2}}},  // AC-3
    };
    for (const Case& c : cases) {
        EngineFormat f{};
        f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        f.Format.nSamplesPerSec = c.rate;
        f.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
        f.SubFormat.Data1 = c.subFormat;
        // Two entries cover the most writes any case expects.
        RavxRegisterWrite writes[2] = {};
        const ULONG count = RavxFormatRegisterWrites(f, writes);
        std::vector<std::pair<USHORT, USHORT>> got;
        for (ULONG i = 0; i < count; ++i) {
            // Every write, rate or data kind, targets codec register 0.
            EXPECT_EQ(writes[i].Register, 0) << c.rate;
            got.push_back({writes[i].Value, writes[i].Mask});
        }
        EXPECT_EQ(got, c.writes) << c.rate << " " << c.subFormat;
    }
    EngineFormat plain{};
    plain.Format.wFormatTag = WAVE_FORMAT_PCM;
    plain.Format.nSamplesPerSec = 44100;
    RavxRegisterWrite writes[2] = {};
    // A plain PCM format with no SubFormat set still yields both writes, and its data kind is
    // written as 0.
    ASSERT_EQ(RavxFormatRegisterWrites(plain, writes), 2u);
    EXPECT_EQ(writes[1].Value, 0);
}
