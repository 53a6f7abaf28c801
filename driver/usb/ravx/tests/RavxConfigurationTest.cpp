// The configuration rewrite against exact bytes: each expected descriptor is spelled out as the
// original segments it keeps (by offset) and the rebuilt descriptors it carries, and its totals
// are the bytes it holds.
#include <map>
#include <vector>

#include "DriverTestFixture.h"
#include "RavxConfiguration.h"
#include "RavxDeviceRules.h"
#include "qyx/usb/ChipDevices.h"

namespace {
using Bytes = std::vector<UCHAR>;

// Each segment is one descriptor of the original configuration, named by its original byte offset
// and its length; every other part of this file uses offsets from this list as descriptor keys.
struct Segment {
    size_t offset, length;
};
// The layout of the virtual RAVX device, which is the family's fixed layout.
const Segment kSegments[] = {{0, 9},    {9, 9},    {18, 10},  {28, 12},  {40, 12},  {52, 10},  {62, 10},
                             {72, 25},  {97, 16},  {113, 9},  {122, 13}, {135, 9},  {144, 10}, {154, 12},
                             {166, 10}, {176, 10}, {186, 12}, {198, 10}, {208, 10}, {218, 9},  {227, 46},
                             {273, 46}, {319, 46}, {365, 46}, {411, 43}, {454, 55}};

// The fixed-layout configuration as the virtual device reports it, copied fresh on each call, so
// tests may change the returned bytes freely.
Bytes Original() { return qyx::usb::MakeRavxDevice().device->Descriptors().configuration; }

// Starts from all switches off and sets each listed switch to TRUE; an empty list gives the same
// value as RavxSwitches{}.
RavxSwitches Switches(std::initializer_list<RavxSwitch> on)
{
    RavxSwitches s{};
    for (RavxSwitch w : on)
        s.Set(w, TRUE);
    return s;
}

// What a rewrite must produce.
struct Expected {
    std::vector<size_t> omitted;          // original segments left out
    std::map<size_t, Bytes> replacement;  // original offset -> the descriptor written instead
    bool sixChannels = false;             // input terminal 1 at 6 channels
    int recordSource = -1;                // record output terminal's new source
};

// Assembles the expected rewrite from the original: kept segments are copied in layout order,
// replaced ones are written in their place, and both total-length fields are recomputed from the
// bytes actually emitted.
Bytes Build(const Bytes& original, const Expected& e)
{
    Bytes out;
    // controlHeader is where the AudioControl header (original offset 18) lands in the output;
    // controlEnd is the output size after the last kept descriptor that comes before offset 218.
    size_t controlHeader = 0, controlEnd = 0;
    for (const Segment& s : kSegments) {
        bool omit = false;
        for (size_t o : e.omitted)
            omit = omit || o == s.offset;
        if (omit) continue;
        // Recorded before the header is written, so it is the header's own start even after
        // earlier segments were omitted.
        if (s.offset == 18) controlHeader = out.size();
        auto r = e.replacement.find(s.offset);
        if (r != e.replacement.end()) {
            out.insert(out.end(), r->second.begin(), r->second.end());
        } else {
            out.insert(out.end(), original.begin() + s.offset, original.begin() + s.offset + s.length);
            // The copy's start in the output, which differs from s.offset once anything earlier
            // was omitted or shortened.
            const size_t at = out.size() - s.length;
            // Bytes 7 to 9 of the 12-byte input terminal are its channel count and the two-byte
            // field after it, written little-endian as 0x003F.
            if (s.offset == 28 && e.sixChannels) {
                out[at + 7] = 6;
                out[at + 8] = 0x3F;
                out[at + 9] = 0x00;
            }
            // Byte 7 of the 9-byte output terminal is its source id, so the record terminal reads
            // straight from the given unit.
            if (s.offset == 135 && e.recordSource >= 0) out[at + 7] = UCHAR(e.recordSource);
            // Applied to every expectation, so every successful rewrite must leave this rate: the
            // three little-endian bytes 00 77 01 are 0x017700, which is 96000.
            if (s.offset == 411) {  // 96 kHz first rate
                out[at + 24] = 0x00;
                out[at + 25] = 0x77;
                out[at + 26] = 0x01;
            }
        }
        // Segments at 218 and later belong to the streaming interfaces, so they never extend the
        // AudioControl span; an omitted control segment never reaches this line and adds nothing.
        if (s.offset < 218) controlEnd = out.size();
    }
    // Configuration total at bytes 2 and 3, little-endian; untouched it is 454 + 55 = 509, the end
    // of the last segment.
    out[2] = UCHAR(out.size());
    out[3] = UCHAR(out.size() >> 8);
    // The AudioControl header's own total at its bytes 5 and 6; untouched that is 218 - 18 = 200.
    out[controlHeader + 5] = UCHAR(controlEnd - controlHeader);
    out[controlHeader + 6] = UCHAR((controlEnd - controlHeader) >> 8);
    return out;
}

// The output feature unit with the master and six channels.
Bytes ShortOutputFeature(const Bytes& original, UCHAR source)
{
    // Keeps the first 13 of the feature unit's 16 bytes and drops its last three, so the
    // descriptor is two bytes shorter than the original.
    Bytes b(original.begin() + 97, original.begin() + 97 + 13);
    // The new length byte must match the 13 copied bytes plus the zero appended below.
    b[0] = 14;
    b[4] = source;
    b.push_back(0);
    return b;
}

class RavxConfigurationTest : public DriverTest {
protected:
    // Rewrites a copy of the original; returns it cut to its new total.
    Bytes Rewrite(RavxSwitches s, NTSTATUS expected = STATUS_SUCCESS)
    {
        Bytes c = Original();
        EXPECT_EQ(RewriteRavxConfiguration(c.data(), ULONG(c.size()), &s), expected);
        // The buffer is cut to the total the rewrite wrote; a refused rewrite leaves the bytes as
        // they were, so the original total is used.
        return Bytes(c.begin(), c.begin() + (c[2] | c[3] << 8));
    }
};
}  // namespace

