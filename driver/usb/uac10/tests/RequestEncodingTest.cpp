/*
 * Checks the Class 1.0 request helpers against a fake USB I/O object. It covers converting levels
 * both ways between the driver's 1/65536 dB values and device bytes, and the renumbering of
 * channel positions. It also checks the URB fields that the read and send helpers record, and how
 * a short answer or a null device is rejected.
 */
#include <gtest/gtest.h>

#include "FakeUsbIo.h"
#include "Uac10Requests.h"

namespace {

TEST(RequestEncoding, LevelValuesBothWays)
{
    struct Case {
        ULONG selector;
        LONG value;
        std::vector<UCHAR> device;
    };
    // Volume is two little-endian bytes in 1/256 dB, so -6 dB becomes -1536 = 0xFA00, sent as
    // {0x00, 0xFA}; minus infinity becomes 0x8000. Bass and treble are one byte in quarter-dB
    // steps, so -1.5 dB becomes -6 = 0xFA and 12 dB becomes 48 = 0x30.
    const Case toDevice[] = {
        {FeatureVolume, kLevelMinusInfinity, {0x00, 0x80}},
        {FeatureVolume, -6 * 65536, {0x00, 0xFA}},
        {FeatureVolume, 0, {0x00, 0x00}},
        {FeatureBass, -98304 /* -1.5 dB */, {0xFA}},
        {FeatureTreble, 12 * 65536, {0x30}},
    };
    for (const Case& c : toDevice) {
        // The 0xEE fill makes any byte the helper failed to write show up in the comparison.
        UCHAR bytes[2] = {0xEE, 0xEE};
        LevelToDevice(c.selector, c.value, bytes);
        ASSERT_EQ(LevelValueSize(c.selector), c.device.size());
        EXPECT_EQ(std::vector<UCHAR>(bytes, bytes + c.device.size()), c.device) << c.selector << " " << c.value;
    }
    // 0xC400 is -15360, and -15360 / 256 gives -60 dB.
    const UCHAR minus60[2] = {0x00, 0xC4};  // -15360 in 1/256 dB
    EXPECT_EQ(LevelFromDevice(FeatureVolume, minus60), -60 * 65536);
    const UCHAR oneDb[2] = {0x00, 0x01};
    EXPECT_EQ(LevelFromDevice(FeatureVolume, oneDb), 65536);
    const UCHAR tone = 0xFA;
    EXPECT_EQ(LevelFromDevice(FeatureMid, &tone), -98304);
}

TEST(RequestEncoding, SurroundAndCentrePairsAreSwapped)
{
    // Positions 5 and 6 trade places with 7 and 8; every other position maps to itself.
    const UCHAR expected[] = {0, 1, 2, 3, 4, 7, 8, 5, 6, 9};
    for (ULONG p = 0; p < sizeof(expected); ++p) {
        EXPECT_EQ(Uac10ChannelNumber(p), expected[p]) << p;
    }
}

TEST(RequestEncoding, RequestFields)
{
    FakeUsbIo io;
    io.interfaceNumber = 3;
    io.answer = [](const RecordedRequest&, std::vector<UCHAR>& data) {
        data = {0x34, 0x12};
        return STATUS_SUCCESS;
    };
    UCHAR buffer[2] = {};
    // The first flag false gives a class request and the second true an IN transfer. The wIndex
    // 0x0503 packs entity 5 in the high byte and interface 3 in the low byte.
    ASSERT_EQ(ReadUac10Exact(&io, {FALSE, TRUE, Uac10GetCur, 0x0207, 5}, buffer, 2), STATUS_SUCCESS);
    const RecordedRequest& r = io.requests.back();
    EXPECT_EQ(r.function, URB_FUNCTION_CLASS_INTERFACE);
    EXPECT_EQ(r.flags, static_cast<ULONG>(USBD_TRANSFER_DIRECTION_IN));
    EXPECT_EQ(r.request, 0x81);
    EXPECT_EQ(r.value, 0x0207);
    EXPECT_EQ(r.index, 0x0503);
    EXPECT_EQ(buffer[1], 0x12);

    UCHAR set = 1;
    // With the flags reversed, this is a vendor OUT request with no direction flag set, and its
    // one data byte is recorded.
    ASSERT_EQ(SendUac10Request(&io, {TRUE, FALSE, Uac10SetCur, 0x8C00, 9}, &set, 1, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(io.requests.back().function, URB_FUNCTION_VENDOR_INTERFACE);
    EXPECT_EQ(io.requests.back().flags, 0u);
    EXPECT_EQ(io.requests.back().out, std::vector<UCHAR>{1});

    // An answer shorter than asked for is not a value.
    io.answer = [](const RecordedRequest&, std::vector<UCHAR>& data) {
        data = {0x34};
        return STATUS_SUCCESS;
    };
    // Asking for 2 bytes and getting 1 fails with STATUS_INVALID_BUFFER_SIZE, even though the fake
    // transfer reported success.
    EXPECT_EQ(ReadUac10Exact(&io, {FALSE, TRUE, Uac10GetCur, 0x0200, 5}, buffer, 2), STATUS_INVALID_BUFFER_SIZE);
    EXPECT_EQ(ReadUac10Exact(nullptr, {FALSE, TRUE, Uac10GetCur, 0, 5}, buffer, 2), STATUS_INVALID_PARAMETER);
}

}  // namespace
