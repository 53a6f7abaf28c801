// The Class 2.0 variant on the driver's own start path: virtual high-speed devices plugged
// through the PnP manager, the driver loaded with its DriverEntry and the Class 2.0 factory
// installed.
#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "EndpointTypes.h"
#include "AdapterHarness.h"
#include "DescriptorPatches.h"
#include "ControlInterfaces.h"
#include "HalUac20.h"
#include "StandInMiniports.h"
#include "StreamEngine.h"
#include "Uac20JackOutputTerminal.h"
#include "UsbStream.h"
#include "qyx/usb/DeviceEndpoints.h"
#include "qyx/usb/UacDescriptors.h"

using namespace harness;

namespace {
namespace u2 = qyx::usb::uac2;

qyx::usb::Bytes operator+(qyx::usb::Bytes a, const qyx::usb::Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Uac20DeviceTest : public AdapterTest {
protected:
    void SetUp() override
    {
        AdapterTest::SetUp();
        SetHalFactory(HalVariantUac20, CreateHalUAC20);
        SetMiniportCreators(standin::Create<standin::JoinedTopology>, standin::Create<standin::JoinedWave>);
    }
    void TearDown() override
    {
        AdapterTest::TearDown();
        SetHalFactory(HalVariantUac20, nullptr);
    }

    // The Class 2.0 variant behind the device object (it answers IAudioHal).
    CHalUAC20* Variant()
    {
        IAudioHal* audioHal = nullptr;
        EXPECT_EQ(Hal()->QueryInterface(IID_IAudioHal, reinterpret_cast<PVOID*>(&audioHal)), STATUS_SUCCESS);
        if (!audioHal) {
            return nullptr;
        }
        audioHal->Release();
        return static_cast<CHalUAC20*>(audioHal);
    }
};

Formats AtClockRates(std::initializer_list<ULONG> masks)
{
    Formats formats;
    for (ULONG mask : masks) {
        for (ULONG rate : {44100, 48000, 88200, 96000, 176400, 192000}) {
            formats.push_back({rate, mask});
        }
    }
    return formats;
}

TEST_F(Uac20DeviceTest, DacStartsWithClockNodeAndClockedFormats)
{
    ASSERT_EQ(Plug(qyx::usb::MakeUac2Dac()), STATUS_SUCCESS);
    for (const std::string& entry : Log()) {
        EXPECT_NE(entry.rfind("create", 0), 0u) << "the test variant was chosen: " << entry;
    }
    // One clock node; playback IT, mute, volume, OT (speaker jack); microphone IT, mute, volume, OT.
    EXPECT_EQ(NodeKinds(), (std::multiset<ULONG>{0, 0, 1, 1, 2, 2, 3, 3, 12}));
    auto engines = Engines();
    ASSERT_EQ(engines.size(), 2u);
    EXPECT_FALSE(engines[0].capture);
    EXPECT_EQ(engines[0].type, ULONG{EndpointSpeaker});
    // Every alternate setting offers the clock's six rates with its AS_GENERAL channel config.
    EXPECT_EQ(engines[0].formats, AtClockRates({0x3, 0x3, 0x63F}));
    EXPECT_EQ(engines[0].pathKinds, (std::vector<ULONG>{1, 3, 2, 0}));
    EXPECT_TRUE(engines[1].capture);
    EXPECT_EQ(engines[1].type, ULONG{EndpointMic});
    EXPECT_EQ(engines[1].formats, AtClockRates({0x3}));
    EXPECT_EQ(engines[1].pathKinds, (std::vector<ULONG>{1, 3, 2, 0}));
    Unplug();
}

// A small high-speed render device: clock 10 (44.1/48 kHz), IT 1 -> `middle` -> OT 3, where
// `middle` holds AudioControl descriptors ending in a unit with id `last`.
std::unique_ptr<qyx::usb::VirtualAudioDevice> RenderDevice(const qyx::usb::Bytes& middle, uint8_t last,
                                                           const qyx::usb::Bytes& clock = {},
                                                           const qyx::usb::Bytes& general = {},
                                                           const qyx::usb::Bytes& format = {},
                                                           uint16_t outputControls = 0, uint16_t statusPacketSize = 6)
{
    using namespace qyx::usb;
    DescriptorBuilder b;
    b.Device(kModelVendorId, 0x0202, 0x0200).Configuration();
    b.String(1, u"Qyx").String(2, u"Test");
    b.Interface(0, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_CONTROL, AUDIO_PROTOCOL_UAC2)
        .Append(u2::AcHeader())
        .Append(clock.empty() ? u2::ClockSource(10, 0x03, 0x07) : clock)
        .Append(u2::InputTerminal(1, 0x0101, 10, 2, 0x3))
        .Append(middle)
        .Append(u2::OutputTerminal(3, 0x0304, last, 10, outputControls))
        .Endpoint(0x83, 0x03, statusPacketSize, 4);
    b.Interface(1, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, AUDIO_PROTOCOL_UAC2);
    b.Interface(1, 1, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, AUDIO_PROTOCOL_UAC2)
        .Append(general.empty() ? u2::AsGeneral(1, 2, 0x3) : general)
        .Append(format.empty() ? u2::FormatTypeI(2, 16) : format)
        .Endpoint(0x01, 0x05, 8 * 4 * 25, 1)
        .Append(u2::CsIsoEndpoint())
        .Endpoint(0x81, 0x11, 4, 4);
    auto device = std::make_unique<VirtualAudioDevice>(b.Build(), true);
    device->Audio().SetClockRates(10, {44100, 48000});
    return device;
}

qyx::usb::Bytes MuteVolume(uint8_t id, uint8_t source)
{
    return u2::FeatureUnit(id, source, {u2::ReadWrite(qyx::usb::FU_MUTE) | u2::ReadWrite(qyx::usb::FU_VOLUME), 0, 0});
}

// Cuts a descriptor's bLength by one byte (the byte is dropped).
qyx::usb::Bytes Short(qyx::usb::Bytes descriptor)
{
    descriptor.pop_back();
    descriptor[0] = static_cast<uint8_t>(descriptor.size());
    return descriptor;
}

TEST_F(Uac20DeviceTest, DevicesTheVariantRefusesFailToStartCleanly)
{
    using namespace qyx::usb;
    struct Case {
        const char* what;
        std::function<std::unique_ptr<VirtualAudioDevice>()> make;
    };
    const Case cases[] = {
        {"feature unit without mute",
         [] {
             return RenderDevice(u2::FeatureUnit(2, 1, {u2::ReadWrite(qyx::usb::FU_VOLUME), 0, 0}), 2);
         }},
        {"clock selector",
         [] {
             return RenderDevice(Bytes{8, 0x24, 0x0B, 11, 1, 10, 0, 0} + MuteVolume(2, 1), 2);
         }},
        {"clock multiplier",
         [] {
             return RenderDevice(Bytes{7, 0x24, 0x0C, 12, 10, 0, 0} + MuteVolume(2, 1), 2);
         }},
        {"processing unit",
         [] {
             return RenderDevice(Bytes{9, 0x24, 0x08, 7, 1, 0, 1, 1, 0} + MuteVolume(2, 7), 2);
         }},
        {"continuous clock range",
         [] {
             auto d = RenderDevice(MuteVolume(2, 1), 2);
             d->Audio().SetClockRanges(10, {{44100, 44100, 0}, {8000, 192000, 1}});
             return d;
         }},
        {"31 clock rates",
         [] {
             auto d = RenderDevice(MuteVolume(2, 1), 2);
             std::vector<uint32_t> rates;
             for (uint32_t r = 0; r < 31; ++r)
                 rates.push_back(8000 + 1000 * r);
             d->Audio().SetClockRates(10, rates);
             return d;
         }},
        {"short clock source", [] { return RenderDevice(MuteVolume(2, 1), 2, Short(u2::ClockSource(10, 3, 7))); }},
        {"short feature unit",
         [] {
             return RenderDevice(Bytes{9, 0x24, 6, 2, 1, 3, 0, 0, 0}, 2);
         }},
        {"short mixer unit",
         [] {
             return RenderDevice(Bytes{7, 0x24, 4, 2, 3, 1, 1}, 2);
         }},
        {"short extension unit",
         [] {
             return RenderDevice(Bytes{9, 0x24, 9, 2, 0, 0, 4, 1, 1}, 2);
         }},
        {"short AS_GENERAL", [] { return RenderDevice(MuteVolume(2, 1), 2, {}, Short(u2::AsGeneral(1, 2, 0x3))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(NT_SUCCESS(Plug(c.make())));
        Unplug();
    }
    // The same device with a mute, a discrete clock and whole descriptors starts.
    ASSERT_EQ(Plug(RenderDevice(MuteVolume(2, 1), 2)), STATUS_SUCCESS);
    EXPECT_EQ(Engines()[0].formats, (Formats{{44100, 0x3}, {48000, 0x3}}));
    Unplug();
    // A short FORMAT_TYPE ends the stream build once its engine exists: the device starts with
    // an engine that offers nothing.
    ASSERT_EQ(Plug(RenderDevice(MuteVolume(2, 1), 2, {}, {}, Short(u2::FormatTypeI(2, 16)))), STATUS_SUCCESS);
    ASSERT_EQ(Engines().size(), 1u);
    EXPECT_TRUE(Engines()[0].formats.empty());
    Unplug();
}

TEST_F(Uac20DeviceTest, ExtensionUnitAndSelectorBecomeNodesOnThePath)
{
    qyx::usb::Bytes middle = MuteVolume(2, 1) + u2::ExtensionUnit(4, 0x1234, {2}, 2, 0x3) + u2::SelectorUnit(5, {4});
    ASSERT_EQ(Plug(RenderDevice(middle, 5)), STATUS_SUCCESS);
    auto engines = Engines();
    ASSERT_EQ(engines.size(), 1u);
    // OT, selector, the extension unit's sum node (which ends its branch).
    EXPECT_EQ(engines[0].pathKinds, (std::vector<ULONG>{1, 4, 5}));
    Unplug();
}

TEST_F(Uac20DeviceTest, ValidAlternateSettingsComeFromTheInterface)
{
    auto device = RenderDevice(MuteVolume(2, 1), 2);
    device->Audio().SetValidAltSettings(1, {0, 2});
    ASSERT_EQ(Plug(std::move(device)), STATUS_SUCCESS);
    PSTREAMENGINE engine = nullptr;
    ASSERT_EQ(Hal()->GetEngine(0, &engine), STATUS_SUCCESS);
    IUsbStream* stream = nullptr;
    ASSERT_EQ(engine->QueryInterface(IID_IUsbStream, reinterpret_cast<PVOID*>(&stream)), STATUS_SUCCESS);
    Device().ClearLog();
    EXPECT_TRUE(stream->IsAltSettingValid(0));
    EXPECT_TRUE(Device().Log().empty()) << "alternate setting 0 needs no request";
    EXPECT_FALSE(stream->IsAltSettingValid(1));
    EXPECT_TRUE(stream->IsAltSettingValid(2));
    EXPECT_FALSE(stream->IsAltSettingValid(40));
    auto requests = Device().Log();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].setup.bmRequestType, 0xA1);
    EXPECT_EQ(requests[0].setup.bRequest, 0x01);
    EXPECT_EQ(requests[0].setup.wValue, 0x0200);
    EXPECT_EQ(requests[0].setup.wIndex, 0x0001);
    stream->Release();
    Unplug();
}

TEST_F(Uac20DeviceTest, VolumeRangeAndValuesUseRangeAndCurOfTheClass20)
{
    auto device = qyx::usb::MakeUac2Dac();
    device->Audio().SetRange(2, 0x02, -15360, 0, 256);
    ASSERT_EQ(Plug(std::move(device)), STATUS_SUCCESS);
    PAUDIOUNIT volume = nullptr;
    PAUDIOUNIT unit = nullptr;
    // The playback feature unit's volume: the first volume node.
    for (ULONG i = 0; NT_SUCCESS(Hal()->GetUnit(i, &unit)); ++i) {
        if (unit->GetKind() == UnitKindVolume && !volume) {
            volume = unit;
        }
    }
    ASSERT_NE(volume, nullptr);
    ILevelControl* level = nullptr;
    ASSERT_EQ(volume->QueryInterface(IID_ILevelControl, reinterpret_cast<PVOID*>(&level)), STATUS_SUCCESS);
    LONG maximum = 1, minimum = 1, step = 1;
    EXPECT_EQ(level->GetRange(&maximum, &minimum, &step), STATUS_SUCCESS);
    EXPECT_EQ(maximum, 0);
    EXPECT_EQ(minimum, -60 * 65536);
    EXPECT_EQ(step, 65536);
    Device().ClearLog();
    EXPECT_EQ(level->SetValue(1, -6 * 65536), STATUS_SUCCESS);
    level->Release();
    // SET CUR on channel 2 of entity 2, interface 0: class request 0x01 OUT.
    bool sent = false;
    for (const auto& r : Device().Log()) {
        sent = sent || (r.setup.bmRequestType == 0x21 && r.setup.bRequest == 0x01 && r.setup.wValue == 0x0202 &&
                        r.setup.wIndex == 0x0200 && r.data == qyx::usb::Bytes{0x00, 0xFA});
    }
    EXPECT_TRUE(sent);
    Unplug();
}

// A high-speed device of one direction: clock 10, input terminal 1 of `inputType`, `units`, output
// terminal 3 of `outputType` fed by unit `last`; one streaming interface linked to terminal
// `streamed`, whose alternate setting 1 streams stereo 16-bit on `endpoint` of `attributes`.
std::unique_ptr<qyx::usb::VirtualAudioDevice> OneWayDevice(uint16_t product, uint16_t inputType,
                                                           const qyx::usb::Bytes& units, uint8_t last,
                                                           uint16_t outputType, uint8_t streamed, uint8_t endpoint,
                                                           uint8_t attributes)
{
    using namespace qyx::usb;
    DescriptorBuilder b;
    b.Device(kModelVendorId, product, 0x0200).Configuration();
    b.Interface(0, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_CONTROL, AUDIO_PROTOCOL_UAC2)
        .Append(u2::AcHeader())
        .Append(u2::ClockSource(10))
        .Append(u2::InputTerminal(1, inputType, 10, 2, 0x3))
        .Append(units)
        .Append(u2::OutputTerminal(3, outputType, last, 10));
    b.Interface(1, 0, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, AUDIO_PROTOCOL_UAC2);
    b.Interface(1, 1, USB_DEVICE_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, AUDIO_PROTOCOL_UAC2)
        .Append(u2::AsGeneral(streamed, 2, 0x3))
        .Append(u2::FormatTypeI(2, 16))
        .Endpoint(endpoint, attributes, 200, 1)
        .Append(u2::CsIsoEndpoint());
    return std::make_unique<VirtualAudioDevice>(b.Build(), true);
}

TEST_F(Uac20DeviceTest, HeadphoneJackOutputReportsOneGreenJack)
{
    ASSERT_EQ(Plug(OneWayDevice(0x0203, 0x0101, MuteVolume(2, 1), 2, 0x0302, 1, 0x01, 0x09)), STATUS_SUCCESS);
    ITerminalNode* terminal = FirstNodeAs<ITerminalNode>(UnitKindOutputTerminal, IID_ITerminalNode);
    ASSERT_NE(terminal, nullptr);
    ULONG type = 0;
    EXPECT_EQ(terminal->GetType(&type), STATUS_SUCCESS);
    EXPECT_EQ(type, ULONG{EndpointHeadphones});
    ULONG jacks = 0;
    EXPECT_EQ(terminal->GetJackCount(&jacks, 0), STATUS_SUCCESS);
    ASSERT_EQ(jacks, 1u);
    JackRecord record{};
    EXPECT_EQ(terminal->GetJacks(sizeof(record), &record, 0), STATUS_SUCCESS);
    EXPECT_EQ(record.ChannelMapping, 3u);
    EXPECT_EQ(record.Color, 0x00FF00u);
    EXPECT_EQ(record.Connected, 1u);
    terminal->Release();
    // The driver alone chooses among the terminal unit's kinds: another kind is refused, its own
    // is kept under "UACUnit" + id.
    CUac10Unit* unit = Variant()->FindUnitObject(3);
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->QueryInterface(IID_ITerminalNode, reinterpret_cast<PVOID*>(&terminal)), STATUS_SUCCESS);
    EXPECT_EQ(terminal->SetType(EndpointSpeaker), STATUS_UNSUCCESSFUL);
    kmodel::RegistryValue stored;
    EXPECT_FALSE(kmodel::GetRegistryValue(SettingsPath(), u"UACUnit03", &stored));
    EXPECT_EQ(terminal->SetType(EndpointHeadphones), STATUS_SUCCESS);
    ASSERT_TRUE(kmodel::GetRegistryValue(SettingsPath(), u"UACUnit03", &stored));
    EXPECT_EQ(stored.data, (std::vector<UCHAR>{EndpointHeadphones, 0, 0, 0}));
    terminal->Release();
    EXPECT_EQ(Engines()[0].type, ULONG{EndpointHeadphones});
    Unplug();
}

TEST_F(Uac20DeviceTest, DeviceCountsAboveWhatTheNodesTakeAreRefusedBeforeReading)
{
    constexpr uint16_t kConnector = 0x0004;
    auto jacks = [](size_t count) {
        std::vector<qyx::usb::UacFunction::Jack> list(count, {0x3, 0x00014000});
        return list;
    };
    // Two jacks behind the connector control: read and reported.
    auto device = RenderDevice(MuteVolume(2, 1), 2, {}, {}, {}, kConnector);
    device->Audio().SetJacks(3, jacks(2), 2, 0x3);
    ASSERT_EQ(Plug(std::move(device)), STATUS_SUCCESS);
    ITerminalNode* terminal = FirstNodeAs<ITerminalNode>(UnitKindOutputTerminal, IID_ITerminalNode);
    ASSERT_NE(terminal, nullptr);
    ULONG count = 0;
    EXPECT_EQ(terminal->GetJackCount(&count, 0), STATUS_SUCCESS);
    EXPECT_EQ(count, 2u);
    terminal->Release();
    Unplug();

    // 33 jacks: refused after the 9-byte head, the list itself is never asked for.
    device = RenderDevice(MuteVolume(2, 1), 2, {}, {}, {}, kConnector);
    device->Audio().SetJacks(3, jacks(33), 2, 0x3);
    qyx::usb::VirtualAudioDevice* raw = device.get();
    EXPECT_FALSE(NT_SUCCESS(Plug(std::move(device))));
    for (const auto& r : raw->Log()) {
        EXPECT_FALSE(r.setup.wValue == 0x02FF && r.setup.wLength > 9) << "jack list read with " << r.setup.wLength;
    }
    Unplug();

    // Six terminal types, more than an endpoint-type node carries: the descriptor's type stays.
    device = RenderDevice(MuteVolume(2, 1), 2, {}, {}, {}, kConnector);
    device->Audio().SetJacks(3, jacks(1), 2, 0x3);
    device->Audio().SetTerminalTypes(3, {0x0301, 0x0302, 0x0304, 0x0305, 0x0306, 0x0307}, 0x0304);
    raw = device.get();
    ASSERT_EQ(Plug(std::move(device)), STATUS_SUCCESS);
    EXPECT_EQ(NodeKinds().count(UnitKindEndpointType), 0u);
    for (const auto& r : raw->Log()) {
        EXPECT_FALSE(r.setup.bRequest == 0x02 && r.setup.wValue == 0x0800 && r.setup.wLength > 2)
            << "type list read with " << r.setup.wLength;
    }
    Unplug();
}

TEST_F(Uac20DeviceTest, OnlyASixByteInterruptEndpointGetsAStatusThread)
{
    ASSERT_EQ(Plug(RenderDevice(MuteVolume(2, 1), 2)), STATUS_SUCCESS);
    ASSERT_NE(Variant(), nullptr);
    EXPECT_TRUE(Variant()->HasStatusThread());
    Unplug();
    ASSERT_EQ(Plug(RenderDevice(MuteVolume(2, 1), 2, {}, {}, {}, 0, 2)), STATUS_SUCCESS);
    ASSERT_NE(Variant(), nullptr);
    EXPECT_FALSE(Variant()->HasStatusThread());
    Unplug();
}

}  // namespace

namespace {

using qyx::usb::DescriptorSet;

std::unique_ptr<qyx::usb::VirtualAudioDevice> DacWith(const DescriptorSet& set)
{
    auto device = std::make_unique<qyx::usb::VirtualAudioDevice>(set, true);
    device->Audio().SetClockRates(10, {44100, 48000});
    return device;
}

// A Class 2.0 alternate setting that cannot carry audio (no channels, no bits, a subslot of 0 or
// more than 4 bytes, a data endpoint without packet size) offers no formats; an interface left
// without one yields no engine, and a device left without any does not start.
TEST_F(Uac20DeviceTest, AlternateSettingsThatCannotCarryAudioAreSkipped)
{
    using qyx::usb::AS_FORMAT_TYPE;
    using qyx::usb::AS_GENERAL;
    const DescriptorSet dac = qyx::usb::MakeUac2Dac()->Descriptors();
    struct Case {
        const char* name;
        DescriptorPatch patch;
    } cases[] = {
        {"0 channels", Field(AS_GENERAL, 10, 0)},
        {"0 bits", Field(AS_FORMAT_TYPE, 5, 0)},
        {"0-byte subslots", Field(AS_FORMAT_TYPE, 4, 0)},
        {"5-byte subslots", Field(AS_FORMAT_TYPE, 4, 5)},
        {"wMaxPacketSize 0", MaxPacketSize(0, IsDataEndpoint)},
        {"transactions but no size", MaxPacketSize(0x1800, IsDataEndpoint)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DescriptorSet set = dac;
        for (uint8_t alternate : {1, 2, 3}) {
            PatchAlternate(set, 1, alternate, c.patch);
        }
        ASSERT_EQ(Plug(DacWith(set)), STATUS_SUCCESS);
        auto engines = Engines();
        ASSERT_EQ(engines.size(), 1u) << "the render interface has no usable setting";
        EXPECT_TRUE(engines[0].capture);
        Unplug();

        // One bad setting of three: the interface keeps the other two.
        set = dac;
        PatchAlternate(set, 1, 2, c.patch);
        ASSERT_EQ(Plug(DacWith(set)), STATUS_SUCCESS);
        engines = Engines();
        ASSERT_EQ(engines.size(), 2u);
        EXPECT_EQ(engines[0].formats, (Formats{{44100, 0x3}, {48000, 0x3}, {44100, 0x63F}, {48000, 0x63F}}));
        PSTREAMENGINE engine = nullptr;
        ASSERT_EQ(Hal()->GetEngine(0, &engine), STATUS_SUCCESS);
        for (ULONG f = 0; f < engine->GetFormatCount(); ++f) {
            EngineFormat format{};
            engine->GetFormat(f, &format);
            EXPECT_NE(format.Format.nChannels, 0u);
            EXPECT_NE(format.Format.nBlockAlign, 0u);
        }
        Unplug();

        // Nothing left to stream: the start fails and nothing stays behind.
        set = dac;
        for (uint8_t alternate : {1, 2, 3}) {
            PatchAlternate(set, 1, alternate, c.patch);
        }
        PatchAlternate(set, 2, 1, c.patch);
        EXPECT_EQ(Plug(DacWith(set)), STATUS_DEVICE_CONFIGURATION_ERROR);
        Unplug();
        EXPECT_TRUE(kmodel::PoolUsage().empty()) << kmodel::LeakReport();
    }
}

}  // namespace

namespace {

using qyx::usb::DescriptorSet;

DescriptorSet WithIds(DescriptorSet set, uint16_t vendor, uint16_t product)
{
    set.device[8] = static_cast<uint8_t>(vendor);
    set.device[9] = static_cast<uint8_t>(vendor >> 8);
    set.device[10] = static_cast<uint8_t>(product);
    set.device[11] = static_cast<uint8_t>(product >> 8);
    return set;
}

// The render device with a connector control on its output terminal, one stereo jack
// (connected) and two terminal types the device reports (desktop speaker, the descriptor's, and
// headphones); the device's current type is the desktop speaker unless asked otherwise.
std::unique_ptr<qyx::usb::VirtualAudioDevice> JackDevice(uint16_t current = 0x0304)
{
    constexpr uint16_t kConnector = 0x0004;
    auto device = RenderDevice(MuteVolume(2, 1), 2, {}, {}, {}, kConnector);
    device->Audio().SetJacks(3, {{0x3, 0x00014000}}, 2, 0x3);
    device->Audio().SetTerminalTypes(3, {0x0304, 0x0302}, current);
    return device;
}

// The microphone path's vendor switches of selectors 0x8D and 0x8E (pairs at bits 24 and 26 of
// the feature unit's extension block) announce themselves in the capture terminal's mask.
TEST_F(Uac20DeviceTest, MicrophoneVendorSwitchesMarkTheCaptureTerminal)
{
    constexpr uint32_t k8D = 0x03000000, k8E = 0x0C000000;
    struct Case {
        uint8_t unit;  // 5: microphone feature unit, 2: playback
        uint32_t bitmap;
        ULONG mask;
    } cases[] = {
        {5, 0, 0}, {5, k8D, 0x1000}, {5, k8E, 0x200}, {5, k8D | k8E, 0x1200}, {2, k8D | k8E, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.unit) + " " + std::to_string(c.bitmap));
        auto device = qyx::usb::MakeUac2Dac();
        device->Audio().SetExtensionBlock(c.unit, {c.bitmap, 0, 0});
        ASSERT_EQ(Plug(std::move(device)), STATUS_SUCCESS);
        ASSERT_EQ(Engines().at(1).type, ULONG{EndpointMic});
        ITerminalNode* terminal = PathTerminal(1, UnitKindInputTerminal);
        ASSERT_NE(terminal, nullptr);
        EngineInfo info{};
        EXPECT_EQ(terminal->GetEngineInfo(&info), STATUS_SUCCESS);
        EXPECT_EQ(info.CapabilityMask, c.mask);
        terminal->Release();
        Unplug();
    }
}

// One product registers its two ASIO drivers (64- and 32-bit views) when it starts.
TEST_F(Uac20DeviceTest, AsioDriversAreRegisteredForTheirProductOnly)
{
    const std::u16string keys[][2] = {
        {u"\\Registry\\Machine\\SOFTWARE\\ASIO\\Vantrel SoundCard(64)", u"Vantrel SoundCard(64)"},
        {u"\\Registry\\Machine\\SOFTWARE\\WOW6432Node\\ASIO\\Vantrel SoundCard", u"Vantrel SoundCard"},
    };
    ASSERT_EQ(Plug(DacWith(WithIds(qyx::usb::MakeUac2Dac()->Descriptors(), 0x5E37, 0x5781))), STATUS_SUCCESS);
    Unplug();
    for (const auto& key : keys) {
        EXPECT_FALSE(kmodel::RegistryKeyExists(key[0]));
    }
    ASSERT_EQ(Plug(DacWith(WithIds(qyx::usb::MakeUac2Dac()->Descriptors(), 0x5E37, 0x57CD))), STATUS_SUCCESS);
    const auto text = [](const kmodel::RegistryValue& value) {
        std::u16string s(reinterpret_cast<const char16_t*>(value.data.data()), value.data.size() / 2);
        return s.substr(0, s.find(u'\0'));
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(std::string(key[1].begin(), key[1].end()));
        kmodel::RegistryValue value;
        ASSERT_TRUE(kmodel::GetRegistryValue(key[0], u"CLSID", &value));
        EXPECT_EQ(value.type, ULONG{REG_SZ});
        EXPECT_EQ(text(value), u"{2D7B5E90-C34A-4E18-9F6B-0A1C8E2D53B7}");
        ASSERT_TRUE(kmodel::GetRegistryValue(key[0], u"Description", &value));
        EXPECT_EQ(text(value), key[1]);
    }
    Unplug();
}

// Status interrupts of terminals: a CUR message for the connector control re-evaluates every
// engine's wave subdevice (a jack pulled removes it, plugged back installs it again); other
// terminal controls, RANGE messages, vendor messages and other interfaces change nothing.
TEST_F(Uac20DeviceTest, ConnectorInterruptReevaluatesTheWaveSubdevices)
{
    ASSERT_EQ(Plug(JackDevice()), STATUS_SUCCESS);
    auto* status = Device().EndpointAs<qyx::usb::MessageEndpoint>(0x83);
    ASSERT_NE(status, nullptr);
    const auto waves = [] { return pcmodel::SubdevicesOfCategory(KSCATEGORY_REALTIME).size(); };
    const size_t plugged = waves();
    ASSERT_GT(plugged, 0u);
    kmodel::SetClockMode(kmodel::ClockMode::Manual);
    const auto send = [&](qyx::usb::Bytes message) {
        status->Inject(std::move(message));
        kmodel::AdvanceMs(20);
    };
    // bInfo, bAttribute, channel, selector, interface, entity.
    Device().Audio().SetConnected(3, 0);
    send({0x00, 0x02, 0x00, 0x02, 0x00, 3});  // RANGE
    send({0x01, 0x01, 0x00, 0x02, 0x00, 3});  // vendor
    send({0x00, 0x01, 0x00, 0x02, 0x01, 3});  // another interface
    send({0x00, 0x01, 0x00, 0x08, 0x00, 3});  // terminal type: no re-evaluation
    EXPECT_EQ(waves(), plugged);
    send({0x00, 0x01, 0x00, 0x02, 0x00, 3});
    EXPECT_EQ(waves(), plugged - 1);
    Device().Audio().SetConnected(3, 0x3);
    send({0x00, 0x01, 0x00, 0x02, 0x00, 3});
    EXPECT_EQ(waves(), plugged);
    kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
    Unplug();
}

}  // namespace

namespace {

// At start a stored "UACUnit" value keeps the terminal's type even when "INITOTTYPEBYSEL" is set;
// only without a stored value does the device's own selection win (the Class 1.0 rule lets the
// device win over a stored value). The result is selected on the device.
TEST_F(Uac20DeviceTest, StartTypeOfAnOutputTerminal)
{
    ExpectStartTypes([] { return JackDevice(0x0302); },  // the device has the headphones
                     {
                         {"descriptor", {}, EndpointSpeaker, 0x0304},
                         {"device selection", {{u"INITOTTYPEBYSEL", 1}}, EndpointHeadphones, 0x0302},
                         {"stored over device selection",
                          {{u"UACUnit03", EndpointSpeaker}, {u"INITOTTYPEBYSEL", 1}},
                          EndpointSpeaker,
                          0x0304},
                         {"stored", {{u"UACUnit03", EndpointHeadphones}}, EndpointHeadphones, 0x0302},
                     });
}

// Choosing an output terminal's type selects it on the device every time, even when it is the
// current one (the device may have moved on its own), and keeps it under "UACUnit" + id.
TEST_F(Uac20DeviceTest, ChosenTerminalTypeIsAlwaysSelectedOnTheDevice)
{
    ASSERT_EQ(Plug(JackDevice()), STATUS_SUCCESS);
    ITerminalNode* terminal = nullptr;
    ASSERT_EQ(Variant()->FindUnitObject(3)->QueryInterface(IID_ITerminalNode, reinterpret_cast<PVOID*>(&terminal)),
              STATUS_SUCCESS);
    EXPECT_EQ(terminal->SetType(EndpointHeadphones), STATUS_SUCCESS);
    EXPECT_EQ(Device().Audio().CurrentTerminalType(3), 0x0302);
    Device().Audio().SetTerminalTypes(3, {0x0304, 0x0302}, 0x0304);
    EXPECT_EQ(terminal->SetType(EndpointHeadphones), STATUS_SUCCESS);
    EXPECT_EQ(Device().Audio().CurrentTerminalType(3), 0x0302);
    EXPECT_EQ(terminal->SetType(EndpointSpdif), STATUS_UNSUCCESSFUL);
    kmodel::RegistryValue stored;
    ASSERT_TRUE(kmodel::GetRegistryValue(SettingsPath(), u"UACUnit03", &stored));
    EXPECT_EQ(stored.data, (std::vector<UCHAR>{EndpointHeadphones, 0, 0, 0}));
    terminal->Release();
    Unplug();
}

// Status interrupts of an output terminal: the terminal-type control (selector 8) reads the
// device's new type, keeps it and refreshes the type node; the connector (selector 2) refreshes
// the jacks; another control changes nothing.
TEST_F(Uac20DeviceTest, TerminalTypeAndConnectorInterruptsRefreshTheTerminal)
{
    ASSERT_EQ(Plug(JackDevice()), STATUS_SUCCESS);
    auto* status = Device().EndpointAs<qyx::usb::MessageEndpoint>(0x83);
    ASSERT_NE(status, nullptr);
    const auto connected = [&] {
        ITerminalNode* terminal = nullptr;
        PAUDIOUNIT unit = nullptr;
        ULONG result = ULONG(-1);
        for (ULONG i = 0; NT_SUCCESS(Hal()->GetUnit(i, &unit)); ++i) {
            if (unit->GetKind() == UnitKindOutputTerminal &&
                NT_SUCCESS(unit->QueryInterface(IID_ITerminalNode, reinterpret_cast<PVOID*>(&terminal)))) {
                ULONG type = 0;
                JackRecord record{};
                terminal->GetType(&type);
                if (type == EndpointSpeaker && NT_SUCCESS(terminal->GetJacks(sizeof(record), &record, 0))) {
                    result = record.Connected;
                }
                terminal->Release();
            }
        }
        return result;
    };
    ASSERT_EQ(connected(), 1u);
    kmodel::SetClockMode(kmodel::ClockMode::Manual);
    const auto send = [&](uint8_t selector) {
        status->Inject({0x00, 0x01, 0x00, selector, 0x00, 3});
        kmodel::AdvanceMs(20);
    };
    Device().Audio().SetConnected(3, 0);
    send(0x05);
    EXPECT_EQ(connected(), 1u) << "another control";
    send(0x02);
    EXPECT_EQ(connected(), 0u);

    Device().Audio().SetTerminalTypes(3, {0x0304, 0x0302}, 0x0302);
    EXPECT_EQ(EndpointTypeNow(), ULONG{EndpointSpeaker});
    send(0x08);
    kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
    EXPECT_EQ(EndpointTypeNow(), ULONG{EndpointHeadphones});
    kmodel::RegistryValue stored;
    ASSERT_TRUE(kmodel::GetRegistryValue(SettingsPath(), u"UACUnit03", &stored));
    ASSERT_EQ(stored.data.size(), 4u);
    EXPECT_EQ(stored.data[0], EndpointHeadphones);
    Unplug();
}

// Feature unit controls a Class 2.0 descriptor (or its extension block, for vendor selectors)
// announces become nodes: the input gain pad (0x0C) a level node of kind 8, vendor switch 0x90 a
// switch of kind 18, vendor selector 0x82 a software volume (a second volume node).
TEST_F(Uac20DeviceTest, FeatureUnitBuildsPadVendorSwitchAndSoftwareVolume)
{
    const uint32_t mute = u2::ReadWrite(qyx::usb::FU_MUTE);
    struct Case {
        const char* name;
        uint32_t master;  // bmaControls(0)
        uint32_t block;   // extension block bitmap of channel 1, 0: no block
        ULONG kind;
        size_t count;
    } cases[] = {
        {"no pad", mute, 0, UnitKindVendorLevel, 0},
        {"input gain pad", mute | u2::ReadWrite(qyx::usb::FU2_INPUT_GAIN_PAD), 0, UnitKindVendorLevel, 1},
        {"pad readable only", mute | (1u << 22), 0, UnitKindVendorLevel, 1},
        {"vendor switch 0x90", mute, 0xC0000000, UnitKindVendorSwitch18, 1},
        {"no vendor switch", mute, 0x30000000, UnitKindVendorSwitch18, 0},
        {"software volume 0x82", mute, 0x0000000C, UnitKindVolume, 1},
        {"no software volume", mute, 0x00000030, UnitKindVolume, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = RenderDevice(u2::FeatureUnit(2, 1, {c.master, 0, 0}), 2);
        // The pad is a level in 1/256 dB: -20 dB .. 0 dB in 1 dB steps, now at 0 dB.
        device->AddHandlerFirst([](const qyx::usb::SetupPacket& setup, qyx::usb::Bytes& data) {
            if (setup.wIndex >> 8 != 2 || setup.Selector() != qyx::usb::FU2_INPUT_GAIN_PAD || !setup.IsIn()) {
                return qyx::usb::RequestOutcome::NotMine;
            }
            data = setup.bRequest == qyx::usb::UAC2_RANGE ? qyx::usb::Bytes{1, 0, 0x00, 0xEC, 0x00, 0x00, 0x00, 0x01}
                                                          : qyx::usb::Bytes{0x00, 0x00};
            data.resize(std::min<size_t>(data.size(), setup.wLength));
            return qyx::usb::RequestOutcome::Handled;
        });
        if (c.block) {
            device->Audio().SetExtensionBlock(2, {0, c.block, 0});
        }
        ASSERT_EQ(Plug(std::move(device)), STATUS_SUCCESS);
        EXPECT_EQ(NodeKinds().count(c.kind), c.count);
        Unplug();
    }
}

// Jacks of the terminal's current type are connected exactly when the connector control names
// one of their channels (a jack without presence detection included, unlike Class 1.0); those of
// the other types follow the "SetJackConnect" setting.
TEST_F(Uac20DeviceTest, JacksFollowTheConnectorOrSetJackConnect)
{
    ExpectJacksFollowSetJackConnect(
        [] {
            auto device = JackDevice();
            device->Audio().SetJacks(3, {{0x3, 0x00014100}}, 2, 0x0);  // no presence detection, unplugged
            return device;
        },
        [](ULONG forced) {
            return JackStates{{EndpointSpeaker, 0}, {EndpointHeadphones, forced}};
        });
}

// Subformats (Data1) and rates of the render engine's formats.
std::vector<std::pair<ULONG, ULONG>> RenderSubformats(PHALADAPTER hal)
{
    std::vector<std::pair<ULONG, ULONG>> out;
    PSTREAMENGINE engine = nullptr;
    if (NT_SUCCESS(hal->GetEngine(0, &engine))) {
        for (ULONG f = 0; f < engine->GetFormatCount(); ++f) {
            EngineFormat format{};
            engine->GetFormat(f, &format);
            out.push_back({format.Format.nSamplesPerSec, format.SubFormat.Data1});
        }
    }
    return out;
}

// Type I settings offer PCM (bmFormats bit 0) or, without it, DSD (bits 15 or 31) at the rates
// the clock accepts while the alternate setting is valid; type III settings offer AC-3 (bit 0)
// and WMA Pro (bit 12).
TEST_F(Uac20DeviceTest, FormatKindsFollowBmFormats)
{
    constexpr ULONG kPcm = 0x1, kDsd = 0x4A9C, kAc3 = 0x92, kWmaPro = 0x164;
    using Subformats = std::vector<std::pair<ULONG, ULONG>>;
    struct Case {
        const char* name;
        uint8_t formatType;
        uint32_t formats;
        bool alternateValid;
        bool clockRefuses48k;
        Subformats expected;
    } cases[] = {
        {"PCM", 1, 0x00000001, true, false, {{44100, kPcm}, {48000, kPcm}}},
        {"PCM before DSD", 1, 0x80000001, true, false, {{44100, kPcm}, {48000, kPcm}}},
        {"DSD bit 31", 1, 0x80000000, true, false, {{44100, kDsd}, {48000, kDsd}}},
        {"DSD bit 15", 1, 0x00008000, true, false, {{44100, kDsd}, {48000, kDsd}}},
        {"DSD at the rates the clock takes", 1, 0x80000000, true, true, {{44100, kDsd}}},
        {"DSD on an invalid setting", 1, 0x80000000, false, false, {}},
        {"AC-3", 3, 0x00000001, true, false, {{44100, kAc3}, {48000, kAc3}}},
        {"WMA Pro", 3, 0x00001000, true, false, {{44100, kWmaPro}, {48000, kWmaPro}}},
        {"both", 3, 0x00001001, true, false, {{44100, kAc3}, {44100, kWmaPro}, {48000, kAc3}, {48000, kWmaPro}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = RenderDevice(MuteVolume(2, 1), 2, {}, u2::AsGeneral(1, 2, 0x3, c.formats, c.formatType),
                                   u2::FormatTypeI(2, 16, c.formatType));
        if (!c.alternateValid) {
            device->Audio().SetValidAltSettings(1, {0});
        }
        if (c.clockRefuses48k) {
            device->AddHandlerFirst([](const qyx::usb::SetupPacket& setup, qyx::usb::Bytes& data) {
                const bool rateWrite = !setup.IsIn() && setup.wIndex >> 8 == 10 && setup.wValue == 0x0100;
                return rateWrite && data.size() == 4 && qyx::usb::GetU32(data.data()) == 48000
                           ? qyx::usb::RequestOutcome::Stall
                           : qyx::usb::RequestOutcome::NotMine;
            });
        }
        NTSTATUS status = Plug(std::move(device));
        if (c.expected.empty()) {
            EXPECT_FALSE(NT_SUCCESS(status)) << "no format, no engine";
        } else {
            ASSERT_EQ(status, STATUS_SUCCESS);
            EXPECT_EQ(RenderSubformats(Hal()), c.expected);
        }
        Unplug();
    }
}

// A Class 2.0 capture path longer than its two terminals reports its sum nodes as inputs.
TEST_F(Uac20DeviceTest, CaptureSumNodesReportAsInputs)
{
    auto device =
        OneWayDevice(0x0204, 0x0201, u2::MixerUnit(5, {1}, 2, 0x3) + MuteVolume(2, 5), 2, 0x0101, 3, 0x82, 0x05);
    device->Audio().SetClockRates(10, {48000});
    ASSERT_EQ(Plug(std::move(device)), STATUS_SUCCESS);
    auto engines = Engines();
    ASSERT_EQ(engines.size(), 1u);
    EXPECT_TRUE(engines[0].capture);
    // OT, volume, mute, the mixer's sum node (which ends its branch) as an input.
    EXPECT_EQ(engines[0].pathKinds, (std::vector<ULONG>{1, 3, 2, 0}));
    Unplug();
}

// The microphone input terminal (4) of the DAC with another terminal type.
std::unique_ptr<qyx::usb::VirtualAudioDevice> DacWithInputType(uint16_t type)
{
    DescriptorSet set = qyx::usb::MakeUac2Dac()->Descriptors();
    SetTerminalType(set, qyx::usb::AC_INPUT_TERMINAL, 4, type);
    return DacWith(set);
}

// The type an input terminal reports (the echo-suppressing speakerphone reads as a speakerphone
// in Class 2.0).
TEST_F(Uac20DeviceTest, InputTerminalTypesReportTheirEndpointType)
{
    struct Case {
        uint16_t terminalType;
        ULONG type;
    } cases[] = {
        {0x0201, EndpointMic},          {0x0206, EndpointMic},          {0x0401, EndpointHeadSet},
        {0x0402, EndpointHeadSet},      {0x0403, EndpointSpeakerphone}, {0x0404, EndpointSpeakerphone},
        {0x0405, EndpointSpeakerphone}, {0x0603, EndpointLine},         {0x0605, EndpointSpdif},
        {0x0601, EndpointAux},          {0x0710, EndpointAux},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.terminalType));
        ASSERT_EQ(Plug(DacWithInputType(c.terminalType)), STATUS_SUCCESS);
        ITerminalNode* terminal = PathTerminal(1, UnitKindInputTerminal);
        ASSERT_NE(terminal, nullptr);
        ULONG type = 0;
        EXPECT_EQ(terminal->GetType(&type), STATUS_SUCCESS);
        EXPECT_EQ(type, c.type);
        terminal->Release();
        Unplug();
    }
}

// A CUR interrupt for a feature unit control refreshes the unit's first control of that kind and
// notifies its node; a selector the unit has no control for, or one without a kind, notifies
// nothing.
TEST_F(Uac20DeviceTest, FeatureInterruptsNotifyTheControlOfTheirSelector)
{
    constexpr uint8_t kVendor8D = 0x8D, kVendor8E = 0x8E, kSoftwareVolume = 0x82;
    auto device = RenderDevice(MuteVolume(2, 1), 2);
    device->Audio().SetExtensionBlock(2, {0, 0x0F00000C, 0});  // 0x82, 0x8D and 0x8E on channel 1
    ASSERT_EQ(Plug(std::move(device)), STATUS_SUCCESS);
    Notifications seen;
    PVOID handle = nullptr;
    ASSERT_EQ(Hal()->RegisterCallback(Notifications::Callback, &seen, &handle), STATUS_SUCCESS);
    auto* status = Device().EndpointAs<qyx::usb::MessageEndpoint>(0x83);
    ASSERT_NE(status, nullptr);
    struct Case {
        uint8_t selector;
        std::vector<ULONG> kinds;  // of the nodes notified
    } cases[] = {
        {qyx::usb::FU_MUTE, {UnitKindMute}},   {qyx::usb::FU_VOLUME, {UnitKindVolume}},
        {kSoftwareVolume, {UnitKindVolume}},   {kVendor8D, {UnitKindVendorSwitch23}},
        {kVendor8E, {UnitKindVendorSwitch24}}, {qyx::usb::FU_TREBLE, {}},
        {qyx::usb::FU2_INPUT_GAIN, {}},
    };
    kmodel::SetClockMode(kmodel::ClockMode::Manual);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.selector));
        seen.nodeIds.clear();
        status->Inject({0x00, 0x01, 0x01, c.selector, 0x00, 2});
        kmodel::AdvanceMs(20);
        std::vector<ULONG> kinds;
        for (ULONG id : seen.nodeIds) {
            PAUDIOUNIT node = nullptr;
            ASSERT_EQ(Hal()->GetUnit(id, &node), STATUS_SUCCESS);
            kinds.push_back(node->GetKind());
        }
        EXPECT_EQ(kinds, c.kinds);
    }
    kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
    Hal()->UnregisterCallback(handle);
    Unplug();
}

