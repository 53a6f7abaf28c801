// The RAVX units built from single descriptors against a device that keeps what it is sent and
// a codec that records its register writes.
#include <gtest/gtest.h>
#include <kmodel.h>

#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "BareHalTest.h"
#include "InterfaceRef.h"
#include "LevelControl.h"
#include "RavxControls.h"
#include "RavxFeatureUnits.h"
#include "RavxTerminals.h"
#include "SwitchControl.h"
#include "qyx/usb/UacDescriptors.h"

namespace {
using Bytes = BareHalTest<CHalUAC10, kHalUac10Tag>::Bytes;
using qyx::usb::uac1::Bit;
// dB as 16.16 fixed point, the form the level controls take and return.
constexpr LONG Db(double db) { return LONG(db * 65536.0); }
// The USB Audio Class 1.0 control selectors for mute and volume; they form wValue's high byte, so
// mute on channel 0 is 0x0100.
constexpr UCHAR kMute = 1, kVolume = 2;

struct CodecWrite {
    ULONG index;
    USHORT value, mask;
    // Field-by-field equality so whole write vectors can be compared with EXPECT_EQ.
    bool operator==(const CodecWrite& o) const { return index == o.index && value == o.value && mask == o.mask; }
};
// Prints value and mask in hex so a failing comparison shows them as the tests write them.
std::ostream& operator<<(std::ostream& o, const CodecWrite& w)
{
    return o << "{" << w.index << ", " << std::hex << w.value << ", " << w.mask << std::dec << "}";
}

// Records every register write in order and answers each with status, so a write is recorded even
// when it is made to fail.
class RecordingCodec : public IRavxCodec {
public:
    NTSTATUS WriteCodecRegister(ULONG index, USHORT value, USHORT mask) override
    {
        writes.push_back({index, value, mask});
        return status;
    }
    std::vector<CodecWrite> writes;
    NTSTATUS status = STATUS_SUCCESS;
};

class RavxUnitsTest : public BareHalTest<CHalUAC10, kHalUac10Tag> {
protected:
    RavxUnitsTest() : BareHalTest(0x62D1, 0x5E4D) {}

