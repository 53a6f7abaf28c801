/*
 * Feeds one configuration descriptor through a Class 1.0 variant's probe and builders under a
 * simulated USB stack, and checks that no driver pool is left behind. FuzzDevice plays the device
 * object: it serves IUsbDeviceIo over a UsbStackCore model, and forwards other interface requests
 * to the variant while RunConfiguration has it set as inner. RunConfiguration creates the variant,
 * runs Init, releases it and compares pool counts. ReplayCorpus and RunTruncationsAndCorruptions
 * call it over corpus files and over cut or bLength-corrupted copies, and every run shares one
 * adapter test bed.
 */
#include "Uac10FuzzHarness.h"

#include <kmodel.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "AdapterTestBed.h"
#include "HalUac10.h"
#include "NullUsbIo.h"
#include "Uac10Descriptors.h"
#include "qyx/usb/UsbStackCore.h"
#include "qyx/usb/VirtualAudioDevice.h"

namespace uac10fuzz {
namespace {

constexpr uint64_t kFrameUs = 1000;
constexpr uint64_t kRequestTimeoutUs = 500000;

// The device object's side of the variant: the USB interface over the stack model, and the
// outer IUnknown that the aggregated variant forwards its QueryInterface calls to.
class FuzzDevice : public CNullUsbIo {
public:
    FuzzDevice(qyx::usb::VirtualUsbDevice& device, std::vector<uint8_t> configuration, UCHAR controlInterface)
        : stack_(device), configuration_(std::move(configuration)), controlInterface_(controlInterface)
    {}

    VOID SetInner(PUNKNOWN inner) { inner_ = inner; }

