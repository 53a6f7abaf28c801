// The ASIO I/O-control table: each code's buffer rule, the call it makes and the Information
// it reports, with 64-bit and 32-bit callers, through a real buffered request of the kernel
// model. A recording IAsioPrivate stands behind the table.
#include <kmodel_test.h>

#include <cstring>
#include <string>
#include <vector>

#include "AsioIoControlTable.h"

namespace {

// Interface class the test FDO registers under and each request opens.
DEFINE_GUID(kTestClass, 0x11223344, 0x5566, 0x7788, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01);

// Stands in for the ASIO operations: each call appends its name to `calls`, some keep what they
// were given, and fixed answers let tests check how the table copies data back.
class RecordingAsio : public IAsioPrivate {
public:
    std::vector<std::string> calls;
    // Returned by every operation that does not pick its own error; a test sets it to make
    // operations fail.
    NTSTATUS result = STATUS_SUCCESS;
    HANDLE lastHandle = nullptr;
    ULONG lastValue = 0;
    // The output length CreateBuffers received, which shows whether a 32-bit caller's buffer was
    // widened.
    ULONG createLength = 0;
    // The second ULONG of the CreateBuffers input.
    ULONG createSelections = 0;
    PVOID lastOutput = nullptr;  // the buffer a variable-length query was handed