    void SetUp() override
    {
        BareHalTest::SetUp();
        // SET_CUR is kept per (wValue, wIndex) and read back by GET_CUR; ranges are scripted.
        io_.answer = [this](const RecordedRequest& r, std::vector<UCHAR>& data) {
            // Stored values are keyed by wValue (control and channel) and wIndex (unit id in the
            // high byte), matching SetDeviceValue.
            auto key = std::make_tuple(r.value, r.index);
            // Request 0x01 is SET_CUR: its out bytes are kept so a later GET_CUR (0x81) returns
            // them.
            if (r.request == 0x01) {
                values_[key] = r.out;
                return STATUS_SUCCESS;
            }
            // Scripted ranges are keyed by request and wValue only. One entry therefore answers
            // every unit, and it takes precedence over stored values.
            auto range = ranges_.find(std::make_tuple(r.request, r.value));
            if (range != ranges_.end()) {
                data = range->second;
            } else if (r.request == 0x81 && values_.count(key)) {
                data = values_[key];
            } else if (r.request == 0x85) {
                return STATUS_UNSUCCESSFUL;  // no extension block
            } else {
                // Any other read gets zeros of the requested length, so an unset GET_CUR reads as
                // 0.
                data.assign(r.length, 0);
            }
            return STATUS_SUCCESS;
        };
    }
    template <typename T>
    T* Build(const Bytes& descriptor, NTSTATUS expected = STATUS_SUCCESS)
    {
        T* unit = Keep<T>(kRavxTag);
        // Only feature units take the recording codec, and it is given before Init.
        if constexpr (std::is_base_of_v<CRavxFeatureUnit, T>) unit->SetContext({&codec_});
        EXPECT_EQ(unit->Init(descriptor.data(), &io_, hal_), expected);
        return unit;
    }
    CRavxOutputTerminal* BuildOutput(BOOLEAN spdif, BOOLEAN hp, BOOLEAN fourJacks)
    {
        auto* unit = Keep<CRavxOutputTerminal>(kRavxTag);
        // Terminal id 3 with terminal type 0x0301. The three flags decide which output kinds
        // exist: in these tests S/PDIF gates kind 3 and hp gates kind 2.
        const Bytes d = qyx::usb::uac1::OutputTerminal(3, 0x0301, 13);
        EXPECT_EQ(unit->Init(d.data(), &io_, hal_, &codec_, spdif, hp, fourJacks), STATUS_SUCCESS);
        return unit;
    }
    // The node of the HAL's unit list of this kind (first one).
    template <typename T>
    T* Node(ULONG kind)
    {
        PAUDIOUNIT unit = nullptr;
        for (ULONG i = 0; NT_SUCCESS(hal_->GetUnit(i, &unit)); ++i) {
            // The cast is unchecked; callers name the class that builds a node of this kind.
            if (unit->GetKind() == kind) return static_cast<T*>(unit);
        }
        return nullptr;
    }
    std::vector<ULONG> NodeKinds()
    {
        std::vector<ULONG> kinds;
        PAUDIOUNIT unit = nullptr;
        for (ULONG i = 0; NT_SUCCESS(hal_->GetUnit(i, &unit)); ++i)
            kinds.push_back(unit->GetKind());
        return kinds;
    }
    std::vector<RecordedRequest> Sent(UCHAR request, USHORT value)
    {
        // Matches request and wValue across every wIndex, so back() is the last write to that
        // control and channel from any unit.
        std::vector<RecordedRequest> out;
        for (const auto& r : io_.requests)
            if (r.request == request && r.value == value) out.push_back(r);
        return out;
    }
    // Seeds what GET_CUR returns for a control on the unit with this id, using the unit id as
    // wIndex's high byte.
    void SetDeviceValue(USHORT value, UCHAR unitId, Bytes bytes) { values_[{value, USHORT(unitId << 8)}] = bytes; }
    // Runs a processor over eight planes of ones; returns plane 0's first sample.
    float Run(PUNKNOWN object, ULONG endpointType, bool pcm = true)
    {
        CInterfaceRef<IControlValue> control;
        // Only objects exposing IControlValue take the endpoint type; in these tests 3 is the
        // S/PDIF path and 2 the headphones.
        if (NT_SUCCESS(control.Query(object, IID_IControlValue))) control->SetEndpointType(endpointType, nullptr);
        CInterfaceRef<IAudioProcessor> processor;
        EXPECT_EQ(processor.Query(object, IID_IAudioProcessor), STATUS_SUCCESS);
        for (auto& p : planes_)
            p.assign(4, 1.0f);
        FLOAT* planes[8];
        for (int c = 0; c < 8; ++c)
            planes[c] = planes_[c].data();
        EngineFormat format{};
        format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        format.Format.nChannels = 2;
        format.Format.nBlockAlign = 4;
        format.Format.cbSize = 22;
        format.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
        // Non-PCM data is passed as 16 raw bytes of 0x55 instead of plane pointers, so the
        // returned first byte is 0 only if the processor zeroed the buffer.
        if (!pcm) format.SubFormat.Data1 = 0x92;
        Bytes raw(16, 0x55);
        processor->Process(&format, pcm ? static_cast<PVOID>(planes) : raw.data(), 4);
        return pcm ? planes[0][0] : float(raw[0]);
    }

    RecordingCodec codec_;
    // GET_CUR answers keyed by (wValue, wIndex), filled by SET_CUR and by SetDeviceValue.
    std::map<std::tuple<USHORT, USHORT>, Bytes> values_;
    // Range answers keyed by (request, wValue), checked before stored values.
    std::map<std::tuple<UCHAR, USHORT>, Bytes> ranges_;
    std::vector<float> planes_[8];
};

Bytes MuteVolume(UCHAR id, ULONG channels)
{
    // The master entry has mute only; each channel entry that follows has volume only.
    std::vector<uint32_t> controls{Bit(kMute)};
    for (ULONG c = 0; c < channels; ++c)
        controls.push_back(Bit(kVolume));
    return qyx::usb::uac1::FeatureUnit(id, 12, 1, controls);
}
}  // namespace

