// Common fixture for driver tests: kernel-rule violations fail the test, and every test ends
// with no pool outstanding.
#pragma once
#include <gtest/gtest.h>
#include <kmodel.h>

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kmodel::Reset();
        previous_ = kmodel::SetFailureHandler([](const std::string& message) { ADD_FAILURE() << message; });
    }
    void TearDown() override
    {
        kmodel::CheckNoLeaks();
        kmodel::Reset();
        kmodel::SetFailureHandler(previous_);
    }

private:
    kmodel::FailureHandler previous_;
};
