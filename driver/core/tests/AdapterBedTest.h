// Driver tests on the adapter test bed: a device object with its registry keys, built once the
// kernel model is reset and gone before its leak check.
#pragma once
#include "AdapterTestBed.h"
#include "DriverTestFixture.h"

class AdapterBedTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        bed_ = new AdapterTestBed;
    }
    void TearDown() override
    {
        delete bed_;
        DriverTest::TearDown();
    }
    AdapterTestBed* bed_ = nullptr;
};
