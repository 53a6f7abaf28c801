// The Class 2.0 streams on the virtual DAC: the rate goes to the clock node, 4-byte feedback
// steers the packets, capture hands every byte on from the ring (in two pieces where a transfer
// wraps), and render sends silence where the client writes nothing.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "ClockNode.h"
#include "StreamFixture.h"
#include "UsbStream20Capture.h"
#include "UsbStream20Render.h"
#include "qyx/usb/DeviceEndpoints.h"

namespace {
constexpr ULONG kClockNodeId = 7;

// The clock node the builder would find: records the rates asked for, refuses one on request.
class TestClock : public CClockNode {
public:
    TestClock() : CClockNode(nullptr, kClockNodeId) {}
    NTSTATUS SelectClock(ULONG rate) override
    {
        selected.push_back(rate);
        return rate == refused ? STATUS_UNSUCCESSFUL : CClockNode::SelectClock(rate);
    }
    std::vector<ULONG> selected;
    ULONG refused = 0;
};

// The stream adapter with one unit in its list: the clock node.
class ClockedAdapter final : public TestUsbAdapter {
public:
    ClockedAdapter(qyx::usb::VirtualUsbPdo& pdo, TestClock* clock) : TestUsbAdapter(pdo), clock_(clock) {}
    ULONG GetUnitCount() override { return 1; }
    NTSTATUS GetUnit(ULONG index, PAUDIOUNIT* unit) override
    {
        if (index != 0 || !unit) {
            return STATUS_INVALID_PARAMETER;
        }
        *unit = clock_;
        return STATUS_SUCCESS;
    }

private:
    TestClock* clock_;
};

// A render client that fills with a constant until told to stop writing.
struct SilencingClient {
    static VOID Callback(PVOID context, PVOID argument1, PVOID)
    {
        auto* self = static_cast<SilencingClient*>(context);
        auto* n = static_cast<EngineNotification*>(argument1);
        if (n->Code == kNotifyRenderFill && self->writing) {
            auto* words = static_cast<int32_t*>(n->Data.Buffer);
            std::fill(words, words + n->Data.ByteCount / 4, 0x12345600);
        }
    }
    std::atomic<bool> writing{true};
    StreamClient* self = nullptr;
};

class Uac20StreamTest : public StreamTest {
protected:
    void SetUp() override
    {
        StreamTest::SetUp();
        clock_ = new (NonPagedPoolNx, kUsbStreamTag) TestClock;
        clock_->AddRef();
        device = qyx::usb::MakeUac2Dac();
        pdo = std::make_unique<qyx::usb::VirtualUsbPdo>(*device);
        adapter = std::make_unique<ClockedAdapter>(*pdo, clock_);
        ASSERT_EQ(adapter->Configure(), STATUS_SUCCESS);
    }
    void TearDown() override
    {
        for (CUSBStreamBase* s : streams_) {
            s->Release();
        }
        streams_.clear();
        // The test bed's adapter has no virtual destructor: delete it as what it is.
        delete static_cast<ClockedAdapter*>(adapter.release());
        static_cast<IAudioUnit*>(clock_)->Release();
        StreamTest::TearDown();
    }

    template <typename S>
    S* MakeStream20(ULONG interfaceNumber, std::initializer_list<std::pair<EngineFormat, UCHAR>> formats)
    {
        S* stream = new (NonPagedPoolNx, kUsbStreamTag) S(nullptr, interfaceNumber, 3, kClockNodeId);
        stream->AddRef();
        streams_.push_back(stream);
        EXPECT_EQ(stream->Init(std::is_same_v<S, CUSBStream20Capture> ? 1 : 0, adapter->Unknown()), STATUS_SUCCESS);
        for (auto& [format, alternate] : formats) {
            EXPECT_EQ(stream->AddFormat(&format, alternate), STATUS_SUCCESS);
        }
        return stream;
    }

