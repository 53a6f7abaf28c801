#include <numeric>

#include "StreamFixture.h"
#include "UsbStream10Capture.h"
#include "UsbStream10Render.h"

using namespace qyx::usb;

namespace {

class RenderTest : public StreamTest {
protected:
    CUSBStream10Render* PlugHeadset()
    {
        Plug(MakeUac1Headset());
        return MakeStream<CUSBStream10Render>(1, {{PcmFormat(48000, 2, 16), 1}, {PcmFormat(44100, 2, 16), 1}});
    }
    CUSBStream10Render* PlugSoundCard()
    {
        Plug(MakeUac1SoundCard51());
        return MakeStream<CUSBStream10Render>(
            1, {{PcmFormat(48000, 6, 16), 1}, {PcmFormat(44100, 6, 16), 1}, {PcmFormat(96000, 2, 24), 2}});
    }
    // The headset playing stereo 48 kHz 16-bit (10 ms transfers, two in flight) for 50 ms, with
    // the debug output cleared after.
    CUSBStream10Render* PlayHeadset(RecordingClient& client)
    {
        CUSBStream10Render* stream = PlugHeadset();
        EXPECT_EQ(Open(stream, client, PcmFormat(48000, 2, 16), 10, 2), STATUS_SUCCESS);
        EXPECT_EQ(StartSoon(stream, client), STATUS_SUCCESS);
        kmodel::AdvanceMs(50);
        kmodel::ClearDebugOutput();
        return stream;
    }
    AudioSink& Sink() { return *device->EndpointAs<AudioSink>(0x01); }
    ULONG FramesReceived(ULONG blockAlign)
    {
        auto sizes = Sink().PacketSizes();
        return std::accumulate(sizes.begin(), sizes.end(), 0u) / blockAlign;
    }
};

}  // namespace

// At 44.1 kHz on a full-speed device every 10 ms carry nine packets of 44 frames and one of 45,
// and the samples the client wrote arrive in order.
TEST_F(RenderTest, PacketsAt44kHz)
{
    CUSBStream10Render* stream = PlugHeadset();
    RecordingClient client;
    ASSERT_EQ(Open(stream, client, PcmFormat(44100, 2, 16), 10, 2), STATUS_SUCCESS);
    EXPECT_EQ(adapter->busyReferences, 1);
    ASSERT_EQ(StartSoon(stream, client), STATUS_SUCCESS);
    kmodel::AdvanceMs(200);

    auto sizes = Sink().PacketSizes();
    ASSERT_GE(sizes.size(), 150u);
    for (size_t i = 0; i < 150; ++i)
        EXPECT_EQ(sizes[i], i % 10 == 9 ? 180u : 176u) << i;
    const auto& left = Sink().Channel(0);
    for (size_t i = 0; i < 1500; ++i)
        ASSERT_EQ(left[i], int32_t(i + 1)) << i;

    auto fills = client.Entries(kNotifyRenderFill);
    ASSERT_FALSE(fills.empty());
    for (auto& e : fills)
        EXPECT_EQ(e.value1, 441u * 4);
    auto timing = client.Entries(kNotifyFormatChange);
    ASSERT_EQ(timing.size(), 1u);
    EXPECT_EQ(timing[0].value1, 10u | kNotifyOwnFormat);
    EXPECT_EQ(timing[0].value2, 2u);
    EXPECT_GE(client.Entries(kNotifyTransferDone).size(), fills.size() - 2);
    EXPECT_EQ(Sink().Underruns(), 0u);

    Close(stream, client);
    EXPECT_EQ(adapter->busyReferences, 0);
    EXPECT_EQ(stream->State(), ULONG(StreamIdle));
    EXPECT_EQ(device->AlternateSetting(1), 0);
}

