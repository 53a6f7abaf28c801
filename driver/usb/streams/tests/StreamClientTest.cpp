/*
 * Tests the client side of a UAC 1.0 render stream: registration limits, alternate-setting lookup
 * by format, two clients sharing one running stream, refusal of a high-speed endpoint with no
 * usable packet rate, interface queries and content-id forwarding. Each test plugs a virtual
 * device through the fixture and builds a render stream on interface 1. Clients then move through
 * the fixture's Open, StartSoon and Close sequence while kmodel::AdvanceMs moves the model clock.
 * Results are read from three places: the client's recorded notifications, the stream's state, and
 * the packets the device's endpoint 0x01 sink has received.
 */
#include "StreamFixture.h"
#include "UsbStream10Capture.h"
#include "UsbStream10Render.h"
#include "qyx/usb/UacDescriptors.h"

#include <pcmodel.h>

using namespace qyx::usb;

namespace {

class ClientTest : public StreamTest {
protected:
    // Both offered formats are stereo 16-bit at 48 kHz and 44.1 kHz, and both map to alternate
    // setting 1, so FindAltSetting must tell them apart by rate.
    CUSBStream10Render* PlugHeadset()
    {
        Plug(MakeUac1Headset());
        return MakeStream<CUSBStream10Render>(1, {{PcmFormat(48000, 2, 16), 1}, {PcmFormat(44100, 2, 16), 1}});
    }
};

}  // namespace

// The URB count indexes 50-slot pools; the millisecond count sizes every transfer.
TEST_F(ClientTest, RegistrationLimits)
{
    CUSBStream10Render* stream = PlugHeadset();
    // Each row gives ms per URB, URB count and the status RegisterClient must return: 50 URBs fill
    // the pool and 51 overflow it, 0 ms is refused, and 1000 URBs are refused even at 1 ms.
    const struct {
        ULONG ms, urbs;
        NTSTATUS expected;
    } cases[] = {{10, 50, STATUS_SUCCESS},
                 {10, 51, STATUS_INVALID_PARAMETER},
                 {0, 2, STATUS_INVALID_PARAMETER},
                 {1, 1000, STATUS_INVALID_PARAMETER}};
    for (auto& c : cases) {
        EngineFormat format = PcmFormat(48000, 2, 16);
        StreamClient* client = nullptr;
        EXPECT_EQ(stream->RegisterClient(3, &format, c.ms, c.urbs, RecordingClient::Callback, nullptr, &client),
                  c.expected);
        // Only a registration that handed back a client is undone, so the next row starts with no
        // client registered.
        if (client) {
            EXPECT_EQ(stream->UnregisterClient(client->RegistrationHandle), STATUS_SUCCESS);
        }
    }
    // 32 kHz was never added with AddFormat, so registration finds no matching format.
    EngineFormat unknown = PcmFormat(32000, 2, 16);
    StreamClient* client = nullptr;
    EXPECT_EQ(stream->RegisterClient(3, &unknown, 10, 2, RecordingClient::Callback, nullptr, &client), STATUS_NO_MATCH);
    // A handle that no registration returned is refused rather than looked up.
    EXPECT_EQ(stream->UnregisterClient(reinterpret_cast<PVOID>(0x1234)), STATUS_UNSUCCESSFUL);
}

// The extensible comparison reads at most the 40-byte record, whatever cbSize claims.
TEST_F(ClientTest, FindAltSettingBoundsCbSize)
{
    CUSBStream10Render* stream = PlugHeadset();
    UCHAR alternate = 0xFF;
    EngineFormat format = PcmFormat(44100, 2, 16);
    EXPECT_EQ(stream->FindAltSetting(&format, &alternate), STATUS_SUCCESS);
    EXPECT_EQ(alternate, 1);
    // cbSize 0xFFFF claims far more extension bytes than the record holds.
    format.Format.cbSize = 0xFFFF;
    EXPECT_EQ(stream->FindAltSetting(&format, &alternate), STATUS_INVALID_PARAMETER);
    // PcmFormat sets cbSize to 22 (40 − 18), so 23 claims one byte past the record and is refused
    // as well.
    format.Format.cbSize = 23;
    EXPECT_EQ(stream->FindAltSetting(&format, &alternate), STATUS_INVALID_PARAMETER);

    // A plain PCM tag with cbSize 0 still matches the 48 kHz entry, so the non-extensible layout
    // is compared too.
    EngineFormat plain = PcmFormat(48000, 2, 16);
    plain.Format.wFormatTag = WAVE_FORMAT_PCM;
    plain.Format.cbSize = 0;
    EXPECT_EQ(stream->FindAltSetting(&plain, &alternate), STATUS_SUCCESS);
    EXPECT_EQ(stream->FindAltSetting(&plain, nullptr), STATUS_INVALID_PARAMETER);
}

