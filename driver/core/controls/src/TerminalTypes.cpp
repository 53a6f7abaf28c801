/*
 * Helpers over a pool-copied list of endpoint type codes, shared by the terminal and endpoint-type
 * nodes.
 */
#include "TerminalTypes.h"

NTSTATUS CopyTerminalTypes(ULONG typeCount, const ULONG* types, PULONG* copy)
{
    // *copy is written only on success, so callers keep their old list when this fails.
    if (typeCount < 1 || typeCount > kMaxTerminalTypes || !types) {
        return STATUS_INVALID_PARAMETER;
    }
    auto* block = static_cast<PULONG>(AllocateZeroedPool(NonPagedPoolNx, typeCount * sizeof(ULONG), kTerminalTag));
    if (!block) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    RtlCopyMemory(block, types, typeCount * sizeof(ULONG));
    *copy = block;
    return STATUS_SUCCESS;
}

NTSTATUS ReadTerminalTypes(const ULONG* list, ULONG count, PULONG types)
{
    if (!types) {
        return STATUS_INVALID_PARAMETER;
    }
    // Writes exactly count codes; list is not read when count is zero.
    for (ULONG i = 0; i < count; ++i) {
        types[i] = list[i];
    }
    return STATUS_SUCCESS;
}

BOOLEAN HasTerminalType(const ULONG* list, ULONG count, ULONG type)
{
    for (ULONG i = 0; i < count; ++i) {
        if (list[i] == type) {
            return TRUE;
        }
    }
    return FALSE;
}
