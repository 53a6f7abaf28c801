/*
 * Tests the codec register shadow against a fake USB device. Masked writes merge with the stored
 * value and go out as one HID output report each, while refused or empty writes leave the shadow
 * alone. Restore resets the codec and then replays registers 0 to 4. Writers of one register take
 * turns, and the jack report is read as a 3-byte input report.
 */
#include <optional>
#include <vector>

#include "DriverTestFixture.h"
#include "FakeUsbIo.h"
#include "RavxCodecRegisters.h"

namespace {
struct Sent {
    UCHAR index;
    USHORT value;
};

// The register writes the fake received, each checked to be the codec's HID output report.
std::vector<Sent> RegisterWrites(const FakeUsbIo& io)
{
    std::vector<Sent> writes;
    for (const RecordedRequest& r : io.requests) {
        EXPECT_EQ(r.function, URB_FUNCTION_CLASS_INTERFACE);
        EXPECT_EQ(r.flags & USBD_TRANSFER_DIRECTION_IN, 0u);
        // bRequest 0x09 with wValue 0x0200 is the HID SET_REPORT request for output report 0, sent
        // to interface 3.
        EXPECT_EQ(r.request, 0x09);
        EXPECT_EQ(r.value, 0x0200);
        EXPECT_EQ(r.index, 3);
        EXPECT_EQ(r.out.size(), 4u);
        if (r.out.size() == 4) {
            EXPECT_EQ(r.out[0], 0x20);
            // Byte 0 is fixed, bytes 1 and 2 hold the value low byte first, and byte 3 holds the
            // register index.
            writes.push_back({r.out[3], USHORT(r.out[1] | r.out[2] << 8)});
        }
    }
    return writes;
}

bool operator==(const Sent& a, const Sent& b) { return a.index == b.index && a.value == b.value; }
std::ostream& operator<<(std::ostream& o, const Sent& s) { return o << "{" << int(s.index) << ", " << s.value << "}"; }

class RavxCodecRegistersTest : public DriverTest {
protected:
    FakeUsbIo io;
    // Built in SetUp after DriverTest::SetUp, so each test gets a fresh shadow made once the
    // fixture is ready.
    std::optional<CRavxCodecRegisters> shadow;
    CRavxCodecRegisters* registers = nullptr;
    void SetUp() override
    {
        DriverTest::SetUp();
        registers = &shadow.emplace();
    }
};
}  // namespace

TEST_F(RavxCodecRegistersTest, MaskedWritesMergeWithTheShadow)
{
    EXPECT_EQ(registers->Value(5), 0x3000);
    // Mask 0x3000 covers every set bit of register 5's 0x3000, so it becomes 0x1000. Register 0
    // keeps the bits outside each mask: 0x2004 with mask 0x7000 gives 0x6004, and the next bit
    // gives 0x6006.
    ASSERT_EQ(registers->Write(&io, 5, 0x1000, 0x3000), STATUS_SUCCESS);
    ASSERT_EQ(registers->Write(&io, 0, 0x6000, 0x7000), STATUS_SUCCESS);  // 0x2004 -> 96 kHz
    ASSERT_EQ(registers->Write(&io, 0, 0x0002, 0x0002), STATUS_SUCCESS);  // non-PCM bit
    ASSERT_EQ(registers->Write(&io, 2, 0xE7F8, 0xFFFF), STATUS_SUCCESS);
    EXPECT_EQ(RegisterWrites(io), (std::vector<Sent>{{5, 0x1000}, {0, 0x6004}, {0, 0x6006}, {2, 0xE7F8}}));
    EXPECT_EQ(registers->Value(0), 0x6006);
    EXPECT_EQ(registers->Flags(0), kRavxRegisterRestore);
}

