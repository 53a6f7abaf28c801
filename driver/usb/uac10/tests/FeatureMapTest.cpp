/*
 * Tests how the feature-unit control map turns a Class 1.0 feature unit descriptor, and an
 * optional extension block, into per-control channel counts and channel numbers. Each test builds
 * descriptor bytes and wraps them in a Map that holds both the bytes and the map over them. It
 * then queries ChannelCount, ResolveChannel, RangeChannel and HasControl. Malformed descriptors
 * and extension blocks must be refused with a status, never read past.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Uac10FeatureMap.h"
#include "Uac10Requests.h"
#include "qyx/usb/UacDescriptors.h"

namespace {
using qyx::usb::Bytes;
using qyx::usb::uac1::Bit;

// bytes is declared before map, so it is built first and the view handed to map points into its
// storage. Reordering the members would build the map over a vector not yet constructed.
struct Map {
    explicit Map(Bytes d, const FeatureExtension* ext = nullptr)
        : bytes(std::move(d)), map(CDescriptorView(bytes.data(), static_cast<ULONG>(bytes.size())), ext)
    {}
    Bytes bytes;
    CFeatureControlMap map;
};

// Builds a feature unit with id 2, fed by entity 1, using controlSize bytes per bmaControls entry,
// with the master's entry first.
Bytes Feature(UCHAR controlSize, std::vector<uint32_t> controls)
{
    return qyx::usb::uac1::FeatureUnit(2, 1, controlSize, std::move(controls));
}

TEST(FeatureMap, SevenOneVolumeChannelNumbers)
{
    // Nine entries: mute on the master and volume on channels 1 to 8. That gives volume eight
    // channels and mute one.
    std::vector<uint32_t> controls(9, Bit(FeatureVolume));
    controls[0] = Bit(FeatureMute);
    Map m(Feature(1, controls));
    ULONG count = 0;
    ASSERT_EQ(m.map.ChannelCount(FeatureVolume, &count), STATUS_SUCCESS);
    EXPECT_EQ(count, 8u);
    // Indices 4 and 5 resolve to channels 7 and 8, and indices 6 and 7 to channels 5 and 6. Index
    // 8 is past the count and is refused.
    const UCHAR expected[] = {1, 2, 3, 4, 7, 8, 5, 6};
    for (ULONG i = 0; i < 8; ++i) {
        UCHAR channel = 0;
        ASSERT_EQ(m.map.ResolveChannel(FeatureVolume, i, &channel), STATUS_SUCCESS);
        EXPECT_EQ(channel, expected[i]) << i;
    }
    UCHAR channel;
    EXPECT_EQ(m.map.ResolveChannel(FeatureVolume, 8, &channel), STATUS_INVALID_PARAMETER);
    // Volume's range is read on channel 1.
    EXPECT_EQ(m.map.RangeChannel(FeatureVolume), 1);
    // Mute lives on the master only.
    ASSERT_EQ(m.map.ChannelCount(FeatureMute, &count), STATUS_SUCCESS);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(m.map.ResolveChannel(FeatureMute, 0, &channel), STATUS_SUCCESS);
    EXPECT_EQ(channel, 0);
    EXPECT_EQ(m.map.RangeChannel(FeatureMute), 0);
}

TEST(FeatureMap, SingleChannelControlOnMasterOrChannelOne)
{
    UCHAR channel = 0xFF;
    ULONG count = 0;
    Map master(Feature(1, {Bit(FeatureVolume), 0, 0}));
    ASSERT_EQ(master.map.ResolveChannel(FeatureVolume, 0, &channel), STATUS_SUCCESS);
    EXPECT_EQ(channel, 0);
    // With volume only on channel 1 there is one channel, and it resolves to 1 rather than to the
    // master.
    Map mono(Feature(1, {0, Bit(FeatureVolume)}));
    ASSERT_EQ(mono.map.ChannelCount(FeatureVolume, &count), STATUS_SUCCESS);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(mono.map.ResolveChannel(FeatureVolume, 0, &channel), STATUS_SUCCESS);
    EXPECT_EQ(channel, 1);
    Map absent(Feature(1, {0, 0}));
    // A control on no entry fails with STATUS_UNSUCCESSFUL and still zeroes the count.
    EXPECT_EQ(absent.map.ChannelCount(FeatureVolume, &count), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(absent.map.HasControl(FeatureVolume));
}

TEST(FeatureMap, MalformedDescriptorsAreRefusedWithoutReadingPastThem)
{
    ULONG count;
    UCHAR channel;
    // bControlSize 0 would divide by zero.
    Map zero(Bytes{8, 0x24, 6, 2, 1, 0, 0x03, 0});
    EXPECT_FALSE(zero.map.IsValid());
    EXPECT_EQ(zero.map.ChannelCount(FeatureVolume, &count), STATUS_INVALID_PARAMETER);
    EXPECT_FALSE(zero.map.HasControl(FeatureVolume));
    // Master entry only, whose mute bit is clear: the fallback to channel 1 must not read the
    // iFeature byte (bit 0 set) as an entry.
    Map masterOnly(Bytes{8, 0x24, 6, 2, 1, 1, 0x02, 0x01});
    // bLength 8 leaves room for exactly one one-byte entry (0x02, volume) between the six-byte
    // head and the trailing iFeature byte.
    EXPECT_EQ(masterOnly.map.EntryCount(), 1u);
    EXPECT_EQ(masterOnly.map.ChannelCount(FeatureMute, &count), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(masterOnly.map.ResolveChannel(FeatureMute, 0, &channel), STATUS_UNSUCCESSFUL);
    // iFeature with bit 1 set does not add a volume channel.
    Map stereo(Bytes{10, 0x24, 6, 2, 1, 1, 0x02, 0x02, 0x02, 0x02});
    // Three 0x02 entries (master and two channels) plus an iFeature of 0x02 give two volume
    // channels, not three.
    ASSERT_EQ(stereo.map.ChannelCount(FeatureVolume, &count), STATUS_SUCCESS);
    EXPECT_EQ(count, 2u);
    // Too short to hold bControlSize.
    Map stub(Bytes{5, 0x24, 6, 2, 1});
    // bControlSize would sit at byte 5, one past these five bytes.
    EXPECT_FALSE(stub.map.IsValid());
    // 2-byte entries: loudness is bit 9.
    Map wide(Feature(2, {Bit(FeatureLoudness), 0}));
    EXPECT_TRUE(wide.map.HasControl(FeatureLoudness));
    // Masking to the low byte drops bit 9, so a one-byte entry cannot announce loudness.
    Map narrow(Feature(1, {Bit(FeatureLoudness) & 0xFF}));
    EXPECT_FALSE(narrow.map.HasControl(FeatureLoudness));
}

TEST(FeatureMap, ExtensionBlockIsCheckedAndDrivesVendorControls)
{
    // Header of 16 ignored bytes, length, control size 2, bitmaps master + 2 channels.
    Bytes block(25, 0);
    block[16] = 25;
    block[18] = 2;
    block[19 + 2 * 2 + 1] = 0x08;  // channel 2 has bit 11 (selector 0x8C)
    FeatureExtension ext{};
    // Bitmaps start at byte 19, two bytes each: (25 - 19) / 2 = 3.
    ASSERT_EQ(ParseFeatureExtension(block.data(), 25, &ext), STATUS_SUCCESS);
    EXPECT_EQ(ext.BitmapCount, 3u);
    Map m(Feature(1, {Bit(FeatureMute), 0, 0}), &ext);
    ULONG count = 0;
    ASSERT_EQ(m.map.ChannelCount(FeatureVendor25, &count), STATUS_SUCCESS);
    EXPECT_EQ(count, 1u);
    UCHAR channel = 0;
    // The vendor control counts one channel yet resolves to no channel number.
    EXPECT_EQ(m.map.ResolveChannel(FeatureVendor25, 0, &channel), STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(m.map.HasControl(FeatureVendor25));
    EXPECT_EQ(m.map.RangeChannel(FeatureVendor25), 0);
    Map without(Feature(1, {Bit(FeatureMute)}));
    // With no extension block, the vendor control's count is refused rather than reported as
    // absent.
    EXPECT_EQ(without.map.ChannelCount(FeatureVendor25, &count), STATUS_INVALID_PARAMETER);

    const struct {
        const char* name;
        ULONG received;
        USHORT length;
        UCHAR size;
    } bad[] = {{"short header", 18, 25, 2},
               {"length beyond answer", 25, 40, 2},
               {"length below header", 25, 10, 2},
               {"control size 0", 25, 25, 0}};
    // Each copy rewrites the little-endian length at bytes 16-17 and the control size at byte 18.
    // Each of these is refused: a received size below the 19-byte header, a length beyond what was
    // received, a length below the header, and control size 0.
    for (const auto& b : bad) {
        Bytes copy = block;
        copy[16] = static_cast<UCHAR>(b.length);
        copy[17] = static_cast<UCHAR>(b.length >> 8);
        copy[18] = b.size;
        EXPECT_EQ(ParseFeatureExtension(copy.data(), b.received, &ext), STATUS_INVALID_PARAMETER) << b.name;
    }
}

}  // namespace
