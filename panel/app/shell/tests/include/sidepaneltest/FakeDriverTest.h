#pragma once
// A handler test without a window: the in-process stand-in of the configuration library with
// the endpoints and values the test gives it, and a driver-access object on it that the
// program's services hand to the handlers. (The test program links the stand-in,
// qyx_panel_test_fake_tarvex.)
#include <string>

#include <gtest/gtest.h>

#include "basetest/TempFolder.h"
#include "devicetest/FakeTarvex.h"
#include "shell/AppServices.h"
#include "sidepaneltest/ShellWindow.h"

namespace sidepaneltest {

class FakeDriverTest : public ::testing::Test {
protected:
    explicit FakeDriverTest(const std::wstring& folderName) : folder(folderName) {}

    // Opens the driver-access object on the stand-in's endpoints and installs the services.
    void OpenDriver()
    {
        driver = fake.OpenDriver(HostIn(folder.Path()));
        services.driver = driver;
        InstallAppServices(&services);
    }
    // Takes the services away, then releases the driver-access object.
    void CloseDriver()
    {
        InstallAppServices(nullptr);
        services.driver = nullptr;
        if (driver != nullptr) driver->Release();
        driver = nullptr;
    }

    TempFolder folder;
    FakeTarvex fake;
    CDriverInstance* driver = nullptr;
    DriverServices services;
};

}  // namespace sidepaneltest
