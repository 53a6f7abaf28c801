// The driver from DriverEntry on with the virtual high-speed Class 2.0 DAC plugged through the
// PnP manager: playback and recording through the WaveRT filters, controls through KS, status
// interrupts and surprise removal.
#include <gtest/gtest.h>

#include <AudioEngineClient.h>
#include <kmodel.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "PluggedDriver.h"
#include "qyx/usb/DeviceEndpoints.h"

namespace {

// 24 valid bits in 32-bit containers, different in every channel and frame.
std::vector<int32_t> Pattern(size_t frames, size_t channels)
{
    std::vector<int32_t> samples(frames * channels);
    for (size_t f = 0; f < frames; ++f) {
        for (size_t c = 0; c < channels; ++c) {
            int32_t value = static_cast<int32_t>((f * 37 + c * 1009) % 0x7FFFFF) - 0x3FFFFF;
            samples[f * channels + c] = static_cast<int32_t>(static_cast<uint32_t>(value) << 8);
        }
    }
    return samples;
}

class Uac20EndToEndTest : public PluggedDriverTest {
protected:
    void SetUp() override
    {
        PluggedDriverTest::SetUp();
        ASSERT_EQ(Plug(qyx::usb::MakeUac2Dac()), STATUS_SUCCESS);
    }

