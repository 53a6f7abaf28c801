// The units both class versions share, built from single descriptors against a scripted device:
// each case runs once with the Class 1.0 and once with the Class 2.0 unit, whose requests differ
// only as their layouts say.
#include "Uac10InputTerminal.h"
#include "Uac10MixerUnit.h"
#include "Uac10SelectorUnit.h"
#include "Uac20InputTerminal.h"
#include "Uac20MixerUnit.h"
#include "Uac20SelectorUnit.h"
#include "BareHalTest.h"
#include "qyx/usb/UacDescriptors.h"

namespace {
using Bytes = UnitTestBed::Bytes;

// How one class version asks: the current-value codes, the selector control's wValue, and the
// USB function of the jack requests.
struct Requests {
    UCHAR getCur;
    UCHAR setCur;
    USHORT selectorValue;
    ULONG jackFunction;
};

constexpr USHORT kJackDescriptions = 0x02FF;
constexpr USHORT kJackStatus = 0x0200;

struct Class10 {
    using Selector = CUAC10SelectorUnit;
    using InputTerminal = CUAC10InputTerminal;
    static constexpr Requests kRequests = {0x81, 0x01, 0x0000, URB_FUNCTION_VENDOR_INTERFACE};
    static Bytes SelectorUnit() { return qyx::usb::uac1::SelectorUnit(7, {4, 5}); }
    static Bytes Microphone() { return qyx::usb::uac1::InputTerminal(3, 0x0201, 1, 0x0001); }
};

struct Class20 {
    using Selector = CUAC20SelectorUnit;
    using InputTerminal = CUAC20InputTerminal;
    static constexpr Requests kRequests = {0x01, 0x01, 0x0100, URB_FUNCTION_CLASS_INTERFACE};
    static Bytes SelectorUnit() { return qyx::usb::uac2::SelectorUnit(7, {4, 5}); }
    // The connector control is readable, so the jack descriptions exist.
    static constexpr uint16_t kConnectorReadable = 0x0004;
    static Bytes Microphone() { return qyx::usb::uac2::InputTerminal(3, 0x0201, 1, 1, 0x0001, kConnectorReadable); }
};

template <typename Version>
class UnitLayoutTest : public UnitTestBed {};
using Versions = ::testing::Types<Class10, Class20>;
TYPED_TEST_SUITE(UnitLayoutTest, Versions);

std::vector<ULONG> Words(const JackRecord& record)
{
    return {record.ChannelMapping, record.Color, record.ConnectionType, record.GeoLocation, record.GenLocation,
            record.PortConnection, record.Flags, record.Connected,      record.UnitStatus};
}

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
    ASSERT_EQ(this->Build(TypeParam::SelectorUnit(), &unit), STATUS_SUCCESS);
    EXPECT_EQ(Sources(unit), (std::vector<ULONG>{4, 5}));
    EXPECT_EQ(this->NodeKinds(), (std::vector<ULONG>{UnitKindSelector}));

    this->Answer(TypeParam::kRequests.getCur, TypeParam::kRequests.selectorValue, {2});
    ULONG input = 0;
    ASSERT_EQ(unit->GetSelected(&input), STATUS_SUCCESS);
    EXPECT_EQ(input, 2u);
    const RecordedRequest read = this->io_.requests.back();
    EXPECT_EQ(read.function, ULONG{URB_FUNCTION_CLASS_INTERFACE});
    EXPECT_EQ(read.flags, ULONG{USBD_TRANSFER_DIRECTION_IN});
    EXPECT_EQ(read.index, 0x0700);

    ASSERT_EQ(unit->SetSelected(1), STATUS_SUCCESS);
    const RecordedRequest write = this->io_.requests.back();
    EXPECT_EQ(write.request, TypeParam::kRequests.setCur);
    EXPECT_EQ(write.value, TypeParam::kRequests.selectorValue);
    EXPECT_EQ(write.flags, 0u);
    EXPECT_EQ(write.out, std::vector<UCHAR>{1});
    EXPECT_EQ(unit->SetSelected(3), STATUS_INVALID_PARAMETER);
}

TYPED_TEST(UnitLayoutTest, JackDescriptionsDecodeThroughTheConnectorRequests)
{
    // One jack on the left channel: green (colour index 4), connection type 1, geometric
    // location 2, general location 3, presence bits 8-11 set.
    this->Answer(TypeParam::kRequests.getCur, kJackDescriptions, {1, 0x01, 0, 0, 0, 0x00, 0x41, 0x01, 0x32});
    this->Answer(TypeParam::kRequests.getCur, kJackStatus, {1, 0x01, 0, 0, 0, 0});
    typename TypeParam::InputTerminal* terminal = nullptr;
    ASSERT_EQ(this->Build(TypeParam::Microphone(), &terminal), STATUS_SUCCESS);
    ASSERT_FALSE(this->io_.requests.empty());
    EXPECT_EQ(this->io_.requests.front().function, TypeParam::kRequests.jackFunction);
    EXPECT_EQ(this->io_.requests.front().index, 0x0300);

    JackRecord record{};
    ASSERT_EQ(terminal->GetJacks(sizeof(record), &record, 0), STATUS_SUCCESS);
    // Presence is detected, by the entry (Class 1.0) or the connector control (Class 2.0): no
    // presence-detect flag, and connected as the status mask says.
    EXPECT_EQ(Words(record), (std::vector<ULONG>{1, 0x00FF00, 1, 2, 3, 0, 0, 1, 0}));
    EXPECT_EQ(this->io_.requests.back().function, TypeParam::kRequests.jackFunction);
    EXPECT_EQ(this->io_.requests.back().value, kJackStatus);
}

using MixerUnitTest = UnitTestBed;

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
    Hold(extension);
    Bytes descriptor = qyx::usb::uac2::ExtensionUnit(10, 0x1234, {6}, 2, 0x0003);
    ASSERT_EQ(extension->InitExtension(descriptor.data(), &io_, hal_), STATUS_SUCCESS);
    EXPECT_EQ(Sources(extension), (std::vector<ULONG>{6}));
    EXPECT_EQ(extension->GetKind(), ULONG{Ac20ExtensionUnit});
    EXPECT_EQ(NodeKinds(), (std::vector<ULONG>{UnitKindSum, UnitKindSum, UnitKindSum}));
}

}  // namespace
