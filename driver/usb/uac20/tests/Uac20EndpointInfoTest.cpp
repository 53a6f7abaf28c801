// The engine information of Class 2.0 devices: the per-device rows, then the generic rule.
#include <gtest/gtest.h>

#include "EndpointTypes.h"
#include "ControlInterfaces.h"
#include "DriverTestFixture.h"
#include "HalUac20.h"

namespace {

// Adds nothing to DriverTest: each case below builds its own HAL from a vendor and product ID.
class Uac20EndpointInfoTest : public DriverTest {};

TEST_F(Uac20EndpointInfoTest, DeviceRowsThenTheGenericRule)
{
    // These are the direction values passed to GetEndpointInfo.
    constexpr ULONG kRender = 0, kCapture = 1;
    struct Case {
        USHORT vendor, product;
        ULONG direction, type;
        ULONG mask, options;
    };
    // Each row gives the expected CapabilityMask and Options for one device, direction and
    // endpoint type; the last four rows fall under the generic rule.
    const Case cases[] = {
        {0x2F63, 0x5A5E, kRender, EndpointSpeaker, 0x3C008E, 0},
        {0x2F63, 0x5A5E, kRender, EndpointHeadphones, 0x3C00AE, 0},
        {0x2F63, 0x5A5E, kCapture, EndpointMic, 0x28200, 0},
        {0x2F63, 0x5A5E, kCapture, EndpointLine, 0, 0},
        {0x5E37, 0x57CD, kRender, EndpointSpeaker, 0x3C0087, 2},
        {0x5E37, 0x5781, kRender, EndpointHeadphones, 0x3C0026, 2},
        {0x5E37, 0x5781, kCapture, EndpointRecord, 0, 2},
        {0x5E37, 0x5781, kCapture, EndpointAux, 0, 0},
        {0x5E37, 0x5719, kRender, EndpointHeadphones, 0x603F, 3},
        {0x5E37, 0x5719, kCapture, EndpointMic, 0x29000, 0},
        {0x4A9C, 0x54A6, kRender, EndpointSpdif, 0, 2},
        {0x4A9C, 0x54A6, kCapture, EndpointSpdif, 0, 0},
        {0x4A9C, 0x54A6, kCapture, EndpointMic, 0, 2},
        // Generic: capture options 0x12 (0x10 for one device), render default options (0 here).
        {0x6A10, 0x0201, kCapture, EndpointMic, 0, 0x12},
        {0x5E37, 0x5895, kCapture, EndpointMic, 0, 0x10},
        {0x6A10, 0x0201, kCapture, EndpointSpdif, 0, 0},
        {0x6A10, 0x0201, kRender, EndpointSpeaker, 0, 0},
    };
    for (const Case& c : cases) {
        // std::hex stays set, so the endpoint type is printed in hex as well.
        SCOPED_TRACE(::testing::Message() << std::hex << c.vendor << ":" << c.product << " type " << c.type);
        // A new object for each row, so no row sees state left by another; the AddRef here is
        // balanced by the Release at the end of the loop.
        auto* hal = new (NonPagedPoolNx, kHalUac20Tag) CHalUAC20(nullptr, c.vendor, c.product);
        hal->NonDelegatingUnknown()->AddRef();
        EngineInfo info;
        // Any field GetEndpointInfo leaves unwritten keeps 0xCC bytes, so the zero check on
        // CapabilityMask2 shows that it is written.
        memset(&info, 0xCC, sizeof(info));
        ASSERT_EQ(hal->GetEndpointInfo(c.direction, c.type, &info), STATUS_SUCCESS);
        EXPECT_EQ(info.CapabilityMask, c.mask);
        EXPECT_EQ(info.Options, c.options);
        EXPECT_EQ(info.CapabilityMask2, 0u);
        // A null output pointer fails for every row.
        EXPECT_EQ(hal->GetEndpointInfo(c.direction, c.type, nullptr), STATUS_UNSUCCESSFUL);
        hal->NonDelegatingUnknown()->Release();
    }
}

}  // namespace
