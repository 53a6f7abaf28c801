// Fixtures for units built from single descriptors: a bare Class 1.0 HAL (no probe) on the
// adapter test bed and a recording device (io_); the chip families' level units add a device
// that answers what the test put at (request, wValue).
#pragma once
#include <gtest/gtest.h>
#include <kmodel.h>

#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "AdapterTestBed.h"
#include "FakeUsbIo.h"
#include "HalUac10.h"
#include "UsbAudioClass.h"
#include "qyx/usb/UacDescriptors.h"

class CBareUac10Hal : public CHalUAC10 {
public:
    CBareUac10Hal(USHORT vendorId, USHORT productId) : CHalUAC10(nullptr, vendorId, productId) {}
    NTSTATUS ProbHW() override { return STATUS_SUCCESS; }
};

class BareHalFixture : public ::testing::Test {
public:
    using Bytes = std::vector<UCHAR>;

protected:
    BareHalFixture(USHORT vendorId, USHORT productId) : vendorId_(vendorId), productId_(productId) {}

    void SetUp() override
    {
        kmodel::Reset();
        bed_ = std::make_unique<AdapterTestBed>();
        hal_ = new (NonPagedPoolNx, kHalUac10Tag) CBareUac10Hal(vendorId_, productId_);
        hal_->AddRef();
        ASSERT_EQ(hal_->Init(nullptr, bed_->Fdo(), nullptr, nullptr), STATUS_SUCCESS);
    }
    // Nodes keep plain pointers to their units: the HAL and its nodes go before the units.
    void TearDown() override
    {
        static_cast<IHalAdapter*>(hal_)->Release();
        for (auto& release : kept_) {
            release();
        }
        bed_.reset();
        kmodel::CheckNoLeaks();
        kmodel::Reset();
    }

    // A unit of class T in the pool of `tag`, held until the test ends.
    template <typename T>
    T* Keep(ULONG tag)
    {
        auto* unit = new (NonPagedPoolNx, tag) T(nullptr, 0);
        unit->AddRef();
        kept_.push_back([unit] { unit->Release(); });
        return unit;
    }

    FakeUsbIo io_;
    std::unique_ptr<AdapterTestBed> bed_;
    CBareUac10Hal* hal_ = nullptr;

private:
    USHORT vendorId_;
    USHORT productId_;
    std::vector<std::function<void()>> kept_;
};

// The level units of the chip family whose units come from the pool of UnitTag.
template <ULONG UnitTag>
class ChipLevelUnitFixture : public BareHalFixture {
protected:
    static constexpr LONG kDb = 0x10000;
    // Unit 9 with master mute and volume.
    static inline const Bytes kMasterMuteVolume =
        qyx::usb::uac1::FeatureUnit(9, 1, 1, {qyx::usb::uac1::Bit(1) | qyx::usb::uac1::Bit(2), 0, 0});

    ChipLevelUnitFixture() : BareHalFixture(kChipVendorId, kChipProductId) {}

    void SetUp() override
    {
        BareHalFixture::SetUp();
        io_.answer = [this](const RecordedRequest& r, std::vector<UCHAR>& data) {
            auto it = device_.find({r.request, r.value});
            data = it != device_.end() ? it->second : Bytes(r.length, 0);
            return STATUS_SUCCESS;
        };
    }

    template <typename T>
    T* Build(const Bytes& descriptor, NTSTATUS expected = STATUS_SUCCESS)
    {
        T* unit = Keep<T>(UnitTag);
        EXPECT_EQ(unit->Init(descriptor.data(), &io_, hal_), expected);
        return unit;
    }
    static Bytes Word(SHORT raw) { return Bytes{UCHAR(raw & 0xFF), UCHAR(USHORT(raw) >> 8)}; }
    // The last SET_CUR sent.
    const RecordedRequest& LastSet() const
    {
        for (auto it = io_.requests.rbegin(); it != io_.requests.rend(); ++it) {
            if (it->request == Uac10SetCur) {
                return *it;
            }
        }
        static RecordedRequest none{};
        return none;
    }

    std::map<std::tuple<UCHAR, USHORT>, Bytes> device_;

private:
    static constexpr USHORT kChipVendorId = 0x6A10;
    static constexpr USHORT kChipProductId = 0x0301;
};
