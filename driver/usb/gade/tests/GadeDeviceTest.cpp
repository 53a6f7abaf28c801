// A plugged GADE device: the capability words its probe gives each product, and the speaker
// effect heard at its output: the surround type and flag the panel writes change the shaper the
// samples go through, and switching the effect off fades a 6 to 8 channel stream out of the
// shaper in the block where "off" is seen.
#include <vector>

#include <effects/ChannelFold.h>
#include <effects/DspLimiter.h>
#include <effects/SpeakerShaper.h>

#include "AdapterHarness.h"
#include "AudioProcessor.h"
#include "ControlInterfaces.h"
#include "EffectBlocks.h"
#include "HalGade.h"
#include "MiniportCreators.h"
#include "qyx/usb/UacDescriptors.h"

using namespace harness;

namespace {
using effectblocks::Block;
using effectblocks::kFrames;
constexpr ULONG kRate = 48000;
constexpr LONG kShaperCode = 3;
constexpr ULONG kDefaultShaperRate = 44100;

EngineFormat PcmFormat(ULONG channels) { return effectblocks::PcmFormat(channels, kRate); }

WAVEFORMATEX FloatWave(ULONG channels, ULONG rate)
{
    const WORD align = static_cast<WORD>(channels * sizeof(FLOAT));
    return {WAVE_FORMAT_IEEE_FLOAT, static_cast<WORD>(channels), rate, rate * align, align, 32, 0};
}

Block Signal(ULONG block, ULONG channels)
{
    Block b;
    for (ULONG c = 0; c < channels; ++c) {
        for (ULONG i = 0; i < kFrames; ++i) {
            b.data[c][i] = 0.2f * static_cast<FLOAT>(((block * kFrames + i) * (c + 2)) % 89) / 89.0f - 0.08f;
        }
    }
    return b;
}

// The unit's two paths built by hand from the same objects, set up in the unit's order: the
// shaper as the unit makes it, the panel's type and flag, then the stream's format.
class Reference {
public:
    // stored: the values come from the settings at the unit's start (flag first) rather than
    // from the panel afterwards (type first).
    Reference(ULONG channels, LONG type, LONG flag, bool stored = false) : channels_(channels)
    {
        WAVEFORMATEX initial = FloatWave(2, kDefaultShaperRate);
        shaper_.SetFormat(&initial);
        shaper_.SetEnable(1);
        shaper_.SetMode(0);
        shaper_.SetPrimaryCode(kShaperCode);
        shaper_.SetSecondaryCode(kShaperCode);
        shaper_.SetFirType(0);
        if (!stored) {
            SetType(type);
        }
        if (shaper_.GetSecondaryFlag() != flag) {
            shaper_.SetSecondaryFlag(flag);
        }
        if (shaper_.GetPrimaryFlag() != flag) {
            shaper_.SetPrimaryFlag(flag);
        }
        if (stored) {
            SetType(type);
        }
        WAVEFORMATEX stream = FloatWave(channels, kRate);
        shaper_.SetFormat(&stream);
        EngineFormat limiterFormat = PcmFormat(channels);
        limiterFormat.Format.wBitsPerSample = 32;
        limiterFormat.Format.nBlockAlign = static_cast<WORD>(channels * 4);
        limiterFormat.Format.nAvgBytesPerSec = kRate * limiterFormat.Format.nBlockAlign;
        limiterFormat.Samples.wValidBitsPerSample = 32;
        limiterFormat.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
        EXPECT_EQ(limiterA_.Allocate(), 1);
        EXPECT_EQ(limiterB_.Allocate(), 1);
        limiterA_.SetGain(2.0f);
        limiterA_.SetFormat(&limiterFormat);
        limiterB_.SetFormat(&limiterFormat);
    }
    ~Reference()
    {
        limiterA_.Free();
        limiterB_.Free();
    }
    void Run(const Block& input, Block* bypass, Block* processed)
    {
        *bypass = input;
        *processed = input;
        RemapChannels(bypass->planes, channels_, 2, kFrames);
        limiterB_.Process(bypass->planes, kFrames);
        shaper_.Process(processed->planes, kFrames);
        limiterA_.Process(processed->planes, kFrames);
    }

private:
    void SetType(LONG type)
    {
        if (shaper_.GetPrimaryType() != type) {
            shaper_.SetPrimaryType(type);
        }
    }

