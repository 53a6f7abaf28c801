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

#include "ControlInterfaces.h"
#include "DeviceExtension.h"
#include "HalFactory.h"
#include "HalUac10.h"
#include "KsView.h"
#include "Adapter.h"
#include "WavFile.h"
#include "qyx/usb/ChipDevices.h"
#include "qyx/usb/DeviceEndpoints.h"
#include "qyx/usb/UacDescriptors.h"
#include "qyx/usb/VirtualAudioDevice.h"
#include "qyx/usb/VirtualUsbPdo.h"

namespace {

struct Options {
    std::string device = "headset";
    bool deviceGiven = false;
    // Mutually exclusive with an explicitly given --device; ParseOptions enforces this.
    std::string descriptors;     // a raw descriptor file in place of a ready-made device
    std::string identification;  // text of string descriptor 0x50 for that device
    // The default tone is regenerated in whatever format the render pin accepts.
    std::string play;            // empty: a 1 kHz tone
    std::string out = "sim-out";
    // Length of the default tone and of the recording; ParseOptions accepts values above 0 up to
    // 600.
    double seconds = 2.0;
    bool paced = false;
    bool effect = false;  // the chip family's speaker effect on before playing
};

// What a refused start shows of the driver's debug output and of the device's request log.
constexpr size_t kRefusalDebugLines = 40;
constexpr size_t kRefusalRequests = 12;

void Usage()
{
    std::printf(
        "usage: qyx-sim [--device headset|soundcard51|ravx|molk|tirp|417r|gade|uac2dac | --descriptors\n"
        "                file [--identification text]]\n"
        "               [--play file.wav] [--seconds n] [--out dir] [--paced] [--effect]\n"
        "  Plugs the virtual device, starts the driver, prints the KS view, plays the file (default:\n"
        "  a 1 kHz tone at -6 dBFS) and writes capture.wav and device-received.wav to the output folder.\n"
        "  --descriptors plugs a device made of a raw descriptor file (device descriptor, the whole\n"
        "  configuration, then string descriptors from index 0); --identification gives it the text\n"
        "  the driver reads from string descriptor 0x50. --effect turns the speaker effect of a 417R or\n"
        "  GADE device on before playing.\n");
}

bool ParseOptions(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Consumes the next argument as this option's value, moving i past it. It fails when the
        // option is the last argument.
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
            options->deviceGiven = true;
        } else if (arg == "--descriptors") {
            if (!value(&options->descriptors)) return false;
        } else if (arg == "--identification") {
            if (!value(&options->identification)) return false;
        } else if (arg == "--play") {
            if (!value(&options->play)) return false;
        } else if (arg == "--out") {
            if (!value(&options->out)) return false;
        } else if (arg == "--seconds") {
            if (!value(&text)) return false;
            char* end = nullptr;
            options->seconds = std::strtod(text.c_str(), &end);
            // strtod must have consumed the whole text, so "2s" is rejected. The negated
            // comparison also rejects NaN.
            if (!end || *end || !(options->seconds > 0 && options->seconds <= 600)) {
                std::fprintf(stderr, "qyx-sim: --seconds takes a number from 0 to 600\n");
                return false;
            }
        } else if (arg == "--paced") {
            options->paced = true;
        } else if (arg == "--effect") {
            options->effect = true;
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            // Help exits with status 0 at once, without running the remaining checks.
            std::exit(0);
        } else {
            std::fprintf(stderr, "qyx-sim: unknown argument %s\n", arg.c_str());
            Usage();
            return false;
        }
    }
    if (options->deviceGiven && !options->descriptors.empty()) {
        std::fprintf(stderr, "qyx-sim: --device and --descriptors exclude each other\n");
        return false;
    }
    if (!options->identification.empty() && options->descriptors.empty()) {
        std::fprintf(stderr, "qyx-sim: --identification goes with --descriptors\n");
        return false;
    }
    // The name is checked even with --descriptors, where it keeps its "headset" default and
    // passes. The comma expression prints the error and then yields false.
    const std::string& d = options->device;
    return d == "headset" || d == "soundcard51" || d == "ravx" || d == "molk" || d == "tirp" || d == "417r" ||
           d == "gade" || d == "uac2dac" ||
           (std::fprintf(stderr, "qyx-sim: unknown device %s\n", options->device.c_str()), false);
}