    NTSTATUS QueryInterface(REFIID, PVOID*) override { return STATUS_INVALID_PARAMETER; }
    // Fixed counts because the object lives in the fixture and is never freed through Release.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    NTSTATUS AsioOpen(PFILE_OBJECT) override { return Call("Open"); }
    NTSTATUS AsioReserved(PFILE_OBJECT) override { return STATUS_UNSUCCESSFUL; }
    NTSTATUS AsioClose(PFILE_OBJECT) override { return Call("Close"); }
    // A two-step size query: length 0 reports the needed 10 bytes ("Test ASIO" plus NUL) with
    // STATUS_BUFFER_OVERFLOW, a short buffer gets STATUS_BUFFER_TOO_SMALL, otherwise the name is
    // copied.
    NTSTATUS AsioGetDeviceName(PFILE_OBJECT, PCHAR buffer, PULONG length) override
    {
        lastOutput = buffer;
        static const char kName[] = "Test ASIO";
        const ULONG needed = sizeof(kName);
        if (*length == 0) {
            *length = needed;
            return Call("GetDeviceName", STATUS_BUFFER_OVERFLOW);
        }
        if (*length < needed) {
            *length = needed;
            return Call("GetDeviceName", STATUS_BUFFER_TOO_SMALL);
        }
        std::memcpy(buffer, kName, needed);
        *length = needed;
        return Call("GetDeviceName");
    }
    NTSTATUS AsioGetChannelCounts(PFILE_OBJECT, PVOID record, ULONG length) override
    {
        // Accepts exactly 16 bytes, four ULONGs; any other length fails without writing.
        if (length != 16) return Call("GetChannelCounts", STATUS_INVALID_PARAMETER);
        ULONG counts[4] = {1, 2, 1, 0};
        std::memcpy(record, counts, sizeof counts);
        return Call("GetChannelCounts");
    }
    NTSTATUS AsioGetChannelInfo(PFILE_OBJECT, PVOID record, ULONG length) override
    {
        // Keeps the first ULONG of the 52-byte record.
        if (length != 52) return Call("GetChannelInfo", STATUS_INVALID_PARAMETER);
        lastValue = static_cast<PULONG>(record)[0];
        return Call("GetChannelInfo");
    }
    // Reads the handle through the pointer the table passes, so a 32-bit caller's 4-byte handle
    // must arrive widened.
    NTSTATUS AsioSetResetEvent(PFILE_OBJECT, PHANDLE handle) override { return Take("SetResetEvent", *handle); }
    NTSTATUS AsioReleaseResetEvent(PFILE_OBJECT) override { return Call("ReleaseResetEvent"); }
    NTSTATUS AsioGetActiveState(PFILE_OBJECT, PULONG active) override
    {
        *active = 1;
        return Call("GetActiveState");
    }
    // Reports 12 bytes without writing and records the buffer pointer, so a size query can be
    // checked for a null buffer.
    NTSTATUS AsioGetSampleTypes(PFILE_OBJECT, PVOID record, PULONG length) override
    {
        lastOutput = record;
        *length = 12;
        return Call("GetSampleTypes");
    }
    NTSTATUS AsioGetBufferSizes(PFILE_OBJECT, PVOID record, PULONG length) override
    {
        lastOutput = record;
        *length = 40;
        return Call("GetBufferSizes");
    }
    NTSTATUS AsioSetSampleType(PFILE_OBJECT, ULONG type) override { return Take("SetSampleType", type); }
    NTSTATUS AsioSetLatency(PFILE_OBJECT, ULONG index) override { return Take("SetLatency", index); }
    // 960 and 1920 match AsioBufferSize at 48000 with latency index 4.
    NTSTATUS AsioGetBufferSize(PFILE_OBJECT, PVOID record) override
    {
        ULONG sizes[2] = {960, 1920};
        std::memcpy(record, sizes, sizeof sizes);
        return Call("GetBufferSize");
    }
    NTSTATUS AsioGetSampleRate(PFILE_OBJECT, PULONG rate) override
    {
        *rate = 48000;
        return Call("GetSampleRate");
    }
    NTSTATUS AsioCanSampleRate(PFILE_OBJECT, PULONG rate) override { return Take("CanSampleRate", *rate); }
    NTSTATUS AsioSetSampleRate(PFILE_OBJECT, PULONG rate) override { return Take("SetSampleRate", *rate); }
    NTSTATUS AsioGetLatencies(PFILE_OBJECT, PVOID) override { return Call("GetLatencies"); }
    // Requires a 16-byte output, two 8-byte addresses, and records the selection count and length
    // before checking.
    NTSTATUS AsioCreateBuffers(PFILE_OBJECT, PVOID input, PVOID output, PULONG outputLength) override
    {
        createSelections = static_cast<PULONG>(input)[1];
        createLength = *outputLength;
        if (*outputLength != 16 || !output) return Call("CreateBuffers", STATUS_INVALID_PARAMETER);
        ULONG64 addresses[2] = {0x0000000012345678ull, 0x00000000ABCDEF00ull};
        std::memcpy(output, addresses, sizeof addresses);
        return Call("CreateBuffers");
    }
    NTSTATUS AsioDisposeBuffers(PFILE_OBJECT) override { return Call("DisposeBuffers"); }
    NTSTATUS AsioStart(PFILE_OBJECT, PHANDLE handle) override { return Take("Start", *handle); }
    NTSTATUS AsioStop(PFILE_OBJECT, PIRP) override { return Call("Stop"); }
    NTSTATUS AsioCanPlaybackMode(PFILE_OBJECT, PULONG mode) override { return Take("CanPlaybackMode", *mode); }
    NTSTATUS AsioSetPlaybackMode(PFILE_OBJECT, PULONG mode) override { return Take("SetPlaybackMode", *mode); }
    NTSTATUS AsioGetPlaybackMode(PFILE_OBJECT, PULONG mode) override
    {
        *mode = 1;
        return Call("GetPlaybackMode");
    }

private:
    // A call that passes one value or handle in: the value is kept for the test.
    NTSTATUS Take(const char* name, ULONG value)
    {
        lastValue = value;
        return Call(name);
    }
    NTSTATUS Take(const char* name, HANDLE handle)
    {
        lastHandle = handle;
        return Call(name);
    }
    // An error the operation picked wins; otherwise `result` is returned.
    NTSTATUS Call(const char* name, NTSTATUS status = STATUS_SUCCESS)
    {
        calls.push_back(name);
        return NT_SUCCESS(status) ? result : status;
    }
};

// The dispatch routine reaches the fixture's fake through this, since driver callbacks get no
// fixture pointer; SetUp sets it before the driver loads.
RecordingAsio* g_asio = nullptr;

// Device extension of the test FDO: the device below it and its interface link name.
struct Extension {
    PDEVICE_OBJECT lower;
    UNICODE_STRING link;
};

// Information is left as the table set it, so tests see what the table reported.
NTSTATUS Finish(PIRP irp, NTSTATUS status)
{
    irp->IoStatus.Status = status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

NTSTATUS Succeed(PDEVICE_OBJECT, PIRP irp) { return Finish(irp, STATUS_SUCCESS); }

NTSTATUS Control(PDEVICE_OBJECT, PIRP irp)
{
    NTSTATUS status = DispatchAsioIoControl(g_asio, irp);
    // Pending requests are left to whoever completes them later; all others are completed here.
    return status == STATUS_PENDING ? status : Finish(irp, status);
}

// The interface is enabled before START goes down; REMOVE is sent down first and only then is the
// interface disabled, its name freed and the device detached and deleted.
NTSTATUS Pnp(PDEVICE_OBJECT device, PIRP irp)
{
    auto* ext = static_cast<Extension*>(device->DeviceExtension);
    const UCHAR minor = IoGetCurrentIrpStackLocation(irp)->MinorFunction;
    if (minor == IRP_MN_START_DEVICE) IoSetDeviceInterfaceState(&ext->link, TRUE);
    IoSkipCurrentIrpStackLocation(irp);
    NTSTATUS status = IoCallDriver(ext->lower, irp);
    if (minor == IRP_MN_REMOVE_DEVICE) {
        IoSetDeviceInterfaceState(&ext->link, FALSE);
        RtlFreeUnicodeString(&ext->link);
        IoDetachDevice(ext->lower);
        IoDeleteDevice(device);
    }
    return status;
}

// Clearing DO_DEVICE_INITIALIZING lets opens reach the FDO; the status of the interface
// registration is what AddDevice returns.
NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo)
{
    PDEVICE_OBJECT fdo;
    NTSTATUS status = IoCreateDevice(driver, sizeof(Extension), nullptr, FILE_DEVICE_SOUND, 0, FALSE, &fdo);
    if (!NT_SUCCESS(status)) return status;
    auto* ext = static_cast<Extension*>(fdo->DeviceExtension);
    ext->lower = IoAttachDeviceToDeviceStack(fdo, pdo);
    UNICODE_STRING reference;
    RtlInitUnicodeString(&reference, u"DVASIOPrivateInterface");
    status = IoRegisterDeviceInterface(pdo, &kTestClass, &reference, &ext->link);
    fdo->Flags &= ~DO_DEVICE_INITIALIZING;
    return status;
}

// Create, cleanup and close just succeed; device control goes through the table under test.
NTSTATUS Entry(PDRIVER_OBJECT driver, PUNICODE_STRING)
{
    driver->MajorFunction[IRP_MJ_CREATE] = Succeed;
    driver->MajorFunction[IRP_MJ_CLEANUP] = Succeed;
    driver->MajorFunction[IRP_MJ_CLOSE] = Succeed;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = Control;
    driver->MajorFunction[IRP_MJ_PNP] = Pnp;
    driver->DriverExtension->AddDevice = AddDevice;
    return STATUS_SUCCESS;
}

class AsioIoControlTest : public KernelModelTest {
protected:
    void SetUp() override
    {
        KernelModelTest::SetUp();
        // Set before the driver loads so the first request already finds the fake.
        g_asio = &asio_;
        driver_ = kmodel::LoadDriver(u"AsioTable", Entry);
        kmodel::DeviceDescription description;
        description.hardwareIds = {u"USB\\VID_6A10&PID_0101"};
        description.instanceId = u"1";
        pdo_ = kmodel::CreatePdo(nullptr, description);
        // ASSERT stops the test if the device cannot be started.
        ASSERT_EQ(kmodel::PlugDevice(pdo_, driver_), STATUS_SUCCESS);
    }
    void TearDown() override
    {
        // Undone in reverse order of SetUp.
        kmodel::RemoveDevice(pdo_);
        kmodel::UnloadDriver(driver_);
        KernelModelTest::TearDown();
    }