// The feedback endpoint steers the packet sizes; a value outside nominal +-1000 Hz is ignored,
// and a rate at the top of the window fits every transfer.
TEST_F(RenderTest, FeedbackCorrectsTheRate)
{
    CUSBStream10Render* stream = PlugSoundCard();
    auto* feedback = device->EndpointAs<FeedbackEndpoint>(0x81);
    RecordingClient client;
    ASSERT_EQ(OpenAndStart(stream, client, PcmFormat(44100, 6, 16), 10, 2), STATUS_SUCCESS);

    const struct {
        FeedbackEndpoint::Mode mode;
        double hz;
        ULONG framesPer100ms;
    } cases[] = {
        {FeedbackEndpoint::Mode::Fixed, 44600, 4460},
        {FeedbackEndpoint::Mode::Fixed, 45100, 4510},  // nominal + 1000 Hz
        {FeedbackEndpoint::Mode::Fixed, 43900, 4390},
        {FeedbackEndpoint::Mode::OutOfWindow, 0, 4390},  // ignored: the last good rate stays
        {FeedbackEndpoint::Mode::Fixed, 44100, 4410},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.hz);
        feedback->SetMode(c.mode, c.mode == FeedbackEndpoint::Mode::Fixed ? FeedbackEndpoint::Encode10_14(c.hz) : 0);
        kmodel::AdvanceMs(50);
        Sink().ClearRecording();
        kmodel::AdvanceMs(100);
        EXPECT_NEAR(double(FramesReceived(12)), double(c.framesPer100ms), 1.0);
        EXPECT_EQ(Sink().PartialFrameBytes(), 0u);
    }
    EXPECT_FALSE(Printed("Transfer Error"));
    Close(stream, client);
}

// A transfer the bus fails: every transfer in flight completes, 100 ms later the stream goes
// to zero bandwidth, tells its client (own-format bit) and streams again.
TEST_F(RenderTest, RecoversFromAFailedTransfer)
{
    RecordingClient client;
    CUSBStream10Render* stream = PlayHeadset(client);
    ASSERT_FALSE(HasFailure());
    Sink().FailNextUrbs(USBD_STATUS_ISOCH_REQUEST_FAILED);
    kmodel::AdvanceMs(300);

    EXPECT_TRUE(Printed("Transfer Error ntStatus = "));
    EXPECT_TRUE(Printed("Error_ErrorOccur, m_StreamState = 2"));
    EXPECT_TRUE(Printed("Error_ErrorOccur ntStatus = 0"));
    auto timing = client.Entries(kNotifyFormatChange);
    ASSERT_EQ(timing.size(), 2u);
    EXPECT_EQ(timing[1].value1, 10u | kNotifyOwnFormat);
    const uint64_t before = Sink().PacketCount();
    kmodel::AdvanceMs(100);
    EXPECT_NEAR(double(Sink().PacketCount() - before), 100.0, 2.0);
    EXPECT_EQ(adapter->cycles, 0);
    Close(stream, client);
    EXPECT_EQ(adapter->busyReferences, 0);
}

// Recovery waits 100 ms after the failed transfer before going to zero bandwidth; when the device
// refuses even that, the port is cycled.
TEST_F(RenderTest, RecoveryPausesThenCyclesThePortWhenZeroBandwidthFails)
{
    for (bool refuses : {false, true}) {
        SCOPED_TRACE(refuses);
        CUSBStream10Render* stream = refuses ? PlugSoundCard() : PlugHeadset();
        RecordingClient client;
        const EngineFormat format = refuses ? PcmFormat(48000, 6, 16) : PcmFormat(48000, 2, 16);
        ASSERT_EQ(Open(stream, client, format, 10, 2), STATUS_SUCCESS);
        ASSERT_EQ(StartSoon(stream, client), STATUS_SUCCESS);
        kmodel::AdvanceMs(50);
        device->ClearLog();
        if (refuses) {
            device->Stall({0x01, USB_REQUEST_SET_INTERFACE, 0, 1}, 1);
        }
        const uint64_t failedAtUs = kmodel::Now() / 10;
        Sink().FailNextUrbs(USBD_STATUS_ISOCH_REQUEST_FAILED);
        kmodel::AdvanceMs(300);
        auto zeroBandwidth = device->Requests({0x01, USB_REQUEST_SET_INTERFACE, 0, 1});
        ASSERT_FALSE(zeroBandwidth.empty());
        EXPECT_GE(zeroBandwidth[0].timeUs, failedAtUs + 100000);
        EXPECT_LT(zeroBandwidth[0].timeUs, failedAtUs + 130000);
        EXPECT_EQ(adapter->cycles, refuses ? 1 : 0);
        Close(stream, client);
        TearDown();
        SetUp();
    }
}

