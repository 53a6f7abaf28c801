// A virtual USB device: a descriptor set, handlers for class and vendor requests, endpoints, a
// log of every control request and injectable faults (stall, short answer, delay, disconnect).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "qyx/usb/ControlRequest.h"
#include "qyx/usb/DescriptorBuilder.h"
#include "qyx/usb/DeviceEndpoints.h"

namespace qyx::usb {

// Answers class or vendor requests. `data` holds the OUT payload on entry; an IN answer is written
// to it (the device cuts it to wLength).
class ControlHandler {
public:
    virtual ~ControlHandler() = default;
    virtual RequestOutcome Handle(const SetupPacket& setup, Bytes& data) = 0;
};

class VirtualUsbDevice {
public:
    VirtualUsbDevice(DescriptorSet descriptors, bool highSpeed);
    virtual ~VirtualUsbDevice() = default;
    VirtualUsbDevice(const VirtualUsbDevice&) = delete;
    VirtualUsbDevice& operator=(const VirtualUsbDevice&) = delete;

    const DescriptorSet& Descriptors() const { return descriptors_; }
    uint16_t VendorId() const;
    uint16_t ProductId() const;
    bool HighSpeed() const { return highSpeed_; }
    void SetString(uint8_t index, const std::u16string& text) { descriptors_.SetString(index, text); }
    void SetStringBytes(uint8_t index, Bytes descriptor) { descriptors_.SetStringBytes(index, std::move(descriptor)); }
    void RemoveString(uint8_t index);

    // Handlers are asked in the order added; the first that does not answer NotMine wins.
    void AddHandler(std::shared_ptr<ControlHandler> handler);
    using RequestFunction = std::function<RequestOutcome(const SetupPacket&, Bytes&)>;
    void AddHandler(RequestFunction function);
    // Asked before every other handler: a test overrides single answers of a ready-made device.
    void AddHandlerFirst(RequestFunction function);

    // What the stack sends down the default pipe.
    struct ControlAnswer {
        USBD_STATUS status = USBD_STATUS_SUCCESS;
        Bytes data;            // IN answer (already cut to wLength and to a short-answer fault)
        uint32_t delayMs = 0;  // extra time the device takes
    };
    ControlAnswer Control(uint64_t timeUs, uint16_t urbFunction, const SetupPacket& setup, const Bytes& outData);

    // Faults; count -1 applies forever.
    void Stall(RequestMatch match, int count = -1);
    void AnswerShort(RequestMatch match, uint16_t length, int count = -1);
    void Delay(RequestMatch match, uint32_t ms, int count = -1);
    void ClearFaults();
    void Disconnect();
    void Reconnect();
    bool Connected() const;

    std::vector<ControlRecord> Log() const;
    std::vector<ControlRecord> Requests(const RequestMatch& match) const;
    void ClearLog();

    // Configuration state.
    uint8_t Configuration() const;
    uint8_t AlternateSetting(uint8_t interfaceNumber) const;
    bool HasAlternateSetting(uint8_t interfaceNumber, uint8_t alternate) const;
    // Applies SET_CONFIGURATION / SET_INTERFACE as the stack's select requests do.
    bool SelectConfiguration(uint8_t value);
    bool SelectInterface(uint8_t interfaceNumber, uint8_t alternate);
    void OnInterfaceSelected(std::function<void(uint8_t interfaceNumber, uint8_t alternate)> listener);
    // True while an interface has a non-zero alternate setting (the device cannot suspend).
    bool Streaming() const;

    DeviceEndpoint* Endpoint(uint8_t address) const;
    template <class T>
    T* EndpointAs(uint8_t address) const
    {
        return dynamic_cast<T*>(Endpoint(address));
    }
    SampleClock& Clock() { return clock_; }
    // The lock of the device's state; the audio function shares it, so a test changing values
    // does not race requests arriving from the stack's DPC.
    std::recursive_mutex& StateMutex() const { return mutex_; }
    void SetDriftPpm(double ppm) { clock_.SetDriftPpm(ppm); }

private:
    struct Fault {
        enum class Kind { Stall, Short, Delay } kind;
        RequestMatch match;
        uint32_t amount;
        int remaining;
    };
    RequestOutcome Standard(const SetupPacket& setup, Bytes& data);
    void CreateEndpoints();

    mutable std::recursive_mutex mutex_;
    DescriptorSet descriptors_;
    bool highSpeed_;
    bool connected_ = true;
    uint8_t configuration_ = 0;
    std::map<uint8_t, uint8_t> alternates_;
    std::vector<std::shared_ptr<ControlHandler>> handlers_;
    std::vector<Fault> faults_;
    std::vector<ControlRecord> log_;
    std::vector<std::function<void(uint8_t, uint8_t)>> interfaceListeners_;
    SampleClock clock_;
    std::map<uint8_t, std::unique_ptr<DeviceEndpoint>> endpoints_;
};

}  // namespace qyx::usb
