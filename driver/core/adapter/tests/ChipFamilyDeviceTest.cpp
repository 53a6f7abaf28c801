// The MOLK, TIRP, 417R and GADE variants on the driver's start path: each family's virtual device
// plugged through the PnP manager, the driver's own factories installed.
#include <set>
#include <vector>

#include <effects/ChannelFold.h>
#include <effects/DspLimiter.h>
#include <effects/SpeakerShaper.h>

#include "AdapterHarness.h"
#include "AudioProcessor.h"
#include "ControlInterfaces.h"
#include "EndpointTypes.h"
#include "Hal417R.h"
#include "HalGade.h"
#include "HalMolk.h"
#include "HalTirp.h"
#include "HalUac10.h"
#include "MiniportCreators.h"
#include "StreamEngine.h"
#include "TestFormats.h"

using namespace harness;

namespace {
// The standard USB bmRequestType bits give 0x43 as a host-to-device vendor request to an "other"
// recipient; 0xC3 below is the same request type in the device-to-host direction.
constexpr uint8_t kVendorOtherOut = 0x43;
constexpr uint8_t kVendorOtherIn = 0xC3;

// Installs the four chip-family HAL factories on top of the USB ones, and the driver's topology
// and WaveRT miniport creators, so that Plug runs the driver's real start path for each family.
class ChipFamilyTest : public AdapterTest {
protected:
    void SetUp() override
    {
        AdapterTest::SetUp();
        RegisterUsbHalFactories();
        SetHalFactory(HalVariantMolk, CreateHalMOLK);
        SetHalFactory(HalVariantTirp, CreateHalTIRP);
        SetHalFactory(HalVariant417R, CreateHal417R);
        SetHalFactory(HalVariantGade, CreateHalGADE);
        SetMiniportCreators(CreateMiniportTopology, CreateMiniportWaveRT);
    }

