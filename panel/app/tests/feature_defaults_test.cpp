// The feature-defaults table with the handlers' factory values, against an in-process
// stand-in of the configuration library.
#include "app/DriverInstanceHost.h"
#include "app/GlimmoraApp.h"
#include "basetest/TempFolder.h"
#include "devicetest/FakeTarvex.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Deleter for DriverPtr: it gives the driver back through Release rather than delete.
struct ReleaseDriver {
    void operator()(CDriverInstance* driver) const { driver->Release(); }
};
using DriverPtr = std::unique_ptr<CDriverInstance, ReleaseDriver>;

// The handlers reach the driver through the application object.
struct AppAccess : CGlimmoraApp {
    // &AppAccess::m_pDriverInstance names the protected member that CGlimmoraApp passes down, from
    // inside the derived struct. Applying it to theApp sets the global application's driver
    // without exposing the member.
    static void SetDriver(IDriverInstance* driver) { theApp.*(&AppAccess::m_pDriverInstance) = driver; }
};

struct FeatureDefaultsTest : ::testing::Test {
    TempFolder folder{L"qyx_feature_defaults"};
    FakeTarvex fake;

    // Sets the fake to its five-endpoint product in the constructor, before any test body adjusts
    // its endpoints.
    FeatureDefaultsTest() { fake.UseFiveEndpointProduct(); }

    DriverPtr Make()
    {
        // The host comes from the test folder, with the feature-defaults table attached so
        // ApplyFeatureDefaults has rules to apply.
        DriverInstanceHost host = HostIn(folder.Path());
        host.featureDefaults = FeatureDefaultsTable();
        return DriverPtr(fake.OpenDriver(host));
    }
};

}  // namespace

TEST_F(FeatureDefaultsTest, FeatureDefaultsOnlyWhereNothingIsSet)
{
    // 4 | 524288 = 524292, so each endpoint's features string becomes "524292,0,0,0,0,0,0".
    const UINT32 eqAndDynamicBass = (1u << 2) | (1u << 19);
    for (FakeEndpoint& e : fake.endpoints) {
        e.features = std::to_wstring(eqAndDynamicBass) + L",0,0,0,0,0,0";
    }
    fake.values[{1, L"Enable_EQ_GFX"}] = L"1";      // the headphone already has EQ values
    fake.values[{0, L"VIRTUALBASS_Level"}] = L"3";  // per key: only the missing ones
    fake.values[{0, L"GetDirectXVer"}] = L"DirectX 12";
    auto driver = Make();
    AppAccess::SetDriver(driver.get());
    // Clears the calls made while opening the driver, so only the writes of ApplyFeatureDefaults
    // are counted.
    fake.calls.clear();
    ASSERT_EQ(driver->ApplyFeatureDefaults(), 1);
    ASSERT_TRUE(driver->WaitForDirectXVersionWorkers(10000));
    EXPECT_EQ(driver->GetDirectXVersionText(), L"DirectX 12");
    // Cleared before the driver is released at the end of scope.
    AppAccess::SetDriver(nullptr);

    // Joins, in call order, the names of the set calls aimed at one device, each followed by a
    // blank.
    auto sets = [&](int device) {
        std::wstring names;
        for (const FakeCall& c : fake.calls) {
            if (c.set && c.device == device) {
                names += c.name + L" ";
            }
        }
        return names;
    };
    // Device 0 gets all EQ keys and the virtual-bass keys except VIRTUALBASS_Level, which already
    // held 3. Device 1 gets no EQ write because Enable_EQ_GFX was already set there, but it does
    // get all four virtual-bass keys.
    EXPECT_EQ(sets(0),
              L"Enable_EQ_GFX EQ_Slider1 EQ_Slider2 EQ_Slider3 EQ_Slider4 EQ_Slider5 EQ_Slider6 "
              L"EQ_Slider7 EQ_Slider8 EQ_Slider9 EQ_Slider10 Enable_VIRTUALBASS_LFX "
              L"VIRTUALBASS_CutOffFrequency VIRTUALBASS_Mode ");
    EXPECT_EQ(sets(1), L"Enable_VIRTUALBASS_LFX VIRTUALBASS_Level VIRTUALBASS_CutOffFrequency VIRTUALBASS_Mode ");
    EXPECT_EQ(fake.values[std::make_pair(0, std::wstring(L"VIRTUALBASS_Level"))], L"3");
    // Device 1 had no level, so the default 5 was written; device 0 keeps its 3.
    EXPECT_EQ(fake.values[std::make_pair(1, std::wstring(L"VIRTUALBASS_Level"))], L"5");
}