TEST_F(RavxUnitsTest, TableUnitMapsVolumeThroughTheChipTable)
{
    // For volume on channel 1: GET_MAX 0, GET_MIN bytes 00 DA little-endian = 0xDA00 = -9728,
    // GET_RES 0x0100 = 256.
    ranges_ = {{{0x83, 0x0201}, {0x00, 0x00}}, {{0x82, 0x0201}, {0x00, 0xDA}}, {{0x84, 0x0201}, {0x00, 0x01}}};
    SetDeviceValue(0x0201, 13, {0x00, 0xFE});  // -512 on channel 1
    Build<CRavxTableFeatureUnit>(MuteVolume(13, 2));
    EXPECT_EQ(NodeKinds(), (std::vector<ULONG>{UnitKindMute, UnitKindVolume}));
    auto* volume = Node<CRavxSoftwareVolumeControl>(UnitKindVolume);
    LONG value = 0, maximum = 0, minimum = 0, step = 0;
    ASSERT_EQ(volume->GetValue(0, &value), STATUS_SUCCESS);
    // Device -512 is table row 2, level -128/256 dB = -0.5 dB.
    EXPECT_EQ(value, Db(-0.5));
    ASSERT_EQ(volume->GetRange(&maximum, &minimum, &step), STATUS_SUCCESS);
    EXPECT_EQ(maximum, 0);
    EXPECT_EQ(minimum, -9728 * 256);  // -38 dB, the device's own floor
    EXPECT_EQ(step, 0x4000);
    ASSERT_EQ(volume->SetValue(0, Db(-1)), STATUS_SUCCESS);
    // -1 dB is -256 in 1/256 dB; the table gives -768, sent little-endian as 00 FD.
    EXPECT_EQ(Sent(0x01, 0x0201).back().out, (Bytes{0x00, 0xFD}));  // -768
    ASSERT_EQ(volume->SetValue(1, kLevelMinusInfinity), STATUS_SUCCESS);
    // Channel index 1 is channel number 2, so wValue is 0x0202; minus infinity goes out as 0x8000,
    // that is -32768.
    EXPECT_EQ(Sent(0x01, 0x0202).back().out, (Bytes{0x00, 0x80}));
}

TEST_F(RavxUnitsTest, TableUnitWithoutMuteFails)
{
    // Without the master mute bit the table unit's Init returns STATUS_INSUFFICIENT_RESOURCES, and
    // so does a mute-only unit whose descriptor has only volume.
    Build<CRavxTableFeatureUnit>(qyx::usb::uac1::FeatureUnit(13, 12, 1, {0, Bit(kVolume)}),
                                 STATUS_INSUFFICIENT_RESOURCES);
    Build<CRavxMuteOnlyFeatureUnit>(qyx::usb::uac1::FeatureUnit(16, 6, 1, {Bit(kVolume)}),
                                    STATUS_INSUFFICIENT_RESOURCES);
}