// Each byte becomes one UTF-16 unit, which keeps ASCII text as it is.
std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A Class 2.0 device (AudioControl protocol 0x20) runs at high speed; a Class 1.0 one at full.
bool IsClass20(const qyx::usb::DescriptorSet& set)
{
    const qyx::usb::Bytes& config = set.configuration;
    // Descriptors are walked by their length byte. A length below 2 stops the walk, since a zero
    // length would never move past the entry. Offsets 5 to 7 of an interface descriptor are class,
    // subclass and protocol.
    for (size_t at = 0; at + 9 <= config.size() && config[at] >= 2; at += config[at]) {
        if (config[at + 1] == USB_INTERFACE_DESCRIPTOR_TYPE && config[at] >= 9 &&
            config[at + 5] == USB_DEVICE_CLASS_AUDIO && config[at + 6] == qyx::usb::AUDIO_SUBCLASS_CONTROL) {
            // The first AudioControl interface decides; a configuration without one counts as
            // Class 1.0.
            return config[at + 7] == qyx::usb::AUDIO_PROTOCOL_UAC2;
        }
    }
    return false;
}

std::unique_ptr<qyx::usb::VirtualAudioDevice> ReadyMadeDevice(const std::string& name)
{
    if (name == "soundcard51") {
        return qyx::usb::MakeUac1SoundCard51();
    }
    if (name == "ravx") {
        return qyx::usb::MakeRavxDevice().device;
    }
    if (name == "molk") {
        return qyx::usb::MakeMolkDevice().device;
    }
    if (name == "tirp") {
        return qyx::usb::MakeTirpDevice().device;
    }
    if (name == "417r") {
        return qyx::usb::Make417rDevice().device;
    }
    if (name == "gade") {
        return qyx::usb::MakeGadeDevice().device;
    }
    if (name == "uac2dac") {
        return qyx::usb::MakeUac2Dac();
    }
    // Any other name gives the headset; ParseOptions has already rejected names not in the list.
    return qyx::usb::MakeUac1Headset();
}

std::unique_ptr<qyx::usb::VirtualAudioDevice> MakeDevice(const Options& options)
{
    if (options.descriptors.empty()) {
        return ReadyMadeDevice(options.device);
    }
    qyx::usb::DescriptorSet set;
    std::string error;
    if (!qyx::usb::DescriptorSet::LoadFile(options.descriptors, set, &error)) {
        std::fprintf(stderr, "qyx-sim: %s: %s\n", options.descriptors.c_str(), error.c_str());
        return nullptr;
    }
    if (!options.identification.empty()) {
        // The driver reads its identification from this string index, so a raw file can be given
        // one without editing the file.
        set.SetString(qyx::usb::kIdentificationStringIndex, Widen(options.identification));
    }
    const bool highSpeed = IsClass20(set);
    return std::make_unique<qyx::usb::VirtualAudioDevice>(std::move(set), highSpeed);
}

std::string Hex(const qyx::usb::Bytes& bytes)
{
    std::string text;
    char byte[4];
    for (uint8_t b : bytes) {
        // " %02X" takes three characters plus the terminator, exactly the four-byte buffer.
        std::snprintf(byte, sizeof(byte), " %02X", unsigned(b));
        text += byte;
    }
    return text;
}

// Why a start was refused: the end of the driver's debug output and the requests the device
// answered last.
void PrintRefusal(const qyx::usb::VirtualAudioDevice& device)
{
    std::vector<std::string> lines = kmodel::DebugLines();
    const size_t firstLine = lines.size() > kRefusalDebugLines ? lines.size() - kRefusalDebugLines : 0;
    std::fprintf(stderr, "driver debug output (%zu line(s)%s):\n", lines.size(), firstLine ? ", the last shown" : "");
    for (size_t i = firstLine; i < lines.size(); ++i) {
        std::fprintf(stderr, "  %s\n", lines[i].c_str());
    }
    std::vector<qyx::usb::ControlRecord> log = device.Log();
    const size_t firstRequest = log.size() > kRefusalRequests ? log.size() - kRefusalRequests : 0;
    std::fprintf(stderr, "last requests the device answered (%zu in all):\n", log.size());
    for (size_t i = firstRequest; i < log.size(); ++i) {
        const qyx::usb::ControlRecord& r = log[i];
        std::fprintf(stderr, "  %8.3f ms  %02X %02X wValue %04X wIndex %04X wLength %u: %s%s\n", r.timeUs / 1000.0,
                     unsigned(r.setup.bmRequestType), unsigned(r.setup.bRequest), unsigned(r.setup.wValue),
                     unsigned(r.setup.wIndex), unsigned(r.setup.wLength),
                     USBD_SUCCESS(r.status) ? (r.setup.IsIn() ? "answered" : "accepted") : "failed",
                     r.data.empty() ? "" : Hex(r.data).c_str());
    }
}

