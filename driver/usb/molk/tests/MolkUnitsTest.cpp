// The MOLK feature units against a scripted device: their requests, channel rules and value
// conversions.
#include <gtest/gtest.h>

#include <vector>

#include "BareHalTest.h"
#include "EndpointTypes.h"
#include "InterfaceRef.h"
#include "MolkUnits.h"
#include "qyx/usb/UacDescriptors.h"

namespace {
using qyx::usb::uac1::Bit;
using qyx::usb::uac1::FeatureUnit;

using MolkUnitsTest = ChipLevelUnitFixture<kMolkUnitTag>;

TEST_F(MolkUnitsTest, Unit9ReadsAndWritesThroughItsCalibrationTable)
{
    CChipFeatureUnit* unit = Build<CMOLKFeatureUnit9>(kMasterMuteVolume);
    struct Read {
        SHORT raw;
        LONG value;
    };
    // In Unit9Read, raw -512 first passes the check at k = 3 (-768 < -512), so it reads row 2:
    // -256/256 dB, which is -1 dB. Raw -256 stops at k = 2 and reads row 1, giving -192 * 256 =
    // -49152.
    const Read reads[] = {
        {0, 0},
        {-512, -1 * kDb},    // -2 dB on the device is -1 dB
        {-256, -49152},      // -0.75 dB
        {-9472, -37 * kDb},  // no row below it: reported as it stands
        {SHORT(0x8000), LONG(0x80000000)},
    };
    for (const Read& r : reads) {
        // Scripts the next GET_CUR on wValue 0x0200 (volume selector, master channel 0) to answer
        // with this raw word.
        Answer(Uac10GetCur, 0x0200, Word(r.raw));
        // Starting at 1 rather than 0 makes a GetCur that leaves the value untouched fail the 0
        // case.
        LONG value = 1;
        EXPECT_EQ(unit->GetCur(FeatureVolume, 0, &value), STATUS_SUCCESS) << r.raw;
        EXPECT_EQ(value, r.value) << r.raw;
    }
    struct Write {
        LONG value;
        SHORT raw;
    };
    // In Unit9Write, -1 dB is level -256; it passes rows 0 and 1 and stops at row 2, so -512 goes
    // out. -33 dB passes every row and is held at index 37, giving -37 * 256.
    const Write writes[] = {
        {0, 0}, {-1 * kDb, -512}, {-kDb / 2, -256}, {-33 * kDb, -37 * 256}, {LONG(0x80000000), SHORT(0x8000)},
    };
    for (const Write& w : writes) {
        EXPECT_EQ(unit->SetCur(FeatureVolume, 0, w.value), STATUS_SUCCESS) << w.value;
        EXPECT_EQ(LastSet().out, Word(w.raw)) << w.value;
        EXPECT_EQ(LastSet().value, 0x0200) << "master channel";
    }
}

// The chip's calibration, row by row: the device value of k whole dB below 0 reads as the
// level the maker measured for it, and that level writes k dB again.
TEST_F(MolkUnitsTest, Unit9CalibrationRowByRow)
{
    // These are the first 37 rows of the unit's calibration table; its final entry is not checked
    // here.
    const SHORT measured[] = {0,     -192,  -256,  -320,  -386,  -455,  -527,  -599,  -676,  -752,  -835,  -916,  -1006,
                              -1096, -1193, -1290, -1395, -1503, -1618, -1736, -1866, -1999, -2145, -2296, -2465, -2637,
                              -2816, -3046, -3277, -3533, -3840, -4198, -4582, -5120, -5767, -6707, -8294};
    CChipFeatureUnit* unit = Build<CMOLKFeatureUnit9>(kMasterMuteVolume);
    for (SHORT k = 0; k < SHORT(sizeof(measured) / sizeof(measured[0])); ++k) {
        // Raw -256k first satisfies the read check at k + 1, so it reads row k. Writing that row's
        // level stops the descending write scan at k, giving -256k again.
        Answer(Uac10GetCur, 0x0200, Word(SHORT(-256 * k)));
        LONG level = 0;
        ASSERT_EQ(unit->GetCur(FeatureVolume, 0, &level), STATUS_SUCCESS);
        EXPECT_EQ(level, LONG(measured[k]) * 256) << "row " << k;
        ASSERT_EQ(unit->SetCur(FeatureVolume, 0, LONG(measured[k]) * 256), STATUS_SUCCESS);
        EXPECT_EQ(LastSet().out, Word(SHORT(-256 * k))) << "row " << k;
    }
}

TEST_F(MolkUnitsTest, Units10And13ConvertStepsOfOneAndAHalfDecibels)
{
    CChipFeatureUnit* unit10 = Build<CMOLKFeatureUnit10>(FeatureUnit(10, 1, 1, {Bit(1) | Bit(2)}));
    CChipFeatureUnit* unit13 = Build<CMOLKFeatureUnit13>(FeatureUnit(13, 1, 1, {Bit(1) | Bit(2)}));
    struct Case {
        CChipFeatureUnit* unit;
        LONG value;
        SHORT raw;
    };
    // For unit 10, -6 dB is -12 dB / 1.5 dB - 15 = -23 steps and 33 dB is 18 - 15 = 3. For unit
    // 13, 0xD8000 is 13.5 dB, (13.5 + 36) / 1.5 - 28 = 5 steps, and 22.5 dB gives 39 - 28 = 11.
    // Each raw word read back must give the value written.
    const Case cases[] = {
        {unit10, -6 * kDb, -23 * 256}, {unit10, 33 * kDb, 3 * 256},    {unit10, 6 * kDb, -15 * 256},
        {unit13, 0xD8000, 0x0500},     {unit13, -36 * kDb, -28 * 256}, {unit13, 0x168000, 11 * 256},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.unit->SetCur(FeatureVolume, 0, c.value), STATUS_SUCCESS);
        EXPECT_EQ(LastSet().out, Word(c.raw)) << c.value;
        Answer(Uac10GetCur, 0x0200, Word(c.raw));
        LONG value = 0;
        EXPECT_EQ(c.unit->GetCur(FeatureVolume, 0, &value), STATUS_SUCCESS);
        EXPECT_EQ(value, c.value) << c.raw;
    }
}