TEST_F(RavxUnitsTest, ScaledUnitsConvertByTheirFactors)
{
    SetDeviceValue(0x0200, 9, {0x00, 0xFF});  // -256: nominal -1 dB
    SetDeviceValue(0x0200, 8, {0x00, 0xFF});
    // GET_MAX 0x00FF and GET_MIN 0xDC00 = -9216 serve both units, since ranges are keyed by
    // wValue. There is no GET_RES range, so it reads zeros.
    ranges_ = {{{0x83, 0x0200}, {0xFF, 0x00}}, {{0x82, 0x0200}, {0x00, 0xDC}}};
    Build<CRavxScaledFeatureUnit>(qyx::usb::uac1::FeatureUnit(9, 4, 1, {Bit(kMute) | Bit(kVolume)}));
    auto* fine = Build<CRavxFineScaledFeatureUnit>(qyx::usb::uac1::FeatureUnit(8, 4, 1, {Bit(kMute) | Bit(kVolume)}));
    PAUDIOUNIT unit = nullptr;
    std::vector<CUsbVolumeControl*> volumes;
    for (ULONG i = 0; NT_SUCCESS(hal_->GetUnit(i, &unit)); ++i)
        if (unit->GetKind() == UnitKindVolume) volumes.push_back(static_cast<CUsbVolumeControl*>(unit));
    ASSERT_EQ(volumes.size(), 2u);
    LONG value = 0, maximum = 0, minimum = 0, step = 0;
    volumes[0]->GetValue(0, &value);
    // volumes[0] is the coarse unit 9, built first: -256 × 3/2 = -384, so -1.5 dB. The fine unit 8
    // gives -256 × 3/8 = -96, so -0.375 dB.
    EXPECT_EQ(value, Db(-1.5));
    volumes[1]->GetValue(0, &value);
    EXPECT_EQ(value, Db(-0.375));
    ASSERT_EQ(volumes[0]->GetRange(&maximum, &minimum, &step), STATUS_SUCCESS);
    // Maximum: 0x00FF with its low 4 bits cleared is 0xF0, then ×3. Minimum: -0x2400 × 3/2 =
    // -13824. Both are in 1/256 dB, scaled by 256 to 16.16.
    EXPECT_EQ(maximum, 0xF0 * 3 * 256);
    EXPECT_EQ(minimum, -0x2400 * 3 / 2 * 256);
    // 0x18000 is 1.5 dB in 16.16.
    EXPECT_EQ(step, 0x18000);
    ASSERT_EQ(volumes[0]->SetValue(0, Db(-3)), STATUS_SUCCESS);
    // -3 dB ÷ 1.5 = -2 nominal dB = -512 on the device, sent as bytes 00 FE.
    EXPECT_EQ(Sent(0x01, 0x0200).back().out, (Bytes{0x00, 0xFE}));  // -512
    // The fine unit takes quarter steps of its nominal scale, below the control's 1.5 dB step.
    ASSERT_EQ(fine->SetCur(kVolume, 0, Db(-0.375)), STATUS_SUCCESS);
    EXPECT_EQ(Sent(0x01, 0x0200).back().out, (Bytes{0x00, 0xFF}));  // -256
}

// Each mute mode reaches its register or its processor.
TEST_F(RavxUnitsTest, MuteModes)
{
    // Turns on the mute LED writes to codec register 1.
    kmodel::SetRegistryDword(bed_->SettingsPath(), u"NeedMuteLED", 1);
    Build<CRavxTableFeatureUnit>(MuteVolume(13, 2));
    auto* streamMute = Node<CRavxStreamMuteControl>(UnitKindMute);
    ASSERT_EQ(streamMute->SetValue(0, 1), STATUS_SUCCESS);
    // The mute reaches the device as SET_CUR on wValue 0x0100, mute on channel 0.
    EXPECT_EQ(Sent(0x01, 0x0100).back().out, (Bytes{1}));
    EXPECT_EQ(codec_.writes, (std::vector<CodecWrite>{{1, 0x30, 0x30}}));  // LED on
    EXPECT_EQ(Run(streamMute->OuterUnknown(), 3), 0.0f);                   // S/PDIF: silenced
    EXPECT_EQ(Run(streamMute->OuterUnknown(), 3, false), 0.0f);            // raw data zeroed too
    EXPECT_EQ(Run(streamMute->OuterUnknown(), 2), 1.0f);                   // headphones: the device mutes
    // Unmuting writes 0x10 under mask 0x30. Type 3 is set first so the next Run shows the samples
    // passing again.
    streamMute->SetEndpointType(3, nullptr);
    streamMute->SetValue(0, 0);
    EXPECT_EQ(codec_.writes.back(), (CodecWrite{1, 0x10, 0x30}));
    EXPECT_EQ(Run(streamMute->OuterUnknown(), 3), 1.0f);
}

TEST_F(RavxUnitsTest, ReversedMuteLed)
{
    kmodel::SetRegistryDword(bed_->SettingsPath(), u"NeedMuteLED", 1);
    kmodel::SetRegistryDword(bed_->SettingsPath(), u"ReverseMuteLED", 1);
    Build<CRavxTableFeatureUnit>(MuteVolume(13, 2));
    Node<CRavxStreamMuteControl>(UnitKindMute)->SetValue(0, 1);
    // With ReverseMuteLED set, muting writes the value that unmuting writes otherwise.
    EXPECT_EQ(codec_.writes, (std::vector<CodecWrite>{{1, 0x10, 0x30}}));
}