    ULONG channels_;
    CSpeakerShaper shaper_;
    CDspLimiter limiterA_, limiterB_;
};

class GadeEffectTest : public AdapterTest {
protected:
    // Runs three blocks with the effect on; after the first (the cross-fade) the first two
    // channels must be the reference's processed ones. Returns them from the last block.
    std::vector<std::vector<FLOAT>> HeardWhileOn(Reference& reference, ULONG channels)
    {
        const EngineFormat format = PcmFormat(channels);
        EXPECT_EQ(processor_->Start(&format), STATUS_SUCCESS);
        Block out;
        for (ULONG b = 0; b < 3; ++b) {
            Block block = Signal(b, channels);
            Block bypass, processed;
            reference.Run(block, &bypass, &processed);
            EXPECT_EQ(processor_->Process(&format, block.planes, kFrames), STATUS_SUCCESS);
            if (b == 0) {
                continue;  // the cross-fade into the effect
            }
            for (ULONG ch = 0; ch < 2; ++ch) {
                for (ULONG i = 0; i < kFrames; ++i) {
                    if (block.data[ch][i] != processed.data[ch][i]) {
                        ADD_FAILURE() << "block " << b << " channel " << ch << " frame " << i;
                        return {};
                    }
                }
            }
            out = block;
        }
        return {out.data.begin(), out.data.begin() + 2};
    }

    void SetUp() override
    {
        AdapterTest::SetUp();
        RegisterUsbHalFactories();
        SetHalFactory(HalVariantGade, CreateHalGADE);
        SetMiniportCreators(CreateMiniportTopology, CreateMiniportWaveRT);
    }
    void TearDown() override
    {
        Release();
        AdapterTest::TearDown();
    }
    // A freshly plugged device without stored effect values; the effect node and its processor.
    void PlugFresh()
    {
        Release();
        if (pdo_) {
            Unplug();
        }
        ASSERT_EQ(Plug(qyx::usb::MakeGadeDevice()), STATUS_SUCCESS);
        kmodel::DeleteRegistryKey(SettingsPath());
        Unplug();
        ASSERT_EQ(Plug(qyx::usb::MakeGadeDevice()), STATUS_SUCCESS);
        FindNode();
    }
    void FindNode()
    {
        node_ = FirstNodeAs<IVendorNode25>(UnitKindVendorNode25, IID_IVendorNode25);
        ASSERT_NE(node_, nullptr);
        ASSERT_EQ(node_->QueryInterface(IID_IAudioProcessor, reinterpret_cast<PVOID*>(&processor_)), STATUS_SUCCESS);
    }
    void Release()
    {
        if (processor_) {
            processor_->Stop();
            processor_->Release();
            processor_ = nullptr;
        }
        if (node_) {
            node_->Release();
            node_ = nullptr;
        }
    }

