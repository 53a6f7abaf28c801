// The handlers' factory values against an in-process stand-in of the configuration library.
#include "device/DriverInstance.h"
#include "shell/AppServices.h"
#include "handlers/effects/DTSSSHandler.h"
#include "handlers/effects/EMHandler.h"
#include "handlers/effects/QeltLustraneHandler.h"
#include "handlers/effects/QeltSmartVolHandler.h"
#include "handlers/effects/QeltSurroundHeadPhoneHandler.h"
#include "handlers/effects/QeltSurroundSpeakersHandler.h"
#include "handlers/effects/QeltVoiceClarityHandler.h"
#include "handlers/effects/SpeakerDTSNeoPCHandler.h"
#include "handlers/effects/VirtualHandler.h"
#include "handlers/effects/VirtualV2Handler.h"
#include "handlers/endpoint/MicInBoostHandler.h"
#include "handlers/endpoint/SettingHandler.h"

#include "devicetest/FakeTarvex.h"
#include "sidepaneltest/FakeDriverTest.h"
#include "basetest/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The handlers reach the driver and the Windows version through the application services.
struct ApplyDefaultsTest : sidepaneltest::FakeDriverTest {
    ApplyDefaultsTest() : FakeDriverTest(L"qyx_apply_defaults") {}

    void SetUp() override
    {
        fake.endpoints = {MakeEndpoint(0, 1, 0, 1), MakeEndpoint(1, 2, 1, 1)};
        // The distance the driver answers for the level query; the virtual-speaker layouts below
        // expect this 38 wherever a -4 dB distance is written.
        fake.values[{0, L"GetSpeakerShiftDistanceByDB"}] = L"38";
        fake.values[{0, L"DefaultDeviceControl"}] = L"1";  // the speaker is current
        OpenDriver();
        // Calls made while the driver opened are dropped, so Writes() sees only what the test
        // itself causes.
        fake.calls.clear();
    }
    void TearDown() override { CloseDriver(); }

    // Collects the set calls in the order they were made. The pointers point into fake.calls and
    // hold only until that vector is cleared or grows.
    std::vector<const FakeCall*> Writes()
    {
        std::vector<const FakeCall*> writes;
        for (const FakeCall& c : fake.calls) {
            if (c.set) {
                writes.push_back(&c);
            }
        }
        return writes;
    }
};

}  // namespace

TEST_F(ApplyDefaultsTest, SettingDefaultsSendTheTerminalWithItsParameter)
{
    // The first call finds nothing to read back and writes five values. The first is
    // DevChannelNumControl with 2; the last is OutputTerminalTypeControl with a 16-byte parameter
    // that starts with 0.
    CSettingHandler::ApplyDefaults(1);
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 5u);
    EXPECT_EQ(writes[0]->name, L"DevChannelNumControl");
    EXPECT_EQ(writes[0]->value[0], 2);
    EXPECT_EQ(writes[4]->name, L"OutputTerminalTypeControl");
    ASSERT_EQ(writes[4]->param.size(), 16u);
    EXPECT_EQ(writes[4]->param[0], 0);
    fake.calls.clear();
    CSettingHandler::ApplyDefaults(1);  // now readable: nothing more is written
    EXPECT_TRUE(Writes().empty());
}

TEST_F(ApplyDefaultsTest, VirtualSpeakerLayouts)
{
    CVirtualHandler::ApplyDefaults(1);
    const auto writes = Writes();
    // 17 is one switch write plus 8 speakers times an angle and a distance. Index 1 and 2 are
    // therefore the first speaker's pair, and index 3 is the second speaker's angle.
    ASSERT_EQ(writes.size(), 17u);  // the switch, then angle and distance of eight speakers
    EXPECT_EQ(writes[1]->name, L"SS_C_ANGLE");
    EXPECT_EQ(writes[2]->name, L"SS_C_DIST");
    EXPECT_EQ(writes[2]->value[0], 38);
    INT32 angle;
    // The value is copied out byte by byte rather than cast, since the vector's data carries no
    // alignment for a 32-bit integer.
    memcpy(&angle, writes[3]->value.data(), 4);
    EXPECT_EQ(angle, -45);

    fake.calls.clear();
    CVirtualV2Handler::ApplyDefaults(1);
    // The second page writes its whole SpeakerShifterBlock as one value. Word 0 is the switch;
    // words 1 and 2 are front left's distance and angle; word 3 is front right's distance.
    ASSERT_EQ(Writes().size(), 1u);
    // The switch off, then front left at the -4 dB distance and -30 degrees (the log keeps
    // the first four words).
    const std::vector<BYTE>& bytes = Writes()[0]->value;
    ASSERT_EQ(bytes.size(), 16u);
    INT32 words[4];
    memcpy(words, bytes.data(), sizeof words);
    EXPECT_EQ(words[0], 0);
    EXPECT_EQ(words[1], 38);
    EXPECT_EQ(words[2], -30);
    EXPECT_EQ(words[3], 38);
}

