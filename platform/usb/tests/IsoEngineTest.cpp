/*
 * Exercises the isochronous path of the USB stack model against virtual audio devices. It covers
 * capture packet pacing, feedback encoding, OUT and IN transfers, start-frame scheduling, fault
 * injection, pipe flushing and URB validation. Most tests build a StackFixture around a device and
 * select a configuration and alternate setting. They then submit IsoUrb requests in one of two
 * ways: through Run, which steps the clock a millisecond at a time, or through stack.Submit
 * followed by AdvanceTo when several requests must be in flight at once. Results are checked both
 * on the URB (packet lengths, statuses, ErrorCount) and on the device's endpoint objects.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <numeric>

#include "StackTestSupport.h"

using namespace qyx::usb;
using namespace qyx::usb::test;

namespace {
// Linear search of the pipes returned by SelectInterface; yields nullptr when no pipe has that
// endpoint address.
USBD_PIPE_HANDLE Pipe(const std::vector<USBD_PIPE_INFORMATION>& pipes, UCHAR address)
{
    for (const auto& p : pipes)
        if (p.EndpointAddress == address) return p.PipeHandle;
    return nullptr;
}

// The 5.1 card streaming: render alt 1 (6 ch, 16 bit, 48 kHz) with feedback.
struct SoundCard : StackFixture {
    SoundCard() : StackFixture(MakeUac1SoundCard51())
    {
        // Configure must run before SelectInterface, since the select request carries the
        // configuration handle that Configure stores.
        Configure();
        pipes = SelectInterface(1, 1);
        // Both pipes come from alternate setting 1 of interface 1: 0x01 carries the rendered
        // samples, 0x81 the feedback.
        data = Pipe(pipes, 0x01);
        feedback = Pipe(pipes, 0x81);
    }
    // Dereferences the endpoint lookup unchecked, so it relies on endpoint 0x01 being an
    // AudioSink.
    AudioSink& Sink() { return *device->EndpointAs<AudioSink>(0x01); }
    std::vector<USBD_PIPE_INFORMATION> pipes;
    USBD_PIPE_HANDLE data = nullptr, feedback = nullptr;
};
}  // namespace

TEST(IsoEngine, SourcePacesNinePackets44AndOne45At44100)
{
    SampleClock clock;
    AudioSource source(0x82, 0x05, 196, 1, clock);
    source.SetFormat({44100, 2, 2, 16, 1000});
    std::vector<uint32_t> frames;
    for (int i = 0; i < 20; ++i)
        frames.push_back(source.NextPacketFrames());
    // At 44100 Hz and 1000 packets a second a packet averages 44.1 frames, so every ten packets
    // carry 441 frames: nine of 44 and one of 45; twenty packets sum to 882.
    EXPECT_EQ(std::count(frames.begin(), frames.begin() + 10, 44u), 9);
    EXPECT_EQ(std::count(frames.begin(), frames.begin() + 10, 45u), 1);
    EXPECT_EQ(std::accumulate(frames.begin(), frames.end(), 0u), 882u);
}

TEST(IsoEngine, SourcePlaysRawFileInLoop)
{
    // The file lives in gtest's temporary directory and is removed at the end.
    const std::string path = ::testing::TempDir() + "usb_source.raw";
    const int16_t samples[] = {100, -100, 200, -200};  // two stereo frames
    // Four samples make two stereo 16-bit frames, so one 48-frame packet wraps the file many
    // times.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(samples), sizeof samples);
    SampleClock clock;
    AudioSource source(0x82, 0x05, 196, 1, clock);
    source.SetFormat({48000, 2, 2, 16, 1000});
    ASSERT_TRUE(source.SetFile(path));
    std::vector<uint8_t> packet(196);
    uint32_t length = 0;
    ASSERT_EQ(source.IsoIn(0, packet.data(), 196, length), USBD_STATUS_SUCCESS);
    // 48 kHz at 1000 packets a second gives 48 frames of 2 channels x 2 bytes = 192 bytes, within
    // the 196-byte packet.
    EXPECT_EQ(length, 48u * 4);
    // Channel 1 of frame 0 is the file's second sample; channel 0 runs 100, 200, 100, 200 after
    // one wrap, so index 3 reads 200.
    EXPECT_EQ(source.Produced(1)[0], -100);
    EXPECT_EQ(source.Produced(0)[3], 200);
    // SetFile reports a path that cannot be opened by returning false.
    EXPECT_FALSE(source.SetFile(path + ".missing"));
    std::remove(path.c_str());
}

TEST(IsoEngine, FeedbackEncodingsRoundTripThroughTheDriverFormula)
{
    struct Case {
        uint32_t hz;
        bool highSpeed;
        uint32_t packetsPerMs;
    };
    // Full-speed cases use the 3-byte 10.14 format with one packet per ms; high-speed ones use the
    // 4-byte 16.16 format with eight packets per ms.
    for (const Case& c : {Case{44100, false, 1}, Case{48000, false, 1}, Case{96000, false, 1}, Case{44100, true, 8},
                          Case{48000, true, 8}, Case{192000, true, 8}}) {
        const uint32_t raw = c.highSpeed ? FeedbackEndpoint::Encode16_16(c.hz) : FeedbackEndpoint::Encode10_14(c.hz);
        // A 1 Hz tolerance absorbs the truncation in the decoding formula.
        EXPECT_NEAR(double(FeedbackEndpoint::DecodeAsDriver(raw, c.highSpeed, c.packetsPerMs)), double(c.hz), 1.0)
            << c.hz;
    }
    // The correction tables' values apply after the x4 shift: 0x2C1900 is sent as 0x0B0640 and reads
    // 44097 Hz, which the driver's table corrects to 44100.
    EXPECT_EQ(FeedbackEndpoint::DecodeAsDriver(0x0B0640, false, 1), 44097u);
    // The high-speed counterpart: this 16.16 value, read at eight packets per ms, decodes to 44109
    // Hz.
    EXPECT_EQ(FeedbackEndpoint::DecodeAsDriver(0x58380, true, 8), 44109u);
}

TEST(IsoEngine, OutPacketsOfVariableSizeArrivePerChannel)
{
    SoundCard f;
    // 12 bytes per frame: six channels of 16-bit samples.
    const ULONG block = 12;
    // Each packet region holds 49 frames so the longest packet fits; the OUT lengths are then cut
    // per packet below.
    IsoUrb urb(f.data, false, 10, 49 * block, USBD_START_ISO_TRANSFER_ASAP);
    // 48 frames per packet except one of 47 and one of 49; channel c of frame k carries k * 10 + c.
    std::vector<ULONG> framesPer{48, 48, 47, 49, 48, 48, 48, 48, 48, 48};
    // k counts frames across all packets, so values keep rising over packet boundaries and expose
    // dropped or reordered frames.
    int k = 0;
    for (ULONG p = 0; p < 10; ++p) {
        urb.iso().IsoPacket[p].Length = framesPer[p] * block;
        for (ULONG fr = 0; fr < framesPer[p]; ++fr, ++k)
            for (int c = 0; c < 6; ++c) {
                const int16_t v = int16_t(k * 10 + c);
                // Samples are written at the packet's own Offset, which stays p x 588 while Length
                // varies.
                std::memcpy(&urb.buffer[urb.iso().IsoPacket[p].Offset + fr * block + c * 2], &v, 2);
            }
    }
    ASSERT_EQ(f.Run(urb.urb.get()), STATUS_SUCCESS);
    EXPECT_EQ(urb.iso().ErrorCount, 0u);
    // 8 x 48 + 47 + 49 = 480 frames per channel; the last frame, k = 479, carries 4795 on channel
    // 5.
    ASSERT_EQ(f.Sink().Channel(5).size(), 480u);
    EXPECT_EQ(f.Sink().Channel(5)[479], 479 * 10 + 5);
    // PacketSizes records each packet's byte length, so packet 2 shows 47 x 12 = 564.
    EXPECT_EQ(f.Sink().PacketSizes()[2], 47u * block);
}

TEST(IsoEngine, AsapTransfersFollowEachOtherAndLateStartFails)
{
    SoundCard f;
    // 576 bytes is 48 frames of 12 bytes per packet.
    IsoUrb a(f.data, false, 10, 576, USBD_START_ISO_TRANSFER_ASAP),
        b(f.data, false, 10, 576, USBD_START_ISO_TRANSFER_ASAP);
    std::vector<int> order;
    // Submit rather than Run, so both URBs are queued before the clock moves.
    f.stack.Submit(a.urb.get(), [&](NTSTATUS) { order.push_back(1); });
    f.stack.Submit(b.urb.get(), [&](NTSTATUS) { order.push_back(2); });
    // At full speed each packet takes one frame, so the ASAP URB b is placed right after a's ten
    // frames.
    EXPECT_EQ(b.iso().StartFrame, a.iso().StartFrame + 10);
    // 30 ms covers both 10-frame transfers.
    f.stack.AdvanceTo(f.stack.NowUs() + 30000);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    const ULONG now = f.stack.CurrentFrame();
    // Flags 0 means an explicit start frame; one equal to the current frame is already too late
    // and is refused with BAD_START_FRAME.
    IsoUrb late(f.data, false, 10, 576, 0, now);
    EXPECT_EQ(f.Run(late.urb.get()), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(late.iso().Hdr.Status, USBD_STATUS_BAD_START_FRAME);
    IsoUrb ahead(f.data, false, 10, 576, 0, f.stack.CurrentFrame() + 5);
    std::optional<NTSTATUS> first;
    f.stack.Submit(ahead.urb.get(), [&](NTSTATUS st) { first = st; });
    // ahead spans StartFrame to StartFrame + 9, so a start at StartFrame + 9 overlaps its last
    // frame and is refused.
    IsoUrb overlapping(f.data, false, 10, 576, 0, ahead.iso().StartFrame + 9);
    EXPECT_EQ(f.Run(overlapping.urb.get()), STATUS_UNSUCCESSFUL);
    f.stack.AdvanceTo(f.stack.NowUs() + 20000);
    // The refused overlap leaves the earlier URB scheduled; it still completes.
    EXPECT_EQ(first, STATUS_SUCCESS);
}

TEST(IsoEngine, DriftIsVisibleInFeedback)
{
    SoundCard f;
    auto read = [&]() {
        // Ten 3-byte packets, one per frame, in the full-speed 10.14 format; the tenth packet is
        // decoded.
        IsoUrb fb(f.feedback, true, 10, 3, USBD_START_ISO_TRANSFER_ASAP);
        EXPECT_EQ(f.Run(fb.urb.get()), STATUS_SUCCESS);
        EXPECT_EQ(fb.iso().IsoPacket[9].Length, 3u);
        return FeedbackEndpoint::DecodeAsDriver(GetU24(&fb.buffer[9 * 3]), false, 1);
    };
    EXPECT_EQ(read(), 48000u);
    f.device->SetDriftPpm(500);  // +24 Hz; the driver's formula truncates
    EXPECT_NEAR(read(), 48024.0, 1.0);

    auto& fb = *f.device->EndpointAs<FeedbackEndpoint>(0x81);
    fb.SetMode(FeedbackEndpoint::Mode::Zero);
    EXPECT_EQ(read(), 0u);
    fb.SetMode(FeedbackEndpoint::Mode::OutOfWindow);
    // The test only requires the value to read more than 1000 Hz above the drifted rate.
    EXPECT_GT(read(), 48024u + 1000u);
    // Fixed sends the given raw value, so the 0x0B0640 case from the encoding test reads 44097 Hz
    // again.
    fb.SetMode(FeedbackEndpoint::Mode::Fixed, 0x0B0640);
    EXPECT_EQ(read(), 44097u);
}

TEST(IsoEngine, CaptureFaultsReachTheCaller)
{
    StackFixture f(MakeUac1SoundCard51());
    f.Configure();
    // Interface 2, alternate 1 holds the capture endpoint 0x82.
    auto pipes = f.SelectInterface(2, 1);
    auto* source = f.device->EndpointAs<AudioSource>(0x82);
    source->SetSine(1000);
    // Faults are taken one per packet in injection order, so packets 0, 1 and 2 carry them and
    // packet 3 is normal.
    source->InjectPacketFault({0u, USBD_STATUS_SUCCESS});        // zero length, good status
    source->InjectPacketFault({7u, USBD_STATUS_SUCCESS});        // odd length
    source->InjectPacketFault({std::nullopt, USBD_STATUS_CRC});  // error status
    IsoUrb urb(Pipe(pipes, 0x82), true, 10, 49 * 4, USBD_START_ISO_TRANSFER_ASAP);
    // A packet fault does not fail the URB: only the CRC packet adds to ErrorCount, while zero and
    // odd lengths are passed through as they are.
    ASSERT_EQ(f.Run(urb.urb.get()), STATUS_SUCCESS);
    EXPECT_EQ(urb.iso().IsoPacket[0].Length, 0u);
    EXPECT_EQ(urb.iso().IsoPacket[1].Length, 7u);
    EXPECT_EQ(urb.iso().IsoPacket[2].Status, USBD_STATUS_CRC);
    // 48 frames of 4 bytes each in this capture stream.
    EXPECT_EQ(urb.iso().IsoPacket[3].Length, 48u * 4);
    EXPECT_EQ(urb.iso().ErrorCount, 1u);

    // Whole-URB failure: the URB header carries the injected code and Run sees
    // STATUS_UNSUCCESSFUL.
    source->FailNextUrbs(USBD_STATUS_XACT_ERROR);
    IsoUrb failed(Pipe(pipes, 0x82), true, 10, 49 * 4, USBD_START_ISO_TRANSFER_ASAP);
    EXPECT_EQ(f.Run(failed.urb.get()), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(failed.iso().Hdr.Status, USBD_STATUS_XACT_ERROR);
}

// Abort, reset and re-selection complete what is queued on the pipe as cancelled, before the request.
TEST(IsoEngine, PipeRequestsFlushQueuedTransfers)
{
    SoundCard f;
    IsoUrb queued(f.data, false, 10, 576, USBD_START_ISO_TRANSFER_ASAP);
    std::vector<std::string> order;
    f.stack.Submit(queued.urb.get(),
                   [&](NTSTATUS s) { order.push_back(s == STATUS_CANCELLED ? "iso cancelled" : "iso"); });
    UrbBuffer abort;
    abort.get()->UrbHeader.Function = URB_FUNCTION_ABORT_PIPE;
    abort.get()->UrbHeader.Length = sizeof(_URB_PIPE_REQUEST);
    abort.get()->UrbPipeRequest.PipeHandle = f.data;
    // Abort names the same pipe the queued transfer waits on.
    f.stack.Submit(abort.get(), [&](NTSTATUS s) { order.push_back(s == STATUS_SUCCESS ? "abort" : "abort failed"); });
    f.stack.AdvanceTo(f.stack.NowUs() + 20000);
    EXPECT_EQ(order, (std::vector<std::string>{"iso cancelled", "abort"}));

    IsoUrb another(f.data, false, 10, 576, USBD_START_ISO_TRANSFER_ASAP);
    std::optional<NTSTATUS> result;
    f.stack.Submit(another.urb.get(), [&](NTSTATUS s) { result = s; });
    // Selecting alternate 0 cancels the pending URB during the request itself, with no clock step,
    // and returns no pipes.
    auto pipes = f.SelectInterface(1, 0);  // zero bandwidth
    EXPECT_EQ(result, STATUS_CANCELLED);
    EXPECT_TRUE(pipes.empty());
    IsoUrb stale(f.data, false, 10, 576, USBD_START_ISO_TRANSFER_ASAP);
    // The old data handle no longer names an open pipe, so a URB on it is refused as an invalid
    // parameter.
    EXPECT_EQ(f.Run(stale.urb.get()), STATUS_INVALID_PARAMETER);
}

TEST(IsoEngine, MalformedIsoUrbsAreRefused)
{
    SoundCard f;
    // Two packets of 576 bytes give a 1152-byte buffer, so offset 5000 lies outside it.
    IsoUrb outside(f.data, false, 2, 576, USBD_START_ISO_TRANSFER_ASAP);
    outside.iso().IsoPacket[1].Offset = 5000;  // past the buffer
    EXPECT_EQ(f.Run(outside.urb.get()), STATUS_INVALID_PARAMETER);
    IsoUrb tooLong(f.data, false, 2, 576, USBD_START_ISO_TRANSFER_ASAP);
    tooLong.iso().IsoPacket[0].Length = 1000;  // overlaps the next packet
    EXPECT_EQ(f.Run(tooLong.urb.get()), STATUS_INVALID_PARAMETER);
    // Four packets are declared while the header length only covers two descriptors.
    IsoUrb shortUrb(f.data, false, 4, 576, USBD_START_ISO_TRANSFER_ASAP);
    shortUrb.iso().Hdr.Length = USHORT(GET_ISO_URB_SIZE(2));  // fewer packet slots than packets
    EXPECT_EQ(f.Run(shortUrb.urb.get()), STATUS_INVALID_PARAMETER);
}

TEST(IsoEngine, HighSpeedPacketsPerFrameFollowInterval)
{
    // The UAC2 DAC runs at high speed, so its packets are per microframe.
    StackFixture f(MakeUac2Dac());
    f.Configure();
    auto pipes = f.SelectInterface(1, 1);
    // bInterval 1: eight packets per ms; 44.1 kHz gives 5 or 6 frames per microframe.
    std::vector<uint8_t> rate;
    PutU32(rate, 44100);
    // CUR of control 1 on entity 10 (wIndex high byte), a clock source, set to 44100 Hz; 44100 /
    // 8000 gives 5.5125 frames per microframe.
    ASSERT_EQ(f.Request(URB_FUNCTION_CLASS_INTERFACE, false, UAC2_CUR, 0x0100, 0x0A00, rate), STATUS_SUCCESS);
    EXPECT_EQ(f.device->EndpointAs<AudioSink>(0x01)->Format().packetsPerSecond, 8000u);
    IsoUrb odd(Pipe(pipes, 0x01), false, 12, 48, USBD_START_ISO_TRANSFER_ASAP);
    EXPECT_EQ(f.Run(odd.urb.get()), STATUS_INVALID_PARAMETER);  // not whole frames
    // High-speed feedback comes as 4-byte 16.16 values.
    IsoUrb fb(Pipe(pipes, 0x81), true, 2, 4, USBD_START_ISO_TRANSFER_ASAP);
    ASSERT_EQ(f.Run(fb.urb.get()), STATUS_SUCCESS);
    EXPECT_EQ(fb.iso().IsoPacket[0].Length, 4u);
    EXPECT_NEAR(FeedbackEndpoint::DecodeAsDriver(GetU32(fb.buffer.data()), true, 8), 44100.0, 1.0);
}
