/*
 * Tests the chip device models byte by byte against what a driver reads from them. It checks the
 * fixed RAVX configuration layout, the identification string, vendor probes and HID codec register
 * writes through a StackFixture, and each family's identification prefix and registers. It also
 * checks the endpoint sizes of each streaming alternate and the audio control topology, parsed
 * from the configuration descriptor by two local walkers.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "StackTestSupport.h"
#include "qyx/usb/ChipDevices.h"
#include "qyx/usb/UacDescriptors.h"

using namespace qyx::usb;
using namespace qyx::usb::test;

// The driver patches the RAVX configuration by offset, so the layout is fixed byte for byte.
TEST(ChipDevices, RavxConfigurationLayout)
{
    ChipDevice chip = MakeRavxDevice();
    const Bytes& c = chip.device->Descriptors().configuration;
    // length and type are checked for each entry; subtype is checked only when nonzero.
    struct Entry {
        size_t offset;
        uint8_t length, type, subtype;
    };
    // Each offset plus its length gives the next offset, for example 9 + 9 = 18 and 18 + 10 = 28.
    // The jumps from 227 onward are the 46-byte alternate blocks.
    const Entry layout[] = {
        {0, 9, 2, 0},       {9, 9, 4, 0},       {18, 10, 0x24, 1},  {28, 12, 0x24, 2},  {40, 12, 0x24, 2},
        {52, 10, 0x24, 6},  {62, 10, 0x24, 6},  {72, 25, 0x24, 4},  {97, 16, 0x24, 6},  {113, 9, 0x24, 3},
        {122, 13, 0x24, 4}, {135, 9, 0x24, 3},  {144, 10, 0x24, 5}, {154, 12, 0x24, 2}, {166, 10, 0x24, 6},
        {176, 10, 0x24, 6}, {186, 12, 0x24, 2}, {198, 10, 0x24, 6}, {208, 10, 0x24, 6}, {218, 9, 4, 0},
        {227, 9, 4, 0},     {273, 9, 4, 0},     {319, 9, 4, 0},     {365, 9, 4, 0},     {411, 9, 4, 0},
        {454, 9, 4, 0},     {509, 9, 4, 0},
    };
    for (const Entry& e : layout) {
        // Asserting first keeps the reads up to offset + 2 inside the buffer.
        ASSERT_LT(e.offset + 2, c.size());
        EXPECT_EQ(c[e.offset], e.length) << e.offset;
        EXPECT_EQ(c[e.offset + 1], e.type) << e.offset;
        if (e.subtype) {
            EXPECT_EQ(c[e.offset + 2], e.subtype) << e.offset;
        }
    }
    // Offsets 35 and 36 are bytes 7 and 8 of the input terminal at 28, its channel count and its
    // channel-config word.
    EXPECT_EQ(c[35], 8);
    EXPECT_EQ(GetU16(&c[36]), 0x063F);
    EXPECT_EQ(c[52 + 3], 8);           // FU 8
    EXPECT_EQ(c[97 + 3], 13);          // output FU 13, 8 channels of 1 byte
    EXPECT_EQ(c[113 + 3], 3);          // OT 3
    // The offset skips the 9-byte interface and the 7-byte general descriptor; byte 7 of the
    // format descriptor counts its rates.
    EXPECT_EQ(c[411 + 9 + 7 + 7], 1);  // alternate 5 has one rate
    EXPECT_EQ(c[509 + 2], 3);          // HID interface 3
    const uint8_t altChannels[] = {8, 2, 4, 6};
    // Alternates start at 227, 273, 319 and 365; byte 4 of each format descriptor is its channel
    // count.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c[227 + 46 * i + 9 + 7 + 4], altChannels[i]);
}

TEST(ChipDevices, RavxIdentificationProbeAndCodec)
{
    ChipDevice chip = MakeRavxDevice();
    StackFixture f(std::move(chip.device));
    std::vector<uint8_t> id(104);
    ASSERT_EQ(f.GetString(0x50, id), STATUS_SUCCESS);
    // Bytes 2 to 7 follow the 2-byte string descriptor header.
    EXPECT_EQ(std::vector<uint8_t>(id.begin() + 2, id.begin() + 8), (std::vector<uint8_t>{0x0B, 0, 0x05, 0, 0x50, 0}));
    std::vector<uint8_t> r9(1), r8(1);
    ASSERT_EQ(f.Request(URB_FUNCTION_VENDOR_OTHER, true, 0x81, 0, 9, r9), STATUS_SUCCESS);
    ASSERT_EQ(f.Request(URB_FUNCTION_VENDOR_OTHER, true, 0x81, 0, 8, r8), STATUS_SUCCESS);
    EXPECT_EQ(r9[0], 0x9F);
    EXPECT_EQ(r8[0] & 0x63, 3);
    // 0xC3 is a device-to-host vendor request to "other"; the probe for index 9 is logged exactly
    // once.
    EXPECT_EQ(f.device->Requests({0xC3, 0x81, 0, 9}).size(), 1u);

    std::vector<uint8_t> report{0x20, 0x00, 0x60, 0};  // register 0: 96 kHz
    // Request 0x09 with wValue 0x0200 is a HID SET_REPORT for an output report, sent to interface
    // 3.
    ASSERT_EQ(f.Request(URB_FUNCTION_CLASS_INTERFACE, false, 0x09, 0x0200, 3, report), STATUS_SUCCESS);
    EXPECT_EQ(chip.codec->Register(0), 0x6000);
    EXPECT_EQ(f.device->Audio().EndpointRate(0x01), 96000u);
    std::vector<uint8_t> bad{0x20, 0, 0, 6};  // no register 6
    EXPECT_EQ(f.Request(URB_FUNCTION_CLASS_INTERFACE, false, 0x09, 0x0200, 3, bad), STATUS_UNSUCCESSFUL);
    chip.codec->SetPlaybackPasses(false);
    std::vector<uint8_t> jack(3);
    // A HID GET_REPORT for an input report; with playback passes off, bit 0x10 of the first byte
    // reads clear.
    ASSERT_EQ(f.Request(URB_FUNCTION_CLASS_INTERFACE, true, 0x01, 0x0100, 3, jack), STATUS_SUCCESS);
    EXPECT_EQ(jack[0] & 0x10, 0);
}

TEST(ChipDevices, FamiliesCarryTheirIdentificationAndRegisters)
{
    struct Case {
        const char* name;
        ChipDevice (*make)();
        const char16_t* prefix;
    };
    // Each family's identification string must begin with its prefix.
    for (const Case& k : {Case{"MOLK", [] { return MakeMolkDevice(); }, u"MOLK"},
                          Case{"TIRP", [] { return MakeTirpDevice(); }, u"TIRP"},
                          Case{"417R", [] { return Make417rDevice(); }, u"DVQ758K"},
                          Case{"GADE", [] { return MakeGadeDevice(); }, u"DVQ746"}}) {
        ChipDevice chip = k.make();
        const Bytes* s = chip.device->Descriptors().FindString(kIdentificationStringIndex, 0x0409);
        ASSERT_NE(s, nullptr) << k.name;
        std::u16string text;
        // Decodes the UTF-16LE text after the 2-byte header, one code unit at a time.
        for (size_t i = 2; i + 1 < s->size(); i += 2)
            text.push_back(char16_t((*s)[i] | ((*s)[i + 1] << 8)));
        EXPECT_EQ(text.rfind(k.prefix, 0), 0u) << k.name;
    }
    ChipDevice r = Make417rDevice();
    const uint8_t g = *r.registers->Get(0, 0x20, 0), h = *r.registers->Get(0, 0x1A, 0);
    // Bit 1 of register 0x20 becomes bit 3 and bits 1 to 3 of 0x1A the low bits; for example, with
    // g bit 1 clear and h 0x08, the result is 4.
    EXPECT_EQ(((g & 2) << 2) | ((h >> 1) & 7), 4);
    StackFixture f(std::move(r.device));
    std::vector<uint8_t> led{0x02};
    // The vendor write of value 5 lands in the register model under request 0x08 and index 5.
    ASSERT_EQ(f.Request(URB_FUNCTION_VENDOR_OTHER, false, 0x08, 5, 0, led), STATUS_SUCCESS);
    EXPECT_EQ(r.registers->Get(0x08, 5, 0), 0x02);

    // The variant built with true differs in register 0x1A.
    EXPECT_EQ((*Make417rDevice(true).registers->Get(0, 0x1A, 0) & 0xC1), 0x40);
    EXPECT_EQ(MakeMolkDevice().device->Audio().SignedValue(13, FU_VOLUME, 0), 0x0500);
    EXPECT_EQ(MakeTirpDevice().device->Audio().SignedValue(13, FU_VOLUME, 0), 3456);
}

TEST(ChipDevices, Class1VariantsAnswerTheirProbes)
{
    ChipDevice bezu = MakeUac1Variant(u"BEZU-01", 0x1234, 0x0001);
    EXPECT_EQ(bezu.device->VendorId(), 0x1234);
    StackFixture f(std::move(bezu.device));
    std::vector<uint8_t> v(1);
    // The probe is vendor request 0x02 with value 0x0051.
    ASSERT_EQ(f.Request(URB_FUNCTION_VENDOR_OTHER, true, 0x02, 0x0051, 0, v), STATUS_SUCCESS);
    EXPECT_EQ(v[0], 0x1F);
    // Without an identification text neither 0x50 nor 0x32 answers.
    StackFixture none(MakeUac1Variant(u"", 0x3E17, 0x596A).device);
    std::vector<uint8_t> id(104);
    EXPECT_EQ(none.GetString(0x50, id), STATUS_UNSUCCESSFUL);
}

namespace {
struct EndpointSeen {
    // refresh and synchAddress stay 0 for 7-byte endpoints.
    uint8_t interfaceNumber, alternate, address, attributes;
    uint16_t maxPacket;
    uint8_t refresh, synchAddress;
};
// Every endpoint of a configuration with the interface and alternate setting it belongs to.
std::vector<EndpointSeen> Endpoints(const Bytes& c)
{
    std::vector<EndpointSeen> seen;
    uint8_t interfaceNumber = 0, alternate = 0;
    // Steps by each descriptor's length and stops at a zero length, which would otherwise loop
    // forever.
    for (size_t at = 0; at + 1 < c.size() && c[at] != 0; at += c[at]) {
        if (c[at + 1] == USB_INTERFACE_DESCRIPTOR_TYPE) {
            interfaceNumber = c[at + 2];
            alternate = c[at + 3];
        } else if (c[at + 1] == USB_ENDPOINT_DESCRIPTOR_TYPE) {
            // 9-byte audio endpoints carry bRefresh and bSynchAddress at bytes 7 and 8.
            const bool audio = c[at] >= 9;
            seen.push_back({interfaceNumber, alternate, c[at + 2], c[at + 3], GetU16(&c[at + 4]),
                            uint8_t(audio ? c[at + 7] : 0), uint8_t(audio ? c[at + 8] : 0)});
        }
    }
    return seen;
}

void ExpectEndpoints(const char* device, const DescriptorSet& descriptors, const std::vector<EndpointSeen>& expected)
{
    SCOPED_TRACE(device);
    const std::vector<EndpointSeen> seen = Endpoints(descriptors.configuration);
    // Endpoints are compared in descriptor order; the traces name the device and the index of a
    // mismatch.
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].interfaceNumber, expected[i].interfaceNumber);
        EXPECT_EQ(seen[i].alternate, expected[i].alternate);
        EXPECT_EQ(seen[i].address, expected[i].address);
        EXPECT_EQ(seen[i].attributes, expected[i].attributes);
        EXPECT_EQ(seen[i].maxPacket, expected[i].maxPacket);
        EXPECT_EQ(seen[i].refresh, expected[i].refresh);
        EXPECT_EQ(seen[i].synchAddress, expected[i].synchAddress);
    }
}
}  // namespace

// Each streaming alternate has room for one frame more than its highest rate gives in a
// millisecond, and an asynchronous OUT endpoint names its 3-byte feedback endpoint.
TEST(ChipDevices, StreamingEndpointsFitTheirHighestRate)
{
    // Bit 0x80 marks an IN address. In the attributes, 0x03 is interrupt, 0x05 asynchronous
    // isochronous, 0x09 adaptive isochronous and 0x11 an isochronous feedback endpoint.
    constexpr uint8_t kStatus = 0x83, kOut = 0x01, kFeedback = 0x81, kIn = 0x82;
    ExpectEndpoints("headset", MakeUac1Headset()->Descriptors(),
                    {{0, 0, kStatus, 0x03, 2, 0, 0}, {1, 1, kOut, 0x09, 196, 0, 0}, {2, 1, kIn, 0x05, 98, 0, 0}});
    ExpectEndpoints("sound card 5.1", MakeUac1SoundCard51()->Descriptors(),
                    {{0, 0, kStatus, 0x03, 2, 0, 0},
                     {1, 1, kOut, 0x05, 49 * 12, 0, kFeedback},
                     {1, 1, kFeedback, 0x11, 3, 1, 0},
                     {1, 2, kOut, 0x05, 97 * 6, 0, kFeedback},
                     {1, 2, kFeedback, 0x11, 3, 1, 0},
                     {2, 1, kIn, 0x05, 196, 0, 0}});
    ExpectEndpoints("GADE", MakeGadeDevice().device->Descriptors(),
                    {{0, 0, kStatus, 0x03, 2, 0, 0},
                     {1, 1, kOut, 0x05, 196, 0, kFeedback},
                     {1, 1, kFeedback, 0x11, 3, 1, 0},
                     {2, 1, kIn, 0x05, 98, 0, 0}});
    ExpectEndpoints("417R", Make417rDevice().device->Descriptors(),
                    {{1, 1, kOut, 0x09, 196, 0, 0}, {2, 1, kIn, 0x05, 98, 0, 0}});
}

namespace {
// The audio control entities of a Class 1.0 configuration in order, as text: terminals with
// their type (and source), feature units with their source and controls per channel.
std::string ControlEntities(const Bytes& c)
{
    std::string text;
    char item[32];
    bool control = false;
    for (size_t at = 0; at + 2 < c.size() && c[at] != 0; at += c[at]) {
        const uint8_t* d = &c[at];
        // The flag follows bInterfaceSubClass, so only class-specific descriptors of an audio
        // control interface are read.
        if (d[1] == USB_INTERFACE_DESCRIPTOR_TYPE) control = d[6] == AUDIO_SUBCLASS_CONTROL;
        if (!control || d[1] != CS_INTERFACE) continue;
        if (d[2] == AC_INPUT_TERMINAL) {
            std::snprintf(item, sizeof(item), " IT%u:%04X", d[3], GetU16(d + 4));
        } else if (d[2] == AC_OUTPUT_TERMINAL) {
            // An output terminal also prints its source ID, from byte 7.
            std::snprintf(item, sizeof(item), " OT%u:%04X<%u", d[3], GetU16(d + 4), d[7]);
        } else if (d[2] == AC_FEATURE_UNIT) {
            std::snprintf(item, sizeof(item), " FU%u<%u", d[3], d[4]);
            text += item;
            const uint8_t size = d[5];
            // The last byte is not read as controls. A 10-byte unit with control size 1 reads
            // bytes 6, 7 and 8, then stops since 9 + 1 is not below 10.
            for (size_t i = 6; size && i + size < d[0]; i += size) {
                uint32_t controls = 0;
                for (uint8_t k = 0; k < size; ++k)
                    controls |= uint32_t(d[i + k]) << (8 * k);
                // Each mask prints with two hex digits per byte, so a control size of 2 prints
                // 0003.
                std::snprintf(item, sizeof(item), "%s%0*X", i == 6 ? ":" : ",", 2 * size, controls);
                text += item;
            }
            continue;
        } else {
            continue;
        }
        text += item;
    }
    return text;
}
}  // namespace

// The two-way devices share one topology and differ in the playback terminal and the controls
// of their feature units.
TEST(ChipDevices, TwoWayDevicesDeclareTheirTerminalsAndControls)
{
    EXPECT_EQ(ControlEntities(MakeUac1Headset()->Descriptors().configuration),
              " IT1:0101 FU2<1:01,02,02 OT3:0302<2 IT4:0201 FU5<4:43 OT6:0101<5");
    EXPECT_EQ(ControlEntities(Make417rDevice().device->Descriptors().configuration),
              " IT1:0101 FU2<1:03,00,00 OT3:0302<2 IT4:0201 FU5<4:03 OT6:0101<5");
    // Here the control size is 2 and the playback terminal type differs from the other two
    // devices.
    EXPECT_EQ(ControlEntities(MakeGadeDevice().device->Descriptors().configuration),
              " IT1:0101 FU2<1:0003,0000,0000 OT3:0301<2 IT4:0201 FU5<4:03 OT6:0101<5");
}
