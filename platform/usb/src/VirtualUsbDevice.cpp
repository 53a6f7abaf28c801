/*
 * Simulates a USB device from raw descriptors. At construction it walks the configuration and
 * creates one endpoint object per endpoint address, picked by transfer type and direction, and
 * binds feedback endpoints to OUT sinks in the same alternate setting. Control requests pass
 * through injected faults, then standard requests, then registered handlers in order, and each is
 * logged with its outcome. Configuration and alternate state sit behind mutex_, and interface
 * listeners are called after the lock is released. While disconnected, every control request fails
 * with DEVICE_GONE.
 */
#include "qyx/usb/VirtualUsbDevice.h"

#include <algorithm>

#include <usb100.h>

namespace qyx::usb {
namespace {
// Wraps a plain RequestFunction as a ControlHandler, so both kinds share the handler list.
class FunctionHandler : public ControlHandler {
public:
    explicit FunctionHandler(VirtualUsbDevice::RequestFunction f) : f_(std::move(f)) {}
    RequestOutcome Handle(const SetupPacket& setup, Bytes& data) override { return f_(setup, data); }

private:
    VirtualUsbDevice::RequestFunction f_;
};

// Calls f(interfaceNumber, alternate, descriptor) for every descriptor of the configuration,
// bounded by wTotalLength and stopping at a zero bLength.
template <class F>
void WalkConfiguration(const Bytes& c, F f)
{
    if (c.size() < 9) return;
    // wTotalLength at bytes 2–3 caps the walk; e.g. a 100-byte buffer with wTotalLength 34 walks
    // 34 bytes.
    const size_t total = std::min<size_t>(c.size(), GetU16(&c[2]));
    int iface = -1, alt = -1;
    // Descriptors before the first interface are reported with iface = alt = -1; a descriptor that
    // would pass total ends the walk.
    for (size_t pos = 0; pos + 2 <= total && c[pos] >= 2 && pos + c[pos] <= total; pos += c[pos]) {
        if (c[pos + 1] == USB_INTERFACE_DESCRIPTOR_TYPE && c[pos] >= 9) {
            iface = c[pos + 2];
            alt = c[pos + 3];
        }
        f(iface, alt, &c[pos]);
    }
}
}  // namespace

VirtualUsbDevice::VirtualUsbDevice(DescriptorSet descriptors, bool highSpeed)
    : descriptors_(std::move(descriptors)), highSpeed_(highSpeed)
{
    CreateEndpoints();
}

uint16_t VirtualUsbDevice::VendorId() const
{
    // idVendor sits at offset 8 of the 18-byte device descriptor; a shorter descriptor gives 0.
    return descriptors_.device.size() >= 18 ? GetU16(&descriptors_.device[8]) : 0;
}
uint16_t VirtualUsbDevice::ProductId() const
{
    return descriptors_.device.size() >= 18 ? GetU16(&descriptors_.device[10]) : 0;
}

void VirtualUsbDevice::RemoveString(uint8_t index)
{
    std::lock_guard lock(mutex_);
    // Removes only the entry for language id 0x0409.
    descriptors_.strings.erase(DescriptorSet::StringKey(index, 0x0409));
}

// Runs once, from the constructor. Only endpoint descriptors of at least 7 bytes inside an
// interface count.
void VirtualUsbDevice::CreateEndpoints()
{
    struct Seen {
        int iface, alt;
        const uint8_t* d;
    };
    std::vector<Seen> eps;
    WalkConfiguration(descriptors_.configuration, [&](int iface, int alt, const uint8_t* d) {
        if (d[1] == USB_ENDPOINT_DESCRIPTOR_TYPE && d[0] >= 7 && iface >= 0) eps.push_back({iface, alt, d});
    });
    for (const Seen& e : eps) {
        const uint8_t address = e.d[2], attributes = e.d[3], interval = e.d[6];
        const uint16_t maxPacket = GetU16(&e.d[4]);
        // An address reused in another alternate setting keeps the first endpoint object.
        if (endpoints_.count(address)) continue;
        std::unique_ptr<DeviceEndpoint> ep;
        if ((attributes & 3) == USB_ENDPOINT_TYPE_ISOCHRONOUS) {
            const bool hasOutSibling = std::any_of(eps.begin(), eps.end(), [&](const Seen& o) {
                return o.iface == e.iface && o.alt == e.alt && !(o.d[2] & 0x80) && (o.d[3] & 3) == 1;
            });
            // Isochronous OUT becomes an AudioSink. Isochronous IN becomes a FeedbackEndpoint when
            // its usage bits (0x30) give 0x10 or its alternate also has an isochronous OUT
            // endpoint, and an AudioSource otherwise.
            if (!(address & 0x80))
                ep = std::make_unique<AudioSink>(address, attributes, maxPacket, interval, clock_);
            else if ((attributes & 0x30) == 0x10 || hasOutSibling)
                ep = std::make_unique<FeedbackEndpoint>(address, attributes, maxPacket, interval, highSpeed_);
            else
                ep = std::make_unique<AudioSource>(address, attributes, maxPacket, interval, clock_);
        } else {
            // Every non-isochronous endpoint gets a MessageEndpoint, which RunBulkOrInterrupt in
            // the stack requires.
            ep = std::make_unique<MessageEndpoint>(address, attributes, maxPacket, interval);
        }
        endpoints_[address] = std::move(ep);
    }
    // A feedback endpoint reports the consumption of the OUT endpoint beside it.
    for (const Seen& e : eps) {
        auto* fb = dynamic_cast<FeedbackEndpoint*>(Endpoint(e.d[2]));
        if (!fb) continue;
        for (const Seen& o : eps)
            if (o.iface == e.iface && o.alt == e.alt)
                if (auto* sink = dynamic_cast<AudioSink*>(Endpoint(o.d[2]))) fb->Bind(sink);
    }
}

// Reads endpoints_ without mutex_; only the constructor fills it.
DeviceEndpoint* VirtualUsbDevice::Endpoint(uint8_t address) const
{
    auto it = endpoints_.find(address);
    return it == endpoints_.end() ? nullptr : it->second.get();
}

void VirtualUsbDevice::AddHandler(std::shared_ptr<ControlHandler> handler)
{
    std::lock_guard lock(mutex_);
    handlers_.push_back(std::move(handler));
}

void VirtualUsbDevice::AddHandler(RequestFunction function)
{
    AddHandler(std::make_shared<FunctionHandler>(std::move(function)));
}

// Puts the handler ahead of earlier ones; standard requests are still tried before any handler.
void VirtualUsbDevice::AddHandlerFirst(RequestFunction function)
{
    std::lock_guard lock(mutex_);
    handlers_.insert(handlers_.begin(), std::make_shared<FunctionHandler>(std::move(function)));
}

VirtualUsbDevice::ControlAnswer VirtualUsbDevice::Control(uint64_t timeUs, uint16_t urbFunction,
                                                          const SetupPacket& setup, const Bytes& outData)
{
    std::lock_guard lock(mutex_);
    ControlAnswer answer;
    // OUT data is recorded as sent; IN data is recorded once the answer is known.
    ControlRecord record{timeUs, urbFunction, setup, setup.IsIn() ? Bytes{} : outData, USBD_STATUS_SUCCESS};
    if (!connected_) {
        answer.status = USBD_STATUS_DEVICE_GONE;
        record.status = answer.status;
        log_.push_back(record);
        return answer;
    }

    bool stall = false;
    std::optional<uint32_t> shortLength;
    // Every matching fault with uses left applies, so one request can be delayed and short at
    // once. A negative remaining never counts down and so matches forever.
    for (Fault& f : faults_) {
        if (f.remaining == 0 || !f.match.Matches(setup)) continue;
        if (f.remaining > 0) --f.remaining;
        switch (f.kind) {
            case Fault::Kind::Stall:
                stall = true;
                break;
            case Fault::Kind::Short:
                shortLength = f.amount;
                break;
            case Fault::Kind::Delay:
                answer.delayMs += f.amount;
                break;
        }
    }

    RequestOutcome outcome = RequestOutcome::Stall;
    Bytes data = setup.IsIn() ? Bytes{} : outData;
    if (!stall) {
        // Type 0 is a standard request; otherwise, or when Standard returns NotMine, handlers are
        // tried until one claims it.
        outcome = setup.Type() == 0 ? Standard(setup, data) : RequestOutcome::NotMine;
        for (size_t i = 0; outcome == RequestOutcome::NotMine && i < handlers_.size(); ++i)
            outcome = handlers_[i]->Handle(setup, data);
    }
    // Both Stall and NotMine answer with STALL_PID.
    if (outcome != RequestOutcome::Handled) {
        answer.status = USBD_STATUS_STALL_PID;
    } else if (setup.IsIn()) {
        // The answer is cut to wLength, then to any short length; e.g. an 18-byte descriptor with
        // wLength 64 and a short of 8 returns 8 bytes.
        size_t n = std::min<size_t>(data.size(), setup.wLength);
        if (shortLength) n = std::min<size_t>(n, *shortLength);
        answer.data.assign(data.begin(), data.begin() + n);
        record.data = answer.data;
    }
    record.status = answer.status;
    log_.push_back(record);
    return answer;
}

RequestOutcome VirtualUsbDevice::Standard(const SetupPacket& s, Bytes& data)
{
    switch (s.bRequest) {
        case USB_REQUEST_GET_DESCRIPTOR: {
            if (!s.IsIn()) return RequestOutcome::Stall;
            const uint8_t type = uint8_t(s.wValue >> 8), index = uint8_t(s.wValue);
            if (type == USB_DEVICE_DESCRIPTOR_TYPE && s.Recipient() == 0) {
                data = descriptors_.device;
            } else if (type == USB_CONFIGURATION_DESCRIPTOR_TYPE && s.Recipient() == 0 && index == 0) {
                data = descriptors_.configuration;
            } else if (type == USB_STRING_DESCRIPTOR_TYPE && s.Recipient() == 0) {
                const Bytes* str = descriptors_.FindString(index, s.wIndex);
                if (!str) return RequestOutcome::Stall;
                data = *str;
            } else {
                return RequestOutcome::NotMine;  // class descriptors (HID report...) go to the handlers
            }
            return RequestOutcome::Handled;
        }
        case USB_REQUEST_SET_CONFIGURATION:
            // Only 0 or the configuration's own value is accepted; anything else stalls.
            return SelectConfiguration(uint8_t(s.wValue)) ? RequestOutcome::Handled : RequestOutcome::Stall;
        case USB_REQUEST_GET_CONFIGURATION:
            data = {configuration_};
            return RequestOutcome::Handled;
        case USB_REQUEST_SET_INTERFACE:
            return SelectInterface(uint8_t(s.wIndex), uint8_t(s.wValue)) ? RequestOutcome::Handled
                                                                         : RequestOutcome::Stall;
        case USB_REQUEST_GET_INTERFACE:
            data = {AlternateSetting(uint8_t(s.wIndex))};
            return RequestOutcome::Handled;
        case USB_REQUEST_GET_STATUS:
            // GET_STATUS always answers two zero bytes.
            data = {0, 0};
            return RequestOutcome::Handled;
        case USB_REQUEST_CLEAR_FEATURE:
        case USB_REQUEST_SET_FEATURE:
            // Accepted without any state change, so a clear-stall sent by the stack succeeds.
            return RequestOutcome::Handled;
        default:
            return RequestOutcome::NotMine;
    }
}

void VirtualUsbDevice::Stall(RequestMatch match, int count)
{
    std::lock_guard lock(mutex_);
    // count becomes remaining; a negative count means the fault applies to every matching request.
    faults_.push_back({Fault::Kind::Stall, match, 0, count});
}
void VirtualUsbDevice::AnswerShort(RequestMatch match, uint16_t length, int count)
{
    std::lock_guard lock(mutex_);
    faults_.push_back({Fault::Kind::Short, match, length, count});
}
void VirtualUsbDevice::Delay(RequestMatch match, uint32_t ms, int count)
{
    std::lock_guard lock(mutex_);
    faults_.push_back({Fault::Kind::Delay, match, ms, count});
}
void VirtualUsbDevice::ClearFaults()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
    // Faults injected on the endpoints and not yet met go too: cleared means none is left for
    // the next stream.
    for (auto& [address, endpoint] : endpoints_)
        endpoint->ClearFaults();
}
void VirtualUsbDevice::Disconnect()
{
    std::lock_guard lock(mutex_);
    connected_ = false;
}
void VirtualUsbDevice::Reconnect()
{
    std::lock_guard lock(mutex_);
    connected_ = true;
}
bool VirtualUsbDevice::Connected() const
{
    std::lock_guard lock(mutex_);
    return connected_;
}