// A selector takes inputs 1 to its pin count only; nothing else reaches the device.
TEST_F(Uac20DeviceTest, SelectorTakesOnlyItsPins)
{
    qyx::usb::Bytes middle = MuteVolume(2, 1) + u2::SelectorUnit(5, {2, 2});
    ASSERT_EQ(Plug(RenderDevice(middle, 5)), STATUS_SUCCESS);
    ISelectorNode* selector = FirstNodeAs<ISelectorNode>(UnitKindSelector, IID_ISelectorNode);
    ASSERT_NE(selector, nullptr);
    Device().ClearLog();
    EXPECT_FALSE(NT_SUCCESS(selector->SetSelected(0)));
    EXPECT_FALSE(NT_SUCCESS(selector->SetSelected(3)));
    EXPECT_TRUE(Device().Requests({0x21, 0x01, 0x0100, 0x0500}).empty());
    EXPECT_EQ(selector->SetSelected(2), STATUS_SUCCESS);
    EXPECT_EQ(Device().Requests({0x21, 0x01, 0x0100, 0x0500}).size(), 1u);
    selector->Release();
    Unplug();
}

// A headphone or speaker jack output terminal gives its nodes a fixed capability record.
TEST_F(Uac20DeviceTest, JackOutputTerminalNodesCarryTheFixedRecord)
{
    ASSERT_EQ(Plug(qyx::usb::MakeUac2Dac()), STATUS_SUCCESS);
    ITerminalNode* terminal = FirstNodeAs<ITerminalNode>(UnitKindOutputTerminal, IID_ITerminalNode);
    ASSERT_NE(terminal, nullptr);
    EngineInfo info;
    std::memset(&info, 0xA5, sizeof(info));
    EXPECT_EQ(terminal->GetEngineInfo(&info), STATUS_SUCCESS);
    terminal->Release();
    EngineInfo expected = {};
    expected.CapabilityMask = 0x01006086;
    EXPECT_EQ(std::memcmp(&info, &expected, sizeof(info)), 0) << std::hex << info.CapabilityMask;
    Unplug();
}

}  // namespace
