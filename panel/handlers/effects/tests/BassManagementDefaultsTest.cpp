// The bass-management page's factory values against an in-process stand-in of the
// configuration library.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "devicetest/FakeTarvex.h"
#include "handlers/effects/WendralHandler.h"
#include "sidepaneltest/FakeDriverTest.h"

namespace {

struct BassManagementDefaultsTest : sidepaneltest::FakeDriverTest {
    BassManagementDefaultsTest() : FakeDriverTest(L"qyx_bass_defaults") {}

    void SetUp() override
    {
        fake.endpoints = {MakeEndpoint(0, 1, 0, 1), MakeEndpoint(1, 7, 0, 1)};
        fake.values[{0, L"DefaultDeviceControl"}] = L"1";
        OpenDriver();
        fake.calls.clear();
    }
    void TearDown() override { CloseDriver(); }

    std::vector<std::pair<std::wstring, INT32>> Written(int& device)
    {
        std::vector<std::pair<std::wstring, INT32>> written;
        for (const FakeCall& call : fake.calls) {
            if (!call.set) continue;
            INT32 value = -1;
            if (call.value.size() >= sizeof value) memcpy(&value, call.value.data(), sizeof value);
            device = call.device;
            written.emplace_back(call.name, value);
        }
        return written;
    }
};

}  // namespace

// An endpoint without the switch gets the switch off, 100 as the cut-off, level 0 (stored 12)
// and every speaker small, in that order, on the endpoint of the type asked for; one that has
// the switch gets nothing.
TEST_F(BassManagementDefaultsTest, AnEndpointWithoutTheSwitchGetsTheFactoryValuesInOrder)
{
    CWendralHandler::ApplyDefaults(7);
    int device = -1;
    const std::vector<std::pair<std::wstring, INT32>> expected = {
        {L"Enable_BM_GFX", 0}, {L"BM_Slider_Frequency", 100}, {L"BM_Slider_BassLevel", 12}, {L"BM_LargeSpeaker", 0}};
    EXPECT_EQ(Written(device), expected);
    EXPECT_EQ(device, 1);
    fake.calls.clear();
    CWendralHandler::ApplyDefaults(7);
    EXPECT_TRUE(Written(device).empty());
}
