#include "Uac20Unit.h"

namespace {
constexpr ULONG kJackCountReadLength = 9;
constexpr ULONG kConnectorLength = 6;
}  // namespace

NTSTATUS CUac20Unit::ReadJacks20(JackRecord** records, PULONG count)
{
    *records = nullptr;
    *count = 0;
    UCHAR head[kJackCountReadLength] = {};
    ULONG transferred = 0;
    NTSTATUS status = Request(Class(TRUE, Uac20Cur, kJackDescriptionsControl), head, sizeof(head), &transferred);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    if (transferred == 0 || head[0] == 0) {
        return STATUS_SUCCESS;
    }
    ULONG jacks = head[0];
    if (jacks > kMaxJacks20) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG length = 1 + kJackEntrySize * jacks;
    auto* buffer = static_cast<PUCHAR>(AllocateZeroedPool(NonPagedPoolNx, length, kUac20UnitTag));
    auto* list =
        static_cast<JackRecord*>(AllocateZeroedPool(NonPagedPoolNx, jacks * sizeof(JackRecord), kUac20UnitTag));
    status = buffer && list ? ReadExact(Class(TRUE, Uac20Cur, kJackDescriptionsControl), buffer, length)
                            : STATUS_INSUFFICIENT_RESOURCES;
    if (NT_SUCCESS(status) && buffer[0] != jacks) {
        status = STATUS_INVALID_BUFFER_SIZE;  // the count changed between the two reads
    }
    if (NT_SUCCESS(status)) {
        for (ULONG i = 0; i < jacks; ++i) {
            DecodeJackEntry(buffer + 1 + kJackEntrySize * i, &list[i]);
            list[i].UnitStatus = 0;  // the connector control reports presence, not the entry
        }
        *records = list;
        *count = jacks;
        list = nullptr;
    }
    if (buffer) {
        FreePool(buffer);
    }
    if (list) {
        FreePool(list);
    }
    return status;
}

NTSTATUS CUac20Unit::ReadConnectorMask(PULONG mask)
{
    *mask = 0;
    UCHAR answer[kConnectorLength] = {};
    ULONG transferred = 0;
    NTSTATUS status = Request(Class(TRUE, Uac20Cur, kConnectorControl), answer, sizeof(answer), &transferred);
    if (NT_SUCCESS(status) && transferred >= 5) {
        *mask = static_cast<ULONG>(answer[1]) | static_cast<ULONG>(answer[2]) << 8 |
                static_cast<ULONG>(answer[3]) << 16 | static_cast<ULONG>(answer[4]) << 24;
    } else if (NT_SUCCESS(status)) {
        status = STATUS_INVALID_BUFFER_SIZE;
    }
    return status;
}

NTSTATUS CUac20Unit::ReportJacks20(JackRecord* records, ULONG count, ULONG size, PVOID out)
{
    if (!records || !out || count == 0 || size / sizeof(JackRecord) < count) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG mask = 0;
    NTSTATUS status = ReadConnectorMask(&mask);
    auto* copy = static_cast<JackRecord*>(out);
    for (ULONG i = 0; i < count; ++i) {
        records[i].Connected = (records[i].ChannelMapping & mask) ? 1 : 0;
        copy[i] = records[i];
    }
    return status;
}
