// The 417R and GADE render streams on a full-speed stereo device: the clients fill eight channels
// of 16, 24 or 32 bits at 44.1 or 48 kHz, the device receives the first two of every frame in
// packets sized for the stereo stream, and only the GADE stream follows the rate feedback.
#include <numeric>

#include "StreamFixture.h"
#include "UsbStream417RRender.h"
#include "UsbStreamGadeRender.h"
#include "qyx/usb/UacDescriptors.h"

using namespace qyx::usb;

namespace {
constexpr ULONG kLimiterDelayFrames = 2 * CDspLimiter::kBlockFrames;
constexpr USHORT kOfferedChannels = 8;
constexpr uint8_t kRenderEndpoint = 0x01, kFeedbackEndpoint = 0x81;
constexpr uint8_t kIsoAsync = 0x05, kIsoFeedback = 0x11;

// One stereo alternate setting per sample size, each at 48 and 44.1 kHz, with rate feedback. The
// endpoint's packet room is that of the widest samples in every setting.
struct Alternate {
    uint8_t alternate, subframe, bits;
};
constexpr Alternate kAlternates[] = {{1, 2, 16}, {2, 3, 24}, {3, 4, 32}};
constexpr uint16_t kMaxPacketBytes = 49 * 2 * 4;

std::unique_ptr<VirtualAudioDevice> StereoDevice()
{
    using namespace uac1;
    DescriptorBuilder b;
    b.Device(0x6A10, 0x0417, 0x0110).Configuration();
    b.Interface(0, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_CONTROL, AUDIO_PROTOCOL_UAC1)
        .Append(AcHeader({1}))
        .Append(InputTerminal(1, 0x0101, 2, 0x0003))
        .Append(OutputTerminal(3, 0x0301, 1));
    b.Interface(1, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, 0);
    for (const Alternate& a : kAlternates) {
        b.Interface(1, a.alternate, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, 0)
            .Append(AsGeneral(1))
            .Append(FormatTypeI(2, a.subframe, a.bits, {48000, 44100}))
            .Append(IsoEndpoint(kRenderEndpoint, kIsoAsync, kMaxPacketBytes, 1, 0, kFeedbackEndpoint))
            .Append(CsIsoEndpoint())
            .Append(IsoEndpoint(kFeedbackEndpoint, kIsoFeedback, 3, 1, 1, 0));
    }
    return std::make_unique<VirtualAudioDevice>(b.Build(), false);
}

class FoldStreamTest : public StreamTest {
protected:
    template <typename S>
    S* PlugWith(EngineFormat format, UCHAR alternate)
    {
        Plug(StereoDevice());
        auto* stream = MakeStream<S>(1, {{format, alternate}});
        EXPECT_EQ(stream->AllocateDspBuffers(), STATUS_SUCCESS);
        return stream;
    }
    AudioSink& Sink() { return *device->EndpointAs<AudioSink>(kRenderEndpoint); }
    FeedbackEndpoint& Feedback() { return *device->EndpointAs<FeedbackEndpoint>(kFeedbackEndpoint); }
    // What a running stream delivered over its first 150 ms. exactPhase: without feedback every
    // transfer is 10 ms of the nominal rate, at 44.1 kHz with its 45-frame packet last.
    void CheckFolded(RecordingClient& client, const EngineFormat& format, ULONG subframe, bool exactPhase)
    {
        const ULONG rate = format.Format.nSamplesPerSec;
        const ULONG stereoFrame = 2u * subframe;
        auto sizes = Sink().PacketSizes();
        ASSERT_GE(sizes.size(), 150u);
        for (size_t i = 0; i < 150; ++i) {
            ASSERT_EQ(sizes[i] % stereoFrame, 0u) << "packet " << i;
            const ULONG frames = sizes[i] / stereoFrame;
            if (rate == 48000) {
                ASSERT_EQ(frames, 48u) << "packet " << i;
            } else if (exactPhase) {
                ASSERT_EQ(frames, i % 10 == 9 ? 45u : 44u) << "packet " << i;
            } else {
                ASSERT_TRUE(frames == 44 || frames == 45) << "packet " << i << ": " << frames;
            }
        }
        const ULONG total = std::accumulate(sizes.begin(), sizes.begin() + 150, 0u) / stereoFrame;
        EXPECT_NEAR(double(total), rate * 0.15, 1.0);
        // The clients fill and are told whole eight-channel frames of one 10 ms transfer (by
        // feedback one frame more or less).
        const ULONG blockAlign = format.Format.nBlockAlign;
        const ULONG urbFrames = rate / 100;
        for (ULONG code : {kNotifyRenderFill, kNotifyTransferDone}) {
            auto entries = client.Entries(code);
            ASSERT_FALSE(entries.empty()) << code;
            for (auto& e : entries) {
                ASSERT_EQ(e.value1 % blockAlign, 0u) << code;
                const ULONG frames = e.value1 / blockAlign;
                if (exactPhase) {
                    ASSERT_EQ(frames, urbFrames) << code;
                } else {
                    ASSERT_NEAR(double(frames), double(urbFrames), 1.0) << code;
                }
            }
        }
        const auto& left = Sink().Channel(0);
        const auto& right = Sink().Channel(1);
        ASSERT_GE(left.size(), 1500u);
        for (size_t i = 0; i < 1500; ++i) {
            const int32_t expected = i < kLimiterDelayFrames ? 0 : int32_t(i - kLimiterDelayFrames + 1);
            ASSERT_EQ(left[i], expected) << "frame " << i;
            ASSERT_EQ(right[i], expected) << "frame " << i;
        }
        EXPECT_EQ(Sink().PartialFrameBytes(), 0u);
    }
};

}  // namespace