std::vector<ControlRecord> VirtualUsbDevice::Log() const
{
    std::lock_guard lock(mutex_);
    return log_;
}
std::vector<ControlRecord> VirtualUsbDevice::Requests(const RequestMatch& match) const
{
    std::lock_guard lock(mutex_);
    std::vector<ControlRecord> out;
    for (const auto& r : log_)
        if (match.Matches(r.setup)) out.push_back(r);
    return out;
}
void VirtualUsbDevice::ClearLog()
{
    std::lock_guard lock(mutex_);
    log_.clear();
}

uint8_t VirtualUsbDevice::Configuration() const
{
    std::lock_guard lock(mutex_);
    return configuration_;
}

uint8_t VirtualUsbDevice::AlternateSetting(uint8_t interfaceNumber) const
{
    std::lock_guard lock(mutex_);
    auto it = alternates_.find(interfaceNumber);
    return it == alternates_.end() ? 0 : it->second;
}

// Takes no lock, so SelectInterface can call it while already holding mutex_.
bool VirtualUsbDevice::HasAlternateSetting(uint8_t interfaceNumber, uint8_t alternate) const
{
    bool found = false;
    WalkConfiguration(descriptors_.configuration, [&](int iface, int alt, const uint8_t* d) {
        found |= d[1] == USB_INTERFACE_DESCRIPTOR_TYPE && iface == interfaceNumber && alt == alternate;
    });
    return found;
}

