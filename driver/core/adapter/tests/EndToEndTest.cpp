// The driver from DriverEntry on, with a virtual Class 1.0 headset plugged through the PnP
// manager and the audio-engine client playing, recording and setting controls through KS; and the
// physical connections of the WaveRT filters of every kind of device.
#include <gtest/gtest.h>

#include <AudioEngineClient.h>
#include <kmodel.h>

#include <memory>
#include <string>
#include <vector>

#include "PluggedDriver.h"
#include "qyx/usb/DeviceEndpoints.h"

namespace {

class EndToEndTest : public PluggedDriverTest {
protected:
    void SetUp() override
    {
        PluggedDriverTest::SetUp();
        ASSERT_EQ(Plug(qyx::usb::MakeUac1Headset()), STATUS_SUCCESS);
    }

    // The playback feature unit's volume and mute nodes. It comes first in the device's list, so
    // its nodes have the highest numbers of their kind.
    void FindPlaybackLevels(audioengine::Filter& filter, ULONG* volume, ULONG* mute)
    {
        std::vector<GUID> nodes;
        ASSERT_EQ(filter.Nodes(&nodes), STATUS_SUCCESS);
        *volume = *mute = ULONG(-1);
        for (ULONG i = 0; i < nodes.size(); ++i) {
            if (nodes[i] == KSNODETYPE_VOLUME) {
                *volume = i;
            }
            if (nodes[i] == KSNODETYPE_MUTE) {
                *mute = i;
            }
        }
        ASSERT_NE(*volume, ULONG(-1));
        ASSERT_NE(*mute, ULONG(-1));
    }

    // Volume -10 dB on the first channel and mute on, through KS.
    void SetPlaybackLevels(audioengine::Filter& filter, ULONG volume, ULONG mute)
    {
        ASSERT_EQ(Control([&] {
                      return filter.SetNodeChannelValue(volume, KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, 0,
                                                        -10 * 65536);
                  }),
                  STATUS_SUCCESS);
        ASSERT_EQ(
            Control([&] { return filter.SetNodeChannelValue(mute, KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, 0, 1); }),
            STATUS_SUCCESS);
    }

    // Whether the device's log holds SET_CUR volume -10 dB (0xF600) and SET_CUR mute on for the
    // playback feature unit (entity 2).
    void ExpectPlaybackLevelsSent()
    {
        auto sets = Device().Requests({0x21, 0x01, std::nullopt, 0x0200});
        bool sawVolume = false, sawMute = false;
        for (const auto& r : sets) {
            if (r.setup.wValue == 0x0201 && r.data == qyx::usb::Bytes{0x00, 0xF6}) {
                sawVolume = true;
            }
            if (r.setup.wValue == 0x0100 && r.data == qyx::usb::Bytes{1}) {
                sawMute = true;
            }
        }
        EXPECT_TRUE(sawVolume) << "SET_CUR volume -10 dB as 0xF600";
        EXPECT_TRUE(sawMute) << "SET_CUR mute on";
    }

    static std::vector<UCHAR> StoredSetting(const std::u16string& key, const std::u16string& name)
    {
        kmodel::RegistryValue value{};
        return kmodel::GetRegistryValue(key, name, &value) ? value.data : std::vector<UCHAR>{};
    }

