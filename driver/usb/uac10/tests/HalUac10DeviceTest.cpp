// The Class 1.0 variant on the driver's own start path: virtual devices plugged through the PnP
// manager, the driver loaded with its DriverEntry and the real Class 1.0 factory installed.
#include <algorithm>
#include <functional>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "AdapterHarness.h"
#include "DescriptorPatches.h"
#include "HalUac10.h"
#include "ControlInterfaces.h"
#include "StandInMiniports.h"
#include "StreamEngine.h"
#include "qyx/usb/ChipDevices.h"
#include "qyx/usb/DeviceEndpoints.h"
#include "qyx/usb/UacDescriptors.h"
#include "qyx/usb/VirtualAudioDevice.h"

using namespace harness;

namespace {

class Uac10DeviceTest : public AdapterTest {
protected:
    void SetUp() override
    {
        AdapterTest::SetUp();
        RegisterUsbHalFactories();
        SetMiniportCreators(standin::Create<standin::JoinedTopology>, standin::Create<standin::JoinedWave>);
    }
};

// Stand-in miniports that keep the port PortCls gives them (the WaveRT ones by engine index), so
// that a test can name both ends of a physical connection.
PPORTWAVERT g_WavePorts[4] = {};
PPORTTOPOLOGY g_TopologyPort = nullptr;

class RecordingWave : public standin::JoinedWave {
public:
    explicit RecordingWave(ULONG engine) : engine_(engine) {}
    NTSTATUS Init(PUNKNOWN adapter, PRESOURCELIST resources, PPORTWAVERT port) override
    {
        if (engine_ < RTL_NUMBER_OF(g_WavePorts)) {
            g_WavePorts[engine_] = port;
        }
        return JoinedWave::Init(adapter, resources, port);
    }

private:
    ULONG engine_;
};

class RecordingTopology : public standin::JoinedTopology {
public:
    NTSTATUS Init(PUNKNOWN adapter, PRESOURCELIST resources, PPORTTOPOLOGY port) override
    {
        g_TopologyPort = port;
        return JoinedTopology::Init(adapter, resources, port);
    }
};

NTSTATUS CreateRecordingWave(PUNKNOWN* unknown, REFCLSID, PUNKNOWN, POOL_TYPE, ULONG engine)
{
    *unknown = static_cast<IMiniport*>(new RecordingWave(engine));
    return STATUS_SUCCESS;
}

// Render runs from the WaveRT filter's bridge pin (1) to the topology filter's pin, capture from
// the topology filter's pin to the bridge pin: each connection unregisters the way it was made
// and not the other way round. (The stand-in topology filter answers pin 0 for every terminal.)
TEST_F(Uac10DeviceTest, PhysicalConnectionsRunWithTheSignal)
{
    constexpr ULONG kBridgePin = 1;
    constexpr ULONG kTopologyPin = 0;
    SetMiniportCreators(standin::Create<RecordingTopology>, CreateRecordingWave);
    ASSERT_EQ(Plug(qyx::usb::MakeUac1Headset()), STATUS_SUCCESS);
    auto engines = Engines();
    ASSERT_EQ(engines.size(), 2u);
    ASSERT_NE(g_TopologyPort, nullptr);
    for (ULONG e = 0; e < engines.size(); ++e) {
        SCOPED_TRACE(engines[e].capture ? "capture" : "render");
        ASSERT_NE(g_WavePorts[e], nullptr);
        PUNKNOWN wave = g_WavePorts[e];
        PUNKNOWN topology = g_TopologyPort;
        PUNKNOWN from = engines[e].capture ? topology : wave;
        PUNKNOWN to = engines[e].capture ? wave : topology;
        const ULONG fromPin = engines[e].capture ? kTopologyPin : kBridgePin;
        const ULONG toPin = engines[e].capture ? kBridgePin : kTopologyPin;
        IUnregisterPhysicalConnection* unregister = nullptr;
        ASSERT_EQ(wave->QueryInterface(IID_IUnregisterPhysicalConnection, reinterpret_cast<PVOID*>(&unregister)),
                  STATUS_SUCCESS);
        EXPECT_EQ(unregister->UnregisterPhysicalConnection(Fdo(), to, toPin, from, fromPin), STATUS_NOT_FOUND);
        EXPECT_EQ(unregister->UnregisterPhysicalConnection(Fdo(), from, fromPin, to, toPin), STATUS_SUCCESS);
        unregister->Release();
        EXPECT_EQ(PcRegisterPhysicalConnection(Fdo(), from, fromPin, to, toPin), STATUS_SUCCESS);
    }
    Unplug();
    g_TopologyPort = nullptr;
    std::fill(std::begin(g_WavePorts), std::end(g_WavePorts), nullptr);
}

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
    ILevelControl* level = FirstNodeAs<ILevelControl>(UnitKindVolume, IID_ILevelControl);
    ASSERT_NE(level, nullptr);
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
    EXPECT_EQ(EndpointTypeNow(), ULONG{EndpointSpeaker});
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

// An alternate setting that cannot carry audio (a data endpoint without packet size, a format
// type I without channels, bits or a sensible subframe) offers no formats; an interface left
// without one yields no engine.
TEST_F(Uac10DeviceTest, AlternateSettingsThatCannotCarryAudioAreSkipped)
{
    struct Case {
        const char* name;
        DescriptorPatch patch;
    } cases[] = {
        {"wMaxPacketSize 0", MaxPacketSize(0, IsOutEndpoint)},
        {"transactions but no size", MaxPacketSize(0x1800, IsOutEndpoint)},
        {"0 channels", Field(qyx::usb::AS_FORMAT_TYPE, 4, 0)},
        {"0-byte subframes", Field(qyx::usb::AS_FORMAT_TYPE, 5, 0)},
        {"5-byte subframes", Field(qyx::usb::AS_FORMAT_TYPE, 5, 5)},
        {"0 bits", Field(qyx::usb::AS_FORMAT_TYPE, 6, 0)},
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
    PatchAlternate(set, 1, 2, MaxPacketSize(0, IsOutEndpoint));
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
    PatchAlternate(set, 1, 1, MaxPacketSize(0, IsOutEndpoint));
    PatchAlternate(set, 2, 1, Field(qyx::usb::AS_FORMAT_TYPE, 4, 0));
    EXPECT_EQ(Plug(std::make_unique<qyx::usb::VirtualAudioDevice>(set, false)), STATUS_DEVICE_CONFIGURATION_ERROR);
    Unplug();
    EXPECT_TRUE(kmodel::PoolUsage().empty()) << kmodel::LeakReport();
}

}  // namespace

namespace {

using qyx::usb::DescriptorSet;

// Gives an AudioControl terminal another id: its descriptor, the units that name it as source
// and the AudioStreaming interface linked to it.
void RenumberTerminal(DescriptorSet& set, uint8_t from, uint8_t to)
{
    std::vector<uint8_t>& config = set.configuration;
    uint8_t subClass = 0;
    for (size_t at = config[0]; at + 3 <= config.size() && config[at] >= 3; at += config[at]) {
        uint8_t* d = &config[at];
        if (d[1] == USB_INTERFACE_DESCRIPTOR_TYPE) {
            subClass = d[6];
        } else if (d[1] == qyx::usb::CS_INTERFACE && subClass == qyx::usb::AUDIO_SUBCLASS_CONTROL) {
            if ((d[2] == qyx::usb::AC_INPUT_TERMINAL || d[2] == qyx::usb::AC_OUTPUT_TERMINAL) && d[3] == from) {
                d[3] = to;
            } else if ((d[2] == qyx::usb::AC_FEATURE_UNIT && d[4] == from) ||
                       (d[2] == qyx::usb::AC_OUTPUT_TERMINAL && d[7] == from)) {
                d[d[2] == qyx::usb::AC_FEATURE_UNIT ? 4 : 7] = to;
            }
        } else if (d[1] == qyx::usb::CS_INTERFACE && subClass == qyx::usb::AUDIO_SUBCLASS_STREAMING &&
                   d[2] == qyx::usb::AS_GENERAL && d[3] == from) {
            d[3] = to;
        }
    }
}

struct Register {
    uint8_t request;
    uint16_t value;
    uint8_t byte;
};

// The identification text (and the vendor registers it makes the driver read) chooses the
// device's capability words; three products of the "BEZU" text have masks of their own.
TEST_F(Uac10DeviceTest, IdentificationRulesSetTheCapabilityWords)
{
    const std::vector<Register> bezuOther = {{0x02, 0x0051, 0x1E}};
    const auto dvq758 = [](uint8_t a, uint8_t b) { return std::vector<Register>{{0x00, 0x1A, a}, {0x00, 0x20, b}}; };
    struct Case {
        const char16_t* text;
        USHORT vendor, product;
        std::vector<Register> registers;  // changed from what the text's device answers
        bool starts;
        ULONG mask, options;
    } cases[] = {
        {u"BEZU", 0x6A10, 0x0170, {}, true, 0x3E10A0, 0},
        {u"BEZU", 0x6A10, 0x0171, bezuOther, true, 0, 0},
        {u"BEZU", 0x41AD, 0xB2C5, {}, true, 0x3E00A5, 0},
        {u"BEZU", 0x41AD, 0xB2C7, {}, true, 0x3E00A5, 0},
        {u"BEZU", 0x41AD, 0xB2C8, {}, true, 0x3E10A0, 0},
        {u"BEZU", 0x41AD, 0xB2C6, bezuOther, true, 0, 0},
        {u"BEZU", 0x4A9C, 0x53DF, {}, true, 0x3E00A0, 0},
        {u"BEZU", 0x52B6, 0x5D56, {}, true, 0x3E00A4, 0},
        {u"HYLO", 0x41AD, 0xB2C5, {}, true, 0x23EF28F, 0},
        {u"DVQ758", 0x6A10, 0x0172, dvq758(0x08, 0x00), true, 0x3E087, 0},
        {u"DVQ758", 0x6A10, 0x0173, dvq758(0x0E, 0x00), true, 0x3E087, kEngineOptionAsio},
        {u"DVQ758", 0x6A10, 0x0174, dvq758(0xF1 | 0x0E, 0xFD), true, 0x3E087, kEngineOptionAsio},
        {u"DVQ758", 0x6A10, 0x0175, dvq758(0x0C, 0x00), false, 0, 0},
        {u"DVQ758", 0x6A10, 0x0176, dvq758(0x0E, 0x02), false, 0, 0},
        {u"DVQ758", 0x6A10, 0x0177, dvq758(0x08, 0x02), false, 0, 0},
        {u"DVQ746", 0x6A10, 0x0178, {}, true, 0, 0},
        {u"QYX-HS100", 0x6A10, 0x0179, {}, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) + " " +
                     std::to_string(c.vendor) + ":" + std::to_string(c.product));
        qyx::usb::ChipDevice chip = qyx::usb::MakeUac1Variant(c.text, c.vendor, c.product);
        for (const Register& r : c.registers) {
            chip.registers->Set(r.request, r.value, 0, r.byte);
        }
        NTSTATUS status = Plug(std::move(chip));
        ASSERT_EQ(NT_SUCCESS(status), c.starts) << std::hex << status;
        if (c.starts) {
            EngineInfo info = {};
            ASSERT_EQ(Hal()->GetEngineInfo(0, &info), STATUS_SUCCESS);
            EXPECT_EQ(info.CapabilityMask, c.mask);
            EXPECT_EQ(info.Options, c.options);
        }
        Unplug();
    }
}

// A vendor register the rule needs that the device does not answer stops the start.
TEST_F(Uac10DeviceTest, UnansweredIdentificationRegisterFailsTheStart)
{
    for (const char16_t* text : {u"BEZU", u"DVQ758"}) {
        SCOPED_TRACE(std::string(text, text + std::char_traits<char16_t>::length(text)));
        auto device = std::make_unique<qyx::usb::VirtualAudioDevice>(
            qyx::usb::Uac1HeadsetDescriptors(qyx::usb::kModelVendorId, 0x0180, text), false);
        EXPECT_FALSE(NT_SUCCESS(Plug(std::move(device))));
        Unplug();
    }
}

// Older firmware keeps the text at string index 0x32.
TEST_F(Uac10DeviceTest, IdentificationTextIsReadFromTheFallbackIndex)
{
    DescriptorSet set = qyx::usb::Uac1HeadsetDescriptors(qyx::usb::kModelVendorId, 0x0181, u"");
    set.SetString(0x32, u"HYLO");
    ASSERT_EQ(Plug(std::make_unique<qyx::usb::VirtualAudioDevice>(set, false)), STATUS_SUCCESS);
    EngineInfo info = {};
    ASSERT_EQ(Hal()->GetEngineInfo(0, &info), STATUS_SUCCESS);
    EXPECT_EQ(info.CapabilityMask, 0x23EF28Fu);
    Unplug();
}

// Without any identification text only two products start, with fixed capability words; the
// first of them must carry its output terminals 16 and 64.
TEST_F(Uac10DeviceTest, DevicesWithoutIdentificationText)
{
    struct Case {
        const char* name;
        USHORT vendor, product;
        std::function<void(DescriptorSet&)> layout;
        bool starts;
        ULONG mask, mask2;
    } cases[] = {
        {"36D9:5AC5", 0x36D9, 0x5AC5, nullptr, true, 0x3C0264, 12},
        {"3E17:596A with terminals 16 and 64", 0x3E17, 0x596A,
         [](DescriptorSet& s) {
             RenumberTerminal(s, 3, 16);
             RenumberTerminal(s, 6, 64);
         },
         true, 0x24, 0},
        {"3E17:596A without them", 0x3E17, 0x596A, nullptr, false, 0, 0},
        {"3E17:596A with 16 only", 0x3E17, 0x596A, [](DescriptorSet& s) { RenumberTerminal(s, 3, 16); }, false, 0, 0},
        {"3E17:596A with input terminal 64", 0x3E17, 0x596A,
         [](DescriptorSet& s) {
             RenumberTerminal(s, 3, 16);
             RenumberTerminal(s, 4, 64);
         },
         false, 0, 0},
        {"another product", qyx::usb::kModelVendorId, 0x0182, nullptr, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DescriptorSet set = qyx::usb::Uac1HeadsetDescriptors(c.vendor, c.product, u"");
        if (c.layout) {
            c.layout(set);
        }
        NTSTATUS status = Plug(std::make_unique<qyx::usb::VirtualAudioDevice>(set, false));
        ASSERT_EQ(NT_SUCCESS(status), c.starts) << std::hex << status;
        if (c.starts) {
            EngineInfo info = {};
            ASSERT_EQ(Hal()->GetEngineInfo(0, &info), STATUS_SUCCESS);
            EXPECT_EQ(info.CapabilityMask, c.mask);
            EXPECT_EQ(info.CapabilityMask2, c.mask2);
            EXPECT_EQ(info.Options, 0u);
        }
        Unplug();
    }
}

// Output terminal 16 of this vendor's devices is a headphone jack whatever its descriptor says.
TEST_F(Uac10DeviceTest, VendorTerminal16SpeakerIsTakenAsHeadphones)
{
    struct Case {
        USHORT vendor;
        uint8_t terminal;
        ULONG type;
    } cases[] = {
        {0x3E17, 16, EndpointHeadphones},
        {0x3E17, 17, EndpointSpeaker},
        {qyx::usb::kModelVendorId, 16, EndpointSpeaker},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vendor) + " terminal " + std::to_string(c.terminal));
        DescriptorSet set = qyx::usb::Uac1HeadsetDescriptors(c.vendor, 0x0183, u"QYX");
        RenumberTerminal(set, 3, c.terminal);
        SetTerminalType(set, qyx::usb::AC_OUTPUT_TERMINAL, c.terminal, 0x0301);
        ASSERT_EQ(Plug(std::make_unique<qyx::usb::VirtualAudioDevice>(set, false)), STATUS_SUCCESS);
        auto engines = Engines();
        ASSERT_FALSE(engines.empty());
        EXPECT_EQ(engines[0].type, c.type);
        Unplug();
    }
}

