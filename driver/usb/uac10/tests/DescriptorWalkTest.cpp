/*
 * Checks the descriptor walker, the bounded descriptor view and the configuration helpers against
 * hand-made bytes and a virtual UAC1 headset. The walker is driven with Next until it returns
 * false and then asked whether it stopped on a bad length. The view is probed field by field.
 * FindAudioInterface and ConfigurationLength must see only the bytes they are given.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Uac10Descriptors.h"
#include "qyx/usb/VirtualAudioDevice.h"

namespace {
using Bytes = std::vector<UCHAR>;

TEST(DescriptorWalk, StopsAtEveryMalformedLength)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int whole;
        bool malformed;
    };
    // Each case counts the descriptors Next hands out before it stops. In "runs past the end" the
    // first descriptor takes bytes 0-2 and the second claims 9 bytes where only 3 remain, so one
    // is whole and the walk is malformed. An empty buffer ends at once without being malformed.
    const Case cases[] = {
        {"two whole", {3, 0x24, 1, 2, 0x24}, 2, false},
        {"bLength zero", {3, 0x24, 1, 0, 0x24}, 1, true},
        {"bLength one", {1, 0x24}, 0, true},
        {"runs past the end", {3, 0x24, 1, 9, 0x24, 2}, 1, true},
        {"empty", {}, 0, false},
    };
    for (const Case& c : cases) {
        CDescriptorWalker walker(c.bytes.data(), static_cast<ULONG>(c.bytes.size()));
        CDescriptorView view;
        int whole = 0;
        while (walker.Next(&view)) {
            ++whole;
        }
        EXPECT_EQ(whole, c.whole) << c.name;
        EXPECT_EQ(walker.Malformed(), c.malformed) << c.name;
    }
}

TEST(DescriptorWalk, MinimumLengthThreeRefusesTwoByteDescriptors)
{
    Bytes bytes{2, 0x24};
    // The third argument raises the minimum bLength to 3, so a two-byte descriptor is malformed
    // here, although the default accepts one, as in "two whole" above.
    CDescriptorWalker walker(bytes.data(), 2, 3);
    CDescriptorView view;
    EXPECT_FALSE(walker.Next(&view));
    EXPECT_TRUE(walker.Malformed());
}

TEST(DescriptorWalk, FieldsBeyondBLengthAreAbsent)
{
    // bLength 4 inside a longer buffer: byte 4 belongs to the next descriptor.
    Bytes bytes{4, 0x24, 6, 0x11, 0x22, 0x33};
    CDescriptorView view(bytes.data(), static_cast<ULONG>(bytes.size()));
    UCHAR u8 = 0xFF;
    USHORT u16 = 0xFFFF;
    EXPECT_TRUE(view.U8(3, &u8));
    EXPECT_EQ(u8, 0x11);
    // Byte 4 lies past bLength, so the read fails and zeroes its output. U16 at offset 3 needs
    // bytes 3 and 4, so it fails too.
    EXPECT_FALSE(view.U8(4, &u8));
    EXPECT_EQ(u8, 0);
    EXPECT_FALSE(view.U16(3, &u16));
    // 0xFFFFFFFF plus 2 wraps to 1 in 32 bits, and the check must still refuse it.
    EXPECT_FALSE(view.Has(0xFFFFFFFF, 2));
    // A bLength larger than the bytes held is cut to the bytes held.
    CDescriptorView cut(bytes.data(), 3);
    // bLength is 4 but only 3 bytes are held, so the length is 3.
    EXPECT_EQ(cut.Length(), 3u);
}

TEST(DescriptorWalk, FindsTheHeadsetsAudioInterfaces)
{
    auto device = qyx::usb::MakeUac1Headset();
    const auto& config = device->Descriptors().configuration;
    auto* header = reinterpret_cast<PUSB_CONFIGURATION_DESCRIPTOR>(const_cast<UCHAR*>(config.data()));
    ULONG total = ConfigurationLength(header, static_cast<ULONG>(config.size()));
    ASSERT_EQ(total, config.size());
    auto* control = FindAudioInterface(config.data(), total, 0, kAudioControlSubclass);
    ASSERT_NE(control, nullptr);
    auto* streaming = FindAudioInterface(config.data(), total, 0, kAudioStreamingSubclass);
    ASSERT_NE(streaming, nullptr);
    EXPECT_GT(reinterpret_cast<const UCHAR*>(streaming), reinterpret_cast<const UCHAR*>(control));
    // A configuration cut short in the middle of a descriptor finds nothing past the cut.
    ULONG cut = static_cast<ULONG>(reinterpret_cast<const UCHAR*>(control) - config.data()) + 4;
    // The cut ends four bytes into the AudioControl interface descriptor, so that descriptor is no
    // longer whole and the search finds nothing.
    EXPECT_EQ(FindAudioInterface(config.data(), cut, 0, kAudioControlSubclass), nullptr);
    // Eight bytes cannot hold the nine-byte configuration header, so the length is 0.
    EXPECT_EQ(ConfigurationLength(header, 8), 0u);
}

}  // namespace
