// The 417R effect unit over planar blocks: the processed path against the effect objects run by
// hand, the bypass, the cross-fade between them, and its parameters and their persistence.
#include <gtest/gtest.h>
#include <kmodel.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <effects/ChannelFold.h>

#include "417REffectUnit.h"
#include "AdapterTestBed.h"
#include "EffectBlocks.h"

namespace {
using effectblocks::Block;
using effectblocks::kFrames;
constexpr ULONG kChannels = effectblocks::kMaxChannels;
constexpr DWORD kSevenOneMask = 0x63F;

EngineFormat Format(ULONG rate) { return effectblocks::PcmFormat(kChannels, rate, kSevenOneMask); }

// A signal that differs per channel and block.
Block Signal(ULONG block)
{
    Block b;
    for (ULONG c = 0; c < kChannels; ++c) {
        for (ULONG i = 0; i < kFrames; ++i) {
            b.data[c][i] = 0.25f * static_cast<FLOAT>(((block * kFrames + i) * (c + 3)) % 97) / 97.0f - 0.1f;
        }
    }
    return b;
}

// The two paths as the unit builds them, from the effect objects themselves.
class Reference {
public:
    // distance: of every speaker, as the shifter is to get it.
    explicit Reference(ULONG rate, FLOAT distance = 30.0f)
    {
        EXPECT_TRUE(shifter_.Allocate());
        EXPECT_TRUE(virtualizer_.Allocate());
        EXPECT_EQ(limiterA_.Allocate(), 1);
        EXPECT_EQ(limiterB_.Allocate(), 1);
        limiterA_.SetGain(2.0f);
        limiterB_.SetGain(1.0f);
        EngineFormat f = Format(rate);
        f.Format.wBitsPerSample = 32;
        f.Format.nBlockAlign = kChannels * 4;
        f.Samples.wValidBitsPerSample = 32;
        f.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
        limiterA_.SetFormat(&f);
        limiterB_.SetFormat(&f);
        virtualizer_.SetSampleRate(rate);
        const LONG angles[8] = {-30, 30, -150, 150, 0, -100, 100, 15};
        for (ULONG k = 0; k < 8; ++k) {
            shifter_.SetSpeaker(k, distance, static_cast<FLOAT>(angles[k]));
        }
    }
    ~Reference()
    {
        shifter_.Free();
        virtualizer_.Free();
        limiterA_.Free();
        limiterB_.Free();
    }
    // The speaker change a unit makes while it plays.
    void SetSpeaker(ULONG k, FLOAT distance, FLOAT angle) { shifter_.SetSpeaker(k, distance, angle); }
    // channels: of the stream; the planes above them are silent.
    void Run(Block input, Block* bypass, Block* processed, ULONG channels = kChannels)
    {
        *bypass = input;
        *processed = input;
        RemapChannels(bypass->Planes(), channels, 2, kFrames);
        limiterB_.Process(bypass->Planes(), kFrames);
        shifter_.Process(processed->Planes(), processed->Planes(), kFrames);
        virtualizer_.Process(processed->Planes(), nullptr, kFrames);
        for (auto& plane : processed->data) {
            for (FLOAT& x : plane) {
                x *= 1.5848f;
            }
        }
        limiterA_.Process(processed->Planes(), kFrames);
    }

private:
    CSpeakerShifter shifter_;
    CHrtfVirtualizer virtualizer_;
    CDspLimiter limiterA_;
    CDspLimiter limiterB_;
};

class EffectUnitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kmodel::Reset();
        bed_ = std::make_unique<AdapterTestBed>();
    }
    void TearDown() override
    {
        if (unit_) {
            unit_->Release();
        }
        bed_.reset();
        kmodel::CheckNoLeaks();
        kmodel::Reset();
    }
    C417REffectUnit* Make(ULONG id = 5)
    {
        if (unit_) {
            unit_->Release();
        }
        unit_ = new (NonPagedPoolNx, PoolTag("417R")) C417REffectUnit(nullptr, id);
        unit_->AddRef();
        EXPECT_EQ(unit_->Init(nullptr, bed_->Fdo()), STATUS_SUCCESS);
        return unit_;
    }
    void Enable(LONG on) { EXPECT_EQ(unit_->WriteParameters(0, 1, &on), STATUS_SUCCESS); }
    // Runs block b of the signal through the unit and through the reference. Past the first
    // block, which carries the cross-fade of the change, the unit's first `channels` planes are
    // the reference's processed path (or its bypass) to the bit.
    void RunAndCompare(const EngineFormat& format, Reference& reference, ULONG b, ULONG channels,
                       bool processedPath = true)
    {
        Block block = Signal(b);
        Block bypass, processed;
        reference.Run(block, &bypass, &processed);
        ASSERT_EQ(unit_->Process(&format, block.planes, kFrames), STATUS_SUCCESS);
        if (b == 0) {
            return;
        }
        const Block& expected = processedPath ? processed : bypass;
        for (ULONG c = 0; c < channels; ++c) {
            for (ULONG i = 0; i < kFrames; ++i) {
                ASSERT_EQ(block.data[c][i], expected.data[c][i]) << "block " << b << " channel " << c << " frame " << i;
            }
        }
    }

    std::unique_ptr<AdapterTestBed> bed_;
    C417REffectUnit* unit_ = nullptr;
};

