// The control descriptor table, its lookups and endpoint conversions, the profile file paths,
// the name checks and the number forms of profile files.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basetest/TempFolder.h"
#include "profiles/ControlDescriptors.h"
#include "profiles/ProfileEndpoints.h"
#include "profiles/ProfilePaths.h"
#include "profiles/ProfileShifterText.h"

// Every row either has an empty key or one of four flag values; the counts below add up to 150
// rows, 109 keyed and 41 empty.
TEST(ControlDescriptorTable, HoldsItsRowsByFlagsAndAnEmptyTail)
{
    int switches = 0, values = 0, stored = 0, local = 0, empty = 0;
    for (const ControlDescriptor& row : ControlDescriptorTable) {
        // Empty-key rows form the tail and must carry no endpoint bits; they are counted, then
        // skipped, so their flags and value go unchecked.
        if (row.key[0] == L'\0') {
            ++empty;
            EXPECT_EQ(row.endpointMask, 0u);
            continue;
        }
        switch (row.flags) {
            case 7:
                ++switches;
                break;
            case 6:
                ++values;
                break;
            case 2:
                ++stored;
                break;
            case 0:
                ++local;
                break;
            default:
                // Any flag value outside the four known ones fails the test and names the row's
                // key, narrowed to bytes for the message.
                ADD_FAILURE() << "flags of " << std::string(row.key, row.key + wcslen(row.key));
        }
        // Every keyed row starts with a value of 0.
        EXPECT_EQ(row.value, 0);
    }
    // 23 + 68 + 4 + 14 = 109 keyed rows, which is why the empty key below is found at row 109, the
    // first row of the tail.
    EXPECT_EQ(switches, 23);
    EXPECT_EQ(values, 68);
    EXPECT_EQ(stored, 4);
    EXPECT_EQ(local, 14);
    EXPECT_EQ(empty, 41);
}

// Lookups compare keys exactly: the lower-case spelling of a known key gives -1, and the empty key
// finds the first empty row, not a failure.
TEST(ControlDescriptorTable, LookupsFindTheFirstRowOfAKeyExactly)
{
    const struct {
        const wchar_t* key;
        int row;
    } cases[] = {
        {L"Enable_Channel_COPY_LFX", 52},
        {L"VESKOR_HPSPK_USEHP", 71},
        {L"", 109},
        {L"enable_eq_gfx", -1},
        {L"MuteControl", 0},
        {L"SpeakerShifterControl", 57},
        {L"__WiseArround", 53},
        {L"Enable_VESKOR_HPSPK_LFX", 70},
        {L"VirtualSurroundRoomSize", 107},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindControlDescriptor(c.key), c.row);
    // The row lookup returns a pointer into the table, so its group, parent key and flags can be
    // read directly.
    const ControlDescriptor* copy = FindControlDescriptorRow(L"Enable_Channel_COPY_LFX");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->group, L"Virtual");
    EXPECT_STREQ(copy->parentKey, L"Enable_SS_LFX");
    EXPECT_EQ(copy->flags, 7u);
    // An EQ slider takes part in comparing profiles; volume does not, and an unknown key is
    // treated as not compared.
    EXPECT_TRUE(IsPropertyCompared(L"EQ_Slider3"));
    EXPECT_FALSE(IsPropertyCompared(L"VolumeControl"));
    EXPECT_FALSE(IsPropertyCompared(L"NoSuchKey"));
}

// Each endpoint type has one bit, and the bits are successive powers of two from 1 to 1024; each
// pair must convert both ways.
TEST(ControlDescriptorTable, EndpointTypesAndBitsConvertBothWays)
{
    const struct {
        int type;
        uint32_t bit;
    } pairs[] = {{1, 1},  {7, 2},    {4, 4},    {104, 8},  {2, 16},   {3, 32},
                 {8, 64}, {10, 128}, {11, 256}, {12, 512}, {13, 1024}};
    for (const auto& p : pairs) {
        EXPECT_EQ(EndpointTypeToBit(p.type), p.bit) << p.type;
        EXPECT_EQ(EndpointBitToType(p.bit), p.type) << p.bit;
    }
    // HDMI, LED light and unknown codes count as the speaker; so do unknown bits.
    for (int other : {9, 14, 5, 0, -1, 999})
        EXPECT_EQ(EndpointTypeToBit(other), 1u) << other;
    // Bit 0, a two-bit mask (3) and a bit past the table (2048) all map back to type 1, as unknown
    // types map to bit 1.
    for (uint32_t other : {0u, 3u, 2048u})
        EXPECT_EQ(EndpointBitToType(other), 1) << other;
}

