/*
 * Drives UAC 1 and UAC 2 class and vendor control requests through the stack into the virtual
 * devices' audio models. The tests check the bytes returned, the state the model keeps, its
 * request log and which requests stall. Requests use class addressing: wValue holds the control
 * selector in the high byte and the channel in the low byte; wIndex holds the entity id in the
 * high byte and the interface or endpoint in the low byte. A stall reaches the test as
 * STATUS_UNSUCCESSFUL from Request.
 */
#include <gtest/gtest.h>

#include "StackTestSupport.h"

using namespace qyx::usb;
using namespace qyx::usb::test;

namespace {
// Shorthand for the URB functions of interface-directed class and vendor requests.
constexpr USHORT kClass = URB_FUNCTION_CLASS_INTERFACE, kVendor = URB_FUNCTION_VENDOR_INTERFACE;
}

TEST(Uac1Requests, FeatureValuesPersistAndRangesAnswer)
{
    StackFixture f(MakeUac1SoundCard51());
    std::vector<uint8_t> set{0x00, 0xEC};  // -20 dB on channel 3
    ASSERT_EQ(f.Request(kClass, false, UAC1_SET_CUR, 0x0203, 0x0200, set), STATUS_SUCCESS);
    std::vector<uint8_t> get(2);
    ASSERT_EQ(f.Request(kClass, true, UAC1_GET_CUR, 0x0203, 0x0200, get), STATUS_SUCCESS);
    EXPECT_EQ(get, set);
    // Bytes 00 EC are little-endian 0xEC00, which as signed 16 bits is -0x1400: -20 dB in 1/256 dB
    // steps.
    EXPECT_EQ(f.device->Audio().SignedValue(2, FU_VOLUME, 3), -0x1400);

    // Minimum -0x2000, maximum 0x0600, resolution 0x0080, read back below on channel 1.
    f.device->Audio().SetRange(2, FU_VOLUME, -0x2000, 0x0600, 0x0080);
    struct Case {
        UCHAR request;
        std::vector<uint8_t> expected;
    };
    for (const Case& c :
         {Case{UAC1_GET_MAX, {0x00, 0x06}}, Case{UAC1_GET_MIN, {0x00, 0xE0}}, Case{UAC1_GET_RES, {0x80, 0x00}}}) {
        std::vector<uint8_t> v(2);
        ASSERT_EQ(f.Request(kClass, true, c.request, 0x0201, 0x0200, v), STATUS_SUCCESS);
        EXPECT_EQ(v, c.expected);
    }
    // Bass lives on the master only; a request on channel 1 stalls.
    std::vector<uint8_t> bass{0xF8};
    EXPECT_EQ(f.Request(kClass, false, UAC1_SET_CUR, 0x0300, 0x0200, bass), STATUS_SUCCESS);
    // 0xF8 read as a signed byte is -8.
    EXPECT_EQ(f.device->Audio().SignedValue(2, FU_BASS, 0), -8);
    EXPECT_EQ(f.Request(kClass, false, UAC1_SET_CUR, 0x0301, 0x0200, bass), STATUS_UNSUCCESSFUL);
}

// Channels 5 and 6 arrive as 7 and 8: the log keeps the channel numbers as received.
TEST(Uac1Requests, LogRecordsChannelNumbersAsSent)
{
    StackFixture f(MakeUac1SoundCard51());
    std::vector<uint8_t> v(2);
    // The result is ignored; only the log entry is checked.
    f.Request(kClass, true, UAC1_GET_CUR, 0x0207, 0x0200, v);  // entry 7 does not exist on a 6-channel unit
    // 0xA1 is a class IN request to an interface; nullopt for wValue matches any control and
    // channel.
    auto log = f.device->Requests({0xA1, UAC1_GET_CUR, std::nullopt, 0x0200});
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].setup.Channel(), 7);
    EXPECT_EQ(log[0].status, USBD_STATUS_STALL_PID);
}

