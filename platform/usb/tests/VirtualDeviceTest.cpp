/*
 * Checks the virtual USB device at the control-transfer level through StackFixture. The tests
 * cover string and configuration descriptors, the request log, injected faults (stall, short
 * answer, disconnect), and a delayed answer that can be cancelled. They also load a descriptor set
 * back from a raw file. Each test builds a fresh headset or 5.1 sound card, so no state is carried
 * between tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "StackTestSupport.h"

using namespace qyx::usb;
using namespace qyx::usb::test;

namespace {
// Decodes a string descriptor's UTF-16LE text. It skips the 2-byte header (length and type) and
// pairs the remaining bytes. It goes by the vector's size, not by the descriptor's own length
// byte, so it relies on GetString having trimmed the buffer.
std::u16string Text(const std::vector<uint8_t>& d)
{
    std::u16string s;
    for (size_t i = 2; i + 1 < d.size(); i += 2)
        s.push_back(char16_t(d[i] | (d[i + 1] << 8)));
    return s;
}
// Matches a standard device-to-host GET_DESCRIPTOR for string index 0x50; per USB the wValue high
// byte is the descriptor type (3, string). The last field is left open, so any language ID
// matches.
const RequestMatch kIdString{0x80, USB_REQUEST_GET_DESCRIPTOR, 0x0350, std::nullopt};
}  // namespace

TEST(VirtualDevice, AnswersDescriptorsAndIdentificationString)
{
    StackFixture f(MakeUac1Headset());
    std::vector<uint8_t> d(104);
    // String 0x50 holds the identification text; "QYX-HS100" is 9 UTF-16 units, so the device
    // returns 2 + 18 bytes.
    EXPECT_EQ(f.GetString(0x50, d), STATUS_SUCCESS);
    EXPECT_EQ(Text(d), u"QYX-HS100");
    std::vector<uint8_t> none(104);
    EXPECT_EQ(f.GetString(0x32, none), STATUS_UNSUCCESSFUL);  // stalled: no string there

    UrbBuffer u;
    std::vector<uint8_t> header(9);
    // Only the 9-byte configuration header is asked for, so the device must cut its answer to the
    // requested length.
    UsbBuildGetDescriptorRequest(u.get(), sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), USB_CONFIGURATION_DESCRIPTOR_TYPE, 0,
                                 0, header.data(), nullptr, 9, nullptr);
    ASSERT_EQ(f.Run(u.get()), STATUS_SUCCESS);
    EXPECT_EQ(u.get()->UrbControlDescriptorRequest.TransferBufferLength, 9u);
    // Bytes 2 and 3 of the header are wTotalLength, which must equal the size of the whole
    // configuration the device holds.
    EXPECT_EQ(GetU16(&header[2]), f.device->Descriptors().configuration.size());
}

TEST(VirtualDevice, LogsEveryRequestWithItsFields)
{
    StackFixture f(MakeUac1Headset());
    std::vector<uint8_t> volume{0x00, 0xF6};  // -10 dB
    // The UAC1 volume SET_CUR carries the control selector and channel in wValue and the entity
    // and interface in wIndex; the two data bytes are little-endian in 1/256 dB units.
    ASSERT_EQ(f.Request(URB_FUNCTION_CLASS_INTERFACE, false, UAC1_SET_CUR, 0x0201, 0x0200, volume), STATUS_SUCCESS);
    // 0x21 is a class request to an interface, host to device. The open wValue and wIndex fields
    // let the filter match on type and request alone.
    auto log = f.device->Requests({0x21, UAC1_SET_CUR, std::nullopt, std::nullopt});
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].urbFunction, URB_FUNCTION_CLASS_INTERFACE);
    EXPECT_EQ(log[0].setup.wValue, 0x0201);
    EXPECT_EQ(log[0].setup.wIndex, 0x0200);
    EXPECT_EQ(log[0].setup.wLength, 2);
    EXPECT_EQ(log[0].data, volume);
}

TEST(VirtualDevice, FaultsReachTheCaller)
{
    struct Case {
        const char* name;
        void (*inject)(VirtualUsbDevice&);
        NTSTATUS status;
        size_t length;
    };
    // Each fault is injected into a fresh device before one GetString. The expected length is what
    // remains of the 104-byte buffer: 0 on failure, 4 when the answer is cut to 4 bytes.
    const Case cases[] = {
        {"stall", [](VirtualUsbDevice& d) { d.Stall(kIdString); }, STATUS_UNSUCCESSFUL, 0},
        {"short", [](VirtualUsbDevice& d) { d.AnswerShort(kIdString, 4); }, STATUS_SUCCESS, 4},
        {"gone", [](VirtualUsbDevice& d) { d.Disconnect(); }, STATUS_DEVICE_NOT_CONNECTED, 0},
    };
    for (const Case& c : cases) {
        StackFixture f(MakeUac1Headset());
        c.inject(*f.device);
        std::vector<uint8_t> d(104);
        EXPECT_EQ(f.GetString(0x50, d), c.status) << c.name;
        // The expected sizes show that GetString shrinks the vector to the bytes actually
        // transferred.
        EXPECT_EQ(d.size(), c.length) << c.name;
    }
}

// A delayed answer keeps the transfer pending past 500 ms; cancelling completes it as cancelled.
TEST(VirtualDevice, DelayedAnswerCanBeCancelled)
{
    StackFixture f(MakeUac1Headset());
    // The 800 ms delay is why the request is still pending at 500 ms, and why it has not answered
    // after a further 700 ms but has after another 200.
    f.device->Delay(kIdString, 800, 1);
    std::vector<uint8_t> d(104);
    UrbBuffer u;
    UsbBuildGetDescriptorRequest(u.get(), sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), USB_STRING_DESCRIPTOR_TYPE, 0x50,
                                 0x0409, d.data(), nullptr, 104, nullptr);
    std::optional<NTSTATUS> result;
    const uint64_t ticket = f.stack.Submit(u.get(), [&](NTSTATUS s) { result = s; });
    // AdvanceTo takes an absolute time in microseconds, so the later steps add their offset to
    // NowUs().
    f.stack.AdvanceTo(500 * 1000);
    EXPECT_FALSE(result);
    EXPECT_TRUE(f.stack.ControlInFlight());
    EXPECT_TRUE(f.stack.Cancel(ticket));
    EXPECT_EQ(result, STATUS_CANCELLED);
    EXPECT_EQ(u.get()->UrbHeader.Status, USBD_STATUS_CANCELED);
    // Without cancel the answer arrives after the delay.
    result.reset();
    // The delay is armed again before the second submit so that the same 800 ms timing applies to
    // it.
    f.device->Delay(kIdString, 800, 1);
    f.stack.Submit(u.get(), [&](NTSTATUS s) { result = s; });
    f.stack.AdvanceTo(f.stack.NowUs() + 700 * 1000);
    EXPECT_FALSE(result);
    f.stack.AdvanceTo(f.stack.NowUs() + 200 * 1000);
    EXPECT_EQ(result, STATUS_SUCCESS);
}

TEST(VirtualDevice, LoadsRawDescriptorFile)
{
    auto original = MakeUac1SoundCard51();
    const DescriptorSet& set = original->Descriptors();
    // Builds the raw file layout: the device descriptor, then the whole configuration, then string
    // descriptors 0 to 2.
    Bytes raw = set.device;
    raw.insert(raw.end(), set.configuration.begin(), set.configuration.end());
    for (uint8_t i = 0; i < 3; ++i) {
        // Index 0 is the language table itself, fetched under the 0x0409 language like the others.
        const Bytes* s = set.FindString(i, 0x0409);
        ASSERT_NE(s, nullptr);
        raw.insert(raw.end(), s->begin(), s->end());
    }
    const std::string path = ::testing::TempDir() + "usb_descriptor_set.bin";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(raw.data()), std::streamsize(raw.size()));
    DescriptorSet loaded;
    std::string error;
    ASSERT_TRUE(DescriptorSet::LoadFile(path, loaded, &error)) << error;
    EXPECT_EQ(loaded.configuration, set.configuration);
    EXPECT_EQ(*loaded.FindString(2, 0x0409), *set.FindString(2, 0x0409));
    // A device built from the loaded set must parse its audio topology as the built-in one does;
    // entity 7 is expected to be a selector unit.
    VirtualAudioDevice device(loaded, false);
    EXPECT_EQ(device.Audio().FindEntity(7)->subtype, AC_SELECTOR_UNIT);

    raw.resize(30);  // configuration cut short
    // Parse must reject the data because the configuration's declared total length runs past the
    // end of the buffer.
    EXPECT_FALSE(DescriptorSet::Parse(raw, loaded, &error));
    std::remove(path.c_str());
}
