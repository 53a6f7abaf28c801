// qyx-sim: plugs a virtual USB audio device, starts the driver from its DriverEntry, prints the
// KS view, plays a WAV file (or a test tone) through the render pin, records the capture pin and
// writes what the device received. The virtual clock runs as fast as possible unless --paced.
#include <AudioEngineClient.h>
#include <kmodel.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HalFactory.h"
#include "HalUac10.h"
#include "KsView.h"
#include "Adapter.h"
#include "WavFile.h"
#include "qyx/usb/ChipDevices.h"
#include "qyx/usb/DeviceEndpoints.h"
#include "qyx/usb/VirtualAudioDevice.h"
#include "qyx/usb/VirtualUsbPdo.h"

namespace {

struct Options {
    std::string device = "headset";
    std::string play;  // empty: a 1 kHz tone
    std::string out = "sim-out";
    double seconds = 2.0;
    bool paced = false;
};

void Usage()
{
    std::printf(
        "usage: qyx-sim [--device headset|soundcard51|ravx] [--play file.wav] [--seconds n] [--out dir] [--paced]\n"
        "  Plugs the virtual device, starts the driver, prints the KS view, plays the file (default:\n"
        "  a 1 kHz tone at -6 dBFS) and writes capture.wav and device-received.wav to the output folder.\n");
}

bool ParseOptions(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string* into) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "qyx-sim: %s needs a value\n", arg.c_str());
                return false;
            }
            *into = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--device") {
            if (!value(&options->device)) return false;
        } else if (arg == "--play") {
            if (!value(&options->play)) return false;
        } else if (arg == "--out") {
            if (!value(&options->out)) return false;
        } else if (arg == "--seconds") {
            if (!value(&text)) return false;
            char* end = nullptr;
            options->seconds = std::strtod(text.c_str(), &end);
            if (!end || *end || !(options->seconds > 0 && options->seconds <= 600)) {
                std::fprintf(stderr, "qyx-sim: --seconds takes a number from 0 to 600\n");
                return false;
            }
        } else if (arg == "--paced") {
            options->paced = true;
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            std::exit(0);
        } else {
            std::fprintf(stderr, "qyx-sim: unknown argument %s\n", arg.c_str());
            Usage();
            return false;
        }
    }
    return options->device == "headset" || options->device == "soundcard51" || options->device == "ravx" ||
           (std::fprintf(stderr, "qyx-sim: unknown device %s\n", options->device.c_str()), false);
}

class Simulator {
public:
    explicit Simulator(const Options& options) : options_(options) {}

    int Run();

private:
    kmodel::ClockMode StreamingMode() const
    {
        return options_.paced ? kmodel::ClockMode::Paced : kmodel::ClockMode::Manual;
    }
    // Requests that wait for control transfers let the clock move to each deadline.
    template <typename Request>
    NTSTATUS Control(Request request)
    {
        kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
        NTSTATUS status = request();
        kmodel::SetClockMode(StreamingMode());
        return status;
    }
    void Tick(int ms)
    {
        if (options_.paced) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        } else {
            kmodel::AdvanceMs(ms);
        }
    }
    // Stopping waits for transfers in flight: paced, the pacer moves the clock meanwhile;
    // otherwise the wait moves it to each next frame.
    NTSTATUS StopPin(audioengine::Pin* pin)
    {
        if (options_.paced) return pin->Stop();
        return Control([pin] { return pin->Stop(); });
    }
    bool LoadSource(WavData* source);
    int Stream(const WavData& source, qyx::usb::VirtualAudioDevice* device);
    std::unique_ptr<audioengine::Filter> OpenFirst(const GUID& category);

    Options options_;
};

bool Simulator::LoadSource(WavData* source)
{
    if (!options_.play.empty()) {
        std::string error;
        if (!ReadWav(options_.play, source, &error)) {
            std::fprintf(stderr, "qyx-sim: %s\n", error.c_str());
            return false;
        }
        return true;
    }
    size_t frames = static_cast<size_t>(options_.seconds * 48000);
    source->channels = 2;
    source->rate = 48000;
    source->bits = 16;
    source->bytes.resize(frames * 4);
    for (size_t i = 0; i < frames; ++i) {
        auto value = static_cast<int16_t>(std::lround(0.5 * 32767.0 * std::sin(2.0 * M_PI * 1000.0 * i / 48000.0)));
        std::memcpy(&source->bytes[i * 4], &value, 2);
        std::memcpy(&source->bytes[i * 4 + 2], &value, 2);
    }
    return true;
}