// List names need a stem between the last backslash and the last dot: without a dot (436), with
// the only dot before the last backslash (437), or with no backslash at all (438), the result is
// empty.
TEST(ProfilePaths, NamesAndPathsOfProfileFiles)
{
    EXPECT_EQ(GetProfileListName(L"C:\\data\\Profile\\Speaker\\Rock.nml", 0), L"Speaker_Rock");
    EXPECT_EQ(GetProfileListName(L"C:\\data\\Profile\\Speaker\\Rock.nml", 1), L"Rock*");
    EXPECT_EQ(GetProfileListName(L"C:\\data\\Profile\\Speaker\\Rock", 0), L"");
    EXPECT_EQ(GetProfileListName(L"C:\\data.d\\Rock", 1), L"");
    EXPECT_EQ(GetProfileListName(L"Rock.nml", 1), L"");
    EXPECT_EQ(GetProfileFilePath(L"C:\\p\\Rock.nml"), L"C:\\p\\Rock.profile");
    EXPECT_EQ(GetProfileFilePath(L"C:\\p\\Rock"), L"");
    // Only the last dot ends the stem, so "My.Mix.nml" keeps its inner dot.
    EXPECT_EQ(GetProfileFileName(L"C:\\p\\My.Mix.nml"), L"My.Mix.profile");
    EXPECT_EQ(GetBaseName(L"C:\\p.q\\Rock"), L"");
    EXPECT_EQ(GetFolderPart(L"C:\\p\\Rock.nml"), L"C:\\p\\");
    EXPECT_EQ(GetFolderPart(L"Rock.nml"), L"");
    EXPECT_EQ(FormatListName(L"HeadPhone", L"Live"), L"HeadPhone_Live");
}

TEST(ProfilePaths, ListEntriesNeedTheirProfileFileAndSkipExclusions)
{
    TempFolder folder(L"qyx_profile_paths");
    // Each file gets one byte, so each is a real file and not a folder.
    for (const wchar_t* name : {L"Rock.nml", L"Rock.profile", L"Jazz.nml", L"Skip.nml", L"Skip.profile"}) {
        std::ofstream(std::filesystem::path(folder.File(name))) << "x";
    }
    // The target starts with one entry: the returned count is the size before appending (1), and
    // the earlier entry stays first.
    std::vector<std::wstring> found{L"earlier"};
    // Skip.nml is excluded and Jazz.nml has no Jazz.profile beside it, so with needProfile set
    // only Rock.nml is appended.
    EXPECT_EQ(CollectListEntryFiles(found, {folder.File(L"Skip.nml")}, folder.File(L"*.nml"), 1), 1u);
    EXPECT_EQ(found, (std::vector<std::wstring>{L"earlier", folder.File(L"Rock.nml")}));
    found.clear();
    // Without needProfile all three list entries are found, Jazz.nml included.
    CollectListEntryFiles(found, {}, folder.File(L"*.nml"), 0);
    EXPECT_EQ(found.size(), 3u);
    found.clear();
    // A pattern in a folder that does not exist appends nothing and does not fail.
    CollectListEntryFiles(found, {}, folder.File(L"missing\\*.nml"), 0);
    EXPECT_TRUE(found.empty());
}

TEST(ProfilePaths, FoldersAreCreatedWithTheirParentsUnderWideNames)
{
    TempFolder folder(L"qyx_profile_folders");
    // The nested folder has a name outside ASCII and a parent that does not exist yet, so both the
    // wide-character calls and parent creation are exercised.
    const std::wstring nested = folder.Path() + L"Profile\\\x041F\x0440\x043E\x0444\x0438\x043B\x044C\\";
    EXPECT_TRUE(CreateProfileFolder(nested));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(nested)));
    // Creating a folder that already exists still reports true.
    EXPECT_TRUE(CreateProfileFolder(nested));  // already there
}

TEST(ProfileNames, TrimmingAndTheClassesOfRefusedNames)
{
    EXPECT_EQ(TrimProfileName(L"  Rock  "), L"Rock");
    // Only U+0020 is trimmed: a leading tab stays, and CheckProfileName then refuses that name.
    EXPECT_EQ(TrimProfileName(L"\tRock "), L"\tRock");
    EXPECT_EQ(TrimProfileName(L"   "), L"");
    const std::wstring folder = L"C:\\ProgramData\\Qyx\\Profile\\Speaker\\";
    const struct {
        std::wstring name;
        ProfileNameProblem problem;
    } cases[] = {
        {L"Rock", ProfileNameProblem::None},
        {L"My Mix 2", ProfileNameProblem::None},
        {L"Console", ProfileNameProblem::None},
        {L"COM10", ProfileNameProblem::None},
        {L"", ProfileNameProblem::Empty},
        {L"a/b", ProfileNameProblem::Invalid},
        {L"a\\b", ProfileNameProblem::Invalid},
        {L"what?", ProfileNameProblem::Invalid},
        {L"say \"hi\"", ProfileNameProblem::Invalid},
        {L"a|b", ProfileNameProblem::Invalid},
        {L"\tRock", ProfileNameProblem::Invalid},
        {std::wstring(L"line\nbreak"), ProfileNameProblem::Invalid},
        {L"CON", ProfileNameProblem::Invalid},
        {L"nul", ProfileNameProblem::Invalid},
        {L"com1.txt", ProfileNameProblem::Invalid},
        {L"LPT9", ProfileNameProblem::Invalid},
        {L"Aux.profile", ProfileNameProblem::Invalid},
        {L"ends.", ProfileNameProblem::Invalid},
        {std::wstring(250, L'x'), ProfileNameProblem::TooLong},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckProfileName(c.name, folder), c.problem) << std::string(c.name.begin(), c.name.end());
    }
    EXPECT_TRUE(ProfileNamesEqual(L"Speaker_MyMix", L"speaker_mymix"));
    // The case-insensitive comparison also folds letters beyond ASCII.
    EXPECT_TRUE(ProfileNamesEqual(L"\x00C4RGER", L"\x00E4rger"));
    EXPECT_FALSE(ProfileNamesEqual(L"Speaker_MyMix", L"Speaker_MyMix2"));
}