// The audio data ranges of a pin (maximum channels, bit and rate bounds).
std::vector<KSDATARANGE_AUDIO> AudioRanges(audioengine::Filter& filter, ULONG pin)
{
    std::vector<KSDATARANGE_AUDIO> out;
    ForEachPinRange(filter, pin, [&out](const PinRangeEntry& entry) {
        // Only PCM audio ranges count; attribute lists and non-audio ranges are left out.
        if (entry.kind == PinRangeEntry::Audio &&
            IsEqualGUID(entry.audio.DataRange.SubFormat, KSDATAFORMAT_SUBTYPE_PCM)) {
            out.push_back(entry.audio);
        }
    });
    return out;
}

// Creates the pin in `preferred` when the device offers it, else in the first format within
// the pin's ranges that it takes (common rates and widths first); `wave` receives the format.
NTSTATUS CreatePinInSomeFormat(audioengine::Filter& filter, audioengine::WaveFormatSpec preferred,
                               std::unique_ptr<audioengine::Pin>* pin, WAVEFORMATEX* wave)
{
    // The preferred format is tried first; the search below runs only while no pin has been
    // created.
    NTSTATUS status = filter.CreatePin(0, audioengine::MakeWaveFormat(preferred), pin);
    static const ULONG kRates[] = {48000, 44100, 96000, 32000, 88200, 192000, 176400, 22050, 16000, 11025, 8000};
    // Container and valid bits: the ranges name valid bits; 24 of them also come in 32-bit
    // containers (Class 2.0 subslots of four bytes).
    struct SampleBits {
        WORD container;
        WORD valid;
    };
    // The range check uses the valid bits, while the format built below asks for the container
    // width in both its bits fields.
    static const SampleBits kBits[] = {{16, 16}, {24, 24}, {32, 24}, {32, 32}, {8, 8}};
    // Search order: range, then rate in kRates order, then sample width in kBits order, then
    // channels from the range's maximum down to 1.
    for (const KSDATARANGE_AUDIO& range : AudioRanges(filter, 0)) {
        for (ULONG rate : kRates) {
            for (SampleBits bits : kBits) {
                // The loop condition ends all further attempts once one CreatePin has succeeded.
                // The outer loops then run through their remaining values without creating
                // anything.
                for (ULONG channels = range.MaximumChannels; channels >= 1 && !NT_SUCCESS(status); --channels) {
                    if (rate < range.MinimumSampleFrequency || rate > range.MaximumSampleFrequency ||
                        bits.valid < range.MinimumBitsPerSample || bits.valid > range.MaximumBitsPerSample) {
                        // A rate or width outside this range rules out every channel count, so the
                        // loop for this combination is left.
                        break;
                    }
                    // Plain WAVEFORMATEX: the device's channel mask need not be guessed.
                    preferred = audioengine::WaveFormatSpec{};
                    preferred.channels = static_cast<WORD>(channels);
                    preferred.sampleRate = rate;
                    preferred.bitsPerSample = bits.container;
                    preferred.validBits = bits.container;
                    preferred.extensible = false;
                    status = filter.CreatePin(0, audioengine::MakeWaveFormat(preferred), pin);
                }
            }
        }
    }
    // On failure the status of the last attempt is returned and wave is left untouched. If the
    // preferred format worked at once, wave reports it.
    if (NT_SUCCESS(status)) {
        *wave = WAVEFORMATEX{};
        wave->nChannels = preferred.channels;
        wave->nSamplesPerSec = preferred.sampleRate;
        wave->wBitsPerSample = preferred.bitsPerSample;
    }
    return status;
}

