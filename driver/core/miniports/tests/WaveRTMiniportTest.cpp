/*
 * Google Test cases for the WaveRT miniport filter and its streams, built over fake adapter, port,
 * port-stream and engine objects and a clock that moves only when a test advances it. The fixture
 * makes the fakes in SetUp and releases them in TearDown. Its helpers follow the order the
 * miniport needs: make an engine, create and Init the miniport, open a stream, allocate its cyclic
 * buffer, then step through ACQUIRE, PAUSE and RUN. Tests then feed engine notifications (render
 * fill, capture data, transfer done) and advance the clock. They check positions, packets,
 * formats, the filter descriptor and the extra interfaces.
 */
#include <gtest/gtest.h>

#include <AudioEngineClient.h>

#include <cstring>
#include <vector>

#include "DriverTestFixture.h"
#include "MiniportCreators.h"
#include "MiniportGuids.h"
#include "TerminalNode.h"
#include "TopologyTestBed.h"
#include "WaveRTMiniport.h"
#include "WaveRTStream.h"
#include "WaveRTTestBed.h"

using namespace wavetest;
using topotest::FakeHal;
using topotest::FakePort;
using topotest::Make;

namespace {

// Fixture whose members hold one reference each to the objects a test made. Helpers write into
// these members so TearDown can release whatever exists. The stream, miniport and engine are
// released first, before the port stream, adapter and port they were built over.
class WaveRTTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        // In manual mode, time moves only through kmodel::AdvanceMs. Interpolated positions and
        // counter values therefore come out exact, for example 5 ms at 192 bytes per ms is exactly
        // 960 bytes.
        kmodel::SetClockMode(kmodel::ClockMode::Manual);
        hal_ = Make<FakeHal>(nullptr);
        port_ = Make<FakePort>();
        portStream_ = Make<FakePortStream>();
    }
    void TearDown() override
    {
        // A test may never open a stream, create a miniport or make an engine, so these three are
        // released only if set. The other three always exist from SetUp.
        if (stream_) {
            stream_->Release();
        }
        if (miniport_) {
            miniport_->Release();
        }
        if (engine_) {
            engine_->Release();
        }
        portStream_->Release();
        hal_->Release();
        port_->Release();
        DriverTest::TearDown();
    }

    void MakeEngine(bool capture, std::vector<EngineFormat> formats)
    {
        // The fixture keeps the creation reference in engine_ and releases it in TearDown. The
        // adapter then offers this engine to the miniport at Init.
        engine_ = Make<FakeEngine>(capture, 1u);
        engine_->formats = std::move(formats);
        hal_->AddEngine(engine_);
    }
    NTSTATUS InitMiniport()
    {
        PUNKNOWN unknown = nullptr;
        EXPECT_EQ(CreateMiniportWaveRT(&unknown, CLSID_PortWaveRT, nullptr, NonPagedPoolNx, 0), STATUS_SUCCESS);
        PVOID object = nullptr;
        // Only the IMiniportWaveRT pointer is kept. The IUnknown reference from creation is
        // dropped right after, so miniport_ is the only reference TearDown must release.
        unknown->QueryInterface(IID_IMiniportWaveRT, &object);
        unknown->Release();
        miniport_ = static_cast<IMiniportWaveRT*>(object);
        // Init's status is returned rather than asserted so tests can check it with ASSERT_EQ at
        // the call site.
        return miniport_->Init(static_cast<IHalAdapter*>(hal_), nullptr, static_cast<IPortWaveRT*>(port_));
    }
    // A new miniport over a new adapter that holds only this engine (the reference is taken over).
    NTSTATUS InitMiniportOver(FakeEngine* engine)
    {
        // The old adapter is dropped and a new one holds only this engine, so the miniport cannot
        // pick up an engine left by an earlier loop pass. engine_ is left untouched, which is why
        // tests using this helper never call Open or Running.
        hal_->Release();
        hal_ = Make<FakeHal>(nullptr);
        hal_->AddEngine(engine);
        engine->Release();
        // Any earlier miniport must be released here, because InitMiniport overwrites miniport_
        // without releasing it.
        if (miniport_) {
            miniport_->Release();
            miniport_ = nullptr;
        }
        return InitMiniport();
    }
    NTSTATUS Open(const audioengine::WaveFormatSpec& formatSpec)
    {
        std::vector<UCHAR> format = audioengine::MakeWaveFormat(formatSpec);
        PMINIPORTWAVERTSTREAM stream = nullptr;
        // The direction passed to NewStream comes from engine_, so Open needs MakeEngine first.
        // stream_ is set only on success, so a failed open leaves nothing for TearDown to release.
        NTSTATUS status = miniport_->NewStream(&stream, portStream_, 0, engine_->IsCapture() ? TRUE : FALSE,
                                               reinterpret_cast<PKSDATAFORMAT>(format.data()));
        if (NT_SUCCESS(status)) {
            stream_ = static_cast<IMiniportWaveRTStreamNotification*>(stream);
        }
        return status;
    }
    // A running 48 kHz 16-bit stereo stream with a buffer of `bytes` and `notifications`.
    void Running(bool capture, ULONG bytes, ULONG notifications)
    {
        // Two formats are offered so that SetFormat can later switch a running stream's format to
        // 44.1 kHz. The empty spec passed to Open picks 48 kHz 16-bit stereo, which is 4 bytes per
        // frame and 192 bytes per millisecond.
        MakeEngine(capture, {Pcm(2, 48000, 16, 16), Pcm(2, 44100, 16, 16)});
        ASSERT_EQ(InitMiniport(), STATUS_SUCCESS);
        ASSERT_EQ(Open({}), STATUS_SUCCESS);
        PMDL mdl = nullptr;
        ULONG size = 0, offset = 0;
        MEMORY_CACHING_TYPE cache;
        // A nonzero notification count makes a packet stream with a notification buffer. Zero
        // makes a plain cyclic buffer, which the packet calls refuse.
        if (notifications) {
            ASSERT_EQ(stream_->AllocateBufferWithNotification(notifications, bytes, &mdl, &size, &offset, &cache),
                      STATUS_SUCCESS);
        } else {
            ASSERT_EQ(stream_->AllocateAudioBuffer(bytes, &mdl, &size, &offset, &cache), STATUS_SUCCESS);
        }
        // The actual size is kept rather than the requested size, because the two can differ (a
        // 1-byte request gets 4096). FreeAudioBuffer in Close must be given the size that was
        // actually allocated.
        mdl_ = mdl;
        size_ = size;
        // The states must be entered in this order. RUN is where the stream registers a client
        // with the engine, which the next assertion checks.
        for (KSSTATE s : {KSSTATE_ACQUIRE, KSSTATE_PAUSE, KSSTATE_RUN}) {
            ASSERT_EQ(stream_->SetState(s), STATUS_SUCCESS);
        }
        ASSERT_NE(engine_->client, nullptr);
    }
    void Close()
    {
        // Interfaces taken through StreamAs are released before the state walk-down. The stream
        // itself stays in stream_ for TearDown.
        for (PUNKNOWN object : taken_) {
            object->Release();
        }
        taken_.clear();
        for (KSSTATE s : {KSSTATE_PAUSE, KSSTATE_ACQUIRE, KSSTATE_STOP}) {
            EXPECT_EQ(stream_->SetState(s), STATUS_SUCCESS);
        }
        // The buffer is freed only after the stream is back in STOP.
        stream_->FreeAudioBuffer(mdl_, size_);
    }
    // The open stream's interface iid; Close lets go of it.
    template <typename T>
    T* StreamAs(REFIID iid)
    {
        T* object = nullptr;
        // Every interface obtained here is recorded in taken_, so a test can use it without
        // releasing it itself.
        EXPECT_EQ(stream_->QueryInterface(iid, reinterpret_cast<PVOID*>(&object)), STATUS_SUCCESS);
        if (object) {
            taken_.push_back(object);
        }
        return object;
    }
    ULONG64 Position()
    {
        KSAUDIO_POSITION position = {};
        EXPECT_EQ(stream_->GetPosition(&position), STATUS_SUCCESS);
        // Only the play offset is returned, and it is an offset into the cyclic buffer. For
        // example, after 11 capture transfers of 960 bytes in a 9600-byte buffer it reads 960.
        return position.PlayOffset;
    }
    // One 10 ms render packet: the engine asks for its data, then reports it played.
    void RenderPacket(std::vector<UCHAR>* out = nullptr)
    {
        // 1920 bytes is 10 ms at 192 bytes per ms. Each call asks the stream to fill the next 1920
        // bytes, so two calls in a row return two consecutive slices of the cyclic buffer.
        std::vector<UCHAR> data(1920);
        engine_->Notify(kNotifyRenderFill, 1920, data.data());
        if (out) {
            *out = data;
        }
    }

    FakeHal* hal_ = nullptr;
    FakePort* port_ = nullptr;
    FakePortStream* portStream_ = nullptr;
    FakeEngine* engine_ = nullptr;
    IMiniportWaveRT* miniport_ = nullptr;
    // The stream is held through its notification interface. Other stream interfaces are reached
    // from it with QueryInterface.
    IMiniportWaveRTStreamNotification* stream_ = nullptr;
    // The buffer's MDL lets tests reach the mapped bytes through FakePortStream::Data.
    PMDL mdl_ = nullptr;
    ULONG size_ = 0;
    // Interfaces obtained through StreamAs that Close still has to release.
    std::vector<PUNKNOWN> taken_;
};