TEST_F(RavxConfigurationTest, UntouchedLayoutKeepsEveryByteAndCountsItsRealTotals)
{
    const Bytes original = Original();
    const Bytes rewritten = Rewrite(RavxSwitches{});
    EXPECT_EQ(rewritten, Build(original, {}));
    EXPECT_EQ(rewritten[2] | rewritten[3] << 8, 509);    // the HID interface after the layout is cut off
    EXPECT_EQ(rewritten[23] | rewritten[24] << 8, 200);  // AudioControl header to the last unit
}

TEST_F(RavxConfigurationTest, DefaultSwitchesDropTheStereoMixRecordPath)
{
    const Bytes original = Original();
    RavxSwitches s{};
    s.SetDefaults();
    Expected e;
    // Omitting 122 (13 bytes) and 198 (10 bytes) and shrinking the selector at 144 from 10 to 9
    // bytes gives the total checked below: 509 - 13 - 10 - 1 = 485.
    e.omitted = {122, 198};
    // The selector rebuilt with three inputs, from sources 8, 15 and 16, in place of the original
    // 10-byte one.
    e.replacement[144] = {9, 0x24, 5, 18, 3, 8, 15, 16, 0};
    const Bytes rewritten = Rewrite(s);
    EXPECT_EQ(rewritten, Build(original, e));
    EXPECT_EQ(rewritten[2] | rewritten[3] << 8, 509 - 13 - 10 - 1);
}