// A render device with a fixed rate refuses the endpoint's sampling-frequency request and still
// plays; a capture device that refuses it does not start.
TEST_F(RenderTest, RefusedRateRequestStopsCaptureOnly)
{
    const RequestMatch rateRequest{0x22, 0x01, 0x0100, std::nullopt};
    CUSBStream10Render* render = PlugHeadset();
    device->Stall(rateRequest);
    RecordingClient player;
    ASSERT_EQ(OpenAndStart(render, player, PcmFormat(48000, 2, 16), 10, 2), STATUS_SUCCESS);
    kmodel::AdvanceMs(100);
    EXPECT_GT(Sink().PacketCount(), 80u);
    EXPECT_FALSE(device->Requests(rateRequest).empty());
    Close(render, player);

    auto* capture = MakeStream<CUSBStream10Capture>(2, {{PcmFormat(48000, 1, 16), 1}});
    RecordingClient recorder;
    const NTSTATUS opened = Open(capture, recorder, PcmFormat(48000, 1, 16), 10, 3);
    EXPECT_FALSE(NT_SUCCESS(opened));
    if (NT_SUCCESS(opened)) {
        Close(capture, recorder);
    } else {
        capture->UnregisterClient(recorder.self->RegistrationHandle);
    }
}

// A client whose start frame has gone by while its requests took bus time: the transfers start
// at the frame they are submitted in (+2) instead of failing late, so no recovery pause stops
// the stream.
TEST_F(RenderTest, ALateStartFrameStartsAtTheBus)
{
    CUSBStream10Render* stream = PlugSoundCard();
    RecordingClient client;
    ULONG frame = 0;
    ASSERT_EQ(Open(stream, client, PcmFormat(48000, 6, 16), 10, 2, 3, &frame), STATUS_SUCCESS);
    for (int ms = 0; ms < 7; ++ms) {
        kmodel::AdvanceMs(1);
    }
    ASSERT_EQ(StartAt(stream, client, frame + 5), STATUS_SUCCESS);
    for (int ms = 0; ms < 300; ++ms) {
        kmodel::AdvanceMs(1);
    }
    EXPECT_FALSE(Printed("Transfer Error"));
    EXPECT_FALSE(Printed("Error_ErrorOccur"));
    EXPECT_EQ(client.Entries(kNotifyFormatChange).size(), 1u);
    EXPECT_GE(Sink().PacketCount(), 280u) << "the stream ran from the start";
    const uint64_t before = Sink().PacketCount();
    kmodel::AdvanceMs(100);
    EXPECT_NEAR(double(Sink().PacketCount() - before), 100.0, 2.0);
    Close(stream, client);
}

// Unplugged while running: recovery finds the port empty, ends its thread and nothing more is
// sent; the client still leaves cleanly.
TEST_F(RenderTest, UnplugEndsRecovery)
{
    RecordingClient client;
    CUSBStream10Render* stream = PlayHeadset(client);
    ASSERT_FALSE(HasFailure());
    device->Disconnect();
    kmodel::AdvanceMs(300);
    EXPECT_TRUE(stream->DeviceGone());
    EXPECT_TRUE(Printed("Error_ErrorOccur ntStatus = c000009d"));
    const size_t fills = client.Entries(kNotifyRenderFill).size();
    kmodel::AdvanceMs(100);
    EXPECT_EQ(client.Entries(kNotifyRenderFill).size(), fills);
    Close(stream, client);
    EXPECT_EQ(stream->State(), ULONG(StreamIdle));
}

// High speed with bInterval 1: eight packets per millisecond of 5 or 6 frames, 441 frames in
// every 10 ms; the 4-byte feedback is requested but does not steer a Class 1.0 stream.
TEST_F(RenderTest, HighSpeedPacketsAt44kHz)
{
    Plug(MakeUac2Dac());
    auto* stream = MakeStream<CUSBStream10Render>(1, {{PcmFormat(44100, 2, 24, 32), 1}});
    device->EndpointAs<FeedbackEndpoint>(0x81)->SetMode(FeedbackEndpoint::Mode::Fixed,
                                                        FeedbackEndpoint::Encode16_16(44600));
    EXPECT_EQ(stream->GetPacketsPerMs(1), 8u);
    RecordingClient client;
    ASSERT_EQ(OpenAndStart(stream, client, PcmFormat(44100, 2, 24, 32), 10, 2), STATUS_SUCCESS);
    kmodel::AdvanceMs(100);
    auto sizes = Sink().PacketSizes();
    ASSERT_GE(sizes.size(), 400u);
    for (size_t urb = 0; urb < 5; ++urb) {
        ULONG frames = 0;
        for (size_t i = urb * 80; i < (urb + 1) * 80; ++i) {
            EXPECT_TRUE(sizes[i] == 5 * 8 || sizes[i] == 6 * 8) << i;
            frames += sizes[i] / 8;
        }
        EXPECT_EQ(frames, 441u);
    }
    EXPECT_EQ(stream->MeasuredRate(), 44100u);
    Close(stream, client);
}
