/*
 * Exercises CStreamEngine through a fixture that creates one engine per test in non-paged pool,
 * takes a reference, and calls Init(0); tear-down drops that reference. The tests cover the name
 * limit and processing in blocks through added processors and the A and B sink slots. They also
 * cover refusal of partial frames or a missing format, pass-through of PCM the engine cannot
 * convert, and acquired-client ordering. The rest check format matching, indexed reads, reference
 * release, and callback registration. The recording processor and sinks count references instead
 * of freeing themselves, so tests can check the engine's AddRef and Release balance.
 */
#include "StreamEngine.h"

#include <gtest/gtest.h>
#include <kmodel.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DriverTestFixture.h"
#include "TestFormats.h"

namespace {

// The engine's formats here: PCM at 48 kHz, every container bit valid.
EngineFormat PcmFormat(USHORT channels, USHORT bits) { return drivertest::PcmFormat(channels, 48000, bits, bits); }

// What the test's processors and sinks share: a reference count the test reads, and start and
// reset steps that do nothing.
template <typename Interface>
class CountedMember : public Interface {
public:
    // Every interface query is refused; only the counted methods below matter to the tests.
    NTSTATUS QueryInterface(REFIID, PVOID*) override { return STATUS_INVALID_PARAMETER; }
    // AddRef and Release just move the count and never delete: the objects are fixture members,
    // not heap objects.
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    NTSTATUS ReservedOne() override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS ReservedTwo() override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS Start(const EngineFormat*) override { return STATUS_SUCCESS; }
    NTSTATUS Reset() override { return STATUS_SUCCESS; }

    ULONG refs = 0;
};

// A processor that records the blocks it sees and scales channel 0 by a gain.
class RecordingProcessor : public CountedMember<IAudioProcessor> {
public:
    // The engine hands the data as an array of float plane pointers; only plane 0 is scaled, so
    // channel 1 shows whether a block was left alone.
    NTSTATUS Process(const EngineFormat*, PVOID data, ULONG frames) override
    {
        blocks.push_back(frames);
        auto** planes = static_cast<FLOAT**>(data);
        for (ULONG i = 0; i < frames; ++i)
            planes[0][i] *= gain;
        // failAt is the 1-based block number that fails. Zero never matches because the size is at
        // least 1 after the push.
        return blocks.size() == failAt ? STATUS_UNSUCCESSFUL : STATUS_SUCCESS;
    }
    NTSTATUS Stop() override { return STATUS_SUCCESS; }

    FLOAT gain = 1.0f;
    size_t failAt = 0;
    std::vector<ULONG> blocks;
};

// A sink that records which of its two data slots the engine called.
class RecordingSink : public CountedMember<IStreamSink> {
public:
    // Each slot records its own letter, so a test can tell whether the engine called ProcessA or
    // ProcessB.
    NTSTATUS ProcessA(const EngineFormat*, PVOID, ULONG frames) override
    {
        calls.push_back({'A', frames});
        return STATUS_SUCCESS;
    }
    NTSTATUS ProcessB(const EngineFormat*, PVOID, ULONG frames) override
    {
        calls.push_back({'B', frames});
        return STATUS_SUCCESS;
    }
    std::vector<std::pair<char, ULONG>> calls;
};

class StreamEngineTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        // Allocated with the pool and tag overloads of new. The reference taken next is the one
        // TearDown releases.
        engine = new (NonPagedPoolNx, PoolTag("Stre")) CStreamEngine(nullptr, 1);
        ASSERT_NE(engine, nullptr);
        engine->AddRef();
        ASSERT_EQ(engine->Init(0), STATUS_SUCCESS);
    }
    void TearDown() override
    {
        engine->Release();
        DriverTest::TearDown();
    }
    RecordingProcessor processor;  // these outlive the engine
    RecordingSink sinkA, sinkB;
    CStreamEngine* engine = nullptr;
};

// Fifty UTF-16 characters are accepted and read back whole; fifty-one are refused with
// STATUS_INVALID_PARAMETER.
TEST_F(StreamEngineTest, NameOfFiftyCharactersFitsAndFiftyOneDoesNot)
{
    std::u16string fifty(50, u'x');
    EXPECT_EQ(engine->SetName(fifty.c_str()), STATUS_SUCCESS);
    // The 100-character buffer leaves room beyond the fifty characters and their terminator.
    WCHAR name[100] = {};
    EXPECT_EQ(engine->GetName(name), STATUS_SUCCESS);
    EXPECT_EQ(std::u16string(name), fifty);
    EXPECT_EQ(engine->SetName((fifty + u"y").c_str()), STATUS_INVALID_PARAMETER);
}