    TestClock* clock_ = nullptr;

private:
    std::vector<CUSBStreamBase*> streams_;
};

// Both directions: the client's rate goes to the clock entity, and a rate it refuses fails the
// allocation before any alternate setting is selected.
TEST_F(Uac20StreamTest, RateGoesToTheClockAndARefusedRateFailsTheAllocation)
{
    struct Case {
        const char* direction;
        CUSBStreamBase* stream;
        ULONG interfaceNumber;
    };
    const Case cases[] = {
        {"render", MakeStream20<CUSBStream20Render>(1, {{PcmFormat(48000, 2, 24, 32), 1}}), 1},
        {"capture", MakeStream20<CUSBStream20Capture>(2, {{PcmFormat(48000, 2, 24, 32), 1}}), 2},
    };
    clock_->refused = 48000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        clock_->selected.clear();
        RecordingClient client;
        EXPECT_EQ(Open(c.stream, client, PcmFormat(48000, 2, 24, 32), 10, 2), STATUS_UNSUCCESSFUL);
        EXPECT_EQ(clock_->selected, std::vector<ULONG>{48000});
        EXPECT_EQ(c.stream->State(), ULONG(StreamIdle));
        EXPECT_EQ(device->AlternateSetting(c.interfaceNumber), 0) << "no alternate setting selected";
        c.stream->UnregisterClient(client.self->RegistrationHandle);
        // No sampling-frequency request goes to the endpoint.
        EXPECT_TRUE(device->Requests({0x22, 0x01, std::nullopt, std::nullopt}).empty());
    }
}

TEST_F(Uac20StreamTest, FourByteFeedbackSteersThePackets)
{
    auto* stream = MakeStream20<CUSBStream20Render>(1, {{PcmFormat(48000, 2, 24, 32), 1}});
    device->EndpointAs<qyx::usb::FeedbackEndpoint>(0x81)->SetMode(qyx::usb::FeedbackEndpoint::Mode::Fixed,
                                                                  qyx::usb::FeedbackEndpoint::Encode16_16(48200));
    RecordingClient client;
    ASSERT_EQ(Open(stream, client, PcmFormat(48000, 2, 24, 32), 10, 2), STATUS_SUCCESS);
    EXPECT_EQ(clock_->selected, std::vector<ULONG>{48000});
    ASSERT_EQ(StartSoon(stream, client), STATUS_SUCCESS);
    kmodel::AdvanceMs(100);
    EXPECT_NEAR(stream->MeasuredRate(), 48200u, 1u);
    // Far outside the window: ignored, the last good rate stays.
    device->EndpointAs<qyx::usb::FeedbackEndpoint>(0x81)->SetMode(qyx::usb::FeedbackEndpoint::Mode::OutOfWindow);
    kmodel::AdvanceMs(60);
    EXPECT_NEAR(stream->MeasuredRate(), 48200u, 1u);
    Close(stream, client);
}

TEST_F(Uac20StreamTest, RenderSendsSilenceWhereTheClientWritesNothing)
{
    auto* stream = MakeStream20<CUSBStream20Render>(1, {{PcmFormat(48000, 2, 24, 32), 1}});
    SilencingClient client;
    EngineFormat format = PcmFormat(48000, 2, 24, 32);
    ASSERT_EQ(stream->RegisterClient(3, &format, 10, 2, SilencingClient::Callback, &client, &client.self),
              STATUS_SUCCESS);
    PVOID key = client.self->RegistrationHandle;
    ULONG ms = 0, frame = 0;
    ASSERT_EQ(RunAdvancing([&] { return stream->ActivateClient(key, &ms, &frame); }), STATUS_SUCCESS);
    ASSERT_EQ(stream->StartClient(key, pdo->Stack().CurrentFrame() + 5, &ms, nullptr), STATUS_SUCCESS);
    kmodel::AdvanceMs(60);
    client.writing = false;
    auto* sink = device->EndpointAs<qyx::usb::AudioSink>(0x01);
    const size_t before = sink->Channel(0).size();
    kmodel::AdvanceMs(100);
    const auto& left = sink->Channel(0);
    ASSERT_GT(before, 0u);
    EXPECT_EQ(left[before - 1], 0x12345600);
    // Two transfers were already filled when the client stopped; every later one is silence.
    const size_t settled = before + 2 * 480;
    ASSERT_GT(left.size(), settled + 1000);
    for (size_t i = settled; i < left.size(); ++i) {
        ASSERT_EQ(left[i], 0) << "frame " << i;
    }
    RunAdvancing([&] { return stream->StopClient(key, nullptr); });
    RunAdvancing([&] { return stream->DeactivateClient(key); });
    EXPECT_EQ(stream->UnregisterClient(key), STATUS_SUCCESS);
}

