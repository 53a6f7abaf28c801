// An ASIO host (this test, in the role of the user-mode ASIO driver) on the driver from
// DriverEntry on, with an ASIO-capable virtual Class 1.0 headset: open, queries, buffers mapped
// into the host's process, buffer-switch events, render and capture through the rings, stop,
// dispose, close; power changes while streaming; a host that dies; selective suspend.
#include <gtest/gtest.h>

#include <kmodel.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "Adapter.h"
#include "AsioHostRecords.h"
#include "AsioPrivate.h"
#include "PluggedDriver.h"
#include "UsbAudioDevice.h"
#include "qyx/usb/DeviceEndpoints.h"

namespace {

// The Class 1.0 family offers ASIO on this identification.
const char16_t kAsioIdentification[] = u"DVQ729";
constexpr uint16_t kVendor = 0x6A10;
constexpr uint16_t kProduct = 0x0729;
constexpr ULONG kRenderRingBytes = 2 * 2 * 48 * 40;   // stereo 16-bit, 40 ms at 48 kHz
constexpr ULONG kCaptureRingBytes = 1 * 2 * 48 * 40;  // mono 16-bit

struct Job {
    std::function<NTSTATUS()> run;
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    std::atomic<bool> done{false};
};

VOID JobMain(PVOID context)
{
    auto* job = static_cast<Job*>(context);
    job->status = job->run();
    job->done = true;
    PsTerminateSystemThread(STATUS_SUCCESS);
}

class AsioEndToEndTest : public PluggedDriverTest {
protected:
    void SetUp() override
    {
        PluggedDriverTest::SetUp();
        AttachHeadset(qyx::usb::Uac1HeadsetDescriptors(kVendor, kProduct, kAsioIdentification));
    }
    void TearDown() override
    {
        if (host_) {
            WhileClockRuns([&] {
                kmodel::DestroyProcess(host_);
                return STATUS_SUCCESS;
            });
        }
        if (usb_) {
            WhileClockRuns([&] { return kmodel::RemoveDevice(usb_->Pdo()); });
            usb_.reset();
        }
        PluggedDriverTest::TearDown();
    }

    void AttachHeadset(const qyx::usb::DescriptorSet& descriptors)
    {
        chip_.device = std::make_unique<qyx::usb::VirtualAudioDevice>(descriptors, false);
        Attach();
    }
    void Plug(bool selectiveSuspend = false)
    {
        if (selectiveSuspend) {
            kmodel::SetRegistryDword(kmodel::DeviceHardwareKeyPath(usb_->Pdo()) + u"\\Device Parameters",
                                     u"SelectiveSuspendEnabled", 1);
        }
        ASSERT_EQ(PlugAttached(), STATUS_SUCCESS);
        host_ = kmodel::CreateProcess(false);
    }

    CUsbAudioDevice* DeviceObject() { return static_cast<CUsbAudioDevice*>(Adapter()); }

    // Requests wait for control transfers and transfers in flight, and the device's status
    // thread may send its own meanwhile: a request runs on a thread of its own while this one
    // moves the clock a millisecond at a time.
    template <typename Request>
    NTSTATUS Control(Request request)
    {
        return WhileClockRuns(request);
    }