TEST_F(RavxCodecRegistersTest, RefusedAndEmptyWrites)
{
    // Register 6 is refused and a zero mask succeeds, and neither sends a request.
    EXPECT_EQ(registers->Write(&io, 6, 0x1234, 0xFFFF), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(registers->Write(&io, 1, 0x1234, 0), STATUS_SUCCESS);
    EXPECT_TRUE(io.requests.empty());
    // A write the device refuses leaves the shadow as it was.
    io.answer = [](const RecordedRequest&, std::vector<UCHAR>&) { return STATUS_UNSUCCESSFUL; };
    EXPECT_EQ(registers->Write(&io, 1, 0x0030, 0x0030), STATUS_UNSUCCESSFUL);
    // 0x3002 is register 1's default, unchanged by the refused 0x0030.
    EXPECT_EQ(registers->Value(1), 0x3002);
}

TEST_F(RavxCodecRegistersTest, RestoreResetsTheCodecThenWritesTheShadow)
{
    kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
    registers->SetDefault(1, 0x3032);
    const LONGLONG before = kmodel::Now();
    EXPECT_EQ(registers->Restore(&io), STATUS_SUCCESS);
    EXPECT_GE(kmodel::Now() - before, 10000);  // 1 ms between the two reset writes
    // Register 5 is written as 0x0000 and then 0x3000, followed by registers 0 to 4 in order with
    // their shadow values; the new default 0x3032 goes out for register 1.
    EXPECT_EQ(
        RegisterWrites(io),
        (std::vector<Sent>{{5, 0x0000}, {5, 0x3000}, {0, 0x2004}, {1, 0x3032}, {2, 0xF800}, {3, 0x143F}, {4, 0x0000}}));
}

TEST_F(RavxCodecRegistersTest, RestoreStopsAtTheFirstFailure)
{
    kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
    io.answer = [](const RecordedRequest& r, std::vector<UCHAR>&) {
        return r.out.size() == 4 && r.out[3] == 2 ? STATUS_DEVICE_NOT_CONNECTED : STATUS_SUCCESS;
    };
    EXPECT_EQ(registers->Restore(&io), STATUS_DEVICE_NOT_CONNECTED);
    // The failure on register 2 ends Restore, so registers 3 and 4 are never sent and the status
    // is returned as it came.
    EXPECT_EQ(io.requests.size(), 5u);  // reset twice, registers 0, 1 and the failing 2
}

// Two writers of one register: the second waits for the first's report and merges with the
// value the first wrote, so neither change is lost.
TEST_F(RavxCodecRegistersTest, ConcurrentWritersDoNotLoseBits)
{
    // The gate and the jobs are static so that captureless lambdas can use them; run must be
    // captureless to serve as a thread start routine.
    static KEVENT gate;
    KeInitializeEvent(&gate, NotificationEvent, FALSE);
    io.answer = [](const RecordedRequest& r, std::vector<UCHAR>&) {
        // 0x32 is the low byte of 0x3032, the first writer's merged value.
        if (r.out.size() == 4 && r.out[1] == 0x32) {  // the first writer's report is held
            KeWaitForSingleObject(&gate, Executive, KernelMode, FALSE, nullptr);
        }
        return STATUS_SUCCESS;
    };
    struct Job {
        CRavxCodecRegisters* registers;
        FakeUsbIo* io;
        USHORT value, mask;
    };
    static Job first, second;
    // The first write turns 0x3002 into 0x3032. The second clears bit 0x0002 of that and gives
    // 0x3030; merging with the old 0x3002 instead would have lost the 0x0030 bits.
    first = {registers, &io, 0x0030, 0x0030};   // mute LED bits: 0x3002 -> 0x3032
    second = {registers, &io, 0x0000, 0x0002};  // routing bit of register 1
    auto run = [](PVOID context) {
        auto* job = static_cast<Job*>(context);
        job->registers->Write(job->io, 1, job->value, job->mask);
        PsTerminateSystemThread(STATUS_SUCCESS);
    };
    HANDLE handle = nullptr;
    ASSERT_EQ(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, run, &first), STATUS_SUCCESS);
    ZwClose(handle);
    kmodel::Settle();
    ASSERT_EQ(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, run, &second),
              STATUS_SUCCESS);
    ZwClose(handle);
    kmodel::Settle();
    EXPECT_EQ(io.requests.size(), 1u);  // the second waits for the first
    KeSetEvent(&gate, IO_NO_INCREMENT, FALSE);
    kmodel::JoinSystemThreads();
    EXPECT_EQ(RegisterWrites(io), (std::vector<Sent>{{1, 0x3032}, {1, 0x3030}}));
    EXPECT_EQ(registers->Value(1), 0x3030);
}

TEST_F(RavxCodecRegistersTest, JackReport)
{
    // A 3-byte answer whose first byte is 0x10; the function hands back that first byte.
    io.answer = [](const RecordedRequest&, std::vector<UCHAR>& data) {
        data = {0x10, 0, 0};
        return STATUS_SUCCESS;
    };
    UCHAR first = 0;
    ASSERT_EQ(ReadRavxJackReport(&io, &first), STATUS_SUCCESS);
    EXPECT_EQ(first, 0x10);
    ASSERT_EQ(io.requests.size(), 1u);
    const RecordedRequest& r = io.requests[0];
    EXPECT_EQ(r.function, URB_FUNCTION_CLASS_INTERFACE);
    EXPECT_NE(r.flags & USBD_TRANSFER_DIRECTION_IN, 0u);
    // bRequest 0x01 with wValue 0x0100 is HID GET_REPORT for input report 0, read as 3 bytes from
    // interface 3.
    EXPECT_EQ(r.request, 0x01);
    EXPECT_EQ(r.value, 0x0100);
    EXPECT_EQ(r.index, 3);
    EXPECT_EQ(r.length, 3u);
    io.answer = [](const RecordedRequest&, std::vector<UCHAR>& data) {
        data.clear();
        return STATUS_SUCCESS;
    };
    // An empty answer is rejected as a short buffer, and a failed request passes its status
    // through.
    EXPECT_EQ(ReadRavxJackReport(&io, &first), STATUS_INVALID_BUFFER_SIZE);
    io.answer = [](const RecordedRequest&, std::vector<UCHAR>&) { return STATUS_UNSUCCESSFUL; };
    EXPECT_EQ(ReadRavxJackReport(&io, &first), STATUS_UNSUCCESSFUL);
}