TEST_F(Uac20StreamTest, CaptureHandsEveryByteOnAndSplitsAtTheRingsEnd)
{
    std::vector<int32_t> pattern(2 * 4800);
    for (size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = static_cast<int32_t>(static_cast<uint32_t>(i * 7 + 1) << 8);
    }
    device->EndpointAs<qyx::usb::AudioSource>(0x82)->SetSamples(pattern);
    auto* stream = MakeStream20<CUSBStream20Capture>(2, {{PcmFormat(48000, 2, 24, 32), 1}});
    RecordingClient client;
    ASSERT_EQ(Open(stream, client, PcmFormat(48000, 2, 24, 32), 10, 3), STATUS_SUCCESS);
    ASSERT_EQ(StartSoon(stream, client), STATUS_SUCCESS);
    kmodel::AdvanceMs(300);
    Close(stream, client);

    // Each code 1 carries the total of the code-4 pieces since the one before; the 40 ms ring
    // holds about four transfers, so some transfers wrap and come in two pieces.
    ULONG pieces = 0, bytes = 0, transfers = 0, split = 0;
    for (const auto& entry : client.Entries()) {
        if (entry.code == kNotifyCaptureData) {
            ++pieces;
            bytes += entry.value1;
        } else if (entry.code == kNotifyTransferDone) {
            EXPECT_EQ(entry.value1, bytes);
            split += pieces == 2 ? 1 : 0;
            EXPECT_TRUE(pieces == 1 || pieces == 2);
            ++transfers;
            pieces = bytes = 0;
        }
    }
    EXPECT_GT(transfers, 20u);
    EXPECT_GT(split, 2u);
    // The bytes are the device's samples, in order, without a gap.
    auto captured = client.Captured();
    ASSERT_GE(captured.size(), 8000u);
    std::vector<int32_t> samples(captured.size() / 4);
    std::memcpy(samples.data(), captured.data(), samples.size() * 4);
    auto start = std::find(pattern.begin(), pattern.end(), samples[0]) - pattern.begin();
    ASSERT_LT(static_cast<size_t>(start), pattern.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(samples[i], pattern[(start + i) % pattern.size()]) << "sample " << i;
    }
}

// A transfer the bus fails: recovery keeps the alternate setting, resets the data and the
// feedback pipe (clearing their stalls) and refills three transfers at once, so the stream
// goes on without going through zero bandwidth and without telling its client of a new format.
TEST_F(Uac20StreamTest, RenderRecoveryResetsBothPipesAndRefillsThreeTransfers)
{
    auto* stream = MakeStream20<CUSBStream20Render>(1, {{PcmFormat(48000, 2, 24, 32), 1}});
    RecordingClient client;
    ASSERT_EQ(Open(stream, client, PcmFormat(48000, 2, 24, 32), 10, 3), STATUS_SUCCESS);
    ASSERT_EQ(StartSoon(stream, client), STATUS_SUCCESS);
    kmodel::AdvanceMs(50);
    const size_t inFlight = pdo->Stack().Pending();  // three data transfers and their feedback
    auto* sink = device->EndpointAs<qyx::usb::AudioSink>(0x01);
    device->ClearLog();
    const size_t formatChanges = client.Entries(kNotifyFormatChange).size();
    sink->FailNextUrbs(USBD_STATUS_ISOCH_REQUEST_FAILED);
    kmodel::AdvanceMs(300);

    // CLEAR_FEATURE(ENDPOINT_HALT) to the data endpoint, then to the feedback endpoint.
    std::vector<uint16_t> cleared;
    for (const auto& r : device->Requests({0x02, USB_REQUEST_CLEAR_FEATURE, 0, std::nullopt})) {
        cleared.push_back(r.setup.wIndex);
    }
    EXPECT_EQ(cleared, (std::vector<uint16_t>{0x01, 0x81}));
    EXPECT_TRUE(device->Requests({0x01, USB_REQUEST_SET_INTERFACE, std::nullopt, std::nullopt}).empty())
        << "no zero bandwidth";
    EXPECT_EQ(device->AlternateSetting(1), 1);
    EXPECT_EQ(client.Entries(kNotifyFormatChange).size(), formatChanges);

    // Streaming again, as deep as before: the sink hears every microframe.
    const uint64_t before = sink->PacketCount();
    const size_t fills = client.Entries(kNotifyRenderFill).size();
    kmodel::AdvanceMs(100);
    EXPECT_EQ(pdo->Stack().Pending(), inFlight);
    EXPECT_NEAR(double(sink->PacketCount() - before), 800.0, 8.0);
    EXPECT_NEAR(double(client.Entries(kNotifyRenderFill).size() - fills), 10.0, 1.0);
    Close(stream, client);
}

}  // namespace
