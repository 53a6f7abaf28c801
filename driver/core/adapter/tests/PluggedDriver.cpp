/*
 * Builds test signals and formats, and runs the fixture's lifecycle around one virtual USB device.
 * SetUp installs a listener that restarts the clock on a fatal failure. Attach loads the driver
 * once and makes the PDO. PlugAttached starts the device under Control. RemoveDevice, Unplug and
 * TearDown undo those steps in reverse order. Every step that waits on the driver first puts the
 * clock into AutoAdvance.
 */
#include "PluggedDriver.h"

#include <pcmodel.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "Adapter.h"
#include "DeviceExtension.h"
#include "HalFactory.h"
#include "qyx/usb/DeviceEndpoints.h"

std::vector<int16_t> StereoSine(size_t frames, double hz, double rate, double amplitude)
{
    std::vector<int16_t> samples(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        // With amplitude 0.5 at a quarter period, sin is 1, so lround(16383.5) gives 16384.
        const auto value =
            static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * double(i) / rate)));
        samples[2 * i] = value;
        samples[2 * i + 1] = value;
    }
    return samples;
}

std::vector<UCHAR> WaveFormatWithMask(const audioengine::WaveFormatSpec& wave, DWORD channelMask)
{
    std::vector<UCHAR> format = audioengine::MakeWaveFormat(wave);
    // The block is a KSDATAFORMAT header followed by the extensible wave format, so the mask is
    // overwritten at its offset within that structure.
    std::memcpy(format.data() + sizeof(KSDATAFORMAT) + offsetof(WAVEFORMATEXTENSIBLE, dwChannelMask), &channelMask,
                sizeof(channelMask));
    return format;
}

namespace {
// A fatal failure returns from the test with its locals still to go: a pin that still runs
// waits for its transfers in flight as it closes, and only a moving clock completes them.
class ClockFollowsFailure : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        // Without this, the destructors of a still-running pin would wait forever on a manual
        // clock.
        if (result.fatally_failed()) kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
    }
};
}  // namespace

void PluggedDriverTest::SetUp()
{
    DriverTest::SetUp();
    // After Append the listener belongs to gtest until TearDown releases it.
    clockOnFailure_ = new ClockFollowsFailure;
    ::testing::UnitTest::GetInstance()->listeners().Append(clockOnFailure_);
}

void PluggedDriverTest::TearDown()
{
    // Release removes the listener and gives ownership back, so it is deleted here and the next
    // SetUp appends a fresh one.
    delete ::testing::UnitTest::GetInstance()->listeners().Release(clockOnFailure_);
    clockOnFailure_ = nullptr;
    // The clock must follow deadlines while the removal and unload below wait for the driver's
    // work.
    kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
    if (usb_) {
        kmodel::RemoveDevice(usb_->Pdo());
        usb_.reset();
    }
    if (driver_) {
        kmodel::UnloadDriver(driver_);
        driver_ = nullptr;
    }
    // The driver's deferred work must finish before the leak check counts pool blocks and IRPs.
    kmodel::Settle();
    kmodel::CheckNoLeaks();
    pcmodel::Reset();
    // DriverEntry installed the driver's parts: the next test's load installs them again.
    SetMiniportCreators(nullptr, nullptr);
    // Every variant's factory is cleared, so none is left from this test's DriverEntry.
    for (ULONG variant = 0; variant < HalVariantCount; ++variant) {
        SetHalFactory(HalVariant(variant), nullptr);
    }
    DriverTest::TearDown();
}

void PluggedDriverTest::Attach()
{
    kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
    if (!driver_) {
        // The driver is loaded only when absent, so a Replug after RemoveDevice keeps the same
        // driver object.
        driver_ = kmodel::LoadDriver(u"qyxklenora", DriverEntry);
        ASSERT_NE(driver_, nullptr);
    }
    // A new PDO is made over the same device object, so the device keeps the state the test gave
    // it.
    usb_ = std::make_unique<qyx::usb::VirtualUsbPdo>(*chip_.device);
}

NTSTATUS PluggedDriverTest::PlugAttached(LONGLONG settleMs)
{
    NTSTATUS status = Control([&] { return kmodel::PlugDevice(usb_->Pdo(), driver_); });
    // The settle time runs only after a successful start.
    if (NT_SUCCESS(status) && settleMs > 0) {
        kmodel::AdvanceMs(settleMs);
    }
    return status;
}

NTSTATUS PluggedDriverTest::Plug(qyx::usb::ChipDevice chip, LONGLONG settleMs)
{
    chip_ = std::move(chip);
    Attach();
    // Attach returns early when the driver fails to load; after that, a PDO exists only if one was
    // made earlier.
    return usb_ ? PlugAttached(settleMs) : STATUS_UNSUCCESSFUL;
}

NTSTATUS PluggedDriverTest::Plug(std::unique_ptr<qyx::usb::VirtualAudioDevice> device, LONGLONG settleMs)
{
    qyx::usb::ChipDevice chip;
    chip.device = std::move(device);
    return Plug(std::move(chip), settleMs);
}

