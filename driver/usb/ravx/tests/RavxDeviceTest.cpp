// A RAVX device through the whole driver: DriverEntry, the device object choosing the RAVX
// variant by its identification, the rewritten configuration, the codec registers, the jack
// thread and playback through the audio-engine client.
#include <gtest/gtest.h>

#include <AudioEngineClient.h>
#include <kmodel.h>

#include <memory>
#include <vector>

#include "EndpointTypes.h"
#include "HalRavx.h"
#include "PluggedDriver.h"
#include "RavxTables.h"
#include "qyx/usb/ChipDevices.h"
#include "qyx/usb/DeviceEndpoints.h"

namespace {
using Writes = std::vector<std::pair<uint8_t, uint16_t>>;

class RavxDeviceTest : public PluggedDriverTest {
protected:
    // The jack thread's first poll comes 10 ms after the start.
    static constexpr LONGLONG kFirstPollMs = 10;

    void TearDown() override
    {
        // A test that failed while playing leaves its pin running: closing it waits for the
        // transfers in flight, so the clock follows that wait.
        Control([&] {
            pin_.reset();
            filter_.reset();
            return STATUS_SUCCESS;
        });
        PluggedDriverTest::TearDown();
    }

    NTSTATUS Plug(uint16_t productId = 0x5E4D)
    {
        return PluggedDriverTest::Plug(qyx::usb::MakeRavxDevice(productId), kFirstPollMs);
    }
    NTSTATUS PlugChip() { return PluggedDriverTest::Plug(std::move(chip_), kFirstPollMs); }
    CHalRAVX* Hal()
    {
        // The device object answers IAudioHal with its variant's part.
        IAudioHal* audioHal = nullptr;
        EXPECT_EQ(Adapter()->QueryInterface(IID_IAudioHal, reinterpret_cast<PVOID*>(&audioHal)), STATUS_SUCCESS);
        if (!audioHal) return nullptr;
        audioHal->Release();
        return static_cast<CHalRAVX*>(static_cast<CHalUAC10*>(audioHal));
    }

    // A stereo 48 kHz 16-bit pin on the first render filter, running over a sine that fills its
    // cyclic buffer.
    void StartPlayback(std::vector<int16_t>* samples)
    {
        filter_ = OpenFirst(KSCATEGORY_RENDER);
        ASSERT_TRUE(filter_);
        pin_ = CreatePin(*filter_, audioengine::MakeWaveFormat({}), 19200);
        ASSERT_TRUE(pin_);
        *samples = StereoSine(pin_->BufferSize() / 4, 1000.0, 48000.0, 0.5);
        pin_->Write(0, samples->data(), pin_->BufferSize());
        ASSERT_EQ(Control([&] { return pin_->Run(); }), STATUS_SUCCESS);
    }
    void StopPlayback()
    {
        // The stop waits for the transfers in flight: this thread's wait moves the clock. A thread
        // the model does not know could be left waiting on a clock no one moves any more.
        ASSERT_EQ(Control([&] { return pin_->Stop(); }), STATUS_SUCCESS);
        pin_.reset();
        filter_.reset();
    }

    std::unique_ptr<audioengine::Filter> filter_;
    std::unique_ptr<audioengine::Pin> pin_;
};
}  // namespace