TEST_F(EffectUnitTest, EnabledAndBypassedBlocksMatchTheEffectObjects)
{
    ULONG id = 20;
    for (LONG enable : {0, 1}) {
        Make(id++);
        Enable(enable);
        const EngineFormat format = Format(48000);
        ASSERT_EQ(unit_->Start(&format), STATUS_SUCCESS);
        Reference reference(48000);
        SCOPED_TRACE(enable ? "enabled" : "bypassed");
        for (ULONG b = 0; b < 4; ++b) {
            RunAndCompare(format, reference, b, kChannels, enable != 0);
        }
    }
}

// Every speaker's distance reaches the sound by the distance law; a negative distance sounds as
// its magnitude (the law squares it), not as the nearest possible speaker.
TEST_F(EffectUnitTest, SpeakerDistancesReachTheSoundByTheDistanceLaw)
{
    struct Case {
        LONG given;
        FLOAT heard;
    } cases[] = {{60, 60.0f}, {-60, 60.0f}, {15, 15.0f}, {-15, 15.0f}, {0, 0.0f}, {45, 45.0f}};
    ULONG id = 40;
    for (const Case& c : cases) {
        Make(id++);
        LONG values[17];
        ASSERT_EQ(unit_->ReadParameters(0, 17, values), STATUS_SUCCESS);
        values[0] = 1;
        for (ULONG k = 0; k < 8; ++k) {
            values[1 + 2 * k] = c.given;
        }
        ASSERT_EQ(unit_->WriteParameters(0, 17, values), STATUS_SUCCESS);
        const EngineFormat format = Format(48000);
        ASSERT_EQ(unit_->Start(&format), STATUS_SUCCESS);
        Reference reference(48000, c.heard);
        SCOPED_TRACE(testing::Message() << "distance " << c.given);
        for (ULONG b = 0; b < 3; ++b) {
            RunAndCompare(format, reference, b, 2);
        }
    }
}

// Values stored by one unit are what a new unit for the same id plays from its first start.
TEST_F(EffectUnitTest, StoredValuesAreHeardFromTheNextStart)
{
    Make(6);
    LONG values[17];
    ASSERT_EQ(unit_->ReadParameters(0, 17, values), STATUS_SUCCESS);
    values[0] = 1;
    for (ULONG k = 0; k < 8; ++k) {
        values[1 + 2 * k] = 60;
    }
    ASSERT_EQ(unit_->WriteParameters(0, 17, values), STATUS_SUCCESS);
    Make(6);
    const EngineFormat format = Format(48000);
    ASSERT_EQ(unit_->Start(&format), STATUS_SUCCESS);
    Reference reference(48000, 60.0f);
    for (ULONG b = 0; b < 3; ++b) {
        RunAndCompare(format, reference, b, 2);
    }
}

