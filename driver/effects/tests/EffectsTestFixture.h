// Runs each test against a clean kernel model: broken kernel rules fail the test and no
// pool may be left behind.
#pragma once
#include <gtest/gtest.h>
#include <kmodel.h>

class EffectsTest : public testing::Test {
protected:
    void SetUp() override
    {
        kmodel::Reset();
        previous_ = kmodel::SetFailureHandler([](const std::string& message) { ADD_FAILURE() << message; });
    }
    void TearDown() override
    {
        kmodel::ClearPoolFaults();
        EXPECT_EQ(0u, kmodel::OutstandingBlocks()) << kmodel::LeakReport();
        kmodel::SetFailureHandler(previous_);
        kmodel::Reset();
    }

private:
    kmodel::FailureHandler previous_;
};