TEST_F(RavxDeviceTest, StartsWithItsSwitchesAndCodecRegisters)
{
    ASSERT_EQ(Plug(), STATUS_SUCCESS);
    CHalRAVX* hal = Hal();
    // The jack device with matching probe registers: no S/PDIF input, line or stereo-mix
    // recording, no 4- or 8-channel output, no headphone or S/PDIF output.
    EXPECT_TRUE(hal->Switches().Is(RavxDisable8ChOutSupported));
    EXPECT_FALSE(hal->Switches().Is(RavxSupportHPOut));
    EXPECT_TRUE(hal->JackThreadRunning());
    ASSERT_NE(hal->JackProcessor(), nullptr);
    // Routing of the speaker output while the topology was built, then the codec restore.
    EXPECT_EQ(chip_.codec->Writes(), (Writes{{2, 0xE000},
                                             {1, 0x3032},
                                             {0, 0x2004},
                                             {5, 0x0000},
                                             {5, 0x3000},
                                             {0, 0x2004},
                                             {1, 0x3032},
                                             {2, 0xE000},
                                             {3, 0x143F},
                                             {4, 0x0000}}));
    // 6 channels at most, no 8-channel format.
    PSTREAMENGINE engine = nullptr;
    ASSERT_EQ(Adapter()->GetEngine(0, &engine), STATUS_SUCCESS);
    ASSERT_EQ(engine->IsCapture(), 0u);
    for (ULONG f = 0; f < engine->GetFormatCount(); ++f) {
        EngineFormat format{};
        engine->GetFormat(f, &format);
        EXPECT_LE(format.Format.nChannels, 6) << f;
    }
    // The jack thread's first report muted the line monitor through the override.
    EXPECT_FALSE(chip_.device->Requests({0x21, 0x01, 0x0100, 0x0B00}).empty());
}

TEST_F(RavxDeviceTest, PlaysBitExactAtUnityThenTheJackAttenuatesAndSilences)
{
    ASSERT_EQ(Plug(), STATUS_SUCCESS);
    std::vector<int16_t> sine;
    ASSERT_NO_FATAL_FAILURE(StartPlayback(&sine));
    const size_t frames = sine.size() / 2;
    kmodel::AdvanceMs(100);
    // The codec follows the client's rate and data kind.
    EXPECT_EQ(chip_.codec->Register(0) & 0x7002, 0x2000);
    auto* sink = chip_.device->EndpointAs<qyx::usb::AudioSink>(0x01);
    ASSERT_NE(sink, nullptr);
    ASSERT_GE(sink->Channel(0).size(), 2000u);
    for (size_t i = 0; i < 2000; ++i) {
        ASSERT_EQ(sink->Channel(0)[i], sine[2 * (i % frames)]) << "frame " << i;
        ASSERT_EQ(sink->Channel(1)[i], sine[2 * (i % frames) + 1]) << "frame " << i;
    }
    // Playback held back: a quarter at the next poll, silence after 30 polls.
    chip_.codec->SetPlaybackPasses(false);
    kmodel::AdvanceMs(100);
    EXPECT_EQ(Hal()->JackProcessor()->Mode(), RavxJackAttenuate);
    size_t from = sink->Channel(0).size();
    kmodel::AdvanceMs(50);
    for (size_t i = from; i < from + 500; ++i) {
        const int expected = sine[2 * (i % frames)] / 4;
        ASSERT_NEAR(sink->Channel(0)[i], expected, 1) << "frame " << i;
    }
    kmodel::AdvanceMs(1600);
    EXPECT_EQ(Hal()->JackProcessor()->Mode(), RavxJackSilence);
    from = sink->Channel(0).size();
    kmodel::AdvanceMs(50);
    for (size_t i = from; i < from + 500; ++i)
        ASSERT_EQ(sink->Channel(0)[i], 0) << "frame " << i;
    chip_.codec->SetPlaybackPasses(true);
    kmodel::AdvanceMs(1600);
    EXPECT_EQ(Hal()->JackProcessor()->Mode(), RavxJackPass);
    ASSERT_NO_FATAL_FAILURE(StopPlayback());
}

