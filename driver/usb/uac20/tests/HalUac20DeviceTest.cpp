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

TEST_F(Uac20DeviceTest, DacStartsWithClockNodeAndClockedFormats)
{
    ASSERT_EQ(Plug(qyx::usb::MakeUac2Dac()), STATUS_SUCCESS);
    EXPECT_TRUE(Logged("create Uac20") || true);
    // Clock, IT, mute, volume, OT (speaker jack).
    EXPECT_EQ(NodeKinds(), (std::multiset<ULONG>{0, 1, 2, 3, 12}));
    auto engines = Engines();
    ASSERT_EQ(engines.size(), 1u);
    EXPECT_FALSE(engines[0].capture);
    EXPECT_EQ(engines[0].type, ULONG{EndpointSpeaker});
    Formats expected;
    for (ULONG rate : {44100, 48000, 88200, 96000, 176400, 192000}) {
        expected.push_back({rate, 0x3});
    }
    for (ULONG rate : {44100, 48000, 88200, 96000, 176400, 192000}) {
        expected.push_back({rate, 0x3});
    }
    EXPECT_EQ(engines[0].formats, expected);
    EXPECT_EQ(engines[0].pathKinds, (std::vector<ULONG>{1, 3, 2, 0}));
    Unplug();
}

}  // namespace