    // The request runs on a system thread of the model, so the clock moves only while it
    // waits: each millisecond starts once it and the driver's threads are at rest.
    template <typename Request>
    NTSTATUS WhileClockRuns(Request request)
    {
        kmodel::SetClockMode(kmodel::ClockMode::Manual);
        Job job;
        job.run = request;
        HANDLE handle = nullptr;
        EXPECT_EQ(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, JobMain, &job),
                  STATUS_SUCCESS);
        PVOID thread = nullptr;
        ObReferenceObjectByHandle(handle, 0, *PsThreadType, KernelMode, &thread, nullptr);
        ZwClose(handle);
        for (int ms = 0; ms < 5000 && !job.done; ++ms) {
            kmodel::AdvanceMs(1);
        }
        EXPECT_TRUE(job.done) << "the request did not finish within 5 s of virtual time";
        // Joined with the clock following the request's waits: a late request ends the test with
        // that failure, not with an endless wait for a clock no one moves.
        if (!job.done) kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
        KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, nullptr);
        ObDereferenceObject(thread);
        // The model drops the thread's own reference just after signalling it.
        auto listed = [thread] {
            for (const auto& t : kmodel::SystemThreads())
                if (t.thread == thread) return true;
            return false;
        };
        while (listed())
            std::this_thread::yield();
        return job.status;
    }

    // Requests come from the host's process, whatever thread carries them.
    NTSTATUS Io(ULONG code, const void* in, ULONG inLength, void* out, ULONG outLength, ULONG_PTR* info = nullptr)
    {
        return Control([&] {
            kmodel::ScopedProcess scope(host_);
            return kmodel::DeviceIoControl(file_, code, in, inLength, out, outLength, info);
        });
    }
    NTSTATUS IoWhileClockRuns(ULONG code, const void* in, ULONG inLength)
    {
        return WhileClockRuns([&] {
            kmodel::ScopedProcess scope(host_);
            return kmodel::DeviceIoControl(file_, code, in, inLength, nullptr, 0);
        });
    }

    void Open()
    {
        NTSTATUS status = STATUS_UNSUCCESSFUL;
        Control([&] {
            kmodel::ScopedProcess scope(host_);
            file_ = kmodel::OpenInterface(GUID_DEVINTERFACE_QYX_ASIO, u"", &status);
            return status;
        });
        ASSERT_NE(file_, nullptr) << QyxStatusName(status);
    }

    void Close()
    {
        EXPECT_EQ(WhileClockRuns([&] {
                      kmodel::ScopedProcess scope(host_);
                      return kmodel::CloseFile(file_);
                  }),
                  STATUS_SUCCESS);
        file_ = nullptr;
    }

    // Buffers for both output channels and the input channel, latency index 2 (8 ms).
    void CreateBuffers(AsioBufferState** render, AsioBufferState** capture)
    {
        ULONG index = 2;
        ULONG sizes[2] = {};
        ASSERT_EQ(Io(IoctlAsioSetLatency, &index, 4, sizes, 8), STATUS_SUCCESS);
        EXPECT_EQ(sizes[0], 384u);
        EXPECT_EQ(sizes[1], 768u);
        ULONG request[3 + 2 * 3] = {0, 3, 384, 0, 0, 0, 1, 1, 0};
        ULONG64 addresses[2] = {};
        ULONG_PTR info = 0;
        ASSERT_EQ(Io(IoctlAsioCreateBuffers, request, sizeof(request), addresses, sizeof(addresses), &info),
                  STATUS_SUCCESS);
        ASSERT_EQ(info, sizeof(addresses));
        *render = reinterpret_cast<AsioBufferState*>(addresses[0]);
        *capture = reinterpret_cast<AsioBufferState*>(addresses[1]);
        EXPECT_EQ(kmodel::UserMappings(host_), 2u);
    }

    void Start(HANDLE event) { ASSERT_EQ(Io(IoctlAsioStart, &event, sizeof(event), nullptr, 0), STATUS_SUCCESS); }

    // A host session up to streaming: the device plugged, the interface opened, buffers created
    // and the stream started with `bufferSwitch_` as its buffer-switch event.
    void StartSession(bool selectiveSuspend = false)
    {
        ASSERT_NO_FATAL_FAILURE(Plug(selectiveSuspend));
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_NO_FATAL_FAILURE(StartStreaming());
    }
    void StartStreaming()
    {
        ASSERT_NO_FATAL_FAILURE(CreateBuffers(&render_, &capture_));
        bufferSwitch_ = kmodel::CreateUserEvent(host_);
        ASSERT_NO_FATAL_FAILURE(Start(bufferSwitch_));
    }
    // The device plugged and the interface opened by a host that wants to hear of resets on
    // `reset_`.
    void OpenWithResetEvent()
    {
        ASSERT_NO_FATAL_FAILURE(Plug());
        ASSERT_NO_FATAL_FAILURE(Open());
        reset_ = kmodel::CreateUserEvent(host_);
        ASSERT_EQ(Io(IoctlAsioSetResetEvent, &reset_, sizeof(reset_), nullptr, 0), STATUS_SUCCESS);
    }
    // The session's end: the stream stopped, the buffers disposed, the interface and the event
    // closed.
    void EndSession()
    {
        ASSERT_EQ(IoWhileClockRuns(IoctlAsioStop, nullptr, 0), STATUS_SUCCESS);
        ASSERT_EQ(Io(IoctlAsioDisposeBuffers, nullptr, 0, nullptr, 0), STATUS_SUCCESS);
        Close();
        kmodel::CloseUserHandle(host_, bufferSwitch_);
    }

    // Buffer switches signalled over the next `ms` milliseconds, one millisecond at a time.
    int SwitchesOver(HANDLE event, int ms)
    {
        int switches = 0;
        for (int i = 0; i < ms; ++i) {
            kmodel::AdvanceMs(1);
            if (kmodel::IsUserEventSignalled(host_, event)) {
                ++switches;
                kmodel::ResetUserEvent(host_, event);
            }
        }
        return switches;
    }

    PEPROCESS host_ = nullptr;
    PFILE_OBJECT file_ = nullptr;
    AsioBufferState* render_ = nullptr;
    AsioBufferState* capture_ = nullptr;
    HANDLE bufferSwitch_ = nullptr;
    HANDLE reset_ = nullptr;
};