TEST_F(RavxUnitsTest, SoftAndSelectorMutes)
{
    Build<CRavxSoftMuteFeatureUnit>(qyx::usb::uac1::FeatureUnit(2, 14, 1, {Bit(kMute) | Bit(kVolume)}));
    auto* soft = Node<CRavxSoftMuteControl>(UnitKindMute);
    // Counted first, so it can be shown that SetValue sends no SET_CUR for mute.
    const size_t before = Sent(0x01, 0x0100).size();
    ASSERT_EQ(soft->SetValue(0, 1), STATUS_SUCCESS);
    EXPECT_EQ(Sent(0x01, 0x0100).size(), before);   // nothing reaches the device
    EXPECT_EQ(Run(soft->OuterUnknown(), 2), 0.0f);  // silenced on any path
    EXPECT_EQ(NodeKinds(), (std::vector<ULONG>{UnitKindMute, UnitKindVolume}));
}

TEST_F(RavxUnitsTest, SelectorMuteSilencesTheSpdifPathOnly)
{
    Build<CRavxMuteOnlyFeatureUnit>(qyx::usb::uac1::FeatureUnit(16, 6, 1, {Bit(kMute) | Bit(kVolume)}));
    // Only the mute node is built, although the descriptor also carries volume.
    EXPECT_EQ(NodeKinds(), (std::vector<ULONG>{UnitKindMute}));
    auto* mute = Node<CRavxSelectorMuteControl>(UnitKindMute);
    ASSERT_EQ(mute->SetValue(0, 1), STATUS_SUCCESS);
    // The device still gets the mute, while software silences endpoint type 3 only.
    EXPECT_EQ(Sent(0x01, 0x0100).back().out, (Bytes{1}));
    EXPECT_EQ(Run(mute->OuterUnknown(), 2), 1.0f);
    EXPECT_EQ(Run(mute->OuterUnknown(), 3), 0.0f);
}

TEST_F(RavxUnitsTest, RegisterMuteSwitchDrivesRegisterOne)
{
    Build<CRavxRegisterMuteFeatureUnit>(qyx::usb::uac1::FeatureUnit(15, 5, 1, {Bit(kMute) | Bit(kVolume)}));
    EXPECT_EQ(NodeKinds(), (std::vector<ULONG>{UnitKindMute, UnitKindVolume, UnitKindVendorSwitch22}));
    auto* mute = Node<CRavxRegisterMuteSwitch>(UnitKindVendorSwitch22);
    ASSERT_EQ(mute->SetValue(0, 1), STATUS_SUCCESS);
    ASSERT_EQ(mute->SetValue(0, 0), STATUS_SUCCESS);
    // Muting writes 0x10 and unmuting writes 0x30, each under mask 0x30.
    EXPECT_EQ(codec_.writes, (std::vector<CodecWrite>{{1, 0x10, 0x30}, {1, 0x30, 0x30}}));
    // Only channel 0 is accepted.
    EXPECT_EQ(mute->SetValue(1, 1), STATUS_INVALID_PARAMETER);
    // A value the codec does not take is not kept.
    codec_.status = STATUS_DEVICE_NOT_CONNECTED;
    EXPECT_EQ(mute->SetValue(0, 1), STATUS_DEVICE_NOT_CONNECTED);
    UCHAR value = 0xFF;
    ASSERT_EQ(mute->GetValue(0, &value), STATUS_SUCCESS);
    // The last accepted value, 0 from the unmute above, is what reads back.
    EXPECT_EQ(value, 0);
}

