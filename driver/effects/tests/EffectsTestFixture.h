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

// The same, with the signal-processing kit taking its memory from tagged pool as in the
// driver, so kit blocks are counted and can be made to fail.
#include <ipp.h>

#include "effects/DspMemory.h"

class EffectsKitTest : public EffectsTest {
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        ASSERT_EQ(STATUS_SUCCESS, DspInstallMemoryHooks());
    }
    void TearDown() override
    {
        EffectsTest::TearDown();
        ippSetMemoryHooks(nullptr);
    }
};
