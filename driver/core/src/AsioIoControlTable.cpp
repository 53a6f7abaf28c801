/*
 * Dispatches the ASIO device-control requests. DispatchAsioIoControl finds the control code in
 * kTable, checks the input length by the entry's InputRule and the output length by its minOut,
 * then calls the entry's handler, which forwards to one IAsioPrivate method. The buffered
 * SystemBuffer carries both input and output, so handlers read their arguments from the same
 * memory they answer into. Handlers report the answer length in Request::information; the
 * dispatcher clamps it to the output buffer before storing it in the IRP. 32-bit callers get event
 * handles widened and CreateBuffers addresses narrowed.
 */
#include "AsioIoControlTable.h"

#include "DriverAlloc.h"

namespace {

// Tag of the temporary 64-bit address table CreateBuffers uses for 32-bit callers.
constexpr ULONG kPointerTableTag = PoolTag("adap");
// Channel information: the index and the direction come in, the 52-byte record goes out.
constexpr ULONG kChannelInfoInputBytes = 8;
// CreateBuffers input: unused word, selection count, buffer frames, then 8 bytes per selection.
constexpr ULONG kCreateBuffersHeaderBytes = 12;
constexpr ULONG kCreateBuffersSelectionBytes = 8;
// Event-handle input sizes for 32-bit and 64-bit callers; CheckInput demands the one matching the
// caller.
constexpr ULONG kHandle32Bytes = 4;
constexpr ULONG kHandle64Bytes = 8;

// Per-request state. buffer is the shared input and output memory, in and out are its two lengths,
// and information is the answer length before clamping.
struct Request {
    PASIOPRIVATE asio;
    PIRP irp;
    PFILE_OBJECT file;
    PUCHAR buffer;
    ULONG in;
    ULONG out;
    ULONG_PTR information;
};

typedef NTSTATUS (*Handler)(Request& r);

enum InputRule : UCHAR {
    AnyInput,      // the operation reads no input
    NoInput,       // input given is refused
    HandleInput,   // a 64-bit event handle, 4 bytes from a 32-bit process
    MinimumInput,  // at least minIn bytes
};

// minIn applies only to MinimumInput entries; a minOut of zero skips the output check.
struct Entry {
    ULONG code;
    InputRule inputRule;
    ULONG minIn;
    ULONG minOut;
    Handler handler;
};

// Reads the buffer as ULONGs with no length check of its own; the table's minimum lengths guard
// the reads.
PULONG Ulong(Request& r) { return reinterpret_cast<PULONG>(r.buffer); }

// Fixed-size answers: the given size on success, nothing otherwise.
NTSTATUS FixedAnswer(Request& r, NTSTATUS status, ULONG_PTR size)
{
    r.information = NT_SUCCESS(status) ? size : 0;
    return status;
}

// Variable-length answers: the length the operation reports, also with the size query's
// warning. The operation gets no buffer when the caller offered none.
template <typename Buffer>
NTSTATUS VariableAnswer(Request& r, NTSTATUS (IAsioPrivate::*query)(PFILE_OBJECT, Buffer, PULONG))
{
    ULONG length = r.out;
    PVOID output = r.out ? r.buffer : nullptr;
    NTSTATUS status = (r.asio->*query)(r.file, static_cast<Buffer>(output), &length);
    // The length is reported on success and on STATUS_BUFFER_OVERFLOW, so a caller offering too
    // little or nothing learns the size it needs.
    if (NT_SUCCESS(status) || status == STATUS_BUFFER_OVERFLOW) {
        r.information = length;
    }
    return status;
}

NTSTATUS GetDeviceName(Request& r) { return VariableAnswer(r, &IAsioPrivate::AsioGetDeviceName); }

NTSTATUS GetChannelCounts(Request& r)
{
    // On success the whole output length is reported, however much the operation wrote.
    return FixedAnswer(r, r.asio->AsioGetChannelCounts(r.file, r.buffer, r.out), r.out);
}

NTSTATUS GetChannelInfo(Request& r)
{
    return FixedAnswer(r, r.asio->AsioGetChannelInfo(r.file, r.buffer, r.out), r.out);
}

NTSTATUS GetSampleTypes(Request& r) { return VariableAnswer(r, &IAsioPrivate::AsioGetSampleTypes); }

NTSTATUS GetBufferSizes(Request& r) { return VariableAnswer(r, &IAsioPrivate::AsioGetBufferSizes); }

NTSTATUS GetActiveState(Request& r)
{
    // An empty output is a size query: the needed 4 bytes go out as information with the warning
    // status.
    if (r.out == 0) {
        r.information = sizeof(ULONG);
        return STATUS_BUFFER_OVERFLOW;
    }
    if (r.out < sizeof(ULONG)) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    return FixedAnswer(r, r.asio->AsioGetActiveState(r.file, Ulong(r)), sizeof(ULONG));
}

NTSTATUS GetBufferSize(Request& r) { return FixedAnswer(r, r.asio->AsioGetBufferSize(r.file, r.buffer), r.out); }

NTSTATUS GetSampleRate(Request& r) { return FixedAnswer(r, r.asio->AsioGetSampleRate(r.file, Ulong(r)), r.out); }

NTSTATUS GetLatencies(Request& r) { return FixedAnswer(r, r.asio->AsioGetLatencies(r.file, r.buffer), r.out); }

NTSTATUS GetPlaybackMode(Request& r)
{
    return FixedAnswer(r, r.asio->AsioGetPlaybackMode(r.file, Ulong(r)), sizeof(ULONG));
}

// The caller's event handle, widened when it comes from a 32-bit process.
HANDLE CallerHandle(Request& r)
{
    if (r.in == kHandle32Bytes) {
        // The 32-bit value is sign-extended through LONG_PTR; for example, a 4-byte -4 becomes the
        // 64-bit handle -4.
        return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(*reinterpret_cast<PLONG>(r.buffer)));
    }
    // Here the input is exactly pointer-sized, as CheckInput required.
    return *reinterpret_cast<PHANDLE>(r.buffer);
}

