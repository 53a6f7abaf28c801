// Device side of the non-control endpoints: the isochronous audio sink (OUT), source (IN) and
// feedback (IN), and the interrupt/bulk message endpoints. The stack moves packets through them
// on the virtual clock; tests inject faults and read what arrived.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <usb.h>

#include "qyx/usb/DescriptorBuilder.h"

namespace qyx::usb {

struct StreamFormat {
    uint32_t rateHz = 48000;
    uint8_t channels = 2;
    uint8_t subslotBytes = 2;
    uint8_t bitResolution = 16;
    uint32_t packetsPerSecond = 1000;  // 1000 at full speed, 8000 >> (bInterval - 1) at high speed

    uint32_t BlockAlign() const { return uint32_t(channels) * subslotBytes; }
};

// A fault for the next packet of an endpoint: an IN packet's length can be replaced (zero, short,
// odd); the status is written to the packet.
struct PacketFault {
    std::optional<uint32_t> length;
    USBD_STATUS status = USBD_STATUS_SUCCESS;
};

class DeviceEndpoint {
public:
    DeviceEndpoint(uint8_t address, uint8_t attributes, uint16_t maxPacketSize, uint8_t interval)
        : address_(address), attributes_(attributes), maxPacketSize_(maxPacketSize), interval_(interval)
    {}
    virtual ~DeviceEndpoint() = default;

    uint8_t Address() const { return address_; }
    uint8_t Attributes() const { return attributes_; }
    uint8_t Type() const { return attributes_ & 3; }
    bool IsIn() const { return address_ & 0x80; }
    uint16_t MaxPacketSize() const { return maxPacketSize_; }
    uint8_t Interval() const { return interval_; }

    // Isochronous packets; the defaults refuse (not an iso endpoint of that direction).
    virtual USBD_STATUS IsoOut(uint64_t timeUs, const uint8_t* data, uint32_t length);
    virtual USBD_STATUS IsoIn(uint64_t timeUs, uint8_t* data, uint32_t capacity, uint32_t& length);
    // Called when the interface is selected again or the pipe is reset.
    virtual void Restart() {}

    // Fault injection, consumed in order by the stack.
    void InjectPacketFault(PacketFault fault);
    void FailNextUrbs(USBD_STATUS status, int count = 1);
    // Drops every packet and URB fault not yet taken.
    void ClearFaults();
    std::optional<PacketFault> TakePacketFault();
    std::optional<USBD_STATUS> TakeUrbFault();

    uint64_t PacketCount() const { return packets_; }

protected:
    uint64_t packets_ = 0;

private:
    uint8_t address_, attributes_;
    uint16_t maxPacketSize_;
    uint8_t interval_;
    std::mutex faultMutex_;
    std::deque<PacketFault> packetFaults_;
    std::deque<USBD_STATUS> urbFaults_;
};

// Shared by the streaming endpoints: the device's own sample clock, nominal rate plus drift.
class SampleClock {
public:
    void SetDriftPpm(double ppm) { driftPpm_ = ppm; }
    double DriftPpm() const { return driftPpm_; }
    double ActualHz(uint32_t nominalHz) const { return nominalHz * (1.0 + driftPpm_ * 1e-6); }
    // The actual rate in micro-hertz, exact for whole ppm values; used for integer pacing.
    uint64_t ActualMicroHz(uint32_t nominalHz) const
    {
        return uint64_t(nominalHz) * 1000000u + int64_t(double(nominalHz) * driftPpm_);
    }

private:
    double driftPpm_ = 0;
};

// An isochronous data endpoint: runs at the device's sample clock in the format its alternate
// setting selects, and records the samples each channel passes.
class AudioDataEndpoint : public DeviceEndpoint {
public:
    AudioDataEndpoint(uint8_t address, uint8_t attributes, uint16_t maxPacketSize, uint8_t interval,
                      const SampleClock& clock)
        : DeviceEndpoint(address, attributes, maxPacketSize, interval), clock_(clock)
    {}
    // A new format starts the endpoint over, with a record for each of its channels.
    void SetFormat(const StreamFormat& format);
    const StreamFormat& Format() const { return format_; }

protected:
    // The samples one channel has passed (empty for a channel the format lacks).
    const std::vector<int32_t>& Recorded(uint8_t channel) const;
    void Record(uint8_t channel, int32_t sample) { recorded_[channel].push_back(sample); }
    void ClearRecorded();

    const SampleClock& clock_;
    StreamFormat format_;

private:
    std::vector<std::vector<int32_t>> recorded_;
};

// Isochronous OUT: accepts any packet size up to wMaxPacketSize, keeps the samples per channel
// and models the device FIFO that its own clock drains.
class AudioSink : public AudioDataEndpoint {
public:
    using AudioDataEndpoint::AudioDataEndpoint;
    USBD_STATUS IsoOut(uint64_t timeUs, const uint8_t* data, uint32_t length) override;
    void Restart() override;