    // One request from a host process of that bitness; the Information copied back.
    NTSTATUS Control(ULONG code, const void* in, ULONG inLength, void* out, ULONG outLength, ULONG_PTR* info,
                     bool is32bit = false)
    {
        // A fresh process per request: its bitness decides how the table reads handles and sizes,
        // and it is current only while the file is opened, used and closed.
        PEPROCESS host = kmodel::CreateProcess(is32bit);
        NTSTATUS status;
        {
            kmodel::ScopedProcess scope(host);
            PFILE_OBJECT file = kmodel::OpenInterface(kTestClass);
            status = kmodel::DeviceIoControl(file, code, in, inLength, out, outLength, info);
            kmodel::CloseFile(file);
        }
        kmodel::DestroyProcess(host);
        return status;
    }

    RecordingAsio asio_;
    PDRIVER_OBJECT driver_ = nullptr;
    PDEVICE_OBJECT pdo_ = nullptr;
};

TEST_F(AsioIoControlTest, BufferRulesRefuseShortAndUnexpectedBuffersBeforeAnyCall)
{
    // Each case breaks a size rule of its code; `in` and `out` are byte counts, and a zero count
    // means no buffer at all.
    struct Case {
        ULONG code;
        ULONG in, out;
        NTSTATUS expected;
    } cases[] = {
        {IoctlAsioGetBufferSize, 0, 7, STATUS_BUFFER_TOO_SMALL},
        {IoctlAsioGetSampleRate, 0, 3, STATUS_BUFFER_TOO_SMALL},
        {IoctlAsioGetLatencies, 0, 15, STATUS_BUFFER_TOO_SMALL},
        {IoctlAsioGetPlaybackMode, 0, 0, STATUS_BUFFER_TOO_SMALL},
        {IoctlAsioGetActiveState, 0, 2, STATUS_BUFFER_TOO_SMALL},
        {IoctlAsioSetSampleType, 3, 0, STATUS_BUFFER_TOO_SMALL},
        {IoctlAsioSetLatency, 0, 8, STATUS_BUFFER_TOO_SMALL},
        {IoctlAsioCanSampleRate, 2, 0, STATUS_BUFFER_TOO_SMALL},
        {IoctlAsioSetSampleRate, 0, 0, STATUS_BUFFER_TOO_SMALL},
        {IoctlAsioCanPlaybackMode, 1, 0, STATUS_BUFFER_TOO_SMALL},
        {IoctlAsioSetPlaybackMode, 3, 4, STATUS_BUFFER_TOO_SMALL},
        {IoctlAsioSetResetEvent, 4, 0, STATUS_BUFFER_TOO_SMALL},  // 64-bit caller: 8 bytes
        {IoctlAsioSetResetEvent, 16, 0, STATUS_INVALID_PARAMETER},
        {IoctlAsioStart, 0, 0, STATUS_BUFFER_TOO_SMALL},
        {IoctlAsioStop, 4, 0, STATUS_INVALID_PARAMETER},
        {IoctlAsioReleaseResetEvent, 1, 0, STATUS_INVALID_PARAMETER},
        {IoctlAsioGetChannelInfo, 4, 52, STATUS_BUFFER_TOO_SMALL},  // index and direction must come in
        {IoctlAsioCreateBuffers, 0, 16, STATUS_BUFFER_TOO_SMALL},
        {IoctlAsioCreateBuffers, 11, 16, STATUS_BUFFER_TOO_SMALL},
        {0x1D6100, 4, 4, STATUS_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << " in " << c.in << " out " << c.out);
        UCHAR in[64] = {}, out[64] = {};
        // Starts at 99 so a refused request that still reported bytes would show.
        ULONG_PTR info = 99;
        EXPECT_EQ(Control(c.code, c.in ? in : nullptr, c.in, c.out ? out : nullptr, c.out, &info), c.expected);
        EXPECT_EQ(info, 0u);
    }
    // No operation may run for any refused request.
    EXPECT_TRUE(asio_.calls.empty());
}

TEST_F(AsioIoControlTest, CreateBuffersNeedsEverySelectionItAnnounces)
{
    // Two selections announced, one sent: the operation never reads past what came in.
    ULONG input[5] = {0, 2, 96, 0, 0};
    ULONG64 out[2] = {};
    ULONG_PTR info = 0;
    // The sizes here follow 12 bytes plus 8 per selection: one selection needs 20 bytes, two need
    // 28, so 20 bytes with two announced is short.
    EXPECT_EQ(Control(IoctlAsioCreateBuffers, input, 20, out, 16, &info), STATUS_BUFFER_TOO_SMALL);
    // 0x20000000 selections times 8 bytes is 0x100000000, which wraps to 0 in 32 bits.
    ULONG huge[3] = {0, 0x20000000, 96};  // a count whose byte size wraps
    EXPECT_EQ(Control(IoctlAsioCreateBuffers, huge, 12, out, 16, &info), STATUS_BUFFER_TOO_SMALL);
    EXPECT_TRUE(asio_.calls.empty());

    ULONG full[7] = {0, 2, 96, 0, 0, 1, 0};
    EXPECT_EQ(Control(IoctlAsioCreateBuffers, full, 28, out, 16, &info), STATUS_SUCCESS);
    EXPECT_EQ(asio_.createSelections, 2u);
    // Two 8-byte addresses give Information 16.
    EXPECT_EQ(info, 16u);
    EXPECT_EQ(out[1], 0xABCDEF00ull);
}

TEST_F(AsioIoControlTest, ThirtyTwoBitCallersPassFourByteHandlesAndGetFourByteAddresses)
{
    ULONG handle32 = 0x124;
    ULONG_PTR info = 0;
    // A 32-bit host's 4-byte handle reaches the operation widened to a HANDLE.
    EXPECT_EQ(Control(IoctlAsioSetResetEvent, &handle32, 4, nullptr, 0, &info, true), STATUS_SUCCESS);
    EXPECT_EQ(asio_.lastHandle, reinterpret_cast<HANDLE>(ULONG_PTR{0x124}));
    ULONG64 handle64 = 0x124;
    // Start takes a handle of the caller's width: 8 bytes are refused from a 32-bit host and
    // accepted from a 64-bit one.
    EXPECT_EQ(Control(IoctlAsioStart, &handle64, 8, nullptr, 0, &info, true), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(Control(IoctlAsioStart, &handle64, 8, nullptr, 0, &info, false), STATUS_SUCCESS);

    // Two engines: the 32-bit host offers 8 bytes, the operation sees 16 and fills 8-byte slots.
    ULONG input[5] = {0, 1, 96, 0, 0};
    ULONG addresses[2] = {};
    EXPECT_EQ(Control(IoctlAsioCreateBuffers, input, 20, addresses, 8, &info, true), STATUS_SUCCESS);
    // The operation gets a 16-byte block while the caller offered 8, and each address comes back
    // truncated to 32 bits.
    EXPECT_EQ(asio_.createLength, 16u);
    EXPECT_EQ(info, 8u);
    EXPECT_EQ(addresses[0], 0x12345678u);
    EXPECT_EQ(addresses[1], 0xABCDEF00u);
    // The widening block is tagged "adap" and freed before the request completes.
    EXPECT_EQ(kmodel::OutstandingBlocks(kmodel::TagFromText("adap")), 0u);

    // The address block for the 32-bit caller cannot be allocated.
    kmodel::FailTag(kmodel::TagFromText("adap"));
    // With that allocation failing, the request fails before any address is copied.
    EXPECT_EQ(Control(IoctlAsioCreateBuffers, input, 20, addresses, 8, &info, true), STATUS_INSUFFICIENT_RESOURCES);
    // Cleared so later allocations in this test and teardown succeed.
    kmodel::ClearPoolFaults();
}

TEST_F(AsioIoControlTest, InformationNeverExceedsTheOutputBuffer)
{
    struct Case {
        ULONG code;
        ULONG out;
        NTSTATUS expected;
        ULONG_PTR information;
    } cases[] = {
        {IoctlAsioGetActiveState, 0, STATUS_BUFFER_OVERFLOW, 0},  // would report 4 into no buffer
        {IoctlAsioGetActiveState, 4, STATUS_SUCCESS, 4},
        {IoctlAsioGetActiveState, 12, STATUS_SUCCESS, 4},
        {IoctlAsioGetDeviceName, 0, STATUS_BUFFER_OVERFLOW, 0},
        {IoctlAsioGetDeviceName, 4, STATUS_BUFFER_TOO_SMALL, 0},
        {IoctlAsioGetDeviceName, 64, STATUS_SUCCESS, 10},
        {IoctlAsioGetSampleTypes, 64, STATUS_SUCCESS, 12},
        {IoctlAsioGetBufferSizes, 40, STATUS_SUCCESS, 40},
        {IoctlAsioGetBufferSize, 8, STATUS_SUCCESS, 8},
        {IoctlAsioGetSampleRate, 4, STATUS_SUCCESS, 4},
        {IoctlAsioGetPlaybackMode, 16, STATUS_SUCCESS, 4},
        {IoctlAsioGetChannelCounts, 16, STATUS_SUCCESS, 16},
        {IoctlAsioGetChannelCounts, 20, STATUS_INVALID_PARAMETER, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << " out " << std::dec << c.out);
        UCHAR out[64] = {};
        ULONG_PTR info = 99;
        EXPECT_EQ(Control(c.code, nullptr, 0, c.out ? out : nullptr, c.out, &info), c.expected);
        EXPECT_EQ(info, c.information);
    }
    char name[64] = {};
    ULONG_PTR info = 0;
    // A full read returns the text as well as its size.
    ASSERT_EQ(Control(IoctlAsioGetDeviceName, nullptr, 0, name, sizeof name, &info), STATUS_SUCCESS);
    EXPECT_STREQ(name, "Test ASIO");
}

TEST_F(AsioIoControlTest, SizeQueriesReachTheOperationWithoutABuffer)
{
    // Input bytes give the request a system buffer; with no output offered the operation must
    // still see none, which is how it tells a size query.
    ULONG in[2] = {};
    ULONG_PTR info = 0;
    for (ULONG code : {IoctlAsioGetDeviceName, IoctlAsioGetSampleTypes, IoctlAsioGetBufferSizes}) {
        SCOPED_TRACE(testing::Message() << std::hex << code);
        // Preset to a non-null value so both a skipped call and a non-null buffer fail the check.
        asio_.lastOutput = in;
        Control(code, in, sizeof in, nullptr, 0, &info);
        EXPECT_EQ(asio_.lastOutput, nullptr);
    }
}

TEST_F(AsioIoControlTest, LatencyAnswersTheBufferSizeWhenThereIsRoomAndPlaybackModeIsCheckedFirst)
{
    ULONG index = 4;
    ULONG sizes[2] = {};
    ULONG_PTR info = 0;
    // With room for two ULONGs, SetLatency is followed by GetBufferSize and the sizes come back.
    EXPECT_EQ(Control(IoctlAsioSetLatency, &index, 4, sizes, 8, &info), STATUS_SUCCESS);
    EXPECT_EQ(info, 8u);
    EXPECT_EQ(sizes[0], 960u);
    // With no output, only SetLatency runs and nothing is reported.
    EXPECT_EQ(Control(IoctlAsioSetLatency, &index, 4, nullptr, 0, &info), STATUS_SUCCESS);
    EXPECT_EQ(info, 0u);
    EXPECT_EQ(asio_.calls, (std::vector<std::string>{"SetLatency", "GetBufferSize", "SetLatency"}));

    asio_.calls.clear();
    ULONG mode = 1;
    EXPECT_EQ(Control(IoctlAsioCanPlaybackMode, &mode, 4, nullptr, 0, &info), STATUS_SUCCESS);
    // Makes every call fail: CanPlaybackMode now fails and SetPlaybackMode is not called.
    asio_.result = STATUS_UNSUCCESSFUL;
    EXPECT_EQ(Control(IoctlAsioCanPlaybackMode, &mode, 4, nullptr, 0, &info), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(asio_.calls, (std::vector<std::string>{"CanPlaybackMode", "SetPlaybackMode", "CanPlaybackMode"}));
}

}  // namespace
