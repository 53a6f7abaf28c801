#include "StreamFixture.h"
#include "UsbStream10Capture.h"

using namespace qyx::usb;

namespace {

class CaptureTest : public StreamTest {
protected:
    CUSBStream10Capture* PlugHeadset()
    {
        Plug(MakeUac1Headset());
        auto* stream = MakeStream<CUSBStream10Capture>(2, {{PcmFormat(48000, 1, 16), 1}, {PcmFormat(44100, 1, 16), 1}});
        Source().SetSamples(Ramp());
        return stream;
    }
    AudioSource& Source() { return *device->EndpointAs<AudioSource>(0x82); }
    static std::vector<int32_t> Ramp()
    {
        std::vector<int32_t> v;
        for (int32_t i = 1; i <= 1000; ++i)
            v.push_back(i);
        return v;
    }
    static std::vector<int16_t> Samples(const std::vector<UCHAR>& bytes)
    {
        std::vector<int16_t> s(bytes.size() / 2);
        std::memcpy(s.data(), bytes.data(), s.size() * 2);
        return s;
    }
};

}  // namespace

// Whole frames reach the client in order, with code 4 then code 1 for the same count; at least
// 10 ms of transfers stay in flight.
TEST_F(CaptureTest, DeliversWholeFramesInOrder)
{
    CUSBStream10Capture* stream = PlugHeadset();
    RecordingClient client;
    ASSERT_EQ(Open(stream, client, PcmFormat(44100, 1, 16), 5, 1), STATUS_SUCCESS);
    EXPECT_EQ(client.self->UrbCount, 2u);
    ASSERT_EQ(StartSoon(stream, client), STATUS_SUCCESS);
    kmodel::AdvanceMs(100);

    auto entries = client.Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].code != kNotifyCaptureData) continue;
        EXPECT_EQ(entries[i].value1 % 2, 0u);
        ASSERT_LT(i + 1, entries.size());
        EXPECT_EQ(entries[i + 1].code, kNotifyTransferDone);
        EXPECT_EQ(entries[i + 1].value1, entries[i].value1);
    }
    auto samples = Samples(client.Captured());
    ASSERT_GE(samples.size(), 3000u);
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], int16_t(i % 1000 + 1)) << i;
    Close(stream, client);
    EXPECT_EQ(adapter->busyReferences, 0);
}

// Empty, short, odd and failed packets: an empty good packet becomes silence of one more frame
// than the nominal share, a short one keeps what came, an odd one waits for its frame's other
// byte, and a failed packet does not stop the stream.
TEST_F(CaptureTest, EmptyShortOddAndFailedPackets)
{
    CUSBStream10Capture* stream = PlugHeadset();
    RecordingClient client;
    ASSERT_EQ(OpenAndStart(stream, client, PcmFormat(44100, 1, 16), 5, 3), STATUS_SUCCESS);
    kmodel::AdvanceMs(30);
    const size_t before = client.Captured().size();
    Source().InjectPacketFault({0u, USBD_STATUS_SUCCESS});
    Source().InjectPacketFault({20u, USBD_STATUS_SUCCESS});
    Source().InjectPacketFault({3u, USBD_STATUS_SUCCESS});
    Source().InjectPacketFault({std::nullopt, USBD_STATUS_ISO_TD_ERROR});
    kmodel::AdvanceMs(60);

    EXPECT_TRUE(Printed("IsoPacket[Idx].Length = 3"));
    EXPECT_TRUE(Printed("CaptureDataLen = "));
    for (auto& e : client.Entries(kNotifyCaptureData))
        EXPECT_EQ(e.value1 % 2, 0u);
    auto samples = Samples(client.Captured());
    samples.erase(samples.begin(), samples.begin() + before / 2);
    // 45 frames of silence, then 10 frames of the short packet (silence from the device model),
    // then the odd packet's 3 bytes: one whole zero frame and a half frame that the next packet
    // completes.
    size_t zeros = 0;
    while (zeros < samples.size() && samples[zeros] == 0)
        ++zeros;
    EXPECT_GE(zeros, 45u + 10u + 1u);
    EXPECT_FALSE(Printed("Error_ErrorOccur"));
    const size_t total = client.Captured().size();
    kmodel::AdvanceMs(50);
    EXPECT_GT(client.Captured().size(), total + 4000);
    Close(stream, client);
}

// A whole transfer that fails starts recovery; capture resumes.
TEST_F(CaptureTest, RecoversFromAFailedTransfer)
{
    CUSBStream10Capture* stream = PlugHeadset();
    RecordingClient client;
    ASSERT_EQ(OpenAndStart(stream, client, PcmFormat(48000, 1, 16), 5, 3), STATUS_SUCCESS);
    kmodel::AdvanceMs(30);
    Source().FailNextUrbs(USBD_STATUS_ISOCH_REQUEST_FAILED);
    kmodel::AdvanceMs(300);
    EXPECT_TRUE(Printed("Error_ErrorOccur ntStatus = 0"));
    const size_t total = client.Captured().size();
    kmodel::AdvanceMs(100);
    EXPECT_NEAR(double(client.Captured().size() - total), 9600.0, 200.0);
    Close(stream, client);
}
