// The Class 1.0 units built from single descriptors against a scripted device.
#include <gtest/gtest.h>
#include <kmodel.h>

#include <functional>
#include <memory>
#include <vector>

#include "AdapterTestBed.h"
#include "FakeUsbIo.h"
#include "HalUac10.h"
#include "EndpointTypes.h"
#include "Uac10FeatureUnit.h"
#include "Uac10InputTerminal.h"
#include "Uac10OutputTerminal.h"
#include "Uac10SelectorUnit.h"
#include "qyx/usb/UacDescriptors.h"

namespace {
using Bytes = std::vector<UCHAR>;
using qyx::usb::uac1::Bit;

class BareHal : public CHalUAC10 {
public:
    BareHal() : CHalUAC10(nullptr, 0x6A10, 0x0101) {}
    NTSTATUS ProbHW() override { return STATUS_SUCCESS; }
};

class UnitInitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kmodel::Reset();
        bed_ = std::make_unique<AdapterTestBed>();
        hal_ = new (NonPagedPoolNx, kHalUac10Tag) BareHal;
        hal_->AddRef();
        ASSERT_EQ(hal_->Init(nullptr, bed_->Fdo(), nullptr, nullptr), STATUS_SUCCESS);
        // Every request not scripted answers zeros of the length asked for.
        io_.answer = [this](const RecordedRequest& r, std::vector<UCHAR>& data) {
            for (const auto& s : script_) {
                if (s.request == r.request && s.value == r.value) {
                    data = s.answer;
                    return s.status;
                }
            }
            data.assign(r.length, 0);
            return STATUS_SUCCESS;
        };
    }
    void TearDown() override
    {
        // Nodes keep plain pointers to their units: the HAL and its nodes go first.
        static_cast<IHalAdapter*>(hal_)->Release();
        for (auto& release : kept_) {
            release();
        }
        bed_.reset();
        kmodel::CheckNoLeaks();
        kmodel::Reset();
    }

    template <typename T>
    NTSTATUS Build(const Bytes& descriptor, T** out = nullptr)
    {
        auto* unit = new (NonPagedPoolNx, kHalUac10Tag) T(nullptr, 0);
        unit->AddRef();
        NTSTATUS status = unit->Init(descriptor.data(), &io_, hal_);
        if (out && NT_SUCCESS(status)) {
            *out = unit;  // kept until the test's end
            kept_.push_back([unit] { unit->Release(); });
        } else {
            unit->Release();
        }
        return status;
    }
    std::vector<ULONG> NodeKinds()
    {
        std::vector<ULONG> kinds;
        PAUDIOUNIT unit = nullptr;
        for (ULONG i = 0; NT_SUCCESS(hal_->GetUnit(i, &unit)); ++i) {
            kinds.push_back(unit->GetKind());
        }
        return kinds;
    }
    size_t Count(UCHAR request, USHORT value) const
    {
        size_t n = 0;
        for (const auto& r : io_.requests) {
            n += r.request == request && r.value == value;
        }
        return n;
    }

    struct Scripted {
        UCHAR request;
        USHORT value;
        std::vector<UCHAR> answer;
        NTSTATUS status = STATUS_SUCCESS;
    };
    std::vector<Scripted> script_;
    FakeUsbIo io_;
    std::unique_ptr<AdapterTestBed> bed_;
    BareHal* hal_ = nullptr;
    std::vector<std::function<void()>> kept_;
};

TEST_F(UnitInitTest, FeatureUnitDescriptorsThatCannotBeUsed)
{
    struct Case {
        const char* name;
        Bytes descriptor;
        NTSTATUS status;
    };
    const Case cases[] = {
        {"only a delay control", qyx::usb::uac1::FeatureUnit(2, 1, 1, {Bit(8), Bit(8)}), STATUS_INSUFFICIENT_RESOURCES},
        {"bControlSize 0", Bytes{8, 0x24, 6, 2, 1, 0, 0x03, 0}, STATUS_INVALID_PARAMETER},
        {"too short", Bytes{6, 0x24, 6, 2, 1, 1}, STATUS_INVALID_PARAMETER},
        {"another subtype", Bytes{8, 0x24, 5, 2, 1, 1, 0x03, 0}, STATUS_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Build<CUAC10FeatureUnit>(c.descriptor), c.status) << c.name;
    }
}

TEST_F(UnitInitTest, ExtensionBlockShorterThanAnnouncedIsIgnored)
{
    // GET_MEM says 25 bytes, the block read returns 19 of them.
    Bytes block(19, 0);
    block[16] = 25;
    block[18] = 2;
    script_ = {{0x85, 0x0010, {25, 0}}, {0x85, 0x0000, block}};
    CUAC10FeatureUnit* unit = nullptr;
    ASSERT_EQ(Build(qyx::usb::uac1::FeatureUnit(2, 1, 1, {Bit(1)}), &unit), STATUS_SUCCESS);
    EXPECT_FALSE(unit->HasExtension());
    EXPECT_EQ(NodeKinds(), (std::vector<ULONG>{UnitKindMute}));
}