    // Plays the pattern through the render pin at 96 kHz, 24 bits in 32, and checks what the
    // device received frame by frame.
    void RenderBitExact(WORD channels)
    {
        auto filter = OpenFirst(KSCATEGORY_RENDER);
        ASSERT_TRUE(filter);
        audioengine::WaveFormatSpec wave{channels, 96000, 32, 24};
        // The client names the speakers the device's channel config names.
        const std::vector<UCHAR> format = WaveFormatWithMask(wave, channels == 8 ? 0x63F : 0x3);
        auto pin = CreatePin(*filter, format, 96 * 4 * channels * 100);
        ASSERT_TRUE(pin);
        const ULONG size = pin->BufferSize();
        std::vector<int32_t> pattern = Pattern(size / (4 * channels), channels);
        pin->Write(0, pattern.data(), size);
        ASSERT_EQ(Control([&] { return pin->Run(); }), STATUS_SUCCESS);
        kmodel::AdvanceMs(80);
        ASSERT_EQ(Control([&] { return pin->Stop(); }), STATUS_SUCCESS);
        pin.reset();

        auto* sink = Device().EndpointAs<qyx::usb::AudioSink>(0x01);
        ASSERT_NE(sink, nullptr);
        EXPECT_EQ(sink->Format().channels, channels);
        EXPECT_EQ(Device().Audio().ClockRate(10), 96000u);
        const size_t frames = pattern.size() / channels;
        ASSERT_GE(sink->Channel(0).size(), 4000u);
        for (size_t c = 0; c < channels; ++c) {
            const auto& received = sink->Channel(static_cast<uint8_t>(c));
            for (size_t i = 0; i < 4000; ++i) {
                ASSERT_EQ(received[i], pattern[(i % frames) * channels + c]) << "channel " << c << " frame " << i;
            }
        }
        // Eight packets per millisecond of 12 frames each.
        auto sizes = sink->PacketSizes();
        ASSERT_GE(sizes.size(), 80u);
        for (size_t i = 0; i < 80; ++i) {
            EXPECT_EQ(sizes[i], 12u * 4 * channels) << "packet " << i;
        }
    }
};

TEST_F(Uac20EndToEndTest, StereoRenderAt96kHzArrivesBitExact) { RenderBitExact(2); }

TEST_F(Uac20EndToEndTest, EightChannelRenderAt96kHzArrivesBitExact) { RenderBitExact(8); }

TEST_F(Uac20EndToEndTest, CapturedSourceArrivesIntact)
{
    auto* source = Device().EndpointAs<qyx::usb::AudioSource>(0x82);
    ASSERT_NE(source, nullptr);
    std::vector<int32_t> pattern = Pattern(48000, 2);
    source->SetSamples(pattern);
    auto filter = OpenFirst(KSCATEGORY_CAPTURE);
    ASSERT_TRUE(filter);
    audioengine::WaveFormatSpec wave{2, 48000, 32, 24};
    auto pin = CreatePin(*filter, audioengine::MakeWaveFormat(wave), 48 * 8 * 100);
    ASSERT_TRUE(pin);
    ASSERT_EQ(Control([&] { return pin->Run(); }), STATUS_SUCCESS);
    kmodel::AdvanceMs(80);
    KSAUDIO_POSITION position = {};
    ASSERT_EQ(pin->Position(&position), STATUS_SUCCESS);
    std::vector<int32_t> captured(pin->BufferSize() / 4);
    pin->Read(0, captured.data(), pin->BufferSize());
    ASSERT_EQ(Control([&] { return pin->Stop(); }), STATUS_SUCCESS);
    pin.reset();
    EXPECT_EQ(Device().Audio().ClockRate(10), 48000u);
    ASSERT_GT(position.PlayOffset, 8000u);
    // The first captured frame names where in the pattern the recording began.
    auto start = std::find(pattern.begin(), pattern.end(), captured[0]) - pattern.begin();
    ASSERT_LT(static_cast<size_t>(start), pattern.size());
    for (size_t i = 0; i < 2000; ++i) {
        ASSERT_EQ(captured[i], pattern[(start + i) % pattern.size()]) << "sample " << i;
    }
}

TEST_F(Uac20EndToEndTest, SurpriseRemovalWhileStreamingLeavesNothingBehind)
{
    audioengine::WaveFormatSpec wave{2, 192000, 32, 24};
    SurpriseRemoveWhileRendering(audioengine::MakeWaveFormat(wave), 192 * 8 * 100);
}

TEST_F(Uac20EndToEndTest, StatusInterruptRefreshesTheVolumeAndRaisesOneEvent)
{
    auto filter = OpenFirst(KSCATEGORY_TOPOLOGY);
    ASSERT_TRUE(filter);
    std::vector<GUID> nodes;
    ASSERT_EQ(filter->Nodes(&nodes), STATUS_SUCCESS);
    // The playback feature unit comes first: its volume node has the highest number of its kind.
    ULONG volume = ULONG(-1);
    for (ULONG i = 0; i < nodes.size(); ++i) {
        if (nodes[i] == KSNODETYPE_VOLUME) {
            volume = i;
        }
    }
    ASSERT_NE(volume, ULONG(-1));
    std::vector<std::unique_ptr<audioengine::ControlEvent>> events(nodes.size());
    for (ULONG i = 0; i < nodes.size(); ++i) {
        ASSERT_EQ(filter->EnableEvent(KSEVENTSETID_AudioControlChange, KSEVENT_CONTROL_CHANGE, i, &events[i]),
                  STATUS_SUCCESS);
    }
    // The device moves both channels of FU 2 to -20 dB and reports CUR of volume channel 1:
    // bInfo 0, bAttribute 1 (CUR), wValue 0x0201, wIndex 0x0200 (entity 2, interface 0).
    Device().Audio().SetValue(2, 0x02, 1, {0x00, 0xEC});
    Device().Audio().SetValue(2, 0x02, 2, {0x00, 0xEC});
    auto* status = Device().EndpointAs<qyx::usb::MessageEndpoint>(0x83);
    ASSERT_NE(status, nullptr);
    status->Inject({0x00, 0x01, 0x01, 0x02, 0x00, 0x02});
    kmodel::AdvanceMs(20);
    std::vector<ULONG> signalled;
    for (ULONG i = 0; i < events.size(); ++i) {
        if (events[i]->Signalled()) {
            signalled.push_back(i);
        }
    }
    EXPECT_EQ(signalled, std::vector<ULONG>{volume});
    LONG value = 0;
    ASSERT_EQ(Control([&] {
                  return filter->GetNodeChannelValue(volume, KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, 0,
                                                     &value);
              }),
              STATUS_SUCCESS);
    EXPECT_EQ(value, -20 * 65536);

    // A RANGE message and a vendor (bInfo bit 0) message are not followed.
    for (auto& event : events) {
        event->Reset();
    }
    status->Inject({0x00, 0x02, 0x01, 0x02, 0x00, 0x02});
    status->Inject({0x01, 0x01, 0x01, 0x02, 0x00, 0x02});
    kmodel::AdvanceMs(20);
    for (ULONG i = 0; i < events.size(); ++i) {
        EXPECT_FALSE(events[i]->Signalled()) << "node " << i;
    }
    events.clear();
}

}  // namespace
