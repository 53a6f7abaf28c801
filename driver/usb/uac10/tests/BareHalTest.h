// A hardware-abstraction variant without a device, on an adapter test bed: its probe builds
// nothing and the test hands it what it needs (engines, units built from single descriptors,
// a USB interface of its own). Units talk to a recording device (io_) that answers what the
// test scripted at (request, wValue) and zeros of the length asked for otherwise.
#pragma once
#include <gtest/gtest.h>
#include <kmodel.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "AdapterTestBed.h"
#include "DriverTestFixture.h"
#include "FakeUsbIo.h"
#include "HalInterfaces.h"
#include "HalUac10.h"
#include "UsbAudioClass.h"
#include "qyx/usb/UacDescriptors.h"

template <class Hal>
class BareHal : public Hal {
public:
    BareHal(USHORT vendor, USHORT product) : Hal(nullptr, vendor, product) {}
    NTSTATUS ProbHW() override { return STATUS_SUCCESS; }
};

// The fixture: a clean model with its clock in `clock` mode, the variant of `Hal` (its pool
// tagged `Tag`) for the given product initialised on the test bed's device; kernel-rule
// violations fail the test and every test ends with no pool outstanding.
template <class Hal, ULONG Tag>
class BareHalTest : public DriverTest {
public:
    using Bytes = std::vector<UCHAR>;

protected:
    BareHalTest(USHORT vendor, USHORT product, kmodel::ClockMode clock = kmodel::ClockMode::Manual)
        : vendor_(vendor), product_(product), clock_(clock)
    {}

    void SetUp() override
    {
        DriverTest::SetUp();
        kmodel::SetClockMode(clock_);
        bed_ = std::make_unique<AdapterTestBed>();
        hal_ = new (NonPagedPoolNx, Tag) BareHal<Hal>(vendor_, product_);
        hal_->AddRef();
        ASSERT_EQ(hal_->Init(nullptr, bed_->Fdo(), nullptr, nullptr), STATUS_SUCCESS);
        io_.answer = [this](const RecordedRequest& r, Bytes& data) {
            auto it = script_.find({r.request, r.value});
            if (it == script_.end()) {
                data.assign(r.length, 0);
                return STATUS_SUCCESS;
            }
            data = it->second.answer;
            return it->second.status;
        };
    }
    // Nodes keep plain pointers to their units: the HAL and its nodes go before the units.
    void TearDown() override
    {
        static_cast<IHalAdapter*>(hal_)->Release();
        hal_ = nullptr;
        for (auto& release : kept_) {
            release();
        }
        kept_.clear();
        bed_.reset();
        DriverTest::TearDown();
    }

    // From now on the device answers (request, value) with `answer` and `status`.
    void Answer(UCHAR request, USHORT value, Bytes answer, NTSTATUS status = STATUS_SUCCESS)
    {
        script_[{request, value}] = {std::move(answer), status};
    }
    // A unit of class T in the pool of `tag`, held until the test ends.
    template <typename T>
    T* Keep(ULONG tag)
    {
        auto* unit = new (NonPagedPoolNx, tag) T(nullptr, 0);
        unit->AddRef();
        Hold(unit);
        return unit;
    }
    // Hands a unit's reference to the fixture until the test ends.
    template <typename T>
    void Hold(T* unit)
    {
        kept_.push_back([unit] { unit->Release(); });
    }
    // How many requests went out with this code and wValue.
    size_t Count(UCHAR request, USHORT value) const
    {
        size_t n = 0;
        for (const auto& r : io_.requests) {
            n += r.request == request && r.value == value;
        }
        return n;
    }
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

    FakeUsbIo io_;
    std::unique_ptr<AdapterTestBed> bed_;
    BareHal<Hal>* hal_ = nullptr;

private:
    struct Scripted {
        Bytes answer;
        NTSTATUS status;
    };
    USHORT vendor_;
    USHORT product_;
    kmodel::ClockMode clock_;
    std::map<std::pair<UCHAR, USHORT>, Scripted> script_;
    std::vector<std::function<void()>> kept_;
};

// Units of either class version built from single descriptors on a bare Class 1.0 HAL.
class UnitTestBed : public BareHalTest<CHalUAC10, kHalUac10Tag> {
protected:
    UnitTestBed() : BareHalTest(0x6A10, 0x0101) {}

    // Builds a unit of class T from `descriptor`; when it starts, `out` (if given) gets it,
    // held until the test ends.
    template <typename T>
    NTSTATUS Build(const Bytes& descriptor, T** out = nullptr)
    {
        auto* unit = new (NonPagedPoolNx, kHalUac10Tag) T(nullptr, 0);
        unit->AddRef();
        NTSTATUS status = unit->Init(descriptor.data(), &io_, hal_);
        if (out && NT_SUCCESS(status)) {
            *out = unit;
            Hold(unit);
        } else {
            unit->Release();
        }
        return status;
    }
    // The kinds of the HAL's units and nodes in the order it holds them.
    std::vector<ULONG> NodeKinds()
    {
        std::vector<ULONG> kinds;
        PAUDIOUNIT unit = nullptr;
        for (ULONG i = 0; NT_SUCCESS(hal_->GetUnit(i, &unit)); ++i) {
            kinds.push_back(unit->GetKind());
        }
        return kinds;
    }
};

// The level units of the chip family whose units come from the pool of UnitTag.
template <ULONG UnitTag>
class ChipLevelUnitFixture : public BareHalTest<CHalUAC10, kHalUac10Tag> {
protected:
    static constexpr LONG kDb = 0x10000;
    // Unit 9 with master mute and volume.
    static inline const Bytes kMasterMuteVolume =
        qyx::usb::uac1::FeatureUnit(9, 1, 1, {qyx::usb::uac1::Bit(1) | qyx::usb::uac1::Bit(2), 0, 0});

    ChipLevelUnitFixture() : BareHalTest(kChipVendorId, kChipProductId) {}

    template <typename T>
    T* Build(const Bytes& descriptor, NTSTATUS expected = STATUS_SUCCESS)
    {
        T* unit = Keep<T>(UnitTag);
        EXPECT_EQ(unit->Init(descriptor.data(), &io_, hal_), expected);
        return unit;
    }
    static Bytes Word(SHORT raw) { return Bytes{UCHAR(raw & 0xFF), UCHAR(USHORT(raw) >> 8)}; }

private:
    static constexpr USHORT kChipVendorId = 0x6A10;
    static constexpr USHORT kChipProductId = 0x0301;
};
