// The TIRP feature units against a scripted device: their value conversions and ranges.
#include <gtest/gtest.h>
#include <kmodel.h>

#include <vector>

#include "BareHalTest.h"
#include "HalTirp.h"
#include "TirpUnits.h"
#include "qyx/usb/UacDescriptors.h"

namespace {
using Bytes = BareHalTest<CHalUAC10, kHalUac10Tag>::Bytes;
using qyx::usb::uac1::Bit;
using qyx::usb::uac1::FeatureUnit;

using TirpUnitsTest = ChipLevelUnitFixture<kTirpUnitTag>;

TEST_F(TirpUnitsTest, ConversionsOfUnits9To13)
{
    CChipFeatureUnit* unit9 = Build<CTIRPFeatureUnit9>(kMasterMuteVolume);
    CChipFeatureUnit* unit10 = Build<CTIRPFeatureUnit10>(FeatureUnit(10, 1, 1, {Bit(1) | Bit(2) | Bit(3)}));
    CChipFeatureUnit* unit13 = Build<CTIRPFeatureUnit13>(FeatureUnit(13, 1, 1, {Bit(1) | Bit(2)}));
    struct Write {
        CChipFeatureUnit* unit;
        ULONG selector;
        LONG value;
        SHORT raw;
    };
    // Unit 9 drops the fraction of a dB of attenuation; unit 10 and its tone controls are 1/256 dB.
    const Write writes[] = {
        {unit9, FeatureVolume, -1 * kDb, -208},
        {unit9, FeatureVolume, -kDb / 2, -16},
        {unit9, FeatureVolume, 0, -16},
        {unit10, FeatureVolume, 0x168000, 0x1680},
        {unit10, FeatureBass, -0x18000, -0x180},
        {unit13, FeatureVolume, 0, 3456},
        {unit13, FeatureVolume, -0xD8000, 0},
        {unit13, FeatureVolume, 0x90000, 5760},
        {unit9, FeatureVolume, LONG(0x80000000), SHORT(0x8000)},
    };
    // Each write goes to channel 0, and the payload of the last SET request must be the raw word.
    // For unit 9, -1 dB gives -192*1-16 = -208, and -0.5 dB keeps 0 whole dB, giving -16. For unit
    // 13, 0 dB gives (0xD8000/0x18000)*384 = 9*384 = 3456, and 9 dB gives 15*384 = 5760. The last
    // row expects the minus-infinity word for LONG's minimum.
    for (const Write& w : writes) {
        EXPECT_EQ(w.unit->SetCur(w.selector, 0, w.value), STATUS_SUCCESS) << w.value;
        EXPECT_EQ(LastSet().out, Word(w.raw)) << w.value;
    }
    struct Read {
        CChipFeatureUnit* unit;
        SHORT raw;
        LONG value;
    };
    // Unit 9 reads (-208+16)/192 = -1 dB and (-7120+16)/192 = -37 dB. Unit 13 reads (0-3456)/384 =
    // -9 steps, which is -0xD8000. Unit 10 reads 0x180*256 = 0x18000.
    const Read reads[] = {
        {unit9, -208, -1 * kDb},   {unit9, -16, 0},
        {unit9, -7120, -37 * kDb}, {unit13, 3456, 0},
        {unit13, 0, -0xD8000},     {unit13, 5760, 0x90000},
        {unit10, 0x0180, 0x18000}, {unit13, SHORT(0x8000), LONG(0x80000000)},
    };
    for (const Read& r : reads) {
        // Every read is scripted as the GET_CUR answer for wValue 0x0200, matching GetCur of
        // FeatureVolume on channel 0.
        Answer(Uac10GetCur, 0x0200, Word(r.raw));
        // The value starts at 1, so a GetCur that leaves it untouched fails the check, including
        // on the 0 dB rows.
        LONG value = 1;
        EXPECT_EQ(r.unit->GetCur(FeatureVolume, 0, &value), STATUS_SUCCESS) << r.raw;
        EXPECT_EQ(value, r.value) << r.raw;
    }
}

TEST_F(TirpUnitsTest, RangesAreTheClassRanges)
{
    struct Case {
        CChipFeatureUnit* unit;
        LONG maximum, minimum, step;
    };
    // In 16.16, -37 dB is 0xFFDB0000 and -13.5 dB is 0xFFF28000; each row matches its unit's
    // conversion row in TirpLevels.cpp.
    const Case cases[] = {
        {Build<CTIRPFeatureUnit9>(kMasterMuteVolume), 0, LONG(0xFFDB0000), kDb},
        {Build<CTIRPFeatureUnit10>(kMasterMuteVolume), 0x168000, 0, 0x18000},
        // One unit above 9 dB, as the chip reports it.
        {Build<CTIRPFeatureUnit13>(kMasterMuteVolume), 0x00090001, LONG(0xFFF28000), 0x18000},
    };
    for (const Case& c : cases) {
        LONG maximum = 0, minimum = 0, step = 0;
        EXPECT_EQ(c.unit->GetRange(FeatureVolume, &maximum, &minimum, &step), STATUS_SUCCESS);
        EXPECT_EQ(maximum, c.maximum);
        EXPECT_EQ(minimum, c.minimum);
        EXPECT_EQ(step, c.step);
    }
}

// The HAL's descriptor adjustment, open to the test.
class RelabellingHal : public CHalTIRP {
public:
    // Only the vendor id takes part in the adjustment; the outer unknown is null.
    RelabellingHal(USHORT vendorId, USHORT productId) : CHalTIRP(nullptr, vendorId, productId) {}
    using CHalTIRP::AdjustControlDescriptor;
};

// One vendor's output terminal 6, described as a speaker, is its headphone jack; nothing else is
// relabelled.
TEST(TirpTopology, OnlyTheVendorsSpeakerTerminalSixBecomesHeadphones)
{
    struct Case {
        USHORT vendor;
        Bytes descriptor;
        USHORT type;  // wTerminalType after the adjustment
    } cases[] = {
        {0x3E17, qyx::usb::uac1::OutputTerminal(6, 0x0301, 13), 0x0302},
        {0x3E17, qyx::usb::uac1::OutputTerminal(7, 0x0301, 13), 0x0301},
        {0x3E17, qyx::usb::uac1::OutputTerminal(6, 0x0101, 13), 0x0101},
        {0x3E17, qyx::usb::uac1::OutputTerminal(6, 0x0603, 13), 0x0603},
        {0x3E17, qyx::usb::uac1::InputTerminal(6, 0x0301, 2, 3), 0x0301},
        {0x6A10, qyx::usb::uac1::OutputTerminal(6, 0x0301, 13), 0x0301},
    };
    // The kernel model is reset first, so the leak check at the end counts only these HALs. Each
    // HAL is created, given one AddRef and released through IHalAdapter.
    kmodel::Reset();
    for (Case& c : cases) {
        auto* hal = new (NonPagedPoolNx, kHalTirpTag) RelabellingHal(c.vendor, 0x59C3);
        hal->AddRef();
        hal->AdjustControlDescriptor(c.descriptor.data());
        // wTerminalType is read back little-endian from bytes 4 and 5. The rows change one thing
        // at a time: terminal id, type, descriptor subtype or vendor.
        EXPECT_EQ(c.descriptor[4] | c.descriptor[5] << 8, c.type)
            << std::hex << c.vendor << " terminal " << int(c.descriptor[3]) << " subtype " << int(c.descriptor[2]);
        static_cast<IHalAdapter*>(hal)->Release();
    }
    kmodel::CheckNoLeaks();
    kmodel::Reset();
}
}  // namespace