TEST_F(RavxUnitsTest, OverrideMuteOrsTheJackOverride)
{
    auto* unit =
        Build<CRavxOverrideMuteFeatureUnit>(qyx::usb::uac1::FeatureUnit(11, 5, 1, {Bit(kMute) | Bit(kVolume)}));
    ASSERT_EQ(unit->SetMuteOverride(1), STATUS_SUCCESS);
    // The byte sent is the mute value ORed with the override, so unmuting below still sends 1
    // while the override holds.
    EXPECT_EQ(Sent(0x01, 0x0100).back().out, (Bytes{1}));  // channel number 0, mute 0 | override 1
    auto* mute = Node<CUsbMuteControl>(UnitKindMute);
    ASSERT_EQ(mute->SetValue(0, 0), STATUS_SUCCESS);
    EXPECT_EQ(Sent(0x01, 0x0100).back().out, (Bytes{1}));
    ASSERT_EQ(unit->SetMuteOverride(0), STATUS_SUCCESS);
    EXPECT_EQ(Sent(0x01, 0x0100).back().out, (Bytes{0}));
    UCHAR byte = 0;
    // Mute on this unit answers for channel 0 only.
    EXPECT_EQ(unit->GetCur(kMute, 1, &byte), STATUS_INVALID_PARAMETER);
}

TEST_F(RavxUnitsTest, OutputTerminalRoutesThroughTheCodecRegisters)
{
    auto* terminal = BuildOutput(TRUE, TRUE, FALSE);
    ULONG count = 0, kinds[3] = {}, kind = 0;
    terminal->GetTypeCount(&count);
    terminal->GetTypes(kinds);
    // With all three flags the terminal offers kinds 1, 2 and 3; the writes made at build are kind
    // 1's routing from the table.
    EXPECT_EQ(std::vector<ULONG>(kinds, kinds + count), (std::vector<ULONG>{1, 2, 3}));
    EXPECT_EQ(codec_.writes, (std::vector<CodecWrite>{{2, 0xE000, 0xFFFF}, {1, 0x0002, 0x0002}, {0, 0, 0x8000}}));
    // One output terminal node per kind, plus an endpoint type node.
    EXPECT_EQ(NodeKinds(), (std::vector<ULONG>{UnitKindOutputTerminal, UnitKindOutputTerminal, UnitKindOutputTerminal,
                                               UnitKindEndpointType}));
    codec_.writes.clear();
    ASSERT_EQ(terminal->SetType(3), STATUS_SUCCESS);
    EXPECT_EQ(codec_.writes, (std::vector<CodecWrite>{{2, 0xE7F8, 0xFFFF}, {1, 0x0000, 0x0002}, {0, 0x8000, 0x8000}}));
    kmodel::RegistryValue stored;
    // The chosen kind is stored under UACUnit03 in the device settings.
    ASSERT_TRUE(kmodel::GetRegistryValue(bed_->SettingsPath(), u"UACUnit03", &stored));
    terminal->GetType(&kind);
    EXPECT_EQ(kind, 3u);
    codec_.writes.clear();
    ASSERT_EQ(terminal->SetType(2), STATUS_SUCCESS);
    EXPECT_EQ(codec_.writes, (std::vector<CodecWrite>{{2, 0xFFE0, 0xFFFF}, {1, 0x0002, 0x0002}, {0, 0, 0x8000}}));
    // Kind 4 has no routing entry, so SetType returns STATUS_UNSUCCESSFUL.
    EXPECT_EQ(terminal->SetType(4), STATUS_UNSUCCESSFUL);
}

TEST_F(RavxUnitsTest, OutputTerminalKindsFollowTheSwitches)
{
    // A kind stored while the device had S/PDIF output: speakers now.
    kmodel::SetRegistryDword(bed_->SettingsPath(), u"UACUnit03", 3);
    // S/PDIF is off now, so only two kinds are offered. The stored 3 falls back to kind 1, and
    // kind 3 cannot be chosen.
    auto* terminal = BuildOutput(FALSE, TRUE, FALSE);
    ULONG count = 0, kind = 0;
    terminal->GetTypeCount(&count);
    terminal->GetType(&kind);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(kind, 1u);
    EXPECT_EQ(terminal->SetType(3), STATUS_UNSUCCESSFUL);
}