NTSTATUS SetResetEvent(Request& r)
{
    HANDLE handle = CallerHandle(r);
    return r.asio->AsioSetResetEvent(r.file, &handle);
}

NTSTATUS Start(Request& r)
{
    HANDLE handle = CallerHandle(r);
    return r.asio->AsioStart(r.file, &handle);
}

NTSTATUS SetSampleType(Request& r) { return r.asio->AsioSetSampleType(r.file, *Ulong(r)); }

NTSTATUS SetLatency(Request& r)
{
    // If the caller left room for two ULONGs, the new buffer size is answered in the same request;
    // otherwise only the status returns.
    NTSTATUS status = r.asio->AsioSetLatency(r.file, *Ulong(r));
    if (NT_SUCCESS(status) && r.out >= 2 * sizeof(ULONG)) {
        return GetBufferSize(r);
    }
    return status;
}

NTSTATUS CanSampleRate(Request& r) { return r.asio->AsioCanSampleRate(r.file, Ulong(r)); }

NTSTATUS SetSampleRate(Request& r) { return r.asio->AsioSetSampleRate(r.file, Ulong(r)); }

NTSTATUS DisposeBuffers(Request& r) { return r.asio->AsioDisposeBuffers(r.file); }

NTSTATUS Stop(Request& r) { return r.asio->AsioStop(r.file, r.irp); }

NTSTATUS ReleaseResetEvent(Request& r) { return r.asio->AsioReleaseResetEvent(r.file); }

NTSTATUS CanAndSetPlaybackMode(Request& r)
{
    // The set runs only when the check succeeds, so the CanPlaybackMode code also changes the
    // mode.
    NTSTATUS status = r.asio->AsioCanPlaybackMode(r.file, Ulong(r));
    if (NT_SUCCESS(status)) {
        status = r.asio->AsioSetPlaybackMode(r.file, Ulong(r));
    }
    return status;
}

NTSTATUS SetPlaybackMode(Request& r) { return r.asio->AsioSetPlaybackMode(r.file, Ulong(r)); }

NTSTATUS CreateBuffers(Request& r)
{
    // The selections must all have come in before the operation reads them.
    const ULONG selections = Ulong(r)[1];
    // Worked example: with in = 28, (28 - 12) / 8 = 2 selections fit, so a count of 3 is refused.
    if (r.in < kCreateBuffersHeaderBytes ||
        selections > (r.in - kCreateBuffersHeaderBytes) / kCreateBuffersSelectionBytes) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    // A 64-bit caller's buffer takes the addresses directly, and the operation's length becomes
    // the answer size.
    if (!IoIs32bitProcess(r.irp)) {
        ULONG length = r.out;
        NTSTATUS status = r.asio->AsioCreateBuffers(r.file, r.buffer, r.out ? r.buffer : nullptr, &length);
        return FixedAnswer(r, status, length);
    }
    // A 32-bit host takes 4-byte addresses: collect the 8-byte ones apart, then narrow them.
    ULONG wide = 2 * r.out;
    auto* addresses = static_cast<PULONG64>(AllocateZeroedPool(PagedPool, wide ? wide : 1, kPointerTableTag));
    if (!addresses) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    NTSTATUS status = r.asio->AsioCreateBuffers(r.file, r.buffer, r.out ? addresses : nullptr, &wide);
    if (NT_SUCCESS(status)) {
        // Each address keeps only its low 32 bits. For example, 24 wide bytes are 3 addresses,
        // returned as 12 bytes.
        const ULONG count = wide / sizeof(ULONG64);
        for (ULONG i = 0; i < count; ++i) {
            Ulong(r)[i] = static_cast<ULONG>(addresses[i]);
        }
        r.information = wide / 2;
    }
    // The table is freed on every path once it is allocated.
    FreePool(addresses);
    return status;
}