TEST_F(AsioEndToEndTest, HostSessionPlaysAndRecordsThroughTheRings)
{
    ASSERT_NO_FATAL_FAILURE(Plug());
    ASSERT_NO_FATAL_FAILURE(Open());

    // What the host asks before it creates buffers.
    ULONG counts[4] = {};
    ASSERT_EQ(Io(IoctlAsioGetChannelCounts, nullptr, 0, counts, sizeof(counts)), STATUS_SUCCESS);
    EXPECT_EQ(std::vector<ULONG>(counts, counts + 4), (std::vector<ULONG>{2, 2, 1, 0}));
    ChannelInfo channel = {1, 0, 0, 0, 0, {}};
    ASSERT_EQ(Io(IoctlAsioGetChannelInfo, &channel, sizeof(channel), &channel, sizeof(channel)), STATUS_SUCCESS);
    EXPECT_NE(std::string(channel.name).find("Out00_01 ch"), std::string::npos) << channel.name;
    EXPECT_EQ(channel.sampleType, ULONG(AsioInt16LSB));
    EXPECT_EQ(channel.isActive, 0u);
    channel = {2, 0, 0, 0, 0, {}};
    EXPECT_EQ(Io(IoctlAsioGetChannelInfo, &channel, sizeof(channel), &channel, sizeof(channel)),
              STATUS_INVALID_PARAMETER);
    ULONG types[8] = {};
    ULONG_PTR info = 0;
    ASSERT_EQ(Io(IoctlAsioGetSampleTypes, nullptr, 0, types, sizeof(types), &info), STATUS_SUCCESS);
    EXPECT_EQ(info, 12u);
    EXPECT_EQ(std::vector<ULONG>(types, types + 3), (std::vector<ULONG>{16, 1, 16}));
    ULONG rate = 0;
    ASSERT_EQ(Io(IoctlAsioGetSampleRate, nullptr, 0, &rate, 4), STATUS_SUCCESS);
    EXPECT_EQ(rate, 48000u);
    rate = 96000;
    EXPECT_EQ(Io(IoctlAsioCanSampleRate, &rate, 4, nullptr, 0), STATUS_UNSUCCESSFUL);
    rate = 44100;
    EXPECT_EQ(Io(IoctlAsioCanSampleRate, &rate, 4, nullptr, 0), STATUS_SUCCESS);
    ULONG latencies[4] = {};
    ASSERT_EQ(Io(IoctlAsioGetLatencies, nullptr, 0, latencies, sizeof(latencies)), STATUS_SUCCESS);
    EXPECT_EQ(std::vector<ULONG>(latencies, latencies + 4), (std::vector<ULONG>{192, 2400, 960, 1}));
    ULONG badIndex = 8;
    EXPECT_EQ(Io(IoctlAsioSetLatency, &badIndex, 4, nullptr, 0), STATUS_INVALID_PARAMETER);
    char name[64] = {};
    ASSERT_EQ(Io(IoctlAsioGetDeviceName, nullptr, 0, name, sizeof(name), &info), STATUS_SUCCESS);
    EXPECT_GT(std::strlen(name), 0u);
    EXPECT_EQ(info, std::strlen(name) + 1);

    HANDLE reset = kmodel::CreateUserEvent(host_);
    ASSERT_EQ(Io(IoctlAsioSetResetEvent, &reset, sizeof(reset), nullptr, 0), STATUS_SUCCESS);

    AsioBufferState* render = nullptr;
    AsioBufferState* capture = nullptr;
    ASSERT_NO_FATAL_FAILURE(CreateBuffers(&render, &capture));
    // The latency change asked the host to reset.
    EXPECT_TRUE(kmodel::IsUserEventSignalled(host_, reset));
    EXPECT_EQ(render->Size, kRenderRingBytes);
    EXPECT_EQ(render->Direction, 0u);
    EXPECT_EQ(render->ChannelCount, 2u);
    EXPECT_EQ(render->Selected, 1u);
    EXPECT_EQ(capture->Size, kCaptureRingBytes);
    EXPECT_EQ(capture->Direction, 1u);
    EXPECT_EQ(capture->SignalFlag, 1u);  // the capture engine drives the buffer switch
    EXPECT_EQ(render->SignalFlag, 0u);
    ULONG active = 0;
    ASSERT_EQ(Io(IoctlAsioGetActiveState, nullptr, 0, &active, 4), STATUS_SUCCESS);
    EXPECT_EQ(active, 1u);

    // The host writes a ramp into the render ring; the device sends a ramp too.
    auto* out = reinterpret_cast<int16_t*>(render->Data);
    const ULONG renderSamples = kRenderRingBytes / 2;
    for (ULONG i = 0; i < renderSamples; ++i) {
        out[i] = static_cast<int16_t>(i * 7 - 9000);
    }
    auto* source = Device().EndpointAs<qyx::usb::AudioSource>(0x82);
    ASSERT_NE(source, nullptr);
    std::vector<int32_t> ramp(48000);
    for (size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<int32_t>(i % 20000) - 10000;
    }
    source->SetSamples(ramp);

    HANDLE bufferSwitch = kmodel::CreateUserEvent(host_);
    ASSERT_NO_FATAL_FAILURE(Start(bufferSwitch));
    kmodel::AdvanceMs(10);
    kmodel::ResetUserEvent(host_, bufferSwitch);
    // Capture URBs of 2 ms: one switch per completed URB.
    const int switches = SwitchesOver(bufferSwitch, 40);
    EXPECT_GE(switches, 18);
    EXPECT_LE(switches, 21);
    EXPECT_GT(capture->PacketCount, 0u);

    // Capture intact: the ring holds the device's ramp in order, apart from the seam at the
    // write position where the newest data meets the oldest.
    auto* in = reinterpret_cast<const int16_t*>(capture->Data);
    const ULONG seam = capture->Position / 2;
    const ULONG captureSamples = kCaptureRingBytes / 2;
    ASSERT_NE(in[0], 0);
    for (ULONG i = 1; i < captureSamples; ++i) {
        if (i == seam) {
            continue;
        }
        const int expected = in[i - 1] == 9999 ? -10000 : in[i - 1] + 1;
        ASSERT_EQ(in[i], expected) << "sample " << i;
    }
    ASSERT_EQ(IoWhileClockRuns(IoctlAsioStop, nullptr, 0), STATUS_SUCCESS);
    // Stopped: the rings are silent for the next start.
    for (ULONG i = 0; i < renderSamples; ++i) {
        ASSERT_EQ(out[i], 0) << i;
    }
    EXPECT_EQ(in[captureSamples - 1], 0);

    // Render bit-exact: the device received the ring from its start, wrapping at its end.
    auto* sink = Device().EndpointAs<qyx::usb::AudioSink>(0x01);
    ASSERT_NE(sink, nullptr);
    const auto& left = sink->Channel(0);
    const auto& right = sink->Channel(1);
    ASSERT_GE(left.size(), 2400u);
    const ULONG ringFrames = renderSamples / 2;
    for (size_t i = 0; i < 2400; ++i) {
        ASSERT_EQ(left[i], static_cast<int16_t>((2 * (i % ringFrames)) * 7 - 9000)) << "frame " << i;
        ASSERT_EQ(right[i], static_cast<int16_t>((2 * (i % ringFrames) + 1) * 7 - 9000)) << "frame " << i;
    }

    ASSERT_EQ(Io(IoctlAsioDisposeBuffers, nullptr, 0, nullptr, 0), STATUS_SUCCESS);
    EXPECT_EQ(kmodel::UserMappings(host_), 0u);
    ASSERT_EQ(Io(IoctlAsioReleaseResetEvent, nullptr, 0, nullptr, 0), STATUS_SUCCESS);
    Close();
    kmodel::CloseUserHandle(host_, reset);
    kmodel::CloseUserHandle(host_, bufferSwitch);
}