NTSTATUS PluggedDriverTest::RemoveDevice()
{
    kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
    // A device must be attached, because usb_ is dereferenced here.
    NTSTATUS status = kmodel::RemoveDevice(usb_->Pdo());
    // Clearing usb_ keeps TearDown from removing the device a second time.
    usb_.reset();
    kmodel::Settle();
    return status;
}

void PluggedDriverTest::Unplug()
{
    RemoveDevice();
    kmodel::UnloadDriver(driver_);
    driver_ = nullptr;
    kmodel::Settle();
}

NTSTATUS PluggedDriverTest::SurpriseRemove(LONGLONG unansweredMs)
{
    // The device stops answering before the PnP manager hears of the removal, so transfers fail in
    // the meantime.
    Device().Disconnect();
    kmodel::AdvanceMs(unansweredMs);
    return Control([&] { return kmodel::SurpriseRemove(usb_->Pdo()); });
}

void PluggedDriverTest::SurpriseRemoveWhileRendering(const std::vector<UCHAR>& format, ULONG bufferBytes)
{
    auto filter = OpenFirst(KSCATEGORY_RENDER);
    ASSERT_TRUE(filter);
    auto pin = CreatePin(*filter, format, bufferBytes);
    ASSERT_TRUE(pin);
    ASSERT_EQ(Control([&] { return pin->Run(); }), STATUS_SUCCESS);
    kmodel::AdvanceMs(30);
    EXPECT_EQ(SurpriseRemove(5), STATUS_SUCCESS);
    EXPECT_EQ(Control([&] {
                  pin.reset();
                  filter.reset();
                  return STATUS_SUCCESS;
              }),
              STATUS_SUCCESS);
}

void PluggedDriverTest::RenderThroughFaults(audioengine::Filter& filter, const std::vector<UCHAR>& format,
                                            ULONG bufferBytes)
{
    // The virtual devices' data OUT, feedback IN and AudioControl status endpoints.
    auto* sink = Device().EndpointAs<qyx::usb::AudioSink>(0x01);
    // The feedback endpoint is only checked for null, not asserted, because some devices have
    // none.
    auto* feedback = Device().EndpointAs<qyx::usb::FeedbackEndpoint>(0x81);
    auto* status = Device().EndpointAs<qyx::usb::MessageEndpoint>(0x83);
    ASSERT_NE(sink, nullptr);
    ASSERT_NE(status, nullptr);
    {
        auto pin = CreatePin(filter, format, bufferBytes);
        ASSERT_TRUE(pin);
        ASSERT_EQ(Control([&] { return pin->Run(); }), STATUS_SUCCESS);
        kmodel::AdvanceMs(20);
        Device().Delay(qyx::usb::RequestMatch::Any(), 40, 3);
        sink->FailNextUrbs(USBD_STATUS_ISOCH_REQUEST_FAILED, 5);
        if (feedback) {
            feedback->FailNextUrbs(USBD_STATUS_ISOCH_REQUEST_FAILED, 2);
        }
        status->FailNextUrbs(USBD_STATUS_DEV_NOT_RESPONDING, 1);
        for (int ms = 0; ms < 120; ++ms) {
            kmodel::AdvanceMs(1);
        }
        // The pin is stopped here and closed when the block ends, before the faults are cleared.
        ASSERT_EQ(Control([&] { return pin->Stop(); }), STATUS_SUCCESS);
    }
    Device().ClearFaults();
    kmodel::AdvanceMs(20);
    // The recording is cleared so that a later stream's checks start from its own first frame.
    sink->ClearRecording();
}

std::unique_ptr<audioengine::Pin> PluggedDriverTest::CreatePin(audioengine::Filter& filter,
                                                               const std::vector<UCHAR>& format, ULONG bufferBytes)
{
    std::unique_ptr<audioengine::Pin> pin;
    // This uses EXPECT because a fatal assert cannot return a value; a failure yields a null pin,
    // which callers assert on.
    EXPECT_EQ(filter.CreatePin(0, format, &pin), STATUS_SUCCESS);
    if (pin && pin->AllocateBuffer(bufferBytes) != STATUS_SUCCESS) {
        ADD_FAILURE() << "no cyclic buffer of " << bufferBytes << " bytes";
        pin.reset();
    }
    return pin;
}

std::unique_ptr<audioengine::Filter> PluggedDriverTest::OpenFirst(const GUID& category)
{
    auto subdevices = audioengine::Subdevices(category);
    // An empty category records a failure and returns a null filter.
    EXPECT_FALSE(subdevices.empty());
    std::unique_ptr<audioengine::Filter> filter;
    if (!subdevices.empty()) {
        EXPECT_EQ(audioengine::Filter::Open(subdevices[0], &filter), STATUS_SUCCESS);
    }
    return filter;
}

// A device must be plugged: the adapter is read from the extension of the device at the top of its
// stack.
PHALADAPTER PluggedDriverTest::Adapter() const { return GetDeviceExtension(kmodel::TopOfStack(usb_->Pdo()))->Adapter; }

std::u16string PluggedDriverTest::SettingsPath() const
{
    // A replug of the same instance reuses the same driver key, so this path is the same
    // afterwards.
    return kmodel::DeviceDriverKeyPath(usb_->Pdo()) + u"\\Settings";
}
