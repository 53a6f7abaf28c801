/*
 * Tests the descriptor walks of StreamDescriptors against a configuration built by
 * DescriptorBuilder. Interface 1, alternate 1, puts a feedback endpoint 0x81 ahead of the data
 * endpoint 0x01, so the lookup must choose by endpoint rather than by position. PacketsPerMs turns
 * the data endpoint's bInterval and the bus speed into packets per millisecond.
 * FindStreamingInterface and FindEndpoint must stop at wTotalLength, at a too-short bLength and at
 * a zero length.
 */
#include <gtest/gtest.h>

#include "StreamDescriptors.h"
#include "qyx/usb/DescriptorBuilder.h"
#include "qyx/usb/UacDescriptors.h"

using namespace qyx::usb;

namespace {

// The interval argument sets bInterval, and firstAttributes sets bmAttributes, both on endpoint
// 0x01, which follows the feedback endpoint.
Bytes Config(uint8_t interval, uint8_t firstAttributes = 0x05)
{
    DescriptorBuilder b;
    b.Device(0x6A10, 0x0999).Configuration();
    b.Interface(0, 0, 1, 1, 0);
    b.Interface(1, 0, 1, 2, 0);
    b.Interface(1, 1, 1, 2, 0)
        .Append(uac1::AsGeneral(1))
        .Endpoint(0x81, 0x11, 4, 4)  // feedback first: not the data endpoint
        .Endpoint(0x01, firstAttributes, 200, interval);
    return b.Build().configuration;
}

PUSB_CONFIGURATION_DESCRIPTOR View(Bytes& b) { return reinterpret_cast<PUSB_CONFIGURATION_DESCRIPTOR>(b.data()); }

}  // namespace

TEST(StreamDescriptors, PacketsPerMsFollowsTheDataEndpoint)
{
    const struct {
        uint8_t interval;
        BOOLEAN highSpeed;
        ULONG expected;
    } cases[] = {{1, TRUE, 8}, {2, TRUE, 4},  {3, TRUE, 2},  {4, TRUE, 1}, {0, TRUE, 0},
                 {5, TRUE, 0}, {16, TRUE, 0}, {1, FALSE, 1}, {0, FALSE, 1}};
    for (auto& c : cases) {
        Bytes b = Config(c.interval);
        EXPECT_EQ(StreamDescriptors::PacketsPerMs(View(b), 1, 1, c.highSpeed), c.expected)
            << int(c.interval) << " " << int(c.highSpeed);
    }
    // With attributes 0x02 the data endpoint is bulk rather than isochronous, and the result falls
    // back to 1 even at high speed.
    Bytes bulk = Config(1, 0x02);
    EXPECT_EQ(StreamDescriptors::PacketsPerMs(View(bulk), 1, 1, TRUE), 1u);
    // An alternate setting that does not exist also yields 1, not 0.
    EXPECT_EQ(StreamDescriptors::PacketsPerMs(View(bulk), 1, 7, TRUE), 1u);  // no such setting
}

TEST(StreamDescriptors, WalksStayInsideTheDescriptor)
{
    Bytes b = Config(1);
    auto* iface = StreamDescriptors::FindStreamingInterface(View(b), 1, 1);
    ASSERT_NE(iface, nullptr);
    ASSERT_NE(StreamDescriptors::FindEndpoint(View(b), iface, 1), nullptr);
    EXPECT_EQ(StreamDescriptors::FindEndpoint(View(b), iface, 1)->wMaxPacketSize, 200);
    EXPECT_EQ(StreamDescriptors::FindEndpoint(View(b), iface, 2), nullptr);

    // The last endpoint cut off by wTotalLength, then one whose bLength is too short.
    Bytes cut = b;
    // Data endpoint 0x01 is the last 7 bytes, so cutting 3 bytes from wTotalLength leaves it only
    // partly inside the stated length.
    View(cut)->wTotalLength = USHORT(cut.size() - 3);
    iface = StreamDescriptors::FindStreamingInterface(View(cut), 1, 1);
    EXPECT_EQ(StreamDescriptors::FindEndpoint(View(cut), iface, 1), nullptr);
    Bytes shortEndpoint = b;
    // The data endpoint starts 7 bytes from the end, so this byte is its bLength.
    shortEndpoint[shortEndpoint.size() - 7] = 4;  // bLength 4 < 7
    iface = StreamDescriptors::FindStreamingInterface(View(shortEndpoint), 1, 1);
    EXPECT_EQ(StreamDescriptors::FindEndpoint(View(shortEndpoint), iface, 1), nullptr);

    Bytes zero = b;
    // Offset 9 is the first byte after the 9-byte configuration descriptor.
    zero[9] = 0;  // first interface descriptor with bLength 0 ends the walk
    EXPECT_EQ(StreamDescriptors::FindStreamingInterface(View(zero), 1, 1), nullptr);
    // A null configuration yields null instead of being dereferenced.
    EXPECT_EQ(StreamDescriptors::FindStreamingInterface(nullptr, 1, 1), nullptr);
}