// A lower client that starts while another runs only hears the running timing; stopping it
// leaves the stream running for the first.
TEST_F(ClientTest, LowerClientJoinsTheRunningStream)
{
    CUSBStream10Render* stream = PlugHeadset();
    RecordingClient asio, wave;
    // The first client runs at 4 ms per URB with 3 URBs and type 5, and the second at 10 ms with 2
    // URBs and type 3.
    ASSERT_EQ(Open(stream, asio, PcmFormat(48000, 2, 16), 4, 3, 5), STATUS_SUCCESS);
    ASSERT_EQ(StartSoon(stream, asio), STATUS_SUCCESS);
    kmodel::AdvanceMs(20);
    ASSERT_EQ(Open(stream, wave, PcmFormat(44100, 2, 16), 10, 2, 3), STATUS_SUCCESS);
    ASSERT_EQ(StartSoon(stream, wave), STATUS_SUCCESS);
    EXPECT_EQ(wave.self->Active, 1);
    auto timing = wave.Entries(kNotifyFormatChange);
    ASSERT_FALSE(timing.empty());
    EXPECT_EQ(timing.back().client, asio.self);
    // The notice names asio as its client and carries asio's 4 ms, so wave is told the timing of
    // the client already running.
    EXPECT_EQ(timing.back().value1, 4u);  // no own-format bit
    EXPECT_EQ(stream->State(), ULONG(StreamRunning));

    // Not idle: a second allocation is refused and the stream runs on.
    ULONG frame = 0;
    // A stream that is not idle refuses a second resource allocation, even for a client it already
    // accepted.
    EXPECT_EQ(stream->AllocateResources(wave.self, &frame), STATUS_INSUFFICIENT_RESOURCES);
    Close(stream, wave);
    EXPECT_EQ(stream->State(), ULONG(StreamRunning));
    const uint64_t before = device->EndpointAs<AudioSink>(0x01)->PacketCount();
    kmodel::AdvanceMs(40);
    // Over 40 ms at least 38 new packets must reach the sink, so closing wave has not stopped the
    // stream for asio.
    EXPECT_GE(device->EndpointAs<AudioSink>(0x01)->PacketCount(), before + 38);
    Close(stream, asio);
}