// The name the host shows: the product string in the ANSI code page (Windows-1252 in the
// model), without its trailing blanks, or the built-in name for a device without one.
struct DeviceNameCase {
    const char* what;
    const char16_t* product;  // null: no product string index
    std::string expected;
};

TEST_F(AsioEndToEndTest, DeviceNameIsTheProductStringInTheAnsiCodePage)
{
    const DeviceNameCase cases[] = {
        {"Latin letters and the euro sign", u"Klangw\u00FCrfel Pro \u20AC  ", "Klangw\xFCrfel Pro \x80"},
        {"letters the code page lacks", u"\u0414\u0443\u043E 2", "??? 2"},
        {"no product string", nullptr, "Dovrane USB ASIO Device"},
    };
    for (const DeviceNameCase& c : cases) {
        SCOPED_TRACE(c.what);
        qyx::usb::DescriptorSet set = qyx::usb::Uac1HeadsetDescriptors(kVendor, kProduct, kAsioIdentification);
        constexpr size_t kProductIndexOffset = 15;  // iProduct in the device descriptor
        if (c.product) {
            set.SetString(set.device[kProductIndexOffset], c.product);
        } else {
            set.device[kProductIndexOffset] = 0;
        }
        if (host_) {
            WhileClockRuns([&] { return kmodel::RemoveDevice(usb_->Pdo()); });
            WhileClockRuns([&] {
                kmodel::DestroyProcess(host_);
                return STATUS_SUCCESS;
            });
            host_ = nullptr;
            kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
        }
        usb_.reset();
        AttachHeadset(set);
        ASSERT_NO_FATAL_FAILURE(Plug());
        ASSERT_NO_FATAL_FAILURE(Open());
        ULONG_PTR info = 0;
        EXPECT_EQ(Io(IoctlAsioGetDeviceName, nullptr, 0, nullptr, 0, &info), STATUS_BUFFER_OVERFLOW);
        char name[64];
        std::memset(name, 0x55, sizeof(name));
        ASSERT_EQ(Io(IoctlAsioGetDeviceName, nullptr, 0, name, sizeof(name), &info), STATUS_SUCCESS);
        EXPECT_EQ(std::string(name), c.expected);
        EXPECT_EQ(info, c.expected.size() + 1);
        Close();
    }
}

