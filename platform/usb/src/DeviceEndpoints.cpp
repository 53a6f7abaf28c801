/*
 * Simulated device-side endpoints that answer isochronous and message traffic. The base class
 * rejects isochronous traffic by default. It also keeps two fault queues behind one mutex, which
 * Take calls drain one entry at a time in FIFO order. AudioSink records the samples of OUT packets
 * and models a FIFO drained at ConsumptionHz to count underruns. FeedbackEndpoint answers IN
 * packets with a rate value encoded as 10.14 (3 bytes) or 16.16 (4 bytes at high speed).
 * AudioSource produces silence, a sine or looped samples, paced by clock_. MessageEndpoint queues
 * injected messages and logs received ones under a mutex, calling its wake callback outside the
 * lock.
 */
#include "qyx/usb/DeviceEndpoints.h"

#include <cmath>
#include <fstream>
#include <iterator>

namespace qyx::usb {
namespace {
// Little-endian sign extension: for 2 bytes {0xFF, 0xFF}, v is 0xFFFF and shift is 16, so
// 0xFFFF0000 shifts back to -1. bytes must be 1 to 4, since a shift of 32 is undefined.
int32_t ReadSample(const uint8_t* p, uint8_t bytes)
{
    uint32_t v = 0;
    for (uint8_t i = 0; i < bytes; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    const unsigned shift = 32 - 8 * bytes;
    return int32_t(v << shift) >> shift;
}
// Writes the low bytes of value, lowest first; higher bits are dropped.
void WriteSample(uint8_t* p, uint8_t bytes, int32_t value)
{
    for (uint8_t i = 0; i < bytes; ++i)
        p[i] = uint8_t(uint32_t(value) >> (8 * i));
}
}  // namespace

// The base endpoint takes no isochronous traffic; audio endpoints override these.
USBD_STATUS DeviceEndpoint::IsoOut(uint64_t, const uint8_t*, uint32_t) { return USBD_STATUS_INVALID_PIPE_HANDLE; }
USBD_STATUS DeviceEndpoint::IsoIn(uint64_t, uint8_t*, uint32_t, uint32_t& length)
{
    length = 0;
    return USBD_STATUS_INVALID_PIPE_HANDLE;
}

void DeviceEndpoint::InjectPacketFault(PacketFault fault)
{
    std::lock_guard lock(faultMutex_);
    packetFaults_.push_back(fault);
}
void DeviceEndpoint::FailNextUrbs(USBD_STATUS status, int count)
{
    std::lock_guard lock(faultMutex_);
    // A count of zero or less queues nothing.
    for (int i = 0; i < count; ++i)
        urbFaults_.push_back(status);
}
void DeviceEndpoint::ClearFaults()
{
    std::lock_guard lock(faultMutex_);
    packetFaults_.clear();
    urbFaults_.clear();
}
std::optional<PacketFault> DeviceEndpoint::TakePacketFault()
{
    std::lock_guard lock(faultMutex_);
    // Each call removes at most one fault, oldest first.
    if (packetFaults_.empty()) return std::nullopt;
    PacketFault f = packetFaults_.front();
    packetFaults_.pop_front();
    return f;
}
std::optional<USBD_STATUS> DeviceEndpoint::TakeUrbFault()
{
    std::lock_guard lock(faultMutex_);
    if (urbFaults_.empty()) return std::nullopt;
    USBD_STATUS s = urbFaults_.front();
    urbFaults_.pop_front();
    return s;
}

// ---- AudioDataEndpoint

void AudioDataEndpoint::SetFormat(const StreamFormat& format)
{
    format_ = format;
    // resize keeps the samples of channels that remain, and Restart resets the subclass's pacing
    // or FIFO state.
    recorded_.resize(format.channels);
    Restart();
}

const std::vector<int32_t>& AudioDataEndpoint::Recorded(uint8_t channel) const
{
    static const std::vector<int32_t> none;
    // An unknown channel yields a shared empty vector instead of failing.
    return channel < recorded_.size() ? recorded_[channel] : none;
}

void AudioDataEndpoint::ClearRecorded()
{
    // Samples are dropped but the channel count stays.
    for (auto& c : recorded_)
        c.clear();
}

// ---- AudioSink

void AudioSink::Restart()
{
    // Forgetting the last time means the next packet drains nothing.
    fifoFrames_ = 0;
    lastTimeUs_.reset();
}

USBD_STATUS AudioSink::IsoOut(uint64_t timeUs, const uint8_t* data, uint32_t length)
{
    // Rejected packets still count.
    ++packets_;
    // An oversized packet is refused before anything is recorded.
    if (length > MaxPacketSize()) return USBD_STATUS_BABBLE_DETECTED;
    packetSizes_.push_back(length);
    const uint32_t block = format_.BlockAlign();
    const uint32_t frames = block ? length / block : 0;
    // Bytes that do not make a whole frame are counted: with a block of 4, a length of 194 gives
    // 48 frames and 2 partial bytes. With a block of 0, every byte is partial.
    partialBytes_ += block ? length % block : length;
    for (uint32_t f = 0; f < frames; ++f)
        for (uint8_t c = 0; c < format_.channels; ++c)
            Record(c, ReadSample(data + f * block + c * format_.subslotBytes, format_.subslotBytes));
    framesReceived_ += frames;

    // The device's clock drains the FIFO between packets; running dry is an underrun.
    if (lastTimeUs_) {
        // At 48000 Hz, a 1000 µs gap drains 48 frames.
        fifoFrames_ -= ConsumptionHz() * double(timeUs - *lastTimeUs_) * 1e-6;
        if (fifoFrames_ < 0) {
            // A deficit within half a frame is treated as rounding rather than an underrun; the
            // level is clamped at 0 either way.
            if (fifoFrames_ < -0.5) ++underruns_;
            fifoFrames_ = 0;
        }
    }
    lastTimeUs_ = timeUs;
    // The packet's frames are added after the drain, so the gap before a packet never consumes
    // that packet's own frames.
    fifoFrames_ += frames;
    return USBD_STATUS_SUCCESS;
}

void AudioSink::ClearRecording()
{
    ClearRecorded();
    packetSizes_.clear();
    // The FIFO level, the last time and packets_ are kept.
    framesReceived_ = partialBytes_ = underruns_ = 0;
}

// ---- FeedbackEndpoint

uint32_t FeedbackEndpoint::Encode10_14(double hz) { return uint32_t(std::lround(hz / 1000.0 * 16384.0)) & 0xFFFFFF; }
// Rate per 125 µs microframe in 16.16: 48000 Hz gives 6 × 65536 = 0x60000. The 10.14 form above is
// per millisecond, so 48000 Hz gives 48 × 16384 = 0xC0000.
uint32_t FeedbackEndpoint::Encode16_16(double hz) { return uint32_t(std::llround(hz / 8000.0 * 65536.0)); }

uint32_t FeedbackEndpoint::DecodeAsDriver(uint32_t raw, bool fourBytes, uint32_t dataPacketsPerMs)
{
    // A 3-byte 10.14 value times 4 lines up with 16.16: 0xC0000 becomes 0x300000.
    const uint32_t v = fourBytes ? raw : raw * 4;
    const uint64_t k = uint64_t(dataPacketsPerMs) * 1000;
    // Integer and fractional parts are scaled separately by packets per ms × 1000. For 0x300000 at
    // 1 packet per ms, 48 × 1000 gives 48000 Hz.
    return uint32_t((v >> 16) * k + (((v & 0xFFFF) * k) >> 16));
}

void FeedbackEndpoint::SetMode(Mode mode, uint32_t raw)
{
    mode_ = mode;
    // raw is used only in Fixed mode.
    fixedRaw_ = raw;
}

void FeedbackEndpoint::QueueRawValues(std::vector<uint32_t> values)
{
    // Queued values override the mode, one per IN packet, before the mode applies again.
    queued_.insert(queued_.end(), values.begin(), values.end());
}

uint32_t FeedbackEndpoint::CurrentRaw() const
{
    // Without a sink, the rate is 0 Hz.
    const double hz = sink_ ? sink_->ConsumptionHz() : 0.0;
    auto encode = [&](double v) { return highSpeed_ ? Encode16_16(v) : Encode10_14(v); };
    switch (mode_) {
        case Mode::Exact:
            return encode(hz);
        case Mode::Fixed:
            return fixedRaw_;
        case Mode::Zero:
            return 0;
        case Mode::OutOfWindow:
            // Reports 5000 Hz above the sink's rate.
            return encode(hz + 5000.0);
    }
    return 0;
}

USBD_STATUS FeedbackEndpoint::IsoIn(uint64_t, uint8_t* data, uint32_t capacity, uint32_t& length)
{
    ++packets_;
    // A queued value, when present, replaces the mode's value.
    uint32_t raw = CurrentRaw();
    if (!queued_.empty()) {
        raw = queued_.front();
        queued_.pop_front();
    }
    // High speed sends 4 bytes and full speed 3, cut to capacity and written low byte first.
    const uint32_t size = highSpeed_ ? 4 : 3;
    length = std::min(size, capacity);
    for (uint32_t i = 0; i < length; ++i)
        data[i] = uint8_t(raw >> (8 * i));
    return USBD_STATUS_SUCCESS;
}

// ---- AudioSource

void AudioSource::Restart() { pacingAccumulator_ = 0; }

void AudioSource::SetSilence() { kind_ = Kind::Silence; }

void AudioSource::SetSine(double frequencyHz, double amplitude)
{
    kind_ = Kind::Sine;
    sineHz_ = frequencyHz;
    sineAmplitude_ = amplitude;
}

void AudioSource::SetSamples(std::vector<int32_t> interleaved)
{
    samples_ = std::move(interleaved);
    // An empty vector falls back to silence, so NextSample never takes a modulo by zero.
    kind_ = samples_.empty() ? Kind::Silence : Kind::Samples;
}

bool AudioSource::SetFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    Bytes raw((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<int32_t> samples;
    // The file is read as headerless interleaved little-endian samples of subslot width, or 2
    // bytes without a format. A trailing partial sample is ignored, and an empty file still
    // returns true with silence.
    const uint8_t bytes = format_.subslotBytes ? format_.subslotBytes : 2;
    for (size_t pos = 0; pos + bytes <= raw.size(); pos += bytes)
        samples.push_back(ReadSample(&raw[pos], bytes));
    SetSamples(std::move(samples));
    return true;
}

uint32_t AudioSource::NextPacketFrames()
{
    // Integer pacing in micro-hertz: 44.1 kHz at 1000 packets/s gives nine packets of 44 frames and one of 45.
    const uint64_t perPacket = uint64_t(format_.packetsPerSecond) * 1000000u;
    pacingAccumulator_ += clock_.ActualMicroHz(format_.rateHz);
    // The remainder stays in the accumulator, so fractional frames carry into later packets.
    const uint64_t frames = pacingAccumulator_ / perPacket;
    pacingAccumulator_ -= frames * perPacket;
    return uint32_t(frames);
}

int32_t AudioSource::NextSample(uint8_t channel)
{
    switch (kind_) {
        case Kind::Silence:
            return 0;
        case Kind::Sine: {
            // Full scale is 2^(bits-1) - 1, which is 32767 when no resolution is set.
            const double fullScale = double((1ull << (format_.bitResolution ? format_.bitResolution - 1 : 15)) - 1);
            // The phase depends only on the frame index, so all channels of a frame get the same
            // value.
            const double phase = 2.0 * M_PI * sineHz_ * double(frameIndex_) / double(format_.rateHz);
            const int32_t v = int32_t(std::lround(std::sin(phase) * sineAmplitude_ * fullScale));
            // Samples are left-justified in the subslot, as the bit resolution is below its width.
            return v << (8 * format_.subslotBytes - (format_.bitResolution ? format_.bitResolution : 16));
        }
        case Kind::Samples: {
            const size_t n = samples_.size();
            // Samples loop: the index wraps at the end of the interleaved vector.
            return samples_[(frameIndex_ * format_.channels + channel) % n];
        }
    }
    return 0;
}

USBD_STATUS AudioSource::IsoIn(uint64_t, uint8_t* data, uint32_t capacity, uint32_t& length)
{
    ++packets_;
    const uint32_t block = format_.BlockAlign();
    // Pacing advances even when nothing can be sent.
    uint32_t frames = NextPacketFrames();
    if (block == 0) {
        length = 0;
        return USBD_STATUS_SUCCESS;
    }
    // A buffer region too small for what the clock produced loses the rest, as a real device overruns.
    USBD_STATUS status = USBD_STATUS_SUCCESS;
    // With 45 frames of 4 bytes (180) and 176 bytes of room, 44 frames are sent and the status is
    // an overrun.
    if (uint64_t(frames) * block > std::min<uint32_t>(capacity, MaxPacketSize())) {
        frames = std::min<uint32_t>(capacity, MaxPacketSize()) / block;
        status = USBD_STATUS_DATA_OVERRUN;
    }
    // frameIndex_ advances only for frames written, so dropped frames do not move the sine phase.
    for (uint32_t f = 0; f < frames; ++f, ++frameIndex_)
        for (uint8_t c = 0; c < format_.channels; ++c) {
            const int32_t s = NextSample(c);
            WriteSample(data + f * block + c * format_.subslotBytes, format_.subslotBytes, s);
            Record(c, s);
        }
    length = frames * block;
    return status;
}

// ---- MessageEndpoint

void MessageEndpoint::Inject(Bytes data)
{
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::move(data), USBD_STATUS_SUCCESS});
        // The callback is copied under the lock and called after it is released, so it never runs
        // while mutex_ is held.
        wake = wake_;
    }
    if (wake) wake();
}

void MessageEndpoint::InjectFailure(USBD_STATUS status)
{
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        // A failure carries no data, only its status.
        queue_.push_back({{}, status});
        wake = wake_;
    }
    if (wake) wake();
}

std::optional<MessageEndpoint::Message> MessageEndpoint::Take()
{
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return std::nullopt;
    Message m = std::move(queue_.front());
    queue_.pop_front();
    // packets_ counts messages taken, not messages injected.
    ++packets_;
    return m;
}

bool MessageEndpoint::HasMessage() const
{
    std::lock_guard lock(mutex_);
    return !queue_.empty();
}

void MessageEndpoint::Receive(const uint8_t* data, uint32_t length)
{
    std::lock_guard lock(mutex_);
    received_.emplace_back(data, data + length);
}

std::vector<Bytes> MessageEndpoint::Received() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can read it while the endpoint keeps receiving.
    return received_;
}

}  // namespace qyx::usb
