#include "device/DriverInstance.h"
#include "device/PropertyValueCache.h"
#include "devicetest/FakeTarvex.h"
#include "basetest/FakeClock.h"
#include "basetest/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

namespace {

struct ReleaseDriver {
    void operator()(CDriverInstance* driver) const { driver->Release(); }
};
using DriverPtr = std::unique_ptr<CDriverInstance, ReleaseDriver>;

struct DriverInstanceTest : ::testing::Test {
    TempFolder folder{L"qyx_driver_instance"};
    FakeTarvex fake;
    std::wstring lastApo = L"SpeakerVol";
    std::wstring audioDevice;
    int micListen = 0;
    int vista = 1;

    DriverInstanceTest()
    {
        fake.UseFiveEndpointProduct();
        fake.values[{1, L"GetDeviceFriendlyName"}] = L"USB Headset";
        fake.values[{0, L"GetDeviceFriendlyName"}] = L"USB Speakers";
    }

    DriverInstanceHost Host()
    {
        DriverInstanceHost host = HostIn(folder.Path());
        host.isVistaOrLater = vista;
        return host;
    }

    DriverPtr Make(bool refresh = true)
    {
        DriverInstanceHost host = Host();
        host.lastApoName = [this] { return lastApo; };
        host.setAudioDevice = [this](const std::wstring& name) { audioDevice = name; };
        host.listenSetting = [this](const std::wstring& key) { return key == L"MicInListenToDevice" ? micListen : 0; };
        DriverPtr driver(new CDriverInstance(host, fake.Exports()));
        if (refresh) {
            driver->RefreshDeviceList();
        }
        return driver;
    }
};

}  // namespace

TEST_F(DriverInstanceTest, DeviceListRolesAndCurrentDevice)
{
    auto driver = Make();
    ASSERT_EQ(driver->GetDeviceCount(), 4);  // HDMI dropped: its feature text is short
    EXPECT_EQ(driver->GetCurrentEndpointName(), L"Speaker");
    EXPECT_EQ(audioDevice, L"USB Speakers");
    EXPECT_EQ(driver->GetDefaultRenderEndpointName(), L"Speaker");
    EXPECT_EQ(driver->GetDefaultCaptureEndpointName(), L"MicIn");
    EXPECT_EQ(driver->GetMainOutputEndpointName(), L"Speaker");
    EXPECT_EQ(driver->Devices()[2]->key.EndpointType, 104);  // S/PDIF enumerated as capture
    EXPECT_EQ(driver->EndpointNameFromType(104), L"SPDIFIn");
    EXPECT_EQ(driver->GetEndpointState(L"SPDIFIn"), 1);
    EXPECT_EQ(driver->GetEndpointState(L"HDMI"), 0);

    EXPECT_EQ(driver->SelectDeviceByPanel(L"HeadPhoneEQ"), 1);
    EXPECT_EQ(driver->GetCurrentEndpointName(), L"HeadPhone");
    EXPECT_EQ(driver->GetEndpointPanelName(L"HeadPhone"), L"HeadPhoneEQ");
    EXPECT_EQ(driver->GetEndpointPanelName(L"HDMI"), L"HDMIVol");
    EXPECT_EQ(driver->GetEndpointPanelName(L"AuxIn"), L"");
    EXPECT_EQ(driver->SelectDeviceByPanel(L"HeadPhoneVol"), 0);  // already current
}

TEST_F(DriverInstanceTest, DefaultDevicesFollowTheLibrary)
{
    auto driver = Make();
    EXPECT_EQ(driver->UpdateDefaultDevices(), 0);
    fake.values[{0, L"DefaultDeviceControl"}] = L"0";
    fake.values[{1, L"DefaultDeviceControl"}] = L"1";
    EXPECT_EQ(driver->UpdateDefaultDevices(), 1);
    EXPECT_EQ(driver->GetDefaultRenderEndpointName(), L"HeadPhone");
    fake.values[{1, L"DefaultDeviceControl"}] = L"0";
    EXPECT_EQ(driver->UpdateDefaultDevices(), 1);
    EXPECT_EQ(driver->GetDefaultRenderEndpointName(), L"");
    EXPECT_EQ(driver->GetDefaultCaptureEndpointName(), L"MicIn");
    std::vector<int> types;
    EXPECT_TRUE(driver->AppendDefaultRenderType(types).empty());
}

TEST_F(DriverInstanceTest, InactiveSavedPanelFallsBackToTheDefault)
{
    fake.endpoints[1].key.State = 8;
    lastApo = L"HeadPhoneVol";
    auto driver = Make();
    EXPECT_EQ(driver->GetCurrentEndpointName(), L"Speaker");
}

TEST_F(DriverInstanceTest, AvailabilityAndJackEmpty)
{
    {
        auto driver = Make(false);
        EXPECT_EQ(driver->IsDriverAvailable(), 1);
        EXPECT_EQ(driver->IsDeviceJackEmpty(), 0);
    }
    fake.endpoints = {MakeEndpoint(0, 13, 0, 8)};
    auto driver = Make(false);
    EXPECT_EQ(driver->IsDriverAvailable(), 0);
    EXPECT_EQ(driver->IsDeviceJackEmpty(), 1);

    TarvexExports missing = fake.Exports();
    missing.QuorlinInit = nullptr;
    DriverPtr unbound(new CDriverInstance(Host(), missing));
    EXPECT_EQ(unbound->IsDriverAvailable(), 0);
}

TEST_F(DriverInstanceTest, NoDeviceResults)
{
    fake.endpoints.clear();
    auto driver = Make();
    int value = 5;
    EXPECT_EQ(driver->GetProperty(L"MuteControl", &value, 1, 4, nullptr, 0, 0, 0, 0), -1);
    EXPECT_EQ(driver->SetProperty(L"MuteControl", &value, 1, 4, nullptr, 0, 0), 100);
    EXPECT_EQ(driver->GetMainOutputProperty(L"MuteControl", &value, 1, 4, nullptr, 0, 0, 0, 0), 100);
    EXPECT_EQ(driver->GetCurrentEndpointName(), L"");
    EXPECT_EQ(driver->GetMaxChannelCount(1), 0);
    EXPECT_EQ(value, 5);

    TarvexExports none;
    DriverPtr unbound(new CDriverInstance(Host(), none));
    EXPECT_EQ(unbound->SetProperty(L"MuteControl", &value, 1, 4, nullptr, 0, 0), -1);
}