// Every format the families' clients may use: the device gets stereo packets of the stream's
// rate (at 44.1 kHz nine of 44 frames and one of 45 in every 10 ms), the clients are told the
// eight-channel bytes, and frame n of every channel arrives as n + 1 behind the limiter's delay.
TEST_F(FoldStreamTest, EveryFormatFoldsToStereoPackets)
{
    struct Case {
        ULONG rate;
        const Alternate& alternate;
        bool gade;
    } cases[] = {
        {44100, kAlternates[0], false}, {44100, kAlternates[0], true}, {48000, kAlternates[1], false},
        {44100, kAlternates[1], true},  {48000, kAlternates[2], true}, {44100, kAlternates[2], false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.rate << " Hz, " << int(c.alternate.bits) << " bits, " << (c.gade ? "GADE" : "417R"));
        const EngineFormat format = PcmFormat(c.rate, kOfferedChannels, c.alternate.bits);
        CUSBStreamBase* stream =
            c.gade ? static_cast<CUSBStreamBase*>(PlugWith<CUSBStreamGADERender>(format, c.alternate.alternate))
                   : PlugWith<CUSBStream417RRender>(format, c.alternate.alternate);
        Feedback().SetMode(FeedbackEndpoint::Mode::Fixed, FeedbackEndpoint::Encode10_14(c.rate));
        RecordingClient client;
        ASSERT_EQ(Open(stream, client, format, 10, 2), STATUS_SUCCESS);
        ASSERT_EQ(StartSoon(stream, client), STATUS_SUCCESS);
        kmodel::AdvanceMs(200);

        CheckFolded(client, format, c.alternate.subframe, !c.gade);
        Close(stream, client);
        TearDown();  // a fresh model and device for the next case
        SetUp();
    }
}

// The GADE stream sizes its packets by the device's feedback; the 417R stream keeps the nominal
// rate whatever the device reports.
TEST_F(FoldStreamTest, OnlyTheGadeStreamFollowsFeedback)
{
    struct Case {
        bool gade;
        double feedbackHz;
        ULONG framesPer100ms;
    } cases[] = {{true, 44600, 4460}, {true, 43700, 4370}, {false, 44600, 4410}, {false, 43700, 4410}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.gade ? "GADE" : "417R") << " at " << c.feedbackHz << " Hz");
        const EngineFormat format = PcmFormat(44100, kOfferedChannels, 16);
        CUSBStreamBase* stream = c.gade ? static_cast<CUSBStreamBase*>(PlugWith<CUSBStreamGADERender>(format, 1))
                                        : PlugWith<CUSBStream417RRender>(format, 1);
        Feedback().SetMode(FeedbackEndpoint::Mode::Fixed, FeedbackEndpoint::Encode10_14(c.feedbackHz));
        RecordingClient client;
        ASSERT_EQ(Open(stream, client, format, 10, 2), STATUS_SUCCESS);
        ASSERT_EQ(StartSoon(stream, client), STATUS_SUCCESS);
        kmodel::AdvanceMs(100);
        Sink().ClearRecording();
        kmodel::AdvanceMs(100);
        auto sizes = Sink().PacketSizes();
        const ULONG frames = std::accumulate(sizes.begin(), sizes.end(), 0u) / 4;
        EXPECT_NEAR(double(frames), double(c.framesPer100ms), 1.0);
        EXPECT_EQ(Sink().PartialFrameBytes(), 0u);
        Close(stream, client);
        TearDown();  // a fresh model and device for the next case
        SetUp();
    }
}