// Per-endpoint capability records of each engine: a product that adds the microphone boost bit,
// one with fixed masks per endpoint, and the S/PDIF rule of every other device. The headset's
// render terminal (output terminal 3) or capture terminal (input terminal 4) takes the type.
TEST_F(Uac10DeviceTest, EngineRecordsFollowTheProductAndEndpoint)
{
    constexpr ULONG kHyloMask = 0x23EF28F;
    constexpr ULONG kAsio = kEngineOptionAsio;
    struct Case {
        const char16_t* text;
        USHORT vendor, product;
        bool capture;
        USHORT terminalType;
        ULONG endpointType;
        ULONG mask, mask2, options;
    } cases[] = {
        {u"HYLO", 0x4A9C, 0x535D, true, 0x0201, EndpointMic, kHyloMask | 0x800000, 0, 0},
        {u"HYLO", 0x4A9C, 0x535D, false, 0x0302, EndpointHeadphones, kHyloMask, 0, 0},
        {u"HYLO", 0x4A9C, 0x535D, true, 0x0603, EndpointLine, kHyloMask, 0, 0},
        {u"HYLO", 0x4A9C, 0x535D, true, 0x0605, EndpointSpdif, kHyloMask, 0, 0},
        {u"HYLO", 0x4A9C, 0x535E, true, 0x0201, EndpointMic, kHyloMask, 0, 0},
        {u"HYLO", 0x4A9C, 0x535E, true, 0x0605, EndpointSpdif, 0, 0, 0},
        {u"DVQ729", 0x4F27, 0x5C93, true, 0x0201, EndpointMic, 0x28000, 0, kAsio},
        {u"DVQ729", 0x4F27, 0x5C93, true, 0x0603, EndpointLine, 0, 0, kAsio},
        {u"DVQ729", 0x4F27, 0x5C93, true, 0x0404, EndpointEchoSuppressingSpeakerphone, 0, 0, kAsio},
        {u"DVQ729", 0x4F27, 0x5C93, false, 0x0302, EndpointHeadphones, 0x8, 0, kAsio},
        {u"DVQ729", 0x4F27, 0x5C93, false, 0x0404, EndpointEchoSuppressingSpeakerphone, 0x40000, 0, kAsio},
        {u"DVQ729", 0x4F27, 0x5C93, false, 0x0301, EndpointSpeaker, 0, 0, kAsio},
        {u"DVQ729", 0x6A10, 0x0190, false, 0x0605, EndpointSpdif, 0, 0, 0},
        {u"DVQ729", 0x6A10, 0x0190, true, 0x0605, EndpointSpdif, 0, 0, 0},
        {u"DVQ729", 0x6A10, 0x0190, false, 0x0603, EndpointLine, 0, 0, kAsio},
        {u"", 0x36D9, 0x5AC5, false, 0x0605, EndpointSpdif, 0, 0, 0},
        {u"", 0x36D9, 0x5AC5, false, 0x0302, EndpointHeadphones, 0x3C0264, 12, 0},
        {u"", 0x36D9, 0x5AC5, true, 0x0201, EndpointMic, 0x3C0264, 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.product) + (c.capture ? " capture " : " render ") +
                     std::to_string(c.terminalType));
        DescriptorSet set = qyx::usb::Uac1HeadsetDescriptors(c.vendor, c.product, c.text);
        SetTerminalType(set, c.capture ? qyx::usb::AC_INPUT_TERMINAL : qyx::usb::AC_OUTPUT_TERMINAL, c.capture ? 4 : 3,
                        c.terminalType);
        ASSERT_EQ(Plug(std::make_unique<qyx::usb::VirtualAudioDevice>(set, false)), STATUS_SUCCESS);
        ULONG index = c.capture ? 1 : 0;
        ASSERT_EQ(Engines().at(index).type, c.endpointType);
        EngineInfo info;
        std::memset(&info, 0xA5, sizeof(info));
        ASSERT_EQ(Hal()->GetEngineInfo(index, &info), STATUS_SUCCESS);
        EngineInfo expected = {};
        expected.CapabilityMask = c.mask;
        expected.CapabilityMask2 = c.mask2;
        expected.Options = c.options;
        EXPECT_EQ(std::memcmp(&info, &expected, sizeof(info)), 0)
            << std::hex << info.CapabilityMask << " " << info.CapabilityMask2 << " " << info.Options;
        Unplug();
    }
}