TEST(Uac1Requests, SelectorMixerAndExtensionBlock)
{
    StackFixture f(MakeUac1SoundCard51());
    std::vector<uint8_t> pin{2};
    // Selector unit 7 takes a one-byte pin number with control 0 in wValue; pin 2 is accepted and
    // 3 refused.
    EXPECT_EQ(f.Request(kClass, false, UAC1_SET_CUR, 0, 0x0700, pin), STATUS_SUCCESS);
    std::vector<uint8_t> bad{3};
    EXPECT_EQ(f.Request(kClass, false, UAC1_SET_CUR, 0, 0x0700, bad), STATUS_UNSUCCESSFUL);
    std::vector<uint8_t> cur(1);
    ASSERT_EQ(f.Request(kClass, true, UAC1_GET_CUR, 0, 0x0700, cur), STATUS_SUCCESS);
    EXPECT_EQ(cur[0], 2);

    // Extension block: 0x8C is bit 11 of the 16-bit bitmaps; vendor selectors use the vendor function.
    f.device->Audio().SetExtensionBlock(2, {1u << 11, 0, 0});
    std::vector<uint8_t> length(2);
    // Reading 2 bytes at offset 0x10 yields the block's length: 19 header bytes plus three 16-bit
    // bitmaps, one per value given to SetExtensionBlock.
    ASSERT_EQ(f.Request(kClass, true, UAC1_GET_MEM, 0x0010, 0x0200, length), STATUS_SUCCESS);
    const uint16_t l = GetU16(length.data());
    EXPECT_EQ(l, 19 + 2 * 3);
    std::vector<uint8_t> block(l);
    // The whole block from offset 0; the first bitmap starts at byte 19.
    ASSERT_EQ(f.Request(kClass, true, UAC1_GET_MEM, 0x0000, 0x0200, block), STATUS_SUCCESS);
    EXPECT_EQ(block[18], 2);
    EXPECT_EQ(GetU16(&block[19]), 1u << 11);
    std::vector<uint8_t> effect{1, 2, 3, 4};
    // Selector 0x8C on channel 0 is accepted because bit 11 is set; the same selector on channel 1
    // is refused.
    EXPECT_EQ(f.Request(kVendor, false, UAC1_SET_CUR, 0x8C00, 0x0200, effect), STATUS_SUCCESS);
    EXPECT_EQ(f.Request(kVendor, false, UAC1_SET_CUR, 0x8C01, 0x0200, effect), STATUS_UNSUCCESSFUL);
    std::vector<uint8_t> back(4);
    ASSERT_EQ(f.Request(kVendor, true, UAC1_GET_CUR, 0x8C00, 0x0200, back), STATUS_SUCCESS);
    EXPECT_EQ(back, effect);
}

TEST(Uac1Requests, VendorTerminalRequests)
{
    StackFixture f(MakeUac1Headset());
    std::vector<uint8_t> first(9);
    // Vendor bRequest 0x81 IN on terminal 3 with wValue 0x02FF; byte 0 is the jack count.
    ASSERT_EQ(f.Request(kVendor, true, 0x81, 0x02FF, 0x0300, first), STATUS_SUCCESS);
    EXPECT_EQ(first[0], 1);  // one jack
    std::vector<uint8_t> status(6);
    ASSERT_EQ(f.Request(kVendor, true, 0x81, 0x0200, 0x0300, status), STATUS_SUCCESS);
    EXPECT_EQ(GetU32(&status[1]), 0x3u);

    std::vector<uint8_t> count(2);
    // A 2-byte read returns only the entry count; the longer read brings the count, then 2 entries
    // of 6 bytes.
    ASSERT_EQ(f.Request(kVendor, true, 0x86, 0x0800, 0x0300, count), STATUS_SUCCESS);
    EXPECT_EQ(GetU16(count.data()), 2);
    std::vector<uint8_t> list(2 + 6 * 2);
    ASSERT_EQ(f.Request(kVendor, true, 0x86, 0x0800, 0x0300, list), STATUS_SUCCESS);
    EXPECT_EQ(GetU16(&list[2]), 0x0301);
    // The write uses bRequest 0x81 as well, OUT.
    std::vector<uint8_t> select{0x01, 0x03};
    // {0x01, 0x03} is 0x0301 little-endian, the terminal type the model then reports.
    ASSERT_EQ(f.Request(kVendor, false, 0x81, 0x0800, 0x0300, select), STATUS_SUCCESS);
    EXPECT_EQ(f.device->Audio().CurrentTerminalType(3), 0x0301);
    // A terminal without jack data stalls these (the driver's normal fallback).
    std::vector<uint8_t> none(9);
    EXPECT_EQ(f.Request(kVendor, true, 0x81, 0x02FF, 0x0600, none), STATUS_UNSUCCESSFUL);
}

TEST(Uac1Requests, EndpointSamplingFrequency)
{
    StackFixture f(MakeUac1Headset());
    f.Configure();
    f.SelectInterface(1, 1);
    std::vector<uint8_t> rate{0x44, 0xAC, 0x00};  // 44100
    // Endpoint request: wIndex is the endpoint address, control 1 takes the rate as three
    // little-endian bytes.
    EXPECT_EQ(f.Request(URB_FUNCTION_CLASS_ENDPOINT, false, UAC1_SET_CUR, 0x0100, 0x01, rate), STATUS_SUCCESS);
    EXPECT_EQ(f.device->Audio().EndpointRate(0x01), 44100u);
    // The new rate reaches the sink endpoint's stream format as well as the control model.
    EXPECT_EQ(f.device->EndpointAs<AudioSink>(0x01)->Format().rateHz, 44100u);
    std::vector<uint8_t> unsupported{0x00, 0x77, 0x01};  // 96000
    EXPECT_EQ(f.Request(URB_FUNCTION_CLASS_ENDPOINT, false, UAC1_SET_CUR, 0x0100, 0x01, unsupported),
              STATUS_UNSUCCESSFUL);
    // 0x22 is a class OUT request to an endpoint; both SETs are logged, the refused one included.
    EXPECT_EQ(f.device->Requests({0x22, UAC1_SET_CUR, 0x0100, 0x01}).size(), 2u);
}