TEST_F(UnitInitTest, OutputTerminalTypeLists)
{
    // A list of one type is the descriptor's type; nothing more is read.
    script_ = {{0x86, 0x0800, {1, 0}}};
    ASSERT_EQ(Build<CUAC10OutputTerminal>(qyx::usb::uac1::OutputTerminal(3, 0x0302, 2)), STATUS_SUCCESS);
    EXPECT_EQ(NodeKinds(), (std::vector<ULONG>{UnitKindOutputTerminal}));
    EXPECT_EQ(Count(0x86, 0x0800), 1u);

    // Two types: a node per type and the endpoint-type node.
    script_ = {{0x86, 0x0800, {2, 0, 0x02, 0x03, 0, 0, 0, 0, 0x01, 0x03, 0, 0, 0, 0}}};
    CUAC10OutputTerminal* terminal = nullptr;
    ASSERT_EQ(Build(qyx::usb::uac1::OutputTerminal(4, 0x0302, 2), &terminal), STATUS_SUCCESS);
    ULONG count = 0;
    EXPECT_EQ(terminal->GetTypeCount(&count), STATUS_SUCCESS);
    EXPECT_EQ(count, 2u);

    // The full list disagrees with the count first given: the device's answer is refused.
    auto answer = io_.answer;
    int reads = 0;
    io_.answer = [&](const RecordedRequest& r, std::vector<UCHAR>& data) {
        NTSTATUS status = answer(r, data);
        if (r.request == 0x86 && ++reads == 2) {
            data[0] = 3;
        }
        return status;
    };
    EXPECT_EQ(Build<CUAC10OutputTerminal>(qyx::usb::uac1::OutputTerminal(5, 0x0302, 2)), STATUS_INVALID_BUFFER_SIZE);
}

TEST_F(UnitInitTest, StreamingOutputTerminalHasOneTypeAndNoJacks)
{
    CUAC10OutputTerminal* terminal = nullptr;
    ASSERT_EQ(Build(qyx::usb::uac1::OutputTerminal(6, 0x0101, 2), &terminal), STATUS_SUCCESS);
    EXPECT_TRUE(io_.requests.empty());
    ULONG type = 99, jacks = 99;
    EXPECT_EQ(terminal->GetType(&type), STATUS_SUCCESS);
    EXPECT_EQ(type, ULONG{EndpointStream});
    EXPECT_EQ(terminal->GetJackCount(&jacks, 0), STATUS_SUCCESS);
    EXPECT_EQ(jacks, 0u);
    JackRecord record;
    EXPECT_EQ(terminal->GetJacks(sizeof(record), &record, 0), STATUS_INVALID_PARAMETER);
}

// Choosing a terminal's type: an input terminal has only its own; an output terminal selects
// another type on the device, and choosing its current type again sends nothing.
TEST_F(UnitInitTest, TerminalTypeChoices)
{
    CUAC10InputTerminal* input = nullptr;
    ASSERT_EQ(Build(qyx::usb::uac1::InputTerminal(1, 0x0201, 2, 0x3), &input), STATUS_SUCCESS);
    EXPECT_EQ(input->SetType(EndpointMic), STATUS_SUCCESS);
    EXPECT_EQ(input->SetType(EndpointLine), STATUS_INVALID_PARAMETER);

    script_ = {{0x86, 0x0800, {2, 0, 0x02, 0x03, 0, 0, 0, 0, 0x01, 0x03, 0, 0, 0, 0}}};
    CUAC10OutputTerminal* output = nullptr;
    ASSERT_EQ(Build(qyx::usb::uac1::OutputTerminal(4, 0x0302, 2), &output), STATUS_SUCCESS);
    ULONG current = 0;
    ASSERT_EQ(output->GetType(&current), STATUS_SUCCESS);
    ASSERT_EQ(current, ULONG{EndpointHeadphones});
    io_.requests.clear();
    EXPECT_EQ(output->SetType(EndpointHeadphones), STATUS_SUCCESS);
    EXPECT_TRUE(io_.requests.empty());
    EXPECT_EQ(output->SetType(EndpointSpeaker), STATUS_SUCCESS);
    ASSERT_EQ(io_.requests.size(), 1u);
    EXPECT_EQ(io_.requests[0].out, (std::vector<UCHAR>{0x01, 0x03}));
}

TEST_F(UnitInitTest, SelectorPinsMustFitTheDescriptor)
{
    Bytes selector = qyx::usb::uac1::SelectorUnit(7, {4, 5});
    CUAC10SelectorUnit* unit = nullptr;
    ASSERT_EQ(Build(selector, &unit), STATUS_SUCCESS);
    ULONG pins = 0;
    EXPECT_EQ(unit->GetInputCount(&pins), STATUS_SUCCESS);
    EXPECT_EQ(pins, 2u);
    EXPECT_EQ(unit->SetSelected(3), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(unit->SetSelected(0), STATUS_INVALID_PARAMETER);
    Bytes overlong = selector;
    overlong[4] = 9;  // nine pins in a descriptor holding two
    EXPECT_EQ(Build<CUAC10SelectorUnit>(overlong), STATUS_INVALID_PARAMETER);
}

}  // namespace