// An engine index past the last engine answers with the last engine's record.
TEST_F(Uac10DeviceTest, EngineInfoPastTheLastEngineIsTheLastEngines)
{
    ASSERT_EQ(Plug(std::make_unique<qyx::usb::VirtualAudioDevice>(
                  qyx::usb::Uac1HeadsetDescriptors(0x4A9C, 0x535D, u"HYLO"), false)),
              STATUS_SUCCESS);
    ASSERT_EQ(Hal()->GetEngineCount(), 2u);
    struct Case {
        ULONG index;
        ULONG mask;
    } cases[] = {{0, 0x23EF28F}, {1, 0x23EF28F | 0x800000}, {2, 0x23EF28F | 0x800000}, {7, 0x23EF28F | 0x800000}};
    for (const Case& c : cases) {
        EngineInfo info = {};
        EXPECT_EQ(Hal()->GetEngineInfo(c.index, &info), STATUS_SUCCESS);
        EXPECT_EQ(info.CapabilityMask, c.mask) << "index " << c.index;
    }
    Unplug();
}

// On return to D0 the stored control values go back to the device, which lost them while off.
TEST_F(Uac10DeviceTest, ControlValuesAreSentAgainOnReturnToD0)
{
    ASSERT_EQ(Plug(qyx::usb::MakeUac1Headset()), STATUS_SUCCESS);
    ILevelControl* level = FirstNodeAs<ILevelControl>(UnitKindVolume, IID_ILevelControl);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->SetValue(0, -12 * 65536), STATUS_SUCCESS);
    level->Release();
    ASSERT_EQ(kmodel::SetDevicePower(Pdo(), PowerDeviceD3), STATUS_SUCCESS);
    Device().Audio().SetValue(2, 0x02, 1, {0x00, 0x00});
    Device().ClearLog();
    ASSERT_EQ(kmodel::SetDevicePower(Pdo(), PowerDeviceD0), STATUS_SUCCESS);
    EXPECT_EQ(Device().Audio().SignedValue(2, 0x02, 1), -12 * 256);
    bool resent = false;
    for (const auto& r : Device().Log()) {
        resent = resent || (r.setup.bRequest == 0x01 && r.setup.wIndex >> 8 == 2 && r.setup.wValue >> 8 == 2);
    }
    EXPECT_TRUE(resent);
    Unplug();
}

}  // namespace

