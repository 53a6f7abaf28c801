// The Class 2.0 variant on the driver's own start path: virtual high-speed devices plugged
// through the PnP manager, the driver loaded with its DriverEntry and the Class 2.0 factory
// installed.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "AdapterHarness.h"
#include "ControlInterfaces.h"
#include "HalUac20.h"
#include "PinMiniports.h"
#include "StreamEngine.h"
#include "qyx/usb/DeviceEndpoints.h"
#include "qyx/usb/UacDescriptors.h"

using namespace harness;

namespace {
using Formats = std::vector<std::pair<ULONG, ULONG>>;

class Uac20DeviceTest : public AdapterTest {
protected:
    void SetUp() override
    {
        AdapterTest::SetUp();
        RegisterUac20HalFactory();
        SetMiniportCreators(pinminiports::Create<pinminiports::Topology>, pinminiports::Create<pinminiports::Wave>);
    }
    void TearDown() override
    {
        AdapterTest::TearDown();
        SetHalFactory(HalVariantUac20, nullptr);
    }

    PHALADAPTER Hal() { return Extension()->Adapter; }

    struct EngineView {
        bool capture;
        ULONG type;
        Formats formats;  // rate, channel mask
        std::vector<ULONG> pathKinds;
    };
    std::vector<EngineView> Engines()
    {
        std::vector<EngineView> out;
        for (ULONG i = 0; i < Hal()->GetEngineCount(); ++i) {
            PSTREAMENGINE engine = nullptr;
            EXPECT_EQ(Hal()->GetEngine(i, &engine), STATUS_SUCCESS);
            EngineView view{engine->IsCapture() != 0, engine->GetEndpointType(), {}, {}};
            for (ULONG f = 0; f < engine->GetFormatCount(); ++f) {
                EngineFormat format{};
                engine->GetFormat(f, &format);
                view.formats.push_back({format.Format.nSamplesPerSec, format.dwChannelMask});
            }
            PAUDIOUNIT unit = nullptr;
            for (ULONG p = 0; NT_SUCCESS(engine->GetPathUnit(p, &unit)); ++p) {
                view.pathKinds.push_back(unit->GetKind());
            }
            out.push_back(view);
        }
        return out;
    }
    PAUDIOUNIT FirstNode(ULONG kind)
    {
        PAUDIOUNIT unit = nullptr;
        for (ULONG i = 0; NT_SUCCESS(Hal()->GetUnit(i, &unit)); ++i) {
            if (unit->GetKind() == kind) {
                return unit;
            }
        }
        return nullptr;
    }
    std::multiset<ULONG> NodeKinds()
    {
        std::multiset<ULONG> kinds;
        PAUDIOUNIT unit = nullptr;
        for (ULONG i = 0; NT_SUCCESS(Hal()->GetUnit(i, &unit)); ++i) {
            kinds.insert(unit->GetKind());
        }
        return kinds;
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

}  // namespace
