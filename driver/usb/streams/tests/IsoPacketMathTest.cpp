/*
 * Unit tests for IsoPacketMath. They cover render packet sizing from a measured rate with a
 * carried remainder, the clamp to a transfer's buffer, and decoding of 10.14 and 16.16 feedback
 * checked against the device model's encoder. They also cover the ±1000 Hz feedback window with
 * its average, and the silence length of an empty capture packet.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "IsoPacketMath.h"
#include "qyx/usb/DeviceEndpoints.h"

using namespace IsoPacketMath;

namespace {

// One sizing scenario over 10 ms: every packet must hold between minFrames and maxFrames frames,
// and together they must hold exactly expectedTotalFrames.
struct SizingCase {
    const char* name;
    ULONG nominal;
    ULONG measured;
    ULONG packetsPerMs;
    ULONG expectedTotalFrames;  // over 10 ms
    ULONG minFrames, maxFrames;
};

std::vector<ULONG> Frames(const SizingCase& c, ULONG capacity = 1u << 20)
{
    // 10 ms of packets: 10 at one packet per millisecond, 80 at eight.
    const ULONG packets = 10 * c.packetsPerMs;
    std::vector<USBD_ISO_PACKET_DESCRIPTOR> d(packets);
    LONG carry = 0;
    // Whole frames per packet at the nominal rate: 44100 / 1000 = 44 at one packet per ms, 44100 /
    // 8000 = 5 at eight.
    const ULONG f = c.nominal / (c.packetsPerMs * 1000);
    // Block align 4 and a carry starting at 0; the default capacity of 1 << 20 bytes is far above
    // any 10 ms case here, so it never limits.
    const ULONG total = SizeRenderPackets(c.measured, c.packetsPerMs, f, &carry, 4, d.data(), packets, capacity);
    std::vector<ULONG> frames;
    ULONG offset = 0;
    for (auto& p : d) {
        // Packets must lie back to back from offset 0, and the returned byte count must equal the
        // sum of their lengths.
        EXPECT_EQ(p.Offset, offset);
        offset += p.Length;
        frames.push_back(p.Length / 4);
    }
    EXPECT_EQ(total, offset);
    return frames;
}

}  // namespace

TEST(IsoPacketMath, RenderPacketSizing)
{
    const SizingCase cases[] = {
        {"44.1k full speed", 44100, 44100, 1, 441, 44, 45},
        {"48k full speed", 48000, 48000, 1, 480, 48, 48},
        {"44.1k high speed bInterval 1", 44100, 44100, 8, 441, 5, 6},
        {"feedback above nominal", 44100, 44600, 1, 446, 44, 45},
        {"feedback below K x f", 44100, 43900, 1, 439, 43, 44},
        {"48k feedback slow", 48000, 47900, 1, 479, 47, 48},
        {"nominal + 1000 Hz", 44100, 45100, 1, 451, 45, 46},
    };
    for (const SizingCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ULONG> frames = Frames(c);
        EXPECT_EQ(std::accumulate(frames.begin(), frames.end(), 0u), c.expectedTotalFrames);
        for (ULONG n : frames) {
            EXPECT_GE(n, c.minFrames);
            EXPECT_LE(n, c.maxFrames);
        }
        // The total must also fit the frame count that MaxFramesPerUrb gives for a 10 ms transfer
        // at the measured rate.
        EXPECT_LE(c.expectedTotalFrames, MaxFramesPerUrb(c.measured, 10));
    }
}

TEST(IsoPacketMath, NinePacketsOf44AndOneOf45)
{
    // At 44100 Hz each 1 ms packet owes 44.1 frames; the expected list puts the extra whole frame
    // on the tenth packet.
    std::vector<ULONG> frames = Frames({"", 44100, 44100, 1, 0, 0, 0});
    EXPECT_EQ(frames, (std::vector<ULONG>{44, 44, 44, 44, 44, 44, 44, 44, 44, 45}));
}

TEST(IsoPacketMath, CarryContinuesAcrossTransfers)
{
    LONG carry = 0;
    USBD_ISO_PACKET_DESCRIPTOR d[5];
    ULONG total = 0;
    // Four calls of five 1 ms packets each, with the carry passed from call to call: 20 ms at
    // 44100 Hz is 882 frames of 2 bytes.
    for (int urb = 0; urb < 4; ++urb)
        total += SizeRenderPackets(44100, 1, 44, &carry, 2, d, 5, 10000);
    EXPECT_EQ(total, 882u * 2);  // 20 ms
}

TEST(IsoPacketMath, TransferNeverPassesItsBuffer)
{
    std::vector<USBD_ISO_PACKET_DESCRIPTOR> d(10);
    LONG carry = 0;
    // 300 × 4 + 2 = 1202 bytes, so the half frame at the end must stay unused.
    const ULONG capacity = 300 * 4 + 2;  // room for 300 whole frames and a half
    const ULONG total = SizeRenderPackets(44100, 1, 44, &carry, 4, d.data(), 10, capacity);
    EXPECT_EQ(total, 300u * 4);
    EXPECT_EQ(d[9].Length, 0u);
    // Six packets of 44 use 264 frames; packet 6 gets the remaining 36 frames (144 bytes), and the
    // packets after it get nothing.
    EXPECT_EQ(d[6].Length, (300u - 6 * 44) * 4);
}

TEST(IsoPacketMath, FeedbackValues)
{
    const UCHAR low44k[3] = {0x40, 0x06, 0x0B};  // 0x2C1900 / 4: 2.4 Hz below 44.1 kHz
    EXPECT_EQ(FeedbackToHz(low44k, 3, 1), 44100u);
    const UCHAR exact48k[3] = {0x00, 0x00, 0x0C};  // 48.0 samples per frame in 10.14
    EXPECT_EQ(FeedbackToHz(exact48k, 3, 1), 48000u);
    // For each rate, both encodings must read back exactly as the device model decodes them: 4
    // bytes with 8 as the last argument, 3 bytes with 1.
    for (double hz : {44100.0, 47990.0, 96000.0}) {
        const uint32_t raw = qyx::usb::FeedbackEndpoint::Encode16_16(hz);
        const UCHAR bytes[4] = {UCHAR(raw), UCHAR(raw >> 8), UCHAR(raw >> 16), UCHAR(raw >> 24)};
        EXPECT_EQ(FeedbackToHz(bytes, 4, 8), qyx::usb::FeedbackEndpoint::DecodeAsDriver(raw, true, 8)) << hz;
        const uint32_t raw3 = qyx::usb::FeedbackEndpoint::Encode10_14(hz);
        const UCHAR three[3] = {UCHAR(raw3), UCHAR(raw3 >> 8), UCHAR(raw3 >> 16)};
        EXPECT_EQ(FeedbackToHz(three, 3, 1), qyx::usb::FeedbackEndpoint::DecodeAsDriver(raw3, false, 1)) << hz;
    }
}

// Three-byte values (10.14, read x 4) that some devices report a little below 43.6/44.1/44.6,
// 87.7/88.2/88.7 and 175.9/176.4/176.9 kHz stand for those rates exactly.
TEST(IsoPacketMath, ThreeByteValuesJustBelowTheFamilyRatesReadAsThoseRates)
{
    struct Case {
        ULONG reported;  // as read, before the x 4
        ULONG hz;
    } cases[] = {
        {0x2B9900 >> 2, 43600},  {0x2C1900 >> 2, 44100},  {0x2C9900 >> 2, 44600},
        {0x57B300 >> 2, 87700},  {0x583300 >> 2, 88200},  {0x58B300 >> 2, 88700},
        {0xAFE600 >> 2, 175900}, {0xB06600 >> 2, 176400}, {0xB0E600 >> 2, 176900},
    };
    for (const Case& c : cases) {
        const UCHAR bytes[3] = {UCHAR(c.reported), UCHAR(c.reported >> 8), UCHAR(c.reported >> 16)};
        EXPECT_EQ(FeedbackToHz(bytes, 3, 1), c.hz) << std::hex << c.reported;
        // One step higher is not such a value: read as it stands, just below the rate.
        const ULONG next = c.reported + 1;
        const UCHAR other[3] = {UCHAR(next), UCHAR(next >> 8), UCHAR(next >> 16)};
        EXPECT_LT(FeedbackToHz(other, 3, 1), c.hz) << std::hex << next;
    }
}

// Values count from 1000 Hz below to 1000 Hz above the nominal rate, both bounds included.
TEST(IsoPacketMath, FeedbackWindowIncludesItsBounds)
{
    const auto exactly = [](ULONG hz) {  // 16.16 per millisecond that reads back as hz
        // Rounds the fraction up so that a truncating decoder gets hz back. For 43100 this gives
        // 43 << 16 | 6554, and 6554 × 1000 / 65536 = 100.006 truncates to 100.
        const ULONG fraction = ((hz % 1000) * 65536 + 999) / 1000;
        return (hz / 1000) << 16 | fraction;
    };
    struct Case {
        ULONG hz;
        bool counts;
    } cases[] = {{43099, false}, {43100, true}, {45100, true}, {45101, false}};
    for (const Case& c : cases) {
        const ULONG raw = exactly(c.hz);
        const UCHAR bytes[4] = {UCHAR(raw), UCHAR(raw >> 8), UCHAR(raw >> 16), UCHAR(raw >> 24)};
        USBD_ISO_PACKET_DESCRIPTOR packet{0, 4, USBD_STATUS_SUCCESS};
        ULONG measured = 0;
        // One 4-byte packet with a 4-byte buffer: the result is TRUE only when the value counts,
        // and only then is measured set to that rate.
        EXPECT_EQ(AverageFeedback(bytes, &packet, 1, 4, 4, 1, 44100, &measured) != FALSE, c.counts) << c.hz;
        if (c.counts) {
            EXPECT_EQ(measured, c.hz);
        }
    }
}

TEST(IsoPacketMath, AverageCountsOnlyWholeGoodValuesInTheWindow)
{
    auto put = [](std::vector<UCHAR>& b, double hz) {
        const uint32_t raw = qyx::usb::FeedbackEndpoint::Encode10_14(hz);
        b.insert(b.end(), {UCHAR(raw), UCHAR(raw >> 8), UCHAR(raw >> 16)});
    };
    std::vector<UCHAR> buffer;
    put(buffer, 44200);  // counts
    put(buffer, 0);      // zero: outside the window
    put(buffer, 46000);  // outside the window
    put(buffer, 44000);  // counts
    put(buffer, 44400);  // short packet: not whole
    put(buffer, 44400);  // failed packet
    std::vector<USBD_ISO_PACKET_DESCRIPTOR> d(6);
    for (ULONG i = 0; i < 6; ++i)
        d[i] = {i * 3, 3, USBD_STATUS_SUCCESS};
    d[4].Length = 2;
    d[5].Status = USBD_STATUS_ISO_TD_ERROR;
    ULONG measured = 1;
    // Only the 44200 and 44000 values count, averaging 44100.
    ASSERT_TRUE(AverageFeedback(buffer.data(), d.data(), 6, 3, ULONG(buffer.size()), 1, 44100, &measured));
    EXPECT_NEAR(double(measured), 44100.0, 1.0);

    d[0].Status = d[3].Status = USBD_STATUS_ISO_TD_ERROR;
    measured = 12345;
    // With both counting packets failed, nothing counts: the result is FALSE and measured keeps
    // its old value.
    EXPECT_FALSE(AverageFeedback(buffer.data(), d.data(), 6, 3, ULONG(buffer.size()), 1, 44100, &measured));
    EXPECT_EQ(measured, 12345u);

    // A packet region past the buffer is not read.
    d[0] = {16, 3, USBD_STATUS_SUCCESS};
    // Offset 16 plus 3 ends at byte 19, past the 18-byte buffer length passed in.
    EXPECT_FALSE(AverageFeedback(buffer.data(), d.data(), 1, 3, 18, 1, 44100, &measured));
}

TEST(IsoPacketMath, SilenceOfAnEmptyCapturePacket)
{
    // One frame more than the nominal 44 per packet gives 45, which fits within the 49 frames of
    // room.
    EXPECT_EQ(SilenceFrames(44100, 1, 49), 45u);
    EXPECT_EQ(SilenceFrames(48000, 1, 48), 48u);  // never more than the packet's room
    // 48000 Hz at eight packets per ms is 6 frames per packet, plus one makes 7.
    EXPECT_EQ(SilenceFrames(48000, 8, 12), 7u);
}
