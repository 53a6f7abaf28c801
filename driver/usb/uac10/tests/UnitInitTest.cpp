// The Class 1.0 units built from single descriptors against a scripted device.
#include "BareHalTest.h"
#include "EndpointTypes.h"
#include "Uac10FeatureUnit.h"
#include "Uac10InputTerminal.h"
#include "Uac10OutputTerminal.h"
#include "Uac10SelectorUnit.h"
#include "qyx/usb/UacDescriptors.h"

namespace {
using qyx::usb::uac1::Bit;
using UnitInitTest = UnitTestBed;
using Bytes = UnitInitTest::Bytes;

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
    Answer(0x85, 0x0010, {25, 0});
    Answer(0x85, 0x0000, block);
    CUAC10FeatureUnit* unit = nullptr;
    ASSERT_EQ(Build(qyx::usb::uac1::FeatureUnit(2, 1, 1, {Bit(1)}), &unit), STATUS_SUCCESS);
    EXPECT_FALSE(unit->HasExtension());
    EXPECT_EQ(NodeKinds(), (std::vector<ULONG>{UnitKindMute}));
}

TEST_F(UnitInitTest, LaterControlThatCannotBeAllocatedIsLeftOut)
{
    // Memory runs out while the mute control reads its value: the volume control after it is
    // left out, and the unit stands with its mute.
    auto answer = io_.answer;
    io_.answer = [answer](const RecordedRequest& r, std::vector<UCHAR>& data) {
        if (r.request == Uac10GetCur && r.value >> 8 == FeatureMute) {
            kmodel::FailTag(kUac10UnitTag);
        }
        return answer(r, data);
    };
    NTSTATUS status = Build<CUAC10FeatureUnit>(qyx::usb::uac1::FeatureUnit(2, 1, 1, {Bit(1) | Bit(2)}));
    kmodel::ClearPoolFaults();
    EXPECT_EQ(status, STATUS_SUCCESS);
    EXPECT_EQ(NodeKinds(), (std::vector<ULONG>{UnitKindMute}));
}

TEST_F(UnitInitTest, JackStatusTooShortForTheMaskIsNotSuccess)
{
    // One jack with presence detection (configuration bits 8-11 clear) on the left channel.
    Answer(0x81, 0x02FF, {1, 0x01, 0, 0, 0, 0, 0x40, 0x01, 0x10});
    CUAC10InputTerminal* terminal = nullptr;
    ASSERT_EQ(Build(qyx::usb::uac1::InputTerminal(3, 0x0201, 1, 0x0001), &terminal), STATUS_SUCCESS);
    JackRecord record{};
    Answer(0x81, 0x0200, {0, 0x01, 0, 0, 0, 0});
    EXPECT_EQ(terminal->GetJacks(sizeof(record), &record, 0), STATUS_SUCCESS);
    EXPECT_EQ(record.Connected, 1u);
    // Two bytes hold no mask: the jack reads as disconnected and the call says why.
    Answer(0x81, 0x0200, {0, 0x01});
    EXPECT_EQ(terminal->GetJacks(sizeof(record), &record, 0), STATUS_INVALID_BUFFER_SIZE);
    EXPECT_EQ(record.Connected, 0u);
}

TEST_F(UnitInitTest, OutputTerminalTypeLists)
{
    // A list of one type is the descriptor's type; nothing more is read.
    Answer(0x86, 0x0800, {1, 0});
    ASSERT_EQ(Build<CUAC10OutputTerminal>(qyx::usb::uac1::OutputTerminal(3, 0x0302, 2)), STATUS_SUCCESS);
    EXPECT_EQ(NodeKinds(), (std::vector<ULONG>{UnitKindOutputTerminal}));
    EXPECT_EQ(Count(0x86, 0x0800), 1u);

    // Two types: a node per type and the endpoint-type node.
    Answer(0x86, 0x0800, {2, 0, 0x02, 0x03, 0, 0, 0, 0, 0x01, 0x03, 0, 0, 0, 0});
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

    Answer(0x86, 0x0800, {2, 0, 0x02, 0x03, 0, 0, 0, 0, 0x01, 0x03, 0, 0, 0, 0});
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
    // A pin is one byte on the wire: positions above 255 are refused, not cut to a byte.
    io_.requests.clear();
    for (ULONG pin : {3u, 0u, 256u, 257u, 258u, 0x102u, 0xFFFFFFFFu}) {
        EXPECT_EQ(unit->SetSelected(pin), STATUS_INVALID_PARAMETER) << pin;
    }
    EXPECT_TRUE(io_.requests.empty()) << "a refused pin sends nothing";
    EXPECT_EQ(unit->SetSelected(2), STATUS_SUCCESS);
    ASSERT_EQ(io_.requests.size(), 1u);
    EXPECT_EQ(io_.requests[0].out, (std::vector<UCHAR>{2}));
    Bytes overlong = selector;
    overlong[4] = 9;  // nine pins in a descriptor holding two
    EXPECT_EQ(Build<CUAC10SelectorUnit>(overlong), STATUS_INVALID_PARAMETER);
}

}  // namespace