// Moving speakers while the effect plays is heard from the next block, without the dip of an
// on/off cross-fade.
TEST_F(EffectUnitTest, SpeakersMovedWhilePlayingAreHeardWithoutADip)
{
    Make(7);
    Enable(1);
    const EngineFormat format = Format(48000);
    ASSERT_EQ(unit_->Start(&format), STATUS_SUCCESS);
    Reference reference(48000);
    for (ULONG b = 0; b < 4; ++b) {
        if (b == 2) {
            const LONG front[4] = {30, -60, 45, 30};  // speaker 0 to -60 degrees, speaker 1 to 45
            ASSERT_EQ(unit_->WriteParameters(1, 4, front), STATUS_SUCCESS);
            reference.SetSpeaker(0, 30.0f, -60.0f);
            reference.SetSpeaker(1, 45.0f, 30.0f);
        }
        RunAndCompare(format, reference, b, 2);
    }
}

// A stereo stream: the downmix leaves it as it is, and the output follows the enable value.
TEST_F(EffectUnitTest, StereoStreamFollowsTheEnableValue)
{
    ULONG id = 50;
    for (LONG enable : {0, 1}) {
        Make(id++);
        Enable(enable);
        EngineFormat format = Format(48000);
        format.Format.nChannels = 2;
        format.Format.nBlockAlign = 4;
        format.Format.nAvgBytesPerSec = 48000 * 4;
        format.dwChannelMask = 3;
        ASSERT_EQ(unit_->Start(&format), STATUS_SUCCESS);
        Reference reference(48000);
        for (ULONG b = 0; b < 3; ++b) {
            Block block = Signal(b);
            for (ULONG c = 2; c < kChannels; ++c) {
                std::fill(block.data[c].begin(), block.data[c].end(), 0.0f);
            }
            Block bypass, processed;
            reference.Run(block, &bypass, &processed, 2);
            ASSERT_EQ(unit_->Process(&format, block.planes, kFrames), STATUS_SUCCESS);
            for (ULONG ch = 0; b > 0 && ch < 2; ++ch) {
                for (ULONG i = 0; i < kFrames; ++i) {
                    ASSERT_EQ(block.data[ch][i], enable ? processed.data[ch][i] : bypass.data[ch][i])
                        << "enable " << enable << " block " << b << " frame " << i;
                }
            }
        }
    }
}

TEST_F(EffectUnitTest, SwitchingFollowsTheCrossfadeCurve)
{
    struct Case {
        ULONG rate;
        LONG enable;
    };
    ULONG id = 10;
    for (const Case& k : {Case{48000, 1}, Case{44100, 1}, Case{48000, 0}}) {
        // A unit of its own per case: the values of the last one are persisted.
        Make(id++);
        const EngineFormat format = Format(k.rate);
        if (!k.enable) {
            Enable(1);
        }
        ASSERT_EQ(unit_->Start(&format), STATUS_SUCCESS);
        Reference reference(k.rate);
        Block bypass, processed;
        Block first = Signal(0);
        reference.Run(first, &bypass, &processed);
        unit_->Process(&format, first.planes, kFrames);
        Enable(k.enable);
        Block block = Signal(1);
        reference.Run(block, &bypass, &processed);
        ASSERT_EQ(unit_->Process(&format, block.planes, kFrames), STATUS_SUCCESS);
        const ULONG a = k.rate / 1000;
        const FLOAT h = static_cast<FLOAT>(2 * a - 1);
        for (ULONG c = 0; c < 2; ++c) {
            for (ULONG i = 0; i < kFrames; ++i) {
                FLOAT expected;
                if (k.enable) {
                    expected = i < 2 * a   ? (1.0f - i / h) * bypass.data[c][i]
                               : i < 4 * a ? processed.data[c][i] * ((i - 2 * a) / h)
                                           : processed.data[c][i];
                } else {
                    // Disabling dips the bypass to silence and brings it back.
                    expected = i < 2 * a   ? bypass.data[c][i] * (1.0f - i / h)
                               : i < 4 * a ? bypass.data[c][i] * ((i - 2 * a) / h)
                                           : bypass.data[c][i];
                }
                ASSERT_FLOAT_EQ(block.data[c][i], expected) << k.rate << " channel " << c << " frame " << i;
            }
        }
    }
}