// A tone of `seconds` at `hz` and half of full scale in the given PCM format.
WavData Tone(const WAVEFORMATEX& wave, double seconds, double hz)
{
    WavData tone;
    tone.channels = wave.nChannels;
    tone.rate = wave.nSamplesPerSec;
    tone.bits = wave.wBitsPerSample;
    const size_t bytesPerSample = tone.bits / 8;
    // Example: 2 s at 48000 Hz gives 96000 frames, which at stereo 16-bit is 384000 bytes.
    const size_t frames = static_cast<size_t>(seconds * tone.rate);
    tone.bytes.resize(frames * tone.channels * bytesPerSample);
    // The largest positive sample for the width: 32767 for 16 bits, so the tone peaks near ±16384.
    const double fullScale = std::ldexp(1.0, int(tone.bits) - 1) - 1.0;
    for (size_t i = 0; i < frames; ++i) {
        auto value = static_cast<int64_t>(std::llround(0.5 * fullScale * std::sin(2.0 * M_PI * hz * i / tone.rate)));
        if (bytesPerSample == 1) {
            value += 128;  // 8-bit PCM is unsigned
        }
        for (size_t c = 0; c < tone.channels; ++c) {
            uint8_t* at = &tone.bytes[(i * tone.channels + c) * bytesPerSample];
            for (size_t b = 0; b < bytesPerSample; ++b) {
                // Bytes go out little-endian. The cast through uint64_t keeps the two's-complement
                // low bytes, so a 16-bit -1 is written as FF FF.
                at[b] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * b));
            }
        }
    }
    return tone;
}

class Simulator {
public:
    explicit Simulator(const Options& options) : options_(options) {}

