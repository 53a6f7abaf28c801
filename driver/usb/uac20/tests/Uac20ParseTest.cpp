// What the Class 2.0 layer reads from device answers and descriptors: control pairs, RANGE
// blocks, the extension block, the valid-alternate-settings bitmap, stream descriptors and
// 4-byte feedback. Every case here is a byte string a device could send.
#include <gtest/gtest.h>

#include <array>
#include <tuple>
#include <vector>

#include "Uac20Descriptors.h"
#include "Uac20FeatureMap.h"
#include "Uac20Feedback.h"
#include "Uac20Formats.h"

namespace {
using Bytes = std::vector<UCHAR>;

void PutU32(Bytes& b, ULONG v)
{
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<UCHAR>(v >> (8 * i)));
    }
}

// wNumSubRanges then {dMIN, dMAX, dRES} per sub-range.
Bytes ClockRanges(std::vector<std::array<ULONG, 3>> ranges, int countOverride = -1)
{
    ULONG count = countOverride >= 0 ? ULONG(countOverride) : ULONG(ranges.size());
    Bytes b{static_cast<UCHAR>(count), static_cast<UCHAR>(count >> 8)};
    for (const auto& r : ranges) {
        for (ULONG v : r) {
            PutU32(b, v);
        }
    }
    return b;
}

TEST(Uac20Pairs, SelectorsOwnTwoBitsReadableThenWritable)
{
    struct Case {
        ULONG selector;
        ULONG shift;
    };
    for (Case c :
         {Case{1, 0}, Case{2, 2}, Case{0x0C, 22}, Case{0x82, 2}, Case{0x8D, 24}, Case{0x8E, 26}, Case{0x90, 30}}) {
        SCOPED_TRACE(c.selector);
        EXPECT_EQ(ControlPairShift(c.selector), c.shift);
        EXPECT_TRUE(PairReadable(1u << c.shift, c.selector));
        EXPECT_FALSE(PairWritable(1u << c.shift, c.selector));
        EXPECT_TRUE(PairWritable(2u << c.shift, c.selector));
        EXPECT_TRUE(PairPresent(2u << c.shift, c.selector));
        EXPECT_FALSE(PairPresent(~(3u << c.shift), c.selector));
    }
}

TEST(Uac20ClockRanges, DiscreteListsCountsAndMalformedReplies)
{
    ULONG rates[4] = {};
    auto three = ClockRanges({{44100, 44100, 0}, {48000, 48000, 0}, {96000, 96000, 0}});
    ASSERT_EQ(ParseClockRanges(three.data(), ULONG(three.size()), 3, rates), STATUS_SUCCESS);
    EXPECT_EQ((std::vector<ULONG>{rates[0], rates[1], rates[2]}), (std::vector<ULONG>{44100, 48000, 96000}));

    // A continuous sub-range leaves its entry alone; the discrete ones around it are stored.
    ULONG mixed[4] = {1, 2, 3, 4};
    auto withRange = ClockRanges({{44100, 44100, 0}, {8000, 192000, 1}, {96000, 96000, 0}});
    EXPECT_EQ(ParseClockRanges(withRange.data(), ULONG(withRange.size()), 3, mixed), STATUS_INVALID_PARAMETER);
    EXPECT_EQ((std::vector<ULONG>{mixed[0], mixed[1], mixed[2]}), (std::vector<ULONG>{44100, 2, 96000}));
    // dMIN = dMAX with a step is not discrete either.
    auto stepped = ClockRanges({{48000, 48000, 100}});
    EXPECT_EQ(ParseClockRanges(stepped.data(), ULONG(stepped.size()), 1, rates), STATUS_INVALID_PARAMETER);

    // Fewer sub-ranges asked for than offered: only those are read.
    ULONG two[2] = {};
    EXPECT_EQ(ParseClockRanges(three.data(), 2 + 24, 2, two), STATUS_SUCCESS);
    EXPECT_EQ(two[1], 48000u);
    // A reply shorter than the sub-ranges it must hold, and counts beyond what a node takes.
    EXPECT_EQ(ParseClockRanges(three.data(), ULONG(three.size()) - 1, 3, rates), STATUS_INVALID_BUFFER_SIZE);
    EXPECT_EQ(ParseClockRanges(three.data(), 1, 0, rates), STATUS_INVALID_BUFFER_SIZE);
    EXPECT_EQ(ParseClockRanges(three.data(), ULONG(three.size()), kMaxClockSubRanges + 1, rates),
              STATUS_INVALID_BUFFER_SIZE);
}