TEST_F(StreamEngineTest, ProcessingRunsInBlocksOfAtMost512Frames)
{
    ASSERT_EQ(engine->AllocateDspBuffers(), STATUS_SUCCESS);
    ASSERT_EQ(engine->AddDspObject(&processor), STATUS_SUCCESS);
    engine->SetCurrentFormat(PcmFormat(2, 16));
    std::vector<int16_t> buffer(2000, 1000);
    processor.gain = 0.5f;
    // 4000 bytes of 4-byte stereo frames is 1000 frames, processed as 512 then 1000 - 512 = 488.
    EXPECT_EQ(engine->ProcessAll(buffer.data(), 4000), STATUS_SUCCESS);
    EXPECT_EQ(processor.blocks, (std::vector<ULONG>{512, 488}));
    // At gain 0.5, channel 0 goes from 1000 to 500. Index 1998 is channel 0 of the last frame, so
    // the second block was written back too.
    EXPECT_EQ(buffer[0], 500);   // channel 0 scaled
    EXPECT_EQ(buffer[1], 1000);  // channel 1 untouched
    EXPECT_EQ(buffer[1998], 500);
}

TEST_F(StreamEngineTest, SinksSeeEveryBlockThroughTheirOwnSlot)
{
    ASSERT_EQ(engine->AllocateDspBuffers(), STATUS_SUCCESS);
    ASSERT_EQ(engine->AddSinkA(&sinkA), STATUS_SUCCESS);
    ASSERT_EQ(engine->AddSinkB(&sinkB), STATUS_SUCCESS);
    engine->SetCurrentFormat(PcmFormat(2, 16));
    std::vector<int16_t> buffer(2000, 3);
    EXPECT_EQ(engine->ProcessAll(buffer.data(), 4000), STATUS_SUCCESS);
    EXPECT_EQ(sinkA.calls, (std::vector<std::pair<char, ULONG>>{{'A', 512}, {'A', 488}}));
    EXPECT_EQ(sinkB.calls, (std::vector<std::pair<char, ULONG>>{{'B', 512}, {'B', 488}}));
    // The sinks only record calls, so the buffer keeps its value 3 throughout.
    EXPECT_EQ(buffer, std::vector<int16_t>(2000, 3));
    // 400 bytes at 4 bytes per frame reach sink B as 100 frames.
    EXPECT_EQ(engine->ProcessSinksB(buffer.data(), 400), STATUS_SUCCESS);
    EXPECT_EQ(sinkB.calls.back(), (std::pair<char, ULONG>{'B', 100}));
    EXPECT_EQ(engine->RemoveSinkA(&sinkA), STATUS_SUCCESS);
    // A second removal of the same sink fails. The count back at zero shows that adding took a
    // reference and removal released it.
    EXPECT_EQ(engine->RemoveSinkA(&sinkA), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(sinkA.refs, 0u);
}

TEST_F(StreamEngineTest, APartialFrameIsRefusedAndTheBufferLeftAlone)
{
    ASSERT_EQ(engine->AllocateDspBuffers(), STATUS_SUCCESS);
    ASSERT_EQ(engine->AddDspObject(&processor), STATUS_SUCCESS);
    engine->SetCurrentFormat(PcmFormat(2, 16));
    kmodel::ClearDebugOutput();
    std::vector<int16_t> buffer(4, 7);
    // 6 bytes is one and a half 4-byte frames, so the engine refuses the call and logs the
    // expected debug line. No processor call is made and the buffer is untouched.
    EXPECT_EQ(engine->ProcessAll(buffer.data(), 6), STATUS_UNSUCCESSFUL);
    auto lines = kmodel::DebugLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "0 != lBufSize(6) Div m_CurrentWaveFormat.Format.nBlockAlign(4) ");
    EXPECT_TRUE(processor.blocks.empty());
    EXPECT_EQ(buffer, std::vector<int16_t>(4, 7));
}

TEST_F(StreamEngineTest, NoFormatYetIsRefusedInsteadOfDividingByZero)
{
    int16_t buffer[4] = {};
    // No SetCurrentFormat call has been made, so there is no block alignment to divide by and the
    // call is refused.
    EXPECT_EQ(engine->ProcessAll(buffer, 8), STATUS_UNSUCCESSFUL);
}