// Searched linearly and the first match wins, so each code should appear once.
const Entry kTable[] = {
    {IoctlAsioGetDeviceName, AnyInput, 0, 0, GetDeviceName},
    {IoctlAsioGetChannelCounts, AnyInput, 0, 0, GetChannelCounts},
    {IoctlAsioGetChannelInfo, MinimumInput, kChannelInfoInputBytes, 0, GetChannelInfo},
    {IoctlAsioGetSampleTypes, AnyInput, 0, 0, GetSampleTypes},
    {IoctlAsioGetBufferSizes, AnyInput, 0, 0, GetBufferSizes},
    {IoctlAsioSetResetEvent, HandleInput, 0, 0, SetResetEvent},
    {IoctlAsioGetActiveState, AnyInput, 0, 0, GetActiveState},
    {IoctlAsioSetSampleType, MinimumInput, sizeof(ULONG), 0, SetSampleType},
    {IoctlAsioSetLatency, MinimumInput, sizeof(ULONG), 0, SetLatency},
    {IoctlAsioGetBufferSize, AnyInput, 0, 2 * sizeof(ULONG), GetBufferSize},
    {IoctlAsioGetSampleRate, AnyInput, 0, sizeof(ULONG), GetSampleRate},
    {IoctlAsioCanSampleRate, MinimumInput, sizeof(ULONG), 0, CanSampleRate},
    {IoctlAsioSetSampleRate, MinimumInput, sizeof(ULONG), 0, SetSampleRate},
    {IoctlAsioGetLatencies, AnyInput, 0, 4 * sizeof(ULONG), GetLatencies},
    {IoctlAsioCreateBuffers, MinimumInput, kCreateBuffersHeaderBytes, 0, CreateBuffers},
    {IoctlAsioDisposeBuffers, AnyInput, 0, 0, DisposeBuffers},
    {IoctlAsioStart, HandleInput, 0, 0, Start},
    {IoctlAsioStop, NoInput, 0, 0, Stop},
    {IoctlAsioReleaseResetEvent, NoInput, 0, 0, ReleaseResetEvent},
    {IoctlAsioCanPlaybackMode, MinimumInput, sizeof(ULONG), 0, CanAndSetPlaybackMode},
    {IoctlAsioSetPlaybackMode, MinimumInput, sizeof(ULONG), 0, SetPlaybackMode},
    {IoctlAsioGetPlaybackMode, AnyInput, 0, sizeof(ULONG), GetPlaybackMode},
};

// The input test of an entry: success, or the status the request completes with.
NTSTATUS CheckInput(const Entry& entry, const Request& r)
{
    switch (entry.inputRule) {
        case NoInput:
            // Any input bytes at all are refused.
            return r.in ? STATUS_INVALID_PARAMETER : STATUS_SUCCESS;
        case HandleInput: {
            // The handle must be exactly the caller's pointer width. A shorter input or no buffer
            // is too small; a longer one is an invalid parameter.
            const ULONG expected = IoIs32bitProcess(r.irp) ? kHandle32Bytes : kHandle64Bytes;
            if (r.in < expected || !r.buffer) {
                return STATUS_BUFFER_TOO_SMALL;
            }
            return r.in == expected ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
        }
        case MinimumInput:
            // The buffer must also exist, not only the length.
            return r.in >= entry.minIn && r.buffer ? STATUS_SUCCESS : STATUS_BUFFER_TOO_SMALL;
        case AnyInput:
            break;
    }
    return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS DispatchAsioIoControl(PASIOPRIVATE asio, PIRP irp)
{
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    Request r = {asio,
                 irp,
                 stack->FileObject,
                 static_cast<PUCHAR>(irp->AssociatedIrp.SystemBuffer),
                 stack->Parameters.DeviceIoControl.InputBufferLength,
                 stack->Parameters.DeviceIoControl.OutputBufferLength,
                 0};
    // Zeroed first so every early failure completes with no data.
    irp->IoStatus.Information = 0;
    const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
    const Entry* entry = nullptr;
    for (const Entry& e : kTable) {
        if (e.code == code) {
            entry = &e;
            break;
        }
    }
    if (!entry) {
        // Codes absent from the table are not supported.
        return STATUS_NOT_SUPPORTED;
    }
    NTSTATUS status = CheckInput(*entry, r);
    // The output check runs only after the input passed, so an input error takes precedence.
    if (NT_SUCCESS(status) && entry->minOut && (r.out < entry->minOut || !r.buffer)) {
        status = STATUS_BUFFER_TOO_SMALL;
    }
    if (!NT_SUCCESS(status)) {
        return status;
    }
    status = entry->handler(r);
    if (status == STATUS_PENDING) {
        return status;
    }
    // The I/O manager copies Information bytes back into the caller's buffer, also with a
    // warning status: never more than the buffer holds.
    irp->IoStatus.Information = r.information < r.out ? r.information : r.out;
    return status;
}