    // Asks the HAL for engines by index 0, 1, 2 … until GetEngine fails, and returns the first one
    // whose direction matches; returns nullptr if none does. The `!= 0` turns any nonzero
    // IsCapture result into true before the comparison.
    PSTREAMENGINE Engine(bool capture)
    {
        PSTREAMENGINE engine = nullptr;
        for (ULONG i = 0; NT_SUCCESS(Hal()->GetEngine(i, &engine)); ++i) {
            if ((engine->IsCapture() != 0) == capture) {
                return engine;
            }
        }
        return nullptr;
    }
    // (channels, channel mask) of each format.
    static Formats ChannelFormats(PSTREAMENGINE engine)
    {
        Formats formats;
        for (const EngineFormat& format : FormatsOf(engine)) {
            formats.push_back({format.Format.nChannels, format.dwChannelMask});
        }
        return formats;
    }
    // The data bytes the driver wrote to the LED registers, in order, as (register, value).
    std::vector<std::pair<uint16_t, uint8_t>> LedWrites()
    {
        // Only vendor OUT requests with bRequest 0x08 that carry data count. wValue is the
        // register and the first data byte is the value, so a request with an empty data stage is
        // skipped.
        std::vector<std::pair<uint16_t, uint8_t>> writes;
        for (const auto& r : Device().Log()) {
            if (r.setup.bmRequestType == kVendorOtherOut && r.setup.bRequest == 0x08 && !r.data.empty()) {
                writes.push_back({r.setup.wValue, r.data[0]});
            }
        }
        return writes;
    }
    size_t ButtonReads()
    {
        // Counts vendor IN reads with bRequest 0 of register 0x0001, the register the button tests
        // press and release. Each bool adds 0 or 1.
        size_t n = 0;
        for (const auto& r : Device().Log()) {
            n += r.setup.bmRequestType == kVendorOtherIn && r.setup.bRequest == 0x00 && r.setup.wValue == 0x0001;
        }
        return n;
    }
};

TEST_F(ChipFamilyTest, ProbeTakesTheFamilysCapabilityWords)
{
    struct Case {
        const char* name;
        std::function<qyx::usb::ChipDevice()> make;
        ULONG mask, mask2, options;
    };
    const Case cases[] = {
        {"MOLK", [] { return qyx::usb::MakeMolkDevice(); }, 0x3FE02F, 12, 0},
        {"TIRP", [] { return qyx::usb::MakeTirpDevice(); }, 0x0F, 0, 0},
        {"TIRP 3E17:59C3", [] { return qyx::usb::MakeTirpDevice(0x3E17, 0x59C3); }, 0x24, 0, 0},
        {"417R 4A9C:54F3", [] { return qyx::usb::Make417rDevice(); }, 0x28200, 0, 0},
        {"417R 7579:6A40", [] { return qyx::usb::Make417rDevice(true, 0x7579, 0x6A40); }, 0x28000, 0, 0},
        {"417R 7579:6B90", [] { return qyx::usb::Make417rDevice(false, 0x7579, 0x6B90); }, 0x28000, 0, 0},
        {"417R 7579:6A41", [] { return qyx::usb::Make417rDevice(false, 0x7579, 0x6A41); }, 0x28200, 0, 0},
        {"GADE", [] { return qyx::usb::MakeGadeDevice(); }, 0x3E1084, 0, 0},
        {"GADE 7BEC:6149", [] { return qyx::usb::MakeGadeDevice(0x7BEC, 0x6149); }, 0x3E0084, 0, 0x41},
        {"GADE 31B4:7E24", [] { return qyx::usb::MakeGadeDevice(0x31B4, 0x7E24); }, 0x3E0084, 0, 0x40},
        {"GADE 31B4:7E25", [] { return qyx::usb::MakeGadeDevice(0x31B4, 0x7E25); }, 0x3E1084, 0, 0},
        {"GADE 31B4:7E26", [] { return qyx::usb::MakeGadeDevice(0x31B4, 0x7E26); }, 0x3E1080, 0, 0},
        {"GADE 31B4:7E2F", [] { return qyx::usb::MakeGadeDevice(0x31B4, 0x7E2F); }, 0x3E0084, 0, 0x40},
        {"GADE 56DD:62E5", [] { return qyx::usb::MakeGadeDevice(0x56DD, 0x62E5); }, 0x3E0284, 0, 0},
    };
    // Each case unplugs at the end, so the next Plug starts from a fresh device and the mask words
    // of one case cannot leak into the next.
    for (const Case& c : cases) {
        ASSERT_EQ(Plug(c.make()), STATUS_SUCCESS) << c.name;
        EngineInfo info = Info();
        EXPECT_EQ(info.CapabilityMask, c.mask) << c.name;
        EXPECT_EQ(info.CapabilityMask2, c.mask2) << c.name;
        EXPECT_EQ(info.Options, c.options) << c.name;
        // The chip families do not answer the Class 1.0 builders' interface.
        PVOID audioHal = nullptr;
        EXPECT_EQ(Hal()->QueryInterface(IID_IAudioHal, &audioHal), STATUS_INVALID_PARAMETER) << c.name;
        Unplug();
    }
}

TEST_F(ChipFamilyTest, FamilyIsConfirmedByItsRegistersBeforeItStarts)
{
    ASSERT_EQ(Plug(qyx::usb::Make417rDevice()), STATUS_SUCCESS);
    std::vector<uint16_t> read;
    for (const auto& r : Device().Log()) {
        // Collects every vendor register read except the button register, in the order they were
        // issued, so the check below pins both the set of registers and their order.
        if (r.setup.bmRequestType == kVendorOtherIn && r.setup.bRequest == 0x00 && r.setup.wValue != 0x0001) {
            read.push_back(r.setup.wValue);
        }
    }
    EXPECT_EQ(read, (std::vector<uint16_t>{0x20, 0x1A}));
    Unplug();
    // Register 0x1A outside the family's pattern: the device does not start.
    auto chip = qyx::usb::Make417rDevice();
    // Changing only register 0x1A is enough to make Plug return a failure status.
    chip.registers->SetRegister(0x1A, 0x0A);
    EXPECT_NE(Plug(std::move(chip)), STATUS_SUCCESS);
}

TEST_F(ChipFamilyTest, IdentificationTextEndsAtTheStringsLength)
{
    // The bytes after bLength are not part of the text: "MOL" and "DVQ746" name no family.
    struct Case {
        const char* name;
        qyx::usb::ChipDevice (*make)();
        std::u16string text;
        UCHAR characters;
    };
    const Case cases[] = {
        {"MOLK cut to MOL", [] { return qyx::usb::MakeMolkDevice(); }, u"MOLK-2100", 3},
        {"DVQ746-GADE cut to DVQ746", [] { return qyx::usb::MakeGadeDevice(); }, u"DVQ746-GADE", 6},
    };
    // The full text, such as the nine characters of "MOLK-2100", is always written. bLength alone
    // limits what counts: with 3 characters it is 2 + 2 × 3 = 8, which covers only "MOL".
    for (const Case& c : cases) {
        qyx::usb::ChipDevice chip = c.make();
        // These two bytes are the descriptor header, bLength and bDescriptorType. The characters
        // follow as UTF-16LE, low byte first.
        qyx::usb::Bytes bytes{UCHAR(2 + 2 * c.characters), USB_STRING_DESCRIPTOR_TYPE};
        for (char16_t ch : c.text) {
            bytes.push_back(UCHAR(ch));
            bytes.push_back(UCHAR(ch >> 8));
        }
        chip.device->SetStringBytes(0x50, bytes);
        ASSERT_EQ(Plug(std::move(chip)), STATUS_SUCCESS) << c.name;
        // The Class 1.0 variant answers IAudioHal; the chip families do not.
        PVOID audioHal = nullptr;
        // With the text cut short, the device falls back to the Class 1.0 variant. That variant
        // answers IAudioHal and reports a capability mask of 0.
        EXPECT_EQ(Hal()->QueryInterface(IID_IAudioHal, &audioHal), STATUS_SUCCESS) << c.name;
        // Release is called only when the query handed back an interface.
        if (audioHal) {
            static_cast<IAudioHal*>(audioHal)->Release();
        }
        EXPECT_EQ(Info().CapabilityMask, 0u) << c.name;
        Unplug();
    }
}

TEST_F(ChipFamilyTest, MolkAndTirpBuildTheirChipUnitsAndTerminals)
{
    ASSERT_EQ(Plug(qyx::usb::MakeMolkDevice()), STATUS_SUCCESS);
    // MOLK unit 13's volume: the class's range, and 13.5 dB reaches the device as 0x0500.
    PAUDIOUNIT volume = nullptr;
    bool found = false;
    for (ULONG i = 0; NT_SUCCESS(Hal()->GetUnit(i, &volume)); ++i) {
        CInterfaceRef<ILevelControl> candidate;
        LONG maximum = 0, minimum = 0, step = 0;
        // The checks short-circuit. A unit is queried only if it is a volume unit, and GetRange
        // runs only if that query succeeded. The maximum 0x168000 picks out unit 13.
        if (volume->GetKind() == UnitKindVolume && NT_SUCCESS(candidate.Query(volume, IID_ILevelControl)) &&
            NT_SUCCESS(candidate->GetRange(&maximum, &minimum, &step)) && maximum == 0x168000) {
            // Levels are 16.16 fixed point. 0x168000 is 22.5, -36 × 0x10000 is -36, and 0xD8000 is
            // 13.5.
            EXPECT_EQ(minimum, -36 * 0x10000);
            EXPECT_EQ(candidate->SetValue(0, 0xD8000), STATUS_SUCCESS);
            // The value is read from the device model's class control state for unit 13, control
            // 2, channel 0.
            EXPECT_EQ(Device().Audio().SignedValue(13, 2, 0), 0x0500);
            found = true;
            break;
        }
    }
    EXPECT_TRUE(found);
    // No terminal-type node and one output-terminal node per output terminal.
    EXPECT_EQ(FirstNode(UnitKindEndpointType), nullptr);
    Unplug();

    // TIRP's terminal 6 of a vendor 0x3E17 device is a headphone output.
    ASSERT_EQ(Plug(qyx::usb::MakeTirpDevice(0x3E17, 0x59C3)), STATUS_SUCCESS);
    // The same default TIRP device reports a speaker endpoint, so the headphone type depends on
    // the vendor ID alone.
    ASSERT_NE(Engine(false), nullptr);
    EXPECT_EQ(Engine(false)->GetEndpointType(), ULONG{EndpointHeadphones});
    Unplug();
    ASSERT_EQ(Plug(qyx::usb::MakeTirpDevice()), STATUS_SUCCESS);
    EXPECT_EQ(Engine(false)->GetEndpointType(), ULONG{EndpointSpeaker});
    Unplug();
}

TEST_F(ChipFamilyTest, SurroundFamiliesOfferEightChannelRender)
{
    // The unary + turns each captureless lambda into a plain function pointer. This gives the
    // braced list a single element type that the range-for can iterate.
    for (auto make : {+[] { return qyx::usb::Make417rDevice(); }, +[] { return qyx::usb::MakeGadeDevice(); }}) {
        ASSERT_EQ(Plug(make()), STATUS_SUCCESS);
        PSTREAMENGINE render = Engine(false);
        ASSERT_NE(render, nullptr);
        // 0x63F is the standard 7.1 surround mask: front pair, center, LFE, back pair and side
        // pair. An empty format list would pass this loop, and the capture check below has its own
        // emptiness assert.
        for (const auto& [channels, mask] : ChannelFormats(render)) {
            EXPECT_EQ(channels, 8u);
            EXPECT_EQ(mask, 0x63Fu);
        }
        // Capture keeps the descriptor's mono formats, with the mono mask and without one.
        Formats capture = ChannelFormats(Engine(true));
        ASSERT_FALSE(capture.empty());
        // 0x4 is the front-center speaker bit, the usual mask for mono.
        EXPECT_EQ(capture.front(), (std::pair<ULONG, ULONG>{1, 0x4}));
        EXPECT_EQ(capture.back(), (std::pair<ULONG, ULONG>{1, 0}));
        Unplug();
    }
}

TEST_F(ChipFamilyTest, ButtonTogglesTheLedsOncePerPress)
{
    ASSERT_EQ(Plug(qyx::usb::Make417rDevice()), STATUS_SUCCESS);
    // In manual mode, simulated time moves only through AdvanceMs. This makes the number of
    // polling periods deterministic.
    kmodel::SetClockMode(kmodel::ClockMode::Manual);
    kmodel::AdvanceMs(120);
    // At least two reads in 120 ms show that the button is being polled. No LED writes are made
    // while it stays released.
    EXPECT_GE(ButtonReads(), 2u);
    EXPECT_TRUE(LedWrites().empty());
    // Held over four periods: one press.
    registers_->SetRegister(0x0001, 0x01);
    kmodel::AdvanceMs(200);
    using Writes = std::vector<std::pair<uint16_t, uint8_t>>;
    // One register triple is written even though the button stays down across several polls, so a
    // held button counts as a single press.
    EXPECT_EQ(LedWrites(), (Writes{{4, 0x00}, {5, 0x02}, {6, 0x02}}));
    // Released and pressed again: the toggled register goes back.
    registers_->SetRegister(0x0001, 0x00);
    kmodel::AdvanceMs(100);
    registers_->SetRegister(0x0001, 0x01);
    kmodel::AdvanceMs(100);
    // The second press appends a new triple in which register 5 goes from 0x02 back to 0x00, while
    // registers 4 and 6 are rewritten unchanged.
    EXPECT_EQ(LedWrites(), (Writes{{4, 0x00}, {5, 0x02}, {6, 0x02}, {4, 0x00}, {5, 0x00}, {6, 0x02}}));
    kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
    // Removal ends the thread and waits for it; the fixture then finds nothing left.
    Unplug();
}

TEST_F(ChipFamilyTest, OtherProductsOfThe417RFamilyRunNoButtonThread)
{
    ASSERT_EQ(Plug(qyx::usb::Make417rDevice(false, 0x7579, 0x6A40)), STATUS_SUCCESS);
    kmodel::SetClockMode(kmodel::ClockMode::Manual);
    // 200 ms is the same span that produced button reads on the default 417R product. Zero reads
    // here means no polling ran at all.
    kmodel::AdvanceMs(200);
    EXPECT_EQ(ButtonReads(), 0u);
    kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
    Unplug();
}
}  // namespace