std::unique_ptr<audioengine::Filter> Simulator::OpenFirst(const GUID& category)
{
    std::unique_ptr<audioengine::Filter> filter;
    auto subdevices = audioengine::Subdevices(category);
    if (subdevices.empty() || !NT_SUCCESS(audioengine::Filter::Open(subdevices[0], &filter))) {
        return nullptr;
    }
    return filter;
}

// The virtual device of the option's name; the RAVX device keeps its codec and register
// handlers alive through the device.
std::unique_ptr<qyx::usb::VirtualAudioDevice> MakeDevice(const std::string& name)
{
    if (name == "soundcard51") {
        return qyx::usb::MakeUac1SoundCard51();
    }
    if (name == "ravx") {
        return qyx::usb::MakeRavxDevice().device;
    }
    return qyx::usb::MakeUac1Headset();
}

int Simulator::Run()
{
    WavData source;
    if (!LoadSource(&source)) {
        return 2;
    }
    kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
    PDRIVER_OBJECT driver = kmodel::LoadDriver(u"qyxklenora", DriverEntry);
    auto device = MakeDevice(options_.device);
    auto usb = std::make_unique<qyx::usb::VirtualUsbPdo>(*device);
    NTSTATUS status = kmodel::PlugDevice(usb->Pdo(), driver);
    kmodel::SetClockMode(StreamingMode());
    int result = 0;
    if (!NT_SUCCESS(status)) {
        std::fprintf(stderr, "qyx-sim: the device did not start (0x%08X)\n", unsigned(status));
        result = 1;
    } else {
        Tick(20);
        PrintKsView();
        result = Stream(source, device.get());
    }
    kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
    kmodel::RemoveDevice(usb->Pdo());
    usb.reset();
    kmodel::UnloadDriver(driver);
    kmodel::Settle();
    pcmodel::Reset();
    kmodel::Reset();  // stops the model's threads before the process exits
    return result;
}

// Copies into the cyclic buffer from `offset` for `length` bytes, from the source at *cursor
// (silence after its end).
void Refill(audioengine::Pin* pin, ULONG offset, ULONG length, const WavData& source, size_t* cursor)
{
    std::vector<UCHAR> chunk(length, 0);
    if (*cursor < source.bytes.size()) {
        size_t take = std::min<size_t>(length, source.bytes.size() - *cursor);
        std::memcpy(chunk.data(), source.bytes.data() + *cursor, take);
    }
    *cursor += length;
    pin->Write(offset, chunk.data(), length);
}

WavData FromSink(const qyx::usb::AudioSink& sink, const WavData& format)
{
    WavData out;
    out.channels = format.channels;
    out.rate = format.rate;
    out.bits = format.bits;
    size_t frames = sink.Channel(0).size();
    for (uint8_t c = 1; c < out.channels; ++c) {
        frames = std::min(frames, sink.Channel(c).size());
    }
    const size_t sampleBytes = out.bits / 8;
    out.bytes.resize(frames * out.channels * sampleBytes);
    for (size_t i = 0; i < frames; ++i) {
        for (uint8_t c = 0; c < out.channels; ++c) {
            int32_t value = sink.Channel(c)[i];
            std::memcpy(&out.bytes[(i * out.channels + c) * sampleBytes], &value, sampleBytes);
        }
    }
    return out;
}

