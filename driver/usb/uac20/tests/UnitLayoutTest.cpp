// The units both class versions share, built from single descriptors against a scripted device:
// each case runs once with the Class 1.0 and once with the Class 2.0 unit, whose requests differ
// only as their layouts say.
#include "Uac10InputTerminal.h"
#include "Uac10MixerUnit.h"
#include "Uac10SelectorUnit.h"
#include "Uac20InputTerminal.h"
#include "Uac20MixerUnit.h"
#include "Uac20SelectorUnit.h"
#include "UnitTestBed.h"
#include "qyx/usb/UacDescriptors.h"

namespace {
using unittest::Bytes;

constexpr USHORT kJackDescriptions = 0x02FF;
constexpr USHORT kJackStatus = 0x0200;
constexpr uint16_t kConnectorReadable = 0x0004;

struct Class10 {
    using Selector = CUAC10SelectorUnit;
    using InputTerminal = CUAC10InputTerminal;
    static constexpr UCHAR kGetCur = 0x81;
    static constexpr UCHAR kSetCur = 0x01;
    static constexpr USHORT kSelectorValue = 0x0000;
    static constexpr ULONG kJackFunction = URB_FUNCTION_VENDOR_INTERFACE;
    static Bytes SelectorUnit(uint8_t id, std::vector<uint8_t> sources)
    {
        return qyx::usb::uac1::SelectorUnit(id, std::move(sources));
    }
    static Bytes Microphone(uint8_t id) { return qyx::usb::uac1::InputTerminal(id, 0x0201, 1, 0x0001); }
};

struct Class20 {
    using Selector = CUAC20SelectorUnit;
    using InputTerminal = CUAC20InputTerminal;
    static constexpr UCHAR kGetCur = 0x01;
    static constexpr UCHAR kSetCur = 0x01;
    static constexpr USHORT kSelectorValue = 0x0100;
    static constexpr ULONG kJackFunction = URB_FUNCTION_CLASS_INTERFACE;
    static Bytes SelectorUnit(uint8_t id, std::vector<uint8_t> sources)
    {
        return qyx::usb::uac2::SelectorUnit(id, std::move(sources));
    }
    static Bytes Microphone(uint8_t id)
    {
        return qyx::usb::uac2::InputTerminal(id, 0x0201, 1, 1, 0x0001, kConnectorReadable);
    }
};

template <typename Version>
class UnitLayoutTest : public unittest::UnitTestBed {};
using Versions = ::testing::Types<Class10, Class20>;
TYPED_TEST_SUITE(UnitLayoutTest, Versions);

std::vector<ULONG> Sources(CUnitBase* unit)
{
    ULONG ids[8] = {};
    ULONG count = 8;
    EXPECT_EQ(unit->GetSourceIds(&count, ids), STATUS_SUCCESS);
    return std::vector<ULONG>(ids, ids + count);
}

TYPED_TEST(UnitLayoutTest, SelectorPinsAndRequests)
{
    typename TypeParam::Selector* unit = nullptr;
    ASSERT_EQ(this->Build(TypeParam::SelectorUnit(7, {4, 5}), &unit), STATUS_SUCCESS);
    EXPECT_EQ(Sources(unit), (std::vector<ULONG>{4, 5}));
    EXPECT_EQ(this->NodeKinds(), (std::vector<ULONG>{UnitKindSelector}));

    this->script_ = {{TypeParam::kGetCur, TypeParam::kSelectorValue, {2}}};
    ULONG input = 0;
    ASSERT_EQ(unit->GetSelected(&input), STATUS_SUCCESS);
    EXPECT_EQ(input, 2u);
    const RecordedRequest read = this->io_.requests.back();
    EXPECT_EQ(read.function, ULONG{URB_FUNCTION_CLASS_INTERFACE});
    EXPECT_EQ(read.flags, ULONG{USBD_TRANSFER_DIRECTION_IN});
    EXPECT_EQ(read.index, 0x0700);

    ASSERT_EQ(unit->SetSelected(1), STATUS_SUCCESS);
    const RecordedRequest write = this->io_.requests.back();
    EXPECT_EQ(write.request, TypeParam::kSetCur);
    EXPECT_EQ(write.value, TypeParam::kSelectorValue);
    EXPECT_EQ(write.flags, 0u);
    EXPECT_EQ(write.out, std::vector<UCHAR>{1});
    EXPECT_EQ(unit->SetSelected(3), STATUS_INVALID_PARAMETER);
}

TYPED_TEST(UnitLayoutTest, JackDescriptionsDecodeThroughTheConnectorRequests)
{
    // One jack on the left channel: green (colour index 4), connection type 1, geometric
    // location 2, general location 3, presence bits 8-11 set.
    this->script_ = {{TypeParam::kGetCur, kJackDescriptions, {1, 0x01, 0, 0, 0, 0x00, 0x41, 0x01, 0x32}},
                     {TypeParam::kGetCur, kJackStatus, {1, 0x01, 0, 0, 0, 0}}};
    typename TypeParam::InputTerminal* terminal = nullptr;
    ASSERT_EQ(this->Build(TypeParam::Microphone(3), &terminal), STATUS_SUCCESS);
    ASSERT_FALSE(this->io_.requests.empty());
    EXPECT_EQ(this->io_.requests.front().function, TypeParam::kJackFunction);
    EXPECT_EQ(this->io_.requests.front().index, 0x0300);

    JackRecord record{};
    ASSERT_EQ(terminal->GetJacks(sizeof(record), &record, 0), STATUS_SUCCESS);
    EXPECT_EQ(record.ChannelMapping, 1u);
    EXPECT_EQ(record.Color, 0x00FF00u);
    EXPECT_EQ(record.ConnectionType, 1u);
    EXPECT_EQ(record.GeoLocation, 2u);
    EXPECT_EQ(record.GenLocation, 3u);
    EXPECT_EQ(record.Connected, 1u);
    EXPECT_EQ(this->io_.requests.back().function, TypeParam::kJackFunction);
    EXPECT_EQ(this->io_.requests.back().value, kJackStatus);
}

using MixerUnitTest = unittest::UnitTestBed;

TEST_F(MixerUnitTest, MixerAndExtensionUnitsTakeTheirPinsAndKind)
{
    CUAC10MixerUnit* mixer10 = nullptr;
    ASSERT_EQ(Build(qyx::usb::uac1::MixerUnit(8, {1, 2}, 2, 0x0003, {0}), &mixer10), STATUS_SUCCESS);
    EXPECT_EQ(Sources(mixer10), (std::vector<ULONG>{1, 2}));
    EXPECT_EQ(mixer10->GetKind(), ULONG{AcMixerUnit});

    CUAC20MixerUnit* mixer20 = nullptr;
    ASSERT_EQ(Build(qyx::usb::uac2::MixerUnit(9, {3, 4, 5}, 2, 0x0003), &mixer20), STATUS_SUCCESS);
    EXPECT_EQ(Sources(mixer20), (std::vector<ULONG>{3, 4, 5}));
    EXPECT_EQ(mixer20->GetKind(), ULONG{AcMixerUnit});

    // The extension unit's pins follow its two-byte code.
    auto* extension = new (NonPagedPoolNx, kHalUac10Tag) CUAC20MixerUnit(nullptr, 0);
    extension->AddRef();
    kept_.push_back([extension] { extension->Release(); });
    Bytes descriptor = qyx::usb::uac2::ExtensionUnit(10, 0x1234, {6}, 2, 0x0003);
    ASSERT_EQ(extension->InitExtension(descriptor.data(), &io_, hal_), STATUS_SUCCESS);
    EXPECT_EQ(Sources(extension), (std::vector<ULONG>{6}));
    EXPECT_EQ(extension->GetKind(), ULONG{Ac20ExtensionUnit});
    EXPECT_EQ(NodeKinds(), (std::vector<ULONG>{UnitKindSum, UnitKindSum, UnitKindSum}));
}

}  // namespace