namespace {
// An 8-channel, 48 kHz, 16-bit PCM format carrying the 7.1 mask, matching what the surround render
// engines offer.
EngineFormat SurroundFormat()
{
    EngineFormat f = drivertest::PcmFormat(8, 48000, 16, 16);
    f.dwChannelMask = 0x63F;
    return f;
}
}  // namespace

TEST_F(ChipFamilyTest, EffectBlocksArePersistedAndRestoredAfterReplug)
{
    // 417R: the 17-value block of the node behind the headphone terminal.
    ASSERT_EQ(Plug(qyx::usb::Make417rDevice()), STATUS_SUCCESS);
    IVendorNode20* shifter = FirstNodeAs<IVendorNode20>(UnitKindVendorNode20, IID_IVendorNode20);
    ASSERT_NE(shifter, nullptr);
    ULONG count = 0;
    EXPECT_EQ(shifter->GetParameterCount(&count), STATUS_SUCCESS);
    EXPECT_EQ(count, 17u);
    // Writes only the first 3 of the 17 values, starting at index 0. The remaining values are not
    // checked.
    const LONG block[3] = {1, 45, -60};
    ASSERT_EQ(shifter->WriteParameters(0, 3, block), STATUS_SUCCESS);
    shifter->Release();
    Unplug();
    // A fresh device after Unplug still returns the written values, so they come from the driver's
    // persisted store and not from the device model.
    ASSERT_EQ(Plug(qyx::usb::Make417rDevice()), STATUS_SUCCESS);
    shifter = FirstNodeAs<IVendorNode20>(UnitKindVendorNode20, IID_IVendorNode20);
    ASSERT_NE(shifter, nullptr);
    LONG values[3] = {};
    ASSERT_EQ(shifter->ReadParameters(0, 3, values), STATUS_SUCCESS);
    EXPECT_EQ(std::vector<LONG>(values, values + 3), (std::vector<LONG>{1, 45, -60}));
    shifter->Release();
    Unplug();

    // GADE: type and flag of the node on the feature unit's vendor switch.
    ASSERT_EQ(Plug(qyx::usb::MakeGadeDevice()), STATUS_SUCCESS);
    IVendorNode25* shaper = FirstNodeAs<IVendorNode25>(UnitKindVendorNode25, IID_IVendorNode25);
    ASSERT_NE(shaper, nullptr);
    LONG pair[2] = {};
    // Freshly plugged, the pair reads as type 1 and flag 0.
    ASSERT_EQ(shaper->ReadParameters(0, 2, pair), STATUS_SUCCESS);
    EXPECT_EQ(pair[0], 1);
    EXPECT_EQ(pair[1], 0);
    // A type outside 0..2 alone fails; with the flag it is stored while the shaper keeps its type.
    const LONG three = 3;
    EXPECT_EQ(shaper->WriteParameters(0, 1, &three), STATUS_INVALID_PARAMETER);
    const LONG both[2] = {3, 1};
    EXPECT_EQ(shaper->WriteParameters(0, 2, both), STATUS_SUCCESS);
    // A write starting at index 1 with two values is refused, and so is a write of zero values.
    EXPECT_EQ(shaper->WriteParameters(1, 2, both), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(shaper->WriteParameters(0, 0, both), STATUS_INVALID_PARAMETER);
    shaper->Release();
    Unplug();
    ASSERT_EQ(Plug(qyx::usb::MakeGadeDevice()), STATUS_SUCCESS);
    shaper = FirstNodeAs<IVendorNode25>(UnitKindVendorNode25, IID_IVendorNode25);
    ASSERT_NE(shaper, nullptr);
    ASSERT_EQ(shaper->ReadParameters(0, 2, pair), STATUS_SUCCESS);
    // After replug, the stored pair {3, 1} is what reads back.
    EXPECT_EQ(pair[0], 3);
    EXPECT_EQ(pair[1], 1);
    shaper->Release();
    Unplug();
}

TEST_F(ChipFamilyTest, EffectUnitsRunInTheRenderChain)
{
    for (auto make : {+[] { return qyx::usb::Make417rDevice(); }, +[] { return qyx::usb::MakeGadeDevice(); }}) {
        ASSERT_EQ(Plug(make()), STATUS_SUCCESS);
        PSTREAMENGINE render = Engine(false);
        ASSERT_NE(render, nullptr);
        bool found = false;
        PAUDIOUNIT unit = nullptr;
        // Walks the render path's units by index until GetPathUnit fails. It passes if any unit is
        // either vendor node kind.
        for (ULONG p = 0; NT_SUCCESS(render->GetPathUnit(p, &unit)); ++p) {
            found = found || unit->GetKind() == UnitKindVendorNode20 || unit->GetKind() == UnitKindVendorNode25;
        }
        EXPECT_TRUE(found);
        Unplug();
    }
}

TEST_F(ChipFamilyTest, GadeSwitchCrossfadesIntoTheShaper)
{
    ASSERT_EQ(Plug(qyx::usb::MakeGadeDevice()), STATUS_SUCCESS);
    IVendorNode25* node = FirstNodeAs<IVendorNode25>(UnitKindVendorNode25, IID_IVendorNode25);
    ASSERT_NE(node, nullptr);
    IAudioProcessor* processor = nullptr;
    ASSERT_EQ(node->QueryInterface(IID_IAudioProcessor, reinterpret_cast<PVOID*>(&processor)), STATUS_SUCCESS);
    const EngineFormat format = SurroundFormat();
    // The processor works in place on the planes it is given, so the reference copies must be
    // taken before each Process call.
    ASSERT_EQ(processor->Start(&format), STATUS_SUCCESS);

    // The same objects by hand: shaper type 1 on code 3, both limiters.
    CSpeakerShaper shaper;
    // Fields in order: IEEE float tag, 8 channels, 48000 Hz, 48000 × 32 average bytes per second,
    // 32-byte block align (8 channels × 4 bytes), 32 bits, and no extra bytes.
    WAVEFORMATEX shaperFormat = {WAVE_FORMAT_IEEE_FLOAT, 8, 48000, 48000 * 32, 32, 32, 0};
    shaper.SetFormat(&shaperFormat);
    shaper.SetEnable(1);
    shaper.SetMode(0);
    shaper.SetPrimaryCode(3);
    shaper.SetSecondaryCode(3);
    shaper.SetFirType(0);
    CDspLimiter limiterA, limiterB;
    // Allocate returns 1 on success. limiterA sits after the shaper with gain 2.0, while limiterB
    // sits after the downmix with its default settings.
    ASSERT_EQ(limiterA.Allocate(), 1);
    ASSERT_EQ(limiterB.Allocate(), 1);
    limiterA.SetGain(2.0f);
    EngineFormat floatFormat = format;
    floatFormat.Format.wBitsPerSample = 32;
    floatFormat.Format.nBlockAlign = 32;
    floatFormat.Samples.wValidBitsPerSample = 32;
    floatFormat.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    limiterA.SetFormat(&floatFormat);
    limiterB.SetFormat(&floatFormat);

    constexpr ULONG kFrames = 512;
    std::vector<std::vector<FLOAT>> unitData(8, std::vector<FLOAT>(kFrames)), bypass, processed;
    FLOAT* planes[8];
    FLOAT* bypassPlanes[8];
    FLOAT* processedPlanes[8];
    // Builds a deterministic sawtooth in each plane: 0.2 × (((block × 512 + i) × (c + 2)) mod 89)
    // / 89 − 0.08. For example, block 0, channel 0, frame 1 gives 0.2 × 2 / 89 − 0.08 ≈ −0.0755.
    // The block number moves the pattern so no two blocks repeat. The reference chains run once
    // per call, which keeps the shaper's and limiters' internal state in step with the processor's
    // block by block.
    auto fill = [&](ULONG block) {
        for (ULONG c = 0; c < 8; ++c) {
            for (ULONG i = 0; i < kFrames; ++i) {
                unitData[c][i] = 0.2f * static_cast<FLOAT>(((block * kFrames + i) * (c + 2)) % 89) / 89.0f - 0.08f;
            }
            planes[c] = unitData[c].data();
        }
        bypass = unitData;
        processed = unitData;
        for (ULONG c = 0; c < 8; ++c) {
            bypassPlanes[c] = bypass[c].data();
            processedPlanes[c] = processed[c].data();
        }
        // The bypass reference is the 8-to-2 remap followed by limiterB. The processed reference
        // is the shaper followed by limiterA.
        RemapChannels(bypassPlanes, 8, 2, kFrames);
        limiterB.Process(bypassPlanes, kFrames);
        shaper.Process(processedPlanes, kFrames);
        limiterA.Process(processedPlanes, kFrames);
    };
    // Off: the limited downmix, bit for bit.
    fill(0);
    ASSERT_EQ(processor->Process(&format, planes, kFrames), STATUS_SUCCESS);
    // Only the first two planes are compared, since the output under test is the stereo result.
    for (ULONG c = 0; c < 2; ++c) {
        for (ULONG i = 0; i < kFrames; ++i) {
            ASSERT_EQ(unitData[c][i], bypass[c][i]) << c << " " << i;
        }
    }
    // On: the next block fades the bypass out over 96 frames and the shaper in over the next 96.
    ASSERT_EQ(node->SetValue(1), STATUS_SUCCESS);
    fill(1);
    ASSERT_EQ(processor->Process(&format, planes, kFrames), STATUS_SUCCESS);
    // The divisor 95 makes the fade-out weight run from 1 at frame 0 to 0 at frame 95, and the
    // fade-in weight from 0 at frame 96 to 1 at frame 191. For example, frame 48 expects (1 −
    // 48/95) ≈ 0.495 of the bypass. The two sources are never summed.
    const FLOAT h = 95.0f;
    for (ULONG c = 0; c < 2; ++c) {
        for (ULONG i = 0; i < kFrames; ++i) {
            const FLOAT expected = i < 96    ? (1.0f - i / h) * bypass[c][i]
                                   : i < 192 ? processed[c][i] * ((i - 96) / h)
                                             : processed[c][i];
            // ASSERT_FLOAT_EQ allows a few ULPs of difference here because the gains are computed
            // values. The off and steady blocks are compared exactly.
            ASSERT_FLOAT_EQ(unitData[c][i], expected) << c << " " << i;
        }
    }
    // Steady: the shaper's output.
    fill(2);
    ASSERT_EQ(processor->Process(&format, planes, kFrames), STATUS_SUCCESS);
    for (ULONG c = 0; c < 2; ++c) {
        for (ULONG i = 0; i < kFrames; ++i) {
            ASSERT_EQ(unitData[c][i], processed[c][i]) << c << " " << i;
        }
    }
    // Teardown order: the processor is stopped and released before the node, and the limiters are
    // freed before the device is unplugged.
    processor->Stop();
    processor->Release();
    node->Release();
    limiterA.Free();
    limiterB.Free();
    Unplug();
}