TEST(ProfileValues, OnlyWholeFiniteDecimalNumbersAreRead)
{
    int integer = 7;
    EXPECT_TRUE(ParseProfileInteger(L"-12", integer));
    EXPECT_EQ(integer, -12);
    EXPECT_TRUE(ParseProfileInteger(L" 5 ", integer));
    EXPECT_EQ(integer, 5);
    // On every failure the integer keeps its earlier value 7; surrounding spaces are accepted, but
    // a fraction, trailing text or a number beyond int range are not.
    for (const wchar_t* bad : {L"", L"abc", L"12abc", L"99999999999", L"1.5"}) {
        integer = 7;
        EXPECT_FALSE(ParseProfileInteger(bad, integer)) << bad;
        EXPECT_EQ(integer, 7);
    }
    float real = 0.0f;
    EXPECT_TRUE(ParseProfileFloat(L"0.750000", real));
    EXPECT_FLOAT_EQ(real, 0.75f);
    // Not-a-number, infinities, an overflowing exponent, hex notation and a trailing unit are all
    // refused.
    for (const wchar_t* bad : {L"", L"nan", L"inf", L"-INF", L"1e999", L"0x10", L"1.0dB"}) {
        EXPECT_FALSE(ParseProfileFloat(bad, real)) << bad;
    }
}

TEST(ProfileValues, ShifterTextGivesTheBlockOrTheDefaultLayout)
{
    // The 17 words are the switch, then eight distance and angle pairs.
    const SpeakerShifterBlock given =
        ParseProfileShifterBlock(L"1_10_-20_11_21_12_-150_13_150_14_0_15_-100_16_100_17_15");
    EXPECT_EQ(given.enable, 1);
    EXPECT_EQ(given.pairs[0].distance, 10);
    EXPECT_EQ(given.pairs[0].angle, -20);
    EXPECT_EQ(given.pairs[7].distance, 17);
    EXPECT_EQ(given.pairs[7].angle, 15);
    // Empty, "0", a short list and damaged numbers all place the speakers at their defaults.
    for (const wchar_t* text :
         {L"", L"0", L"1_2_3_4_5_6_7_8_9_10_11_12_13_14_15_16", L"1_x_3_4_5_6_7_8_9_10_11_12_13_14_15_16_17"}) {
        const SpeakerShifterBlock block = ParseProfileShifterBlock(text);
        // The fallback must equal the default block byte for byte.
        EXPECT_EQ(std::memcmp(&block, &DefaultShifterBlock, sizeof block), 0) << text;
    }
    SpeakerShifterBlock off = given;
    off.enable = 0;
    SpeakerShifterBlock otherOff = DefaultShifterBlock;
    EXPECT_TRUE(ShifterBlocksMatch(DefaultShifterBlock, otherOff));
    // Two blocks that are both switched off match even though their distances and angles differ; a
    // switched-on block never matches a switched-off copy of itself (552).
    EXPECT_TRUE(ShifterBlocksMatch(otherOff, off));
    EXPECT_FALSE(ShifterBlocksMatch(given, off));
    EXPECT_TRUE(ShifterBlocksMatch(given, given));
}

TEST(ProfileEndpoints, RowsAreFoundByNameAndFlowOrByText)
{
    EXPECT_EQ(ProfileEndpointType(L"Speakers", L"Out"), 1);
    EXPECT_EQ(ProfileEndpointType(L"SPDIF", L"In"), 104);
    // The name is compared case-sensitively, so "speakers" finds no row.
    EXPECT_EQ(ProfileEndpointType(L"speakers", L"Out"), 0);
    // The text search takes the first matching row in table order, so the row of type 12 is
    // checked before that of "Speakers", whose name the text also contains.
    EXPECT_EQ(ProfileEndpointTypeInText(L"SpeakersQuarter"), 12);
    EXPECT_EQ(ProfileEndpointTypeInText(L"My Headphone"), 7);
    EXPECT_EQ(ProfileEndpointTypeInText(L"Nothing"), -1);
}
