// The Class 1.0 variant on the driver's own start path: virtual devices plugged through the PnP
// manager, the driver loaded with its DriverEntry and the real Class 1.0 factory installed.
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "AdapterHarness.h"
#include "HalUac10.h"
#include "PinMiniports.h"
#include "ControlInterfaces.h"
#include "StreamEngine.h"
#include "qyx/usb/ChipDevices.h"
#include "qyx/usb/DeviceEndpoints.h"
#include "qyx/usb/UacDescriptors.h"
#include "qyx/usb/VirtualAudioDevice.h"

using namespace harness;

namespace {
using Formats = std::vector<std::pair<ULONG, ULONG>>;

class Uac10DeviceTest : public AdapterTest {
protected:
    void SetUp() override
    {
        AdapterTest::SetUp();
        RegisterUsbHalFactories();
        SetMiniportCreators(pinminiports::Create<pinminiports::Topology>, pinminiports::Create<pinminiports::Wave>);
    }

    PHALADAPTER Hal() { return Extension()->Adapter; }

    struct EngineView {
        bool capture;
        ULONG type;
        std::vector<std::pair<ULONG, ULONG>> formats;  // rate, channel mask
        std::vector<ULONG> pathKinds;
    };
    std::vector<EngineView> Engines()
    {
        std::vector<EngineView> out;
        for (ULONG i = 0; i < Hal()->GetEngineCount(); ++i) {
            PSTREAMENGINE engine = nullptr;
            EXPECT_EQ(Hal()->GetEngine(i, &engine), STATUS_SUCCESS);
            EngineView view{engine->IsCapture() != 0, engine->GetEndpointType(), {}, {}};
            for (ULONG f = 0; f < engine->GetFormatCount(); ++f) {
                EngineFormat format{};
                engine->GetFormat(f, &format);
                view.formats.push_back({format.Format.nSamplesPerSec, format.dwChannelMask});
            }
            PAUDIOUNIT unit = nullptr;
            for (ULONG p = 0; NT_SUCCESS(engine->GetPathUnit(p, &unit)); ++p) {
                view.pathKinds.push_back(unit->GetKind());
            }
            out.push_back(view);
        }
        return out;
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
    std::multiset<ULONG> NodeKinds()
    {
        std::multiset<ULONG> kinds;
        PAUDIOUNIT unit = nullptr;
        for (ULONG i = 0; NT_SUCCESS(Hal()->GetUnit(i, &unit)); ++i) {
            kinds.insert(unit->GetKind());
        }
        return kinds;
    }
};

TEST_F(Uac10DeviceTest, HeadsetStartsWithTheClass10Variant)
{
    ASSERT_EQ(Plug(qyx::usb::MakeUac1Headset()), STATUS_SUCCESS);
    for (const std::string& entry : Log()) {
        EXPECT_NE(entry.rfind("create", 0), 0u) << "the test variant was chosen: " << entry;
    }
    // Playback: IT, mute, volume, an OT node per terminal type (HP, SPK) and the endpoint-type
    // node; microphone: IT, mute, volume, AGC, OT.
    EXPECT_EQ(NodeKinds(), (std::multiset<ULONG>{0, 0, 1, 1, 1, 2, 2, 3, 3, 6, 13}));
    auto engines = Engines();
    ASSERT_EQ(engines.size(), 2u);
    EXPECT_FALSE(engines[0].capture);
    EXPECT_EQ(engines[0].type, ULONG{EndpointHeadphones});
    EXPECT_EQ(engines[0].formats, (Formats{{48000, 0x3}, {44100, 0x3}}));
    EXPECT_EQ(engines[0].pathKinds, (std::vector<ULONG>{1, 3, 2, 0, 1}));
    // A mono microphone offers each format with the mono mask and without one.
    EXPECT_TRUE(engines[1].capture);
    EXPECT_EQ(engines[1].type, ULONG{EndpointMic});
    EXPECT_EQ(engines[1].formats, (Formats{{48000, 0x4}, {44100, 0x4}, {48000, 0}, {44100, 0}}));
    EXPECT_EQ(engines[1].pathKinds, (std::vector<ULONG>{1, 6, 3, 2, 0}));
    Unplug();
}

TEST_F(Uac10DeviceTest, VolumeRangeIsReadMaximumFirstInDecibels)
{
    auto device = qyx::usb::MakeUac1Headset();
    device->Audio().SetRange(2, 0x02, -15360, 0, 256);  // -60 dB .. 0 dB in 1 dB steps
    ASSERT_EQ(Plug(std::move(device)), STATUS_SUCCESS);
    PAUDIOUNIT volume = FirstNode(UnitKindVolume);
    ASSERT_NE(volume, nullptr);
    ILevelControl* level = nullptr;
    ASSERT_EQ(volume->QueryInterface(IID_ILevelControl, reinterpret_cast<PVOID*>(&level)), STATUS_SUCCESS);
    LONG maximum = 1, minimum = 1, step = 1;
    EXPECT_EQ(level->GetRange(&maximum, &minimum, &step), STATUS_SUCCESS);
    EXPECT_EQ(maximum, 0);
    EXPECT_EQ(minimum, -60 * 65536);
    EXPECT_EQ(step, 65536);
    level->Release();
    std::vector<uint8_t> order;
    for (const auto& r : Device().Log()) {
        if (r.setup.bRequest >= 0x82 && r.setup.bRequest <= 0x84 && r.setup.wIndex >> 8 == 2 &&
            r.setup.wValue >> 8 == 2) {
            order.push_back(r.setup.bRequest);
        }
    }
    EXPECT_EQ(order, (std::vector<uint8_t>{0x83, 0x82, 0x84}));
    Unplug();
}

TEST_F(Uac10DeviceTest, SoundCard51BuildsMixerSelectorAndSurroundFormats)
{
    ASSERT_EQ(Plug(qyx::usb::MakeUac1SoundCard51()), STATUS_SUCCESS);
    // Three ITs, two OTs, the mixer's sum and the selector; FU 2 mute (and the DSP switch of the
    // two-node render path, a mute too), FU 8 mute, volume, AGC, bass, treble.
    EXPECT_EQ(NodeKinds(), (std::multiset<ULONG>{0, 0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 5, 6, 9, 11}));
    auto engines = Engines();
    ASSERT_EQ(engines.size(), 2u);
    EXPECT_EQ(engines[0].type, ULONG{EndpointSpeaker});
    EXPECT_EQ(engines[0].formats, (Formats{{48000, 0x3F}, {44100, 0x3F}, {48000, 0x3}, {96000, 0x3}}));
    // The sum node ends its branch.
    EXPECT_EQ(engines[0].pathKinds, (std::vector<ULONG>{1, 5, 2}));
    EXPECT_EQ(engines[1].formats, (Formats{{48000, 0x3}, {44100, 0x3}, {48000, 0}, {44100, 0}}));
    EXPECT_EQ(engines[1].pathKinds, (std::vector<ULONG>{1, 6, 3, 2, 4, 0, 0}));
    Unplug();
}

struct Notifications {
    std::vector<ULONG> nodeIds;
    static VOID Callback(PVOID context, PVOID argument1, PVOID)
    {
        auto* change = static_cast<ControlChangeNotification*>(argument1);
        static_cast<Notifications*>(context)->nodeIds.push_back(change->NodeId);
    }
};

TEST_F(Uac10DeviceTest, StatusInterruptsRefreshFeatureUnitAndTerminal)
{
    ASSERT_EQ(Plug(qyx::usb::MakeUac1Headset()), STATUS_SUCCESS);
    Notifications seen;
    PVOID handle = nullptr;
    ASSERT_EQ(Hal()->RegisterCallback(Notifications::Callback, &seen, &handle), STATUS_SUCCESS);
    PAUDIOUNIT volume = FirstNode(UnitKindVolume);
    ASSERT_NE(volume, nullptr);
    // The status thread's requests wait on the clock that this test moves: only one of them may
    // move it.
    kmodel::SetClockMode(kmodel::ClockMode::Manual);

    // The device changed the playback volume on its own (a knob), then says so: entity 2.
    Device().Audio().SetValue(2, 0x02, 1, {0x00, 0xF6});
    Device().Audio().SetValue(2, 0x02, 2, {0x00, 0xF6});
    auto* status = Device().EndpointAs<qyx::usb::MessageEndpoint>(0x83);
    ASSERT_NE(status, nullptr);
    status->Inject({0x00, 0x02});
    kmodel::AdvanceMs(20);
    EXPECT_NE(std::find(seen.nodeIds.begin(), seen.nodeIds.end(), volume->GetId()), seen.nodeIds.end());
    ILevelControl* level = nullptr;
    ASSERT_EQ(volume->QueryInterface(IID_ILevelControl, reinterpret_cast<PVOID*>(&level)), STATUS_SUCCESS);
    LONG value = 0;
    EXPECT_EQ(level->GetValue(0, &value), STATUS_SUCCESS);
    EXPECT_EQ(value, -10 * 65536);
    level->Release();

    // An interface-originated status (low nibble 1) names no unit.
    seen.nodeIds.clear();
    status->Inject({0x01, 0x02});
    kmodel::AdvanceMs(20);
    EXPECT_TRUE(seen.nodeIds.empty());

    // The headphone jack became a speaker output: the terminal follows and keeps the new type.
    Device().Audio().SetTerminalTypes(3, {0x0302, 0x0301}, 0x0301);
    status->Inject({0x00, 0x03});
    kmodel::AdvanceMs(20);
    kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
    PAUDIOUNIT typeNode = FirstNode(UnitKindEndpointType);
    ASSERT_NE(typeNode, nullptr);
    ITerminalTypeNode* terminalType = nullptr;
    ASSERT_EQ(typeNode->QueryInterface(IID_ITerminalTypeNode, reinterpret_cast<PVOID*>(&terminalType)), STATUS_SUCCESS);
    ULONG type = 0;
    EXPECT_EQ(terminalType->GetType(&type), STATUS_SUCCESS);
    EXPECT_EQ(type, ULONG{EndpointSpeaker});
    terminalType->Release();
    kmodel::RegistryValue stored;
    ASSERT_TRUE(kmodel::GetRegistryValue(SettingsPath(), u"UACUnit03", &stored));
    ASSERT_EQ(stored.data.size(), 4u);
    EXPECT_EQ(stored.data[0], EndpointSpeaker);
    Hal()->UnregisterCallback(handle);
    Unplug();
}

}  // namespace

namespace {

// Each entry of the identification table is compared with as many leading characters of the
// text as it has, never past the text's end.
TEST_F(Uac10DeviceTest, IdentificationEntriesMatchTheLeadingCharactersOfTheText)
{
    struct Case {
        const char16_t* text;
        ULONG mask;
        ULONG options;
    } cases[] = {
        {u"DVQ729", 0, kEngineOptionAsio},
        {u"DVQ729 rev B", 0, kEngineOptionAsio},
        {u"DVQ72", 0, 0},
        {u"HYLO", 0x23EF28F, 0},
        {u"HYLO-2", 0x23EF28F, 0},
        {u"HYL", 0, 0},
        {u"DVQ758 rev C", 0x3E087, 0},
    };
    USHORT product = 0x0160;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        ASSERT_EQ(Plug(qyx::usb::MakeUac1Variant(c.text, qyx::usb::kModelVendorId, product++)), STATUS_SUCCESS);
        EngineInfo info = {};
        ASSERT_EQ(Hal()->GetEngineInfo(0, &info), STATUS_SUCCESS);
        EXPECT_EQ(info.CapabilityMask, c.mask);
        EXPECT_EQ(info.Options, c.options);
        Unplug();
    }
}

}  // namespace