TEST_F(EffectUnitTest, BlocksTheUnitCannotHoldPassUntouched)
{
    Make();
    Enable(1);
    EngineFormat format = Format(48000);
    ASSERT_EQ(unit_->Start(&format), STATUS_SUCCESS);
    // More than 512 frames, a float stream, and more than eight channels.
    std::vector<FLOAT> plane(1024, 0.5f);
    std::vector<FLOAT*> planes(16, plane.data());
    EXPECT_EQ(unit_->Process(&format, planes.data(), 1024), STATUS_SUCCESS);
    EngineFormat wide = format;
    wide.Format.nChannels = 16;
    EXPECT_EQ(unit_->Process(&wide, planes.data(), 256), STATUS_SUCCESS);
    EngineFormat flt = format;
    flt.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    EXPECT_EQ(unit_->Process(&flt, planes.data(), 256), STATUS_SUCCESS);
    for (FLOAT x : plane) {
        ASSERT_EQ(x, 0.5f);
    }
}

TEST_F(EffectUnitTest, ParametersAreStoredAsGivenAndPersisted)
{
    Make(5);
    LONG values[17] = {};
    ASSERT_EQ(unit_->ReadParameters(0, 17, values), STATUS_SUCCESS);
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], 30);
    EXPECT_EQ(values[2], -30);
    EXPECT_EQ(values[16], 15);
    // Out of range: nothing changes.
    const LONG three[3] = {1, 2, 3};
    EXPECT_EQ(unit_->WriteParameters(15, 3, three), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(unit_->ReadParameters(15, 3, values), STATUS_INVALID_PARAMETER);
    LONG check[2] = {};
    ASSERT_EQ(unit_->ReadParameters(15, 2, check), STATUS_SUCCESS);
    EXPECT_EQ(check[0], 30);
    // Values the effect cannot use as they stand are kept as given: a huge angle, a negative
    // distance; processing wraps the angle and takes the distance by its magnitude.
    const LONG odd[2] = {-5, 1000000007};
    ASSERT_EQ(unit_->WriteParameters(1, 2, odd), STATUS_SUCCESS);
    ASSERT_EQ(unit_->ReadParameters(1, 2, check), STATUS_SUCCESS);
    EXPECT_EQ(check[0], -5);
    EXPECT_EQ(check[1], 1000000007);
    LONG maximum = 0, minimum = 0, step = 0;
    EXPECT_EQ(unit_->GetParameterInfo(16, &maximum, &minimum, &step), STATUS_SUCCESS);
    EXPECT_EQ(maximum, 2147483647);
    EXPECT_EQ(minimum, LONG(0x80000000));
    EXPECT_EQ(step, 1);
    EXPECT_EQ(unit_->GetParameterInfo(17, &maximum, &minimum, &step), STATUS_INVALID_PARAMETER);

    // Persisted under "Unit05_k" and read back by a new unit.
    kmodel::RegistryValue stored;
    ASSERT_TRUE(kmodel::GetRegistryValue(bed_->SettingsPath(), u"Unit05_2", &stored));
    ASSERT_EQ(stored.data.size(), 4u);
    EXPECT_EQ(*reinterpret_cast<const LONG*>(stored.data.data()), 1000000007);
    Make(5);
    ASSERT_EQ(unit_->ReadParameters(1, 2, check), STATUS_SUCCESS);
    EXPECT_EQ(check[0], -5);
    EXPECT_EQ(check[1], 1000000007);
}
}  // namespace