int Simulator::Stream(const WavData& source, qyx::usb::VirtualAudioDevice* device)
{
    auto render = OpenFirst(KSCATEGORY_RENDER);
    if (!render) {
        std::fprintf(stderr, "qyx-sim: no render filter\n");
        return 1;
    }
    audioengine::WaveFormatSpec formatSpec;
    formatSpec.channels = source.channels;
    formatSpec.sampleRate = source.rate;
    formatSpec.bitsPerSample = source.bits;
    formatSpec.validBits = source.bits;
    std::unique_ptr<audioengine::Pin> renderPin;
    NTSTATUS status = render->CreatePin(0, audioengine::MakeWaveFormat(formatSpec), &renderPin);
    if (!NT_SUCCESS(status)) {
        std::fprintf(stderr, "qyx-sim: the device does not take %u channels, %u Hz, %u bits (0x%08X)\n",
                     unsigned(source.channels), unsigned(source.rate), unsigned(source.bits), unsigned(status));
        return 1;
    }
    const ULONG bufferBytes = source.rate / 5 * source.channels * (source.bits / 8);  // 200 ms
    if (!NT_SUCCESS(renderPin->AllocateBuffer(bufferBytes))) {
        std::fprintf(stderr, "qyx-sim: no render buffer\n");
        return 1;
    }
    const ULONG size = renderPin->BufferSize();
    size_t cursor = 0;
    Refill(renderPin.get(), 0, size, source, &cursor);
    if (!NT_SUCCESS(Control([&] { return renderPin->Run(); }))) {
        std::fprintf(stderr, "qyx-sim: the render pin did not run\n");
        return 1;
    }
    std::printf("playing %.2f s through %s\n",
                double(source.bytes.size()) / (source.rate * formatSpec.channels * (source.bits / 8)),
                Narrow(audioengine::Subdevices(KSCATEGORY_RENDER)[0].name).c_str());
    ULONG64 lastRender = 0;
    size_t played = 0;
    while (played < source.bytes.size()) {
        Tick(10);
        KSAUDIO_POSITION position = {};
        if (!NT_SUCCESS(renderPin->Position(&position))) {
            break;
        }
        ULONG64 advance = (position.PlayOffset + size - lastRender) % size;
        if (advance) {
            // What was just played is free: fill it with what comes one buffer later.
            ULONG start = static_cast<ULONG>(lastRender);
            ULONG first = static_cast<ULONG>(std::min<ULONG64>(advance, size - start));
            Refill(renderPin.get(), start, first, source, &cursor);
            if (advance > first) {
                Refill(renderPin.get(), 0, static_cast<ULONG>(advance - first), source, &cursor);
            }
        }
        lastRender = position.PlayOffset;
        played += advance;
    }
    StopPin(renderPin.get());
    renderPin.reset();

    // Then the capture pin records for as long, in the first format it takes.
    auto capture = OpenFirst(KSCATEGORY_CAPTURE);
    std::unique_ptr<audioengine::Pin> capturePin;
    WavData recorded;
    for (WORD channels : {1, 2}) {
        audioengine::WaveFormatSpec captureSpec;
        captureSpec.channels = channels;
        if (capture && !capturePin &&
            NT_SUCCESS(capture->CreatePin(0, audioengine::MakeWaveFormat(captureSpec), &capturePin))) {
            recorded.channels = channels;
        }
    }
    if (capturePin && !NT_SUCCESS(capturePin->AllocateBuffer(48000 / 5 * recorded.channels * 2))) {
        capturePin.reset();
    }

    if (capturePin && NT_SUCCESS(Control([&] { return capturePin->Run(); }))) {
        std::printf("recording as long through %s\n",
                    Narrow(audioengine::Subdevices(KSCATEGORY_CAPTURE)[0].name).c_str());
        const ULONG captureSize = capturePin->BufferSize();
        const size_t wanted = size_t(options_.seconds * 48000) * recorded.channels * 2;
        ULONG64 lastCapture = 0;
        while (recorded.bytes.size() < wanted) {
            Tick(10);
            KSAUDIO_POSITION position = {};
            if (!NT_SUCCESS(capturePin->Position(&position))) {
                break;
            }
            ULONG64 fresh = (position.PlayOffset + captureSize - lastCapture) % captureSize;
            std::vector<UCHAR> chunk(fresh);
            capturePin->Read(static_cast<ULONG>(lastCapture), chunk.data(), static_cast<ULONG>(fresh));
            recorded.bytes.insert(recorded.bytes.end(), chunk.begin(), chunk.end());
            lastCapture = position.PlayOffset;
        }
        StopPin(capturePin.get());
    }
    capturePin.reset();
    std::error_code error;
    std::filesystem::create_directories(options_.out, error);
    std::string received = options_.out + "/device-received.wav";
    std::string captured = options_.out + "/capture.wav";
    auto* sink = device->EndpointAs<qyx::usb::AudioSink>(0x01);
    bool ok = sink && WriteWav(received, FromSink(*sink, source));
    ok = (recorded.bytes.empty() || WriteWav(captured, recorded)) && ok;
    if (!ok) {
        std::fprintf(stderr, "qyx-sim: cannot write to %s\n", options_.out.c_str());
        return 1;
    }
    std::printf("what the device received: %s\n", received.c_str());
    if (!recorded.bytes.empty()) {
        std::printf("what the capture pin recorded: %s\n", captured.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        return 2;
    }
    return Simulator(options).Run();
}