namespace {

// The terminal node (kind 0 or 1) of the unit with this descriptor id and type index.
ITerminalNode* TerminalNodeOf(PHALADAPTER hal, ULONG kind, ULONG jackCount)
{
    PAUDIOUNIT unit = nullptr;
    for (ULONG i = 0; NT_SUCCESS(hal->GetUnit(i, &unit)); ++i) {
        ITerminalNode* terminal = nullptr;
        if (unit->GetKind() != kind ||
            !NT_SUCCESS(unit->QueryInterface(IID_ITerminalNode, reinterpret_cast<PVOID*>(&terminal)))) {
            continue;
        }
        ULONG count = 0;
        if (NT_SUCCESS(terminal->GetJackCount(&count, 0)) && count == jackCount) {
            return terminal;
        }
        terminal->Release();
    }
    return nullptr;
}

// Each device jack entry (channel mapping, configuration word) becomes a record: colour from the
// 16-entry table at bits 12-15, connection type, geometric and general location from the upper
// bits; a jack whose bits 8-11 are clear has presence detection and is connected only when the
// device's status names one of its channels, any other jack counts as connected.
TEST_F(Uac10DeviceTest, JackEntriesDecodeAndReportTheirConnection)
{
    constexpr ULONG kColours[16] = {0,        0,        0x808080, 0x0000FF, 0x00FF00, 0xFF0000, 0xFF8000, 0xFFFF00,
                                    0x800080, 0xFF0080, 0,        0,        0,        0,        0xFFFFFF, 0};
    constexpr uint32_t kConnectedChannels = 0x5555;
    std::vector<qyx::usb::UacFunction::Jack> jacks;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t noPresenceDetection = i % 3 == 0 ? (i % 2 ? 0x100 : 0x800) : 0;
        jacks.push_back({1u << i, (15 - i) << 28 | i << 24 | ((i * 17) & 0xFF) << 16 | i << 12 | noPresenceDetection});
    }
    auto device = qyx::usb::MakeUac1Headset();
    device->Audio().SetJacks(4, jacks, 1, kConnectedChannels);
    ASSERT_EQ(Plug(std::move(device)), STATUS_SUCCESS);
    ITerminalNode* microphone = TerminalNodeOf(Hal(), UnitKindInputTerminal, 16);
    ASSERT_NE(microphone, nullptr);
    JackRecord records[16] = {};
    ASSERT_EQ(microphone->GetJacks(sizeof(records), records, 0), STATUS_SUCCESS);
    microphone->Release();
    for (uint32_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const bool detects = !(i % 3 == 0);
        EXPECT_EQ(records[i].ChannelMapping, 1u << i);
        EXPECT_EQ(records[i].Color, kColours[i]);
        EXPECT_EQ(records[i].ConnectionType, (i * 17) & 0xFF);
        EXPECT_EQ(records[i].GeoLocation, i);
        EXPECT_EQ(records[i].GenLocation, 15 - i);
        EXPECT_EQ(records[i].PortConnection, 0u);
        EXPECT_EQ(records[i].Flags, 0u);
        EXPECT_EQ(records[i].Connected, (kConnectedChannels >> i & 1) || !detects ? 1u : 0u);
        EXPECT_EQ(records[i].UnitStatus, detects ? 1u : 0u) << "presence-detect flag";
    }
    Unplug();
}