    IVendorNode25* node_ = nullptr;
    IAudioProcessor* processor_ = nullptr;
};

// What the panel's surround type and flag do to the sound: each pair is heard as the shaper set
// to it; a type outside 0..2 sent with the flag keeps the shaper's type and changes the flag.
TEST_F(GadeEffectTest, SurroundTypeAndFlagAreWhatTheShaperPlays)
{
    struct Case {
        LONG type, flag;            // written by the panel
        LONG heardType, heardFlag;  // the shaper heard
    } cases[] = {
        {1, 0, 1, 0}, {0, 0, 0, 0}, {2, 0, 2, 0}, {0, 1, 0, 1}, {1, 1, 1, 1}, {2, 1, 2, 1}, {3, 1, 1, 1}, {1, 5, 1, 1},
    };
    const ULONG channels = 8;
    std::vector<std::vector<FLOAT>> heardDefault;
    for (const Case& c : cases) {
        PlugFresh();
        const LONG values[2] = {c.type, c.flag};
        ASSERT_EQ(node_->WriteParameters(0, 2, values), STATUS_SUCCESS);
        ASSERT_EQ(node_->SetValue(1), STATUS_SUCCESS);
        Reference reference(channels, c.heardType, c.heardFlag);
        const std::vector<std::vector<FLOAT>> heard = HeardWhileOn(reference, channels);
        ASSERT_FALSE(heard.empty()) << "type " << c.type << " flag " << c.flag;
        // Every other setting sounds different from the default one.
        if (c.heardType == 1 && c.heardFlag == 0) {
            heardDefault = heard;
        } else {
            EXPECT_NE(heard, heardDefault) << "type " << c.type << " flag " << c.flag;
        }
    }
}

// The type and flag written before a replug, and the switch, are what the shaper plays after it.
TEST_F(GadeEffectTest, StoredTypeAndFlagAreHeardAfterReplug)
{
    PlugFresh();
    const LONG values[2] = {2, 1};
    ASSERT_EQ(node_->WriteParameters(0, 2, values), STATUS_SUCCESS);
    ASSERT_EQ(node_->SetValue(1), STATUS_SUCCESS);
    Release();
    Unplug();
    ASSERT_EQ(Plug(qyx::usb::MakeGadeDevice()), STATUS_SUCCESS);
    FindNode();
    Reference reference(8, 2, 1, true);
    EXPECT_FALSE(HeardWhileOn(reference, 8).empty());
}

// Switching off: a 6 to 8 channel stream fades the shaper's output out and the downmix in within
// the block where "off" is seen; fewer channels dip the downmix itself. Later blocks are the
// downmix.
TEST_F(GadeEffectTest, SwitchingOffFadesTheShaperOutOnSurroundStreams)
{
    struct Case {
        ULONG channels;
        bool fadesShaper;
    } cases[] = {{2, false}, {4, false}, {5, false}, {6, true}, {7, true}, {8, true}};
    const ULONG a = kRate / 1000;
    const FLOAT h = static_cast<FLOAT>(2 * a - 1);
    for (const Case& c : cases) {
        PlugFresh();
        const EngineFormat format = PcmFormat(c.channels);
        ASSERT_EQ(node_->SetValue(1), STATUS_SUCCESS);
        ASSERT_EQ(processor_->Start(&format), STATUS_SUCCESS);
        Reference reference(c.channels, 1, 0);
        for (ULONG b = 0; b < 4; ++b) {
            if (b == 2) {
                ASSERT_EQ(node_->SetValue(0), STATUS_SUCCESS);
            }
            Block block = Signal(b, c.channels);
            Block bypass, processed;
            reference.Run(block, &bypass, &processed);
            ASSERT_EQ(processor_->Process(&format, block.planes, kFrames), STATUS_SUCCESS);
            if (b < 2) {
                continue;  // on, and steady
            }
            for (ULONG ch = 0; ch < 2; ++ch) {
                for (ULONG i = 0; i < kFrames; ++i) {
                    FLOAT expected = bypass.data[ch][i];
                    if (b == 2 && i < 2 * a) {
                        expected = (c.fadesShaper ? processed.data[ch][i] : bypass.data[ch][i]) * (1.0f - i / h);
                    } else if (b == 2 && i < 4 * a) {
                        expected = bypass.data[ch][i] * ((i - 2 * a) / h);
                    }
                    ASSERT_FLOAT_EQ(block.data[ch][i], expected)
                        << c.channels << " channels, block " << b << ", channel " << ch << ", frame " << i;
                }
            }
        }
    }
}

// Every row of the family's product table: capability mask and options of the engines.
TEST_F(GadeEffectTest, ProbeTakesEachProductsCapabilityWords)
{
    struct Case {
        USHORT vendor, product;
        ULONG mask, options;
    } cases[] = {
        {0x7BEC, 0x6149, 0x3E0084, 0x41}, {0x2AF3, 0x619D, 0x3E0084, 0},    {0x31B4, 0x7E20, 0x3E0084, 0x40},
        {0x31B4, 0x7E24, 0x3E0084, 0x40}, {0x31B4, 0x7E25, 0x3E1084, 0},    {0x31B4, 0x7E26, 0x3E1080, 0},
        {0x31B4, 0x7E27, 0x3E0084, 0x40}, {0x31B4, 0x7E2F, 0x3E0084, 0x40}, {0x31B4, 0x7E30, 0x3E1084, 0},
        {0x3959, 0x621A, 0x3E0084, 0x40}, {0x4A9C, 0x51A1, 0x3E0084, 0x40}, {0x4A9C, 0x51F9, 0x3E0084, 0x40},
        {0x4B7A, 0x62AB, 0x3E0084, 0x40}, {0x56DD, 0x62E5, 0x3E0284, 0},    {0x4B7A, 0x62AC, 0x3E1084, 0},
        {0x6A10, 0x0303, 0x3E1084, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.vendor << ":" << c.product);
        ASSERT_NO_FATAL_FAILURE(
            ExpectCapabilityWords(qyx::usb::MakeGadeDevice(c.vendor, c.product), c.mask, 0, c.options));
    }
}

// The GADE feature unit must have mute: a device whose feature unit offers volume only does not
// start.
TEST_F(GadeEffectTest, FeatureUnitWithoutMuteFailsTheStart)
{
    qyx::usb::DescriptorSet set = qyx::usb::MakeGadeDevice().device->Descriptors();
    auto& config = set.configuration;
    size_t patched = 0;
    for (size_t at = config[0]; at + 6 < config.size(); at += config[at]) {
        if (config[at + 1] == qyx::usb::CS_INTERFACE && config[at + 2] == qyx::usb::AC_FEATURE_UNIT &&
            config[at + 3] == 2) {
            config[at + 6] &= static_cast<uint8_t>(~qyx::usb::uac1::Bit(qyx::usb::FU_MUTE));  // master controls
            ++patched;
        }
    }
    ASSERT_EQ(patched, 1u);
    EXPECT_FALSE(NT_SUCCESS(Plug(std::make_unique<qyx::usb::VirtualAudioDevice>(std::move(set), false))));
}
}  // namespace