namespace {

using qyx::usb::DescriptorSet;

// Rewrites the descriptors that follow one alternate setting's interface descriptor.
void PatchAlternate(DescriptorSet& set, uint8_t number, uint8_t alternate, const std::function<void(uint8_t*)>& patch)
{
    std::vector<uint8_t>& config = set.configuration;
    int current = -1;
    for (size_t at = config[0]; at + 2 <= config.size() && config[at] >= 2; at += config[at]) {
        uint8_t* d = &config[at];
        if (d[1] == USB_INTERFACE_DESCRIPTOR_TYPE) {
            current = d[2] == number && d[3] == alternate ? 1 : 0;
        } else if (current == 1) {
            patch(d);
        }
    }
}

std::function<void(uint8_t*)> MaxPacketSize(uint16_t size)
{
    return [size](uint8_t* d) {
        if (d[1] == USB_ENDPOINT_DESCRIPTOR_TYPE && !(d[2] & 0x80)) {
            d[4] = static_cast<uint8_t>(size);
            d[5] = static_cast<uint8_t>(size >> 8);
        }
    };
}

std::function<void(uint8_t*)> FormatField(size_t offset, uint8_t value)
{
    return [offset, value](uint8_t* d) {
        if (d[1] == qyx::usb::CS_INTERFACE && d[2] == qyx::usb::AS_FORMAT_TYPE) {
            d[offset] = value;
        }
    };
}

// An alternate setting that cannot carry audio (a data endpoint without packet size, a format
// type I without channels, bits or a sensible subframe) offers no formats; an interface left
// without one yields no engine.
TEST_F(Uac10DeviceTest, AlternateSettingsThatCannotCarryAudioAreSkipped)
{
    struct Case {
        const char* name;
        std::function<void(uint8_t*)> patch;
    } cases[] = {
        {"wMaxPacketSize 0", MaxPacketSize(0)},  {"transactions but no size", MaxPacketSize(0x1800)},
        {"0 channels", FormatField(4, 0)},       {"0-byte subframes", FormatField(5, 0)},
        {"5-byte subframes", FormatField(5, 5)}, {"0 bits", FormatField(6, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DescriptorSet set = qyx::usb::Uac1HeadsetDescriptors(qyx::usb::kModelVendorId, 0x0101, u"QYX");
        PatchAlternate(set, 1, 1, c.patch);
        ASSERT_EQ(Plug(std::make_unique<qyx::usb::VirtualAudioDevice>(set, false)), STATUS_SUCCESS);
        auto engines = Engines();
        ASSERT_EQ(engines.size(), 1u) << "the render interface has no usable setting";
        EXPECT_TRUE(engines[0].capture);
        Unplug();
    }

    // One bad setting of two: the interface keeps the other's formats.
    auto card = qyx::usb::MakeUac1SoundCard51();
    DescriptorSet set = card->Descriptors();
    PatchAlternate(set, 1, 2, MaxPacketSize(0));
    ASSERT_EQ(Plug(std::make_unique<qyx::usb::VirtualAudioDevice>(set, false)), STATUS_SUCCESS);
    auto engines = Engines();
    ASSERT_EQ(engines.size(), 2u);
    EXPECT_EQ(engines[0].formats, (Formats{{48000, 0x3F}, {44100, 0x3F}}));
    Unplug();
}

// With no streaming interface able to carry audio the start fails and nothing stays behind.
TEST_F(Uac10DeviceTest, NoUsableStreamingInterfaceFailsTheStart)
{
    DescriptorSet set = qyx::usb::Uac1HeadsetDescriptors(qyx::usb::kModelVendorId, 0x0101, u"QYX");
    PatchAlternate(set, 1, 1, MaxPacketSize(0));
    PatchAlternate(set, 2, 1, FormatField(4, 0));
    EXPECT_EQ(Plug(std::make_unique<qyx::usb::VirtualAudioDevice>(set, false)), STATUS_DEVICE_CONFIGURATION_ERROR);
    Unplug();
    EXPECT_TRUE(kmodel::PoolUsage().empty()) << kmodel::LeakReport();
}

}  // namespace