TEST_F(AsioEndToEndTest, SecondOpenCannotTakeTheBuffersAndSettingsPersist)
{
    ASSERT_NO_FATAL_FAILURE(OpenWithResetEvent());
    ASSERT_NO_FATAL_FAILURE(CreateBuffers(&render_, &capture_));
    PFILE_OBJECT first = file_;
    ASSERT_NO_FATAL_FAILURE(Open());
    ULONG request[5] = {0, 1, 384, 0, 0};
    ULONG64 addresses[2] = {};
    EXPECT_EQ(Io(IoctlAsioCreateBuffers, request, sizeof(request), addresses, sizeof(addresses)),
              STATUS_INVALID_PARAMETER);
    kmodel::ResetUserEvent(host_, reset_);
    ULONG type = AsioInt24LSB;
    EXPECT_EQ(Io(IoctlAsioSetSampleType, &type, 4, nullptr, 0), STATUS_SUCCESS);
    EXPECT_TRUE(kmodel::IsUserEventSignalled(host_, reset_)) << "the owner is asked to reset_ for the new type";
    type = 99;
    EXPECT_EQ(Io(IoctlAsioSetSampleType, &type, 4, nullptr, 0), STATUS_INVALID_PARAMETER);
    ULONG rate = 44100;
    EXPECT_EQ(Io(IoctlAsioSetSampleRate, &rate, 4, nullptr, 0), STATUS_SUCCESS);
    Close();
    file_ = first;
    Close();
    kmodel::CloseUserHandle(host_, reset_);
    const std::u16string settings = SettingsPath();
    kmodel::RegistryValue value{};
    ASSERT_TRUE(kmodel::GetRegistryValue(settings, u"ASIOMLDataLatency", &value));
    EXPECT_EQ(value.data, (std::vector<UCHAR>{2, 0, 0, 0}));
    ASSERT_TRUE(kmodel::GetRegistryValue(settings, u"ASIOMLSampleRate", &value));
    EXPECT_EQ(value.data, (std::vector<UCHAR>{0x44, 0xAC, 0, 0}));
    // The pending type becomes the active one when the owner closes.
    ASSERT_TRUE(kmodel::GetRegistryValue(settings, u"ASIOMLDataBitDepth", &value));
    EXPECT_EQ(value.data, (std::vector<UCHAR>{17, 0, 0, 0}));
    EXPECT_EQ(DeviceObject()->AsioSampleType(), ULONG(AsioInt24LSB));
}