TEST_F(RavxUnitsTest, OutputTerminalJacks)
{
    auto* terminal = BuildOutput(TRUE, FALSE, TRUE);  // kinds 1 and 3
    ULONG count = 0;
    ASSERT_EQ(terminal->GetJackCount(&count, 0), STATUS_SUCCESS);
    // Node 0, kind 1, has four jacks; node 1, kind 3, has one.
    EXPECT_EQ(count, 4u);
    ASSERT_EQ(terminal->GetJackCount(&count, 1), STATUS_SUCCESS);
    EXPECT_EQ(count, 1u);
    JackRecord jacks[4];
    std::memset(jacks, 0xEE, sizeof(jacks));
    // 108 bytes holds only three of the 36-byte records the test passes per jack, so nothing is
    // written, though the call returns success.
    ASSERT_EQ(terminal->GetJacks(108, jacks, 0), STATUS_SUCCESS);
    EXPECT_EQ(jacks[0].ChannelMapping, 0xEEEEEEEEu);  // too small: untouched
    ASSERT_EQ(terminal->GetJacks(144, jacks, 0), STATUS_SUCCESS);
    // Channel masks in speaker-position bit order: front pair, front center with LFE, back pair,
    // side pair.
    const ULONG mapping[] = {0x3, 0xC, 0x30, 0x600};
    const ULONG color[] = {0x00FF00, 0xFF8000, 0, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(jacks[i].ChannelMapping, mapping[i]) << i;
        EXPECT_EQ(jacks[i].Color, color[i]) << i;
        EXPECT_EQ(jacks[i].ConnectionType, 1u) << i;
        EXPECT_EQ(jacks[i].GeoLocation, 1u) << i;
        EXPECT_EQ(jacks[i].Connected, 1u) << i;  // the current kind
    }
    ASSERT_EQ(terminal->GetJacks(36, jacks, 1), STATUS_SUCCESS);
    EXPECT_EQ(jacks[0].ConnectionType, 5u);
    // The S/PDIF jack reads as not connected while kind 1 is current, until SetJackConnect forces
    // it connected.
    EXPECT_EQ(jacks[0].Connected, 0u);
    kmodel::SetRegistryDword(bed_->SettingsPath(), u"SetJackConnect", 1);
    ASSERT_EQ(terminal->GetJacks(36, jacks, 1), STATUS_SUCCESS);
    EXPECT_EQ(jacks[0].Connected, 1u);
}

// A status interrupt for the output terminal re-reads every output-terminal node's jacks from
// the terminal, so their connected state follows the kind chosen since; the last node's id is
// answered.
TEST_F(RavxUnitsTest, OutputTerminalStatusInterruptRefreshesEveryKindsNode)
{
    auto* terminal = BuildOutput(TRUE, TRUE, FALSE);  // kinds 1, 2, 3
    std::vector<PAUDIOUNIT> nodes;
    PAUDIOUNIT unit = nullptr;
    for (ULONG i = 0; NT_SUCCESS(hal_->GetUnit(i, &unit)); ++i)
        if (unit->GetKind() == UnitKindOutputTerminal) nodes.push_back(unit);
    ASSERT_EQ(nodes.size(), 3u);
    // Reads each node's first jack; Connected starts at 99 so a record left unwritten would show.
    auto connected = [&] {
        std::vector<ULONG> states;
        for (PAUDIOUNIT node : nodes) {
            CInterfaceRef<ITerminalNode> view;
            EXPECT_EQ(view.Query(node, IID_ITerminalNode), STATUS_SUCCESS);
            JackRecord jack{};
            jack.Connected = 99;
            EXPECT_EQ(view->GetJacks(sizeof(jack), &jack, 0), STATUS_SUCCESS);
            states.push_back(jack.Connected & 0xFF);
        }
        return states;
    };
    EXPECT_EQ(connected(), (std::vector<ULONG>{1, 0, 0}));
    ASSERT_EQ(terminal->SetType(3), STATUS_SUCCESS);
    EXPECT_EQ(connected(), (std::vector<ULONG>{1, 0, 0})) << "the nodes keep what they read until told";
    ULONG nodeId = 0;
    ASSERT_EQ(terminal->OnStatusInterrupt(0, 0, &nodeId), STATUS_SUCCESS);
    // The id answered is the last node's, the one for kind 3.
    EXPECT_EQ(nodeId, nodes[2]->GetId());
    EXPECT_EQ(connected(), (std::vector<ULONG>{0, 0, 1}));
    kmodel::SetRegistryDword(bed_->SettingsPath(), u"SetJackConnect", 1);
    ASSERT_EQ(terminal->OnStatusInterrupt(0, 0, &nodeId), STATUS_SUCCESS);
    // With SetJackConnect set, every node reports connected once re-read.
    EXPECT_EQ(connected(), (std::vector<ULONG>{1, 1, 1}));
}