TEST_F(WaveRTTest, OneRangePerSubFormatWidenedOverTheEngineFormats)
{
    EngineFormat dsd = Pcm(2, 2822400, 32, 32);
    dsd.SubFormat = KSDATAFORMAT_SUBTYPE_DSD;
    // The engine offers three PCM formats and one DSD format. The PCM range is widened over the
    // PCM formats only: channels up to 8, rates 44100 to 192000, valid bits 16 to 24. The DSD
    // format gets its own range, which is why the maximum rate stays at 192000.
    MakeEngine(false, {Pcm(2, 44100, 16, 16), Pcm(8, 192000, 32, 24), Pcm(2, 96000, 24, 24), dsd});
    ASSERT_EQ(InitMiniport(), STATUS_SUCCESS);
    PPCFILTER_DESCRIPTOR d = nullptr;
    ASSERT_EQ(miniport_->GetDescription(&d), STATUS_SUCCESS);
    // There are two pins: the streaming pin at index 0 and a second pin. The single DAC node sits
    // between them, and the first connection leads into node 0.
    ASSERT_EQ(d->PinCount, 2u);
    const KSPIN_DESCRIPTOR& pin = d->Pins[0].KsPinDescriptor;
    // Two ranges are expected, one for PCM and one for the DSD subformat.
    ASSERT_EQ(pin.DataRangesCount, 2u);
    auto* range = reinterpret_cast<const KSDATARANGE_AUDIO*>(pin.DataRanges[0]);
    EXPECT_EQ(range->MaximumChannels, 8u);
    EXPECT_EQ(range->MinimumSampleFrequency, 44100u);
    EXPECT_EQ(range->MaximumSampleFrequency, 192000u);
    EXPECT_EQ(range->MinimumBitsPerSample, 16u);
    // The maximum bits come from the valid bits, so the 32-bit container with 24 valid bits counts
    // as 24.
    EXPECT_EQ(range->MaximumBitsPerSample, 24u);
    EXPECT_EQ(pin.DataFlow, KSPIN_DATAFLOW_IN);
    EXPECT_EQ(*d->Nodes[0].Type, KSNODETYPE_DAC);
    EXPECT_EQ(d->Connections[0].ToNode, 0u);

    // A wildcard range takes my maxima and must name an engine format exactly.
    KSDATARANGE wildcard = {};
    // A bare KSDATARANGE of its own size carries no audio limits, so the filter's own range
    // supplies every value.
    wildcard.FormatSize = sizeof(wildcard);
    wildcard.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
    wildcard.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    // 104 bytes is the size of KSDATAFORMAT_WAVEFORMATEXTENSIBLE: a 64-byte KSDATAFORMAT header
    // followed by a 40-byte WAVEFORMATEXTENSIBLE.
    std::vector<UCHAR> result(104);
    ULONG length = 0;
    // With a zero-length buffer, the call only reports the size it needs (104) and returns buffer
    // overflow, so a caller can size its buffer first.
    EXPECT_EQ(miniport_->DataRangeIntersection(0, &wildcard, pin.DataRanges[0], 0, nullptr, &length),
              STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(length, 104u);
    ASSERT_EQ(miniport_->DataRangeIntersection(0, &wildcard, pin.DataRanges[0], 104, result.data(), &length),
              STATUS_SUCCESS);
    auto* format = reinterpret_cast<KSDATAFORMAT_WAVEFORMATEXTENSIBLE*>(result.data());
    EXPECT_EQ(format->WaveFormatExt.Format.nChannels, 8);
    EXPECT_EQ(format->WaveFormatExt.Format.nSamplesPerSec, 192000u);
    EXPECT_EQ(format->WaveFormatExt.Samples.wValidBitsPerSample, 24);
    // Removing the 8-channel 192 kHz format means the widened maxima no longer name any engine
    // format. The intersection reads the engine's current list, while the descriptor range still
    // claims 8 channels, so the call finds no match.
    engine_->formats.erase(engine_->formats.begin() + 1);
    EXPECT_EQ(miniport_->DataRangeIntersection(0, &wildcard, pin.DataRanges[0], 104, result.data(), &length),
              STATUS_NO_MATCH);

    IMiniportAudioSignalProcessing* modes = nullptr;
    ASSERT_EQ(miniport_->QueryInterface(IID_IMiniportAudioSignalProcessing, reinterpret_cast<PVOID*>(&modes)),
              STATUS_SUCCESS);
    ULONG count = 0;
    // With a null mode array, GetModes only reports how many modes pin 0 has.
    EXPECT_EQ(modes->GetModes(0, nullptr, &count), STATUS_SUCCESS);
    EXPECT_EQ(count, 1u);
    modes->Release();

    ISubdeviceName* name = nullptr;
    ASSERT_EQ(miniport_->QueryInterface(IID_ISubdeviceName, reinterpret_cast<PVOID*>(&name)), STATUS_SUCCESS);
    PCWSTR text = nullptr;
    EXPECT_EQ(name->GetName(&text), STATUS_SUCCESS);
    ASSERT_NE(text, nullptr);
    // A null output pointer is refused as an invalid parameter rather than dereferenced.
    EXPECT_EQ(std::u16string(text), u"SPKOut00Wave");
    EXPECT_EQ(name->GetName(nullptr), STATUS_INVALID_PARAMETER);
    name->Release();
}

// One unit of an engine's signal path: a terminal of the given kind and current endpoint type,
// or (terminal false) a unit of that kind without the terminal interface.
struct PathUnitRow {
    ULONG id;
    ULONG kind;
    bool terminal;
    ULONG type;
};

// One table row for the terminal-id test: the engine direction, its path units in path order, and
// the id GetTerminalPin should report.
struct TerminalIdCase {
    const char* what;
    bool capture;
    std::vector<PathUnitRow> units;
    // kUntouched here means GetTerminalPin succeeds but leaves its output as it was.
    ULONG expected;
};

// Sentinel preloaded into the output of GetTerminalPin. Finding it afterwards proves the call
// wrote nothing.
constexpr ULONG kUntouched = 99;

// Builds one path unit from a row. Rows with terminal false get a PlainUnit with only an id and
// kind. Terminal rows get a terminal node whose single endpoint type is row.type.
PAUDIOUNIT MakePathUnit(const PathUnitRow& row)
{
    if (!row.terminal) {
        return Make<topotest::PlainUnit>(row.id, row.kind);
    }
    // The terminal class is chosen by kind: an input terminal node for UnitKindInputTerminal and
    // an output terminal node for any other kind.
    if (row.kind == UnitKindInputTerminal) {
        auto* unit = Make<CInputTerminalNode>(nullptr, row.id);
        EXPECT_EQ(unit->Init(1, &row.type, 0, nullptr), STATUS_SUCCESS);
        return unit;
    }
    auto* unit = Make<COutputTerminalNode>(nullptr, row.id);
    EXPECT_EQ(unit->Init(0, 1, &row.type, 0, nullptr), STATUS_SUCCESS);
    return unit;
}

// The WaveRT filter names its host-side terminal by unit id: a stream-type terminal of the kind
// that faces the host in the engine's direction; the last one on the path wins.
TEST_F(WaveRTTest, TerminalIdIsTheLastHostSideStreamTerminal)
{
    constexpr ULONG In = UnitKindInputTerminal;
    constexpr ULONG Out = UnitKindOutputTerminal;
    // The host side faces input terminals for render and output terminals for capture. Only
    // stream-type endpoints count, and when two qualify the later one wins (8 over 5). A
    // wrong-direction terminal, a microphone terminal, a unit without the terminal interface, or
    // an empty path each leave the sentinel in place.
    const TerminalIdCase cases[] = {
        {"render: the stream input terminal",
         false,
         {{3, Out, true, EndpointSpeaker}, {5, In, true, EndpointStream}},
         5},
        {"capture: the stream output terminal",
         true,
         {{5, In, true, EndpointStream}, {6, Out, true, EndpointStream}},
         6},
        {"render: the last of two stream terminals",
         false,
         {{5, In, true, EndpointStream}, {8, In, true, EndpointStream}},
         8},
        {"render: a stream output terminal faces the device", false, {{6, Out, true, EndpointStream}}, kUntouched},
        {"capture: a stream input terminal faces the device", true, {{5, In, true, EndpointStream}}, kUntouched},
        {"render: a physical input terminal", false, {{5, In, true, EndpointMic}}, kUntouched},
        {"render: a unit of the kind without the terminal interface", false, {{4, In, false, 0}}, kUntouched},
        {"render: no path units", false, {}, kUntouched},
    };
    for (const TerminalIdCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh engine for every case. InitMiniportOver hands its reference to a new adapter, so
        // no case sees units from an earlier one.
        auto* engine = Make<FakeEngine>(c.capture, EndpointSpeaker);
        engine->formats = {Pcm(2, 48000, 16, 16)};
        for (const PathUnitRow& row : c.units) {
            engine->pathUnits.push_back(MakePathUnit(row));
        }
        ASSERT_EQ(InitMiniportOver(engine), STATUS_SUCCESS);
        ISubdeviceName* subdevice = nullptr;
        ASSERT_EQ(miniport_->QueryInterface(IID_ISubdeviceName, reinterpret_cast<PVOID*>(&subdevice)), STATUS_SUCCESS);
        // Set to the sentinel before every call so that a case expecting no write can tell an
        // unwritten value from one that was written.
        ULONG value = kUntouched;
        EXPECT_EQ(subdevice->GetTerminalPin(&value), STATUS_SUCCESS);
        EXPECT_EQ(value, c.expected);
        subdevice->Release();
    }
}

TEST_F(WaveRTTest, OneStreamAtATime)
{
    MakeEngine(false, {Pcm(2, 48000, 16, 16)});
    ASSERT_EQ(InitMiniport(), STATUS_SUCCESS);
    ASSERT_EQ(Open({}), STATUS_SUCCESS);
    PMINIPORTWAVERTSTREAM second = nullptr;
    std::vector<UCHAR> format = audioengine::MakeWaveFormat({});
    // A second NewStream on a filter that already has an open stream is refused as an invalid
    // device request, whatever format it names.
    EXPECT_EQ(miniport_->NewStream(&second, portStream_, 0, FALSE, reinterpret_cast<PKSDATAFORMAT>(format.data())),
              STATUS_INVALID_DEVICE_REQUEST);
    // Releasing the only reference closes the first stream. stream_ is cleared so TearDown does
    // not release it a second time.
    stream_->Release();
    stream_ = nullptr;
    EXPECT_EQ(Open({}), STATUS_SUCCESS) << "closing the first frees the filter for another";
}

// One layout for ExtractWaveFormat: the total format size, the wave tag and cbSize written into
// the WAVEFORMATEX, and the status expected back.
struct WaveFormatCase {
    const char* what;
    ULONG formatSize;
    WORD tag;
    WORD cbSize;
    NTSTATUS expected;
};

TEST_F(WaveRTTest, WaveFormatMustLieInsideTheRequest)
{
    // Sizes: 82 is a 64-byte header plus an 18-byte WAVEFORMATEX, and 104 is a header plus a
    // 40-byte extensible format. For 90 the wave format sits 8 bytes later, at 72. cbSize must
    // keep the extra bytes inside the given size: 18 + 22 fits in 104, while 18 + 0xFFFF does not
    // fit in 82. An extensible tag needs the full 104. Size 100 is refused even though the 18-byte
    // wave format fits inside it.
    const WaveFormatCase cases[] = {
        {"plain PCM", 82, WAVE_FORMAT_PCM, 0, STATUS_SUCCESS},
        {"extensible", 104, WAVE_FORMAT_EXTENSIBLE, 22, STATUS_SUCCESS},
        {"extensible in the short form", 82, WAVE_FORMAT_EXTENSIBLE, 22, STATUS_INVALID_PARAMETER},
        {"extensible claiming more than its 22 bytes", 104, WAVE_FORMAT_EXTENSIBLE, 200, STATUS_INVALID_PARAMETER},
        {"PCM with extra bytes beyond the format", 82, WAVE_FORMAT_PCM, 0xFFFF, STATUS_INVALID_PARAMETER},
        {"PCM with extra bytes inside the format", 104, WAVE_FORMAT_PCM, 22, STATUS_SUCCESS},
        {"DirectSound form", 90, WAVE_FORMAT_PCM, 0, STATUS_SUCCESS},
        {"odd size", 100, WAVE_FORMAT_PCM, 0, STATUS_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        // Every byte not written below keeps the 0xEE filler, so no field happens to read as zero.
        std::vector<UCHAR> bytes(c.formatSize, 0xEE);
        KSDATAFORMAT header = {};
        header.FormatSize = c.formatSize;
        header.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
        std::memcpy(bytes.data(), &header, sizeof(header));
        // The wave format goes right after the 64-byte header, except in the 90-byte DirectSound
        // case, where it starts at 72.
        ULONG offset = c.formatSize == 90 ? 72 : 64;
        // 2 channels at 48000 Hz, 192000 average bytes per second, block align 4 and 16 bits,
        // followed by the case's cbSize.
        WAVEFORMATEX wave = {c.tag, 2, 48000, 192000, 4, 16, c.cbSize};
        if (offset + sizeof(wave) <= bytes.size()) {
            std::memcpy(bytes.data() + offset, &wave, sizeof(wave));
        }
        EngineFormat out;
        // Only the header's size and major format are set, so the call must depend on nothing else
        // in the header.
        EXPECT_EQ(ExtractWaveFormat(reinterpret_cast<const KSDATAFORMAT*>(bytes.data()), &out), c.expected) << c.what;
        if (NT_SUCCESS(c.expected)) {
            EXPECT_EQ(out.Format.nSamplesPerSec, 48000u) << c.what;
        }
    }
}

TEST_F(WaveRTTest, RenderPositionAdvancesPerPacketAndInterpolates)
{
    // A plain 19200-byte buffer, which is 100 ms at 192 bytes per ms, with no notifications.
    Running(false, 19200, 0);
    std::vector<UCHAR> pattern(size_);
    for (size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = static_cast<UCHAR>(i * 7);
    }
    // The application's data, as the client would write it into the mapped buffer.
    std::memcpy(FakePortStream::Data(mdl_), pattern.data(), pattern.size());
    std::vector<UCHAR> first, second;
    // Each render packet returns the next 1920 bytes the application wrote: first offset 0, then
    // offset 1920.
    RenderPacket(&first);
    RenderPacket(&second);
    EXPECT_EQ(0, std::memcmp(first.data(), pattern.data(), 1920));
    EXPECT_EQ(0, std::memcmp(second.data(), pattern.data() + 1920, 1920));
    // Only the first of the two packets handed to the engine is reported as played. The second
    // stays in flight.
    engine_->Notify(kNotifyTransferDone, 1920);
    EXPECT_EQ(Position(), 1920u);
    // Between transfers the position is interpolated from the clock: 5 ms × 192 = 960 bytes past
    // the reported 1920.
    kmodel::AdvanceMs(5);
    EXPECT_EQ(Position(), 1920u + 960u);
    kmodel::AdvanceMs(50);
    EXPECT_EQ(Position(), 1920u + 1920u) << "never beyond the packet in flight";
    Close();
}

TEST_F(WaveRTTest, AnotherClientsFormatMovesThePositionWithoutNotifications)
{
    // A packet stream with two notifications, so the test can check that bytes from a foreign
    // client fire neither events nor packets.
    Running(false, 19200, 2);
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    ASSERT_EQ(stream_->RegisterNotificationEvent(&event), STATUS_SUCCESS);
    // An ASIO client at 44.1 kHz owns the device now.
    auto* asio = static_cast<StreamClient*>(std::calloc(1, sizeof(StreamClient)));
    asio->Format = Pcm(2, 44100, 16, 16);
    asio->MsPerUrb = 1;
    // The client is allocated with calloc so every field not set here is zero. Timing registers
    // this foreign client with the engine as the one whose transfers now drive the timing.
    engine_->Timing(asio, false);
    for (int i = 0; i < 20; ++i) {
        // A 44.1 kHz stereo millisecond is 176.4 bytes. Nine transfers of 176 and one of 184 add
        // up to 1764 bytes per 10 ms, which keeps 1 ms per transfer.
        engine_->Notify(kNotifyTransferDone, 176 + (i % 10 == 9 ? 8 : 0), nullptr, asio);  // 1 ms of 44.1 kHz
    }
    // 20 whole milliseconds at 192 bytes each.
    EXPECT_EQ(Position(), 20u * 192u);
    // The position moved, but the registered event stays unsignaled and the packet count stays 0.
    // Time from another client's format does not complete this stream's packets.
    EXPECT_EQ(KeReadStateEvent(&event), 0);
    ULONG packets = 99;
    auto* output = StreamAs<IMiniportWaveRTOutputStream>(IID_IMiniportWaveRTOutputStream);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetPacketCount(&packets), STATUS_SUCCESS);
    EXPECT_EQ(packets, 0u);

    // A rate below one byte per millisecond gives nothing to count.
    asio->Format.Format.nAvgBytesPerSec = 500;
    engine_->Timing(asio, false);
    // The 500-byte transfer leaves the position at 20 × 192.
    engine_->Notify(kNotifyTransferDone, 500, nullptr, asio);
    EXPECT_EQ(Position(), 20u * 192u);
    std::free(asio);
    EXPECT_EQ(stream_->UnregisterNotificationEvent(&event), STATUS_SUCCESS);
    Close();
}

TEST_F(WaveRTTest, PacketsSignalEventsAndWritePacketsMustBeNext)
{
    // 3840 bytes split over two notifications gives packets 0 and 1 of 1920 bytes each, so packet
    // numbers map onto the buffer modulo 2.
    Running(false, 3840, 2);  // two packets of 1920 bytes
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    ASSERT_EQ(stream_->RegisterNotificationEvent(&event), STATUS_SUCCESS);
    auto* output = StreamAs<IMiniportWaveRTOutputStream>(IID_IMiniportWaveRTOutputStream);
    ASSERT_NE(output, nullptr);
    // Before anything has played, the next write packet is 1. Packet 2 would run ahead of the
    // buffer (overrun), and packet 0 is already behind it (late).
    EXPECT_EQ(output->SetWritePacket(2, 0, 0), STATUS_DATA_OVERRUN);
    EXPECT_EQ(output->SetWritePacket(0, 0, 0), STATUS_DATA_LATE_ERROR);
    EXPECT_EQ(output->SetWritePacket(1, 0, 0), STATUS_SUCCESS);
    RenderPacket();
    RenderPacket();
    // Reporting the first packet as played signals the registered event and raises the packet
    // count to 1.
    engine_->Notify(kNotifyTransferDone, 1920);
    EXPECT_NE(KeReadStateEvent(&event), 0);
    ULONG packets = 0;
    EXPECT_EQ(output->GetPacketCount(&packets), STATUS_SUCCESS);
    EXPECT_EQ(packets, 1u);
    // The end-of-stream offset must lie within one 1920-byte packet, so 1921 is refused.
    EXPECT_EQ(output->SetWritePacket(2, KSSTREAM_HEADER_OPTIONSF_ENDOFSTREAM, 1921), STATUS_INVALID_PARAMETER)
        << "an end beyond its packet";
    // End of stream 100 bytes into packet 0 (at 0 + 100): the position stops there.
    EXPECT_EQ(output->SetWritePacket(2, KSSTREAM_HEADER_OPTIONSF_ENDOFSTREAM, 100), STATUS_SUCCESS);
    // Once end of stream has been set, no further write packet is accepted.
    EXPECT_EQ(output->SetWritePacket(3, 0, 0), STATUS_INVALID_DEVICE_STATE);
    engine_->Notify(kNotifyTransferDone, 1920);
    // Packet 2 reuses buffer offset 0, so the end of stream lands at play offset 100.
    RenderPacket();
    // Interpolation alone would carry the position 1728 bytes into packet 2. It stops at the
    // end-of-stream offset of 100 instead, and further time never moves it past that.
    kmodel::AdvanceMs(9);
    EXPECT_EQ(Position(), 100u);
    kmodel::AdvanceMs(9);
    EXPECT_LE(Position(), 100u);
    // After the stream reaches its end, a second registration of the same event fails and
    // unregistering it reports that it is not found.
    EXPECT_EQ(stream_->RegisterNotificationEvent(&event), STATUS_UNSUCCESSFUL) << "twice: taken off";
    EXPECT_EQ(stream_->UnregisterNotificationEvent(&event), STATUS_NOT_FOUND);
    Close();
}

TEST_F(WaveRTTest, WritePacketCallsServeOnlyPacketStreamsAndRefuseMissingOutputsFirst)
{
    // A plain buffer has no packets, so the packet-stream calls report not supported.
    Running(false, 19200, 0);  // no notifications asked for: not a packet stream
    auto* output = StreamAs<IMiniportWaveRTOutputStream>(IID_IMiniportWaveRTOutputStream);
    ASSERT_NE(output, nullptr);
    ULONG packets = 0;
    KSAUDIO_PRESENTATION_POSITION position = {};
    EXPECT_EQ(output->GetPacketCount(&packets), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(output->SetWritePacket(1, 0, 0), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(output->GetOutputStreamPresentationPosition(&position), STATUS_NOT_SUPPORTED);
    // The null-pointer check comes before the packet-stream check, so a null output is an invalid
    // parameter even on this plain stream.
    EXPECT_EQ(output->GetPacketCount(nullptr), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(output->GetOutputStreamPresentationPosition(nullptr), STATUS_INVALID_PARAMETER);
    Close();
}

TEST_F(WaveRTTest, ReadPacketsServeOnlyPacketStreamsAndRefuseMissingOutputsFirst)
{
    // Capture with a plain buffer: read packets are not supported.
    Running(true, 19200, 0);
    auto* input = StreamAs<IMiniportWaveRTInputStream>(IID_IMiniportWaveRTInputStream);
    ASSERT_NE(input, nullptr);
    struct {
        ULONG packet;
        DWORD flags;
        ULONG64 counter;
        BOOL more;
    } read = {};
    EXPECT_EQ(input->GetReadPacket(&read.packet, &read.flags, &read.counter, &read.more), STATUS_NOT_SUPPORTED);
    // A null flags pointer is refused as an invalid parameter before the not-supported answer, in
    // the same way the render calls check first.
    EXPECT_EQ(input->GetReadPacket(&read.packet, nullptr, &read.counter, &read.more), STATUS_INVALID_PARAMETER);
    Close();
}

TEST_F(WaveRTTest, NotificationCountMustFitTheBuffer)
{
    MakeEngine(false, {Pcm(2, 48000, 16, 16)});
    ASSERT_EQ(InitMiniport(), STATUS_SUCCESS);
    ASSERT_EQ(Open({}), STATUS_SUCCESS);
    PMDL mdl = nullptr;
    ULONG size = 0, offset = 0;
    MEMORY_CACHING_TYPE cache;
    // A count of zero notifications is refused.
    EXPECT_EQ(stream_->AllocateBufferWithNotification(0, 4096, &mdl, &size, &offset, &cache), STATUS_INVALID_PARAMETER);
    // 4096 bytes over 1024 notifications leaves 4 bytes each, one frame of this format. 1025 would
    // leave each notification less than that, and is refused.
    EXPECT_EQ(stream_->AllocateBufferWithNotification(1025, 4096, &mdl, &size, &offset, &cache),
              STATUS_INVALID_PARAMETER);
    EXPECT_EQ(stream_->AllocateBufferWithNotification(1024, 4096, &mdl, &size, &offset, &cache), STATUS_SUCCESS);
    stream_->FreeBufferWithNotification(mdl, size);
    // A zero-byte plain buffer fails, so after the free above the stream has no buffer.
    EXPECT_EQ(stream_->AllocateAudioBuffer(0, &mdl, &size, &offset, &cache), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(stream_->SetState(KSSTATE_ACQUIRE), STATUS_SUCCESS);
    EXPECT_EQ(stream_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    // Without a buffer the stream cannot enter RUN. It also registers no client with the engine,
    // as the next line checks.
    EXPECT_EQ(stream_->SetState(KSSTATE_RUN), STATUS_UNSUCCESSFUL) << "no buffer";
    EXPECT_EQ(engine_->client, nullptr);
}

// The cyclic buffer holds at most two seconds of the stream's format: larger requests get that
// size as the actual size, and a buffer that cannot be had even then fails cleanly.
TEST_F(WaveRTTest, CyclicBufferIsClampedToTwoSeconds)
{
    MakeEngine(false, {Pcm(2, 48000, 16, 16)});
    ASSERT_EQ(InitMiniport(), STATUS_SUCCESS);
    ASSERT_EQ(Open({}), STATUS_SUCCESS);
    // Two seconds of 48 kHz 16-bit stereo: 2 × 48000 × 4 = 384000 bytes.
    constexpr ULONG kTwoSeconds = 2 * 48000 * 4;
    // Requests above two seconds get 384000, with or without notifications. Requests at or below
    // it are kept. A 1-byte request is raised to 4096. portStream_->requested shows that the
    // clamped size, not the original request, is what is asked of the port stream.
    struct Case {
        ULONG notifications;
        ULONG requested;
        ULONG actual;
    } cases[] = {
        {0, 0xFFFFFFFF, kTwoSeconds},
        {1, 0xFFFFFFFF, kTwoSeconds},
        {4, 0x80000000, kTwoSeconds},
        {0, kTwoSeconds, kTwoSeconds},
        {2, 19200, 19200},
        {0, 1, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.notifications << " notifications, " << c.requested << " bytes");
        PMDL mdl = nullptr;
        ULONG size = 0, offset = 0;
        MEMORY_CACHING_TYPE cache;
        NTSTATUS status = c.notifications ? stream_->AllocateBufferWithNotification(c.notifications, c.requested, &mdl,
                                                                                    &size, &offset, &cache)
                                          : stream_->AllocateAudioBuffer(c.requested, &mdl, &size, &offset, &cache);
        ASSERT_EQ(status, STATUS_SUCCESS);
        EXPECT_EQ(size, c.actual);
        EXPECT_EQ(portStream_->requested.back(), c.actual);
        if (c.notifications) {
            stream_->FreeBufferWithNotification(mdl, size);
        } else {
            stream_->FreeAudioBuffer(mdl, size);
        }
    }
    // No memory for even the clamped size, or pages that fall short of it: a clean failure.
    PMDL mdl = nullptr;
    ULONG size = 0, offset = 0;
    MEMORY_CACHING_TYPE cache;
    // The port stream cannot supply the clamped size. Both kinds of allocation fail instead of
    // falling back to something smaller.
    portStream_->limit = kTwoSeconds - 1;
    EXPECT_EQ(stream_->AllocateAudioBuffer(0xFFFFFFFF, &mdl, &size, &offset, &cache), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(stream_->AllocateBufferWithNotification(2, 0xFFFFFFFF, &mdl, &size, &offset, &cache),
              STATUS_UNSUCCESSFUL);
    portStream_->limit = ~SIZE_T{0};
    // The port stream returns pages 4096 bytes short of the request. The stream rejects the buffer
    // and frees it exactly once, which the freed counter shows.
    portStream_->shortBy = 4096;
    int freed = portStream_->freed;
    EXPECT_EQ(stream_->AllocateAudioBuffer(0xFFFFFFFF, &mdl, &size, &offset, &cache), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(portStream_->freed, freed + 1);
    portStream_->shortBy = 0;
    EXPECT_EQ(stream_->SetState(KSSTATE_ACQUIRE), STATUS_SUCCESS);
    EXPECT_EQ(stream_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    EXPECT_EQ(stream_->SetState(KSSTATE_RUN), STATUS_UNSUCCESSFUL) << "no buffer";
}

TEST_F(WaveRTTest, CaptureStoresTheDeviceData)
{
    // 9600 bytes holds ten 5 ms capture transfers of 960 bytes.
    Running(true, 9600, 0);
    std::vector<UCHAR> packet(960);
    for (size_t i = 0; i < packet.size(); ++i) {
        packet[i] = static_cast<UCHAR>(i ^ 0x5A);
    }
    // Twelve transfers write 11520 bytes. The 11th and 12th wrap around to offsets 0 and 960 of
    // the 9600-byte buffer.
    for (int i = 0; i < 12; ++i) {  // wraps the 9600-byte buffer
        engine_->Notify(kNotifyCaptureData, 960, packet.data());
        engine_->Notify(kNotifyTransferDone, 960);
    }
    const UCHAR* buffer = FakePortStream::Data(mdl_);
    EXPECT_EQ(0, std::memcmp(buffer, packet.data(), 960));
    EXPECT_EQ(0, std::memcmp(buffer + 1920, packet.data(), 960));
    // A transfer's bytes are counted only when the next transfer completes, so 11 of the 12 count:
    // 11 × 960 = 10560, and 10560 mod 9600 = 960. No time has passed since, so nothing is
    // interpolated.
    EXPECT_EQ(Position(), (11u * 960u) % size_);
    Close();
}

TEST(WaveRTTimeBase, CounterScalingNeverOverflows)
{
    // A frequency of 10 MHz, so a 10 µs unit is 100 ticks.
    const ULONG64 frequency = 10000000;
    // The largest signed 64-bit count, times 100000, does not fit in 64 bits. The reference is
    // computed in 128 bits and must equal the function's 64-bit result, which is the count divided
    // by 100: 92233720368547758.
    const ULONG64 counter = 0x7FFFFFFFFFFFFFFFull;
    unsigned __int128 exact = static_cast<unsigned __int128>(counter) * 100000 / frequency;
    EXPECT_EQ(PerformanceCounterTo10us(counter, frequency), static_cast<ULONG64>(exact));
    // Truncating: 12345 × 100000 / 3000000 = 411.5, which becomes 411.
    EXPECT_EQ(PerformanceCounterTo10us(12345, 3000000), 12345ull * 100000 / 3000000);
}

// A client's wave-format range against mine (8 channels, 44.1-192 kHz, 16-24 bits): the result
// takes the smaller maxima and must then name an engine format.
struct IntersectionCase {
    const char* what;
    ULONG channels;
    ULONG minRate, maxRate;
    ULONG minBits, maxBits;
    ULONG formatSize;
    const GUID* specifier;
    NTSTATUS expected;
    // The sample rate expected in the resulting format. It is only checked when the expected
    // status is success.
    DWORD rate;  // of the result
};

TEST_F(WaveRTTest, ClientRangesIntersectWithTheSmallerMaxima)
{
    // Stereo formats at both ends of my ranges, so that a result outside the client's range
    // would find an engine format.
    MakeEngine(false, {Pcm(2, 44100, 16, 16), Pcm(2, 48000, 16, 16), Pcm(2, 48000, 32, 24), Pcm(2, 192000, 16, 16),
                       Pcm(8, 192000, 32, 24)});
    // Both filter ranges come from the engine formats listed above: up to 8 channels, 44100 to
    // 192000 Hz and 16 to 24 bits.
    ASSERT_EQ(InitMiniport(), STATUS_SUCCESS);
    PPCFILTER_DESCRIPTOR d = nullptr;
    ASSERT_EQ(miniport_->GetDescription(&d), STATUS_SUCCESS);
    PKSDATARANGE mine = d->Pins[0].KsPinDescriptor.DataRanges[0];
    const GUID& wave = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
    // 88 is the size of KSDATARANGE_AUDIO, and 64 is only the base KSDATARANGE, hence the
    // short-range case. 8 to 48000 Hz gives 48000, the smaller of the two maximum rates. Up to
    // 384000 gives 192000. Ranges that do not overlap give no match. A DirectSound specifier is
    // not supported.
    const IntersectionCase cases[] = {
        {"stereo up to 48 kHz", 2, 8000, 48000, 8, 16, 88, &wave, STATUS_SUCCESS, 48000},
        {"stereo from 44.1 kHz up", 2, 44100, 384000, 16, 16, 88, &wave, STATUS_SUCCESS, 192000},
        {"rates above mine", 2, 200000, 384000, 16, 16, 88, &wave, STATUS_NO_MATCH, 0},
        {"rates below mine", 2, 8000, 22050, 16, 16, 88, &wave, STATUS_NO_MATCH, 0},
        {"bits above mine", 2, 8000, 48000, 32, 32, 88, &wave, STATUS_NO_MATCH, 0},
        {"bits below mine", 2, 8000, 48000, 8, 8, 88, &wave, STATUS_NO_MATCH, 0},
        {"short range", 2, 8000, 48000, 8, 16, 64, &wave, STATUS_INVALID_PARAMETER, 0},
        {"DirectSound", 2, 8000, 48000, 8, 16, 88, &KSDATAFORMAT_SPECIFIER_DSOUND, STATUS_NOT_SUPPORTED, 0},
    };
    for (const auto& c : cases) {
        KSDATARANGE_AUDIO client = {};
        // The format size decides how much of the client range is read, so 64 cuts it off before
        // the audio limits.
        client.DataRange.FormatSize = c.formatSize;
        client.DataRange.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
        client.DataRange.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
        client.DataRange.Specifier = *c.specifier;
        client.MaximumChannels = c.channels;
        client.MinimumSampleFrequency = c.minRate;
        client.MaximumSampleFrequency = c.maxRate;
        client.MinimumBitsPerSample = c.minBits;
        client.MaximumBitsPerSample = c.maxBits;
        std::vector<UCHAR> result(104);
        ULONG length = 0;
        ASSERT_EQ(miniport_->DataRangeIntersection(0, &client.DataRange, mine, 104, result.data(), &length), c.expected)
            << c.what;
        if (NT_SUCCESS(c.expected)) {
            auto* format = reinterpret_cast<KSDATAFORMAT_WAVEFORMATEXTENSIBLE*>(result.data());
            EXPECT_EQ(length, 104u) << c.what;
            EXPECT_EQ(format->DataFormat.FormatSize, 104u) << c.what;
            EXPECT_EQ(format->DataFormat.Specifier, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX) << c.what;
            // The sample size is the block align: 2 channels × 2 bytes.
            EXPECT_EQ(format->DataFormat.SampleSize, 4u) << c.what;
            // The result takes the smaller maximum channel count: 2 from the client against 8 from
            // the filter.
            EXPECT_EQ(format->WaveFormatExt.Format.nChannels, 2) << c.what;
            EXPECT_EQ(format->WaveFormatExt.Format.nSamplesPerSec, c.rate) << c.what;
        }
    }
}

// The signal-processing-mode attributes after a stream's format (at byte 104 of the extensible
// format): only complete 40-byte mode attributes pass.
struct AttributeCase {
    const char* what;
    size_t offset;
    ULONG value;
    NTSTATUS expected;
};

// The RAW-mode format adds an 8-byte list header at offset 104, whose first field is the list
// size. A 40-byte attribute follows at 112 and begins with its own size. Offset 120 falls inside
// the attribute's identifying GUID, so overwriting it turns it into another attribute. The list
// must cover header plus attribute. An attribute size below 24 is not supported, and exactly 24
// leaves out the mode.
TEST_F(WaveRTTest, NewStreamValidatesTheModeAttributes)
{
    MakeEngine(false, {Pcm(2, 48000, 16, 16)});
    ASSERT_EQ(InitMiniport(), STATUS_SUCCESS);
    const AttributeCase cases[] = {
        {"RAW mode", 0, 0, STATUS_SUCCESS},
        {"list shorter than its header", 104, 4, STATUS_INVALID_PARAMETER},
        {"list shorter than the attribute", 104, 8 + 30, STATUS_INVALID_PARAMETER},
        {"attribute below 24 bytes", 112, 20, STATUS_NOT_SUPPORTED},
        {"bare attribute header", 112, 24, STATUS_INVALID_PARAMETER},
        {"another attribute", 120, 0x12345678, STATUS_NOT_SUPPORTED},
    };
    for (const auto& c : cases) {
        audioengine::WaveFormatSpec wanted;
        wanted.processingMode = &AUDIO_SIGNALPROCESSINGMODE_RAW;
        std::vector<UCHAR> format = audioengine::MakeWaveFormat(wanted);
        // Confirms the layout the case offsets depend on: 104 + 8 + 40.
        ASSERT_EQ(format.size(), 104u + 8u + 40u);
        // The RAW case writes nothing, so the format keeps its valid mode attribute.
        if (c.offset) {
            std::memcpy(format.data() + c.offset, &c.value, sizeof(c.value));
        }
        PMINIPORTWAVERTSTREAM stream = nullptr;
        EXPECT_EQ(miniport_->NewStream(&stream, portStream_, 0, FALSE, reinterpret_cast<PKSDATAFORMAT>(format.data())),
                  c.expected)
            << c.what;
        if (stream) {
            stream->Release();
        }
    }
}

// The filter's automation table has one property, in set KSPROPSETID_QyxPrivate, and it returns
// the adapter's engine info.
TEST_F(WaveRTTest, FilterPropertyAnswersTheEngineInfo)
{
    MakeEngine(false, {Pcm(2, 48000, 16, 16)});
    // Test values copied from the adapter. The handler must return them unchanged.
    hal_->engineInfo.CapabilityMask = 0xABCD;
    hal_->engineInfo.Options = kEngineOptionAsio;
    ASSERT_EQ(InitMiniport(), STATUS_SUCCESS);
    PPCFILTER_DESCRIPTOR d = nullptr;
    ASSERT_EQ(miniport_->GetDescription(&d), STATUS_SUCCESS);
    ASSERT_NE(d->AutomationTable, nullptr);
    ASSERT_EQ(d->AutomationTable->PropertyCount, 1u);
    const PCPROPERTY_ITEM& item = d->AutomationTable->Properties[0];
    EXPECT_EQ(*item.Set, KSPROPSETID_QyxPrivate);
    EXPECT_EQ(item.Id, kQyxPropertyEngineInfo);
    // 31 is one byte short of the 32 bytes of EngineInfo, so the handler must refuse it. 32 is the
    // exact size.
    for (ULONG size : {31u, 32u}) {
        std::vector<UCHAR> value(size);
        PCPROPERTY_REQUEST request = {};
        request.MajorTarget = miniport_;
        // A node of ULONG(-1) makes this a filter-level request rather than a node property.
        request.Node = ULONG(-1);
        request.PropertyItem = &item;
        request.Verb = KSPROPERTY_TYPE_GET;
        request.ValueSize = size;
        request.Value = value.data();
        if (size < sizeof(EngineInfo)) {
            EXPECT_EQ(item.Handler(&request), STATUS_INVALID_DEVICE_REQUEST);
            continue;
        }
        ASSERT_EQ(item.Handler(&request), STATUS_SUCCESS);
        // On success the handler reports the size it wrote in ValueSize.
        EXPECT_EQ(request.ValueSize, 32u);
        EngineInfo info = {};
        std::memcpy(&info, value.data(), sizeof(info));
        EXPECT_EQ(info.CapabilityMask, 0xABCDu);
        EXPECT_EQ(info.Options, kEngineOptionAsio);
    }
}

// Capture packets of 1920 bytes (two per buffer): each finished packet is read once, and its
// time is when its first byte arrived.
TEST_F(WaveRTTest, ReadPacketsComeOnceWithTheirArrivalTime)
{
    // Moving the clock to 1 s first keeps the expected counter (now minus 12 ms) well above zero.
    kmodel::AdvanceMs(1000);  // counter values well above the packets' age
    Running(true, 3840, 2);
    auto* input = StreamAs<IMiniportWaveRTInputStream>(IID_IMiniportWaveRTInputStream);
    ASSERT_NE(input, nullptr);
    ULONG packet = 99;
    DWORD flags = 1;
    ULONG64 counter = 0;
    BOOL more = TRUE;
    // No packet has completed yet: the call reports the device not ready instead of returning a
    // stale packet.
    EXPECT_EQ(input->GetReadPacket(&packet, &flags, &counter, &more), STATUS_DEVICE_NOT_READY) << "nothing yet";
    std::vector<UCHAR> data(960);
    auto capture = [&](int packets) {
        for (int i = 0; i < packets; ++i) {
            engine_->Notify(kNotifyCaptureData, 960, data.data());
            engine_->Notify(kNotifyTransferDone, 960);
        }
    };
    LARGE_INTEGER frequency;
    // The stream counts a transfer's bytes when the next one is done: 3 transfers fill packet 0.
    for (ULONG expected : {0u, 1u}) {
        // The first pass runs three transfers, so two count (1920 bytes) and packet 0 is complete.
        // The second runs two more, so four count (3840 bytes) and packet 1 is complete. Each pass
        // then moves the clock 2 ms.
        capture(expected == 0 ? 3 : 2);
        kmodel::AdvanceMs(2);
        ASSERT_EQ(input->GetReadPacket(&packet, &flags, &counter, &more), STATUS_SUCCESS) << expected;
        EXPECT_EQ(packet, expected);
        EXPECT_EQ(flags, 0u);
        EXPECT_FALSE(more);
        // Packet 0's first byte came 1920 bytes (10 ms) before the end of what was counted, plus
        // the 2 ms (384 bytes) interpolated since the last transfer.
        LONG64 now = KeQueryPerformanceCounter(&frequency).QuadPart;
        // Both packets are expected at now minus 12 ms: 10 ms for the 1920 counted bytes and 2 ms
        // interpolated since the last transfer.
        EXPECT_EQ(static_cast<LONG64>(counter), now - frequency.QuadPart * 12 / 1000) << expected;
        // A packet already returned is not returned again.
        EXPECT_EQ(input->GetReadPacket(&packet, &flags, &counter, &more), STATUS_DEVICE_NOT_READY) << expected;
    }
    Close();
}

TEST_F(WaveRTTest, PresentationPositionCountsPlayedBlocks)
{
    // A packet stream of two 1920-byte packets, so presentation positions can be checked against
    // packet ends.
    Running(false, 3840, 2);
    auto* output = StreamAs<IMiniportWaveRTOutputStream>(IID_IMiniportWaveRTOutputStream);
    ASSERT_NE(output, nullptr);
    RenderPacket();
    RenderPacket();
    engine_->Notify(kNotifyTransferDone, 1920);
    kmodel::AdvanceMs(5);
    KSAUDIO_PRESENTATION_POSITION position = {};
    ASSERT_EQ(output->GetOutputStreamPresentationPosition(&position), STATUS_SUCCESS);
    // Blocks are bytes divided by the block align of 4: (1920 + 960) / 4 = 720.
    EXPECT_EQ(position.u64PositionInBlocks, (1920u + 960u) / 4u) << "one packet and 5 ms of the next";
    // The counter returned is the current one, taken when the position is read.
    EXPECT_EQ(static_cast<LONG64>(position.u64QPCPosition), KeQueryPerformanceCounter(nullptr).QuadPart);
    kmodel::AdvanceMs(50);
    ASSERT_EQ(output->GetOutputStreamPresentationPosition(&position), STATUS_SUCCESS);
    // Capped at the end of the second packet handed out: 3840 / 4 = 960 blocks.
    EXPECT_EQ(position.u64PositionInBlocks, 3840u / 4u) << "never beyond the packet in flight";
    Close();
}

TEST_F(WaveRTTest, SetFormatTakesAnEngineFormatOnlyWhileNotRunning)
{
    Running(false, 19200, 0);
    audioengine::WaveFormatSpec wanted;
    wanted.sampleRate = 44100;
    std::vector<UCHAR> cd = audioengine::MakeWaveFormat(wanted);
    // A running stream refuses a format change, even to a format the engine offers.
    EXPECT_EQ(stream_->SetFormat(reinterpret_cast<PKSDATAFORMAT>(cd.data())), STATUS_UNSUCCESSFUL) << "running";
    ASSERT_EQ(stream_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    wanted.sampleRate = 96000;
    std::vector<UCHAR> unknown = audioengine::MakeWaveFormat(wanted);
    // 96 kHz is not among the engine's formats (48000 and 44100), so it is refused while paused.
    EXPECT_EQ(stream_->SetFormat(reinterpret_cast<PKSDATAFORMAT>(unknown.data())), STATUS_INVALID_PARAMETER);
    ASSERT_EQ(stream_->SetFormat(reinterpret_cast<PKSDATAFORMAT>(cd.data())), STATUS_SUCCESS);
    ASSERT_EQ(stream_->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_NE(engine_->client, nullptr);
    // Going back to RUN registers a client that carries the new format: 44100 × 4 = 176400 average
    // bytes per second.
    EXPECT_EQ(engine_->client->Format.Format.nSamplesPerSec, 44100u) << "the client runs the new format";
    EXPECT_EQ(engine_->client->Format.Format.nAvgBytesPerSec, 44100u * 4u);
    Close();
}

// One direction and endpoint type, with the node type the filter should show for them.
struct NodeCase {
    bool capture;
    ULONG endpointType;
    const GUID* node;
};

TEST_F(WaveRTTest, NodeFollowsDirectionAndEndpointType)
{
    // Render on a speaker endpoint shows a DAC node and render on S/PDIF an S/PDIF interface node.
    // Capture shows an ADC even on an S/PDIF endpoint.
    const NodeCase cases[] = {
        {false, EndpointSpeaker, &KSNODETYPE_DAC},
        {false, EndpointSpdif, &KSNODETYPE_SPDIF_INTERFACE},
        {true, EndpointSpdif, &KSNODETYPE_ADC},
    };
    for (const NodeCase& c : cases) {
        auto* engine = Make<FakeEngine>(c.capture, c.endpointType);
        engine->formats = {Pcm(2, 48000, 16, 16)};
        ASSERT_EQ(InitMiniportOver(engine), STATUS_SUCCESS);
        PPCFILTER_DESCRIPTOR d = nullptr;
        ASSERT_EQ(miniport_->GetDescription(&d), STATUS_SUCCESS);
        EXPECT_EQ(*d->Nodes[0].Type, *c.node) << c.capture << " " << c.endpointType;
        // The streaming pin's data flow follows the direction: IN for render, OUT for capture.
        EXPECT_EQ(d->Pins[0].KsPinDescriptor.DataFlow, c.capture ? KSPIN_DATAFLOW_OUT : KSPIN_DATAFLOW_IN);
    }
}

TEST_F(WaveRTTest, SignalProcessingModesAreRawOnly)
{
    MakeEngine(false, {Pcm(2, 48000, 16, 16)});
    ASSERT_EQ(InitMiniport(), STATUS_SUCCESS);
    IMiniportAudioSignalProcessing* processing = nullptr;
    ASSERT_EQ(miniport_->QueryInterface(IID_IMiniportAudioSignalProcessing, reinterpret_cast<PVOID*>(&processing)),
              STATUS_SUCCESS);
    GUID modes[2] = {};
    ULONG count = 0;
    // A zero-capacity array is too small. The count is still set to the one mode, so a caller
    // knows what to allocate.
    EXPECT_EQ(processing->GetModes(0, modes, &count), STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 1u);
    count = 2;
    ASSERT_EQ(processing->GetModes(0, modes, &count), STATUS_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(modes[0], AUDIO_SIGNALPROCESSINGMODE_RAW);
    // Only pin 0, the streaming pin, has modes. Pin 1 is refused.
    EXPECT_EQ(processing->GetModes(1, modes, &count), STATUS_NOT_SUPPORTED) << "only the streaming pin";
    EXPECT_EQ(processing->GetModes(0, modes, nullptr), STATUS_INVALID_PARAMETER);
    processing->Release();
}

// Streams register with the engine by direction: capture in 5 ms URBs, three of them; render in
// 10 ms URBs, two; and the hardware latency is fixed.
TEST_F(WaveRTTest, ClientsRegisterByDirection)
{
    // Runs capture first, then render, on fresh objects each time, and checks the client each
    // direction registers and the fixed latency.
    for (bool capture : {true, false}) {
        SCOPED_TRACE(capture ? "capture" : "render");
        // Before the second pass, the whole capture stack is closed and released, and stream_,
        // miniport_ and engine_ are cleared. Otherwise TearDown would release them a second time.
        if (stream_) {
            Close();
            stream_->Release();
            stream_ = nullptr;
            miniport_->Release();
            miniport_ = nullptr;
            engine_->Release();
            engine_ = nullptr;
            hal_->Release();
            // A new adapter, so that Running's MakeEngine adds the render engine to an adapter
            // that does not still hold the capture engine.
            hal_ = Make<FakeHal>(nullptr);
        }
        Running(capture, 9600, 0);
        // Capture registers three 5 ms URBs and render two 10 ms URBs.
        EXPECT_EQ(engine_->client->MsPerUrb, capture ? 5u : 10u);
        EXPECT_EQ(engine_->client->UrbCount, capture ? 3u : 2u);
        KSRTAUDIO_HWLATENCY latency = {};
        stream_->GetHWLatency(&latency);
        EXPECT_EQ(latency.FifoSize, 32u);
        EXPECT_EQ(latency.ChipsetDelay, 0u);
        EXPECT_EQ(latency.CodecDelay, 4u);
    }
    Close();
}

// Three capture transfers, then the position is read with no time passed since the last one.
TEST_F(WaveRTTest, CapturePositionMovesOnlyWithinTheLastPacket)
{
    Running(true, 9600, 0);
    std::vector<UCHAR> packet(960);
    for (int i = 0; i < 3; ++i) {
        engine_->Notify(kNotifyCaptureData, 960, packet.data());
        engine_->Notify(kNotifyTransferDone, 960);
    }
    const ULONG64 base = Position();
    kmodel::AdvanceMs(2);
    // Interpolation moves the capture position at the format's rate, 2 ms × 192 = 384 bytes.
    EXPECT_EQ(Position(), base + 384u) << "2 ms at 192 bytes per ms";
    kmodel::AdvanceMs(50);
    // The interpolated capture position stops at the end of the latest 960-byte transfer, which
    // has arrived but is not yet counted.
    EXPECT_EQ(Position(), base + 960u) << "never beyond the packet that arrived";
    Close();
}

TEST_F(WaveRTTest, ContentIdGoesToTheEngine)
{
    Running(false, 19200, 0);
    IDrmAudioStream* drm = nullptr;
    ASSERT_EQ(stream_->QueryInterface(IID_IDrmAudioStream, reinterpret_cast<PVOID*>(&drm)), STATUS_SUCCESS);
    // The macro declares a DRMRIGHTS named rights holding default values.
    DEFINE_DRMRIGHTS_DEFAULT(rights);
    EXPECT_EQ(drm->SetContentId(7, &rights), STATUS_SUCCESS);
    // The content id passed to the stream is forwarded unchanged to the engine.
    EXPECT_EQ(engine_->lastContentId, 7u);
    drm->Release();
    Close();
}

}  // namespace
