// A gtest fixture for code that runs on the kernel model: a clean model per test, broken kernel
// rules reported as test failures, and a leak check at the end of every test.
#pragma once
#include <gtest/gtest.h>

#include "kmodel.h"

class KernelModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kmodel::Reset();
        previous_ = kmodel::SetFailureHandler(
            [](const std::string& message) { ADD_FAILURE() << "kernel rule broken: " << message; });
    }

    void TearDown() override
    {
        if (checkLeaks_) {
            kmodel::Settle();
            kmodel::CheckNoLeaks();
        }
        kmodel::Reset();
        kmodel::SetFailureHandler(previous_);
    }

    // For tests that leave objects behind on purpose.
    void SkipLeakCheck() { checkLeaks_ = false; }

private:
    kmodel::FailureHandler previous_;
    bool checkLeaks_ = true;
};
