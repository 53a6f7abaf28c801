// The MOLK, TIRP, 417R and GADE variants on the driver's start path: each family's virtual device
// plugged through the PnP manager, the driver's own factories installed.
#include <set>
#include <vector>

#include "AdapterHarness.h"
#include "ControlInterfaces.h"
#include "EndpointTypes.h"
#include "Hal417R.h"
#include "HalGade.h"
#include "HalMolk.h"
#include "HalTirp.h"
#include "HalUac10.h"
#include "MiniportCreators.h"
#include "StreamEngine.h"

using namespace harness;

namespace {
using Formats = std::vector<std::pair<ULONG, ULONG>>;
constexpr uint8_t kVendorOtherOut = 0x43;
constexpr uint8_t kVendorOtherIn = 0xC3;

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

    PHALADAPTER Hal() { return Extension()->Adapter; }

    EngineInfo Info()
    {
        EngineInfo info{};
        EXPECT_EQ(Hal()->GetEngineInfo(0, &info), STATUS_SUCCESS);
        return info;
    }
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
    Formats EngineFormats(PSTREAMENGINE engine)
    {
        Formats formats;
        for (ULONG f = 0; f < engine->GetFormatCount(); ++f) {
            EngineFormat format{};
            engine->GetFormat(f, &format);
            formats.push_back({format.Format.nChannels, format.dwChannelMask});
        }
        return formats;
    }
    PAUDIOUNIT FirstNode(ULONG kind)
    {
        PAUDIOUNIT unit = nullptr;
        for (ULONG i = 0; NT_SUCCESS(Hal()->GetUnit(i, &unit)); ++i) {
            if (unit->GetKind() == kind) {
                return unit;
            }
        }
        return nullptr;
    }
    // The data bytes the driver wrote to the LED registers, in order, as (register, value).
    std::vector<std::pair<uint16_t, uint8_t>> LedWrites()
    {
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
        if (r.setup.bmRequestType == kVendorOtherIn && r.setup.bRequest == 0x00 && r.setup.wValue != 0x0001) {
            read.push_back(r.setup.wValue);
        }
    }
    EXPECT_EQ(read, (std::vector<uint16_t>{0x20, 0x1A}));
    Unplug();
    // Register 0x1A outside the family's pattern: the device does not start.
    auto chip = qyx::usb::Make417rDevice();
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
    for (const Case& c : cases) {
        qyx::usb::ChipDevice chip = c.make();
        qyx::usb::Bytes bytes{UCHAR(2 + 2 * c.characters), USB_STRING_DESCRIPTOR_TYPE};
        for (char16_t ch : c.text) {
            bytes.push_back(UCHAR(ch));
            bytes.push_back(UCHAR(ch >> 8));
        }
        chip.device->SetStringBytes(0x50, bytes);
        ASSERT_EQ(Plug(std::move(chip)), STATUS_SUCCESS) << c.name;
        // The Class 1.0 variant answers IAudioHal; the chip families do not.
        PVOID audioHal = nullptr;
        EXPECT_EQ(Hal()->QueryInterface(IID_IAudioHal, &audioHal), STATUS_SUCCESS) << c.name;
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
        if (volume->GetKind() == UnitKindVolume && NT_SUCCESS(candidate.Query(volume, IID_ILevelControl)) &&
            NT_SUCCESS(candidate->GetRange(&maximum, &minimum, &step)) && maximum == 0x168000) {
            EXPECT_EQ(minimum, -36 * 0x10000);
            EXPECT_EQ(candidate->SetValue(0, 0xD8000), STATUS_SUCCESS);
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
    ASSERT_NE(Engine(false), nullptr);
    EXPECT_EQ(Engine(false)->GetEndpointType(), ULONG{EndpointHeadphones});
    Unplug();
    ASSERT_EQ(Plug(qyx::usb::MakeTirpDevice()), STATUS_SUCCESS);
    EXPECT_EQ(Engine(false)->GetEndpointType(), ULONG{EndpointSpeaker});
    Unplug();
}

TEST_F(ChipFamilyTest, SurroundFamiliesOfferEightChannelRender)
{
    for (auto make : {+[] { return qyx::usb::Make417rDevice(); }, +[] { return qyx::usb::MakeGadeDevice(); }}) {
        ASSERT_EQ(Plug(make()), STATUS_SUCCESS);
        PSTREAMENGINE render = Engine(false);
        ASSERT_NE(render, nullptr);
        for (const auto& [channels, mask] : EngineFormats(render)) {
            EXPECT_EQ(channels, 8u);
            EXPECT_EQ(mask, 0x63Fu);
        }
        // Capture keeps the descriptor's mono formats, with the mono mask and without one.
        Formats capture = EngineFormats(Engine(true));
        ASSERT_FALSE(capture.empty());
        EXPECT_EQ(capture.front(), (std::pair<ULONG, ULONG>{1, 0x4}));
        EXPECT_EQ(capture.back(), (std::pair<ULONG, ULONG>{1, 0}));
        Unplug();
    }
}

TEST_F(ChipFamilyTest, ButtonTogglesTheLedsOncePerPress)
{
    ASSERT_EQ(Plug(qyx::usb::Make417rDevice()), STATUS_SUCCESS);
    kmodel::SetClockMode(kmodel::ClockMode::Manual);
    kmodel::AdvanceMs(120);
    EXPECT_GE(ButtonReads(), 2u);
    EXPECT_TRUE(LedWrites().empty());
    // Held over four periods: one press.
    registers_->SetRegister(0x0001, 0x01);
    kmodel::AdvanceMs(200);
    using Writes = std::vector<std::pair<uint16_t, uint8_t>>;
    EXPECT_EQ(LedWrites(), (Writes{{4, 0x00}, {5, 0x02}, {6, 0x02}}));
    // Released and pressed again: the toggled register goes back.
    registers_->SetRegister(0x0001, 0x00);
    kmodel::AdvanceMs(100);
    registers_->SetRegister(0x0001, 0x01);
    kmodel::AdvanceMs(100);
    EXPECT_EQ(LedWrites(), (Writes{{4, 0x00}, {5, 0x02}, {6, 0x02}, {4, 0x00}, {5, 0x00}, {6, 0x02}}));
    kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
    // Removal ends the thread and waits for it; the fixture then finds nothing left.
    Unplug();
}

TEST_F(ChipFamilyTest, OtherProductsOfThe417RFamilyRunNoButtonThread)
{
    ASSERT_EQ(Plug(qyx::usb::Make417rDevice(false, 0x7579, 0x6A40)), STATUS_SUCCESS);
    kmodel::SetClockMode(kmodel::ClockMode::Manual);
    kmodel::AdvanceMs(200);
    EXPECT_EQ(ButtonReads(), 0u);
    kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
    Unplug();
}
}  // namespace