// A high-speed data endpoint whose bInterval gives no whole packet per millisecond is refused.
TEST_F(ClientTest, HighSpeedIntervalOutsideOneToFourIsRefused)
{
    using namespace uac1;
    DescriptorBuilder b;
    // Built by hand so the data endpoint can get bInterval 5, which IsoEndpoint takes as its last
    // argument.
    b.Device(kModelVendorId, 0x0777, 0x0200).Configuration();
    b.Interface(0, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_CONTROL, AUDIO_PROTOCOL_UAC1).Append(AcHeader({1}));
    b.Interface(1, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, 0);
    b.Interface(1, 1, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, 0)
        .Append(AsGeneral(1))
        .Append(FormatTypeI(2, 2, 16, {48000}))
        .Append(IsoEndpoint(0x01, 0x09, 196, 5))
        .Append(CsIsoEndpoint());
    Plug(std::make_unique<VirtualAudioDevice>(b.Build(), true));
    auto* stream = MakeStream<CUSBStream10Render>(1, {{PcmFormat(48000, 2, 16), 1}});
    // At high speed, bInterval 5 gives no packet per millisecond, matching the 0 for interval 5 in
    // the descriptor test.
    EXPECT_EQ(stream->GetPacketsPerMs(1), 0u);
    RecordingClient client;
    // Registration succeeds and activation fails, so the stream stays idle.
    EXPECT_EQ(Open(stream, client, PcmFormat(48000, 2, 16), 10, 2), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(stream->State(), ULONG(StreamIdle));
    // The failed Open leaves the registration in place, and it is undone directly because there is
    // nothing to stop or deactivate.
    EXPECT_EQ(stream->UnregisterClient(client.self->RegistrationHandle), STATUS_SUCCESS);
}

TEST_F(ClientTest, InterfacesAndUnknownQueries)
{
    CUSBStream10Render* stream = PlugHeadset();
    PVOID object = nullptr;
    // Each successful QueryInterface adds a reference, which the Release that follows drops again.
    ASSERT_EQ(stream->QueryInterface(IID_IUsbStream, &object), STATUS_SUCCESS);
    EXPECT_EQ(object, static_cast<IUsbStream*>(stream));
    stream->Release();
    ASSERT_EQ(stream->QueryInterface(IID_IUsbStreamDrm, &object), STATUS_SUCCESS);
    EXPECT_EQ(object, static_cast<IUsbStreamDrm*>(stream));
    stream->Release();
    ASSERT_EQ(stream->QueryInterface(IID_IStreamEngine, &object), STATUS_SUCCESS);
    EXPECT_EQ(object, static_cast<IStreamEngine*>(stream));
    stream->Release();
    // The stream does not expose the device-I/O interface that the adapter offers.
    EXPECT_EQ(stream->QueryInterface(IID_IUsbDeviceIo, &object), STATUS_INVALID_PARAMETER);
}

// The content id goes to the bus driver with the data pipe as file object and context.
TEST_F(ClientTest, ContentIdGoesToTheDataPipe)
{
    CUSBStream10Render* stream = PlugHeadset();
    RecordingClient client;
    ASSERT_EQ(Open(stream, client, PcmFormat(48000, 2, 16), 10, 2), STATUS_SUCCESS);
    DRMRIGHTS rights{};
    EXPECT_EQ(stream->SetContentId(7, &rights), STATUS_SUCCESS);
    auto forwarded = pcmodel::ForwardedContents();
    ASSERT_FALSE(forwarded.empty());
    EXPECT_EQ(forwarded.back().contentId, 7u);
    // The forwarded request goes to the device's PDO, and the file object is set.
    EXPECT_EQ(forwarded.back().deviceObject, pdo->Pdo());
    EXPECT_NE(forwarded.back().fileObject, nullptr);
    Close(stream, client);
}

// Stopping the running client while a lower one runs too moves the stream to the lower
// client's format, with a code 2 that carries the own-format bit, at the current frame + 5.
TEST_F(ClientTest, StoppingTheTopClientHandsTheStreamOver)
{
    CUSBStream10Render* stream = PlugHeadset();
    RecordingClient asio, wave;
    ASSERT_EQ(Open(stream, asio, PcmFormat(48000, 2, 16), 4, 3, 5), STATUS_SUCCESS);
    ASSERT_EQ(StartSoon(stream, asio), STATUS_SUCCESS);
    ASSERT_EQ(Open(stream, wave, PcmFormat(44100, 2, 16), 10, 2, 3), STATUS_SUCCESS);
    ASSERT_EQ(StartSoon(stream, wave), STATUS_SUCCESS);
    kmodel::AdvanceMs(20);

    Close(stream, asio);
    auto timing = wave.Entries(kNotifyFormatChange);
    ASSERT_FALSE(timing.empty());
    EXPECT_EQ(timing.back().client, wave.self);
    // The format-change notice now names wave and carries its 10 ms with kNotifyOwnFormat set,
    // because the stream switches to wave's own format.
    EXPECT_EQ(timing.back().value1, 10u | kNotifyOwnFormat);
    EXPECT_EQ(stream->State(), ULONG(StreamRunning));
    auto& sink = *device->EndpointAs<AudioSink>(0x01);
    // The first 20 ms after the switch are dropped, and the next 100 ms are recorded, so only
    // packets at the new rate are counted.
    kmodel::AdvanceMs(20);
    sink.ClearRecording();
    kmodel::AdvanceMs(100);
    auto sizes = sink.PacketSizes();
    ASSERT_GE(sizes.size(), 90u);
    ULONG frames = 0;
    for (size_t i = 0; i < 90; ++i)
        frames += sizes[i] / 4;
    EXPECT_NEAR(double(frames), 3969.0, 1.0);  // 90 ms at 44.1 kHz
    Close(stream, wave);
    // After both clients have closed, every busy reference the stream took on the adapter has been
    // released.
    EXPECT_EQ(adapter->busyReferences, 0);
}