// An output terminal's jacks of the type it does not have now are reported connected exactly
// when the "SetJackConnect" setting says so; those of its current type follow the device.
TEST_F(Uac10DeviceTest, JacksOfTheOtherTerminalTypeFollowSetJackConnect)
{
    // Output nodes of the headset's terminal 3: speaker (index 0), headphones (current).
    ExpectJacksFollowSetJackConnect(
        [] {
            auto device = qyx::usb::MakeUac1Headset();
            device->Audio().SetJacks(3, {{0x3, 0x00014000}}, 2, 0x0);  // green, presence detected, unplugged
            return device;
        },
        [](ULONG forced) {
            return JackStates{{EndpointSpeaker, forced}, {EndpointHeadphones, 0}};
        });
}

// At start the output terminal's type comes from the stored "UACUnit" value (else the
// descriptor, headphones here); with "INITOTTYPEBYSEL" set the device's own current selection
// (the speaker) wins over both. The result is selected on the device.
TEST_F(Uac10DeviceTest, StartTypeOfAnOutputTerminal)
{
    ExpectStartTypes(
        [] {
            auto device = qyx::usb::MakeUac1Headset();
            device->Audio().SetTerminalTypes(3, {0x0301, 0x0302}, 0x0301);  // the device has the speaker
            return device;
        },
        {
            {"descriptor", {}, EndpointHeadphones, 0x0302},
            {"device selection", {{u"INITOTTYPEBYSEL", 1}}, EndpointSpeaker, 0x0301},
            {"stored", {{u"UACUnit03", EndpointSpeaker}}, EndpointSpeaker, 0x0301},
            {"device selection over stored",
             {{u"UACUnit03", EndpointHeadphones}, {u"INITOTTYPEBYSEL", 1}},
             EndpointSpeaker,
             0x0301},
        });
}

}  // namespace

