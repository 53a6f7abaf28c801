// The driver from DriverEntry on with the virtual Class 1.0 5.1 sound card (asynchronous render
// with 3-byte feedback) plugged through the PnP manager, playing through its WaveRT filter.
#include <gtest/gtest.h>

#include <AudioEngineClient.h>
#include <kmodel.h>

#include <memory>
#include <vector>

#include "PluggedDriver.h"
#include "qyx/usb/DeviceEndpoints.h"

namespace {

constexpr WORD kChannels = 6;
constexpr DWORD kSurroundMask = 0x3F;
// 5.1, 48 kHz 16-bit, with a 100 ms buffer.
constexpr ULONG kSurroundBufferBytes = 48 * 2 * kChannels * 100;

std::vector<UCHAR> SurroundFormat() { return WaveFormatWithMask({kChannels, 48000, 16, 16}, kSurroundMask); }

class Uac10EndToEndTest : public PluggedDriverTest {
protected:
    void SetUp() override
    {
        PluggedDriverTest::SetUp();
        ASSERT_EQ(Plug(qyx::usb::MakeUac1SoundCard51()), STATUS_SUCCESS);
    }
};

// A render stream meets injected faults (slow control requests, failed data, feedback and
// status transfers) and stops; the faults are cleared and a new stream starts: the device hears
// the buffer's first frame first, not a stretch of silence.
TEST_F(Uac10EndToEndTest, AfterInjectedFaultsANewSurroundStreamStartsWithTheBuffer)
{
    ASSERT_NE(Device().EndpointAs<qyx::usb::FeedbackEndpoint>(0x81), nullptr);
    auto filter = OpenFirst(KSCATEGORY_RENDER);
    ASSERT_TRUE(filter);
    ASSERT_NO_FATAL_FAILURE(RenderThroughFaults(*filter, SurroundFormat(), kSurroundBufferBytes));

    auto pin = CreatePin(*filter, SurroundFormat(), kSurroundBufferBytes);
    ASSERT_TRUE(pin);
    const ULONG size = pin->BufferSize();
    std::vector<int16_t> ramp(size / 2);
    for (size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<int16_t>(i / kChannels + 1);
    }
    pin->Write(0, ramp.data(), size);
    ASSERT_EQ(Control([&] { return pin->Run(); }), STATUS_SUCCESS);
    for (int ms = 0; ms < 60; ++ms) {
        kmodel::AdvanceMs(1);
    }
    ASSERT_EQ(Control([&] { return pin->Stop(); }), STATUS_SUCCESS);
    const auto& front = Device().EndpointAs<qyx::usb::AudioSink>(0x01)->Channel(0);
    ASSERT_GE(front.size(), 1000u);
    size_t silent = 0;
    while (silent < front.size() && front[silent] == 0) {
        ++silent;
    }
    EXPECT_EQ(silent, 0u) << "frames of silence before the buffer's first frame";
    for (size_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(front[i], ramp[kChannels * i]) << "frame " << i;
    }
}

}  // namespace