    NTSTATUS QueryInterface(REFIID iid, PVOID* object) override
    {
        // IUsbDeviceIo is answered by this object. Any other id goes to the variant while SetInner
        // holds it; otherwise the call fails with a null result.
        if (IsEqualGUID(iid, IID_IUsbDeviceIo)) {
            *object = static_cast<IUsbDeviceIo*>(this);
            return STATUS_SUCCESS;
        }
        if (inner_) {
            return inner_->QueryInterface(iid, object);
        }
        *object = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    // The variant lives inside RunConfiguration: counting is not needed.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    PUSB_CONFIGURATION_DESCRIPTOR GetConfigurationDescriptor() override
    {
        // Fewer bytes than a configuration descriptor (9) give null, so the probe never reads a
        // truncated header.
        return configuration_.size() >= sizeof(USB_CONFIGURATION_DESCRIPTOR)
                   ? reinterpret_cast<PUSB_CONFIGURATION_DESCRIPTOR>(configuration_.data())
                   : nullptr;
    }
    UCHAR GetControlInterfaceNumber() override { return controlInterface_; }
    NTSTATUS SubmitUrbSync(PURB urb) override
    {
        std::optional<NTSTATUS> result;
        uint64_t ticket = stack_.Submit(urb, [&](NTSTATUS status) { result = status; });
        // Simulated time moves in 1000 µs frames until the completion fires, for at most 500
        // frames. now_ carries over between requests, so the clock only moves forward. An
        // unanswered request is cancelled and reported as STATUS_IO_TIMEOUT.
        for (uint64_t waited = 0; !result && waited < kRequestTimeoutUs; waited += kFrameUs) {
            now_ += kFrameUs;
            stack_.AdvanceTo(now_);
        }
        if (!result) {
            stack_.Cancel(ticket);
        }
        return result.value_or(STATUS_IO_TIMEOUT);
    }
    VOID GetCurrentFrameNumber(PULONG frame) override { *frame = stack_.CurrentFrame(); }

private:
    qyx::usb::UsbStackCore stack_;
    std::vector<uint8_t> configuration_;
    UCHAR controlInterface_;
    PUNKNOWN inner_ = nullptr;
    uint64_t now_ = 0;
};

// One adapter device with registry keys for every run: the units keep settings under it.
PDEVICE_OBJECT SettingsDevice()
{
    // Built on the first call only: the kernel model is reset, and any model failure aborts so
    // that libFuzzer records it as a crash. The bed is never deleted, and every run reuses its
    // FDO.
    static AdapterTestBed* bed = [] {
        kmodel::Reset();
        kmodel::SetFailureHandler([](const std::string& message) {
            fprintf(stderr, "kernel model: %s\n", message.c_str());
            abort();
        });
        return new AdapterTestBed;
    }();
    return bed->Fdo();
}

}  // namespace

long RunConfiguration(const uint8_t* data, size_t size, PHAL_FACTORY factory)
{
    PDEVICE_OBJECT fdo = SettingsDevice();
    // Input is capped at 0xFFFF bytes because wTotalLength is 16 bits. Bytes 2 and 3 are then set
    // to the real size, little-endian, so 300 bytes give 0x2C, 0x01. Inputs under 4 bytes are left
    // as they are.
    std::vector<uint8_t> configuration(data, data + (size > 0xFFFF ? 0xFFFF : size));
    if (configuration.size() >= 4) {
        configuration[2] = static_cast<uint8_t>(configuration.size());
        configuration[3] = static_cast<uint8_t>(configuration.size() >> 8);
    }
    // Every descriptor except the configuration comes from the headset model, and so do the vendor
    // and product ids.
    qyx::usb::DescriptorSet descriptors = qyx::usb::MakeUac1Headset()->Descriptors();
    descriptors.configuration = configuration;
    qyx::usb::VirtualAudioDevice device(descriptors, false);
    PUSB_INTERFACE_DESCRIPTOR control =
        FindAudioInterface(configuration.data(), static_cast<ULONG>(configuration.size()), 0, kAudioControlSubclass);
    // When the bytes hold no audio control interface, interface 0 is reported.
    FuzzDevice io(device, configuration, control ? control->bInterfaceNumber : 0);

    // Counted after the shared bed exists, so only blocks that the variant allocates and keeps are
    // caught.
    size_t poolBefore = kmodel::OutstandingBlocks();
    PUNKNOWN inner = nullptr;
    NTSTATUS status = (factory ? factory : CreateHalUAC10)(&io, device.VendorId(), device.ProductId(), &inner);
    if (NT_SUCCESS(status)) {
        // Set only while the variant is alive, so forwarded QueryInterface calls never reach it
        // after its release.
        io.SetInner(inner);
        PVOID adapter = nullptr;
        status = inner->QueryInterface(IID_IHalAdapter, &adapter);
        if (NT_SUCCESS(status)) {
            status = static_cast<IHalAdapter*>(adapter)->Init(nullptr, fdo, nullptr, nullptr);
        }
        io.SetInner(nullptr);
        inner->Release();
    }
    kmodel::Settle();
    // Any change in the count, up or down, aborts with the leak report.
    if (kmodel::OutstandingBlocks() != poolBefore) {
        fprintf(stderr, "driver pool left behind:\n%s\n", kmodel::LeakReport().c_str());
        abort();
    }
    return status;
}

std::vector<uint8_t> ReadSeed(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    // An unreadable file yields an empty vector, which then runs as an empty configuration.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

size_t ReplayCorpus(const std::filesystem::path& folder, PHAL_FACTORY factory)
{
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::vector<uint8_t> bytes = ReadSeed(entry.path());
        RunConfiguration(bytes.data(), bytes.size(), factory);
        ++seeds;
    }
    return seeds;
}

void RunTruncationsAndCorruptions(const std::vector<uint8_t>& configuration,
                                  const std::function<std::vector<uint8_t>(uint8_t length)>& badLengths,
                                  PHAL_FACTORY factory)
{
    constexpr size_t kTruncationStep = 3;
    constexpr size_t kFirstAfterConfiguration = 9;  // the configuration descriptor's own length
    // Lengths go 0, 3, 6 and on, staying below the full size: a 10-byte configuration runs at 0,
    // 3, 6 and 9 bytes.
    for (size_t length = 0; length < configuration.size(); length += kTruncationStep) {
        RunConfiguration(configuration.data(), length, factory);
    }
    // Walks the descriptors from offset 9 by each bLength, and a zero bLength advances one byte so
    // the walk always ends. Each bad value is written into a fresh copy, so corruptions never
    // accumulate.
    for (size_t at = kFirstAfterConfiguration; at < configuration.size();
         at += configuration[at] ? configuration[at] : 1) {
        for (uint8_t bad : badLengths(configuration[at])) {
            std::vector<uint8_t> copy = configuration;
            copy[at] = bad;
            RunConfiguration(copy.data(), copy.size(), factory);
        }
    }
}

}  // namespace uac10fuzz