TEST_F(MolkUnitsTest, ToneControlsAreOneByteInQuarterDecibels)
{
    // Bass is selector 3, so its requests use wValue 0x0300.
    CChipFeatureUnit* unit = Build<CMOLKFeatureUnit13>(FeatureUnit(13, 1, 1, {Bit(1) | Bit(3)}));
    // -1.5 dB is -6 quarter decibels, the signed byte 0xFA. Reading 0x08 gives 8 quarter decibels,
    // which is 2 dB.
    EXPECT_EQ(unit->SetCur(FeatureBass, 0, -0x18000), STATUS_SUCCESS);
    EXPECT_EQ(LastSet().out, Bytes{0xFA});
    Answer(Uac10GetCur, 0x0300, Bytes{0x08});
    LONG value = 0;
    EXPECT_EQ(unit->GetCur(FeatureBass, 0, &value), STATUS_SUCCESS);
    EXPECT_EQ(value, 2 * kDb);
    // The tone range is the device's, one signed byte each.
    Answer(Uac10GetMax, 0x0300, Bytes{0x30});
    Answer(Uac10GetMin, 0x0300, Bytes{0xD0});
    Answer(Uac10GetRes, 0x0300, Bytes{0x02});
    LONG maximum = 0, minimum = 0, step = 0;
    EXPECT_EQ(unit->GetRange(FeatureBass, &maximum, &minimum, &step), STATUS_SUCCESS);
    EXPECT_EQ(maximum, 12 * kDb);
    EXPECT_EQ(minimum, -12 * kDb);
    EXPECT_EQ(step, kDb / 2);
}

TEST_F(MolkUnitsTest, VolumeRangeIsTheClassRangeAfterThreeRequests)
{
    CChipFeatureUnit* unit = Build<CMOLKFeatureUnit9>(kMasterMuteVolume);
    // Requests made while building are cleared, so only those of GetRange are counted.
    io_.requests.clear();
    LONG maximum = 1, minimum = 1, step = 1;
    // 0xFFDF0000 is -33 dB and 0x2000 is 1/8 dB, the limits and step held in kMolkUnit9Levels.
    EXPECT_EQ(unit->GetRange(FeatureVolume, &maximum, &minimum, &step), STATUS_SUCCESS);
    EXPECT_EQ(maximum, 0);
    EXPECT_EQ(minimum, LONG(0xFFDF0000));
    EXPECT_EQ(step, 0x2000);
    // The three range requests still go out, each two bytes long, with unit ID 9 in the high byte
    // of wIndex.
    ASSERT_EQ(io_.requests.size(), 3u);
    EXPECT_EQ(io_.requests[0].request, Uac10GetMax);
    EXPECT_EQ(io_.requests[1].request, Uac10GetMin);
    EXPECT_EQ(io_.requests[2].request, Uac10GetRes);
    EXPECT_EQ(io_.requests[0].length, 2u);
    EXPECT_EQ(io_.requests[0].index, 9 << 8);
}

