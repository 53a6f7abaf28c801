// What the endpoint handlers share with others, and device answers the markup tests cannot
// give: against an in-process stand-in of the configuration library, without a window.
#include "device/DriverInstance.h"
#include "handlers/endpoint/HeadPhoneSettingHandler.h"
#include "handlers/endpoint/MicInBoostHandler.h"
#include "handlers/endpoint/SpeakerImages.h"
#include "shell/AppServices.h"
#include "shell/BaseHandler.h"

#include "basetest/TempFolder.h"
#include "devicetest/FakeTarvex.h"
#include "sidepaneltest/FakeDriverTest.h"

#include <gtest/gtest.h>

namespace {

// A microphone and a headphone whose range reads answer 0 for every index.
struct ZeroRangeTest : sidepaneltest::FakeDriverTest {
    ZeroRangeTest() : FakeDriverTest(L"qyx_endpoint_handlers") {}

    void SetUp() override
    {
        // Endpoint 0 carries the boost value and endpoint 1 the headphone amplifier value. Both
        // are 0, and they must be in place before OpenDriver reads them.
        fake.endpoints = {MakeEndpoint(0, 2, 1, 1), MakeEndpoint(1, 7, 0, 1)};
        fake.values[{0, L"BoostControl"}] = L"0";
        fake.values[{1, L"HPAmplifierControl"}] = L"0";
        OpenDriver();
    }
    void TearDown() override { CloseDriver(); }
};

}  // namespace

TEST(SpeakerImages, PicturesAndTestSoundsMapBothWays)
{
    // Listed in channel order, so index and channel agree in both directions.
    const wchar_t* const pictures[] = {L"ImgLF",     L"ImgRF",     L"ImgLB", L"ImgRB",
                                       L"ImgCenter", L"ImgWoofer", L"ImgLS", L"ImgRS"};
    for (int channel = 0; channel < kSpeakerImageCount; ++channel) {
        EXPECT_EQ(SpeakerImageToChannel(pictures[channel]), channel);
        EXPECT_EQ(ChannelToSpeakerImage(channel), pictures[channel]);
    }
    // Matching is exact: a wrong case, a trailing space or an empty name all fall back to
    // TestSoundLeftFront.
    for (const wchar_t* other : {L"", L"imglf", L"ImgLF ", L"BtnSpeakerTest"})
        EXPECT_EQ(SpeakerImageToChannel(other), TestSoundLeftFront);
    for (int other : {-1, 8, 9, static_cast<int>(TestSoundPlainVoice)})
        EXPECT_EQ(ChannelToSpeakerImage(other), L"") << other;
}

TEST_F(ZeroRangeTest, EffectSwitchOffsWriteTheirKeysInOrder)
{
    driver->SelectDeviceByPanel(L"HeadPhoneSetting");
    CBaseHandler handler(L"HeadPhoneTestHandler");
    // Clears the call log, runs one switch-off, and returns its writes in order as "name=first
    // value byte", using -1 for an empty value.
    const auto writes = [&](void (CBaseHandler::*operation)()) {
        fake.calls.clear();
        (handler.*operation)();
        std::vector<std::wstring> written;
        for (const FakeCall& call : fake.calls) {
            if (call.set)
                written.push_back(call.name + L"=" + std::to_wstring(call.value.empty() ? -1 : call.value[0]));
        }
        return written;
    };
    using Keys = std::vector<std::wstring>;
    EXPECT_EQ(writes(&CBaseHandler::DisableSurroundHeadphone), (Keys{L"Enable_VESKOR_HPSPK_LFX=0", L"GFSControl=0"}));
    // Unlike the surround headphone switch-off, this one writes GFSControl as 1.
    EXPECT_EQ(writes(&CBaseHandler::DisableDTSSurroundSensation), (Keys{L"Enable_SURRSENS_LFX=0", L"GFSControl=1"}));
    EXPECT_EQ(writes(&CBaseHandler::DisableChannelCopy), (Keys{L"Enable_Channel_COPY_LFX=0"}));
    EXPECT_EQ(writes(&CBaseHandler::DisableNeoPC), (Keys{L"Enable_NEOPC_LFX=0"}));
    EXPECT_EQ(writes(&CBaseHandler::DisableENC), (Keys{L"Enable_ENC_LFX=0"}));
    // Channel copy stays while the first virtual-speaker effect is on; unreadable counts as off.
    EXPECT_EQ(writes(&CBaseHandler::DisableChannelCopyUnlessVirtual),
              (Keys{L"GFSControl=0", L"Enable_Channel_COPY_LFX=0"}));
    // With Enable_SS_LFX on at endpoint 1, only GFSControl is written and channel copy is left
    // alone.
    fake.values[{1, L"Enable_SS_LFX"}] = L"1";
    EXPECT_EQ(writes(&CBaseHandler::DisableChannelCopyUnlessVirtual), (Keys{L"GFSControl=0"}));
}

TEST_F(ZeroRangeTest, ABoostStepOfZeroGivesTheCheckBoxInsteadOfDividing)
{
    driver->SelectDeviceByPanel(L"MicInBoost");
    ASSERT_EQ(driver->GetCurrentEndpointName(), L"MicIn");
    CMicInBoostHandler boost;
    boost.InitUI();
    // Every range read answers 0, so the step is 0, and the page falls back to the check box
    // instead of dividing by it.
    EXPECT_TRUE(boost.IsCheckBoxMode());
    EXPECT_EQ(boost.GetValue(), 0);
}

TEST_F(ZeroRangeTest, AnAmplifierStepOfZeroLeavesTheListAndWritesNothing)
{
    driver->SelectDeviceByPanel(L"HeadPhoneSetting");
    ASSERT_EQ(driver->GetCurrentEndpointName(), L"HeadPhone");
    CHeadPhoneSettingHandler page;
    page.InitUI();
    fake.calls.clear();
    // Selecting list index 2 must write nothing to HPAmplifierControl when the step is 0.
    page.OnComboSelChanged(L"Amplifier", 2);
    EXPECT_EQ(fake.Count(L"HPAmplifierControl", 1), 0);
}

TEST_F(ZeroRangeTest, BeforeVistaBoostIsASwitchOf20dB)
{
    // vista = 0 turns boost into an on/off switch, so a stored 1 reads back as 20 dB.
    services.vista = 0;
    fake.values[{0, L"BoostControl"}] = L"1";
    driver->SelectDeviceByPanel(L"MicInBoost");
    CMicInBoostHandler boost;
    boost.InitUI();
    EXPECT_TRUE(boost.IsCheckBoxMode());
    EXPECT_EQ(boost.GetValue(), 20);
    fake.calls.clear();
    boost.OnButtonClicked(L"BtnEnableBoost");  // on: the switch goes to the minimum, off
    ASSERT_EQ(fake.Count(L"BoostControl", 1), 1);
    // Each write's first value byte is 0, so clicking the switch while it is on writes off.
    for (const FakeCall& call : fake.calls) {
        if (call.set) {
            ASSERT_GE(call.value.size(), 4u);
            EXPECT_EQ(call.value[0], 0);
            EXPECT_TRUE(call.param.empty()) << "the switch takes no parameter";
        }
    }
}