TEST_F(StreamEngineTest, AFailingProcessorEndsThePass)
{
    processor.failAt = 1;
    ASSERT_EQ(engine->AllocateDspBuffers(), STATUS_SUCCESS);
    ASSERT_EQ(engine->AddDspObject(&processor), STATUS_SUCCESS);
    engine->SetCurrentFormat(PcmFormat(1, 16));
    std::vector<int16_t> buffer(1000);
    // 1000 mono frames would take two blocks, but the failure in the first one ends the pass after
    // one call.
    EXPECT_EQ(engine->ProcessAll(buffer.data(), 2000), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(processor.blocks.size(), 1u);
}

// The work memory holds 8 channels of 512 frames: wider formats, and PCM arriving before the
// buffers exist, pass through unprocessed.
TEST_F(StreamEngineTest, UnconvertiblePcmPassesThroughUnprocessed)
{
    // A gain of zero would clear channel 0 if any block were processed, so unchanged buffers prove
    // nothing ran.
    processor.gain = 0.0f;
    ASSERT_EQ(engine->AddDspObject(&processor), STATUS_SUCCESS);
    engine->SetCurrentFormat(PcmFormat(2, 16));
    std::vector<int16_t> buffer(64, 1234);
    // AllocateDspBuffers has not been called yet, so the call succeeds without converting.
    EXPECT_EQ(engine->ProcessAll(buffer.data(), 128), STATUS_SUCCESS);  // no buffers yet
    ASSERT_EQ(engine->AllocateDspBuffers(), STATUS_SUCCESS);
    // Ten channels exceed the eight planes, so this format also passes through.
    engine->SetCurrentFormat(PcmFormat(10, 16));
    std::vector<int16_t> wide(10 * 600, 1234);
    EXPECT_EQ(engine->ProcessAll(wide.data(), 10 * 600 * 2), STATUS_SUCCESS);
    EXPECT_TRUE(processor.blocks.empty());
    EXPECT_EQ(buffer, std::vector<int16_t>(64, 1234));
    EXPECT_EQ(wide, std::vector<int16_t>(10 * 600, 1234));
}

// A block alignment that is not channels x sample bytes is refused: the samples are left as
// they are rather than converted from the wrong offsets.
TEST_F(StreamEngineTest, PaddedFramesAreNotConverted)
{
    processor.gain = 0.0f;
    ASSERT_EQ(engine->AllocateDspBuffers(), STATUS_SUCCESS);
    ASSERT_EQ(engine->AddDspObject(&processor), STATUS_SUCCESS);
    EngineFormat padded = PcmFormat(2, 16);
    // Block alignment 6 exceeds the 4 bytes of two 16-bit samples, leaving a spare 2 bytes per
    // frame.
    padded.Format.nBlockAlign = 6;
    padded.Format.nAvgBytesPerSec = 48000 * 6;
    engine->SetCurrentFormat(padded);
    // 300 samples are 600 bytes, or 100 frames of 6 bytes.
    std::vector<int16_t> buffer(3 * 100, 1234);
    EXPECT_EQ(engine->ProcessAll(buffer.data(), 600), STATUS_SUCCESS);
    EXPECT_TRUE(processor.blocks.empty());
    EXPECT_EQ(buffer, std::vector<int16_t>(3 * 100, 1234));
}

TEST_F(StreamEngineTest, AcquiredClientsAreOrderedByTypeMostRecentFirstAmongEquals)
{
    StreamClient a = {}, b = {}, c = {};
    a.ClientType = 3;
    a.RegistrationHandle = reinterpret_cast<PVOID>(1);
    b.ClientType = 5;
    b.RegistrationHandle = reinterpret_cast<PVOID>(2);
    c.ClientType = 5;
    c.RegistrationHandle = reinterpret_cast<PVOID>(3);
    ASSERT_EQ(engine->InsertAcquiredClient(&a), STATUS_SUCCESS);
    ASSERT_EQ(engine->InsertAcquiredClient(&b), STATUS_SUCCESS);
    ASSERT_EQ(engine->InsertAcquiredClient(&c), STATUS_SUCCESS);
    // c is on top: its type 5 is above a's 3, and it was inserted after b, which has the same
    // type.
    EXPECT_EQ(engine->GetTopAcquiredClient(), &c);
    EXPECT_EQ(engine->RemoveAcquiredClient(reinterpret_cast<PVOID>(3)), &c);
    EXPECT_EQ(engine->RemoveAcquiredClient(reinterpret_cast<PVOID>(2)), &b);
    // RegistrationHandle is the removal key; a handle already removed yields nullptr.
    EXPECT_EQ(engine->RemoveAcquiredClient(reinterpret_cast<PVOID>(2)), nullptr);
    EXPECT_EQ(engine->GetTopAcquiredClient(), &a);
    EXPECT_EQ(engine->RemoveAcquiredClient(reinterpret_cast<PVOID>(1)), &a);
}

TEST_F(StreamEngineTest, ExtensibleFormatsMatchOnTheirOwnLengthOnly)
{
    EngineFormat stereo = PcmFormat(2, 16);
    ASSERT_EQ(engine->AddFormat(&stereo), STATUS_SUCCESS);
    EngineFormat asked = stereo;
    EXPECT_EQ(engine->MatchFormat(&asked.Format), STATUS_SUCCESS);
    // A cbSize beyond the 22 bytes of an extensible format is refused, not read past.
    // The extensible part counts too: another sub-format, valid width or channel mask is
    // another format.
    const struct {
        const char* what;
        void (*change)(EngineFormat&);
    } others[] = {
        {"cbSize 0xFFFF", [](EngineFormat& f) { f.Format.cbSize = 0xFFFF; }},
        {"cbSize 23", [](EngineFormat& f) { f.Format.cbSize = 23; }},
        {"44.1 kHz", [](EngineFormat& f) { f.Format.nSamplesPerSec = 44100; }},
        {"float", [](EngineFormat& f) { f.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT; }},
        {"12 valid bits", [](EngineFormat& f) { f.Samples.wValidBitsPerSample = 12; }},
        {"mono mask", [](EngineFormat& f) { f.dwChannelMask = KSAUDIO_SPEAKER_MONO; }},
    };
    for (const auto& other : others) {
        // Each case starts from a fresh copy of the stored format, so exactly one field differs
        // from it.
        asked = stereo;
        other.change(asked);
        EXPECT_EQ(engine->MatchFormat(&asked.Format), STATUS_NO_MATCH) << other.what;
    }
}

TEST_F(StreamEngineTest, PlainFormatTakesTheRecordHead)
{
    EngineFormat stereo = PcmFormat(2, 24);
    ASSERT_EQ(engine->AddFormat(&stereo), STATUS_SUCCESS);
    WAVEFORMATEX asked = {};
    asked.wFormatTag = WAVE_FORMAT_PCM;
    asked.nChannels = 2;
    asked.nSamplesPerSec = 48000;
    asked.wBitsPerSample = 24;
    asked.cbSize = 0x1234;  // ignored for a plain format
    // The plain request lacks block alignment and byte rate. A match fills in 2 × 3 = 6 bytes per
    // frame and 48000 × 6 = 288000 bytes per second, and zeroes cbSize.
    EXPECT_EQ(engine->MatchFormat(&asked), STATUS_SUCCESS);
    EXPECT_EQ(asked.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(asked.nBlockAlign, 6);
    EXPECT_EQ(asked.nAvgBytesPerSec, 288000u);
    EXPECT_EQ(asked.cbSize, 0);
}

TEST_F(StreamEngineTest, FormatsAndPathUnitsAreReadByIndexBelowTheirCount)
{
    EngineFormat stereo = PcmFormat(2, 24);
    ASSERT_EQ(engine->AddFormat(&stereo), STATUS_SUCCESS);
    EngineFormat read = {};
    ASSERT_EQ(engine->GetFormat(0, &read), STATUS_SUCCESS);
    EXPECT_EQ(read.Format.nChannels, 2);
    // One format is stored, so index 1 equals the count and is refused.
    EXPECT_EQ(engine->GetFormat(1, &read), STATUS_INVALID_PARAMETER);
    PAUDIOUNIT unit = nullptr;
    // No path units exist, so index 0 is refused and the out pointer stays null.
    EXPECT_EQ(engine->GetPathUnit(0, &unit), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(unit, nullptr);
}

TEST_F(StreamEngineTest, ReleasingTheEngineReleasesItsProcessorsAndSinks)
{
    // A second engine, so its last release can be watched while the fixture's engine lives on.
    auto* other = new (NonPagedPoolNx, PoolTag("Stre")) CStreamEngine(nullptr, 1);
    ASSERT_NE(other, nullptr);
    other->AddRef();
    ASSERT_EQ(other->Init(0), STATUS_SUCCESS);
    ASSERT_EQ(other->AllocateDspBuffers(), STATUS_SUCCESS);
    ASSERT_EQ(other->AddDspObject(&processor), STATUS_SUCCESS);
    ASSERT_EQ(other->AddSinkA(&sinkA), STATUS_SUCCESS);
    ASSERT_EQ(other->AddSinkB(&sinkB), STATUS_SUCCESS);
    // Adding the processor took a reference on it.
    EXPECT_NE(processor.refs, 0u);
    // Dropping the only reference releases all three held objects, bringing each count back to
    // zero.
    other->Release();
    EXPECT_EQ(processor.refs, 0u);
    EXPECT_EQ(sinkA.refs, 0u);
    EXPECT_EQ(sinkB.refs, 0u);
}

TEST_F(StreamEngineTest, EngineBusTakesListeners)
{
    PVOID handle = nullptr;
    // A capture-free lambda converts to a plain function pointer.
    PCALLBACK_FUNCTION callback = [](PVOID, PVOID, PVOID) {};
    EXPECT_EQ(engine->RegisterCallback(callback, nullptr, &handle), STATUS_SUCCESS);
    // Registration without a place to return the handle is refused.
    EXPECT_EQ(engine->RegisterCallback(callback, nullptr, nullptr), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(engine->UnregisterCallback(handle), STATUS_SUCCESS);
}

}  // namespace