    // Unplug and plug the same device again: the same instance, so the same driver key.
    void Replug()
    {
        ASSERT_EQ(RemoveDevice(), STATUS_SUCCESS);
        // Power is gone: the device is back to its own defaults.
        Device().Audio().SetValue(2, 0x02, 1, {0x00, 0x00});
        Device().Audio().SetValue(2, 0x01, 0, {0x00});
        Device().ClearLog();
        Attach();
        ASSERT_EQ(PlugAttached(), STATUS_SUCCESS);
    }
};

TEST_F(EndToEndTest, RenderedSineArrivesBitExactWithPacketPositions)
{
    auto filter = OpenFirst(KSCATEGORY_RENDER);
    ASSERT_TRUE(filter);
    auto pin = CreatePin(*filter, audioengine::MakeWaveFormat({}), 19200);
    ASSERT_TRUE(pin);
    const ULONG size = pin->BufferSize();
    std::vector<int16_t> sine = StereoSine(size / 4, 1000.0, 48000.0, 0.5);
    pin->Write(0, sine.data(), size);
    ASSERT_EQ(Control([&] { return pin->Run(); }), STATUS_SUCCESS);
    kmodel::AdvanceMs(35);
    KSAUDIO_POSITION position = {};
    ASSERT_EQ(pin->Position(&position), STATUS_SUCCESS);
    EXPECT_EQ(position.PlayOffset % 1920, 0u);
    kmodel::AdvanceMs(5);
    KSAUDIO_POSITION later = {};
    ASSERT_EQ(pin->Position(&later), STATUS_SUCCESS);
    EXPECT_EQ((later.PlayOffset + size - position.PlayOffset) % size, 960u) << "interpolated half a packet";
    kmodel::AdvanceMs(60);
    ASSERT_EQ(Control([&] { return pin->Stop(); }), STATUS_SUCCESS);
    pin.reset();

    auto* sink = Device().EndpointAs<qyx::usb::AudioSink>(0x01);
    ASSERT_NE(sink, nullptr);
    const auto& left = sink->Channel(0);
    const auto& right = sink->Channel(1);
    ASSERT_GE(left.size(), 2000u);
    size_t frames = sine.size() / 2;
    for (size_t i = 0; i < 2000; ++i) {
        ASSERT_EQ(left[i], sine[2 * (i % frames)]) << "frame " << i;
        ASSERT_EQ(right[i], sine[2 * (i % frames) + 1]) << "frame " << i;
    }
}

// A render stream that meets injected faults (slow control requests, failed isochronous and
// interrupt transfers) and stops before all of them were met; the faults are cleared and a new
// stream starts in the same session: none of the old faults is left to fail its first transfers,
// so it keeps to the clock and its first frames are the buffer's.
TEST_F(EndToEndTest, AfterInjectedFaultsANewRenderStreamKeepsTimeAndData)
{
    auto filter = OpenFirst(KSCATEGORY_RENDER);
    ASSERT_TRUE(filter);
    ASSERT_NO_FATAL_FAILURE(RenderThroughFaults(*filter, audioengine::MakeWaveFormat({}), 19200));

    auto pin = CreatePin(*filter, audioengine::MakeWaveFormat({}), 19200);
    ASSERT_TRUE(pin);
    const ULONG size = pin->BufferSize();
    std::vector<int16_t> ramp(size / 2);
    for (size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<int16_t>(i + 1);
    }
    pin->Write(0, ramp.data(), size);
    ASSERT_EQ(Control([&] { return pin->Run(); }), STATUS_SUCCESS);
    KSAUDIO_POSITION start = {};
    ASSERT_EQ(pin->Position(&start), STATUS_SUCCESS);
    for (int ms = 1; ms <= 60; ++ms) {
        kmodel::AdvanceMs(1);
        KSAUDIO_POSITION position = {};
        ASSERT_EQ(pin->Position(&position), STATUS_SUCCESS);
        const ULONGLONG played = (position.PlayOffset + size - start.PlayOffset) % size;
        EXPECT_LE(played, ULONGLONG(ms) * 192 + 1920) << "at " << ms << " ms";
    }
    ASSERT_EQ(Control([&] { return pin->Stop(); }), STATUS_SUCCESS);
    const auto& left = Device().EndpointAs<qyx::usb::AudioSink>(0x01)->Channel(0);
    ASSERT_GE(left.size(), 1000u);
    for (size_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(left[i], ramp[2 * i]) << "frame " << i;
    }
}

TEST_F(EndToEndTest, SurpriseRemovalWhileStreamingLeavesNothingBehind)
{
    SurpriseRemoveWhileRendering(audioengine::MakeWaveFormat({}), 19200);
}

// Both directions of the 5.1 card stream when it goes: each stream's recovery looks at the port
// while the other marks the device gone (a race ThreadSanitizer watches for).
TEST_F(EndToEndTest, SurpriseRemovalOfTheSoundCardWhileBothDirectionsStream)
{
    RemoveDevice();
    ASSERT_EQ(Plug(qyx::usb::MakeUac1SoundCard51()), STATUS_SUCCESS);

    auto render = OpenFirst(KSCATEGORY_RENDER);
    auto capture = OpenFirst(KSCATEGORY_CAPTURE);
    ASSERT_TRUE(render && capture);
    audioengine::WaveFormatSpec sixChannels;
    sixChannels.channels = 6;
    sixChannels.extensible = false;  // the plain form carries no channel mask to match
    auto out = CreatePin(*render, audioengine::MakeWaveFormat(sixChannels), 57600);
    auto in = CreatePin(*capture, audioengine::MakeWaveFormat({}), 19200);
    ASSERT_TRUE(out && in);
    ASSERT_EQ(Control([&] { return out->Run(); }), STATUS_SUCCESS);
    ASSERT_EQ(Control([&] { return in->Run(); }), STATUS_SUCCESS);
    kmodel::AdvanceMs(30);
    EXPECT_EQ(SurpriseRemove(20), STATUS_SUCCESS);
    EXPECT_EQ(Control([&] {
                  out.reset();
                  in.reset();
                  render.reset();
                  capture.reset();
                  return STATUS_SUCCESS;
              }),
              STATUS_SUCCESS);
    // TearDown removes the device and checks that no pool block and no IRP is left.
}

TEST_F(EndToEndTest, CapturedSourceArrivesIntact)
{
    auto* source = Device().EndpointAs<qyx::usb::AudioSource>(0x82);
    ASSERT_NE(source, nullptr);
    std::vector<int32_t> ramp(48000);
    for (size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<int32_t>(i % 30000) - 15000;
    }
    source->SetSamples(ramp);
    auto filter = OpenFirst(KSCATEGORY_CAPTURE);
    ASSERT_TRUE(filter);
    audioengine::WaveFormatSpec mono;
    mono.channels = 1;
    auto pin = CreatePin(*filter, audioengine::MakeWaveFormat(mono), 19200);
    ASSERT_TRUE(pin);
    ASSERT_EQ(Control([&] { return pin->Run(); }), STATUS_SUCCESS);
    kmodel::AdvanceMs(80);
    KSAUDIO_POSITION position = {};
    ASSERT_EQ(pin->Position(&position), STATUS_SUCCESS);
    std::vector<int16_t> captured(pin->BufferSize() / 2);
    pin->Read(0, captured.data(), pin->BufferSize());
    ASSERT_EQ(Control([&] { return pin->Stop(); }), STATUS_SUCCESS);
    pin.reset();
    ASSERT_GT(position.PlayOffset, 2000u);
    // The first captured sample names where in the ramp the recording began.
    size_t start = static_cast<size_t>(captured[0] + 15000);
    for (size_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(captured[i], ramp[start + i]) << "sample " << i;
    }
}

TEST_F(EndToEndTest, VolumeAndMuteReachTheDeviceAndStatusRaisesOneEvent)
{
    auto filter = OpenFirst(KSCATEGORY_TOPOLOGY);
    ASSERT_TRUE(filter);
    ULONG volume = 0, mute = 0;
    ASSERT_NO_FATAL_FAILURE(FindPlaybackLevels(*filter, &volume, &mute));
    Device().ClearLog();
    ASSERT_NO_FATAL_FAILURE(SetPlaybackLevels(*filter, volume, mute));
    ExpectPlaybackLevelsSent();
    LONG value = 0;
    ASSERT_EQ(Control([&] {
                  return filter->GetNodeChannelValue(volume, KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, 0,
                                                     &value);
              }),
              STATUS_SUCCESS);
    EXPECT_EQ(value, -10 * 65536);

    // The device moves channel 1 of the playback feature unit (entity 2) and interrupts; every
    // node is watched, so an event raised for any other node would show.
    std::vector<GUID> nodes;
    ASSERT_EQ(filter->Nodes(&nodes), STATUS_SUCCESS);
    std::vector<std::unique_ptr<audioengine::ControlEvent>> events(nodes.size());
    for (ULONG i = 0; i < nodes.size(); ++i) {
        ASSERT_EQ(filter->EnableEvent(KSEVENTSETID_AudioControlChange, KSEVENT_CONTROL_CHANGE, i, &events[i]),
                  STATUS_SUCCESS);
    }
    Device().Audio().SetValue(2, 0x02, 1, {0x00, 0xEC});
    auto* status = Device().EndpointAs<qyx::usb::MessageEndpoint>(0x83);
    ASSERT_NE(status, nullptr);
    status->Inject({0x00, 0x02});
    kmodel::AdvanceMs(20);
    std::vector<ULONG> signalled;
    for (ULONG i = 0; i < events.size(); ++i) {
        if (events[i]->Signalled()) {
            signalled.push_back(i);
        }
    }
    // Every node of the unit is refreshed. Mute reports what it reads back; a volume reports only
    // when no channel still holds what the driver last sent, and channel 2 does here. So the
    // interrupt raises one event, the mute node's.
    EXPECT_EQ(signalled, std::vector<ULONG>{mute});
    events.clear();
}

TEST_F(EndToEndTest, VolumeAndMuteAreRestoredAfterReplug)
{
    auto filter = OpenFirst(KSCATEGORY_TOPOLOGY);
    ASSERT_TRUE(filter);
    ULONG volume = 0, mute = 0;
    ASSERT_NO_FATAL_FAILURE(FindPlaybackLevels(*filter, &volume, &mute));
    ASSERT_NO_FATAL_FAILURE(SetPlaybackLevels(*filter, volume, mute));
    filter.reset();

    const std::u16string settings = SettingsPath();
    // Named by the controls' node id, the path's endpoint type (2, headphones) and the channel.
    EXPECT_EQ(StoredSetting(settings, u"Unit02_ 2_0"), (std::vector<UCHAR>{0x00, 0x00, 0xF6, 0xFF}));
    EXPECT_EQ(StoredSetting(settings, u"Unit01_ 2_0"), std::vector<UCHAR>{1});

    ASSERT_NO_FATAL_FAILURE(Replug());
    EXPECT_EQ(SettingsPath(), settings);
    ExpectPlaybackLevelsSent();
    EXPECT_EQ(Device().Audio().SignedValue(2, 0x02, 1), -10 * 256);
    EXPECT_EQ(Device().Audio().SignedValue(2, 0x01, 0), 1);
}

// ---- The physical connection between each WaveRT filter and the topology filter ------------------

// Every WaveRT filter's bridge pin (pin 1) is physically connected to the topology filter's pin of
// the host-side ("Stream") terminal on its engine's path. Stream terminals are the first pins of
// the topology filter, in reverse order of the device's unit list, so on these devices the render
// terminal (an input terminal, listed first) is pin 1 and the capture terminal pin 0. The
// connection is asked from both of its ends.
class WaveConnectionTest : public PluggedDriverTest {};

qyx::usb::ChipDevice Headset() { return {qyx::usb::MakeUac1Headset(), nullptr, nullptr}; }
qyx::usb::ChipDevice SoundCard51() { return {qyx::usb::MakeUac1SoundCard51(), nullptr, nullptr}; }
qyx::usb::ChipDevice Uac2Dac() { return {qyx::usb::MakeUac2Dac(), nullptr, nullptr}; }
qyx::usb::ChipDevice Ravx() { return qyx::usb::MakeRavxDevice(); }
qyx::usb::ChipDevice Gade() { return qyx::usb::MakeGadeDevice(); }

struct WaveConnection {
    const char16_t* wave;  // subdevice name: endpoint type, direction, instance
    ULONG topologyPin;
};

struct WaveConnectionCase {
    const char* device;
    qyx::usb::ChipDevice (*make)();
    std::vector<WaveConnection> connections;
};

// A subdevice by name in its first category, KSCATEGORY_AUDIO, whose link the connections name.
pcmodel::SubdeviceInfo AudioSubdevice(const std::u16string& name)
{
    for (const auto& s : audioengine::Subdevices(KSCATEGORY_AUDIO)) {
        if (s.name == name) {
            return s;
        }
    }
    return {};
}

TEST_F(WaveConnectionTest, EachWaveFilterBridgePinReachesItsStreamTerminalPin)
{
    constexpr ULONG kBridgePin = 1;
    constexpr ULONG kRenderPin = 1;
    constexpr ULONG kCapturePin = 0;
    const WaveConnectionCase cases[] = {
        {"Class 1.0 headset", Headset, {{u"HPOut00Wave", kRenderPin}, {u"MicIn00Wave", kCapturePin}}},
        {"Class 1.0 5.1 card", SoundCard51, {{u"SPKOut00Wave", kRenderPin}, {u"RecIn00Wave", kCapturePin}}},
        {"Class 2.0 DAC", Uac2Dac, {{u"SPKOut00Wave", kRenderPin}, {u"MicIn00Wave", kCapturePin}}},
        {"RAVX", Ravx, {{u"SPKOut00Wave", kRenderPin}, {u"MicIn00Wave", kCapturePin}}},
        {"GADE", Gade, {{u"SPKOut00Wave", kRenderPin}, {u"MicIn00Wave", kCapturePin}}},
    };
    for (const WaveConnectionCase& c : cases) {
        SCOPED_TRACE(c.device);
        ASSERT_EQ(Plug(c.make()), STATUS_SUCCESS);
        const pcmodel::SubdeviceInfo topologyInfo = AudioSubdevice(u"GlobalTopo");
        ASSERT_FALSE(topologyInfo.symbolicLink.empty());
        std::unique_ptr<audioengine::Filter> topology;
        ASSERT_EQ(audioengine::Filter::Open(topologyInfo, &topology), STATUS_SUCCESS);
        EXPECT_EQ(audioengine::Subdevices(KSCATEGORY_REALTIME).size(), c.connections.size());
        for (const WaveConnection& expected : c.connections) {
            const std::u16string name = expected.wave;
            SCOPED_TRACE(std::string(name.begin(), name.end()));
            const pcmodel::SubdeviceInfo waveInfo = AudioSubdevice(expected.wave);
            ASSERT_FALSE(waveInfo.symbolicLink.empty()) << "no such WaveRT subdevice";
            std::unique_ptr<audioengine::Filter> wave;
            ASSERT_EQ(audioengine::Filter::Open(waveInfo, &wave), STATUS_SUCCESS);
            std::u16string link;
            ULONG pin = ULONG(-1);
            ASSERT_EQ(wave->PinPhysicalConnection(kBridgePin, &link, &pin), STATUS_SUCCESS);
            EXPECT_EQ(link, topologyInfo.symbolicLink);
            EXPECT_EQ(pin, expected.topologyPin);
            pin = ULONG(-1);
            ASSERT_EQ(topology->PinPhysicalConnection(expected.topologyPin, &link, &pin), STATUS_SUCCESS);
            EXPECT_EQ(link, waveInfo.symbolicLink);
            EXPECT_EQ(pin, kBridgePin);
            std::u16string none;
            EXPECT_NE(wave->PinPhysicalConnection(0, &none, &pin), STATUS_SUCCESS) << "the streaming pin has none";
        }
        topology.reset();
        Unplug();
    }
}

}  // namespace