namespace {

using qyx::usb::DescriptorSet;

// The AudioControl interface's status endpoint (0x83) of the headset rewritten.
DescriptorSet HeadsetWithStatusEndpoint(uint8_t address, uint8_t attributes, uint16_t packetSize)
{
    DescriptorSet set = qyx::usb::Uac1HeadsetDescriptors(qyx::usb::kModelVendorId, 0x0101, u"QYX");
    std::vector<uint8_t>& config = set.configuration;
    for (size_t at = config[0]; at + 7 <= config.size() && config[at] >= 2; at += config[at]) {
        uint8_t* d = &config[at];
        if (d[1] == USB_ENDPOINT_DESCRIPTOR_TYPE && d[2] == 0x83) {
            d[2] = address;
            d[3] = attributes;
            d[4] = static_cast<uint8_t>(packetSize);
            d[5] = static_cast<uint8_t>(packetSize >> 8);
        }
    }
    return set;
}

// Only an IN interrupt endpoint of two-byte packets is read for status interrupts.
TEST_F(Uac10DeviceTest, OnlyATwoByteInterruptInEndpointCarriesStatus)
{
    struct Case {
        const char* name;
        uint8_t address, attributes;
        uint16_t packetSize;
        bool followed;
    } cases[] = {
        {"interrupt IN, 2 bytes", 0x83, 0x03, 2, true},
        {"interrupt IN, 4 bytes", 0x83, 0x03, 4, false},
        {"interrupt OUT, 2 bytes", 0x03, 0x03, 2, false},
        {"bulk IN, 2 bytes", 0x83, 0x02, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_unique<qyx::usb::VirtualAudioDevice>(
            HeadsetWithStatusEndpoint(c.address, c.attributes, c.packetSize), false);
        ASSERT_EQ(Plug(std::move(device)), STATUS_SUCCESS);
        Notifications seen;
        PVOID handle = nullptr;
        ASSERT_EQ(Hal()->RegisterCallback(Notifications::Callback, &seen, &handle), STATUS_SUCCESS);
        kmodel::SetClockMode(kmodel::ClockMode::Manual);
        auto* status = Device().EndpointAs<qyx::usb::MessageEndpoint>(c.address);
        ASSERT_NE(status, nullptr);
        Device().Audio().SetValue(2, 0x02, 1, {0x00, 0xF6});
        status->Inject({0x00, 0x02});
        kmodel::AdvanceMs(20);
        kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
        EXPECT_EQ(!seen.nodeIds.empty(), c.followed);
        Hal()->UnregisterCallback(handle);
        Unplug();
    }
}

// A status interrupt from a terminal re-evaluates every engine's wave subdevice: the microphone
// jack pulled removes the capture subdevice, plugged back installs it again.
TEST_F(Uac10DeviceTest, TerminalStatusInterruptReevaluatesTheWaveSubdevices)
{
    ASSERT_EQ(Plug(qyx::usb::MakeUac1Headset()), STATUS_SUCCESS);
    const auto waves = [] { return pcmodel::SubdevicesOfCategory(KSCATEGORY_REALTIME).size(); };
    const size_t plugged = waves();
    ASSERT_GT(plugged, 0u);
    auto* status = Device().EndpointAs<qyx::usb::MessageEndpoint>(0x83);
    ASSERT_NE(status, nullptr);
    kmodel::SetClockMode(kmodel::ClockMode::Manual);
    Device().Audio().SetConnected(4, 0);
    status->Inject({0x00, 0x04});
    kmodel::AdvanceMs(20);
    EXPECT_EQ(waves(), plugged - 1);
    Device().Audio().SetConnected(4, 0x4);
    status->Inject({0x00, 0x04});
    kmodel::AdvanceMs(20);
    kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
    EXPECT_EQ(waves(), plugged);
    Unplug();
}

// A capture stream of up to three channels offers its formats a second time without a channel
// mask; more channels carry none and are offered once.
TEST_F(Uac10DeviceTest, NarrowCaptureFormatsAreOfferedAgainWithoutAMask)
{
    struct Case {
        uint8_t channels;
        Formats formats;
    } cases[] = {
        {2, {{48000, 0x3}, {44100, 0x3}, {48000, 0}, {44100, 0}}},
        {3, {{48000, 0}, {44100, 0}, {48000, 0}, {44100, 0}}},
        {4, {{48000, 0}, {44100, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.channels));
        DescriptorSet set = qyx::usb::Uac1HeadsetDescriptors(qyx::usb::kModelVendorId, 0x0101, u"QYX");
        PatchAlternate(set, 2, 1, Field(qyx::usb::AS_FORMAT_TYPE, 4, c.channels));
        ASSERT_EQ(Plug(std::make_unique<qyx::usb::VirtualAudioDevice>(set, false)), STATUS_SUCCESS);
        auto engines = Engines();
        ASSERT_EQ(engines.size(), 2u);
        EXPECT_EQ(engines[1].formats, c.formats);
        Unplug();
    }
}

}  // namespace

namespace {

// Which input terminal types carry jacks: microphones, headsets and speakerphones, the analog,
// line and S/PDIF connectors; a USB streaming or any other input reports none.
TEST_F(Uac10DeviceTest, InputTerminalTypesWithJacks)
{
    struct Case {
        uint16_t terminalType;
        ULONG jacks;
    } cases[] = {
        {0x0201, 1}, {0x0206, 1}, {0x0207, 0}, {0x0401, 1}, {0x0405, 1}, {0x0406, 0},
        {0x0601, 1}, {0x0602, 0}, {0x0603, 1}, {0x0604, 0}, {0x0605, 1}, {0x0710, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.terminalType));
        DescriptorSet set = qyx::usb::Uac1HeadsetDescriptors(qyx::usb::kModelVendorId, 0x0101, u"QYX");
        SetTerminalType(set, qyx::usb::AC_INPUT_TERMINAL, 4, c.terminalType);
        auto device = std::make_unique<qyx::usb::VirtualAudioDevice>(set, false);
        device->Audio().SetJacks(4, {{0x4, 0x00015000}}, 1, 0x4);
        ASSERT_EQ(Plug(std::move(device)), STATUS_SUCCESS);
        ITerminalNode* terminal = PathTerminal(1, UnitKindInputTerminal);
        ASSERT_NE(terminal, nullptr);
        ULONG count = 99;
        EXPECT_EQ(terminal->GetJackCount(&count, 0), STATUS_SUCCESS);
        EXPECT_EQ(count, c.jacks);
        terminal->Release();
        Unplug();
    }
}

}  // namespace

namespace {

// A render path of just its two terminals gains a DSP switch between them: the switch takes
// the next node id, listens to the input terminal and feeds the output terminal.
TEST_F(Uac10DeviceTest, TwoTerminalPathGainsADspSwitch)
{
    DescriptorSet set = qyx::usb::Uac1HeadsetDescriptors(qyx::usb::kModelVendorId, 0x0101, u"QYX");
    std::vector<uint8_t>& config = set.configuration;
    for (size_t at = config[0]; at + 8 <= config.size() && config[at] >= 3; at += config[at]) {
        uint8_t* d = &config[at];
        if (d[1] == qyx::usb::CS_INTERFACE && d[2] == qyx::usb::AC_OUTPUT_TERMINAL && d[3] == 3) {
            d[7] = 1;  // output terminal 3 straight from input terminal 1
        }
    }
    ASSERT_EQ(Plug(std::make_unique<qyx::usb::VirtualAudioDevice>(set, false)), STATUS_SUCCESS);
    PSTREAMENGINE engine = nullptr;
    ASSERT_EQ(Hal()->GetEngine(0, &engine), STATUS_SUCCESS);
    ASSERT_FALSE(engine->IsCapture());
    PAUDIOUNIT output = nullptr, input = nullptr, dspSwitch = nullptr;
    ASSERT_EQ(engine->GetPathUnit(0, &output), STATUS_SUCCESS);
    ASSERT_EQ(engine->GetPathUnit(1, &input), STATUS_SUCCESS);
    ASSERT_EQ(engine->GetPathUnit(2, &dspSwitch), STATUS_SUCCESS);
    EXPECT_EQ(output->GetKind(), ULONG{UnitKindOutputTerminal});
    EXPECT_EQ(input->GetKind(), ULONG{UnitKindInputTerminal});
    EXPECT_EQ(dspSwitch->GetKind(), ULONG{UnitKindMute});
    // Every node the units made comes before it; the capture engine's nodes come later.
    PAUDIOUNIT unit = nullptr;
    ASSERT_EQ(Hal()->GetUnit(dspSwitch->GetId(), &unit), STATUS_SUCCESS);
    EXPECT_EQ(unit, dspSwitch);
    ULONG source = 0, count = 1;
    ASSERT_EQ(dspSwitch->GetSourceIds(&count, &source), STATUS_SUCCESS);
    EXPECT_EQ(source, input->GetId());
    count = 1;
    ASSERT_EQ(output->GetSourceIds(&count, &source), STATUS_SUCCESS);
    EXPECT_EQ(source, dspSwitch->GetId());
    Unplug();
}

// A terminal-type change reloads the controls in front of the terminal with the values stored
// for the new endpoint type and sends them to the device.
TEST_F(Uac10DeviceTest, TypeChangeReloadsThePathControlsForTheNewType)
{
    ASSERT_EQ(PlugWithSettings(qyx::usb::MakeUac1Headset(), {}), STATUS_SUCCESS);
    PAUDIOUNIT volume = FirstNode(UnitKindVolume);
    ASSERT_NE(volume, nullptr);
    // -20 dB stored for the speaker on both channels of the playback volume.
    const LONG stored = -20 * 65536;
    for (int channel : {0, 1}) {
        char16_t name[32];
        const std::string text = "Unit" + std::string(volume->GetId() < 10 ? "0" : "") +
                                 std::to_string(volume->GetId()) + "_ 1_" + std::to_string(channel);
        std::copy(text.begin(), text.end(), name);
        name[text.size()] = 0;
        kmodel::SetRegistryValue(SettingsPath(), name, REG_BINARY, &stored, sizeof(stored));
    }
    ITerminalTypeNode* terminalType = FirstNodeAs<ITerminalTypeNode>(UnitKindEndpointType, IID_ITerminalTypeNode);
    ASSERT_NE(terminalType, nullptr);
    Device().ClearLog();
    EXPECT_EQ(terminalType->SetType(EndpointSpeaker), STATUS_SUCCESS);
    terminalType->Release();
    ILevelControl* level = nullptr;
    ASSERT_EQ(volume->QueryInterface(IID_ILevelControl, reinterpret_cast<PVOID*>(&level)), STATUS_SUCCESS);
    LONG value = 0;
    EXPECT_EQ(level->GetValue(0, &value), STATUS_SUCCESS);
    level->Release();
    EXPECT_EQ(value, stored);
    EXPECT_EQ(Device().Audio().SignedValue(2, 0x02, 1), -20 * 256);
    Unplug();
}

}  // namespace

namespace {

// Each feature-unit control a Class 1.0 descriptor announces (on the master or any channel)
// becomes its node: mute, volume, bass, mid, treble, AGC and loudness; a graphic equaliser or
// delay alone makes none.
TEST_F(Uac10DeviceTest, FeatureUnitControlsBecomeNodes)
{
    using namespace qyx::usb;
    const auto bit = [](uint8_t selector) { return 1u << (selector - 1); };
    struct Case {
        const char* name;
        std::vector<uint32_t> controls;  // bmaControls, 2 bytes each, master first
        std::multiset<ULONG> kinds;      // of the playback feature unit's nodes
    } cases[] = {
        {"mute and volume on the master", {bit(FU_MUTE) | bit(FU_VOLUME), 0, 0}, {UnitKindMute, UnitKindVolume}},
        {"tone",
         {bit(FU_MUTE) | bit(FU_BASS) | bit(FU_MID) | bit(FU_TREBLE), 0, 0},
         {UnitKindMute, UnitKindBass, UnitKindMid, UnitKindTreble}},
        {"AGC and loudness",
         {bit(FU_MUTE), 0, bit(FU_AGC) | bit(FU_LOUDNESS)},
         {UnitKindMute, UnitKindAgc, UnitKindLoudness}},
        {"equaliser and delay", {bit(FU_MUTE) | bit(FU_GRAPHIC_EQ) | bit(FU_DELAY), 0, 0}, {UnitKindMute}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DescriptorBuilder b;
        b.Device(kModelVendorId, 0x0110, 0x0110).Configuration();
        b.String(kIdentificationStringIndex, u"QYX");
        b.Interface(0, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_CONTROL, AUDIO_PROTOCOL_UAC1)
            .Append(uac1::AcHeader({1}))
            .Append(uac1::InputTerminal(1, 0x0101, 2, 0x0003))
            .Append(uac1::FeatureUnit(2, 1, 2, c.controls))
            .Append(uac1::OutputTerminal(3, 0x0301, 2));
        b.Interface(1, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, 0);
        b.Interface(1, 1, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, 0)
            .Append(uac1::AsGeneral(1))
            .Append(uac1::FormatTypeI(2, 2, 16, {48000}))
            .Append(uac1::IsoEndpoint(0x01, 0x09, 196, 1))
            .Append(uac1::CsIsoEndpoint());
        ASSERT_EQ(Plug(std::make_unique<VirtualAudioDevice>(b.Build(), false)), STATUS_SUCCESS);
        std::multiset<ULONG> kinds = NodeKinds();
        for (ULONG kind : {UnitKindInputTerminal, UnitKindOutputTerminal}) {
            kinds.erase(kind);
        }
        EXPECT_EQ(kinds, c.kinds);
        Unplug();
    }
}

}  // namespace