// Every row of the device rules, through the probe's switch handling, with the probe registers
// matching.
TEST_F(RavxConfigurationTest, EachDeviceRuleYieldsItsLayout)
{
    const Bytes original = Original();
    // The 22-byte mixer that replaces the 25-byte one at 72 when line and S/PDIF inputs are off.
    const Bytes mixerMicOnly8 = {22, 0x24, 4, 12, 2, 1, 9, 8, 0x3F, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Expected jack;  // 0x62D1:0x5E4D
    jack.omitted = {122, 144, 166, 186, 198, 208, 227, 319};
    jack.replacement[72] = {21, 0x24, 4, 12, 3, 1, 9, 11, 6, 0x3F, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    jack.replacement[97] = ShortOutputFeature(original, 12);
    jack.sixChannels = true;
    jack.recordSource = 8;
    Expected twoChannelOff;  // 0x6DCD:0x5F96
    twoChannelOff.omitted = {122, 186, 198, 208, 227, 273, 319};
    twoChannelOff.replacement[72] = jack.replacement[72];
    twoChannelOff.replacement[97] = ShortOutputFeature(original, 12);
    // With two-channel output off the selector keeps only two inputs, 8 and 15, so it is 8 bytes
    // long.
    twoChannelOff.replacement[144] = {8, 0x24, 5, 18, 2, 8, 15, 0};
    twoChannelOff.sixChannels = true;
    Expected noLine;  // line and S/PDIF inputs off
    noLine.omitted = {122, 144, 154, 166, 176, 186, 198, 208};
    noLine.replacement[72] = mixerMicOnly8;
    noLine.recordSource = 8;
    // Copies the noLine expectation, then also drops the block at 227 and shortens the mixer and
    // the output feature unit.
    Expected noLineSix = noLine;
    noLineSix.omitted.push_back(227);
    noLineSix.replacement[72] = {18, 0x24, 4, 12, 2, 1, 9, 6, 0x3F, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
    noLineSix.replacement[97] = ShortOutputFeature(original, 12);
    noLineSix.sixChannels = true;
    Expected otherSix;  // any other device: 8-channel output off
    otherSix.omitted = {122, 198, 227};
    otherSix.replacement[72] = {21, 0x24, 4, 12, 3, 1, 9, 11, 6, 0x3F, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    otherSix.replacement[97] = ShortOutputFeature(original, 12);
    otherSix.replacement[144] = {9, 0x24, 5, 18, 3, 8, 15, 16, 0};
    otherSix.sixChannels = true;

    struct Case {
        USHORT vendor, product;
        const Expected* expected;
    };
    const Case cases[] = {
        {0x62D1, 0x5E4D, &jack},      {0x6DCD, 0x5F96, &twoChannelOff}, {0x676A, 0x5EC9, &noLine},
        {0x4A9C, 0x5261, &noLine},    {0x4A9C, 0x52C1, &noLineSix},     {0x4A9C, 0x5309, &noLineSix},
        {0x5593, 0x5D83, &noLineSix}, {0x59DA, 0x5E13, &noLine},        {0x62D1, 0x5E4E, &otherSix},
    };
    for (const Case& c : cases) {
        RavxSwitches s{};
        s.SetDefaults();
        RavxProbeOutcome outcome{};
        // TRUE stands for matching probe registers, so each rule row is checked in its matching
        // form.
        ApplyRavxDeviceRules(c.vendor, c.product, TRUE, &s, &outcome);
        EXPECT_EQ(Rewrite(s), Build(original, *c.expected)) << std::hex << c.vendor << ":" << c.product;
    }
}

TEST_F(RavxConfigurationTest, RecordSourcesDecideSelectorAndRecordTerminal)
{
    const Bytes original = Original();
    Expected onlyMic;
    // With only the microphone left, the selector at 144 goes too, and the record terminal takes
    // unit 8 as its source directly.
    onlyMic.omitted = {122, 144, 166, 186, 198, 208};
    onlyMic.recordSource = 8;
    EXPECT_EQ(Rewrite(Switches({RavxDisableLineInRecUnit, RavxDisableSpdifInTerminal, RavxDisableStereoMixRecUnit})),
              Build(original, onlyMic));
    Expected onlyStereoMix;
    // With the microphone recording path off, the descriptor at 52 goes instead of 122 and 198,
    // and the record terminal reads from unit 2.
    onlyStereoMix.omitted = {52, 144, 166, 186, 208};
    onlyStereoMix.recordSource = 2;
    EXPECT_EQ(Rewrite(Switches({RavxDisableMicInRecUnit, RavxDisableLineInRecUnit, RavxDisableSpdifInTerminal})),
              Build(original, onlyStereoMix));
    // No input terminal at all: no record path and no capture interface; the mixer goes with
    // both analog-mix paths and the output unit takes the render terminal.
    Expected noInputs;
    noInputs.omitted = {40, 52, 62, 72, 122, 135, 144, 154, 166, 176, 186, 198, 208, 454};
    // The full 16-byte feature unit stays, and only its source byte changes to 1.
    Bytes feature(original.begin() + 97, original.begin() + 97 + 16);
    feature[4] = 1;
    noInputs.replacement[97] = feature;
    EXPECT_EQ(Rewrite(Switches({RavxDisableMicInTerminal, RavxDisableLineInTerminal, RavxDisableSpdifInTerminal})),
              Build(original, noInputs));
}

TEST_F(RavxConfigurationTest, ImplicationsAreStoredBack)
{
    RavxSwitches s = Switches({RavxDisableMicInTerminal});
    Bytes c = Original();
    ASSERT_EQ(RewriteRavxConfiguration(c.data(), ULONG(c.size()), &s), STATUS_SUCCESS);
    // The rewrite writes switches it derives back into the caller's value: disabling the
    // microphone terminal also turns on the microphone and stereo-mix switches below, but not the
    // line switch.
    EXPECT_TRUE(s.Is(RavxDisableMicInAAUnit));
    EXPECT_TRUE(s.Is(RavxDisableMicInRecUnit));
    EXPECT_TRUE(s.Is(RavxDisableStereoMixRecUnit));
    EXPECT_FALSE(s.Is(RavxDisableLineInAAUnit));
}

// A descriptor that is not the fixed layout is left as it is.
TEST_F(RavxConfigurationTest, MalformedLayoutsAreRefusedUnchanged)
{
    struct Case {
        const char* name;
        size_t offset;
        UCHAR value;
    };
    // Each case corrupts one byte: a length, a subtype or a descriptor type at a descriptor's
    // start, or a byte inside one, such as 455 in the capture interface at 454.
    const Case cases[] = {
        {"mixer length", 72, 24},           {"selector subtype", 146, 4},
        {"feature unit type", 53, 0x25},    {"alternate block tiling", 227 + 9, 8},
        {"capture interface type", 455, 5}, {"record unit length", 208, 11},
    };
    for (const Case& k : cases) {
        Bytes c = Original();
        c[k.offset] = k.value;
        const Bytes before = c;
        RavxSwitches s{};
        EXPECT_EQ(RewriteRavxConfiguration(c.data(), ULONG(c.size()), &s), STATUS_DEVICE_CONFIGURATION_ERROR) << k.name;
        EXPECT_EQ(c, before) << k.name;
    }
    // A null pointer with length 0, a buffer cut short, and 508, one byte less than the 509-byte
    // layout, are each refused without any write.
    for (size_t length : {0u, 100u, 508u}) {
        Bytes c = Original();
        const Bytes before = c;
        RavxSwitches s{};
        EXPECT_EQ(RewriteRavxConfiguration(length ? c.data() : nullptr, ULONG(length), &s),
                  STATUS_DEVICE_CONFIGURATION_ERROR);
        EXPECT_EQ(c, before);
    }
}

TEST_F(RavxConfigurationTest, SixAndEightChannelsBothOffFailsUnchanged)
{
    Bytes c = Original();
    const Bytes before = c;
    RavxSwitches s = Switches({RavxDisable6ChOutSupported, RavxDisable8ChOutSupported});
    // This conflict returns STATUS_UNSUCCESSFUL rather than the configuration error, and the bytes
    // still stay unchanged.
    EXPECT_EQ(RewriteRavxConfiguration(c.data(), ULONG(c.size()), &s), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(c, before);
}

TEST(RavxDeviceRules, ProbeConditionAndOutcome)
{
    EXPECT_TRUE(RavxProbeMatches(0x9F, 0x03));
    // 0x9F masked by 0x63 is 0x03, the same as 0x03; 0x02 masked stays 0x02 and fails, and so does
    // a first value of 0x9E.
    EXPECT_TRUE(RavxProbeMatches(0x9F, 0x9F));  // only bits 0x63 count
    EXPECT_FALSE(RavxProbeMatches(0x9E, 0x03));
    EXPECT_FALSE(RavxProbeMatches(0x9F, 0x02));

    struct Case {
        USHORT vendor, product;
        BOOLEAN match;
        ULONG mask;
        // Expected outcome per row: capability mask, jack thread, codec register 1 write, and the
        // final 8-channel-off and headphone switches.
        BOOLEAN jack, register1, eightOff, hp;
    };
    const Case cases[] = {
        {0x62D1, 0x5E4D, TRUE, 0x3E0084, TRUE, TRUE, TRUE, FALSE},
        {0x62D1, 0x5E4D, FALSE, 0x3FE08F, FALSE, FALSE, FALSE, TRUE},
        {0x6DCD, 0x5F96, TRUE, 0, FALSE, FALSE, TRUE, FALSE},
        {0x676A, 0x5EC9, FALSE, 0x3E09F, FALSE, FALSE, FALSE, FALSE},
        {0x4A9C, 0x52C1, FALSE, 0x3FE08F, FALSE, FALSE, FALSE, TRUE},
        // Rules that wait for the probe registers, and rules that do not, without them.
        {0x6DCD, 0x5F96, FALSE, 0x3FE08F, FALSE, FALSE, FALSE, TRUE},
        {0x4A9C, 0x5309, FALSE, 0x3FE08F, FALSE, FALSE, FALSE, TRUE},
        {0x4A9C, 0x5261, FALSE, 0x3FE08F, FALSE, FALSE, FALSE, FALSE},
        {0x5593, 0x5D83, FALSE, 0x3FE08F, FALSE, FALSE, TRUE, FALSE},
        {0x59DA, 0x5E13, FALSE, 0x3FE08F, FALSE, FALSE, FALSE, FALSE},
        {0x59DA, 0x5E13, TRUE, 0x3FE08F, FALSE, FALSE, FALSE, FALSE},
        {0x4A9C, 0x1234, TRUE, 0x3FE08F, FALSE, FALSE, TRUE, TRUE},
        {0x4A9C, 0x1234, FALSE, 0x3FE08F, FALSE, FALSE, FALSE, TRUE},
    };
    for (const Case& c : cases) {
        RavxSwitches s{};
        s.SetDefaults();
        RavxProbeOutcome o{};
        ApplyRavxDeviceRules(c.vendor, c.product, c.match, &s, &o);
        EXPECT_EQ(o.CapabilityMask, c.mask) << std::hex << c.vendor << ":" << c.product;
        EXPECT_EQ(o.JackThread, c.jack);
        EXPECT_EQ(o.SetsCodecRegister1, c.register1);
        // CodecRegister1 is checked only on rows where the rules set it.
        if (c.register1) {
            EXPECT_EQ(o.CodecRegister1, 0x3032);
        }
        EXPECT_EQ(s.Is(RavxDisable8ChOutSupported), c.eightOff);
        EXPECT_EQ(s.Is(RavxSupportHPOut), c.hp);
    }
    // One device keeps 8-channel output even when the store turned it off.
    for (BOOLEAN match : {FALSE, TRUE}) {
        RavxSwitches stored{};
        stored.SetDefaults();
        stored.Set(RavxDisable8ChOutSupported, TRUE);
        RavxProbeOutcome outcome{};
        ApplyRavxDeviceRules(0x59DA, 0x5E13, match, &stored, &outcome);
        // The rules clear the stored 8-channel-off switch for this device whether or not the probe
        // registers match.
        EXPECT_FALSE(stored.Is(RavxDisable8ChOutSupported)) << int(match);
    }
    // A device without 2-channel output loses headphone and S/PDIF output whatever the store says.
    RavxSwitches s{};
    s.SetDefaults();
    s.Set(RavxDisable2ChOutSupported, TRUE);
    RavxProbeOutcome o{};
    // Ids no rule names, so only the two-channel rule changes these switches.
    ApplyRavxDeviceRules(0x1111, 0x2222, FALSE, &s, &o);
    EXPECT_FALSE(s.Is(RavxSupportHPOut));
    EXPECT_FALSE(s.Is(RavxSupportSpdifOut));
}
