// The render stream of the families that offer 7.1 and play stereo: the clients fill eight
// channels, the device receives the first two of every frame after the stream's limiter.
#include <numeric>

#include "StreamFixture.h"
#include "UsbStreamFoldRender.h"
#include "qyx/usb/ChipDevices.h"

using namespace qyx::usb;

namespace {
constexpr ULONG kLimiterDelayFrames = 2 * CDspLimiter::kBlockFrames;

// As the 417R family runs it: without rate feedback.
class CFoldRender : public CUSBStreamFoldRender {
public:
    CFoldRender(PUNKNOWN outerUnknown, ULONG interfaceNumber, ULONG terminalNodeId)
        : CUSBStreamFoldRender(outerUnknown, interfaceNumber, terminalNodeId, FALSE)
    {}
};

class FoldRenderTest : public StreamTest {
protected:
    CUSBStreamFoldRender* Plug417R()
    {
        Plug(Make417rDevice().device);
        auto* stream = MakeStream<CFoldRender>(1, {{PcmFormat(48000, 8, 16), 1}});
        EXPECT_EQ(stream->AllocateDspBuffers(), STATUS_SUCCESS);
        return stream;
    }
    AudioSink& Sink() { return *device->EndpointAs<AudioSink>(0x01); }
};

}  // namespace

// A 10 ms URB at 48 kHz, 16-bit, 8 channels: the engine fills 7680 bytes, the device receives
// 1920, the clients are told 7680.
TEST_F(FoldRenderTest, EightChannelsInStereoOut)
{
    CUSBStreamFoldRender* stream = Plug417R();
    RecordingClient client;
    ASSERT_EQ(OpenAndStart(stream, client, PcmFormat(48000, 8, 16), 10, 2), STATUS_SUCCESS);
    kmodel::AdvanceMs(200);

    auto sizes = Sink().PacketSizes();
    ASSERT_GE(sizes.size(), 150u);
    for (size_t i = 0; i < 150; ++i) {
        EXPECT_EQ(sizes[i], 48u * 4) << i;
    }
    for (auto& e : client.Entries(kNotifyRenderFill)) {
        EXPECT_EQ(e.value1, 7680u);
    }
    auto done = client.Entries(kNotifyTransferDone);
    ASSERT_FALSE(done.empty());
    for (auto& e : done) {
        EXPECT_EQ(e.value1, 7680u);
    }
    // Every channel of frame n carries n + 1; the limiter at unity gain only delays.
    const auto& left = Sink().Channel(0);
    const auto& right = Sink().Channel(1);
    ASSERT_GE(left.size(), 1500u);
    for (size_t i = 0; i < 1500; ++i) {
        const int32_t expected = i < kLimiterDelayFrames ? 0 : int32_t(i - kLimiterDelayFrames + 1);
        ASSERT_EQ(left[i], expected) << i;
        ASSERT_EQ(right[i], expected) << i;
    }
    EXPECT_EQ(Sink().Underruns(), 0u);
    Close(stream, client);
}
