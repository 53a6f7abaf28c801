/*
 * Unit tests for CaptureRing's AddPackets and TakeFrames on a 40-byte ring fed from a 192-byte
 * transfer of four 48-byte packets. They cover empty, failed, oversized, partial and out-of-range
 * packets, and frames that wrap past the ring's end. They also check the debug lines these cases
 * print.
 */
#include <gtest/gtest.h>
#include <kmodel.h>

#include <vector>

#include "CaptureRing.h"

namespace {

// Stereo 16-bit: 4-byte frames; packets with room for 12 frames.
constexpr ULONG kBlock = 4, kRoomFrames = 12;

class CaptureRingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kmodel::ClearDebugOutput();
        memory.assign(40, 0);
        ring = {memory.data(), ULONG(memory.size()), 0, 0};
        transfer.assign(4 * kBlock * kRoomFrames, 0);
        for (size_t i = 0; i < transfer.size(); ++i)
            transfer[i] = UCHAR(i + 1);
        for (ULONG i = 0; i < 4; ++i)
            packets[i] = {i * kBlock * kRoomFrames, 0, USBD_STATUS_SUCCESS};
    }
    bool Printed(const std::string& text)
    {
        for (auto& line : kmodel::DebugLines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    void Add(ULONG count, ULONG silenceFrames = 2)
    {
        ring.AddPackets(transfer.data(), ULONG(transfer.size()), packets, count, kBlock, kRoomFrames, silenceFrames);
    }

    std::vector<UCHAR> memory, transfer;
    CaptureRing ring{};
    USBD_ISO_PACKET_DESCRIPTOR packets[4];
    std::vector<UCHAR> scratch = std::vector<UCHAR>(64);
};

}  // namespace

TEST_F(CaptureRingTest, EmptyGoodPacketBecomesSilence)
{
    packets[1].Length = 8;
    packets[2].Status = USBD_STATUS_ISO_TD_ERROR;  // empty and failed: nothing
    Add(3);
    // The empty good packet becomes 2 frames (silenceFrames) of zeros and its length is rewritten
    // to 8. With packet 1's 8 bytes this makes 16 available, silence first.
    EXPECT_EQ(packets[0].Length, 2 * kBlock);
    EXPECT_EQ(ring.Available(), 16u);
    PUCHAR data = nullptr;
    ASSERT_EQ(ring.TakeFrames(kBlock, scratch.data(), ULONG(scratch.size()), &data), 16u);
    EXPECT_EQ(std::vector<UCHAR>(data, data + 8), std::vector<UCHAR>(8, 0));
    // After the 8 silence bytes come packet 1's bytes, which start at transfer offset 48.
    EXPECT_EQ(data[8], transfer[48]);
}

TEST_F(CaptureRingTest, LongPacketIsCutToItsRoom)
{
    memory.assign(200, 0);
    ring = {memory.data(), 200, 0, 0};
    packets[0].Length = 1000;  // a device answering more than the packet holds
    Add(1);
    EXPECT_EQ(packets[0].Length, kBlock * kRoomFrames);
    EXPECT_EQ(ring.Available(), kBlock * kRoomFrames);
}

TEST_F(CaptureRingTest, OddAndPartialDataWaitsForAWholeFrame)
{
    packets[0].Length = 3;
    Add(1);
    EXPECT_TRUE(Printed("IsoPacket[Idx].Length = 3"));
    PUCHAR data = nullptr;
    // 3 bytes are less than one 4-byte frame, so nothing can be taken yet and the bytes stay in
    // the ring.
    EXPECT_EQ(ring.TakeFrames(kBlock, scratch.data(), ULONG(scratch.size()), &data), 0u);
    EXPECT_TRUE(Printed("CaptureDataLen = 3"));
    packets[0].Length = 5;
    packets[0].Offset = 48;
    Add(1);
    ASSERT_EQ(ring.TakeFrames(kBlock, scratch.data(), ULONG(scratch.size()), &data), 8u);
    EXPECT_EQ(data[0], transfer[0]);
    // The first frame is packet 0's three bytes plus the first byte at offset 48: the half frame
    // was kept and completed by the next packet.
    EXPECT_EQ(data[3], transfer[48]);
    ring.Consume(8);
    EXPECT_EQ(ring.Available(), 0u);
}

TEST_F(CaptureRingTest, FramesAcrossTheEndAreCopied)
{
    // With both positions at 32 of 40, the 16 bytes fill the last 8 and wrap to the first 8, so
    // TakeFrames copies them into scratch instead of pointing into the ring.
    ring.ReadPosition = ring.WritePosition = 32;
    packets[0].Length = 16;
    Add(1);
    PUCHAR data = nullptr;
    ASSERT_EQ(ring.TakeFrames(kBlock, scratch.data(), ULONG(scratch.size()), &data), 16u);
    EXPECT_EQ(data, scratch.data());
    EXPECT_EQ(std::vector<UCHAR>(data, data + 16), std::vector<UCHAR>(transfer.begin(), transfer.begin() + 16));
    // Limited to the scratch length, in whole frames.
    EXPECT_EQ(ring.TakeFrames(kBlock, scratch.data(), 10, &data), 8u);
    EXPECT_TRUE(Printed("CaptureDataLen(16) > TransferLen(10)"));
}

TEST_F(CaptureRingTest, PacketOutsideTheTransferIsSkipped)
{
    // Offset 188 plus 8 runs past the 192-byte transfer, so the packet adds nothing to the ring.
    packets[0] = {ULONG(transfer.size()) - 4, 8, USBD_STATUS_SUCCESS};
    Add(1);
    EXPECT_EQ(ring.Available(), 0u);
}
