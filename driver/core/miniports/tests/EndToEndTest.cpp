// The driver from DriverEntry on, with a virtual Class 1.0 headset plugged through the PnP
// manager and the audio-engine client playing, recording and setting controls through KS.
#include <gtest/gtest.h>

#include <AudioEngineClient.h>
#include <kmodel.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <cstring>
#include <memory>
#include <vector>

#include "DriverTestFixture.h"
#include "HalFactory.h"
#include "HalUac10.h"
#include "MiniportCreators.h"
#include "qyx/usb/DeviceEndpoints.h"
#include "qyx/usb/VirtualAudioDevice.h"
#include "qyx/usb/VirtualUsbPdo.h"

namespace {

NTSTATUS Entry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath)
{
    RegisterUsbHalFactories();
    NTSTATUS status = InstallMiniportCreators();
    return NT_SUCCESS(status) ? DriverEntry(driver, registryPath) : status;
}

std::vector<int16_t> Sine(size_t frames, double hz, double rate, double amplitude)
{
    std::vector<int16_t> samples(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        auto value = static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * i / rate)));
        samples[2 * i] = value;
        samples[2 * i + 1] = value;
    }
    return samples;
}

class EndToEndTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        if (!NT_SUCCESS(InstallMiniportCreators())) {
            GTEST_SKIP() << "the miniport creator type carries no engine index";
        }
        // Start-up waits for its control transfers; the clock moves to each deadline.
        kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
        driver_ = kmodel::LoadDriver(u"qyxklenora", Entry);
        ASSERT_NE(driver_, nullptr);
        device_ = qyx::usb::MakeUac1Headset();
        usb_ = std::make_unique<qyx::usb::VirtualUsbPdo>(*device_);
        ASSERT_EQ(kmodel::PlugDevice(usb_->Pdo(), driver_), STATUS_SUCCESS);
        // From here the test moves the clock: the status thread's waits must not.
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

    // KS requests that reach the device wait for their control transfers: while one runs, the
    // clock moves to each deadline; between them only the test moves it.
    template <typename Request>
    NTSTATUS Control(Request request)
    {
        kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
        NTSTATUS status = request();
        kmodel::SetClockMode(kmodel::ClockMode::Manual);
        return status;
    }

    // Stopping waits for the transfers in flight, which finish only as the clock moves: the
    // request runs on a thread of its own while this one moves the clock.
    template <typename Request>
    NTSTATUS WhileClockRuns(Request request)
    {
        std::atomic<bool> done{false};
        NTSTATUS status = STATUS_UNSUCCESSFUL;
        std::thread worker([&] {
            status = request();
            done = true;
        });
        for (int ms = 0; ms < 2000 && !done; ++ms) {
            kmodel::AdvanceMs(1);
        }
        worker.join();
        return status;
    }

    std::unique_ptr<audioengine::Filter> OpenFirst(const GUID& category)
    {
        auto subdevices = audioengine::Subdevices(category);
        EXPECT_FALSE(subdevices.empty());
        std::unique_ptr<audioengine::Filter> filter;
        if (!subdevices.empty()) {
            EXPECT_EQ(audioengine::Filter::Open(subdevices[0], &filter), STATUS_SUCCESS);
        }
        return filter;
    }

    PDRIVER_OBJECT driver_ = nullptr;
    std::unique_ptr<qyx::usb::VirtualAudioDevice> device_;
    std::unique_ptr<qyx::usb::VirtualUsbPdo> usb_;
};

TEST_F(EndToEndTest, RenderedSineArrivesBitExactWithPacketPositions)
{
    auto filter = OpenFirst(KSCATEGORY_RENDER);
    ASSERT_TRUE(filter);
    std::unique_ptr<audioengine::Pin> pin;
    ASSERT_EQ(filter->CreatePin(0, audioengine::MakeWaveFormat({}), &pin), STATUS_SUCCESS);
    ASSERT_EQ(pin->AllocateBuffer(19200), STATUS_SUCCESS);
    const ULONG size = pin->BufferSize();
    std::vector<int16_t> sine = Sine(size / 4, 1000.0, 48000.0, 0.5);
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
    ASSERT_EQ(WhileClockRuns([&] { return pin->Stop(); }), STATUS_SUCCESS);
    pin.reset();

    auto* sink = device_->EndpointAs<qyx::usb::AudioSink>(0x01);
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

}  // namespace