TEST_F(ApplyDefaultsTest, BoostBeforeAndAfterVista)
{
    // The boost defaults take different branches by Windows version; the flag is set back to 1 at
    // the end of the test.
    services.vista = 1;
    CMicInBoostHandler::ApplyDefaults(2);
    ASSERT_EQ(Writes().size(), 1u);
    EXPECT_EQ(Writes()[0]->value[3], 0);  // float 0.0

    // Before Vista a switch that reads neither 0 nor 1 is reset too.
    services.vista = 0;
    // Device 1 is the endpoint that ApplyDefaults(2) works on. A switch reading 2 counts as unset
    // before Vista, so one write follows, and the repeat call then reads a valid value and writes
    // nothing.
    fake.values[{1, L"BoostControl"}] = L"2";
    fake.calls.clear();
    CMicInBoostHandler::ApplyDefaults(2);
    ASSERT_EQ(Writes().size(), 1u);
    fake.calls.clear();
    CMicInBoostHandler::ApplyDefaults(2);
    EXPECT_TRUE(Writes().empty());
    services.vista = 1;
}

// Each page's factory values on an endpoint that never had them, in their order; an endpoint
// whose switch reads back gets nothing.
TEST_F(ApplyDefaultsTest, EffectPagesWriteTheirFactoryValuesInOrderOnlyOnce)
{
    using Values = std::vector<std::pair<std::wstring, INT32>>;
    // Each row holds a trace name, the page's ApplyDefaults, and the expected writes as key and
    // first 32-bit word, in order.
    const struct {
        const char* page;
        void (*apply)(int);
        Values values;
    } pages[] = {
        {"surround headphone",
         CQeltSurroundHeadPhoneHandler::ApplyDefaults,
         {{L"Enable_VESKOR_HPSPK_LFX", 0},
          {L"VESKOR_HPSPK_USEHP", 1},
          {L"Enable_Channel_COPY_LFX", 0},
          {L"VESKOR_HPSPK_ROOMSIZE", 1},
          {L"VESKOR_HPSPK_MODE", 0}}},
        {"surround speakers",
         CQeltSurroundSpeakersHandler::ApplyDefaults,
         {{L"Enable_VESKOR_HPSPK_LFX", 0},
          {L"VESKOR_HPSPK_USEHP", 0},
          {L"Enable_Channel_COPY_LFX", 0},
          {L"VESKOR_HPSPK_SPKANGLE", 0},
          {L"VESKOR_HPSPK_MODE", 0}}},
        {"DTS Surround Sensation",
         CDTSSSHandler::ApplyDefaults,
         {{L"Enable_SURRSENS_LFX", 0},
          {L"Enable_SURRSENS_USEHP", 0},
          {L"SURRSENS_CONTENTTYPE", 0},
          {L"SURRSENS_EXPFACTOR", 0},
          {L"ENABLE_SURRSENS_DIALOGCLARITY", 0},
          {L"SURRSENS_DIALOGCLARITY_GAIN", 0},
          {L"SURRSENS_MIXLFE", 0},
          {L"SURRSENS_SPEAKERANGLE", 5}}},
        {"DTS Neo:PC",
         CSpeakerDTSNeoPCHandler::ApplyDefaults,
         {{L"Enable_NEOPC_LFX", 0},
          {L"NEOPC_MODE", 0},
          {L"NEOPC_SLIDER_CENTERGAIN", 5},
          {L"NEOPC_SLIDER_DIMENSION", 7}}},
        {"environment",
         CEMHandler::ApplyDefaults,
         {{L"Enable_RFX_GFX", 0}, {L"RFX_ROOMSIZE", 0}, {L"RFX_ENVIRONMENT", 1}}},
        {"Lustrane", CQeltLustraneHandler::ApplyDefaults, {{L"Enable_LUSTRANE_LFX", 0}, {L"LUSTRANE_LEVEL", 7}}},
        {"smart volume",
         CQeltSmartVolHandler::ApplyDefaults,
         {{L"Enable_ADAPTIVEVOLUME_GFX", 0}, {L"ADAPTIVEVOLUME_LEVEL", 70}, {L"ADAPTIVEVOLUME_MODE", 0}}},
        {"voice clarity",
         CQeltVoiceClarityHandler::ApplyDefaults,
         {{L"Enable_VOICECLARITY_LFX", 0}, {L"VOICECLARITY_LEVEL", 7}, {L"VOICECLARITY_NOISESUPP_LEVEL", 0}}},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.page);
        // Values are cleared for each page so that keys written for an earlier page do not read
        // back as present. DefaultDeviceControl is put back because the clear removed it too.
        fake.values.clear();
        fake.values[{0, L"DefaultDeviceControl"}] = L"1";
        fake.calls.clear();
        page.apply(1);
        Values written;
        for (const FakeCall* write : Writes()) {
            // -1 marks a write shorter than four bytes, which then fails the comparison.
            INT32 value = -1;
            if (write->value.size() >= sizeof value) memcpy(&value, write->value.data(), sizeof value);
            // ApplyDefaults(1) must land on device 0, the first endpoint made in SetUp.
            EXPECT_EQ(write->device, 0);
            written.emplace_back(write->name, value);
        }
        // The whole sequence is compared, so a missing, extra or reordered write fails the page.
        EXPECT_EQ(written, page.values);
        fake.calls.clear();
        // The switch written by the first call now reads back, so the repeat must write nothing.
        page.apply(1);
        EXPECT_TRUE(Writes().empty());
    }
}