TEST_F(RavxUnitsTest, SelectorMapsPinsToTheChipInputs)
{
    auto* selector = Build<CRavxSelectorUnit>(qyx::usb::uac1::SelectorUnit(18, {8, 2}));
    // Init selects pin 1, whose source 8 has selector value 1.
    EXPECT_EQ(Sent(0x01, 0x0000).back().out, (Bytes{1}));  // pin 1 selected at start
    ASSERT_EQ(selector->SetSelected(2), STATUS_SUCCESS);
    // Pin 2's source 2 has selector value 4.
    EXPECT_EQ(Sent(0x01, 0x0000).back().out, (Bytes{4}));
    // There are only two pins, so 3 is refused.
    EXPECT_EQ(selector->SetSelected(3), STATUS_INVALID_PARAMETER);
    ULONG pin = 0;
    SetDeviceValue(0x0000, 18, {4});
    ASSERT_EQ(selector->GetSelected(&pin), STATUS_SUCCESS);
    // Reading maps the other way: device value 4 leads back to pin 2.
    EXPECT_EQ(pin, 2u);
    SetDeviceValue(0x0000, 18, {3});
    const size_t sets = Sent(0x01, 0x0000).size();
    ASSERT_EQ(selector->GetSelected(&pin), STATUS_SUCCESS);
    // Value 3 belongs to no pin, so GetSelected reports pin 1 and sends one SET_CUR of 1 to bring
    // the device in line.
    EXPECT_EQ(pin, 1u);
    ASSERT_EQ(Sent(0x01, 0x0000).size(), sets + 1);
    EXPECT_EQ(Sent(0x01, 0x0000).back().out, (Bytes{1}));
}

TEST_F(RavxUnitsTest, InputTerminalReportsNoJacks)
{
    auto* terminal = Build<CRavxInputTerminal>(qyx::usb::uac1::InputTerminal(4, 0x0201, 2, 0x0003));
    ULONG count = 7;
    ASSERT_EQ(terminal->GetJackCount(&count, 0), STATUS_SUCCESS);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(Sent(0x81, 0x02FF).empty());  // no jack descriptions read
    EXPECT_EQ(NodeKinds(), (std::vector<ULONG>{UnitKindInputTerminal}));
}

TEST_F(RavxUnitsTest, SoftwareVolumeOnTheSpdifPath)
{
    // Same ranges as the table unit test: 0 dB down to -9728/256 dB.
    ranges_ = {{{0x83, 0x0201}, {0x00, 0x00}}, {{0x82, 0x0201}, {0x00, 0xDA}}, {{0x84, 0x0201}, {0x00, 0x01}}};
    Build<CRavxTableFeatureUnit>(MuteVolume(13, 2));
    auto* volume = Node<CRavxSoftwareVolumeControl>(UnitKindVolume);
    ASSERT_EQ(volume->SetValue(0, Db(-6)), STATUS_SUCCESS);
    // -6 dB gives a linear gain of 10^(-6/20) ≈ 0.501.
    EXPECT_NEAR(volume->Gain(0), 0.501f, 0.001f);
    EXPECT_NEAR(Run(volume->OuterUnknown(), 3), 0.501f, 0.001f);  // applied again in software
    // Headphones, type 2, stay at unity: the software gain is applied only on the S/PDIF path.
    EXPECT_EQ(Run(volume->OuterUnknown(), 2), 1.0f);
    volume->SetValue(0, kLevelMinusInfinity);
    // Minus infinity gives a gain of exactly 0.
    EXPECT_EQ(volume->Gain(0), 0.0f);
}