// Value 0 unconfigures; any other value must equal byte 5 of the configuration descriptor. Resets
// every alternate to 0 and tells listeners about each interface that changed, after the lock is
// dropped, so a listener can call back into the device.
bool VirtualUsbDevice::SelectConfiguration(uint8_t value)
{
    std::vector<uint8_t> changed;
    {
        std::lock_guard lock(mutex_);
        if (value != 0 && (descriptors_.configuration.size() < 9 || descriptors_.configuration[5] != value))
            return false;
        configuration_ = value;
        for (auto& [iface, alt] : alternates_)
            if (alt != 0) {
                alt = 0;
                changed.push_back(iface);
            }
    }
    for (uint8_t iface : changed)
        for (auto& l : interfaceListeners_)
            l(iface, 0);
    return true;
}

bool VirtualUsbDevice::SelectInterface(uint8_t interfaceNumber, uint8_t alternate)
{
    {
        std::lock_guard lock(mutex_);
        if (!HasAlternateSetting(interfaceNumber, alternate)) return false;
        alternates_[interfaceNumber] = alternate;
    }
    // Listeners run outside mutex_, so a listener can call back into the device.
    for (auto& l : interfaceListeners_)
        l(interfaceNumber, alternate);
    return true;
}

void VirtualUsbDevice::OnInterfaceSelected(std::function<void(uint8_t, uint8_t)> listener)
{
    // Appends without taking mutex_; the notifying loops also read interfaceListeners_ without it.
    interfaceListeners_.push_back(std::move(listener));
}

bool VirtualUsbDevice::Streaming() const
{
    std::lock_guard lock(mutex_);
    // True as soon as any interface sits on a non-zero alternate setting.
    return std::any_of(alternates_.begin(), alternates_.end(), [](const auto& a) { return a.second != 0; });
}

}  // namespace qyx::usb
