// Fixture of the stream tests: one virtual device plugged on the model's USB stack, streams
// made on it, and the open/start/stop/close sequence of a client.
#pragma once
#include <pcmodel.h>

#include "StreamTestBed.h"
#include "UsbStream10Capture.h"
#include "UsbStream10Render.h"

// Every stream it makes is kept in streams_ so that TearDown can release it before the adapter,
// PDO and device it was built on are destroyed.
class StreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kmodel::Reset();
        // Failures the kernel model reports become gtest failures of the current test, and the
        // handler in place before is restored in TearDown.
        previous_ = kmodel::SetFailureHandler([](const std::string& message) { ADD_FAILURE() << message; });
    }
    void TearDown() override
    {
        // The streams got the adapter in Init, so they are released first. The adapter goes next,
        // then the PDO, then the device, because each was built on the one destroyed after it.
        for (CUSBStreamBase* s : streams_)
            s->Release();
        streams_.clear();
        adapter.reset();
        pdo.reset();
        device.reset();
        pcmodel::Reset();
        // Leaks are checked only after every object above is gone, and the model is reset again
        // afterwards for the next test.
        kmodel::CheckNoLeaks();
        kmodel::Reset();
        kmodel::SetFailureHandler(previous_);
    }

    void Plug(std::unique_ptr<qyx::usb::VirtualAudioDevice> d)
    {
        device = std::move(d);
        pdo = std::make_unique<qyx::usb::VirtualUsbPdo>(*device);
        adapter = std::make_unique<TestUsbAdapter>(*pdo);
        // An ASSERT here returns only from Plug, so a test whose configuration fails still goes on
        // and fails at its own checks.
        ASSERT_EQ(adapter->Configure(), STATUS_SUCCESS);
    }

    template <typename S>
    S* MakeStream(ULONG interfaceNumber, std::initializer_list<std::pair<EngineFormat, UCHAR>> formats)
    {
        S* stream = new (NonPagedPoolNx, kUsbStreamTag) S(nullptr, interfaceNumber, 3);
        // This is the reference that TearDown drops.
        stream->AddRef();
        streams_.push_back(stream);
        // Capture streams get 1 and render streams get 0 as the first Init argument.
        EXPECT_EQ(stream->Init(std::is_same_v<S, CUSBStream10Capture> ? 1 : 0, adapter->Unknown()), STATUS_SUCCESS);
        for (auto& [format, alternate] : formats)
            EXPECT_EQ(stream->AddFormat(&format, alternate), STATUS_SUCCESS);
        return stream;
    }

    // Register and acquire; the frame the stream reports is written out.
    NTSTATUS Open(CUSBStreamBase* stream, RecordingClient& client, EngineFormat format, ULONG msPerUrb, ULONG urbs,
                  ULONG type = 3, ULONG* frame = nullptr)
    {
        // The callback uses these to fill each channel of a render buffer with samples of this
        // width.
        client.channels = format.Format.nChannels;
        client.bytesPerSample = format.Format.wBitsPerSample / 8;
        NTSTATUS status =
            stream->RegisterClient(type, &format, msPerUrb, urbs, RecordingClient::Callback, &client, &client.self);
        // On a failed registration there is no handle to activate.
        if (!NT_SUCCESS(status)) return status;
        ULONG ms = 0, f = 0;
        // Activation waits on the bus, so the clock must advance by itself until the wait is met.
        status = RunAdvancing([&] { return stream->ActivateClient(client.self->RegistrationHandle, &ms, &f); });
        if (frame) *frame = f;
        return status;
    }
    NTSTATUS StartAt(CUSBStreamBase* stream, RecordingClient& client, ULONG frame)
    {
        ULONG ms = 0;
        // The ms value StartClient writes out is discarded.
        return stream->StartClient(client.self->RegistrationHandle, frame, &ms, nullptr);
    }
    NTSTATUS StartSoon(CUSBStreamBase* stream, RecordingClient& client)
    {
        // Starting 5 frames ahead of the bus's current frame leaves time to queue the transfers
        // before the start.
        return StartAt(stream, client, pdo->Stack().CurrentFrame() + 5);
    }
    // Open with the default client type, then start 5 frames from now: the first failure.
    NTSTATUS OpenAndStart(CUSBStreamBase* stream, RecordingClient& client, EngineFormat format, ULONG msPerUrb,
                          ULONG urbs)
    {
        NTSTATUS status = Open(stream, client, format, msPerUrb, urbs);
        return NT_SUCCESS(status) ? StartSoon(stream, client) : status;
    }
    void Close(CUSBStreamBase* stream, RecordingClient& client)
    {
        PVOID key = client.self->RegistrationHandle;
        // The statuses of stop and deactivate are not checked, and only unregistering must
        // succeed.
        RunAdvancing([&] { return stream->StopClient(key, nullptr); });
        RunAdvancing([&] { return stream->DeactivateClient(key); });
        EXPECT_EQ(stream->UnregisterClient(key), STATUS_SUCCESS);
        // The handle is gone now, so the client no longer points at the registration.
        client.self = nullptr;
    }
    bool Printed(const std::string& text)
    {
        // Returns true if any line of the model's debug output contains the text.
        for (auto& line : kmodel::DebugLines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    std::unique_ptr<qyx::usb::VirtualAudioDevice> device;
    std::unique_ptr<qyx::usb::VirtualUsbPdo> pdo;
    std::unique_ptr<TestUsbAdapter> adapter;

private:
    std::vector<CUSBStreamBase*> streams_;
    kmodel::FailureHandler previous_;
};