TEST_F(DriverInstanceTest, RoutingConversionAndCache)
{
    auto driver = Make();
    // Decimal text from the library becomes the value kind asked for.
    fake.values[{0, L"EQ_Slider1"}] = L"12";
    int integer = 0;
    EXPECT_EQ(driver->GetProperty(L"EQ_Slider1", &integer, 1, 0, nullptr, 0, 0, 1, 0), 0);
    EXPECT_EQ(integer, 12);
    fake.values[{0, L"GetMaxVol"}] = L"-3.500000";
    float real = 0;
    EXPECT_EQ(driver->GetProperty(L"GetMaxVol", &real, 2, 4, nullptr, 0, 0, 0, 0), 0);
    EXPECT_FLOAT_EQ(real, -3.5f);
    fake.values[{0, L"DevChannelNumControl"}] = L"65542";
    INT32 wide = -1;
    EXPECT_EQ(driver->GetProperty(L"DevChannelNumControl", &wide, 1, 2, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(wide & 0xFFFF, 6);  // only the low 16 bits were copied
    EXPECT_EQ(wide >> 16, -1);

    // A failed read leaves the caller's value alone.
    integer = 77;
    EXPECT_NE(driver->GetProperty(L"Enable_EQ_GFX", &integer, 1, 4, nullptr, 0, 0, 1, 0), 0);
    EXPECT_EQ(integer, 77);

    // Writes: kind 2 with size 0 sends 4 bytes; success fills the cache.
    const float half = 0.5f;
    const INT32 master = -1;
    ASSERT_EQ(driver->SetProperty(L"VolumeScalarControl", &half, 2, 0, &master, 1, 4), 0);
    EXPECT_EQ(0, memcmp(fake.calls.back().value.data(), &half, 4));
    EXPECT_EQ(fake.calls.back().value[4], 0);
    EXPECT_EQ(CPropertyValueCache::GetInstance()->Get(L"Speaker.VolumeScalarControl.-1"), L"0.500000");
    real = 0;
    INT32 channel = -1;
    EXPECT_EQ(driver->GetProperty(L"VolumeScalarControl", &real, 2, 4, &channel, 1, 4, 0, 1), 0);
    EXPECT_FLOAT_EQ(real, 0.5f);
    // Refreshing reads fill it too; text is cached as empty text, so never found.
    EXPECT_EQ(CPropertyValueCache::GetInstance()->Get(L"Speaker.EQ_Slider1"), L"12");
    wchar_t text[256] = {};
    EXPECT_EQ(driver->GetProperty(L"GetDeviceFriendlyName", text, 3, 512, nullptr, 0, 0, 0, 1), 1);
    // A write the library refuses changes nothing in the cache.
    fake.refusedWrites.insert(L"EQ_Slider1");
    const INT32 five = 5;
    EXPECT_EQ(driver->SetProperty(L"EQ_Slider1", &five, 0, 4, nullptr, 0, 0), 205);
    EXPECT_EQ(CPropertyValueCache::GetInstance()->Get(L"Speaker.EQ_Slider1"), L"12");
}

TEST_F(DriverInstanceTest, CacheKeys)
{
    INT32 channel = -1;
    void* param = &channel;
    void* none = nullptr;
    EXPECT_EQ(CPropertyValueCache::MakeKey({0, 1, 0, 1}, L"VolumeControl", &param), L"Speaker.VolumeControl.-1");
    EXPECT_EQ(CPropertyValueCache::MakeKey({0, 7, 0, 1}, L"VolumeControl", &none), L"HeadPhone.VolumeControl.0");
    EXPECT_EQ(CPropertyValueCache::MakeKey({0, 9, 0, 1}, L"DefaultDeviceControl", &param),
              L"Render.DefaultDeviceControl");
    EXPECT_EQ(CPropertyValueCache::MakeKey({0, 104, 1, 1}, L"DefaultDeviceControl", nullptr),
              L"Capture.DefaultDeviceControl");
    EXPECT_EQ(CPropertyValueCache::MakeKey({0, 2, 1, 1}, L"BoostControl", &param), L"MicIn.BoostControl");
    EXPECT_EQ(CPropertyValueCache::MakeKey({0, 5, 1, 1}, L"AGCControl", nullptr), L"Unknown.AGCControl");
}

TEST_F(DriverInstanceTest, SpeakerShifterBlockRoundTripsThroughTheCache)
{
    INT32 block[17];
    for (int i = 0; i < 17; ++i) {
        block[i] = i * 10 - 80;
    }
    BYTE buffer[1024] = {};
    memcpy(buffer, block, sizeof(block));
    void* value = buffer;
    CPropertyValueCache* cache = CPropertyValueCache::GetInstance();
    const DeviceKey key{0, 1, 0, 1};
    ASSERT_EQ(cache->Access(key, L"SpeakerShifterControl", &value, 4, 68, nullptr, 0, 0, 1), 0);
    // Centre, left front, left back, left side, right front... then the switch.
    EXPECT_EQ(cache->Get(L"Speaker.SpeakerShifterControl").substr(0, 12), L"10_20_-70_-6");
    memset(buffer, 0x55, sizeof(buffer));
    ASSERT_EQ(cache->Access(key, L"SpeakerShifterControl", &value, 4, 68, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(0, memcmp(buffer, block, sizeof(block)));
    CPropertyValueCache::DestroyInstance();
}

TEST_F(DriverInstanceTest, LocalNamesStayInTheSettingsStore)
{
    auto driver = Make();
    const INT32 off = 0;
    fake.calls.clear();
    EXPECT_EQ(driver->SetPropertyByType(2, L"__Balance", &off, 0, 4, nullptr, 0, 0), 0);
    INT32 value = -1;
    EXPECT_EQ(driver->GetPropertyByType(2, L"__Balance", &value, 0, 4, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(driver->GetPropertyByType(2, L"__AABalance", &value, 0, 4, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_NE(TempFolder::Read(folder.File(L"Profile.xml")).find("Value=\"0\" UIName=\"__Balance\""),
              std::string::npos);
    // One underscore is an ordinary library name.
    EXPECT_NE(driver->GetProperty(L"_Balance", &value, 0, 4, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(fake.Count(L"_Balance", 0), 1);
}

TEST_F(DriverInstanceTest, EffectKeysTravelAsOnePropertyWithTheirRecord)
{
    auto driver = Make();
    fake.values[{0, L"VirtualSurroundEffectControl"}] = L"1";
    fake.effectParameterReply = {4, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 9, 0, 0, 0};
    INT32 ignored[3] = {7, 7, 7};
    INT32 value = 0;
    ASSERT_EQ(driver->GetProperty(L"EnableVirtualSurroundEffect", &value, 1, 4, ignored, 1, 4, 1, 0), 0);
    EXPECT_EQ(value, 1);
    const FakeCall& call = fake.calls.back();
    EXPECT_EQ(call.name, L"VirtualSurroundEffectControl");
    const INT32 expected[3] = {4, -1, 0};
    EXPECT_EQ(0, memcmp(call.param.data(), expected, 12));
    // The record now holds what the library left: the next write sends it.
    const INT32 on = 1;
    ASSERT_EQ(driver->SetProperty(L"EnableVirtualSurroundEffect", &on, 1, 4, nullptr, 0, 0), 0);
    EXPECT_EQ(fake.calls.back().param[8], 9);
    EXPECT_EQ(CPropertyValueCache::GetInstance()->Get(L"Speaker.EnableVirtualSurroundEffect"), L"1");
}

TEST_F(DriverInstanceTest, UnterminatedTextStaysInsideTheBuffers)
{
    auto driver = Make();
    fake.values[{0, L"GetAudioCodecName"}] = L"x";
    fake.rawUnterminatedText = true;
    wchar_t text[600];
    wmemset(text, L'#', 600);
    EXPECT_EQ(driver->GetProperty(L"GetAudioCodecName", text, 3, 2048, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(text[511], L'7');
    EXPECT_EQ(text[512], L'#');  // no more than the 1024-byte buffer was copied
    INT32 number = 0;
    fake.values[{0, L"EQ_Slider2"}] = L"x";
    EXPECT_EQ(driver->GetProperty(L"EQ_Slider2", &number, 1, 4, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(number, 2147483647);  // all digits: parsed up to the guard, saturated
}

TEST_F(DriverInstanceTest, FeatureSupport)
{
    fake.endpoints[0].features =
        L"" + std::to_wstring((1u << 2) | (1u << 3) | (1u << 4) | (1u << 20)) + L",0,0,0,128,0,1";
    fake.endpoints[3].features = L"" + std::to_wstring((1u << 9) | (1u << 12) | (1u << 17)) + L",0,0,0,0,0,2";
    fake.formats = {{2, 16, 44100}, {8, 24, 48000}};
    auto driver = Make();
    struct Case {
        const wchar_t* name;
        int supported;
    };
    const Case cases[] = {
        {L"SpeakerEQ", 1},           {L"EQ", 1},
        {L"SpeakerWendral", 1},      {L"SpeakerSVN", 0},
        {L"SpeakerVol", 1},          {L"SpeakerSamplingRate", 1},
        {L"SpeakerSetting", 0},      {L"SpeakerDTSSS", 1},
        {L"SpeakerZT", 1},           {L"SpeakerDTSNeoPC", 0},
        {L"SpeakerPelvaro", 0},      {L"HDMIVol", 0},
        {L"MicInNoiseReduction", 1}, {L"MicInENC", 1},
        {L"MicInQeltOrlinde", 1},    {L"MicInKaraoke", 0},
        {L"SpeakerFoo", 0},          {L"Speaker", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(driver->IsFeatureSupported(c.name) != 0, c.supported != 0) << std::wstring(c.name).size();
    }
    // 2 channels at 16 bits and 44100 Hz come first: the maximum is 2 although 8 exist.
    EXPECT_EQ(driver->GetMaxChannelCount(1), 2);
    EXPECT_EQ(driver->IsAsioSupported(), 0);
}

// The words that decide which effect pages an endpoint shows, from feature bits and the flags
// probed while the list was built.
TEST_F(DriverInstanceTest, PageFeatureWordsFromBitsAndProbedFlags)
{
    fake.endpoints[0].features = L"" + std::to_wstring(1u << 13) + L",0,0,0,0,0,0";  // pitch shifter
    fake.endpoints[1].features = L"" + std::to_wstring(1u << 5) + L",0,0,0,0,0,0";   // no karaoke bit
    fake.endpoints[3].features = L"" + std::to_wstring((1u << 15) | (1u << 17)) + L",0,0,0,0,0,0";
    FakeEndpoint headset = MakeEndpoint(5, 13, 0, 1);
    headset.features = L"" + std::to_wstring(1u << 14) + L",0,0,0,0,0,0";  // vocal fading
    fake.endpoints.push_back(headset);
    fake.values[{0, L"HWEQBassControl"}] = L"3";
    fake.values[{0, L"HWEQTrebleControl"}] = L"2";
    fake.values[{1, L"HWEQBassControl"}] = L"3";  // no treble: no hardware EQ
    fake.values[{0, L"IsSupportDTSInteractive"}] = L"1";
    fake.values[{1, L"IsSupportDTSInteractive"}] = L"2";
    fake.values[{1, L"IsSupportQeltSurround71"}] = L"1";
    fake.values[{3, L"IsSupportDTSInteractive"}] = L"1";  // capture: never probed
    fake.values[{0, L"VirtualSurroundEffectControl"}] = L"{6B2D94E0-3F7A-4C15-8E6D-A1C9F04B27D8}";
    fake.values[{1, L"VirtualSurroundEffectControl"}] = L"{6B2D94E0-3F7A-4C15-8E6D-A1C9F04B27D9}";
    auto driver = Make();
    struct Case {
        const wchar_t* name;
        int supported;
    };
    const Case cases[] = {
        {L"SpeakerKaraoke", 1},
        {L"HeadsetKaraoke", 1},
        {L"HeadPhoneKaraoke", 0},
        {L"MicInKaraoke", 1},
        {L"SpeakerHWEQ", 1},
        {L"HeadPhoneHWEQ", 0},
        {L"HeadsetHWEQ", 0},
        {L"SpeakerIsSupportDTSInteractive", 1},
        {L"HeadPhoneIsSupportDTSInteractive", 0},
        {L"MicInIsSupportDTSInteractive", 0},
        {L"HeadPhoneIsSupportQeltSurround71", 1},
        {L"SpeakerIsSupportQeltSurround71", 0},
        {L"SpeakerVirtualQeltSurroundHeadPhone", 1},
        {L"HeadPhoneVirtualQeltSurroundHeadPhone", 0},  // another effect's identity
        {L"HeadsetVirtualQeltSurroundHeadPhone", 0},    // the read fails
    };
    for (const Case& c : cases) {
        EXPECT_EQ(driver->IsFeatureSupported(c.name) != 0, c.supported != 0) << std::wstring(c.name).size();
    }
}

// Boost and AGC as probed on microphones: the reading and the USB rules differ before Vista.
TEST_F(DriverInstanceTest, BoostAndAgcProbeRules)
{
    struct Case {
        int vista;
        const wchar_t* id;
        int state;
        bool values;
        int boost;
        int agc;
    };
    const Case cases[] = {
        {1, L"usb\\vid_1a2b&pid_3c4d", 1, true, 1, 1},  {1, L"pci\\ven_10ec&dev_0899", 1, true, 1, 1},
        {0, L"usb\\vid_1a2b&pid_3c4d", 1, true, 0, 1},  {0, L"pci\\ven_10ec&dev_0899", 1, true, 1, 0},
        {1, L"usb\\vid_1a2b&pid_3c4d", 1, false, 0, 0}, {1, L"usb\\vid_1a2b&pid_3c4d", 2, true, 0, 1},
    };
    int row = 0;
    for (const Case& c : cases) {
        vista = c.vista;
        fake.endpoints[3].id = c.id;
        fake.endpoints[3].key.State = c.state;
        fake.values.erase({3, L"BoostControl"});
        fake.values.erase({3, L"AGCControl"});
        if (c.values) {
            fake.values[{3, L"BoostControl"}] = L"12";
            fake.values[{3, L"AGCControl"}] = L"1";
        }
        auto driver = Make();
        EXPECT_EQ(driver->IsFeatureSupported(L"MicInBoost"), c.boost) << "row " << row;
        EXPECT_EQ(driver->IsFeatureSupported(L"MicInAGC"), c.agc) << "row " << row;
        ++row;
    }
}

TEST_F(DriverInstanceTest, HeadphoneAmplifierFlag)
{
    struct Case {
        int device;
        int headphoneState;
        int available;
    };
    int row = 0;
    for (const Case& c : {Case{1, 1, 1}, Case{1, 2, 0}, Case{0, 1, 0}}) {
        fake.values.erase({0, L"HPAmplifierControl"});
        fake.values.erase({1, L"HPAmplifierControl"});
        fake.values[{c.device, L"HPAmplifierControl"}] = L"1";
        fake.endpoints[1].key.State = c.headphoneState;
        auto driver = Make();
        EXPECT_EQ(driver->HeadphoneAmplifierAvailable(), c.available) << "row " << row++;
    }
}

// A main output that is listed but not active is still the main output: its reads and writes
// reach the library, 100 only when there is none at all.
TEST_F(DriverInstanceTest, InactiveMainOutputStillTakesItsProperties)
{
    fake.endpoints[0].key.State = 2;
    fake.values[{0, L"MuteControl"}] = L"1";
    auto driver = Make();
    EXPECT_EQ(driver->HasActiveMainOutput(), 0);
    INT32 value = 0;
    EXPECT_EQ(driver->GetMainOutputProperty(L"MuteControl", &value, 1, 4, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(value, 1);
    value = 0;
    EXPECT_EQ(driver->SetMainOutputProperty(L"MuteControl", &value, 1, 4, nullptr, 0, 0), 0);
    ASSERT_FALSE(fake.calls.empty());
    EXPECT_EQ(fake.calls.back().device, 0);
    fake.refusedWrites.insert(L"MuteControl");
    EXPECT_EQ(driver->SetMainOutputProperty(L"MuteControl", &value, 1, 4, nullptr, 0, 0), 205);
}

TEST_F(DriverInstanceTest, DefaultEndpoints)
{
    auto driver = Make();
    EXPECT_EQ(driver->SetDefaultRenderEndpoint(L"HeadPhone"), 1);
    EXPECT_EQ(driver->GetDefaultRenderEndpointName(), L"HeadPhone");
    EXPECT_EQ(fake.Count(L"DefaultDeviceControl", 1), 2);
    EXPECT_EQ(driver->SetDefaultRenderEndpoint(L"HeadPhone"), 0);
    fake.refusedWrites.insert(L"DefaultDeviceControl");
    EXPECT_EQ(driver->SetDefaultRenderEndpoint(L"Speaker"), 1);  // 1 although refused
    EXPECT_EQ(driver->GetDefaultRenderEndpointName(), L"HeadPhone");
    EXPECT_EQ(driver->SetDefaultCaptureEndpoint(L"LEDLight"), 1);
    EXPECT_EQ(driver->SetDefaultCaptureEndpoint(L"Speaker"), 0);
}

TEST_F(DriverInstanceTest, ListeningAndTestTones)
{
    micListen = 1;
    auto driver = Make();
    driver->RestoreListenToDevice();
    EXPECT_EQ(fake.listenRuns, 1);
    EXPECT_EQ(driver->SetListenToDevice(2, 0), 1);
    EXPECT_EQ(driver->SetListenToDevice(3, 1), 0);  // no line-in listed: nothing called
    EXPECT_EQ(fake.listenRuns, 1);

    struct Case {
        int channel;
        DWORD mask;
    };
    for (const Case& c : {Case{0, 0x1}, Case{1, 0x2}, Case{2, 0x10}, Case{3, 0x20}, Case{4, 0x4}, Case{5, 0x8},
                          Case{6, 0x200}, Case{7, 0x400}, Case{8, 0x1}}) {
        EXPECT_EQ(driver->PlayTestSound(L"t.wav", c.channel), 1);
        EXPECT_EQ(fake.lastSpeakerMask, c.mask);
    }
}

// Stopping every listen marks each stopped input as not listening, and with a non-zero
// argument all three even where the stop failed; a marked input starts again when enabled.
TEST_F(DriverInstanceTest, StopAllListenToDeviceMarksInputs)
{
    auto driver = Make();
    ASSERT_EQ(driver->SetListenToDevice(2, 1), 1);  // starts: now listening
    EXPECT_EQ(fake.listenRuns, 1);
    fake.stopListenResult = 5;  // stops fail from here on: the marks stay as they are
    EXPECT_EQ(driver->SetListenToDevice(2, 1), 0);
    EXPECT_EQ(fake.listenRuns, 1);

    const int stops = fake.listenStops;
    driver->StopAllListenToDevice(0);
    EXPECT_EQ(fake.listenStops, stops + 1);  // only the microphone is listed
    EXPECT_EQ(driver->SetListenToDevice(2, 1), 0);
    EXPECT_EQ(fake.listenRuns, 1);

    driver->StopAllListenToDevice(1);
    EXPECT_EQ(driver->SetListenToDevice(2, 1), 1);
    EXPECT_EQ(fake.listenRuns, 2);

    fake.stopListenResult = 0;
    driver->StopAllListenToDevice(0);  // a successful stop marks the microphone
    fake.stopListenResult = 5;
    EXPECT_EQ(driver->SetListenToDevice(2, 1), 1);
    EXPECT_EQ(fake.listenRuns, 3);
}

// Devices named by "ven_"/"dev_" (PCI, HD Audio) find their ASIO section as USB ones do.
TEST_F(DriverInstanceTest, AsioSectionFromVenDevMarkers)
{
    TempFolder::Write(folder.File(L"ASIO.ini"), "[10EC0899]\r\nGUID=5A2E9C47-1D3B-4F86-A0C5-2E8B7D4A1F63\r\n");
    fake.endpoints[0].id = L"hdaudio\\func_01&ven_10ec&dev_0899&subsys_1";
    auto driver = Make();
    EXPECT_EQ(driver->GetAsioGuidText(), L"5A2E9C47-1D3B-4F86-A0C5-2E8B7D4A1F63");
}

TEST_F(DriverInstanceTest, AsioGuidFromIniAndItsCheck)
{
    TempFolder::Write(folder.File(L"ASIO.ini"), "[1A2B3C4D]\r\nGUID=5A2E9C47-1D3B-4F86-A0C5-2E8B7D4A1F63\r\n");
    {
        auto driver = Make();
        EXPECT_EQ(driver->GetAsioGuidText(), L"5A2E9C47-1D3B-4F86-A0C5-2E8B7D4A1F63");
        driver->ShowAsioPanel();
        ASSERT_EQ(fake.asioPanels.size(), 1u);
        EXPECT_EQ(fake.asioPanels[0].Data1, 0x5A2E9C47u);
    }
    TempFolder::Write(folder.File(L"ASIO.ini"), "[1A2B3C4D]\r\nGUID=not a guid\r\n");
    {
        auto driver = Make();
        driver->ShowAsioPanel();
        EXPECT_EQ(fake.asioPanels.size(), 1u);  // a text that is no GUID opens nothing
    }
    fake.endpoints[0].id = L"usb\\vid_1a2b";
    auto driver = Make();
    EXPECT_EQ(driver->GetAsioGuidText(), L"");
}

// The worker may still be reading when the object goes: destruction waits for it.
TEST_F(DriverInstanceTest, ReleaseWaitsForTheDirectXWorker)
{
    fake.endpoints.clear();
    auto driver = Make();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(driver->ApplyFeatureDefaults(), 1);
    }
    driver.reset();
    SUCCEED();
}

// Every device arrival starts a worker: none may leave a handle behind once it has ended.
TEST_F(DriverInstanceTest, EndedDirectXWorkersKeepNoHandleOpen)
{
    fake.values[{0, L"GetDirectXVer"}] = L"DirectX 12";
    auto driver = Make();
    ASSERT_EQ(driver->ApplyFeatureDefaults(), 1);
    ASSERT_TRUE(driver->WaitForDirectXVersionWorkers(10000));
    DWORD before = 0;
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &before));
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(driver->ApplyFeatureDefaults(), 1);
    }
    ASSERT_TRUE(driver->WaitForDirectXVersionWorkers(10000));
    DWORD after = 0;
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &after));
    EXPECT_LE(after, before);
    EXPECT_EQ(driver->GetDirectXVersionText(), L"DirectX 12");
}

// The library learns which interface the driver enumerates on this Windows version; without
// that export it is initialised plainly; it is uninitialised when the object goes.
TEST_F(DriverInstanceTest, LibraryInitialisationByWindowsVersion)
{
    const GUID win10 = {0x3F6C2A1E, 0x8B47, 0x4D05, {0x9E, 0x12, 0x6A, 0x7C, 0x0B, 0x5D, 0x4F, 0x21}};
    const GUID older = {0x8C41D7B2, 0x6E05, 0x4A9F, {0xB3, 0xD1, 0x75, 0xC2, 0xE0, 0xA6, 0x4B, 0x98}};
    for (int win10OrLater : {1, 0}) {
        fake.initGuids.clear();
        DriverInstanceHost host = Host();
        host.isWin10OrLater = win10OrLater;
        DriverPtr driver(new CDriverInstance(host, fake.Exports()));
        ASSERT_EQ(fake.initGuids.size(), 1u);
        EXPECT_TRUE(IsEqualGUID(fake.initGuids[0], win10OrLater ? win10 : older)) << win10OrLater;
    }
    EXPECT_EQ(fake.plainInits, 0);
    EXPECT_EQ(fake.unInits, 2);
    TarvexExports plain = fake.Exports();
    plain.QuorlinInitWithGUID = nullptr;
    DriverPtr driver(new CDriverInstance(Host(), plain));
    EXPECT_EQ(fake.plainInits, 1);
}

// The list takes active endpoints and the inactive states the panel still shows, each only
// with a feature text of at least seven pieces (empty pieces do not count).
TEST_F(DriverInstanceTest, ListedStatesAndFeatureTexts)
{
    struct Case {
        int state;
        const wchar_t* features;
        bool listed;
    };
    const Case cases[] = {
        {1, L"1,0,0,0,0,0,0", true},  {2, L"1,0,0,0,0,0,0", true}, {3, L"1,0,0,0,0,0,0", true},
        {4, L"1,0,0,0,0,0,0", true},  {8, L"1,0,0,0,0,0,0", true}, {0, L"1,0,0,0,0,0,0", false},
        {5, L"1,0,0,0,0,0,0", false}, {1, L"1,0,0,0,0,0", false},  {1, L",1,0,0,,0,0,0,", false},
        {1, L"1,,0,0,0,0,0,0", true},
    };
    int row = 0;
    for (const Case& c : cases) {
        fake.endpoints[4].key.State = c.state;
        fake.endpoints[4].features = c.features;
        auto driver = Make();
        EXPECT_EQ(driver->GetDeviceCount(), c.listed ? 5 : 4) << "row " << row;
        EXPECT_EQ(driver->GetEndpointState(L"HDMI"), c.listed ? c.state : 0) << "row " << row;
        EXPECT_EQ(driver->GetActiveDeviceCount(), c.listed && c.state == 1 ? 5 : 4) << "row " << row;
        ++row;
    }
}

// Roles go to the first endpoint of their types: a headset ahead of the speakers is the main
// output, a quarter speaker the speaker device, a line input its listen device. Of two
// Windows defaults the later is the default, the first active one the current device.
TEST_F(DriverInstanceTest, RolesTakeTheFirstOfTheirTypesAndTheLastDefault)
{
    fake.endpoints = {MakeEndpoint(0, 13, 0, 1), MakeEndpoint(1, 12, 0, 1), MakeEndpoint(2, 1, 0, 1),
                      MakeEndpoint(3, 3, 1, 1)};
    fake.values.clear();
    fake.values[{1, L"DefaultDeviceControl"}] = L"1";
    fake.values[{2, L"DefaultDeviceControl"}] = L"1";
    lastApo = L"";
    auto driver = Make();
    EXPECT_EQ(driver->GetMainOutputEndpointName(), L"Headset");
    EXPECT_EQ(driver->GetSpeakerEndpointName(), L"SpeakerQuarter");
    EXPECT_EQ(driver->HasActiveSpeaker(), 1);
    EXPECT_EQ(driver->GetDefaultRenderEndpointName(), L"Speaker");
    EXPECT_EQ(driver->GetCurrentEndpointName(), L"SpeakerQuarter");
    std::vector<int> types;
    EXPECT_EQ(driver->AppendDefaultRenderType(types), std::vector<int>{1});
    EXPECT_EQ(driver->SetListenToDevice(3, 1), 1);
    EXPECT_EQ(fake.listenRuns, 1);

    fake.endpoints[1].key.State = 2;  // the quarter speaker unplugged: still the speaker device
    driver = Make();
    EXPECT_EQ(driver->HasActiveSpeaker(), 0);
    EXPECT_EQ(driver->GetSpeakerEndpointName(), L"");
}

// The largest channel count at the first width and rate that has one: 16 bits before 24, the
// rates upwards, 8 channels before fewer. Once found it is kept; until then it is asked again.
TEST_F(DriverInstanceTest, MaxChannelsFollowTheProbeOrderAndAreKept)
{
    struct Case {
        std::set<std::tuple<int, int, int>> formats;
        int channels;
    };
    const Case cases[] = {
        {{{2, 16, 48000}, {8, 16, 48000}}, 8},
        {{{8, 24, 44100}, {2, 16, 192000}}, 2},
        {{{6, 16, 96000}, {4, 16, 88200}}, 4},
        {{{4, 24, 48000}, {6, 24, 44100}}, 6},
    };
    int row = 0;
    for (const Case& c : cases) {
        fake.formats = c.formats;
        auto driver = Make();
        EXPECT_EQ(driver->GetMaxChannelCount(1), c.channels) << "row " << row++;
    }
    fake.formats.clear();
    auto driver = Make();
    EXPECT_EQ(driver->GetMaxChannelCount(0), 0);
    fake.formats = {{6, 24, 96000}};
    EXPECT_EQ(driver->GetMaxChannelCount(0), 6);
    fake.formats.clear();
    fake.calls.clear();
    EXPECT_EQ(driver->GetMaxChannelCount(1), 6);  // the speakers are current and default
    EXPECT_EQ(fake.Count(L"IsSupportFormat", 0), 0);
}

// Names, types and the first active device of a type as the handlers ask for them.
TEST_F(DriverInstanceTest, NamesTypesAndKeysOfEndpoints)
{
    auto driver = Make();
    struct Case {
        const wchar_t* name;
        int byName;
        int byPrefix;
    };
    const Case cases[] = {
        {L"SpeakerQuarterVol", -1, 12}, {L"SpeakerQuarter", 12, 12}, {L"SpeakerVol", -1, 1}, {L"SPDIFInRCAVol", -1, 11},
        {L"SPDIFInVol", -1, 104},       {L"SPDIFOutEQ", -1, 4},      {L"HeadsetEQ", -1, 13}, {L"DesktopMic", 10, 10},
        {L"StereoMix", 8, 8},           {L"LEDLight", 14, -1},       {L"AuxIn", -1, -1},     {L"speaker", -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(driver->EndpointTypeFromName(c.name), c.byName) << std::wstring(c.name).size();
        EXPECT_EQ(driver->EndpointTypeFromPrefix(c.name), c.byPrefix) << std::wstring(c.name).size();
    }
    EXPECT_EQ(driver->EndpointNameFromType(11), L"SPDIFInRCA");
    EXPECT_EQ(driver->EndpointNameFromType(5), L"Unknown");
    EXPECT_EQ(driver->EndpointNameFromType(14), L"Unknown");

    DeviceKey key{-7, -7, -7, -7};
    EXPECT_EQ(driver->GetDeviceKeyByType(key, 7).DeviceNumber, 1);
    key = DeviceKey{-7, -7, -7, -7};
    EXPECT_EQ(driver->GetDeviceKeyByType(key, 0).DeviceNumber, -7);
    fake.endpoints[1].key.State = 2;
    driver = Make();
    EXPECT_EQ(driver->GetDeviceKeyByType(key, 7).DeviceNumber, -7);  // listed, not active

    // The lighting panel names no endpoint: the current device keeps its panel name.
    EXPECT_EQ(driver->SelectDeviceByPanel(L"PanelLEDLight"), 0);
    EXPECT_EQ(driver->GetEndpointPanelName(L"Speaker"), L"SpeakerVol");
    EXPECT_EQ(driver->SelectDeviceByPanel(L"SpeakerEQ"), 0);
    EXPECT_EQ(driver->GetEndpointPanelName(L"Speaker"), L"SpeakerEQ");

    driver->SetSavedChannelCopy(L"Enable_Channel_COPY_LFX", 1);
    driver->SetSavedChannelCopy(L"Enable_EQ_GFX", 0);
    EXPECT_EQ(driver->GetSavedChannelCopy(L"Enable_Channel_COPY_LFX_HP"), 1);
    EXPECT_EQ(driver->GetSavedChannelCopy(L"Enable_EQ_GFX"), 0);
}

// Which endpoint types may become the Windows default of each flow.
TEST_F(DriverInstanceTest, DefaultEndpointTypesPerFlow)
{
    fake.endpoints = {MakeEndpoint(0, 1, 0, 1),  MakeEndpoint(1, 4, 0, 1),  MakeEndpoint(2, 7, 0, 1),
                      MakeEndpoint(3, 9, 0, 1),  MakeEndpoint(4, 12, 0, 1), MakeEndpoint(5, 13, 0, 1),
                      MakeEndpoint(6, 2, 1, 1),  MakeEndpoint(7, 3, 1, 1),  MakeEndpoint(8, 8, 1, 1),
                      MakeEndpoint(9, 10, 1, 1), MakeEndpoint(10, 4, 1, 1)};
    fake.values.clear();  // no defaults yet
    struct Case {
        const wchar_t* name;
        int render;
        int capture;
    };
    const Case cases[] = {
        {L"Speaker", 1, 0},        {L"SPDIFOut", 1, 0},   {L"HeadPhone", 1, 0}, {L"HDMI", 1, 0},
        {L"SpeakerQuarter", 1, 0}, {L"Headset", 1, 0},    {L"MicIn", 0, 1},     {L"LineIn", 0, 1},
        {L"StereoMix", 0, 1},      {L"DesktopMic", 0, 1}, {L"SPDIFIn", 0, 1},   {L"LEDLight", 0, 1},
    };
    for (const Case& c : cases) {
        auto driver = Make();
        EXPECT_EQ(driver->SetDefaultRenderEndpoint(c.name), c.render) << std::wstring(c.name).size();
        EXPECT_EQ(driver->SetDefaultCaptureEndpoint(c.name), c.capture) << std::wstring(c.name).size();
        if (c.render) {
            EXPECT_EQ(driver->GetDefaultRenderEndpointName(), c.name);
        }
    }
}

// Only a product whose one endpoint is unplugged has an empty jack; two unplugged endpoints
// are a missing device.
TEST_F(DriverInstanceTest, JackEmptyOnlyForASingleUnpluggedEndpoint)
{
    fake.endpoints = {MakeEndpoint(0, 13, 0, 8), MakeEndpoint(1, 2, 1, 8)};
    auto driver = Make(false);
    EXPECT_EQ(driver->IsDriverAvailable(), 0);
    EXPECT_EQ(driver->IsDeviceJackEmpty(), 0);
}

// Stopping and closing the test sound need a current device.
TEST_F(DriverInstanceTest, TestSoundStopAndCloseNeedACurrentDevice)
{
    {
        auto driver = Make();
        EXPECT_EQ(driver->StopTestSound(), 1);
        EXPECT_EQ(driver->CloseTestSound(), 1);
        EXPECT_EQ(fake.soundStops, 1);
        EXPECT_EQ(fake.soundCloses, 1);
    }
    fake.endpoints.clear();
    auto driver = Make();
    EXPECT_EQ(driver->StopTestSound(), 0);
    EXPECT_EQ(driver->CloseTestSound(), 0);
    EXPECT_EQ(driver->PlayTestSound(L"t.wav", 1), 0);
    EXPECT_EQ(fake.soundStops, 1);
    EXPECT_EQ(fake.soundCloses, 1);
    EXPECT_TRUE(fake.playedSounds.empty());
}

// A read without a parameter hands the library what the previous read left in the parameter
// buffer; a read from the cache that finds nothing fails with 1 and leaves the value alone.
TEST_F(DriverInstanceTest, ParameterBufferCarriesOverAndCacheMissesFail)
{
    auto driver = Make();
    fake.values[{0, L"VolumeControl"}] = L"3";
    fake.values[{0, L"MuteControl"}] = L"1";
    INT32 channel = 5, value = 0;
    ASSERT_EQ(driver->GetProperty(L"VolumeControl", &value, 1, 4, &channel, 1, 4, 0, 0), 0);
    ASSERT_EQ(driver->GetProperty(L"MuteControl", &value, 1, 4, nullptr, 0, 0, 0, 0), 0);
    ASSERT_GE(fake.calls.back().param.size(), 4u);
    EXPECT_EQ(fake.calls.back().param[0], 5);
    value = 42;
    EXPECT_EQ(driver->GetProperty(L"Enable_SS_LFX", &value, 1, 4, nullptr, 0, 0, 0, 1), 1);
    EXPECT_EQ(value, 42);
}

namespace {

// A "GetSupportFeature" text holding the three feature words at pieces 0, 4 and 6.
std::wstring FeatureText(UINT32 a, UINT32 b, UINT32 c)
{
    return std::to_wstring(a) + L",0,0,0," + std::to_wstring(b) + L",0," + std::to_wstring(c);
}

}  // namespace

// Every feature word reads its own bit: set alone it is supported, and every other bit set
// without it is not. Words bound to a kind of endpoint say no elsewhere, all bits set.
TEST_F(DriverInstanceTest, EachFeatureWordReadsItsOwnBit)
{
    enum Word { A, B, C };
    struct Case {
        const wchar_t* word;
        int device;  // 0 speakers, 1 headphones, 3 microphone
        Word field;
        int bit;
    };
    const Case cases[] = {
        {L"Virtual", 0, A, 0},
        {L"EM", 0, A, 1},
        {L"EQ", 0, A, 2},
        {L"Wendral", 0, A, 3},
        {L"SVN", 0, A, 4},
        {L"QeltSurroundHeadPhone", 1, A, 5},
        {L"QeltSurroundSpeakers", 0, A, 6},
        {L"Pelvaro", 0, A, 7},
        {L"NoiseReduction", 3, A, 9},
        {L"BeamForming", 3, A, 10},
        {L"AEC", 3, A, 11},
        {L"ENC", 3, A, 12},
        {L"PitchShifter", 0, A, 13},
        {L"VocalFading", 0, A, 14},
        {L"SingingEcho", 3, A, 15},
        {L"Orlinde", 3, A, 17},
        {L"QeltOrlinde", 3, A, 17},
        {L"QeltVoiceClarity", 0, A, 18},
        {L"QeltDynamicBass", 0, A, 19},
        {L"QeltSmartVolume", 0, A, 20},
        {L"QeltLustrane", 0, A, 21},
        {L"VirtualV2", 0, A, 24},
        {L"DTSNeoPC", 0, B, 6},
        {L"DTSSS", 0, B, 7},
        {L"ZT", 0, C, 0},
    };
    const wchar_t* names[] = {L"Speaker", L"HeadPhone", L"", L"MicIn"};
    fake.formats = {{8, 16, 44100}};
    for (const Case& c : cases) {
        const std::wstring feature = names[c.device] + std::wstring(c.word);
        for (bool alone : {true, false}) {
            UINT32 words[3] = {};
            for (UINT32& word : words) {
                word = alone ? 0u : 0xFFFFFFFFu;
            }
            words[c.field] ^= 1u << c.bit;
            fake.endpoints[c.device].features = FeatureText(words[A], words[B], words[C]);
            auto driver = Make();
            EXPECT_EQ(driver->IsFeatureSupported(feature) != 0, alone) << std::wstring(feature).size() << " " << c.bit;
        }
    }

    struct Elsewhere {
        const wchar_t* feature;
        int device;
    };
    const Elsewhere elsewhere[] = {
        {L"HeadPhoneWendral", 1},
        {L"MicInQeltSurroundHeadPhone", 3},
        {L"MicInQeltSurroundSpeakers", 3},
        {L"MicInPelvaro", 3},
        {L"SpeakerENC", 0},
        {L"HeadPhoneNoiseReduction", 1},
        {L"SpeakerQeltOrlinde", 0},
    };
    for (const Elsewhere& e : elsewhere) {
        fake.endpoints[e.device].features = FeatureText(0xFFFFFFFFu & ~(1u << 15), 0xFFFFFFFFu, 0xFFFFFFFFu);
        auto driver = Make();
        EXPECT_EQ(driver->IsFeatureSupported(e.feature), 0) << std::wstring(e.feature).size();
    }
    // Before Vista there is no ZT.
    fake.endpoints[0].features = FeatureText(0, 0, 1);
    vista = 0;
    auto driver = Make();
    EXPECT_EQ(driver->IsFeatureSupported(L"SpeakerZT"), 0);
    // Beside singing echo the voice changer belongs to the karaoke page, not a page of its own.
    vista = 1;
    fake.endpoints[3].features = FeatureText((1u << 17) | (1u << 15), 0, 0);
    driver = Make();
    EXPECT_EQ(driver->IsFeatureSupported(L"MicInQeltOrlinde"), 0);
    EXPECT_EQ(driver->IsFeatureSupported(L"MicInKaraoke"), 1);
}

// A feature of a named endpoint needs that endpoint listed in states 1 to 4; the microphone
// level is asked of the current device whatever endpoint the name gives.
TEST_F(DriverInstanceTest, FeaturesOfUnpluggedEndpointsAndTheCurrentDevicesLevel)
{
    fake.endpoints[1].key.State = 8;
    fake.values[{0, L"AAVolumeControl"}] = L"0.5";
    auto driver = Make();
    EXPECT_EQ(driver->IsFeatureSupported(L"HeadPhoneEQ"), 0);
    EXPECT_EQ(driver->IsFeatureSupported(L"HeadPhoneVol"), 0);
    EXPECT_EQ(driver->IsFeatureSupported(L"MicInAAVolumeControl"), 1);  // read on the speakers
    fake.values.erase({0, L"AAVolumeControl"});
    fake.values[{3, L"AAVolumeControl"}] = L"0.5";
    EXPECT_EQ(driver->IsFeatureSupported(L"MicInAAVolumeControl"), 0);
}

// By-type reads and writes go to the first active endpoint of the type, past a listed but
// inactive one; with none a write answers 100 and a read -1.
TEST_F(DriverInstanceTest, ByTypeAccessTakesTheFirstActiveEndpoint)
{
    fake.endpoints[1].key.State = 2;
    fake.endpoints.push_back(MakeEndpoint(5, 7, 0, 1));
    fake.values[{1, L"MuteControl"}] = L"0";
    fake.values[{5, L"MuteControl"}] = L"1";
    auto driver = Make();
    INT32 value = -1;
    EXPECT_EQ(driver->GetPropertyByType(7, L"MuteControl", &value, 1, 4, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(value, 1);
    value = 0;
    EXPECT_EQ(driver->SetPropertyByType(7, L"MuteControl", &value, 1, 4, nullptr, 0, 0), 0);
    EXPECT_EQ(fake.calls.back().device, 5);
    EXPECT_EQ(driver->SetPropertyByType(9, L"MuteControl", &value, 1, 4, nullptr, 0, 0), 100);
    EXPECT_EQ(driver->GetPropertyByType(9, L"MuteControl", &value, 1, 4, nullptr, 0, 0, 0, 0), -1);
}

// The default render and capture reads go to their own endpoints.
TEST_F(DriverInstanceTest, DefaultRenderAndCaptureReadsTakeTheirOwnEndpoints)
{
    fake.values[{0, L"GetSampleRate"}] = L"48000";
    fake.values[{3, L"GetSampleRate"}] = L"16000";
    auto driver = Make();
    INT32 rate = 0;
    EXPECT_EQ(driver->GetDefaultRenderProperty(L"GetSampleRate", &rate, 1, 4, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(driver->GetDefaultCaptureProperty(L"GetSampleRate", &rate, 1, 4, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(rate, 16000);
    fake.values[{0, L"DefaultDeviceControl"}] = L"0";
    fake.values[{3, L"DefaultDeviceControl"}] = L"0";
    driver->UpdateDefaultDevices();
    EXPECT_EQ(driver->GetDefaultRenderProperty(L"GetSampleRate", &rate, 1, 4, nullptr, 0, 0, 0, 0), 100);
    EXPECT_EQ(driver->GetDefaultCaptureProperty(L"GetSampleRate", &rate, 1, 4, nullptr, 0, 0, 0, 0), 100);
}

// The time of the last write is the panel clock's at its start; reads leave it.
TEST_F(DriverInstanceTest, LastWriteTickIsTakenByWrites)
{
    FakeClock clock;
    clock.Advance(1234);
    const DWORD writeTime = clock.GetTickCount();
    auto driver = Make();
    EXPECT_EQ(driver->GetLastWriteTick(), 0u);
    const INT32 on = 1;
    fake.refusedWrites.insert(L"MuteControl");  // refused writes count too
    driver->SetProperty(L"MuteControl", &on, 1, 4, nullptr, 0, 0);
    EXPECT_EQ(driver->GetLastWriteTick(), writeTime);
    clock.Advance(100);
    INT32 value = 0;
    driver->GetProperty(L"MuteControl", &value, 1, 4, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(driver->GetLastWriteTick(), writeTime);
}

// Only a read that asks for it fills the cache.
TEST_F(DriverInstanceTest, ReadsFillTheCacheOnlyWhenAsked)
{
    auto driver = Make();
    fake.values[{0, L"EQ_Slider3"}] = L"4";
    INT32 value = 0;
    ASSERT_EQ(driver->GetProperty(L"EQ_Slider3", &value, 1, 4, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(CPropertyValueCache::GetInstance()->Get(L"Speaker.EQ_Slider3"), L"");
    ASSERT_EQ(driver->GetProperty(L"EQ_Slider3", &value, 1, 4, nullptr, 0, 0, 1, 0), 0);
    EXPECT_EQ(CPropertyValueCache::GetInstance()->Get(L"Speaker.EQ_Slider3"), L"4");
}

// A cache miss answers 1; a number reads as the text 0, a text as nothing.
TEST_F(DriverInstanceTest, CacheMissesReadAsZeroForNumbersOnly)
{
    CPropertyValueCache* cache = CPropertyValueCache::GetInstance();
    const DeviceKey key{0, 1, 0, 1};
    BYTE buffer[1024];
    void* value = buffer;
    memset(buffer, 0x55, sizeof(buffer));
    EXPECT_EQ(cache->Access(key, L"NeverStored", &value, 1, 4, nullptr, 0, 0, 0), 1);
    EXPECT_STREQ(reinterpret_cast<const wchar_t*>(buffer), L"0");
    memset(buffer, 0x55, sizeof(buffer));
    EXPECT_EQ(cache->Access(key, L"NeverStored", &value, 3, 512, nullptr, 0, 0, 0), 1);
    EXPECT_STREQ(reinterpret_cast<const wchar_t*>(buffer), L"");
    CPropertyValueCache::DestroyInstance();
}

// The desktop microphone's listening goes to the microphone listen device; the line input's
// setting restores the line input.
TEST_F(DriverInstanceTest, DesktopMicListensThroughTheMicrophoneAndLineInRestores)
{
    fake.endpoints.push_back(MakeEndpoint(5, 3, 1, 1));
    auto driver = Make();
    EXPECT_EQ(driver->SetListenToDevice(10, 1), 1);
    EXPECT_EQ(fake.listenRuns, 1);

    std::wstring asked;
    DriverInstanceHost host = Host();
    host.listenSetting = [&asked](const std::wstring& key) {
        asked += key + L";";
        return key == L"LineInListenToDevice" ? 1 : 0;
    };
    DriverPtr restoring(new CDriverInstance(host, fake.Exports()));
    restoring->RefreshDeviceList();
    restoring->RestoreListenToDevice();
    EXPECT_EQ(fake.listenRuns, 2);
    EXPECT_EQ(asked, L"MicInListenToDevice;LineInListenToDevice;");  // "AuxIn" has no type
}

// When the library cannot take a fresh list, the panel keeps the one it has and counts no
// supported device.
TEST_F(DriverInstanceTest, AFailedListKeepsThePreviousOne)
{
    auto driver = Make();
    fake.createListResult = 5;
    fake.endpoints.clear();
    driver->RefreshDeviceList();
    EXPECT_EQ(driver->GetDeviceCount(), 4);
    EXPECT_EQ(driver->GetCurrentEndpointName(), L"Speaker");
    EXPECT_EQ(driver->IsDriverAvailable(), 0);
}

// An endpoint with nothing plugged in (state 8) is listed but takes no role.
TEST_F(DriverInstanceTest, UnpluggedEndpointsTakeNoRole)
{
    fake.endpoints[0].key.State = 8;
    fake.endpoints[3].key.State = 8;
    auto driver = Make();
    EXPECT_EQ(driver->GetDeviceCount(), 4);
    EXPECT_EQ(driver->GetMainOutputEndpointName(), L"HeadPhone");
    EXPECT_EQ(driver->SetListenToDevice(2, 1), 0);
    EXPECT_EQ(fake.listenStops, 0);
}

namespace {

// What the feature-defaults rows of the test below were asked to do, in order.
std::wstring g_defaultsLog;

void RecordDefaults(int endpointType, const FeatureSupportQuery&)
{
    g_defaultsLog += std::to_wstring(endpointType) + L" ";
}

void RecordKaraokeQuestion(int endpointType, const FeatureSupportQuery& supported)
{
    g_defaultsLog += L"k" + std::to_wstring(endpointType) + L"=" + std::to_wstring(supported(L"Karaoke") != 0) + L" ";
}

void CALLBACK IgnoreEvent(void*, const DeviceKey*, int, unsigned int) {}

}  // namespace

// Defaults run endpoint by endpoint in list order and row by row in table order, each row
// only for its flow and a supported feature; a row without a feature asks for itself. The
// aux input has no endpoint name and supports nothing.
TEST_F(DriverInstanceTest, FeatureDefaultsRunPerEndpointInListAndTableOrder)
{
    fake.endpoints[0].features = FeatureText((1u << 2) | (1u << 13), 0, 0);   // speakers: EQ, karaoke
    fake.endpoints[1].features = FeatureText(1u << 13, 0, 0);                 // headphones: karaoke
    fake.endpoints[2].features = FeatureText(1u << 2, 0, 0);                  // S/PDIF in: EQ
    fake.endpoints[3].features = FeatureText((1u << 15) | (1u << 17), 0, 0);  // microphone: karaoke
    fake.endpoints.push_back(MakeEndpoint(5, 5, 1, 1));
    DriverInstanceHost host = Host();
    host.featureDefaults = {{L"EQ", FeatureFlow::Any, RecordDefaults},
                            {L"Karaoke", FeatureFlow::Render, RecordDefaults},
                            {nullptr, FeatureFlow::Capture, RecordKaraokeQuestion},
                            {L"Setting", FeatureFlow::Any, RecordDefaults}};
    DriverPtr driver(new CDriverInstance(host, fake.Exports()));
    driver->RefreshDeviceList();
    g_defaultsLog.clear();
    ASSERT_EQ(driver->ApplyFeatureDefaults(), 1);
    ASSERT_TRUE(driver->WaitForDirectXVersionWorkers(10000));
    EXPECT_EQ(g_defaultsLog, L"1 1 7 104 k104=0 k2=1 k5=0 ");
}

// The library's event callback is registered with it and its answer passed on; without the
// export nothing is registered and the answer is 0.
TEST_F(DriverInstanceTest, EventCallbackRegistration)
{
    auto driver = Make();
    const TvxEventCallback callback = IgnoreEvent;
    fake.registerResult = 7;
    EXPECT_EQ(driver->RegisterNotificationCallback(callback), 7);
    EXPECT_EQ(fake.registeredCallback, callback);
    TarvexExports without = fake.Exports();
    without.RegisterCallbackFunction = nullptr;
    DriverPtr unbound(new CDriverInstance(Host(), without));
    EXPECT_EQ(unbound->RegisterNotificationCallback(callback), 0);
}

// A write without a value passes no value buffer and leaves the cache alone; the default
// output's second feature word marks ASIO.
TEST_F(DriverInstanceTest, WritesWithoutAValueAndAsioSupport)
{
    auto driver = Make();
    CPropertyValueCache::GetInstance()->Set(L"Speaker.ResetControl", L"3");
    const INT32 channel = 0;
    ASSERT_EQ(driver->SetProperty(L"ResetControl", nullptr, 1, 4, &channel, 1, 4), 0);
    EXPECT_TRUE(fake.calls.back().value.empty());
    EXPECT_EQ(CPropertyValueCache::GetInstance()->Get(L"Speaker.ResetControl"), L"3");
    EXPECT_EQ(driver->IsAsioSupported(), 1);  // feature word C is 3
    fake.endpoints[0].features = FeatureText(0, 0, 1);
    driver = Make();
    EXPECT_EQ(driver->IsAsioSupported(), 0);
}

// Each of the four effect keys reaches the library as the one effect property with its own
// record: group, index and 0.
TEST_F(DriverInstanceTest, EffectKeysCarryTheirOwnRecords)
{
    fake.values[{0, L"VirtualSurroundEffectControl"}] = L"1";
    auto driver = Make();
    struct Case {
        const wchar_t* name;
        INT32 record[3];
    };
    const Case cases[] = {
        {L"GetVirtualSurroundEffectGUID", {1, -1, 0}},
        {L"EnableVirtualSurroundEffect", {4, -1, 0}},
        {L"VirtualSurroundMode", {4, 1, 0}},
        {L"VirtualSurroundRoomSize", {4, 0, 0}},
    };
    for (const Case& c : cases) {
        INT32 value = 0;
        ASSERT_EQ(driver->GetProperty(c.name, &value, 1, 4, nullptr, 0, 0, 0, 0), 0);
        const FakeCall& call = fake.calls.back();
        EXPECT_EQ(call.name, L"VirtualSurroundEffectControl");
        ASSERT_GE(call.param.size(), 12u);
        EXPECT_EQ(0, memcmp(call.param.data(), c.record, 12)) << std::wstring(c.name).size();
    }
}

// A test tone the library does not start is reported as not started.
TEST_F(DriverInstanceTest, RefusedTestToneIsNotStarted)
{
    auto driver = Make();
    fake.playResult = 3;
    EXPECT_EQ(driver->PlayTestSound(L"t.wav", 1), 0);
    EXPECT_EQ(fake.playedSounds.size(), 1u);
}

namespace {

// The library entry points of the test below: a reader that stops inside its first read, and
// a rebuild that notes when it starts.
struct ListLockProbe {
    PFN_PropertyControl propertyControl = nullptr;
    PFN_CreateDeviceList createDeviceList = nullptr;
    HANDLE readerInside = nullptr;
    HANDLE releaseReader = nullptr;
    HANDLE rebuildStarted = nullptr;
    std::atomic<int> step{0};
    std::atomic<int> readEnded{0};
    std::atomic<int> rebuildBegan{0};
    std::atomic<bool> held{false};
};
ListLockProbe* g_probe = nullptr;

int WINAPI ProbePropertyControl(DeviceKey key, const wchar_t* name, void** value, void** param, int set)
{
    // Only the reader's own question stops; other threads' reads pass.
    if (std::wstring(name) == L"IsSupportFormat" && !g_probe->held.exchange(true)) {
        ::SetEvent(g_probe->readerInside);
        ::WaitForSingleObject(g_probe->releaseReader, INFINITE);
        g_probe->readEnded = ++g_probe->step;
    }
    return g_probe->propertyControl(key, name, value, param, set);
}

int WINAPI ProbeCreateDeviceList()
{
    g_probe->rebuildBegan = ++g_probe->step;
    ::SetEvent(g_probe->rebuildStarted);
    return g_probe->createDeviceList();
}

}  // namespace

// A handler reading on the library's callback thread holds the device list: a rebuild on the UI
// thread waits until the read is done instead of freeing the entry being read.
TEST_F(DriverInstanceTest, ARebuildWaitsForAReaderOnAnotherThread)
{
    ListLockProbe probe;
    g_probe = &probe;
    probe.held = true;  // nothing stops while the list is first built
    probe.readerInside = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    probe.releaseReader = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    probe.rebuildStarted = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    TarvexExports exports = fake.Exports();
    probe.propertyControl = exports.PropertyControl;
    probe.createDeviceList = exports.CreateDeviceList;
    exports.PropertyControl = ProbePropertyControl;
    exports.CreateDeviceList = ProbeCreateDeviceList;
    DriverInstanceHost host = Host();
    host.lastApoName = [this] { return lastApo; };
    DriverPtr driver(new CDriverInstance(host, exports));
    driver->RefreshDeviceList();
    ASSERT_EQ(driver->GetCurrentEndpointName(), L"Speaker");
    probe.held = false;
    ::ResetEvent(probe.rebuildStarted);  // set by the first build
    probe.step = 0;
    {
        std::thread rebuild;
        std::thread reader([&] { driver->GetMaxChannelCount(1); });
        ASSERT_EQ(::WaitForSingleObject(probe.readerInside, INFINITE), WAIT_OBJECT_0);
        rebuild = std::thread([&] { driver->RefreshDeviceList(); });
        // A rebuild that does not wait gets here at once; one that waits is let go by the reader.
        ::WaitForSingleObject(probe.rebuildStarted, 500);
        ::SetEvent(probe.releaseReader);
        reader.join();
        rebuild.join();
    }
    EXPECT_GT(probe.readEnded.load(), 0);
    EXPECT_LT(probe.readEnded.load(), probe.rebuildBegan.load());
    for (HANDLE event : {probe.readerInside, probe.releaseReader, probe.rebuildStarted}) {
        ::CloseHandle(event);
    }
    driver.reset();
    g_probe = nullptr;
}
