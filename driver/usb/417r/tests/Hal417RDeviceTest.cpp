// A plugged 417R device: the capability words its probe gives each product.
#include "AdapterHarness.h"
#include "Hal417R.h"
#include "MiniportCreators.h"

using namespace harness;

namespace {
class Hal417RDeviceTest : public AdapterTest {
protected:
    void SetUp() override
    {
        AdapterTest::SetUp();
        RegisterUsbHalFactories();
        SetHalFactory(HalVariant417R, CreateHal417R);
        SetMiniportCreators(CreateMiniportTopology, CreateMiniportWaveRT);
    }
};

// Ten products of one maker have their own mask; its other products and every other device
// take the family's.
TEST_F(Hal417RDeviceTest, ProbeTakesEachProductsCapabilityMask)
{
    struct Case {
        USHORT vendor, product;
        ULONG mask;
    } cases[] = {
        {0x7579, 0x6A40, 0x28000}, {0x7579, 0x6A50, 0x28000}, {0x7579, 0x6A60, 0x28000}, {0x7579, 0x6A70, 0x28000},
        {0x7579, 0x6B40, 0x28000}, {0x7579, 0x6B50, 0x28000}, {0x7579, 0x6B60, 0x28000}, {0x7579, 0x6B70, 0x28000},
        {0x7579, 0x6B80, 0x28000}, {0x7579, 0x6B90, 0x28000}, {0x7579, 0x6A41, 0x28200}, {0x7579, 0x6B91, 0x28200},
        {0x7579, 0x6A3F, 0x28200}, {0x4A9C, 0x54F3, 0x28200}, {0x6A10, 0x6A40, 0x28200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.vendor << ":" << c.product);
        ASSERT_NO_FATAL_FAILURE(
            ExpectCapabilityWords(qyx::usb::Make417rDevice(false, c.vendor, c.product), c.mask, 0, 0));
    }
}
}  // namespace