TEST_F(AsioEndToEndTest, DevicesWithAnAsioSwitchAreToldWhenStreamingStartsAndStops)
{
    // One of the products whose firmware switches its ASIO path, and whose stored default type
    // (24 bits in 32) this headset does not offer: the host picks a type it does.
    usb_.reset();
    AttachHeadset(qyx::usb::Uac1HeadsetDescriptors(0x6B9D, 0x5F33, kAsioIdentification));
    ASSERT_NO_FATAL_FAILURE(Plug());
    ASSERT_NO_FATAL_FAILURE(Open());
    ULONG types[8] = {};
    ASSERT_EQ(Io(IoctlAsioGetSampleTypes, nullptr, 0, types, sizeof(types)), STATUS_SUCCESS);
    EXPECT_EQ(std::vector<ULONG>(types, types + 3), (std::vector<ULONG>{27, 1, 16}));
    ULONG request[5] = {0, 1, 384, 0, 0};
    ULONG64 addresses[2] = {};
    EXPECT_EQ(Io(IoctlAsioCreateBuffers, request, sizeof(request), addresses, sizeof(addresses)), STATUS_NO_MATCH);
    EXPECT_EQ(kmodel::UserMappings(host_), 0u);
    ULONG type = AsioInt16LSB;
    ASSERT_EQ(Io(IoctlAsioSetSampleType, &type, 4, nullptr, 0), STATUS_SUCCESS);
    AsioBufferState* render = nullptr;
    AsioBufferState* capture = nullptr;
    ASSERT_NO_FATAL_FAILURE(CreateBuffers(&render, &capture));
    Device().ClearLog();
    HANDLE bufferSwitch = kmodel::CreateUserEvent(host_);
    ASSERT_NO_FATAL_FAILURE(Start(bufferSwitch));
    EXPECT_EQ(Device().Requests({0x40, 0x07, 1, 0}).size(), 1u);
    ASSERT_EQ(IoWhileClockRuns(IoctlAsioStop, nullptr, 0), STATUS_SUCCESS);
    EXPECT_EQ(Device().Requests({0x40, 0x07, 0, 0}).size(), 1u);
    ASSERT_EQ(Io(IoctlAsioDisposeBuffers, nullptr, 0, nullptr, 0), STATUS_SUCCESS);
    Close();
}

TEST_F(AsioEndToEndTest, PowerDownSuspendsStreamingAndParksTheStop)
{
    ASSERT_NO_FATAL_FAILURE(StartSession());
    EXPECT_GT(SwitchesOver(bufferSwitch_, 20), 5);

    ASSERT_EQ(WhileClockRuns([&] { return kmodel::SetDevicePower(usb_->Pdo(), PowerDeviceD3); }), STATUS_SUCCESS);
    EXPECT_EQ(usb_->PowerState(), PowerDeviceD3);
    EXPECT_EQ(DeviceObject()->DevicePowerState(), PowerDeviceD3);
    kmodel::ResetUserEvent(host_, bufferSwitch_);
    EXPECT_EQ(SwitchesOver(bufferSwitch_, 30), 0);

    // A stop while powered down waits for D0; the host may give up on it.
    auto parkStop = [&] {
        kmodel::ScopedProcess scope(host_);
        return kmodel::BeginDeviceIoControl(file_, IoctlAsioStop, nullptr, 0, nullptr, 0);
    };
    kmodel::PendingIoControl* abandoned = parkStop();
    kmodel::AdvanceMs(5);
    EXPECT_FALSE(kmodel::IsIoControlComplete(abandoned));
    kmodel::CancelIoControl(abandoned);
    EXPECT_EQ(kmodel::WaitIoControl(abandoned), STATUS_CANCELLED);
    kmodel::PendingIoControl* stop = parkStop();
    kmodel::AdvanceMs(5);
    EXPECT_FALSE(kmodel::IsIoControlComplete(stop));

    ASSERT_EQ(WhileClockRuns([&] { return kmodel::SetDevicePower(usb_->Pdo(), PowerDeviceD0); }), STATUS_SUCCESS);
    EXPECT_EQ(kmodel::WaitIoControl(stop), STATUS_SUCCESS);
    kmodel::ResetUserEvent(host_, bufferSwitch_);
    EXPECT_EQ(SwitchesOver(bufferSwitch_, 20), 0);  // the replayed stop ended the stream

    // Started again, it streams again.
    ASSERT_NO_FATAL_FAILURE(Start(bufferSwitch_));
    EXPECT_GT(SwitchesOver(bufferSwitch_, 20), 5);
    ASSERT_NO_FATAL_FAILURE(EndSession());
}

