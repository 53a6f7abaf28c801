/*
 * Tests the jack monitor's mode changes and the two RAVX render processors. The monitor starts
 * with Begin on one report and is then fed reports through Next. Feed turns each Next result into
 * one character, so a whole run of reports can be compared as a string. The processor tests build
 * an EngineFormat and eight float planes in the fixture, run Process over them, and read back
 * samples whose starting values identify their channel.
 */
#include <string>
#include <vector>

#include "DriverTestFixture.h"
#include "PcmConversion.h"
#include "RavxProcessors.h"
#include "RavxTables.h"

namespace {
constexpr UCHAR kPasses = 0x10;  // bit 4 set: playback may pass
// No bits are set, so bit 4 is clear and the report counts as held; 0xEF in the last case is held
// for the same reason.
constexpr UCHAR kHeld = 0x00;

// Feeds reports after the first one; returns the modes announced, one character per report
// ('.' for no change, else the new mode's digit).
std::string Feed(CRavxJackMonitor& monitor, const std::vector<std::pair<int, UCHAR>>& runs)
{
    std::string out;
    for (auto [count, report] : runs) {
        for (int i = 0; i < count; ++i) {
            // This is read only when Next returns true, and the start value just keeps it defined.
            // The expected strings take pass, attenuate and silence as the digits 0, 1 and 2.
            RavxJackMode mode = RavxJackPass;
            out += monitor.Next(report, &mode) ? char('0' + mode) : '.';
        }
    }
    return out;
}
}  // namespace

TEST(RavxJackMonitor, ReportsSwitchBetweenPassAttenuationAndSilence)
{
    struct Case {
        const char* name;
        UCHAR first;
        std::vector<std::pair<int, UCHAR>> runs;
        std::string expected;
    };
    // Example, the last case: Begin(0xEF) and the first fed 0xEF both have bit 4 clear, so
    // attenuation is announced ('1'). The second 0xEF changes nothing. 0x1F passes, but held
    // reports are still in the window, so no change follows, giving "1..".
    const Case cases[] = {
        {"passing stays passing", kPasses, {{40, kPasses}}, std::string(40, '.')},
        {"one held report attenuates", kPasses, {{3, kPasses}, {1, kHeld}}, "...1"},
        // The held sample leaves the 30-report window only after 30 more passing reports.
        {"attenuation until 30 passing reports",
         kPasses,
         {{1, kHeld}, {29, kPasses}, {1, kPasses}},
         "1" + std::string(29, '.') + "0"},
        // 30 held reports silence: the first (held at start) and 29 more.
        {"held from the start silences at 30", kHeld, {{28, kHeld}, {1, kHeld}}, "1" + std::string(27, '.') + "2"},
        {"silence ignores a mixed window",
         kPasses,
         {{30, kHeld}, {5, kPasses}},
         "1" + std::string(28, '.') + "2" + std::string(5, '.')},
        {"silence ends only after 30 passing",
         kHeld,
         {{29, kHeld}, {29, kPasses}, {1, kPasses}},
         "1" + std::string(27, '.') + "2" + std::string(29, '.') + "0"},
        {"other bits do not count", 0xEF, {{2, 0xEF}, {1, 0x1F}}, "1.."},
    };
    for (const Case& c : cases) {
        // A fresh monitor for each case, so no window carries over; right after Begin the mode is
        // pass even when the first report was held.
        CRavxJackMonitor monitor;
        monitor.Begin(c.first);
        EXPECT_EQ(monitor.Mode(), RavxJackPass) << c.name;
        EXPECT_EQ(Feed(monitor, c.runs), c.expected) << c.name;
    }
}