TEST(Uac2Requests, ClockSourceRangesAndRate)
{
    StackFixture f(MakeUac2Dac());
    std::vector<uint8_t> first(14);
    // 14 bytes hold the 2-byte sub-range count and one 12-byte min/max/res triple.
    ASSERT_EQ(f.Request(kClass, true, UAC2_RANGE, 0x0100, 0x0A00, first), STATUS_SUCCESS);
    const uint16_t n = GetU16(first.data());
    EXPECT_EQ(n, 6);
    EXPECT_EQ(GetU32(&first[2]), 44100u);
    // Second read sized for all n sub-ranges; sub-range 5 starts at byte 2 + 60.
    std::vector<uint8_t> all(2 + 12 * n);
    ASSERT_EQ(f.Request(kClass, true, UAC2_RANGE, 0x0100, 0x0A00, all), STATUS_SUCCESS);
    EXPECT_EQ(GetU32(&all[2 + 12 * 5]), 192000u);

    std::vector<uint8_t> rate(4);
    PutU32(rate, 96000);
    // PutU32 appends, so the four placeholder bytes are dropped, leaving only the encoded rate.
    rate.erase(rate.begin(), rate.begin() + 4);
    ASSERT_EQ(f.Request(kClass, false, UAC2_CUR, 0x0100, 0x0A00, rate), STATUS_SUCCESS);
    EXPECT_EQ(f.device->Audio().ClockRate(10), 96000u);
    std::vector<uint8_t> valid(1);
    // Control 2 of the clock source returns a one-byte validity flag.
    ASSERT_EQ(f.Request(kClass, true, UAC2_CUR, 0x0200, 0x0A00, valid), STATUS_SUCCESS);
    EXPECT_EQ(valid[0], 1);

    f.device->Audio().SetClockRanges(10, {{44100, 48000, 1}});  // continuous: the driver must refuse it
    std::vector<uint8_t> r(14);
    ASSERT_EQ(f.Request(kClass, true, UAC2_RANGE, 0x0100, 0x0A00, r), STATUS_SUCCESS);
    // The model answers the continuous range as given, so min and max differ.
    EXPECT_NE(GetU32(&r[2]), GetU32(&r[6]));
}

TEST(Uac2Requests, FeatureConnectorAndAlternateSettings)
{
    StackFixture f(MakeUac2Dac());
    std::vector<uint8_t> range(8);
    // 8 bytes: a count plus one sub-range of three 16-bit values; -0x3C00 is -60 dB in 1/256 dB
    // steps.
    ASSERT_EQ(f.Request(kClass, true, UAC2_RANGE, 0x0201, 0x0200, range), STATUS_SUCCESS);
    EXPECT_EQ(GetU16(range.data()), 1);  // exactly one sub-range
    EXPECT_EQ(int16_t(GetU16(&range[2])), -0x3C00);
    std::vector<uint8_t> mute{1};
    // Mute is accepted on the master channel and refused on channel 1.
    EXPECT_EQ(f.Request(kClass, false, UAC2_CUR, 0x0100, 0x0200, mute), STATUS_SUCCESS);
    EXPECT_EQ(f.Request(kClass, false, UAC2_CUR, 0x0101, 0x0200, mute), STATUS_UNSUCCESSFUL);

    std::vector<uint8_t> connector(6);
    // Connector CUR on entity 3: a channel count byte, then a 32-bit channel bitmap.
    ASSERT_EQ(f.Request(kClass, true, UAC2_CUR, 0x0200, 0x0300, connector), STATUS_SUCCESS);
    EXPECT_EQ(connector[0], 2);
    EXPECT_EQ(GetU32(&connector[1]), 0x3u);

    f.device->Audio().SetValidAltSettings(1, {0, 2});
    std::vector<uint8_t> alts(5);
    // wIndex 0x0001 addresses interface 1 itself; byte 1 is the valid-settings bitmap, with bits 0
    // and 2 for alternates 0 and 2.
    ASSERT_EQ(f.Request(kClass, true, UAC2_CUR, 0x0200, 0x0001, alts), STATUS_SUCCESS);
    EXPECT_EQ(alts[1], 0b101);
}

// A test can override single answers, e.g. a RANGE with two sub-ranges that the driver must refuse.
TEST(Uac2Requests, HandlerOverridesAnswer)
{
    StackFixture f(MakeUac2Dac());
    // Handlers added first are consulted before the model's own; NotMine passes the request on.
    f.device->AddHandlerFirst([](const SetupPacket& s, Bytes& data) {
        if (s.bRequest != UAC2_RANGE || s.wValue != 0x0201) return RequestOutcome::NotMine;
        // The count field claims two sub-ranges.
        data = {2, 0, 0x00, 0xC4, 0x00, 0x00, 0x00, 0x01};
        return RequestOutcome::Handled;
    });
    std::vector<uint8_t> range(8);
    ASSERT_EQ(f.Request(kClass, true, UAC2_RANGE, 0x0201, 0x0200, range), STATUS_SUCCESS);
    EXPECT_EQ(GetU16(range.data()), 2);
    std::vector<uint8_t> cur(2);
    EXPECT_EQ(f.Request(kClass, true, UAC2_CUR, 0x0201, 0x0200, cur), STATUS_SUCCESS);  // others unchanged
}
