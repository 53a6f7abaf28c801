/*
 * Checks DescriptorBuilder's configuration output and the USBD_ParseConfigurationDescriptorEx
 * search over it. TwoInterfaceConfiguration builds two interfaces: interface 0 with a UAC1 header,
 * and interface 1 with an empty alternate 0 and an alternate 1 holding two iso endpoints. Each
 * test parses a fresh copy, some after corrupting bytes, and checks what the search finds.
 */
#include <gtest/gtest.h>
#include <usbdlib.h>

#include "qyx/usb/DescriptorBuilder.h"
#include "qyx/usb/UacDescriptors.h"

using namespace qyx::usb;

namespace {
Bytes TwoInterfaceConfiguration()
{
    DescriptorBuilder b;
    b.Device(0x1234, 0x5678).Configuration();
    b.Interface(0, 0, 1, 1, 0).Append(uac1::AcHeader({1}));
    b.Interface(1, 0, 1, 2, 0);
    b.Interface(1, 1, 1, 2, 0)
        .Append(uac1::IsoEndpoint(0x01, 0x09, 192, 1))
        .Append(uac1::IsoEndpoint(0x81, 0x11, 3, 1));
    return b.Build().configuration;
}
auto* Config(Bytes& c) { return reinterpret_cast<PUSB_CONFIGURATION_DESCRIPTOR>(c.data()); }
}  // namespace

TEST(UsbdLib, BuilderFixesCountsAndTotalLength)
{
    Bytes c = TwoInterfaceConfiguration();
    // The builder fills wTotalLength and bNumInterfaces; interface 1 counts once despite having
    // two alternates.
    EXPECT_EQ(Config(c)->wTotalLength, c.size());
    EXPECT_EQ(Config(c)->bNumInterfaces, 2);
    // Alternate 1's two endpoint descriptors are counted into its bNumEndpoints.
    auto* alt1 = USBD_ParseConfigurationDescriptorEx(Config(c), c.data(), 1, 1, -1, -1, -1);
    ASSERT_NE(alt1, nullptr);
    EXPECT_EQ(alt1->bNumEndpoints, 2);
}

TEST(UsbdLib, ParseFindsInterfacesByNumberAndAlternate)
{
    Bytes c = TwoInterfaceConfiguration();
    // Interface 0, alternate 0, class 1 and subclass 1 must all match; -1 leaves the protocol
    // open.
    auto* ac = USBD_ParseConfigurationDescriptorEx(Config(c), c.data(), 0, 0, 1, 1, -1);
    ASSERT_NE(ac, nullptr);
    EXPECT_EQ(ac->bInterfaceSubClass, 1);
    EXPECT_EQ(USBD_ParseConfigurationDescriptorEx(Config(c), c.data(), 2, 0, -1, -1, -1), nullptr);
    // Searching on from a found interface skips it.
    auto* as0 = USBD_ParseConfigurationDescriptorEx(Config(c), c.data(), 1, -1, -1, -1, -1);
    // Interface descriptors are 9 bytes, so starting just past as0 makes the search find the next
    // alternate of interface 1.
    auto* as1 = USBD_ParseConfigurationDescriptorEx(Config(c), reinterpret_cast<UCHAR*>(as0) + 9, 1, -1, -1, -1, -1);
    ASSERT_NE(as1, nullptr);
    EXPECT_EQ(as1->bAlternateSetting, 1);
}

// Parsing must end at wTotalLength, at a zero bLength and at a descriptor running past the end.
TEST(UsbdLib, ParseStopsAtBounds)
{
    struct Case {
        const char* name;
        void (*damage)(Bytes&);
    };
    const Case cases[] = {
        {"wTotalLength cuts before AS interfaces",
         [](Bytes& c) {
             // Bytes 2 and 3 are wTotalLength, little-endian; 27 ends the configuration before
             // interface 1.
             c[2] = 18 + 9;
             c[3] = 0;
         }},
        {"zero bLength before AS interfaces", [](Bytes& c) { c[18 + 9] = 0; }},
        {"descriptor longer than the rest", [](Bytes& c) { c[18 + 9] = 0xFF; }},
    };
    for (const Case& k : cases) {
        Bytes c = TwoInterfaceConfiguration();
        k.damage(c);
        // Zeros after the damage give a parser that ignored the bounds more bytes to read.
        c.resize(c.size() + 64, 0);  // trailing garbage in the buffer is never read as descriptors
        EXPECT_EQ(USBD_ParseConfigurationDescriptorEx(Config(c), c.data(), 1, -1, -1, -1, -1), nullptr) << k.name;
        // Interface 0 lies before the damage and must still be found.
        EXPECT_NE(USBD_ParseConfigurationDescriptorEx(Config(c), c.data(), 0, 0, -1, -1, -1), nullptr) << k.name;
    }
}
