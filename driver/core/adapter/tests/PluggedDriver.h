// The driver from DriverEntry on, with its own variants and miniports, and one virtual USB device
// plugged through the PnP manager: the fixture of the end-to-end tests of every device family.
//
// Start-up and requests that reach the device wait for control transfers: while one runs the
// virtual clock moves to each deadline; between them only the test moves it, so the device's
// threads (status, jacks, buttons) run exactly as far as the test says.
#pragma once
#include <gtest/gtest.h>

#include <AudioEngineClient.h>
#include <kmodel.h>

#include <memory>
#include <string>
#include <vector>

#include "DriverTestFixture.h"
#include "HalInterfaces.h"
#include "qyx/usb/ChipDevices.h"
#include "qyx/usb/VirtualAudioDevice.h"
#include "qyx/usb/VirtualUsbPdo.h"

// Interleaved 16-bit stereo frames of a sine, the same sample in both channels.
std::vector<int16_t> StereoSine(size_t frames, double hz, double rate, double amplitude);

// The audio engine's extensible format of `wave` naming the speakers of `channelMask`.
std::vector<UCHAR> WaveFormatWithMask(const audioengine::WaveFormatSpec& wave, DWORD channelMask);

class PluggedDriverTest : public DriverTest {
protected:
    // How long the test lets the started device run before it looks (the first status reads).
    static constexpr LONGLONG kSettleMs = 50;

    void SetUp() override;
    // Removes what is still plugged, unloads the driver and checks that nothing is left.
    void TearDown() override;

    // Loads the driver when it is not loaded and creates the PDO of `chip_`'s device without
    // starting it, so a test can prepare the device's registry first.
    void Attach();
    // Starts the attached device, then lets it run `settleMs` of the test's clock when it started.
    NTSTATUS PlugAttached(LONGLONG settleMs = kSettleMs);
    NTSTATUS Plug(qyx::usb::ChipDevice chip, LONGLONG settleMs = kSettleMs);
    NTSTATUS Plug(std::unique_ptr<qyx::usb::VirtualAudioDevice> device, LONGLONG settleMs = kSettleMs);
    // Removes the device and waits for the driver's work to end; the driver stays loaded and a
    // replug of `chip_` finds the same instance and driver key. The clock keeps following
    // deadlines until the next plug.
    NTSTATUS RemoveDevice();
    // Removes the device and unloads the driver: the next plug starts from DriverEntry.
    void Unplug();
    // The device goes while it streams: it stops answering, `unansweredMs` later the PnP manager
    // reports it gone. The audio engine closes its handles afterwards (under Control: the streams
    // leave RUN on the way).
    NTSTATUS SurpriseRemove(LONGLONG unansweredMs);
    // A stream of the first render filter in `format` runs 30 ms, then the device goes as above;
    // TearDown then checks that no pool block and no IRP is left.
    void SurpriseRemoveWhileRendering(const std::vector<UCHAR>& format, ULONG bufferBytes);
    // A render stream on `filter` in `format` meets injected faults (three slow control requests,
    // five failed data transfers, a failed status transfer and, on a device with a feedback
    // endpoint, two failed feedback transfers) and stops before all of them were met; then the
    // faults are cleared and the device's recording of what it heard starts afresh.
    void RenderThroughFaults(audioengine::Filter& filter, const std::vector<UCHAR>& format, ULONG bufferBytes);

    // Runs a request that waits for transfers (a control request, a stop that waits for the
    // transfers in flight) with the clock following its deadlines.
    template <typename Request>
    NTSTATUS Control(Request request)
    {
        kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
        NTSTATUS status = request();
        kmodel::SetClockMode(kmodel::ClockMode::Manual);
        return status;
    }

    // The first filter of a KS category the driver registered.
    std::unique_ptr<audioengine::Filter> OpenFirst(const GUID& category);
    // A pin of the filter's first pin factory with a cyclic buffer of `bufferBytes`; none when
    // either fails.
    std::unique_ptr<audioengine::Pin> CreatePin(audioengine::Filter& filter, const std::vector<UCHAR>& format,
                                                ULONG bufferBytes);

    qyx::usb::VirtualAudioDevice& Device() { return *chip_.device; }
    PHALADAPTER Adapter() const;
    std::u16string SettingsPath() const;

    PDRIVER_OBJECT driver_ = nullptr;
    qyx::usb::ChipDevice chip_;
    std::unique_ptr<qyx::usb::VirtualUsbPdo> usb_;

private:
    ::testing::TestEventListener* clockOnFailure_ = nullptr;
};