TEST_F(MolkUnitsTest, ChannelRules)
{
    // Volume on channels 1 and 2 only: two channels, index 1 goes out as channel number 2.
    CChipFeatureUnit* stereo = Build<CMOLKFeatureUnit9>(FeatureUnit(9, 1, 1, {Bit(1), Bit(2), Bit(2)}));
    // The descriptor gives master mute and volume on channels 1 and 2. So the volume count is 2,
    // index 1 goes out as channel 2 (wValue 0x0202), and index 2 is past the count.
    ULONG count = 0;
    EXPECT_EQ(static_cast<IUnitLevelControl*>(stereo)->GetChannelCount(FeatureVolume, &count), STATUS_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(stereo->SetCur(FeatureVolume, 1, 0), STATUS_SUCCESS);
    EXPECT_EQ(LastSet().value, 0x0202);
    EXPECT_EQ(stereo->SetCur(FeatureVolume, 2, 0), STATUS_INVALID_PARAMETER);
    // Mute is a single master switch whatever the descriptor says.
    UCHAR mute = 0;
    // Mute is master only: any index but 0 is refused, and index 0 goes out as wValue 0x0100.
    EXPECT_EQ(stereo->GetCur(FeatureMute, 1, &mute), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(stereo->SetCur(FeatureMute, 0, UCHAR(1)), STATUS_SUCCESS);
    EXPECT_EQ(LastSet().value, 0x0100);

    CChipFeatureUnit* master = Build<CMOLKFeatureUnit9>(kMasterMuteVolume);
    EXPECT_EQ(static_cast<IUnitLevelControl*>(master)->GetChannelCount(FeatureVolume, &count), STATUS_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(master->SetCur(FeatureVolume, 0, 0), STATUS_SUCCESS);
    EXPECT_EQ(LastSet().value, 0x0200);
    // A selector the descriptor does not list reports no channel count.
    EXPECT_EQ(static_cast<IUnitLevelControl*>(master)->GetChannelCount(FeatureTreble, &count), STATUS_UNSUCCESSFUL);
}

TEST_F(MolkUnitsTest, DescriptorsThatGiveNoUnit)
{
    // The closing iFeature byte is no bmaControls entry: bit 1 there adds no volume.
    Bytes trailing = FeatureUnit(9, 1, 1, {Bit(1)});
    // Sets the last byte, iFeature, which sits after the bmaControls entries.
    trailing.back() = 0x02;
    CChipFeatureUnit* unit = Build<CMOLKFeatureUnit9>(trailing);
    EXPECT_FALSE(unit->HasControl(FeatureVolume));
    ULONG nodes = 0;
    // The unit still builds with one node when volume is absent.
    unit->GetNodeCount(&nodes);
    EXPECT_EQ(nodes, 1u);
    // Volume without mute, and descriptors of another kind.
    Build<CMOLKFeatureUnit9>(FeatureUnit(9, 1, 1, {Bit(2)}), STATUS_INSUFFICIENT_RESOURCES);
    // Subtype 5 is not a feature unit, and the next descriptor is a feature unit with bControlSize
    // 0; both are refused as invalid.
    Build<CMOLKFeatureUnit9>(Bytes{8, 0x24, 5, 9, 1, 1, 0x03, 0}, STATUS_INVALID_PARAMETER);
    Build<CMOLKFeatureUnit9>(Bytes{8, 0x24, 6, 9, 1, 0, 0x03, 0}, STATUS_INVALID_PARAMETER);
}

// A terminal's one endpoint type is the output map of its descriptor's type; a USB streaming
// terminal (the capture path's output) is no exception. The node the topology reads says the same.
TEST_F(MolkUnitsTest, OutputTerminalTypeIsTheOutputMapOfItsDescriptor)
{
    struct Case {
        USHORT terminalType;
        ULONG code;
    } cases[] = {
        {0x0101, EndpointSpeaker}, {0x0301, EndpointSpeaker}, {0x0302, EndpointHeadphones}, {0x0402, EndpointHeadSet},
        {0x0603, EndpointLine},    {0x0605, EndpointSpdif},   {0x0201, EndpointSpeaker},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh terminal, held by one AddRef and dropped by the Release at the
        // end of the loop.
        auto* terminal = new (NonPagedPoolNx, kMolkUnitTag) CMOLKOutputTerminal(nullptr, 0);
        terminal->AddRef();
        const Bytes descriptor = qyx::usb::uac1::OutputTerminal(7, c.terminalType, 10);
        ASSERT_EQ(terminal->Init(descriptor.data(), &io_, hal_), STATUS_SUCCESS) << std::hex << c.terminalType;
        // The sentinels 99 and 9 make any output the terminal never writes fail its check.
        ULONG type = 99, count = 0, types[kMaxTerminalTypes] = {}, jacks = 9;
        EXPECT_EQ(terminal->GetType(&type), STATUS_SUCCESS);
        EXPECT_EQ(type, c.code) << std::hex << c.terminalType;
        EXPECT_EQ(terminal->GetTypeCount(&count), STATUS_SUCCESS);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(terminal->GetTypes(types), STATUS_SUCCESS);
        EXPECT_EQ(types[0], c.code);
        EXPECT_EQ(terminal->GetJackCount(&jacks, 0), STATUS_SUCCESS);
        EXPECT_EQ(jacks, 0u);
        ULONG nodes = 0;
        terminal->GetNodeCount(&nodes);
        // The terminal owns exactly one node, of the output-terminal kind, and that node's
        // ITerminalNode view must report the terminal's endpoint type.
        ASSERT_EQ(nodes, 1u);
        PAUDIOUNIT node = nullptr;
        ASSERT_EQ(terminal->GetNodeAt(0, &node), STATUS_SUCCESS);
        EXPECT_EQ(node->GetKind(), ULONG{UnitKindOutputTerminal});
        CInterfaceRef<ITerminalNode> view;
        ASSERT_EQ(view.Query(node, IID_ITerminalNode), STATUS_SUCCESS);
        type = 99;
        EXPECT_EQ(view->GetType(&type), STATUS_SUCCESS);
        EXPECT_EQ(type, c.code) << std::hex << c.terminalType;
        terminal->Release();
    }
}
}  // namespace
