// The driver from DriverEntry on with the virtual Class 1.0 5.1 sound card (asynchronous render
// with 3-byte feedback) plugged through the PnP manager, playing through its WaveRT filter.
#include <gtest/gtest.h>

#include <AudioEngineClient.h>
#include <kmodel.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "Adapter.h"
#include "DriverTestFixture.h"
#include "HalFactory.h"
#include "qyx/usb/DeviceEndpoints.h"
#include "qyx/usb/VirtualAudioDevice.h"
#include "qyx/usb/VirtualUsbPdo.h"

namespace {

constexpr WORD kChannels = 6;
constexpr DWORD kSurroundMask = 0x3F;

class Uac10EndToEndTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
        driver_ = kmodel::LoadDriver(u"qyxklenora", DriverEntry);
        ASSERT_NE(driver_, nullptr);
        device_ = qyx::usb::MakeUac1SoundCard51();
        usb_ = std::make_unique<qyx::usb::VirtualUsbPdo>(*device_);
        ASSERT_EQ(kmodel::PlugDevice(usb_->Pdo(), driver_), STATUS_SUCCESS);
        kmodel::SetClockMode(kmodel::ClockMode::Manual);
        kmodel::AdvanceMs(50);
    }
    void TearDown() override
    {
        kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
        if (usb_) {
            kmodel::RemoveDevice(usb_->Pdo());
            usb_.reset();
        }
        if (driver_) {
            kmodel::UnloadDriver(driver_);
        }
        kmodel::Settle();
        kmodel::CheckNoLeaks();
        pcmodel::Reset();
        SetMiniportCreators(nullptr, nullptr);
        SetHalFactory(HalVariantUac10, nullptr);
        DriverTest::TearDown();
    }

    // Requests that wait for control transfers (and stopping, which waits for the transfers in
    // flight) run with the clock following their deadlines.
    template <typename Request>
    NTSTATUS WhileClockRuns(Request request)
    {
        kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
        NTSTATUS status = request();
        kmodel::SetClockMode(kmodel::ClockMode::Manual);
        return status;
    }

    std::unique_ptr<audioengine::Filter> OpenRender()
    {
        auto subdevices = audioengine::Subdevices(KSCATEGORY_RENDER);
        EXPECT_FALSE(subdevices.empty());
        std::unique_ptr<audioengine::Filter> filter;
        if (!subdevices.empty()) {
            EXPECT_EQ(audioengine::Filter::Open(subdevices[0], &filter), STATUS_SUCCESS);
        }
        return filter;
    }

    // A 5.1 render pin, 48 kHz 16-bit, with a 100 ms buffer.
    std::unique_ptr<audioengine::Pin> SurroundPin(audioengine::Filter& filter)
    {
        std::vector<UCHAR> format = audioengine::MakeWaveFormat({kChannels, 48000, 16, 16});
        memcpy(format.data() + sizeof(KSDATAFORMAT) + offsetof(WAVEFORMATEXTENSIBLE, dwChannelMask), &kSurroundMask,
               sizeof(kSurroundMask));
        std::unique_ptr<audioengine::Pin> pin;
        EXPECT_EQ(filter.CreatePin(0, format, &pin), STATUS_SUCCESS);
        if (pin) {
            EXPECT_EQ(pin->AllocateBuffer(48 * 2 * kChannels * 100), STATUS_SUCCESS);
        }
        return pin;
    }

    PDRIVER_OBJECT driver_ = nullptr;
    std::unique_ptr<qyx::usb::VirtualAudioDevice> device_;
    std::unique_ptr<qyx::usb::VirtualUsbPdo> usb_;
};

// A render stream meets injected faults (slow control requests, failed data, feedback and
// status transfers) and stops; the faults are cleared and a new stream starts: the device hears
// the buffer's first frame first, not a stretch of silence.
TEST_F(Uac10EndToEndTest, AfterInjectedFaultsANewSurroundStreamStartsWithTheBuffer)
{
    auto* sink = device_->EndpointAs<qyx::usb::AudioSink>(0x01);
    auto* feedback = device_->EndpointAs<qyx::usb::FeedbackEndpoint>(0x81);
    auto* status = device_->EndpointAs<qyx::usb::MessageEndpoint>(0x83);
    ASSERT_NE(sink, nullptr);
    ASSERT_NE(feedback, nullptr);
    ASSERT_NE(status, nullptr);
    auto filter = OpenRender();
    ASSERT_TRUE(filter);
    {
        auto pin = SurroundPin(*filter);
        ASSERT_TRUE(pin);
        ASSERT_EQ(WhileClockRuns([&] { return pin->Run(); }), STATUS_SUCCESS);
        kmodel::AdvanceMs(20);
        device_->Delay(qyx::usb::RequestMatch::Any(), 40, 3);
        sink->FailNextUrbs(USBD_STATUS_ISOCH_REQUEST_FAILED, 5);
        feedback->FailNextUrbs(USBD_STATUS_ISOCH_REQUEST_FAILED, 2);
        status->FailNextUrbs(USBD_STATUS_DEV_NOT_RESPONDING, 1);
        for (int ms = 0; ms < 120; ++ms) {
            kmodel::AdvanceMs(1);
        }
        ASSERT_EQ(WhileClockRuns([&] { return pin->Stop(); }), STATUS_SUCCESS);
    }
    device_->ClearFaults();
    kmodel::AdvanceMs(20);
    sink->ClearRecording();

    auto pin = SurroundPin(*filter);
    ASSERT_TRUE(pin);
    const ULONG size = pin->BufferSize();
    std::vector<int16_t> ramp(size / 2);
    for (size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<int16_t>(i / kChannels + 1);
    }
    pin->Write(0, ramp.data(), size);
    ASSERT_EQ(WhileClockRuns([&] { return pin->Run(); }), STATUS_SUCCESS);
    for (int ms = 0; ms < 60; ++ms) {
        kmodel::AdvanceMs(1);
    }
    ASSERT_EQ(WhileClockRuns([&] { return pin->Stop(); }), STATUS_SUCCESS);
    const auto& front = sink->Channel(0);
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