class RavxProcessorTest : public DriverTest {
protected:
    // 48 kHz, 16-bit, so nBlockAlign is two bytes per channel. The extensible form carries 22
    // extra bytes, and its SubFormat Data1 is overwritten so non-PCM kinds such as 0x92 can be
    // built from the PCM GUID.
    static EngineFormat Format(USHORT channels, bool extensible, ULONG subFormat = WAVE_FORMAT_PCM)
    {
        EngineFormat f{};
        f.Format.wFormatTag = extensible ? WAVE_FORMAT_EXTENSIBLE : WAVE_FORMAT_PCM;
        f.Format.nChannels = channels;
        f.Format.nSamplesPerSec = 48000;
        f.Format.wBitsPerSample = 16;
        f.Format.nBlockAlign = USHORT(channels * 2);
        f.Format.cbSize = extensible ? 22 : 0;
        f.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
        f.SubFormat.Data1 = subFormat;
        return f;
    }
    // Eight planes of `frames` samples, plane c filled with c + 1.
    void Fill(ULONG frames)
    {
        for (ULONG c = 0; c < 8; ++c) {
            data[c].assign(frames, float(c + 1));
            // Re-pointed on every call so each pointer follows its vector's storage after assign.
            planes[c] = data[c].data();
        }
    }
    std::vector<float> data[8];
    FLOAT* planes[8] = {};
};

TEST_F(RavxProcessorTest, JackProcessorModes)
{
    auto* jack = new (NonPagedPoolNx, kRavxTag) CRavxJackProcessor;
    // Balances the final Release; QueryInterface below takes its own reference, which
    // processor->Release() drops.
    jack->AddRef();
    const EngineFormat stereo = Format(2, true);
    struct Case {
        RavxJackMode mode;
        float scale;
    };
    for (const Case& c : {Case{RavxJackPass, 1.0f}, Case{RavxJackAttenuate, 0.25f}, Case{RavxJackSilence, 0.0f}}) {
        jack->SetMode(c.mode);
        Fill(512);
        planes[0][0] = 1.0f;  // full scale
        EXPECT_EQ(jack->Process(&stereo, planes, 512), STATUS_SUCCESS);
        EXPECT_EQ(planes[0][0], c.scale) << c.mode;
        // Plane 1 starts at 2, and its last sample shows all 512 frames were scaled, not just the
        // first.
        EXPECT_EQ(planes[1][511], 2.0f * c.scale) << c.mode;
        EXPECT_EQ(planes[2][0], 3.0f) << c.mode;  // beyond nChannels: untouched
    }
    // Data that is not PCM passes untouched.
    jack->SetMode(RavxJackSilence);
    Fill(4);
    const EngineFormat ac3 = Format(2, true, 0x0092);
    // Subformat 0x92, so even in silence mode plane 0 keeps its 1.0f.
    EXPECT_EQ(jack->Process(&ac3, planes, 4), STATUS_SUCCESS);
    EXPECT_EQ(planes[0][0], 1.0f);

    PVOID other = nullptr;
    EXPECT_EQ(jack->QueryInterface(IID_IStreamEngine, &other), STATUS_INVALID_PARAMETER);
    PAUDIOPROCESSOR processor = nullptr;
    ASSERT_EQ(jack->QueryInterface(IID_IAudioProcessor, reinterpret_cast<PVOID*>(&processor)), STATUS_SUCCESS);
    EXPECT_EQ(processor->ReservedOne(), STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(processor->Start(&stereo), STATUS_SUCCESS);
    processor->Release();
    jack->Release();
}

TEST_F(RavxProcessorTest, ChannelSwapExchangesThePairsOfEightChannelPcm)
{
    auto* swap = new (NonPagedPoolNx, kRavxTag) CRavxChannelSwapProcessor;
    swap->AddRef();
    Fill(1);
    const EngineFormat eight = Format(8, true);
    ASSERT_EQ(swap->Process(&eight, planes, 1), STATUS_SUCCESS);
    std::vector<float> order;
    for (FLOAT* plane : planes)
        order.push_back(plane[0]);
    // Planes 4 and 5 trade places with planes 6 and 7, so the values 5, 6 and 7, 8 swap; the first
    // four stay.
    EXPECT_EQ(order, (std::vector<float>{1, 2, 3, 4, 7, 8, 5, 6}));

    const EngineFormat six = Format(6, true);
    Fill(1);
    // With six channels the same call leaves every plane in place, so the swap applies only to
    // eight-channel PCM.
    ASSERT_EQ(swap->Process(&six, planes, 1), STATUS_SUCCESS);
    order.clear();
    for (FLOAT* plane : planes)
        order.push_back(plane[0]);
    EXPECT_EQ(order, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
    swap->Release();
}