    // Received samples of one channel (sign-extended subslot values).
    const std::vector<int32_t>& Channel(uint8_t channel) const { return Recorded(channel); }
    const std::vector<uint32_t>& PacketSizes() const { return packetSizes_; }
    uint64_t FramesReceived() const { return framesReceived_; }
    uint64_t PartialFrameBytes() const { return partialBytes_; }
    double FifoFrames() const { return fifoFrames_; }
    uint64_t Underruns() const { return underruns_; }
    double ConsumptionHz() const { return clock_.ActualHz(format_.rateHz); }
    void ClearRecording();

private:
    std::vector<uint32_t> packetSizes_;
    uint64_t framesReceived_ = 0, partialBytes_ = 0, underruns_ = 0;
    double fifoFrames_ = 0;
    std::optional<uint64_t> lastTimeUs_;
};

// Feedback: the rate at which the device really consumes, in 10.14 samples per frame (3 bytes,
// full speed) or 16.16 samples per microframe (4 bytes, high speed).
class FeedbackEndpoint : public DeviceEndpoint {
public:
    enum class Mode { Exact, Fixed, Zero, OutOfWindow };

    FeedbackEndpoint(uint8_t address, uint8_t attributes, uint16_t maxPacketSize, uint8_t interval, bool highSpeed)
        : DeviceEndpoint(address, attributes, maxPacketSize, interval), highSpeed_(highSpeed)
    {}
    void Bind(const AudioSink* sink) { sink_ = sink; }
    const AudioSink* BoundSink() const { return sink_; }
    void SetMode(Mode mode, uint32_t raw = 0);
    void QueueRawValues(std::vector<uint32_t> values);
    USBD_STATUS IsoIn(uint64_t timeUs, uint8_t* data, uint32_t capacity, uint32_t& length) override;
    uint32_t CurrentRaw() const;
    bool HighSpeed() const { return highSpeed_; }

    static uint32_t Encode10_14(double hz);
    static uint32_t Encode16_16(double hz);
    // The driver's reading: v = raw x 4 for 3 bytes, raw for 4 bytes; K = data packets per ms x 1000;
    // Hz = (v >> 16) x K + ((v & 0xFFFF) x K >> 16).
    static uint32_t DecodeAsDriver(uint32_t raw, bool fourBytes, uint32_t dataPacketsPerMs);

private:
    bool highSpeed_;
    const AudioSink* sink_ = nullptr;
    Mode mode_ = Mode::Exact;
    uint32_t fixedRaw_ = 0;
    std::deque<uint32_t> queued_;
};

// Isochronous IN data: produces at the device clock from a source.
class AudioSource : public AudioDataEndpoint {
public:
    using AudioDataEndpoint::AudioDataEndpoint;
    void SetSilence();
    // amplitude as a fraction of full scale.
    void SetSine(double frequencyHz, double amplitude = 0.5);
    // Interleaved samples, played in a loop.
    void SetSamples(std::vector<int32_t> interleaved);
    // Raw interleaved PCM in the stream's subslot format, played in a loop.
    bool SetFile(const std::string& path);

    USBD_STATUS IsoIn(uint64_t timeUs, uint8_t* data, uint32_t capacity, uint32_t& length) override;
    void Restart() override;

    // Frames the device clock has for the next packet (advances the pacing).
    uint32_t NextPacketFrames();
    const std::vector<int32_t>& Produced(uint8_t channel) const { return Recorded(channel); }
    void ClearRecording() { ClearRecorded(); }

private:
    int32_t NextSample(uint8_t channel);

    enum class Kind { Silence, Sine, Samples } kind_ = Kind::Silence;
    double sineHz_ = 1000, sineAmplitude_ = 0.5;
    std::vector<int32_t> samples_;
    uint64_t frameIndex_ = 0;
    uint64_t pacingAccumulator_ = 0;
};

// Interrupt and bulk endpoints: IN transfers wait for injected messages; OUT data is kept.
class MessageEndpoint : public DeviceEndpoint {
public:
    using DeviceEndpoint::DeviceEndpoint;
    struct Message {
        Bytes data;
        USBD_STATUS failure = USBD_STATUS_SUCCESS;
    };
    void Inject(Bytes data);
    void InjectFailure(USBD_STATUS status);
    std::optional<Message> Take();
    bool HasMessage() const;
    void Receive(const uint8_t* data, uint32_t length);
    std::vector<Bytes> Received() const;
    void SetWakeHook(std::function<void()> hook) { wake_ = std::move(hook); }

private:
    mutable std::mutex mutex_;
    std::deque<Message> queue_;
    std::vector<Bytes> received_;
    std::function<void()> wake_;
};

}  // namespace qyx::usb