TEST(Uac20FeatureRange, ExactlyOneSubRangeSignExtended)
{
    LONG minimum = 0, maximum = 0, resolution = 0;
    Bytes volume{1, 0, 0x00, 0xC4, 0x00, 0x00, 0x00, 0x01};  // -60 dB .. 0 dB, 1 dB
    ASSERT_EQ(ParseFeatureRange(volume.data(), 8, 2, &minimum, &maximum, &resolution), STATUS_SUCCESS);
    EXPECT_EQ(minimum, -0x3C00);
    EXPECT_EQ(maximum, 0);
    EXPECT_EQ(resolution, 0x100);
    Bytes tone{1, 0, 0xD0, 0x30, 0x04};  // -12 dB .. 12 dB in 1/4 dB
    ASSERT_EQ(ParseFeatureRange(tone.data(), 5, 1, &minimum, &maximum, &resolution), STATUS_SUCCESS);
    EXPECT_EQ(minimum, -48);
    EXPECT_EQ(maximum, 48);
    Bytes two{2, 0, 0x00, 0xC4, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(ParseFeatureRange(two.data(), 8, 2, &minimum, &maximum, &resolution), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(ParseFeatureRange(volume.data(), 7, 2, &minimum, &maximum, &resolution), STATUS_INVALID_BUFFER_SIZE);
}

TEST(Uac20ValidAltSettings, BitmapWithinControlSizeAndReply)
{
    struct Case {
        Bytes reply;
        ULONG received;
        ULONG alternate;
        bool valid;
    };
    const Case cases[] = {
        {{1, 0x06}, 2, 1, true},
        {{1, 0x06}, 2, 3, false},                          // bit clear
        {{1, 0xFF}, 2, 8, false},                          // beyond bControlSize x 8
        {{2, 0x00, 0x01}, 3, 8, true},                     // second byte
        {{2, 0x00, 0x01}, 2, 8, false},                    // bitmap byte not received
        {{5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 6, 1, false},  // bControlSize above 4
        {{0}, 1, 1, false},
        {{}, 0, 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AltSettingInBitmap(c.reply.data(), c.received, c.alternate) != FALSE, c.valid)
            << "alternate " << c.alternate << " received " << c.received;
    }
}

TEST(Uac20Extension, BitmapsWithinOwnLengthAndBytesReceived)
{
    Bytes block(18, 0);
    PutU32(block, 0x3);
    PutU32(block, 0x3000000);
    block[16] = static_cast<UCHAR>(block.size());
    Feature20Extension extension{};
    ASSERT_EQ(ParseFeature20Extension(block.data(), ULONG(block.size()), &extension), STATUS_SUCCESS);
    EXPECT_EQ(extension.BitmapCount, 2u);
    // A block claiming more than arrived is read only as far as it arrived.
    block[16] = 200;
    ASSERT_EQ(ParseFeature20Extension(block.data(), 22, &extension), STATUS_SUCCESS);
    EXPECT_EQ(extension.BitmapCount, 1u);
    // A block claiming less than arrived is read only as far as it claims.
    block[16] = 22;
    ASSERT_EQ(ParseFeature20Extension(block.data(), ULONG(block.size()), &extension), STATUS_SUCCESS);
    EXPECT_EQ(extension.BitmapCount, 1u);
    block[16] = 17;
    EXPECT_EQ(ParseFeature20Extension(block.data(), ULONG(block.size()), &extension), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(ParseFeature20Extension(block.data(), 17, &extension), STATUS_INVALID_PARAMETER);
}

// A feature unit descriptor: bUnitID 2, bSourceID 1, the bitmaps, iFeature.
Bytes FeatureUnit(std::vector<ULONG> bitmaps)
{
    Bytes b{0, 0x24, 6, 2, 1};
    for (ULONG v : bitmaps) {
        PutU32(b, v);
    }
    b.push_back(0);
    b[0] = static_cast<UCHAR>(b.size());
    return b;
}

TEST(Uac20FeatureMap, ChannelsResolveByReadableAndWritableBits)
{
    // Master: mute read/write; channel 1: volume read-only (pair 01); mono cluster.
    Bytes mono = FeatureUnit({0x3, 0x4});
    CUac20FeatureMap map(CDescriptorView(mono.data(), ULONG(mono.size())), nullptr);
    ASSERT_TRUE(map.IsValid());
    ULONG count = 0;
    EXPECT_EQ(map.ChannelCount(2, &count), STATUS_SUCCESS);
    EXPECT_EQ(count, 1u);
    UCHAR channel = 0xFF;
    EXPECT_EQ(map.ResolveChannel(2, 0, FALSE, &channel), STATUS_SUCCESS);
    EXPECT_EQ(channel, 1);
    EXPECT_EQ(map.ResolveChannel(2, 0, TRUE, &channel), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(map.ResolveChannel(1, 0, TRUE, &channel), STATUS_SUCCESS);
    EXPECT_EQ(channel, 0);

    // Eight channels keep their numbers 1 to 8 (no surround swap).
    Bytes eight = FeatureUnit({0x3, 0xC, 0xC, 0xC, 0xC, 0xC, 0xC, 0xC, 0xC});
    CUac20FeatureMap surround(CDescriptorView(eight.data(), ULONG(eight.size())), nullptr);
    EXPECT_EQ(surround.ChannelCount(2, &count), STATUS_SUCCESS);
    EXPECT_EQ(count, 8u);
    for (ULONG i = 0; i < 8; ++i) {
        EXPECT_EQ(surround.ResolveChannel(2, i, TRUE, &channel), STATUS_SUCCESS);
        EXPECT_EQ(channel, i + 1);
    }
    EXPECT_EQ(surround.RangeChannel(2), 1);
    EXPECT_FALSE(surround.HasControl(3));
    EXPECT_EQ(surround.ChannelCount(3, &count), STATUS_UNSUCCESSFUL);

    // Volume on channels 1 and 3: an index beyond the two counted channels addresses nothing,
    // though entry 3 has the control.
    Bytes gaps = FeatureUnit({0x3, 0xC, 0x0, 0xC});
    CUac20FeatureMap sparse(CDescriptorView(gaps.data(), ULONG(gaps.size())), nullptr);
    EXPECT_EQ(sparse.ChannelCount(2, &count), STATUS_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(sparse.ResolveChannel(2, 2, FALSE, &channel), STATUS_INVALID_PARAMETER);
}

TEST(Uac20FeatureMap, VendorSelectorsNeedTheBlock)
{
    Bytes unit = FeatureUnit({0x3, 0x0});
    CUac20FeatureMap bare(CDescriptorView(unit.data(), ULONG(unit.size())), nullptr);
    ULONG count = 0;
    EXPECT_EQ(bare.ChannelCount(0x8D, &count), STATUS_INVALID_PARAMETER);
    EXPECT_FALSE(bare.HasControl(0x8D));

    Bytes block(18, 0);
    PutU32(block, 0);
    PutU32(block, 1u << 24);  // 0x8D readable on channel 1 only
    block[16] = static_cast<UCHAR>(block.size());
    Feature20Extension extension{};
    ASSERT_EQ(ParseFeature20Extension(block.data(), ULONG(block.size()), &extension), STATUS_SUCCESS);
    CUac20FeatureMap map(CDescriptorView(unit.data(), ULONG(unit.size())), &extension);
    EXPECT_TRUE(map.HasControl(0x8D));
    UCHAR channel = 0;
    EXPECT_EQ(map.ResolveChannel(0x8D, 0, FALSE, &channel), STATUS_INVALID_PARAMETER)
        << "a vendor selector has no fallback from the master to channel 1";
    EXPECT_EQ(map.ResolveChannel(0x8D, 0, TRUE, &channel), STATUS_INVALID_PARAMETER);
}

TEST(Uac20StreamDescriptors, FieldsReadOnlyInsideBLength)
{
    Bytes general{16, 0x24, 1, 3, 0, 1};
    PutU32(general, 1);
    general.push_back(8);
    PutU32(general, 0x63F);
    general.push_back(0);
    Uac20StreamGeneral parsed{};
    ASSERT_EQ(ParseUac20StreamGeneral(CDescriptorView(general.data(), 16), &parsed), STATUS_SUCCESS);
    EXPECT_EQ(parsed.TerminalLink, 3);
    EXPECT_EQ(parsed.Channels, 8);
    EXPECT_EQ(parsed.ChannelConfig, 0x63Fu);
    general[0] = 15;
    EXPECT_EQ(ParseUac20StreamGeneral(CDescriptorView(general.data(), 16), &parsed), STATUS_INVALID_PARAMETER);
    Bytes format{6, 0x24, 2, 1, 4, 24};
    Uac20FormatType type{};
    ASSERT_EQ(ParseUac20FormatType(CDescriptorView(format.data(), 6), &type), STATUS_SUCCESS);
    EXPECT_EQ(type.SubslotSize, 4);
    EXPECT_EQ(ParseUac20FormatType(CDescriptorView(format.data(), 5), &type), STATUS_INVALID_PARAMETER);
}

namespace {
NTSTATUS CollectFormat(PVOID context, const EngineFormat* format, UCHAR)
{
    static_cast<std::vector<EngineFormat>*>(context)->push_back(*format);
    return STATUS_SUCCESS;
}
}  // namespace

// A PCM setting's record: channels and mask from AS_GENERAL, sample size and bits from
// FORMAT_TYPE, one format per clock rate.
TEST(Uac20StreamFormats, PcmRecordTakesGeneralAndFormatTypeFields)
{
    Uac20StreamGeneral general{};
    general.FormatType = kFormatTypeI;
    general.Formats = kUac20PcmFormat;
    general.Channels = 8;
    general.ChannelConfig = 0x63F;
    Uac20FormatType type{};
    type.SubslotSize = 4;
    type.BitResolution = 24;
    EngineFormat base;
    MakeUac20Format(general, type, &base);
    const ULONG rates[] = {48000, 96000};
    std::vector<EngineFormat> formats;
    ASSERT_EQ(
        EnumerateUac20Formats(rates, 2, base, general.FormatType, general.Formats, 1, nullptr, CollectFormat, &formats),
        STATUS_SUCCESS);
    ASSERT_EQ(formats.size(), 2u);
    const EngineFormat& f = formats[1];
    // Extensible PCM: tag, extension size, SubFormat.
    EXPECT_EQ(std::make_tuple(f.Format.wFormatTag, f.Format.cbSize, f.SubFormat.Data1),
              std::make_tuple(WORD(WAVE_FORMAT_EXTENSIBLE), WORD(22), ULONG(1)));
    // Channels, block align, container bits, valid bits.
    EXPECT_EQ(std::make_tuple(f.Format.nChannels, f.Format.nBlockAlign, f.Format.wBitsPerSample,
                              f.Samples.wValidBitsPerSample),
              std::make_tuple(WORD(8), WORD(32), WORD(32), WORD(24)));
    // Rate, bytes per second, channel mask.
    EXPECT_EQ(std::make_tuple(f.Format.nSamplesPerSec, f.Format.nAvgBytesPerSec, f.dwChannelMask),
              std::make_tuple(ULONG(96000), ULONG(32 * 96000), ULONG(0x63F)));
}

// Feedback packets of 4 bytes, one per millisecond.
struct FeedbackTransfer {
    Bytes buffer;
    std::vector<USBD_ISO_PACKET_DESCRIPTOR> packets;
    explicit FeedbackTransfer(std::vector<ULONG> values)
    {
        for (ULONG v : values) {
            USBD_ISO_PACKET_DESCRIPTOR p{};
            p.Offset = ULONG(buffer.size());
            p.Length = 4;
            p.Status = USBD_STATUS_SUCCESS;
            packets.push_back(p);
            PutU32(buffer, v);
        }
    }
};

TEST(Uac20Feedback, FourByteValuesPerMicroframe)
{
    // 16.16 samples per microframe with K = 8000: 5.5125 x 8000 = 44100.
    EXPECT_EQ(Uac20Feedback::ToHz(0x58333, 8), 44099u);
    EXPECT_EQ(Uac20Feedback::ToHz(0x58380, 8), 44100u) << "reported 9.3 Hz high, read as 44100";
    EXPECT_EQ(Uac20Feedback::ToHz(0xC0000, 8), 96000u);
    EXPECT_EQ(Uac20Feedback::ToHz(0x60000, 8), 48000u);
    EXPECT_EQ(Uac20Feedback::ToHz(0x300000, 1), 48000u) << "full-rate packets: K = 1000";
}

// Values about 9.3 Hz above 43.6/44.1/44.6 kHz, 4.7 Hz below 87.7/88.2/88.7 kHz and 13.3 Hz
// below 175.9/176.4/176.9 kHz (K = 8000) stand for those rates.
TEST(Uac20Feedback, ValuesNearTheFamilyRatesReadAsThoseRates)
{
    struct Case {
        ULONG reported;
        ULONG hz;
    } cases[] = {
        {0x57380, 43600}, {0x58380, 44100},   {0x59380, 44600},   {0xAF640, 87700},   {0xB0640, 88200},
        {0xB1640, 88700}, {0x15FC60, 175900}, {0x160C60, 176400}, {0x161C60, 176900},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Uac20Feedback::ToHz(c.reported, 8), c.hz) << std::hex << c.reported;
        EXPECT_NE(Uac20Feedback::ToHz(c.reported + 1, 8), c.hz) << std::hex << c.reported + 1;
    }
}

TEST(Uac20Feedback, OutOfWindowAndBrokenPacketsAreIgnored)
{
    FeedbackTransfer transfer({0x60000, 0x60000, 0x70000 /* 56 kHz */, 0x60083 /* 48016 */, 0});
    transfer.packets[1].Status = USBD_STATUS_ISO_NOT_ACCESSED_BY_HW;
    transfer.packets[4].Length = 3;
    ULONG mean = 0;
    ASSERT_TRUE(Uac20Feedback::Average(transfer.buffer.data(), transfer.packets.data(), 5,
                                       ULONG(transfer.buffer.size()), 8, 48000, &mean));
    EXPECT_EQ(mean, (48000u + 48015u) / 2);
    // A packet whose offset points past the buffer is not read.
    transfer.packets[0].Offset = 1000;
    transfer.packets[3].Offset = ULONG(transfer.buffer.size()) - 2;
    mean = 7;
    EXPECT_FALSE(Uac20Feedback::Average(transfer.buffer.data(), transfer.packets.data(), 4,
                                        ULONG(transfer.buffer.size()), 8, 48000, &mean));
    EXPECT_EQ(mean, 7u);
}

TEST(Uac20Feedback, MeanExactlyHalfKilohertzPerUrbOffDoubles)
{
    struct Case {
        ULONG mean;
        ULONG measured;
    };
    // ms per URB 10: s = 50.
    for (Case c :
         {Case{44150, 44200}, Case{44050, 44000}, Case{44149, 44149}, Case{44151, 44151}, Case{44100, 44100}}) {
        EXPECT_EQ(Uac20Feedback::MeasuredRate(c.mean, 44100, 10), c.measured) << c.mean;
    }
    EXPECT_EQ(Uac20Feedback::MeasuredRate(48100, 48000, 5), 48200u);
}

}  // namespace