    int Run();

private:
    // Between blocking requests the clock either follows real time (paced) or moves only when Tick
    // advances it.
    kmodel::ClockMode StreamingMode() const
    {
        return options_.paced ? kmodel::ClockMode::Paced : kmodel::ClockMode::Manual;
    }
    // Requests that wait for control transfers let the clock move to each deadline.
    template <typename Request>
    NTSTATUS Control(Request request)
    {
        // A blocking request waits on model timers; AutoAdvance lets the clock jump to each
        // deadline instead of hanging, and the streaming mode is restored afterwards.
        kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
        NTSTATUS status = request();
        kmodel::SetClockMode(StreamingMode());
        return status;
    }
    void Tick(int ms)
    {
        if (options_.paced) {
            // When paced, the model moves the clock by itself, so a tick only lets real time pass.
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
    int Stream(WavData source, qyx::usb::VirtualAudioDevice* device);
    std::unique_ptr<audioengine::Filter> OpenFirst(const GUID& category);

    Options options_;
};

// Loads the WAV named by --play, or else a stereo 48 kHz 16-bit tone. That tone only supplies the
// preferred format; Stream replaces it with one in the pin's format.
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
    WAVEFORMATEX wave = {};
    wave.nChannels = 2;
    wave.nSamplesPerSec = 48000;
    wave.wBitsPerSample = 16;
    *source = Tone(wave, options_.seconds, 1000.0);
    return true;
}

// Returns null when the category has no subdevice or its first subdevice does not open.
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
// The 417R effect's enable value, or the GADE effect's switch, through the effect node.
NTSTATUS EnableSpeakerEffect(PDEVICE_OBJECT fdo)
{
    // Walks the adapter's units until GetUnit fails. The first unit of either vendor kind is
    // switched on and ends the walk.
    DeviceExtension* extension = GetDeviceExtension(fdo);
    PHALADAPTER hal = extension ? extension->Adapter : nullptr;
    PAUDIOUNIT unit = nullptr;
    for (ULONG i = 0; hal && NT_SUCCESS(hal->GetUnit(i, &unit)); ++i) {
        IVendorNode20* shifter = nullptr;
        IVendorNode25* shaper = nullptr;
        if (unit->GetKind() == UnitKindVendorNode20 &&
            NT_SUCCESS(unit->QueryInterface(IID_IVendorNode20, reinterpret_cast<PVOID*>(&shifter)))) {
            const LONG on = 1;
            NTSTATUS status = shifter->WriteParameters(0, 1, &on);
            // The interface reference from QueryInterface is released before returning.
            shifter->Release();
            std::printf("speaker shifter and HRTF virtualizer on (0x%08X)\n", unsigned(status));
            return status;
        }
        if (unit->GetKind() == UnitKindVendorNode25 &&
            NT_SUCCESS(unit->QueryInterface(IID_IVendorNode25, reinterpret_cast<PVOID*>(&shaper)))) {
            NTSTATUS status = shaper->SetValue(1);
            shaper->Release();
            std::printf("speaker shaper on (0x%08X)\n", unsigned(status));
            return status;
        }
    }
    std::fprintf(stderr, "qyx-sim: the device has no speaker effect\n");
    return STATUS_NOT_FOUND;
}

int Simulator::Run()
{
    WavData source;
    // The source is read before anything is loaded, so a bad WAV exits with 2 without touching the
    // model.
    if (!LoadSource(&source)) {
        return 2;
    }
    auto device = MakeDevice(options_);
    if (!device) {
        return 2;
    }
    // Driver start and plug-in wait on control transfers, so the clock runs freely until the
    // device is up.
    kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
    PDRIVER_OBJECT driver = kmodel::LoadDriver(u"qyxklenora", DriverEntry);
    auto usb = std::make_unique<qyx::usb::VirtualUsbPdo>(*device);
    NTSTATUS status = kmodel::PlugDevice(usb->Pdo(), driver);
    kmodel::SetClockMode(StreamingMode());
    int result = 0;
    if (!NT_SUCCESS(status)) {
        std::fprintf(stderr, "qyx-sim: the device did not start (0x%08X)\n", unsigned(status));
        PrintRefusal(*device);
        result = 1;
    } else {
        // Gives the started device 20 ms of clock before the KS view is read.
        Tick(20);
        PrintKsView();
        if (options_.effect) {
            Control([&] { return EnableSpeakerEffect(kmodel::TopOfStack(usb->Pdo())); });
        }
        result = Stream(source, device.get());
    }
    // Cleanup runs after either outcome, in this order: remove the device, destroy the PDO, unload
    // the driver, let pending work settle, then reset both models. Removal waits on transfers too,
    // hence AutoAdvance.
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
    // The chunk starts as zeros, so whatever lies past the end of the source plays as silence.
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
    // A device may play fewer channels than its clients give (7.1 offered, stereo played).
    WavData out;
    out.channels = std::min<uint16_t>(format.channels, sink.Format().channels);
    out.rate = format.rate;
    out.bits = format.bits;
    // Frames are cut to the shortest channel so that every output frame is complete.
    size_t frames = sink.Channel(0).size();
    for (uint8_t c = 1; c < out.channels; ++c) {
        frames = std::min(frames, sink.Channel(c).size());
    }
    const size_t sampleBytes = out.bits / 8;
    out.bytes.resize(frames * out.channels * sampleBytes);
    for (size_t i = 0; i < frames; ++i) {
        for (uint8_t c = 0; c < out.channels; ++c) {
            int32_t value = sink.Channel(c)[i];
            // Takes the first sampleBytes bytes of each 32-bit value, which are its low-order
            // bytes on a little-endian host.
            std::memcpy(&out.bytes[(i * out.channels + c) * sampleBytes], &value, sampleBytes);
        }
    }
    return out;
}

// The device's render endpoint: of its isochronous OUT endpoints the one that received the
// stream (a device may put its output at any address), else the first one.
qyx::usb::AudioSink* RenderSink(const qyx::usb::VirtualAudioDevice& device)
{
    constexpr uint8_t kDirectionIn = 0x80;
    constexpr uint8_t kTransferTypeMask = 0x03;
    constexpr uint8_t kIsochronous = 0x01;
    const qyx::usb::Bytes& config = device.Descriptors().configuration;
    qyx::usb::AudioSink* first = nullptr;
    // Descriptors are walked by length as in IsClass20. Offset 2 is the endpoint address and
    // offset 3 the attributes, whose low two bits give the transfer type.
    for (size_t at = 0; at + 4 <= config.size() && config[at] >= 2; at += config[at]) {
        if (config[at + 1] != USB_ENDPOINT_DESCRIPTOR_TYPE || config[at] < 7 || at + 7 > config.size()) {
            continue;
        }
        const uint8_t address = config[at + 2];
        if ((address & kDirectionIn) || (config[at + 3] & kTransferTypeMask) != kIsochronous) {
            continue;
        }
        auto* sink = device.EndpointAs<qyx::usb::AudioSink>(address);
        // An endpoint that received frames wins at once; otherwise the first isochronous OUT
        // endpoint is kept as the fallback.
        if (sink && sink->FramesReceived()) {
            return sink;
        }
        first = first ? first : sink;
    }
    return first;
}

int Simulator::Stream(WavData source, qyx::usb::VirtualAudioDevice* device)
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
    NTSTATUS status;
    if (options_.play.empty()) {
        // The test tone takes whatever format the device offers.
        WAVEFORMATEX wave = {};
        // The tone path searches the device's ranges; a file must be taken in its own format or
        // the run fails.
        status = CreatePinInSomeFormat(*render, formatSpec, &renderPin, &wave);
        if (NT_SUCCESS(status)) {
            // The tone is regenerated in the accepted format, which also updates source's rate and
            // bits for the buffer and length calculations below.
            source = Tone(wave, options_.seconds, 1000.0);
            formatSpec.channels = source.channels;
        }
    } else {
        status = render->CreatePin(0, audioengine::MakeWaveFormat(formatSpec), &renderPin);
    }
    if (!NT_SUCCESS(status)) {
        std::fprintf(stderr, "qyx-sim: the device does not take %u channels, %u Hz, %u bits (0x%08X)\n",
                     unsigned(source.channels), unsigned(source.rate), unsigned(source.bits), unsigned(status));
        return 1;
    }
    // One fifth of a second: at 48000 Hz stereo 16-bit, 9600 frames × 4 bytes = 38400 bytes.
    const ULONG bufferBytes = source.rate / 5 * source.channels * (source.bits / 8);  // 200 ms
    if (!NT_SUCCESS(renderPin->AllocateBuffer(bufferBytes))) {
        std::fprintf(stderr, "qyx-sim: no render buffer\n");
        return 1;
    }
    // The pin may grant a different size than requested, so all wrap-around arithmetic uses the
    // size it reports.
    const ULONG size = renderPin->BufferSize();
    size_t cursor = 0;
    // The whole buffer is filled before Run, so the cursor stays one buffer ahead of the play
    // position.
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
        // Bytes played since the last tick, taken modulo the buffer. Example: size 38400, last
        // 38000, PlayOffset 1000 gives 1400; 400 bytes are refilled at 38000 and 1000 at 0.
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
    // Stopping happens before the capture pin is opened, so render and capture never run at once.
    StopPin(renderPin.get());
    renderPin.reset();