// 8-channel playback reaches the chip with the channel pairs 5, 6 and 7, 8 exchanged, except on
// the one device whose channels are in the standard order.
TEST_F(RavxDeviceTest, EightChannelPlaybackSwapsTheBackPairsButOnOneDevice)
{
    struct Case {
        USHORT vendor, product;
        bool swapped;
    } cases[] = {{0x62D1, 0x5E4E, true}, {0x676A, 0x5EC9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.vendor << ":" << c.product);
        // The family's layout under the case's ids; probe registers that leave 8 channels on.
        qyx::usb::DescriptorSet set = qyx::usb::MakeRavxDevice(c.product).device->Descriptors();
        set.device[8] = UCHAR(c.vendor);
        set.device[9] = UCHAR(c.vendor >> 8);
        chip_.device = std::make_unique<qyx::usb::VirtualAudioDevice>(std::move(set), false);
        chip_.registers = std::make_shared<qyx::usb::VendorRegisterFile>();
        chip_.registers->Set(0x81, 0, 9, 0x00);
        chip_.registers->Set(0x81, 0, 8, 0x03);
        chip_.device->AddHandler(chip_.registers);
        chip_.codec = std::make_shared<qyx::usb::RavxCodec>();
        chip_.device->AddHandler(chip_.codec);
        ASSERT_EQ(PlugChip(), STATUS_SUCCESS);

        filter_ = OpenFirst(KSCATEGORY_RENDER);
        ASSERT_TRUE(filter_);
        audioengine::WaveFormatSpec wanted;
        wanted.channels = 8;
        wanted.extensible = false;  // no 7.1 mask to guess
        pin_ = CreatePin(*filter_, audioengine::MakeWaveFormat(wanted), 48 * 16 * 20);
        ASSERT_TRUE(pin_);
        // Channel c carries 1000 (c + 1) in every frame.
        std::vector<int16_t> samples(pin_->BufferSize() / 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t(1000 * (i % 8 + 1));
        pin_->Write(0, samples.data(), pin_->BufferSize());
        ASSERT_EQ(Control([&] { return pin_->Run(); }), STATUS_SUCCESS);
        kmodel::AdvanceMs(50);
        auto* sink = chip_.device->EndpointAs<qyx::usb::AudioSink>(0x01);
        ASSERT_NE(sink, nullptr);
        const int order[8] = {0, 1, 2, 3, c.swapped ? 6 : 4, c.swapped ? 7 : 5, c.swapped ? 4 : 6, c.swapped ? 5 : 7};
        for (int ch = 0; ch < 8; ++ch) {
            ASSERT_GE(sink->Channel(ch).size(), 1000u);
            EXPECT_EQ(sink->Channel(ch)[999], 1000 * (order[ch] + 1)) << "device channel " << ch;
        }
        ASSERT_NO_FATAL_FAILURE(StopPlayback());
        Unplug();
    }
}

TEST_F(RavxDeviceTest, JackReportFailureEndsTheThreadAndRemovalStillWaits)
{
    ASSERT_EQ(Plug(), STATUS_SUCCESS);
    chip_.device->Stall({0xA1, 0x01, 0x0100, 0x0003});
    kmodel::AdvanceMs(200);
    const size_t reads = chip_.device->Requests({0xA1, 0x01, 0x0100, 0x0003}).size();
    kmodel::AdvanceMs(200);
    EXPECT_EQ(chip_.device->Requests({0xA1, 0x01, 0x0100, 0x0003}).size(), reads) << "no more polls";
    // TearDown removes the device: the ended thread is waited for and nothing is left behind.
}

TEST_F(RavxDeviceTest, OtherProductsRunWithoutJackThread)
{
    ASSERT_EQ(Plug(0x5E4E), STATUS_SUCCESS);
    EXPECT_FALSE(Hal()->JackThreadRunning());
    EXPECT_EQ(Hal()->JackProcessor(), nullptr);
    EXPECT_TRUE(Hal()->Switches().Is(RavxDisable8ChOutSupported));  // probe registers match
    EXPECT_TRUE(Hal()->Switches().Is(RavxSupportHPOut));
    kmodel::AdvanceMs(200);
    EXPECT_TRUE(chip_.device->Requests({0xA1, 0x01, 0x0100, 0x0003}).empty());
}

TEST_F(RavxDeviceTest, SixAndEightChannelsOffFailsTheStart)
{
    chip_ = qyx::usb::MakeRavxDevice(0x5E4E);
    Attach();
    kmodel::SetRegistryDword(SettingsPath(), u"Disable6ChOutSupported", 1);
    EXPECT_FALSE(NT_SUCCESS(PlugAttached()));
}

TEST_F(RavxDeviceTest, EndpointTypeShapesTheRenderFormats)
{
    ASSERT_EQ(Plug(0x5E4E), STATUS_SUCCESS);  // headphone and S/PDIF outputs
    PAUDIOUNIT unit = nullptr;
    ITerminalTypeNode* typeNode = nullptr;
    for (ULONG i = 0; NT_SUCCESS(Adapter()->GetUnit(i, &unit)); ++i) {
        if (unit->GetKind() == UnitKindEndpointType) {
            ASSERT_EQ(unit->QueryInterface(IID_ITerminalTypeNode, reinterpret_cast<PVOID*>(&typeNode)), STATUS_SUCCESS);
        }
    }
    ASSERT_NE(typeNode, nullptr);
    PSTREAMENGINE engine = nullptr;
    ASSERT_EQ(Adapter()->GetEngine(0, &engine), STATUS_SUCCESS);
    auto formats = [&] {
        std::vector<std::pair<ULONG, ULONG>> list;  // rate, first word of the sub-format
        for (ULONG f = 0; f < engine->GetFormatCount(); ++f) {
            EngineFormat format{};
            engine->GetFormat(f, &format);
            if (format.Format.nChannels == 2) list.push_back({format.Format.nSamplesPerSec, format.SubFormat.Data1});
        }
        return list;
    };
    auto count = [](const std::vector<std::pair<ULONG, ULONG>>& list, ULONG rate, ULONG tag) {
        return std::count(list.begin(), list.end(), std::make_pair(rate, tag));
    };
    EXPECT_EQ(count(formats(), 96000, 0x92), 0);
    WCHAR initial[64] = {};
    ASSERT_EQ(engine->GetName(initial), STATUS_SUCCESS);
    EXPECT_EQ(std::u16string(initial), u"SPKOut00");
    ASSERT_EQ(Control([&] { return typeNode->SetType(3); }), STATUS_SUCCESS);  // S/PDIF
    auto spdif = formats();
    EXPECT_EQ(count(spdif, 44100, 0x92), 1);
    EXPECT_EQ(count(spdif, 48000, 0x92), 1);
    EXPECT_EQ(count(spdif, 96000, 0x92), 1);
    EXPECT_GE(count(spdif, 96000, 1), 1);
    EXPECT_EQ(chip_.codec->Register(2), 0xE7F8);
    WCHAR name[64] = {};
    ASSERT_EQ(engine->GetName(name), STATUS_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"SPDIFOut00");
    ASSERT_EQ(Control([&] { return typeNode->SetType(2); }), STATUS_SUCCESS);  // headphones
    auto headphones = formats();
    EXPECT_EQ(count(headphones, 48000, 0x92), 0);
    EXPECT_GE(count(headphones, 96000, 1), 1);
    ASSERT_EQ(Control([&] { return typeNode->SetType(1); }), STATUS_SUCCESS);  // speakers
    EXPECT_EQ(count(formats(), 48000, 0x92), 0);
    typeNode->Release();
}

// Each naming of the render engine by its endpoint type: speakers drop the AC-3 formats,
// headphones and S/PDIF append the 96 kHz PCM format again, S/PDIF adds the AC-3 formats once.
TEST_F(RavxDeviceTest, EachNamingShapesTheFormatsByEndpointType)
{
    ASSERT_EQ(Plug(0x5E4E), STATUS_SUCCESS);  // headphone and S/PDIF outputs
    PAUDIOUNIT unit = nullptr;
    ITerminalTypeNode* typeNode = nullptr;
    for (ULONG i = 0; !typeNode && NT_SUCCESS(Adapter()->GetUnit(i, &unit)); ++i) {
        if (unit->GetKind() == UnitKindEndpointType) {
            ASSERT_EQ(unit->QueryInterface(IID_ITerminalTypeNode, reinterpret_cast<PVOID*>(&typeNode)), STATUS_SUCCESS);
        }
    }
    ASSERT_NE(typeNode, nullptr);
    PSTREAMENGINE engine = nullptr;
    ASSERT_EQ(Adapter()->GetEngine(0, &engine), STATUS_SUCCESS);
    // Stereo formats at 96 kHz: (PCM, AC-3).
    auto count96k = [&] {
        std::pair<int, int> counts{0, 0};
        for (ULONG f = 0; f < engine->GetFormatCount(); ++f) {
            EngineFormat format{};
            engine->GetFormat(f, &format);
            if (format.Format.nChannels == 2 && format.Format.nSamplesPerSec == 96000) {
                (format.SubFormat.Data1 == 0x92 ? counts.second : counts.first) += 1;
            }
        }
        return counts;
    };
    const int pcm = count96k().first;
    struct Step {
        ULONG type;
        std::pair<int, int> counts;
    } steps[] = {
        {EndpointSpdif, {pcm + 1, 1}},
        {EndpointHeadphones, {pcm + 2, 0}},
        {EndpointSpdif, {pcm + 3, 1}},
        {EndpointSpeaker, {pcm + 3, 0}},
    };
    for (const Step& step : steps) {
        ASSERT_EQ(Control([&] { return typeNode->SetType(step.type); }), STATUS_SUCCESS);
        EXPECT_EQ(count96k(), step.counts) << "type " << step.type;
    }
    typeNode->Release();
}

// Choosing an output kind through the endpoint-type node refreshes the output terminal: the jack
// of the chosen kind's node is connected, the others not.
TEST_F(RavxDeviceTest, ChosenOutputKindIsTheConnectedJack)
{
    ASSERT_EQ(Plug(0x5E4E), STATUS_SUCCESS);  // headphone and S/PDIF outputs
    // The terminal's nodes: one output-terminal node per kind, then its endpoint-type node.
    std::vector<PAUDIOUNIT> outputs;
    ITerminalTypeNode* typeNode = nullptr;
    PAUDIOUNIT unit = nullptr;
    for (ULONG i = 0; !typeNode && NT_SUCCESS(Adapter()->GetUnit(i, &unit)); ++i) {
        if (unit->GetKind() == UnitKindEndpointType) {
            ASSERT_EQ(unit->QueryInterface(IID_ITerminalTypeNode, reinterpret_cast<PVOID*>(&typeNode)), STATUS_SUCCESS);
        } else if (unit->GetKind() == UnitKindOutputTerminal) {
            outputs.push_back(unit);
        } else {
            outputs.clear();
        }
    }
    ASSERT_NE(typeNode, nullptr);
    ASSERT_EQ(outputs.size(), 3u);
    auto connected = [&] {
        std::vector<ULONG> states;
        for (PAUDIOUNIT node : outputs) {
            ITerminalNode* terminal = nullptr;
            EXPECT_EQ(node->QueryInterface(IID_ITerminalNode, reinterpret_cast<PVOID*>(&terminal)), STATUS_SUCCESS);
            JackRecord jack{};
            jack.Connected = 99;
            EXPECT_EQ(terminal->GetJacks(sizeof(jack), &jack, 0), STATUS_SUCCESS);
            terminal->Release();
            states.push_back(jack.Connected & 0xFF);
        }
        return states;
    };
    EXPECT_EQ(connected(), (std::vector<ULONG>{1, 0, 0}));
    ASSERT_EQ(Control([&] { return typeNode->SetType(3); }), STATUS_SUCCESS);
    EXPECT_EQ(connected(), (std::vector<ULONG>{0, 0, 1}));
    ASSERT_EQ(Control([&] { return typeNode->SetType(2); }), STATUS_SUCCESS);
    EXPECT_EQ(connected(), (std::vector<ULONG>{0, 1, 0}));
    typeNode->Release();
}

// The speaker output has a fourth jack (side channels) while 8-channel output is allowed: not
// when the probe registers make the device drop it.
TEST_F(RavxDeviceTest, SpeakerJacksFollowTheEightChannelOutput)
{
    struct Case {
        UCHAR register9;  // 0x9F: the probe condition holds
        ULONG jacks;
    } cases[] = {{0x9F, 3}, {0x00, 4}};
    for (const Case& c : cases) {
        chip_ = qyx::usb::MakeRavxDevice(0x5E4E);
        chip_.registers->Set(0x81, 0, 9, c.register9);
        ASSERT_EQ(PlugChip(), STATUS_SUCCESS);
        PAUDIOUNIT unit = nullptr;
        ULONG jacks = 0;
        for (ULONG i = 0; NT_SUCCESS(Adapter()->GetUnit(i, &unit)); ++i) {
            ITerminalNode* terminal = nullptr;
            ULONG type = 0;
            if (unit->GetKind() == UnitKindOutputTerminal &&
                NT_SUCCESS(unit->QueryInterface(IID_ITerminalNode, reinterpret_cast<PVOID*>(&terminal)))) {
                if (NT_SUCCESS(terminal->GetType(&type)) && type == EndpointSpeaker && !jacks) {
                    terminal->GetJackCount(&jacks, 0);
                }
                terminal->Release();
            }
        }
        EXPECT_EQ(jacks, c.jacks) << std::hex << int(c.register9);
        Unplug();
    }
}

// A device that identifies as RAVX but does not have the family's layout is built as it
// describes itself.
TEST_F(RavxDeviceTest, AnotherLayoutIsNotRewritten)
{
    chip_ = qyx::usb::MakeUac1Variant(std::u16string{0x000B, 0x0005, 0x0050}, 0x62D1, 0x5E4E);
    chip_.registers->Set(0x81, 0, 9, 0x9F);
    chip_.registers->Set(0x81, 0, 8, 0x03);
    chip_.codec = std::make_shared<qyx::usb::RavxCodec>();
    chip_.device->AddHandler(chip_.codec);
    const qyx::usb::Bytes configuration = chip_.device->Descriptors().configuration;
    ASSERT_EQ(PlugChip(), STATUS_SUCCESS);
    IUsbDeviceIo* io = nullptr;
    ASSERT_EQ(Adapter()->QueryInterface(IID_IUsbDeviceIo, reinterpret_cast<PVOID*>(&io)), STATUS_SUCCESS);
    const auto* held = reinterpret_cast<const UCHAR*>(io->GetConfigurationDescriptor());
    EXPECT_EQ(qyx::usb::Bytes(held, held + configuration.size()), configuration);
    io->Release();
    ASSERT_EQ(Adapter()->GetEngineCount(), 2u);
    EXPECT_FALSE(chip_.codec->Writes().empty());  // the codec is still restored
}

// A power cycle stops the jack thread and, back in D0, restores the codec and polls again.
TEST_F(RavxDeviceTest, PowerCycleRestoresTheCodecAndTheJackThread)
{
    ASSERT_EQ(Plug(), STATUS_SUCCESS);
    ASSERT_EQ(Control([&] { return kmodel::SetDevicePower(usb_->Pdo(), PowerDeviceD3); }), STATUS_SUCCESS);
    EXPECT_FALSE(Hal()->JackThreadRunning());
    const qyx::usb::RequestMatch reports{0xA1, 0x01, 0x0100, 0x0003};
    const size_t reads = chip_.device->Requests(reports).size();
    kmodel::AdvanceMs(200);
    EXPECT_EQ(chip_.device->Requests(reports).size(), reads);
    const size_t writes = chip_.codec->Writes().size();
    ASSERT_EQ(Control([&] { return kmodel::SetDevicePower(usb_->Pdo(), PowerDeviceD0); }), STATUS_SUCCESS);
    EXPECT_TRUE(Hal()->JackThreadRunning());
    ASSERT_GE(chip_.codec->Writes().size(), writes + 7);
    const Writes restore(chip_.codec->Writes().begin() + writes, chip_.codec->Writes().begin() + writes + 7);
    EXPECT_EQ(restore, (Writes{{5, 0x0000}, {5, 0x3000}, {0, 0x2004}, {1, 0x3032}, {2, 0xE000}, {3, 0x143F}, {4, 0}}));
    kmodel::AdvanceMs(200);
    EXPECT_GT(chip_.device->Requests(reports).size(), reads);
}