TEST_F(AsioEndToEndTest, PowerCycleWhileStreamingResumesTheStream)
{
    ASSERT_NO_FATAL_FAILURE(StartSession());
    EXPECT_GT(SwitchesOver(bufferSwitch_, 20), 5);
    ASSERT_EQ(WhileClockRuns([&] { return kmodel::SetDevicePower(usb_->Pdo(), PowerDeviceD3); }), STATUS_SUCCESS);
    ASSERT_EQ(WhileClockRuns([&] { return kmodel::SetDevicePower(usb_->Pdo(), PowerDeviceD0); }), STATUS_SUCCESS);
    kmodel::AdvanceMs(10);
    kmodel::ResetUserEvent(host_, bufferSwitch_);
    EXPECT_GT(SwitchesOver(bufferSwitch_, 20), 5);
    ASSERT_NO_FATAL_FAILURE(EndSession());
}

TEST_F(AsioEndToEndTest, HostThatDiesMidStreamLeavesNothingBehind)
{
    ASSERT_NO_FATAL_FAILURE(OpenWithResetEvent());
    ASSERT_NO_FATAL_FAILURE(StartStreaming());
    kmodel::AdvanceMs(20);
    // No stop, no dispose, no close: the process ends and its handles go.
    ASSERT_EQ(WhileClockRuns([&] {
                  kmodel::DestroyProcess(host_);
                  return STATUS_SUCCESS;
              }),
              STATUS_SUCCESS);
    EXPECT_EQ(kmodel::UserMappings(host_), 0u);
    host_ = nullptr;
    file_ = nullptr;
    kmodel::AdvanceMs(20);
    // A new host gets the buffers.
    host_ = kmodel::CreateProcess(true);
    ASSERT_NO_FATAL_FAILURE(Open());
    ULONG request[5] = {0, 1, 384, 0, 0};
    ULONG addresses[2] = {};
    ULONG_PTR info = 0;
    ASSERT_EQ(Io(IoctlAsioCreateBuffers, request, sizeof(request), addresses, sizeof(addresses), &info),
              STATUS_SUCCESS);
    EXPECT_EQ(info, 8u);
    EXPECT_NE(addresses[0], 0u);
    // TearDown lets this host die too, then checks that no pool block, object or mapping is left.
}

TEST_F(AsioEndToEndTest, HostThatDiesWithAParkedStopGetsItCancelled)
{
    ASSERT_NO_FATAL_FAILURE(StartSession());
    ASSERT_EQ(WhileClockRuns([&] { return kmodel::SetDevicePower(usb_->Pdo(), PowerDeviceD3); }), STATUS_SUCCESS);
    kmodel::PendingIoControl* stop;
    {
        kmodel::ScopedProcess scope(host_);
        stop = kmodel::BeginDeviceIoControl(file_, IoctlAsioStop, nullptr, 0, nullptr, 0);
    }
    kmodel::AdvanceMs(5);
    ASSERT_FALSE(kmodel::IsIoControlComplete(stop));
    ASSERT_EQ(WhileClockRuns([&] {
                  kmodel::DestroyProcess(host_);
                  return STATUS_SUCCESS;
              }),
              STATUS_SUCCESS);
    EXPECT_EQ(kmodel::WaitIoControl(stop), STATUS_CANCELLED);
    EXPECT_EQ(kmodel::UserMappings(host_), 0u);
    host_ = nullptr;
    file_ = nullptr;
    // Back in D0 nothing is replayed and nothing streams.
    ASSERT_EQ(WhileClockRuns([&] { return kmodel::SetDevicePower(usb_->Pdo(), PowerDeviceD0); }), STATUS_SUCCESS);
    kmodel::AdvanceMs(20);
}