    // Then the capture pin records for as long, in the first format it takes.
    auto capture = OpenFirst(KSCATEGORY_CAPTURE);
    std::unique_ptr<audioengine::Pin> capturePin;
    WavData recorded;
    WAVEFORMATEX captureWave = {};
    // Mono is only the first choice; the search falls back to any format the capture ranges allow.
    audioengine::WaveFormatSpec monoSpec;
    monoSpec.channels = 1;
    if (capture && !NT_SUCCESS(CreatePinInSomeFormat(*capture, monoSpec, &capturePin, &captureWave))) {
        capturePin.reset();
    }
    if (capturePin) {
        recorded.channels = captureWave.nChannels;
        recorded.rate = captureWave.nSamplesPerSec;
        recorded.bits = captureWave.wBitsPerSample;
    }
    // Without a capture pin this is 0, but it is used only when a pin exists.
    const ULONG captureBytesPerSecond = recorded.rate * recorded.channels * (recorded.bits / 8);
    if (capturePin && !NT_SUCCESS(capturePin->AllocateBuffer(captureBytesPerSecond / 5))) {
        capturePin.reset();
    }

    if (capturePin && NT_SUCCESS(Control([&] { return capturePin->Run(); }))) {
        std::printf("recording as long through %s\n",
                    Narrow(audioengine::Subdevices(KSCATEGORY_CAPTURE)[0].name).c_str());
        const ULONG captureSize = capturePin->BufferSize();
        const size_t frameBytes = size_t{recorded.channels} * (recorded.bits / 8);
        // Recording stops once it holds as many bytes as the configured seconds take in the
        // captured format. It can run over by what one tick delivers.
        const size_t wanted = size_t(options_.seconds * recorded.rate) * frameBytes;
        ULONG64 lastCapture = 0;
        while (recorded.bytes.size() < wanted) {
            Tick(10);
            KSAUDIO_POSITION position = {};
            if (!NT_SUCCESS(capturePin->Position(&position))) {
                break;
            }
            // New bytes since the last read, modulo the capture buffer, computed as on the render
            // side.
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
    // Directory errors are ignored here; they show up as failed writes below.
    std::filesystem::create_directories(options_.out, error);
    std::string received = options_.out + "/device-received.wav";
    std::string captured = options_.out + "/capture.wav";
    const qyx::usb::AudioSink* sink = RenderSink(*device);
    if (!sink) {
        std::fprintf(stderr, "qyx-sim: the device has no isochronous output endpoint\n");
        return 1;
    }
    // The device's samples are written with the rate and width of the played source, and at most
    // its channel count.
    bool ok = WriteWav(received, FromSink(*sink, source));
    // ok comes last so that the capture file is still written when the first write failed. An
    // empty recording counts as success.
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
    // Line buffering makes each progress line appear as soon as it is printed, even when stdout is
    // a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        // Exit codes: 2 for bad options or input, 1 when the device or streaming fails, 0 on
        // success.
        return 2;
    }
    return Simulator(options).Run();
}
