// A hardware-abstraction variant without a device, on an adapter test bed: its probe builds
// nothing and the test hands it what it needs (engines, units, a USB interface of its own).
#pragma once
#include <gtest/gtest.h>
#include <kmodel.h>

#include <memory>

#include "AdapterTestBed.h"
#include "HalInterfaces.h"

template <class Hal>
class BareHal : public Hal {
public:
    BareHal(USHORT vendor, USHORT product) : Hal(nullptr, vendor, product) {}
    NTSTATUS ProbHW() override { return STATUS_SUCCESS; }
};

// The fixture: a clean model with its clock in `clock` mode, the variant of `Hal` (its pool
// tagged `Tag`) for the given product initialised on the test bed's device; every test ends with
// no pool outstanding.
template <class Hal, ULONG Tag>
class BareHalTest : public ::testing::Test {
protected:
    BareHalTest(USHORT vendor, USHORT product, kmodel::ClockMode clock = kmodel::ClockMode::Manual)
        : vendor_(vendor), product_(product), clock_(clock)
    {}

    void SetUp() override
    {
        kmodel::Reset();
        kmodel::SetClockMode(clock_);
        bed_ = std::make_unique<AdapterTestBed>();
        hal_ = new (NonPagedPoolNx, Tag) BareHal<Hal>(vendor_, product_);
        hal_->AddRef();
        ASSERT_EQ(hal_->Init(nullptr, bed_->Fdo(), nullptr, nullptr), STATUS_SUCCESS);
    }
    void TearDown() override
    {
        static_cast<IHalAdapter*>(hal_)->Release();
        hal_ = nullptr;
        bed_.reset();
        kmodel::CheckNoLeaks();
        kmodel::Reset();
    }

    std::unique_ptr<AdapterTestBed> bed_;
    BareHal<Hal>* hal_ = nullptr;

private:
    USHORT vendor_;
    USHORT product_;
    kmodel::ClockMode clock_;
};