TEST_F(AsioEndToEndTest, IdleDeviceSuspendsToD2AndAHookedRequestWakesIt)
{
    ASSERT_NO_FATAL_FAILURE(Plug(true));
    EXPECT_EQ(usb_->PowerState(), PowerDeviceD0);
    EXPECT_FALSE(usb_->IdleRequestPending());
    // First expiry after 5 s: the idle request goes to the hub, which calls back at once.
    kmodel::AdvanceMs(5100);
    EXPECT_EQ(usb_->IdleCallbacks(), 1);
    EXPECT_EQ(usb_->PowerState(), PowerDeviceD2);
    EXPECT_EQ(DeviceObject()->DevicePowerState(), PowerDeviceD2);
    EXPECT_TRUE(DeviceObject()->IdleRequestPending());
    EXPECT_EQ(kmodel::PowerRequests(usb_->Pdo()), std::vector<DEVICE_POWER_STATE>{PowerDeviceD2});

    // An open of the ASIO interface is a hooked request: the device comes back first.
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(usb_->PowerState(), PowerDeviceD0);
    EXPECT_EQ(DeviceObject()->DevicePowerState(), PowerDeviceD0);
    EXPECT_FALSE(usb_->IdleRequestPending());
    EXPECT_EQ(kmodel::PowerRequests(usb_->Pdo()), (std::vector<DEVICE_POWER_STATE>{PowerDeviceD2, PowerDeviceD0}));
    ULONG rate = 0;
    EXPECT_EQ(Io(IoctlAsioGetSampleRate, nullptr, 0, &rate, 4), STATUS_SUCCESS);
    Close();
}

TEST_F(AsioEndToEndTest, PnpRequestWakesASuspendedDevice)
{
    ASSERT_NO_FATAL_FAILURE(Plug(true));
    kmodel::AdvanceMs(5100);
    ASSERT_EQ(usb_->PowerState(), PowerDeviceD2);
    DEVICE_CAPABILITIES capabilities = {};
    EXPECT_EQ(WhileClockRuns([&] { return kmodel::QueryCapabilities(usb_->Pdo(), &capabilities); }), STATUS_SUCCESS);
    EXPECT_EQ(usb_->PowerState(), PowerDeviceD0);
    EXPECT_EQ(DeviceObject()->DevicePowerState(), PowerDeviceD0);
    EXPECT_FALSE(usb_->IdleRequestPending());
}

TEST_F(AsioEndToEndTest, NoIdleRequestWhilePoweredDown)
{
    ASSERT_NO_FATAL_FAILURE(Plug(true));
    ASSERT_EQ(WhileClockRuns([&] { return kmodel::SetDevicePower(usb_->Pdo(), PowerDeviceD3); }), STATUS_SUCCESS);
    // Two timer expiries find the device idle but not in D0: the hub is asked nothing.
    kmodel::AdvanceMs(10200);
    EXPECT_FALSE(usb_->IdleRequestPending());
    EXPECT_EQ(usb_->IdleCallbacks(), 0);
    EXPECT_FALSE(DeviceObject()->IdleRequestPending());
    ASSERT_EQ(WhileClockRuns([&] { return kmodel::SetDevicePower(usb_->Pdo(), PowerDeviceD0); }), STATUS_SUCCESS);
    kmodel::AdvanceMs(5100);
    EXPECT_EQ(usb_->IdleCallbacks(), 1) << "back in D0 it suspends again";
    EXPECT_EQ(usb_->PowerState(), PowerDeviceD2);
}

TEST_F(AsioEndToEndTest, RemovalWhileSuspendedOrWithAnIdleRequestOutLeavesNothingBehind)
{
    // Removed while suspended, and again while the hub holds an idle request and the timer runs:
    // the device object goes only after all of them (TearDown checks that nothing is left).
    ASSERT_NO_FATAL_FAILURE(Plug(true));
    kmodel::AdvanceMs(5100);
    ASSERT_EQ(usb_->PowerState(), PowerDeviceD2);
    EXPECT_EQ(WhileClockRuns([&] { return kmodel::RemoveDevice(usb_->Pdo()); }), STATUS_SUCCESS);
    usb_.reset();
    kmodel::Settle();
    EXPECT_TRUE(kmodel::Outstanding().empty()) << kmodel::LeakReport();

    Attach();
    usb_->SetIdleDelayMs(-1);  // the hub holds the request without calling back
    ASSERT_EQ(PlugAttached(0), STATUS_SUCCESS);
    kmodel::AdvanceMs(5100);
    EXPECT_TRUE(usb_->IdleRequestPending());
    EXPECT_EQ(usb_->PowerState(), PowerDeviceD0);
}

TEST_F(AsioEndToEndTest, NoSuspendWhileAsioStreams)
{
    ASSERT_NO_FATAL_FAILURE(StartSession(true));
    kmodel::AdvanceMs(5600);
    EXPECT_EQ(usb_->IdleCallbacks(), 0);
    EXPECT_FALSE(usb_->IdleRequestPending());
    EXPECT_EQ(usb_->PowerState(), PowerDeviceD0);
    ASSERT_NO_FATAL_FAILURE(EndSession());
}

}  // namespace
