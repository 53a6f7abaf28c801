/*
 * Tests how Class 1.0 format type descriptors are parsed into Uac10FormatType and how engine
 * formats are built from it. Continuous ranges are snapped to a fixed rate table, and discrete
 * rate lists are checked against bLength. Channel counts map to speaker masks.
 * EnumerateUac10Formats calls a callback once per offered format and returns the first failure.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Uac10Formats.h"
#include "qyx/usb/UacDescriptors.h"

namespace {
using qyx::usb::Bytes;

NTSTATUS Parse(const Bytes& bytes, Uac10FormatType* type)
{
    // The view's length is the smaller of bLength and the vector's size, so shrinking bytes[0]
    // shrinks what the parser may read.
    return ParseUac10FormatType(CDescriptorView(bytes.data(), static_cast<ULONG>(bytes.size())), type);
}

std::vector<ULONG> Rates(const Uac10FormatType& type) { return {type.Rates, type.Rates + type.RateCount}; }

TEST(FormatParse, ContinuousRangesSnapUpToTheRateTable)
{
    struct Case {
        ULONG lower, upper;
        NTSTATUS status;
        std::vector<ULONG> rates;
    };
    // A range keeps the table rates inside it, and an end that falls between rates snaps up:
    // 44100..46000 gives 44100 and 48000, and 7000..11025 starts at 8000. Reversed bounds are
    // accepted. The last two ranges are refused.
    const Case cases[] = {
        {44100, 46000, STATUS_SUCCESS, {44100, 48000}},
        {8000, 8000, STATUS_SUCCESS, {8000}},
        {7000, 11025, STATUS_SUCCESS, {8000, 11025}},
        {48000, 32000, STATUS_SUCCESS, {32000, 44100, 48000}},
        {44100, 96000, STATUS_SUCCESS, {44100, 48000, 88200, 96000}},
        {44100, 192000, STATUS_INVALID_PARAMETER, {}},
        {100000, 100000, STATUS_INVALID_PARAMETER, {}},
    };
    for (const Case& c : cases) {
        Uac10FormatType type{};
        EXPECT_EQ(Parse(qyx::usb::uac1::FormatTypeI(2, 2, 16, {c.lower, c.upper}, true), &type), c.status)
            << c.lower << ".." << c.upper;
        if (NT_SUCCESS(c.status)) {
            EXPECT_EQ(Rates(type), c.rates) << c.lower << ".." << c.upper;
        }
    }
}

TEST(FormatParse, DiscreteRatesMustFitTheDescriptor)
{
    Uac10FormatType type{};
    Bytes bytes = qyx::usb::uac1::FormatTypeI(2, 3, 24, {44100, 48000, 96000});
    ASSERT_EQ(Parse(bytes, &type), STATUS_SUCCESS);
    EXPECT_EQ(Rates(type), (std::vector<ULONG>{44100, 48000, 96000}));
    EXPECT_EQ(type.Channels, 2);
    EXPECT_EQ(type.SubframeSize, 3);
    // Claims three rates but bLength leaves room for two.
    bytes[0] = static_cast<UCHAR>(bytes[0] - 3);
    // Three rates need 8 + 3 * 3 = 17 bytes. Three fewer leaves room for only two, so the
    // descriptor is refused.
    EXPECT_EQ(Parse(bytes, &type), STATUS_INVALID_PARAMETER);
    // Continuous range cut inside its upper bound.
    Bytes range = qyx::usb::uac1::FormatTypeI(2, 2, 16, {8000, 48000}, true);
    // Eight header bytes plus two three-byte bounds make 14, so at 12 the upper bound is cut
    // short.
    range[0] = 12;
    EXPECT_EQ(Parse(range, &type), STATUS_INVALID_PARAMETER);
    // Format type II is not a Class 1.0 PCM or IEC 61937 format.
    EXPECT_EQ(Parse(qyx::usb::uac1::FormatTypeI(2, 2, 16, {48000}, false, 2), &type), STATUS_INVALID_PARAMETER);
}

TEST(FormatParse, ChannelMasks)
{
    const struct {
        ULONG channels, render, capture;
    } cases[] = {{1, 0x4, 0x4}, {2, 0x3, 0x3}, {3, 0, 0}, {4, 0x33, 0}, {6, 0x3F, 0}, {8, 0x63F, 0}, {0, 0, 0}};
    // Only one- and two-channel streams get a capture mask. Three channels get no mask for render
    // or capture, and 0 channels give 0.
    for (const auto& c : cases) {
        EXPECT_EQ(Uac10ChannelMask(c.channels, FALSE), c.render) << c.channels;
        EXPECT_EQ(Uac10ChannelMask(c.channels, TRUE), c.capture) << c.channels;
    }
}

// failAt is the number of formats already collected at which Collect fails. The value -1 never
// matches.
struct Collected {
    std::vector<EngineFormat> formats;
    int failAt = -1;
};

NTSTATUS Collect(PVOID context, const EngineFormat* format, UCHAR)
{
    auto* c = static_cast<Collected*>(context);
    // With failAt 1 the second call fails, after one format has been kept.
    if (static_cast<int>(c->formats.size()) == c->failAt) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    c->formats.push_back(*format);
    return STATUS_SUCCESS;
}

TEST(FormatParse, FormatsPerRate)
{
    Uac10FormatType type{};
    ASSERT_EQ(Parse(qyx::usb::uac1::FormatTypeI(6, 2, 16, {44100, 48000}), &type), STATUS_SUCCESS);
    EngineFormat base;
    // The base carries the six-channel render mask 0x3F, and every enumerated format keeps it.
    MakeUac10Format(type, Uac10ChannelMask(6, FALSE), &base);
    Collected pcm;
    ASSERT_EQ(EnumerateUac10Formats(type, base, 0x0001, 1, Collect, &pcm), STATUS_SUCCESS);
    ASSERT_EQ(pcm.formats.size(), 2u);
    // Two rates give two formats. The second is 48000 Hz, with nBlockAlign 6 * 2 = 12 and
    // nAvgBytesPerSec 12 * 48000 = 576000.
    const EngineFormat& f = pcm.formats[1];
    EXPECT_EQ(f.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(f.Format.cbSize, 22);
    EXPECT_EQ(f.Format.nChannels, 6);
    EXPECT_EQ(f.Format.nBlockAlign, 12);
    EXPECT_EQ(f.Format.wBitsPerSample, 16);
    EXPECT_EQ(f.Samples.wValidBitsPerSample, 16);
    EXPECT_EQ(f.Format.nSamplesPerSec, 48000u);
    EXPECT_EQ(f.Format.nAvgBytesPerSec, 12u * 48000);
    EXPECT_EQ(f.dwChannelMask, 0x3Fu);
    EXPECT_EQ(f.SubFormat.Data1, 1u);
    EXPECT_EQ(f.SubFormat.Data4[7], 0x71);

    // Type III: two IEC 61937 formats per rate, only for tags with bit 0x0001 or 0x2000.
    type.FormatType = kFormatTypeIII;
    Collected iec;
    // Type III with tag 0x2000 offers two formats per rate, so two rates give four. The first pair
    // differ in SubFormat.
    ASSERT_EQ(EnumerateUac10Formats(type, base, 0x2000, 1, Collect, &iec), STATUS_SUCCESS);
    ASSERT_EQ(iec.formats.size(), 4u);
    EXPECT_EQ(iec.formats[0].SubFormat.Data1, 0x92u);
    EXPECT_EQ(iec.formats[1].SubFormat.Data1, 0x164u);
    Collected none;
    // Tag 0x1000 has neither bit, so nothing is offered and the call still succeeds.
    EXPECT_EQ(EnumerateUac10Formats(type, base, 0x1000, 1, Collect, &none), STATUS_SUCCESS);
    EXPECT_TRUE(none.formats.empty());

    Collected failing;
    failing.failAt = 1;
    // The type is still III here. The callback's failure on the second format becomes the
    // enumeration's status.
    EXPECT_EQ(EnumerateUac10Formats(type, base, 0x0001, 1, Collect, &failing), STATUS_INSUFFICIENT_RESOURCES);
}

}  // namespace
