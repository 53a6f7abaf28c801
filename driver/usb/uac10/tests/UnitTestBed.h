// A unit built from one descriptor against a scripted device, with a bare Class 1.0 HAL to hold
// its nodes; units of either class version build on it.
#pragma once
#include <gtest/gtest.h>
#include <kmodel.h>

#include <functional>
#include <memory>
#include <vector>

#include "AdapterTestBed.h"
#include "FakeUsbIo.h"
#include "HalUac10.h"

namespace unittest {
using Bytes = std::vector<UCHAR>;

class BareHal : public CHalUAC10 {
public:
    BareHal() : CHalUAC10(nullptr, 0x6A10, 0x0101) {}
    NTSTATUS ProbHW() override { return STATUS_SUCCESS; }
};

class UnitTestBed : public ::testing::Test {
protected:
    void SetUp() override
    {
        kmodel::Reset();
        bed_ = std::make_unique<AdapterTestBed>();
        hal_ = new (NonPagedPoolNx, kHalUac10Tag) BareHal;
        hal_->AddRef();
        ASSERT_EQ(hal_->Init(nullptr, bed_->Fdo(), nullptr, nullptr), STATUS_SUCCESS);
        // Every request not scripted answers zeros of the length asked for.
        io_.answer = [this](const RecordedRequest& r, std::vector<UCHAR>& data) {
            for (const auto& s : script_) {
                if (s.request == r.request && s.value == r.value) {
                    data = s.answer;
                    return s.status;
                }
            }
            data.assign(r.length, 0);
            return STATUS_SUCCESS;
        };
    }
    void TearDown() override
    {
        // Nodes keep plain pointers to their units: the HAL and its nodes go first.
        static_cast<IHalAdapter*>(hal_)->Release();
        for (auto& release : kept_) {
            release();
        }
        bed_.reset();
        kmodel::CheckNoLeaks();
        kmodel::Reset();
    }

    template <typename T>
    NTSTATUS Build(const Bytes& descriptor, T** out = nullptr)
    {
        auto* unit = new (NonPagedPoolNx, kHalUac10Tag) T(nullptr, 0);
        unit->AddRef();
        NTSTATUS status = unit->Init(descriptor.data(), &io_, hal_);
        if (out && NT_SUCCESS(status)) {
            *out = unit;  // kept until the test's end
            kept_.push_back([unit] { unit->Release(); });
        } else {
            unit->Release();
        }
        return status;
    }
    std::vector<ULONG> NodeKinds()
    {
        std::vector<ULONG> kinds;
        PAUDIOUNIT unit = nullptr;
        for (ULONG i = 0; NT_SUCCESS(hal_->GetUnit(i, &unit)); ++i) {
            kinds.push_back(unit->GetKind());
        }
        return kinds;
    }
    size_t Count(UCHAR request, USHORT value) const
    {
        size_t n = 0;
        for (const auto& r : io_.requests) {
            n += r.request == request && r.value == value;
        }
        return n;
    }

    struct Scripted {
        UCHAR request;
        USHORT value;
        std::vector<UCHAR> answer;
        NTSTATUS status = STATUS_SUCCESS;
    };
    std::vector<Scripted> script_;
    FakeUsbIo io_;
    std::unique_ptr<AdapterTestBed> bed_;
    BareHal* hal_ = nullptr;
    std::vector<std::function<void()>> kept_;
};

}  // namespace unittest
