// Test bed of the isochronous streams: a virtual USB audio device on the kernel model's USB
// stack, an adapter that gives the streams IUsbDeviceIo and IHalAdapter over it, and a
// recording stream client.
#pragma once
#include <gtest/gtest.h>
#include <kmodel.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "HalInterfaces.h"
#include "UsbDeviceIo.h"
#include "UsbStream.h"
#include "qyx/usb/VirtualAudioDevice.h"
#include "qyx/usb/VirtualUsbPdo.h"

// IUsbDeviceIo and IHalAdapter over a VirtualUsbPdo, as the device object offers them.
class TestUsbAdapter : public IUsbDeviceIo, public IHalAdapter {
public:
    explicit TestUsbAdapter(qyx::usb::VirtualUsbPdo& pdo) : pdo_(pdo) {}
    PUNKNOWN Unknown() { return static_cast<IUsbDeviceIo*>(this); }
    // Selects the configuration (every interface at alternate setting 0).
    NTSTATUS Configure();
    NTSTATUS ReleaseConfiguration();

    NTSTATUS QueryInterface(REFIID iid, PVOID* object) override;
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override { return --references_; }

    // IUsbDeviceIo
    PUSB_CONFIGURATION_DESCRIPTOR GetConfigurationDescriptor() override;
    USBD_CONFIGURATION_HANDLE GetConfigurationHandle() override { return configurationHandle_; }
    UCHAR GetControlInterfaceNumber() override { return 0; }
    NTSTATUS SetDevicePresent(BOOLEAN) override { return STATUS_SUCCESS; }
    NTSTATUS CallLowerDriver(PIRP irp) override { return IoCallDriver(pdo_.Pdo(), irp); }
    NTSTATUS SubmitUrbSync(PURB urb) override;
    VOID GetCurrentFrameNumber(PULONG frameNumber) override { *frameNumber = pdo_.Stack().CurrentFrame(); }
    PIRP AllocateIrp() override { return IoAllocateIrp(pdo_.Pdo()->StackSize, FALSE); }
    NTSTATUS FreeIrp(PIRP irp) override
    {
        IoFreeIrp(irp);
        return STATUS_SUCCESS;
    }
    BOOLEAN IsHighSpeed() override { return pdo_.Device().HighSpeed(); }
    BOOLEAN CheckPortStatus() override;
    BOOLEAN CyclePort() override
    {
        ++cycles;
        return FALSE;
    }
    PDEVICE_OBJECT GetLowerDevice() override { return pdo_.Pdo(); }
    LONG AddBusyReference() override { return ++busyReferences; }
    LONG ReleaseBusyReference() override { return --busyReferences; }
    NTSTATUS CreateHal() override { return STATUS_NOT_IMPLEMENTED; }

    // IHalAdapter: the stream only asks for the device object.
    NTSTATUS GetEngineInfo(ULONG, EngineInfo*) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS GetComponentId(PKSCOMPONENTID) override { return STATUS_NOT_IMPLEMENTED; }
    ULONG GetEngineCount() override { return 0; }
    NTSTATUS GetEngine(ULONG, PSTREAMENGINE*) override { return STATUS_NOT_IMPLEMENTED; }
    ULONG GetUnitCount() override { return 0; }
    NTSTATUS GetUnit(ULONG, PAUDIOUNIT*) override { return STATUS_NOT_IMPLEMENTED; }
    PDEVICE_OBJECT GetDeviceObject() override { return pdo_.Pdo(); }
    NTSTATUS Init(PRESOURCELIST, PDEVICE_OBJECT, PDEVICE_OBJECT, PDEVICE_OBJECT) override { return STATUS_SUCCESS; }
    NTSTATUS Start() override { return STATUS_SUCCESS; }
    NTSTATUS Stop() override { return STATUS_SUCCESS; }
    NTSTATUS RegisterCallback(PCALLBACK_FUNCTION, PVOID, PVOID*) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS UnregisterCallback(PVOID) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS OnIrp(PIRP) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS ProbHW() override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS FinishTopology() override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS GetEndpointInfo(ULONG, ULONG, EngineInfo*) override { return STATUS_NOT_IMPLEMENTED; }

    std::atomic<int> busyReferences{0};
    std::atomic<int> cycles{0};

private:
    qyx::usb::VirtualUsbPdo& pdo_;
    USBD_CONFIGURATION_HANDLE configurationHandle_ = nullptr;
    std::atomic<ULONG> references_{0};
};

// Records what a stream announces on its client bus; render fill requests get a running
// sample counter in every channel.
class RecordingClient {
public:
    static VOID Callback(PVOID context, PVOID argument1, PVOID argument2);

    struct Entry {
        StreamClient* client;
        ULONG code;
        ULONG value1;  // byte count, or ms per URB with the own-format bit
        ULONG value2;  // URB count of code 2
    };
    std::vector<Entry> Entries();
    std::vector<Entry> Entries(ULONG code);
    std::vector<UCHAR> Captured();
    void Clear();

    StreamClient* self = nullptr;
    ULONG channels = 2;
    ULONG bytesPerSample = 2;

private:
    std::mutex mutex_;
    std::vector<Entry> entries_;
    std::vector<UCHAR> captured_;
    int32_t nextSample_ = 1;
};

// Runs a call that waits on the bus (synchronous requests, waits for transfers) with the clock in
// AutoAdvance mode: each of its waits moves the clock to the next frame until it is satisfied.
template <typename F>
auto RunAdvancing(F&& call)
{
    const kmodel::ClockMode mode = kmodel::GetClockMode();
    kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
    auto result = call();
    kmodel::SetClockMode(mode);
    return result;
}

// A 40-byte extensible PCM format.
EngineFormat PcmFormat(ULONG rate, USHORT channels, USHORT bits, USHORT containerBits = 0);
