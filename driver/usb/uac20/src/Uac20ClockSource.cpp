/*
 * Drives one clock source entity. Init parses its descriptor, creates a single clock node and
 * chains it. The IClockNode methods then talk to the device through class requests on the clock
 * frequency and validity controls. GetClockIds first asks GetClockCount for the number of
 * sub-ranges in the RANGE reply, then reads exactly that many and hands the bytes to
 * ParseClockRanges. Rates travel as four little-endian bytes in both directions.
 */
#include "Uac20ClockSource.h"

#include "UsbNodes.h"

namespace {
constexpr ULONG kRangeHeadLength = 14;  // wNumSubRanges and the first sub-range
// Each sub-range carries three four-byte values, which ParseClockRanges reads as low, high and
// step.
constexpr ULONG kSubRangeSize = 12;
constexpr ULONG kRateLength = 4;
}  // namespace

NTSTATUS CUAC20ClockSource::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (object && IsEqualGUID(iid, IID_IClockNode)) {
        return ReturnInterface(static_cast<IClockNode*>(this), object);
    }
    return CUac20Unit::NonDelegatingQueryInterface(iid, object);
}

// The steps run in order and each is skipped once one fails, so the node is chained only when the
// descriptor and the controls are both in place.
NTSTATUS CUAC20ClockSource::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    NTSTATUS status = InitDescriptor(descriptor, device, hal, Ac20ClockSource, kClockSourceLength);
    if (NT_SUCCESS(status)) {
        status = CreateControls(OuterUnknown());
    }
    if (NT_SUCCESS(status)) {
        ChainNodes();
    }
    return status;
}

NTSTATUS CUAC20ClockSource::CreateControls(PUNKNOWN hal)
{
    if (!hal || !m_Hal) {
        return STATUS_INVALID_PARAMETER;
    }
    TakeDescriptorId();
    m_Kind = Ac20ClockSource;
    CUsbClockNode* node = NewNode<CUsbClockNode>(m_Hal->GetUnitCount());
    // A failed allocation returns before anything is attached; otherwise AttachNode receives the
    // node together with its Init status.
    return node ? AttachNode(node, node->Init(this)) : STATUS_INSUFFICIENT_RESOURCES;
}

NTSTATUS CUAC20ClockSource::GetClockCount(PULONG count)
{
    if (!count) {
        return STATUS_INVALID_PARAMETER;
    }
    UCHAR head[kRangeHeadLength] = {};
    ULONG received = 0;
    NTSTATUS status = Request(Class(TRUE, Uac20Range, kClockFrequencyControl), head, sizeof(head), &received);
    // Only the two count bytes are required, so the rest of the head may be missing. Bytes 03 00
    // give a count of 3.
    if (NT_SUCCESS(status) && received < 2) {
        status = STATUS_INVALID_BUFFER_SIZE;
    }
    if (NT_SUCCESS(status)) {
        *count = static_cast<ULONG>(head[0] | head[1] << 8);
    }
    return status;
}

NTSTATUS CUAC20ClockSource::GetClockIds(PULONG count, PULONG ids)
{
    if (!count || !ids) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG available = 0;
    NTSTATUS status = GetClockCount(&available);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // *count comes in as the room in ids and goes out as the number filled: room for 10 with 3
    // reported gives 3.
    ULONG wanted = *count < available ? *count : available;
    // The node holds at most kMaxClockIds rates: a longer list is refused before it is read.
    if (wanted > kMaxClockSubRanges) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    *count = wanted;
    if (wanted == 0) {
        return STATUS_SUCCESS;
    }
    // The length is two count bytes plus one sub-range per rate: 3 rates ask for 2 + 12 * 3 = 38
    // bytes.
    ULONG length = 2 + kSubRangeSize * wanted;
    auto* buffer = static_cast<PUCHAR>(AllocateZeroedPool(NonPagedPoolNx, length, kUac20UnitTag));
    if (!buffer) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    ULONG received = 0;
    status = Request(Class(TRUE, Uac20Range, kClockFrequencyControl), buffer, length, &received);
    if (NT_SUCCESS(status)) {
        status = ParseClockRanges(buffer, received, wanted, ids);
    }
    FreePool(buffer);
    return status;
}

// 48000 goes out as 80 BB 00 00, least significant byte first.
NTSTATUS CUAC20ClockSource::SelectClock(ULONG rate)
{
    UCHAR bytes[kRateLength] = {static_cast<UCHAR>(rate), static_cast<UCHAR>(rate >> 8), static_cast<UCHAR>(rate >> 16),
                                static_cast<UCHAR>(rate >> 24)};
    return Request(Class(FALSE, Uac20Cur, kClockFrequencyControl), bytes, sizeof(bytes));
}

NTSTATUS CUAC20ClockSource::GetSelectedClock(PULONG rate)
{
    if (!rate) {
        return STATUS_INVALID_PARAMETER;
    }
    UCHAR bytes[kRateLength] = {};
    NTSTATUS status = ReadExact(Class(TRUE, Uac20Cur, kClockFrequencyControl), bytes, sizeof(bytes));
    if (NT_SUCCESS(status)) {
        *rate = static_cast<ULONG>(bytes[0]) | static_cast<ULONG>(bytes[1]) << 8 | static_cast<ULONG>(bytes[2]) << 16 |
                static_cast<ULONG>(bytes[3]) << 24;
    }
    return status;
}

NTSTATUS CUAC20ClockSource::IsClockValid(PUCHAR valid)
{
    if (!valid) {
        return STATUS_INVALID_PARAMETER;
    }
    return ReadExact(Class(TRUE, Uac20Cur, kClockValidControl), valid, 1);
}
